/*
 * Runs the editor's main window, from building its menus to the save question at its end. The
 * constructor builds menus and controls and then connects them; DoModal creates the hidden tool
 * windows, runs the start-up steps and enters the event loop. A menu command goes from its
 * QAction, found by id in menuItems_, to a member function through RouteCommands. Keys typed in a
 * watched edit pass through eventFilter first, so the window's shortcuts win over the edit's own.
 * Closing goes through done(), which offers to save while Modified is set.
 */
#include "CRoomwrightDlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "DialogUnits.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "ProgramIcon.h"
#include "win/messages.h"

using namespace rw;

CRoomwrightDlg::CRoomwrightDlg(QWidget *parent)
    : QDialog(parent), newProject_(this), templateList_(this), effect_(), eventInfo_(), miniMe_(),
      fullScreen_(), help_(), about_(), view_() {
    setWindowTitle(QStringLiteral("Stagecaster"));
    setObjectName(QStringLiteral("Stagecaster"));
    setFont(DialogFont(QStringLiteral("Microsoft Sans Serif"), 8));
    clipboardCtrl_.Type = -1;
    icon_ = ProgramIcon();
    // The menu bar and the client area are children of this dialog, so Qt deletes them with it.
    menuBar_ = new QMenuBar(this);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    // The menus have to exist before RouteCommands, which looks up their actions by id.
    BuildMenus();
    BuildControls();
    RouteCommands();
    ConnectControls();
}

CRoomwrightDlg::~CRoomwrightDlg() {
    ClearUndo();
    // The view tears the engine's space down while the records still exist.
    view_.setParent(nullptr);
}

// Gives null for an id that was never added. RouteCommands uses the result unchecked, so each id
// it routes needs an AddMenuItem call in BuildMenus.
QAction *CRoomwrightDlg::MenuItem(int id) const {
    auto it = menuItems_.find(id);
    return it == menuItems_.end() ? nullptr : it->second;
}

// Adds an item and records it under its id. Ids must be unique: a second item with the same id
// would replace the first in menuItems_, and commands would then be connected to the later one
// only.
QAction *CRoomwrightDlg::AddMenuItem(QMenu *menu, int id, const QString &text, const QKeySequence &shortcut) {
    QAction *action = menu->addAction(text);
    action->setData(id);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The shortcuts work while any child of the main window, the engine view included,
        // has the focus; a greyed item sends nothing.
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the window as well also puts it in actions(), the list that
        // IsAcceleratorKey searches. Items without a shortcut are left out of it.
        addAction(action);
    }
    menuItems_[id] = action;
    return action;
}

