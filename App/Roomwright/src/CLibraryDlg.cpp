/*
 * Keeps one list of catalogue entries per tab in library_ and shows the entry picked from them.
 * SetLibraryPath fills the lists; picking a tab or row turns it into a file path in paths_, which
 * preview_ then draws. Adding and removing change library_, refill the visible list and end in
 * WriteLibrary, which gives the owner fresh copies before it saves. The particle and texture pages
 * cover the preview while editing, and their Save methods lead back to it. Create sets the owner
 * and OnInitDialog builds the pages, in that order. Rows of list_ serve directly as indices into
 * library_.Lists[tab_].
 */
#include "CLibraryDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "EditorFile.h"
#include "EditorMessage.h"
#include "ParticleScriptFile.h"
#include "StyleFiles.h"
#include "WindowIds.h"

using namespace library_ids;

CLibraryDlg::CLibraryDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Resource"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 427, 314);
    // The species question is a window of the library's, centred on it and showing its icon.
    species_.setParent(this, species_.windowFlags());
    const CtlSpec rows[] = {
        {IDC_LIBRARY_TABS, CtlKind::Tabs, "", 7, 7, 300, 14},
        {IDC_LIBRARY_PAGE, CtlKind::Pane, "", 7, 22, 300, 285},
        {IDC_LIBRARY_LIST, CtlKind::List, "", 313, 7, 107, 230},
        {IDC_LIBRARY_ADD, CtlKind::Button, "+", 313, 241, 52, 14},
        {IDC_LIBRARY_REMOVE, CtlKind::Button, "-", 368, 241, 52, 14},
        {IDC_EDIT_PARTICLE, CtlKind::Button, "Edit Particle", 313, 258, 107, 14},
        {IDC_LIBRARY_EDIT, CtlKind::Button, "Edit", 313, 275, 52, 14},
        {IDC_LIBRARY_EXECUTE, CtlKind::Button, "Execute", 368, 275, 52, 14},
        {IDC_LIBRARY_CLOSE, CtlKind::Button, "Close", 313, 292, 107, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    tabs_ = qobject_cast<QTabBar *>(controls.at(IDC_LIBRARY_TABS));
    for (int tab = 0; tab < rw::kLibraryTabs; ++tab)
        tabs_->addTab(QString::fromStdWString(rw::LibraryTabName(tab)));
    page_ = controls.at(IDC_LIBRARY_PAGE);
    list_ = qobject_cast<QListWidget *>(controls.at(IDC_LIBRARY_LIST));
    // The lambda looks a button up by id; at() throws for an id that has no row in the table
    // above.
    const auto button = [&controls](int id) { return qobject_cast<QPushButton *>(controls.at(id)); };
    button(IDC_EDIT_PARTICLE)->setEnabled(false);
    connect(button(IDC_EDIT_PARTICLE), &QPushButton::clicked, this, [this] { OnEditParticle(); });
    // "Edit" is disabled as the window is laid out; nothing enables it.
    button(IDC_LIBRARY_EDIT)->setEnabled(false);
    connect(button(IDC_LIBRARY_EDIT), &QPushButton::clicked, this, [this] { OnEditObject(); });
    connect(button(IDC_LIBRARY_ADD), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(button(IDC_LIBRARY_REMOVE), &QPushButton::clicked, this, [this] { RemoveEntry(); });
    connect(button(IDC_LIBRARY_EXECUTE), &QPushButton::clicked, this, [this] { OnExecute(); });
    connect(button(IDC_LIBRARY_CLOSE), &QPushButton::clicked, this, [this] { ClearPreview(); });
    // tabBarClicked comes from the mouse only, so setting the current tab in code does not run
    // SelectTab. It reports -1 for a click beside the tabs, which is ignored.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int tab) {
        if (tab >= 0) {
            tabs_->setCurrentIndex(tab);
            SelectTab(tab);
        }
    });
    // itemClicked does not fire for setCurrentRow, which is why the methods that call FillList
    // must call SelectEntry themselves.
    connect(list_, &QListWidget::itemClicked, this, [this] { SelectEntry(list_->currentRow()); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnDblclkList(); });
    list_->viewport()->installEventFilter(this);
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CLibraryDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    // Qt::Dialog keeps this a separate window; setParent with the owner alone would embed it in
    // the main window.
    setParent(owner, windowFlags() | Qt::Dialog);
    add_.Create(this);
    hide();
    return true;
}

// The flag makes a second call do nothing, so the pages are created once. SelectTab comes last
// because it shows and hides those pages.
void CLibraryDlg::OnInitDialog() {
    if (initialised_)
        return;
    initialised_ = true;
    // Centres the add dialog on this window. With this window's centre at (500, 400) and an add
    // dialog of 200 x 100, whose own centre is (99, 49), the corner goes to (401, 351).
    add_.move(geometry().center() - add_.rect().center());
    preview_.Create(page_, owner_);
    preview_.setGeometry(page_->rect());
    preview_.Control().setGeometry(page_->rect());
    preview_.show();
    texture_.Create(page_, this);
    texture_.setGeometry(page_->rect());
    particle_.Create(page_, this);
    particle_.setGeometry(page_->rect());
    objectEdit_.Create(page_);
    objectEdit_.setGeometry(page_->rect());
    SelectTab(tabs_->currentIndex());
}

std::wstring CLibraryDlg::Style() const {
    return owner_ ? owner_->StyleAlias : std::wstring();
}

// Maps a tab to its slot in paths_, in tab order: tab 0 is Map, tab 4 Particle, tab 5 Texture. A
// tab out of range gives null, which callers must test.
std::wstring *CLibraryDlg::Path(int tab) {
    std::wstring *paths[rw::kLibraryTabs] = {&paths_.Map,          &paths_.Mesh,     &paths_.BoneAni,
                                             &paths_.TransformAni, &paths_.Particle, &paths_.Texture};
    return tab >= 0 && tab < rw::kLibraryTabs ? paths[tab] : nullptr;
}

void CLibraryDlg::SetLibraryPath(const std::wstring &path) {
    path_ = path;
    ReadLibrary();
    // Before OnInitDialog the preview does not exist yet, so only the data is read; OnInitDialog
    // selects the tab later.
    if (initialised_)
        SelectTab(tab_);
}

void CLibraryDlg::ReadLibrary() {
    const rw::LibraryRead result = rw::ReadLibraryFile(path_, library_);
    // Anything but a complete read blocks WriteLibrary until a later read succeeds.
    writable_ = result == rw::LibraryRead::Ok;
    if (!writable_)
        EditorMessageBox(rw::LibraryReadMessage(result, path_));
    PublishSections();
}

void CLibraryDlg::WriteLibrary() {
    // Publishing comes before the checks, so the owner sees a change even when it cannot be saved.
    PublishSections();
    // A file that was not read whole keeps its bytes.
    if (!writable_ || path_.empty())
        return;
    if (!rw::WriteLibraryFile(path_, library_))
        EditorMessageBox(L"The resource library could not be saved.");
}

// Replaces the owner's four lists with copies, so edits there leave library_ alone. Pointers to
// the owner's earlier entries are dead after this call.
void CLibraryDlg::PublishSections() {
    if (!owner_)
        return;
    std::vector<std::unique_ptr<LibraryEntry>> *sections[4] = {
        &owner_->Library.Ani, &owner_->Library.Obj, &owner_->Library.Par, &owner_->Library.Texture};
    // The owner takes no map or mesh list, so the offset of 2 skips tabs 0 and 1: i = 0 copies
    // Lists[2] into Ani and i = 3 copies Lists[5] into Texture.
    for (int i = 0; i < 4; ++i) {
        sections[i]->clear();
        for (const auto &entry : library_.Lists[i + 2])
            sections[i]->push_back(std::make_unique<LibraryEntry>(*entry));
    }
}

// Refills the list from the current tab, so tab_ must be set first. A selection past the last line
// leaves no current row.
void CLibraryDlg::FillList(int selection) {
    list_->clear();
    for (const std::wstring &line : rw::LibraryLines(library_, tab_))
        list_->addItem(QString::fromStdWString(line));
    list_->setCurrentRow(selection);
}

void CLibraryDlg::SelectTab(int tab) {
    if (tab < 0 || tab >= rw::kLibraryTabs)
        return;
    tab_ = tab;
    ShowPreviewPage();
    FillList(0);
    if (owner_)
        SelectEntry(0);
}