// Creates the items without connecting them, apart from the two of the system menu. A new command
// needs an item here and a route in RouteCommands; without the route the item shows but does
// nothing.
void CRoomwrightDlg::BuildMenus() {
    QMenu *file = menuBar_->addMenu(QStringLiteral("File"));
    AddMenuItem(file, ID_NEW_SPACE_STYLE, QStringLiteral("New Space Style"));
    AddMenuItem(file, ID_NEW_SPACE, QStringLiteral("New Space"), QKeySequence(QStringLiteral("Ctrl+N")));
    AddMenuItem(file, ID_LOAD_SPACE, QStringLiteral("Load Space"), QKeySequence(QStringLiteral("Ctrl+O")));
    AddMenuItem(file, ID_SAVE_SPACE, QStringLiteral("Save Space"), QKeySequence(QStringLiteral("Ctrl+S")));
    AddMenuItem(file, ID_SAVE_SPACE_AS, QStringLiteral("Save SpaceAs"));
    AddMenuItem(file, ID_CLOSE_SPACE, QStringLiteral("Close Space"));
    file->addSeparator();
    QMenu *import = file->addMenu(QStringLiteral("Import to Resource"));
    AddMenuItem(import, ID_IMPORT_CTRL, QStringLiteral("Ctrl"));
    QMenu *map = import->addMenu(QStringLiteral("Map"));
    QMenu *general = map->addMenu(QStringLiteral("General"));
    AddMenuItem(general, ID_IMPORT_MAP_CHA, QStringLiteral("cha"));
    AddMenuItem(general, ID_IMPORT_MAP_IMAGE, QStringLiteral("Image"));
    QMenu *bsp = map->addMenu(QStringLiteral("BSP"));
    AddMenuItem(bsp, ID_IMPORT_BSP, QStringLiteral("BSP"));
    AddMenuItem(bsp, ID_IMPORT_AAS, QStringLiteral("AAS"));
    AddMenuItem(bsp, ID_IMPORT_BSP_IMAGE, QStringLiteral("Image"));
    AddMenuItem(bsp, ID_IMPORT_BSP_SCRIPTS, QStringLiteral("Scripts"));
    AddMenuItem(bsp, ID_IMPORT_BSP_MODELS, QStringLiteral("Models"));
    QMenu *mesh = import->addMenu(QStringLiteral("Mesh"));
    AddMenuItem(mesh, ID_IMPORT_MESH_CHA, QStringLiteral("cha"));
    AddMenuItem(mesh, ID_IMPORT_MESH_IMAGE, QStringLiteral("Image"));
    QMenu *particle = import->addMenu(QStringLiteral("Particle"));
    AddMenuItem(particle, ID_IMPORT_PARTICLE_SCRIPT, QStringLiteral("script"));
    AddMenuItem(particle, ID_IMPORT_PARTICLE_IMAGE, QStringLiteral("Image"));
    QMenu *texture = import->addMenu(QStringLiteral("Texture"));
    AddMenuItem(texture, ID_IMPORT_TEXTURE_SCRIPT, QStringLiteral("script"));
    AddMenuItem(texture, ID_IMPORT_TEXTURE_IMAGE, QStringLiteral("Image"));
    AddMenuItem(import, ID_IMPORT_WAV, QStringLiteral("Wav"));
    AddMenuItem(import, ID_IMPORT_MOVIE, QStringLiteral("Movie"));
    AddMenuItem(file, ID_SAVE_SPACE_SCRIPT, QStringLiteral("Save Space Script"));
    file->addSeparator();
    AddMenuItem(file, ID_EXIT, QStringLiteral("Exit"));

    QMenu *edit = menuBar_->addMenu(QStringLiteral("Edit"));
    AddMenuItem(edit, ID_EDIT_UNDO, QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")));
    edit->addSeparator();
    AddMenuItem(edit, ID_EDIT_CUT, QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")));
    AddMenuItem(edit, ID_EDIT_COPY, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    AddMenuItem(edit, ID_EDIT_PASTE, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    edit->addSeparator();
    AddMenuItem(edit, ID_MOVE_MODE, QStringLiteral("Move"), QKeySequence(QStringLiteral("Ctrl+M")));
    AddMenuItem(edit, ID_ROTATE_MODE, QStringLiteral("Rotate"), QKeySequence(QStringLiteral("Ctrl+R")));
    AddMenuItem(edit, ID_SIZE_MODE, QStringLiteral("Size"), QKeySequence(QStringLiteral("Ctrl+H")));
    edit->addSeparator();
    AddMenuItem(edit, ID_INIT_SCROLL_POSITION, QStringLiteral("InitScrollPosition"));

    QMenu *window = menuBar_->addMenu(QStringLiteral("Window"));
    AddMenuItem(window, ID_RESOURCE_WINDOW, QStringLiteral("Resource"));
    AddMenuItem(window, ID_ACTION_WINDOW, QStringLiteral("Action"));
    AddMenuItem(window, ID_FULL_SCREEN, QStringLiteral("FullScreen"));
    AddMenuItem(window, ID_MINI_ME, QStringLiteral("MiniMe"));
    AddMenuItem(window, ID_EVENT_INFORMATION, QStringLiteral("Event Information"));

    QMenu *help = menuBar_->addMenu(QStringLiteral("Help"));
    AddMenuItem(help, ID_HELP_ROOMWRIGHT, QStringLiteral("Roomwright"), QKeySequence(Qt::Key_F1));
    AddMenuItem(help, ID_ABOUT, QStringLiteral("About Stagecaster"));

    // The system menu: the window's own items, then the About item of string 101.
    systemMenu_ = new QMenu(this);
    QAction *close = systemMenu_->addAction(QStringLiteral("Close"));
    connect(close, &QAction::triggered, this, [this] { OnExit(); });
    const QString about = QStringLiteral("&About Roomwright...");
    if (!about.isEmpty()) {
        systemMenu_->addSeparator();
        QAction *item = systemMenu_->addAction(about);
        item->setData(int(IDM_ABOUTBOX));
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
}

// Connects the menu items to their handlers. Commands with a function of their own go through the
// table, while the import items share ImportCommand, which tells them apart by id.
void CRoomwrightDlg::RouteCommands() {
    const std::pair<int, void (CRoomwrightDlg::*)()> routes[] = {
        {ID_NEW_SPACE_STYLE, &CRoomwrightDlg::OnNewSpaceStyle},
        {ID_NEW_SPACE, &CRoomwrightDlg::OnNewSpace},
        {ID_LOAD_SPACE, &CRoomwrightDlg::OnLoadSpace},
        {ID_SAVE_SPACE, &CRoomwrightDlg::OnSaveSpace},
        {ID_SAVE_SPACE_AS, &CRoomwrightDlg::OnSaveSpaceAs},
        {ID_CLOSE_SPACE, &CRoomwrightDlg::OnCloseSpace},
        {ID_SAVE_SPACE_SCRIPT, &CRoomwrightDlg::OnSaveSpaceScript},
        {ID_EXIT, &CRoomwrightDlg::OnExit},
        {ID_EDIT_UNDO, &CRoomwrightDlg::OnUndo},
        {ID_EDIT_CUT, &CRoomwrightDlg::OnCut},
        {ID_EDIT_COPY, &CRoomwrightDlg::OnCopy},
        {ID_EDIT_PASTE, &CRoomwrightDlg::OnPaste},
        {ID_MOVE_MODE, &CRoomwrightDlg::OnMoveMode},
        {ID_ROTATE_MODE, &CRoomwrightDlg::OnRotateMode},
        {ID_SIZE_MODE, &CRoomwrightDlg::OnSizeMode},
        {ID_INIT_SCROLL_POSITION, &CRoomwrightDlg::OnInitScrollPosition},
        {ID_RESOURCE_WINDOW, &CRoomwrightDlg::OnResourceWindow},
        {ID_FULL_SCREEN, &CRoomwrightDlg::OnFullScreen},
        {ID_MINI_ME, &CRoomwrightDlg::OnMiniMe},
        {ID_EVENT_INFORMATION, &CRoomwrightDlg::OnEventInformation},
        {ID_ACTION_WINDOW, &CRoomwrightDlg::OnAction},
        {ID_HELP_ROOMWRIGHT, &CRoomwrightDlg::OnHelp},
        {ID_ABOUT, &CRoomwrightDlg::OnAbout},
    };
    for (const auto &route : routes) {
        // The member pointer is copied so that the lambda can hold it by value; the table is local
        // and gone by the time an item is triggered.
        auto handler = route.second;
        connect(MenuItem(route.first), &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    for (int id : {ID_IMPORT_CTRL, ID_IMPORT_MAP_CHA, ID_IMPORT_MAP_IMAGE, ID_IMPORT_BSP, ID_IMPORT_AAS,
                   ID_IMPORT_BSP_IMAGE, ID_IMPORT_BSP_SCRIPTS, ID_IMPORT_BSP_MODELS, ID_IMPORT_MESH_CHA,
                   ID_IMPORT_MESH_IMAGE, ID_IMPORT_PARTICLE_SCRIPT, ID_IMPORT_PARTICLE_IMAGE,
                   ID_IMPORT_TEXTURE_SCRIPT, ID_IMPORT_TEXTURE_IMAGE, ID_IMPORT_WAV, ID_IMPORT_MOVIE})
        connect(MenuItem(id), &QAction::triggered, this, [this, id] { ImportCommand(id); });
}

int CRoomwrightDlg::OnCreate() {
    // The modeless windows, created hidden and centred on the main window.
    effect_.Create(this);
    help_.Create(this);
    miniMe_.Create(this);
    extAttribute_.Create(this);
    attribute_.Create(this);
    library_.Create(this);
    eventInfo_.Create(this);
    fullScreen_.Create(this);
    about_.Create(this);
    // The windows are centred on the geometry the main window has at this moment; OnInitDialog
    // lays it out and moves it to 0, 0 only afterwards. With a centre of (400, 300), a window 200
    // by 100 goes to (301, 251).
    for (QDialog *window :
         {static_cast<QDialog *>(&effect_), static_cast<QDialog *>(&help_), static_cast<QDialog *>(&miniMe_),
          static_cast<QDialog *>(&extAttribute_), static_cast<QDialog *>(&attribute_),
          static_cast<QDialog *>(&library_), static_cast<QDialog *>(&eventInfo_),
          static_cast<QDialog *>(&fullScreen_), static_cast<QDialog *>(&about_)})
        window->move(geometry().center() - window->rect().center());
    return 0;
}

// Brings the window to its starting state. The order matters: the view is created before its
// control's size is read into the panel, the panel is filled before UpdateData, and initialised_
// is set only when the other steps are done.
BOOL CRoomwrightDlg::OnInitDialog() {
    LayOutClient();
    move(0, 0);
    // The program's icon, big and small; the windows the main window owns show it too.
    setWindowIcon(icon_);

    view_.Create(this);
    view_.OnInitDialog();
    view_.show();

    InitExplorer();
    ProjectPath = L"Noname.spa";
    for (int id : {ID_SAVE_SPACE, ID_SAVE_SPACE_AS, ID_SAVE_SPACE_SCRIPT, ID_EDIT_PASTE, ID_MINI_ME,
                   ID_FULL_SCREEN, ID_RESOURCE_WINDOW, ID_LOAD_SPACE})
        EnableMenu(id, false);
    startupTimer_ = new QTimer(this);
    startupTimer_->setSingleShot(true);
    // 300 is the argument OnTimer receives, not a delay; the wait is the 500 ms given to start().
    // The timer needs a running event loop, so it fires once the dialog is in exec() or in another
    // loop.
    connect(startupTimer_, &QTimer::timeout, this, [this] { OnTimer(300); });
    startupTimer_->start(500);

    InitControlContents();
    ShowItemPanel();
    InitEventNameLists();
    SetRunMode(false);
    EnableControl(IDC_RESOURCE_BUTTON, false);
    EnableMenu(ID_ACTION_WINDOW, false);
    ClearUndo();
    spaceScroll_[0] = spaceScroll_[1] = spaceScroll_[2] = 0;
    // The size the view gave the engine control ("795" and "530"), so the edits and the engine agree.
    panel_.SpaceWidth = FormatText(L"%d", view_.Control().width());
    panel_.SpaceHeight = FormatText(L"%d", view_.Control().height());
    // Called after the width and height are stored in panel_, so that the edits receive them.
    UpdateData(FALSE);
    // Again with the drop lists' entries and the captions the controls now show.
    LayOutClient();
    newProject_.SetOwner(this);
    UpdateMenus(false);
    OnMoveMode();
    initialised_ = true;
    return TRUE;
}

// Both set-up steps run before exec() shows the window. It is meant for one run per object: a
// second call would create the tool windows and the start-up timer again, while destroyed_ would
// still be set and the save question would not come.
int CRoomwrightDlg::DoModal() {
    OnCreate();
    OnInitDialog();
    return exec();
}

void CRoomwrightDlg::OnSysCommand(int id) {
    // The low four bits are masked off before comparing, so an id of 0x0013 is treated as 0x0010.
    // IDM_ABOUTBOX must itself have those bits clear, or nothing would match.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.OnInitDialog();
        // Points at a local dialog and is valid only while exec() runs, so it is set back to null
        // before the dialog goes. This box is modal, unlike about_, which OnAbout shows.
        modalAbout_ = &about;
        about.exec();
        modalAbout_ = nullptr;
    }
}

void CRoomwrightDlg::contextMenuEvent(QContextMenuEvent *event) {
    // The frame outside the controls offers the system menu.
    systemMenu_->popup(event->globalPos());
}

// Tells whether an id belongs to the item panel's edits, where Enter applies the panel. An edit
// added to the panel has to be listed in kPanelEdits to get this.
bool CRoomwrightDlg::IsPanelEdit(int id) const {
    for (int edit : kPanelEdits)
        if (edit == id)
            return true;
    return false;
}

void CRoomwrightDlg::keyPressEvent(QKeyEvent *event) {
    // Esc never closes the main window; Enter has no default button to press.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// Compares the key with the shortcuts of the window's actions. Whether an action is enabled plays
// no part, so a greyed item's shortcut still counts. Ctrl+Z matches Undo; Ctrl+A is not among the
// menu shortcuts and so stays with the edit.
bool CRoomwrightDlg::IsAcceleratorKey(const QKeyEvent *key) const {
    const QKeySequence pressed(key->keyCombination());
    for (const QAction *action : actions())
        if (action->shortcut() == pressed)
            return true;
    return false;
}

// Sees events before the watched control does. Returning true keeps an event from the control, and
// falling through to the base class lets it go on. The shortcut test has to come first, ahead of
// the handling of single keys.
bool CRoomwrightDlg::eventFilter(QObject *watched, QEvent *event) {
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // The window's shortcuts come before an edit's own keys: an edit would take Ctrl+Z, Ctrl+C,
    // Ctrl+X and Ctrl+V for itself. A shortcut whose item is greyed reaches the edit as nothing.
    if (edit && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        IsAcceleratorKey(static_cast<QKeyEvent *>(event))) {
        // An edit accepts ShortcutOverride for keys it wants, which would turn the shortcut into
        // an ordinary key press. Leaving the event ignored and stopping it here lets Qt trigger
        // the menu action instead.
        event->ignore();
        return true;
    }
    if (edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The object name of an edit is read as its control id. A name that is not a number gives
        // 0.
        const int id = edit->objectName().toInt();
        // Enter is consumed for any watched edit, even one with no action of its own, so it does
        // not travel on to the dialog. Panel edits apply the whole panel and take the focus back;
        // the two size edits send the space's size.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (IsPanelEdit(id)) {
                ApplyItemPanel();
                edit->setFocus();
            } else if (id == IDC_SPACE_WIDTH || id == IDC_SPACE_HEIGHT) {
                SendSpaceSize();
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape)
            return true;
    }
    // There is no return here: the edit must still receive its FocusOut to finish losing the
    // focus.
    if (edit && event->type() == QEvent::FocusOut)
        OnEditKillFocus();
    if (watched == Control(IDC_ITEM_TREE) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        OnTreeKeyDown(VK_DELETE);
        return true;
    }
    // The release is passed on as well, so the scroll bar can end its own drag after the handler
    // has run.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The end of a scroll: the bar's position becomes the space's scroll offset.
        if (watched == Control(IDC_HSCROLL))
            OnHScroll(kSbEndScroll, 0);
        else if (watched == Control(IDC_VSCROLL))
            OnVScroll(kSbEndScroll, 0);
    }
    return QDialog::eventFilter(watched, event);
}

// accept(), reject() and the window's close button arrive here. The closing steps run before the
// base class hides the dialog and ends exec(), so the save question is still asked inside the
// running dialog.
void CRoomwrightDlg::done(int result) {
    DestroyWindowSteps();
    QDialog::done(result);
}

// Returns true once nothing is left to save, at once if Modified is already false, and false when
// the user declines. The loop ends only through a declined question or a save that clears
// Modified: after a failed save the box returns, and Cancel then gives false.
bool CRoomwrightDlg::OfferSave(const wchar_t *question) {
    // A save that fails or is cancelled leaves the space modified, so the question comes again
    // instead of the changes going silently.
    while (Modified) {
        if (EditorMessageBox(question, L"Stagecaster", kMbOkCancel) != kIdOk)
            return false;
        OnSaveSpace();
    }
    return true;
}

void CRoomwrightDlg::DestroyWindowSteps() {
    if (destroyed_)
        return;
    // Set before the question is asked, because a message box runs its own event loop and done()
    // could be entered again while it is open. The second entry then returns at once instead of
    // asking twice.
    destroyed_ = true;
    view_.hide();
    if (Modified) {
        SetRunMode(false);
        // The answer is not used: closing goes on either way, and Cancel means the changes are
        // dropped.
        OfferSave(L"Save file before terminate application?");
    }
}

void CRoomwrightDlg::OnExit() {
    if (IsChecked(IDC_EXECUTE)) {
        // The box is cleared before OnExecute is called, as a user's click would do it, so a
        // running space is stopped before the window closes.
        SetCheck(IDC_EXECUTE, false);
        OnExecute();
    }
    reject();
}

void CRoomwrightDlg::OnAbout() {
    about_.show();
}

void CRoomwrightDlg::OnEventInformation() {
    eventInfo_.show();
}

void CRoomwrightDlg::OnHelp() {
    help_.show();
}

void CRoomwrightDlg::OnResourceWindow() {
    // The library window does not open while the space is executing or the effect window is
    // visible.
    if (IsChecked(IDC_EXECUTE) || effect_.isVisible())
        return;
    // The path is handed over only when it differs, but OnInitDialog runs at each opening, so the
    // window is set up anew before it is shown.
    if (library_.LibraryPath() != newProject_.LibraryPath)
        library_.SetLibraryPath(newProject_.LibraryPath);
    library_.OnInitDialog();
    library_.show();
}

void CRoomwrightDlg::OnMiniMe() {
    // The window is given the address of MiniMe, not a copy, so the record has to outlive its use
    // there.
    miniMe_.SetInfo(&MiniMe);
    miniMe_.show();
}

void CRoomwrightDlg::OnFullScreen() {
    fullScreen_.show();
    fullScreen_.SetInfo(&FullScreen);
}

// Builds the caption from the current project path; the starting value gives "Stagecaster -
// Noname.spa". The title does not follow ProjectPath by itself, so this has to be called after the
// path changes.
void CRoomwrightDlg::SetTitle() {
    setWindowTitle(QString::fromStdWString(FormatText(L"Stagecaster - %s", Sz(ProjectPath))));
}