// Updates the path of the current tab only. The other slots keep their last choice, so a mesh
// picked on one tab and an animation picked on another reach the preview together.
void CLibraryDlg::SelectEntry(int index) {
    // The button is found by its object name, which is its id written as a number; a changed name
    // would give null here.
    auto *edit = findChild<QPushButton *>(QString::number(IDC_EDIT_PARTICLE));
    edit->setEnabled(false);
    ShowPreviewPage();
    if (tab_ == 4) {
        edit->setText(QStringLiteral("Edit Particle"));
        edit->setEnabled(true);
    } else if (tab_ == 5) {
        edit->setText(QStringLiteral("Edit Texture"));
        edit->setEnabled(true);
    }
    if (std::wstring *path = Path(tab_))
        *path = rw::LibraryResourcePath(library_, tab_, index, Style());
    preview_.ShowPreview(paths_, Style());
}

// The alias and the file list are renewed on every opening, since the style or the tab may have
// changed since the last one.
void CLibraryDlg::OnAdd() {
    if (!owner_)
        return;
    add_.AliasEdit()->clear();
    add_.FillFileList(Style(), tab_);
    add_.show();
}

void CLibraryDlg::AddEntry(const LibraryEntry &entry) {
    // The kind must match the tab now shown, because the entry goes into that tab's list; any
    // other is dropped without a message.
    if (entry.Kind != rw::LibraryKind(tab_))
        return;
    auto &list = library_.Lists[tab_];
    list.push_back(std::make_unique<LibraryEntry>(entry));
    const int index = static_cast<int>(list.size()) - 1;
    FillList(index);
    if (owner_)
        SelectEntry(index);
    WriteLibrary();
}

void CLibraryDlg::RemoveEntry() {
    std::vector<std::unique_ptr<LibraryEntry>> &entries = library_.Lists[tab_];
    const int index = list_->currentRow();
    if (index < 0 || index >= std::ssize(entries))
        return;
    entries.erase(entries.begin() + index);
    // The entry that moves up into the gap is selected, or the one before it when the last was
    // removed: removing index 2 of 3 leaves 2 entries and selects 1. Removing the only entry gives
    // 0, which selects nothing in the empty list.
    const int selection = index < std::ssize(entries) ? index : std::max(0, index - 1);
    FillList(selection);
    if (owner_)
        SelectEntry(selection);
    WriteLibrary();
}

// Shows the paths again as the last SelectEntry left them, without working them out anew. Tab 3
// only brings the preview page back.
void CLibraryDlg::OnExecute() {
    if (!owner_)
        return;
    if (tab_ == 3) {
        ShowPreviewPage();
        return;
    }
    preview_.ShowPreview(paths_, Style());
}

void CLibraryDlg::OnDblclkList() {
    if (!owner_ || (tab_ != 0 && tab_ != 1))
        return;
    const int index = list_->currentRow();
    const std::vector<std::unique_ptr<LibraryEntry>> &entries = library_.Lists[tab_];
    if (index < 0 || index >= std::ssize(entries))
        return;
    // Copied, so that the entry does not depend on the list while the species question is open.
    const LibraryEntry entry = *entries[index];
    if (tab_ == 0) {
        owner_->InsertLibraryEntry(sc::vocab::ItemKind::Back, entry);
        return;
    }
    // A mesh can become several kinds of item, so the kind is asked for; a map goes in as Back
    // without a question. Unless OkFlag is set, nothing is inserted.
    species_.DoModal();
    if (species_.OkFlag)
        owner_->InsertLibraryEntry(sc::vocab::KindOfCode(species_.Result), entry);
}

// The map, particle and texture paths stay in paths_; the next SelectEntry replaces only the one
// of its own tab.
void CLibraryDlg::ClearPreview() {
    paths_.Mesh.clear();
    paths_.BoneAni.clear();
    paths_.TransformAni.clear();
    hide();
}

void CLibraryDlg::reject() {
    add_.hide();
    ClearPreview();
}

void CLibraryDlg::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape)
        return; // Esc never closes the window
    QDialog::keyPressEvent(event);
}

// The pages are hidden along with the window, so showEvent always comes back to the preview and
// not to a half-open edit page.
void CLibraryDlg::hideEvent(QHideEvent *event) {
    preview_.Control().hide();
    particle_.hide();
    texture_.hide();
    QDialog::hideEvent(event);
}

void CLibraryDlg::showEvent(QShowEvent *event) {
    preview_.Control().show();
    QDialog::showEvent(event);
}

void CLibraryDlg::ShowPreviewPage() {
    particle_.hide();
    texture_.hide();
    objectEdit_.hide();
    preview_.Control().show();
}

void CLibraryDlg::OnEditObject() {
    preview_.Control().hide();
    particle_.hide();
    objectEdit_.show();
    objectEdit_.raise();
}

// Follows a drag on the list's viewport from press to release through dragSource_ and the owner's
// DragState. Events of other widgets, and all events while there is no owner, go to QDialog.
bool CLibraryDlg::eventFilter(QObject *watched, QEvent *event) {
    if (watched != list_->viewport() || !owner_)
        return QDialog::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && (tab_ == 0 || tab_ == 1)) {
        // The entry under the pointer is dragged (the list has not selected it yet).
        const int row = list_->row(list_->itemAt(mouse->position().toPoint()));
        // A press below the last item finds no row and falls back to the current one. Returning
        // false lets the list handle the press as well, so clicks still select.
        dragSource_ = row >= 0 ? row : list_->currentRow();
        owner_->DragState = true;
        return false;
    }
    if (!owner_->DragState)
        return false;
    const QPoint screen = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseMove) {
        // The dragged row is held as current, and returning true keeps the move from the list,
        // which would otherwise select the rows the pointer passes.
        list_->setCurrentRow(dragSource_);
        list_->viewport()->setCursor(owner_->DragOverTree(screen) ? Qt::PointingHandCursor
                                                                  : Qt::ForbiddenCursor);
        return true;
    }
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        const std::vector<std::unique_ptr<LibraryEntry>> &entries = library_.Lists[tab_];
        if (tab_ >= 0 && tab_ <= 4 && dragSource_ >= 0 && dragSource_ < std::ssize(entries)) {
            // Copied, so that the entry stays valid if the drop changes the list. A press and
            // release without any movement also comes through here, with the pointer's screen
            // position.
            const LibraryEntry entry = *entries[dragSource_];
            owner_->DropLibraryEntry(tab_, entry, screen);
        }
        list_->viewport()->setCursor(Qt::ArrowCursor);
        owner_->DragState = false;
    }
    return false;
}

void CLibraryDlg::OnEditParticle() {
    if (!owner_)
        return;
    if (tab_ == 4) {
        // A path equal to the kind's folder has no file name in it, so there is nothing to open.
        if (paths_.Particle == rw::LibraryKindFolder(4, Style()))
            return;
        preview_.Control().hide();
        // Only this copy loses its particle and texture paths; paths_.Particle must stay, as
        // SaveParticleScript writes to it.
        rw::PreviewPaths withoutEffects = paths_;
        withoutEffects.Particle.clear();
        withoutEffects.Texture.clear();
        preview_.ShowPreview(withoutEffects, Style());
        // A missing file is created only when the script is saved.
        const std::wstring script = rw::ReadParticleScript(paths_.Particle);
        texture_.hide();
        objectEdit_.hide();
        particle_.show();
        particle_.raise();
        particle_.SetScript(script);
        particle_.update();
        return;
    }
    if (tab_ != 5 || paths_.Texture == rw::LibraryKindFolder(5, Style()))
        return;
    preview_.Control().hide();
    // A missing file is created only when the animation is saved.
    std::string bytes;
    ReadExistingFile(paths_.Texture, bytes);
    texture_.LoadAnimation(rw::TextureAnimationFromBytes(bytes));
    particle_.hide();
    objectEdit_.hide();
    texture_.show();
    texture_.raise();
}

// Writes to the path set by the last SelectEntry, which is still that of the open script, because
// selecting another entry hides the page. A failed write is reported and the preview returns all
// the same.
void CLibraryDlg::SaveParticleScript(const std::wstring &text) {
    if (!rw::WriteParticleScript(paths_.Particle, text))
        EditorMessageBox(L"The particle script could not be saved.");
    ShowPreviewPage();
    if (list_->currentRow() >= 0)
        SelectEntry(list_->currentRow());
}

void CLibraryDlg::SaveTextureAnimation(const rw::TextureAnimation &animation) {
    const std::string bytes = rw::TextureAnimationBytes(rw::TextureAnimationText(animation));
    if (!sc::WriteFileAtomic(std::wstring_view(paths_.Texture), bytes.data(), bytes.size()))
        EditorMessageBox(L"The texture animation could not be saved.");
    ShowPreviewPage();
    // Selecting the row again rebuilds its path and calls ShowPreview after the write; with no
    // current row the preview page just stays as it is.
    if (list_->currentRow() >= 0)
        SelectEntry(list_->currentRow());
}
