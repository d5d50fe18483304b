#include "CRoomwrightDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include "EditorFile.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "SpaceProjectFile.h"
#include "StyleFiles.h"
#include "WinMessages.h"
#include "XmlReader.h"
#include "base/strings.h"

namespace {

enum class Kind {
    Static,
    Button,
    Tree,
    Group,
    DropList,
    SortedDropList,
    PushCheck,
    Check,
    VScroll,
    HScroll,
    Edit,
    NumberEdit,
    PushRadio,
    ListBox
};

struct ControlSpec {
    int id;
    Kind kind;
    const char *text;
    int x, y, w, h;
};

// The controls of the main window at their client-pixel rectangles. Group frames come
// first so that the controls inside them stack above.
const ControlSpec kControls[] = {
    {1346, Kind::Group, "Space", 816, 375, 177, 145},
    {1348, Kind::Group, "Item Attribute", 11, 553, 672, 135},
    {1347, Kind::Group, "Event", 684, 553, 309, 135},
    {1345, Kind::Static, "Item Explorer", 822, 16, 92, 13},
    {1144, Kind::Button, "Resource", 909, 13, 84, 20},
    {1013, Kind::Tree, "", 821, 36, 170, 324},
    {1378, Kind::Static, "Render", 827, 403, 33, 13},
    {1019, Kind::DropList, "", 869, 403, 113, 21},
    {1379, Kind::Static, "Shadow", 827, 436, 39, 13},
    {1026, Kind::DropList, "", 870, 432, 110, 21},
    {1200, Kind::PushCheck, "Execute", 869, 462, 111, 24},
    {1249, Kind::Check, "LockItemMove", 870, 492, 110, 16},
    {1317, Kind::Button, "X-Y Scroll", 816, 528, 177, 24},
    {1010, Kind::VScroll, "", 797, 2, 15, 533},
    {1211, Kind::HScroll, "", 0, 533, 798, 18},
    {1349, Kind::Static, "Type", 26, 575, 31, 16},
    {1187, Kind::Static, "", 60, 576, 151, 18},
    {1350, Kind::Static, "Alias", 27, 603, 30, 13},
    {1032, Kind::Edit, "", 60, 602, 150, 19},
    {1242, Kind::Check, "Visible", 215, 574, 62, 16},
    {1031, Kind::Button, "MoreInfo", 213, 600, 69, 23},
    {1159, Kind::DropList, "", 24, 627, 72, 21},
    {1243, Kind::DropList, "", 96, 627, 98, 21},
    {1244, Kind::DropList, "", 194, 627, 89, 21},
    {1351, Kind::Static, "SpaceWidth", 26, 659, 74, 15},
    {1022, Kind::NumberEdit, "", 102, 657, 42, 19},
    {1352, Kind::Static, "SpaceHeight", 160, 659, 82, 16},
    {1319, Kind::NumberEdit, "", 243, 657, 41, 19},
    {1328, Kind::Static, "PosX", 290, 577, 42, 13},
    {1033, Kind::Edit, "", 335, 574, 94, 19},
    {1329, Kind::Static, "PosY", 290, 606, 42, 13},
    {1035, Kind::Edit, "", 335, 602, 94, 19},
    {1330, Kind::Static, "Zoom", 290, 631, 41, 13},
    {1037, Kind::Edit, "", 335, 629, 26, 19},
    {1188, Kind::SortedDropList, "", 363, 627, 69, 21},
    {1323, Kind::Button, "X-Y Axis", 302, 655, 131, 23},
    {1353, Kind::Static, "SizeX", 449, 575, 27, 13},
    {1038, Kind::Edit, "", 479, 572, 43, 19},
    {1354, Kind::Static, "SizeY", 449, 603, 27, 13},
    {1039, Kind::Edit, "", 479, 600, 45, 19},
    {1355, Kind::Static, "SizeZ", 449, 629, 27, 13},
    {1040, Kind::Edit, "", 481, 626, 43, 19},
    {1189, Kind::Static, "%", 528, 574, 38, 13},
    {1190, Kind::Static, "%", 528, 603, 44, 13},
    {1191, Kind::Static, "%", 528, 626, 45, 13},
    {1356, Kind::Static, "RotateX", 579, 575, 41, 13},
    {1047, Kind::Edit, "", 623, 572, 43, 19},
    {1357, Kind::Static, "RotateY", 579, 603, 41, 13},
    {1045, Kind::Edit, "", 623, 600, 43, 19},
    {1358, Kind::Static, "RotateZ", 579, 629, 41, 13},
    {1043, Kind::Edit, "", 623, 628, 43, 19},
    {1325, Kind::PushRadio, "Move", 447, 655, 72, 24},
    {1327, Kind::PushRadio, "Size", 521, 655, 74, 24},
    {1326, Kind::PushRadio, "Rotate", 596, 655, 74, 24},
    {1194, Kind::ListBox, "", 698, 574, 284, 76},
    {1222, Kind::DropList, "", 696, 655, 119, 21},
    {1219, Kind::DropList, "", 816, 655, 83, 21},
    {1148, Kind::Button, "Action", 899, 653, 83, 23},
};

constexpr int kPanelEdits[] = {1032, 1033, 1035, 1037, 1038, 1039, 1040, 1047, 1045, 1043};
constexpr int kImportItems[] = {32832, 32840, 32841, 32842, 32853, 32843, 32852, 32851,
                                32844, 32845, 32846, 32847, 32848, 32849, 32837, 32854};

const wchar_t *const kKindNames[] = {L"Back", L"Character", L"NPC", L"Object", L"Dialog"};
const wchar_t *const kClusters[] = {nullptr, L"CharacterCluster", L"NpcCluster", L"ObjectCluster", nullptr};
const wchar_t *const kStyleNames[] = {L"static",   L"editbox", L"button",   L"radiobutton",
                                      L"checkbox", L"listbox", L"combobox", L"slider"};

const wchar_t *StyleName(int type) {
    return type >= 0 && type < 8 ? kStyleNames[type] : nullptr;
}

// The font every control of the main window asks for, and the installed faces that stand in.
void InstallFontSubstitutes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    for (const char *face : {"Microsoft Sans Serif", "MS Shell Dlg", "Arial", "Tahoma"})
        QFont::insertSubstitutions(QString::fromLatin1(face), sans);
}

} // namespace

CRoomwrightDlg::CRoomwrightDlg(QWidget *parent)
    : QDialog(parent), newProject_(this), templateList_(this), eventInfo_(), about_(), view_() {
    InstallFontSubstitutes();
    setWindowTitle(QStringLiteral("Stagecaster"));
    setObjectName(QStringLiteral("Stagecaster"));
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    for (int i = 0; i < 5; ++i) {
        ExplorerLists.Add(new OwnedList<ItemRecord>);
        SpaceItemLists.Add(new OwnedList<ItemRecord>);
    }
    for (int i = 0; i < 3; ++i)
        SpeciesSets.Add(new OwnedList<SpeciesInfo>);
    menuBar_ = new QMenuBar(this);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    BuildMenus();
    BuildControls();
}

CRoomwrightDlg::~CRoomwrightDlg() {
    ClearUndo();
    // The view tears the engine's space down while the records still exist.
    view_.setParent(nullptr);
}

QWidget *CRoomwrightDlg::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QAction *CRoomwrightDlg::MenuItem(int id) const {
    auto it = menuItems_.find(id);
    return it == menuItems_.end() ? nullptr : it->second;
}

void CRoomwrightDlg::BuildControls() {
    for (const ControlSpec &c : kControls) {
        const QString text = QString::fromUtf8(c.text);
        QWidget *w = nullptr;
        switch (c.kind) {
        case Kind::Static:
            w = new QLabel(text, client_);
            break;
        case Kind::Group:
            w = new QGroupBox(text, client_);
            break;
        case Kind::Button: {
            auto *b = new QPushButton(text, client_);
            b->setAutoDefault(false);
            w = b;
            break;
        }
        case Kind::PushCheck:
        case Kind::PushRadio: {
            auto *b = new QPushButton(text, client_);
            b->setAutoDefault(false);
            b->setCheckable(true);
            b->setAutoExclusive(false);
            w = b;
            break;
        }
        case Kind::Check:
            w = new QCheckBox(text, client_);
            break;
        case Kind::Tree: {
            auto *t = new QTreeWidget(client_);
            t->setHeaderHidden(true);
            t->setRootIsDecorated(true);
            t->setIndentation(12);
            w = t;
            break;
        }
        case Kind::DropList:
        case Kind::SortedDropList:
            w = new QComboBox(client_);
            break;
        case Kind::VScroll:
            w = new QScrollBar(Qt::Vertical, client_);
            break;
        case Kind::HScroll:
            w = new QScrollBar(Qt::Horizontal, client_);
            break;
        case Kind::Edit:
        case Kind::NumberEdit: {
            auto *e = new QLineEdit(client_);
            if (c.kind == Kind::NumberEdit)
                e->setValidator(new QIntValidator(e));
            e->installEventFilter(this);
            w = e;
            break;
        }
        case Kind::ListBox:
            w = new QListWidget(client_);
            break;
        }
        w->setObjectName(QString::number(c.id));
        w->setGeometry(c.x, c.y, c.w, c.h);
        controls_[c.id] = w;
    }
    connect(ControlAs<QPushButton>(1325), &QPushButton::clicked, this, [this] { OnMoveMode(); });
    connect(ControlAs<QPushButton>(1326), &QPushButton::clicked, this, [this] { OnRotateMode(); });
    connect(ControlAs<QPushButton>(1327), &QPushButton::clicked, this, [this] { OnSizeMode(); });
    connect(ControlAs<QPushButton>(1323), &QPushButton::clicked, this, [this] { OnMoveAxis(); });
}

QAction *CRoomwrightDlg::AddMenuItem(QMenu *menu, int id, const QString &text, const QKeySequence &shortcut) {
    QAction *action = menu->addAction(text);
    action->setData(id);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The shortcuts work while any child of the main window, the engine view included,
        // has the focus; a greyed item sends nothing.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    menuItems_[id] = action;
    return action;
}

void CRoomwrightDlg::BuildMenus() {
    QMenu *file = menuBar_->addMenu(QStringLiteral("File"));
    AddMenuItem(file, 32771, QStringLiteral("New Space Style"));
    AddMenuItem(file, 32809, QStringLiteral("New Space"), QKeySequence(QStringLiteral("Ctrl+N")));
    AddMenuItem(file, 32810, QStringLiteral("Load Space"), QKeySequence(QStringLiteral("Ctrl+O")));
    AddMenuItem(file, 32813, QStringLiteral("Save Space"), QKeySequence(QStringLiteral("Ctrl+S")));
    AddMenuItem(file, 32815, QStringLiteral("Save SpaceAs"));
    AddMenuItem(file, 32816, QStringLiteral("Close Space"));
    file->addSeparator();
    QMenu *import = file->addMenu(QStringLiteral("Import to Resource"));
    AddMenuItem(import, 32832, QStringLiteral("Ctrl"));
    QMenu *map = import->addMenu(QStringLiteral("Map"));
    QMenu *general = map->addMenu(QStringLiteral("General"));
    AddMenuItem(general, 32840, QStringLiteral("cha"));
    AddMenuItem(general, 32841, QStringLiteral("Image"));
    QMenu *bsp = map->addMenu(QStringLiteral("BSP"));
    AddMenuItem(bsp, 32842, QStringLiteral("BSP"));
    AddMenuItem(bsp, 32853, QStringLiteral("AAS"));
    AddMenuItem(bsp, 32843, QStringLiteral("Image"));
    AddMenuItem(bsp, 32852, QStringLiteral("Scripts"));
    AddMenuItem(bsp, 32851, QStringLiteral("Models"));
    QMenu *mesh = import->addMenu(QStringLiteral("Mesh"));
    AddMenuItem(mesh, 32844, QStringLiteral("cha"));
    AddMenuItem(mesh, 32845, QStringLiteral("Image"));
    QMenu *particle = import->addMenu(QStringLiteral("Particle"));
    AddMenuItem(particle, 32846, QStringLiteral("script"));
    AddMenuItem(particle, 32847, QStringLiteral("Image"));
    QMenu *texture = import->addMenu(QStringLiteral("Texture"));
    AddMenuItem(texture, 32848, QStringLiteral("script"));
    AddMenuItem(texture, 32849, QStringLiteral("Image"));
    AddMenuItem(import, 32837, QStringLiteral("Wav"));
    AddMenuItem(import, 32854, QStringLiteral("Movie"));
    AddMenuItem(file, 32808, QStringLiteral("Save Space Script"));
    file->addSeparator();
    AddMenuItem(file, 32819, QStringLiteral("Exit"));

    QMenu *edit = menuBar_->addMenu(QStringLiteral("Edit"));
    AddMenuItem(edit, 57643, QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")));
    edit->addSeparator();
    AddMenuItem(edit, 57635, QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")));
    AddMenuItem(edit, 57634, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    AddMenuItem(edit, 57637, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    edit->addSeparator();
    AddMenuItem(edit, 32856, QStringLiteral("Move"), QKeySequence(QStringLiteral("Ctrl+M")));
    AddMenuItem(edit, 32857, QStringLiteral("Rotate"), QKeySequence(QStringLiteral("Ctrl+R")));
    AddMenuItem(edit, 32858, QStringLiteral("Size"), QKeySequence(QStringLiteral("Ctrl+H")));
    edit->addSeparator();
    AddMenuItem(edit, 32825, QStringLiteral("InitScrollPosition"));

    QMenu *window = menuBar_->addMenu(QStringLiteral("Window"));
    AddMenuItem(window, 32787, QStringLiteral("Resource"));
    AddMenuItem(window, 32788, QStringLiteral("Action"));
    AddMenuItem(window, 32855, QStringLiteral("FullScreen"));
    AddMenuItem(window, 32824, QStringLiteral("MiniMe"));
    AddMenuItem(window, 32827, QStringLiteral("Event Information"));

    QMenu *help = menuBar_->addMenu(QStringLiteral("Help"));
    AddMenuItem(help, 32807, QStringLiteral("Roomwright"), QKeySequence(Qt::Key_F1));
    AddMenuItem(help, 32860, QStringLiteral("About Stagecaster"));

    // Commands whose handlers this editor has.
    const std::pair<int, void (CRoomwrightDlg::*)()> routes[] = {
        {32771, &CRoomwrightDlg::OnNewSpaceStyle},    {32809, &CRoomwrightDlg::OnNewSpace},
        {32810, &CRoomwrightDlg::OnLoadSpace},        {32813, &CRoomwrightDlg::OnSaveSpace},
        {32815, &CRoomwrightDlg::OnSaveSpaceAs},      {32816, &CRoomwrightDlg::OnCloseSpace},
        {32808, &CRoomwrightDlg::OnSaveSpaceScript},  {32819, &CRoomwrightDlg::OnExit},
        {32856, &CRoomwrightDlg::OnMoveMode},         {32857, &CRoomwrightDlg::OnRotateMode},
        {32858, &CRoomwrightDlg::OnSizeMode},         {32860, &CRoomwrightDlg::OnAbout},
        {32827, &CRoomwrightDlg::OnEventInformation},
    };
    for (const auto &route : routes) {
        auto handler = route.second;
        connect(MenuItem(route.first), &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
}

int CRoomwrightDlg::OnCreate() {
    for (QDialog *window : {static_cast<QDialog *>(&eventInfo_), static_cast<QDialog *>(&about_)}) {
        if (window == &eventInfo_)
            eventInfo_.Create(this);
        else
            about_.Create(this);
        window->move(geometry().center() - window->rect().center());
    }
    return 0;
}

BOOL CRoomwrightDlg::OnInitDialog() {
    // Layout: the menu bar above the client area, which holds the controls at their pixels.
    const int menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, 1010, menuHeight);
    client_->setGeometry(0, menuHeight, 1010, 700);
    setFixedSize(1010, menuHeight + 700);
    move(0, 0);

    view_.Create(this);
    view_.OnInitDialog();
    view_.show();

    InitExplorer();
    ProjectPath = L"Noname.spa";
    for (int id : {32813, 32815, 32808, 57637, 32824, 32855, 32787, 32810})
        EnableMenu(id, false);
    startupTimer_ = new QTimer(this);
    startupTimer_->setSingleShot(true);
    connect(startupTimer_, &QTimer::timeout, this, [this] { OnTimer(300); });
    startupTimer_->start(500);

    auto *shadow = ControlAs<QComboBox>(1026);
    shadow->addItems({QStringLiteral("None"), QStringLiteral("General")});
    shadow->setCurrentIndex(0);
    auto *render = ControlAs<QComboBox>(1019);
    render->addItems({QStringLiteral("None"), QStringLiteral("Character"), QStringLiteral("Cartoon")});
    render->setCurrentIndex(0);
    auto *zoom = ControlAs<QComboBox>(1188);
    zoom->addItems({QStringLiteral("ZoomIn"), QStringLiteral("ZoomOut")});
    zoom->setCurrentIndex(0);

    ShowItemPanel();

    EnableControl(1144, false);
    EnableMenu(32788, false);

    auto *key = ControlAs<QComboBox>(1222);
    key->addItem(QStringLiteral("NONE"));
    for (char c = 'A'; c <= 'Z'; ++c)
        key->addItem(QString(QChar(c)));
    for (char c = '0'; c <= '9'; ++c)
        key->addItem(QString(QChar(c)));
    for (const char *vk :
         {"VK_RETURN", "VK_SPACE", "VK_INSERT", "VK_DELETE", "VK_UP", "VK_DOWN", "VK_LEFT", "VK_RIGHT"})
        key->addItem(QString::fromLatin1(vk));
    for (int f = 2; f <= 12; ++f)
        key->addItem(QStringLiteral("VK_F%1").arg(f));
    key->setCurrentIndex(0);
    key->setEnabled(false);
    auto *modifier = ControlAs<QComboBox>(1219);
    modifier->addItems({QStringLiteral("NONE"), QStringLiteral("ALT KEY")});
    modifier->setCurrentIndex(0);
    modifier->setEnabled(false);

    auto *vertical = ControlAs<QScrollBar>(1010);
    vertical->setRange(-1000, 1000);
    vertical->setValue(0);
    auto *horizontal = ControlAs<QScrollBar>(1211);
    horizontal->setRange(-1600, 1600);
    horizontal->setValue(0);

    auto *kind = ControlAs<QComboBox>(1159);
    for (const char *k : {"Back", "Character", "NPC", "Object", "Dialog", "NONE"})
        kind->addItem(QString::fromLatin1(k));
    kind->setCurrentIndex(-1);
    ControlAs<QComboBox>(1243)->addItem(QStringLiteral("NONE"));
    ControlAs<QComboBox>(1244)->addItem(QStringLiteral("NONE"));

    ClearUndo();
    spaceScroll_[0] = spaceScroll_[1] = spaceScroll_[2] = 0;
    panel_.SpaceWidth = L"795";
    panel_.SpaceHeight = L"530";
    UpdateData(FALSE);
    newProject_.SetOwner(this);
    UpdateMenus(false);
    editMode_ = 0;
    SetCheck(1325, true);
    SetCheck(1326, false);
    SetCheck(1327, false);
    initialised_ = true;
    return TRUE;
}

int CRoomwrightDlg::DoModal() {
    OnCreate();
    OnInitDialog();
    return exec();
}

void CRoomwrightDlg::EnableMenu(int id, bool on) {
    if (QAction *a = MenuItem(id))
        a->setEnabled(on);
}

void CRoomwrightDlg::EnableControl(int id, bool on) {
    if (QWidget *w = Control(id))
        w->setEnabled(on);
}

void CRoomwrightDlg::SetCheck(int id, bool on) {
    if (auto *b = qobject_cast<QAbstractButton *>(Control(id)))
        b->setChecked(on);
}

bool CRoomwrightDlg::IsChecked(int id) const {
    auto *b = qobject_cast<QAbstractButton *>(Control(id));
    return b && b->isChecked();
}

void CRoomwrightDlg::SetComboSelection(int id, int index) {
    if (auto *c = ControlAs<QComboBox>(id))
        c->setCurrentIndex(index);
}

int CRoomwrightDlg::ComboSelection(int id) const {
    auto *c = ControlAs<QComboBox>(id);
    return c ? c->currentIndex() : -1;
}

void CRoomwrightDlg::UpdateData(BOOL save) {
    const std::pair<int, std::wstring *> edits[] = {
        {1032, &panel_.Alias},   {1033, &panel_.PosX},       {1035, &panel_.PosY},
        {1037, &panel_.Zoom},    {1038, &panel_.SizeX},      {1039, &panel_.SizeY},
        {1040, &panel_.SizeZ},   {1047, &panel_.RotateX},    {1045, &panel_.RotateY},
        {1043, &panel_.RotateZ}, {1022, &panel_.SpaceWidth}, {1319, &panel_.SpaceHeight},
    };
    const std::pair<int, std::wstring *> labels[] = {
        {1187, &panel_.TypeCaption}, {1189, &panel_.Unit1},       {1190, &panel_.Unit2},
        {1191, &panel_.Unit3},       {1328, &panel_.PosCaptionX}, {1329, &panel_.PosCaptionY},
        {1330, &panel_.PosCaptionZ},
    };
    for (const auto &e : edits) {
        auto *edit = ControlAs<QLineEdit>(e.first);
        if (save)
            *e.second = edit->text().toStdWString();
        else
            edit->setText(QString::fromStdWString(*e.second));
    }
    for (const auto &l : labels) {
        auto *label = ControlAs<QLabel>(l.first);
        if (save)
            *l.second = label->text().toStdWString();
        else
            label->setText(QString::fromStdWString(*l.second));
    }
}

void CRoomwrightDlg::keyPressEvent(QKeyEvent *event) {
    // Esc never closes the main window; Enter has no default button to press.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

bool CRoomwrightDlg::eventFilter(QObject *watched, QEvent *event) {
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int id = edit->objectName().toInt();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (std::find(std::begin(kPanelEdits), std::end(kPanelEdits), id) != std::end(kPanelEdits)) {
                ApplyItemPanel();
                edit->setFocus();
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape)
            return true;
    }
    if (edit && event->type() == QEvent::FocusOut)
        OnEditKillFocus();
    return QDialog::eventFilter(watched, event);
}

void CRoomwrightDlg::done(int result) {
    DestroyWindowSteps();
    QDialog::done(result);
}

void CRoomwrightDlg::DestroyWindowSteps() {
    if (destroyed_)
        return;
    destroyed_ = true;
    view_.hide();
    if (Modified) {
        if (EditorMessageBox(L"Save file before terminate application?", L"Stagecaster", rw::kMbOkCancel) ==
            rw::kIdOk)
            OnSaveSpace();
    }
}

// ---- document ----

void CRoomwrightDlg::ClearDocument() {
    for (OwnedList<ItemRecord> *list : SpaceItemLists)
        list->RemoveAll();
    EventList.RemoveAll();
    VariableList.RemoveAll();
    for (OwnedList<SpeciesInfo> *set : SpeciesSets)
        set->RemoveAll();
    selectedItem_ = nullptr;
    selectedCtrl_ = nullptr;
    if (currentKind_ >= 0)
        currentKind_ = -1;
    ControlAs<QComboBox>(1243)->clear();
    ControlAs<QComboBox>(1244)->clear();
}

void CRoomwrightDlg::ClearExplorer() {
    for (int c = 0; c < 4; ++c) {
        if (QTreeWidgetItem *node = categoryNodes_[c])
            qDeleteAll(node->takeChildren());
        if (explorerItem_ && ExplorerLists[c]->IndexOf(explorerItem_) >= 0)
            explorerItem_ = nullptr;
        ExplorerLists[c]->RemoveAll();
    }
}

void CRoomwrightDlg::ClearUndo() {
    UndoStack.RemoveAll();
    AppAttributeSet.RemoveAll();
    EnableMenu(57643, false);
}

void CRoomwrightDlg::PushUndo(const UndoCommand &entry) {
    if (!entry.Item || !entry.Item->SpaceItem)
        return;
    EnableMenu(57643, true);
    UndoStack.Add(new UndoCommand(entry));
    Modified = true;
}

// ---- explorer ----

QTreeWidgetItem *CRoomwrightDlg::InsertTreeNode(QTreeWidgetItem *parent, const std::wstring &text) {
    auto *node = new QTreeWidgetItem(QStringList(QString::fromStdWString(text)));
    if (parent)
        parent->addChild(node);
    else
        ControlAs<QTreeWidget>(1013)->addTopLevelItem(node);
    return node;
}

QTreeWidgetItem *CRoomwrightDlg::CategoryNode(int category) const {
    return category >= 0 && category < 5 ? categoryNodes_[category] : nullptr;
}

void CRoomwrightDlg::InitExplorer() {
    if (categoryNodes_[0])
        return;
    const wchar_t *const names[] = {L"BACK", L"CHARACTER", L"NPC", L"OBJECT", L"DIALOG"};
    for (int i = 0; i < 5; ++i)
        categoryNodes_[i] = InsertTreeNode(nullptr, names[i]);
    dialogItemNode_ = InsertTreeNode(categoryNodes_[4], L"DialogItem");
    ctrlItemNode_ = InsertTreeNode(categoryNodes_[4], L"CtrlItem");
    auto *dialog = new ItemRecord;
    dialog->Category = 4;
    dialog->Alias = L"Dialog";
    dialog->XSize = 250.0f;
    dialog->YSize = 250.0f;
    dialog->TreeNode = dialogItemNode_;
    const struct {
        const wchar_t *alias;
        int w, h;
    } templates[] = {{L"Static", 50, 20},        {L"Edit Control", 135, 32}, {L"Button", 135, 20},
                     {L"Radio Button", 135, 20}, {L"Check Box", 135, 20},    {L"List Box", 135, 140},
                     {L"Combo Box", 135, 20},    {L"Slider", 135, 20}};
    for (int type = 0; type < 8; ++type) {
        auto *ctrl = new CtrlRecord;
        ctrl->Id = 0;
        ctrl->Type = type;
        ctrl->Alias = templates[type].alias;
        ctrl->XSize = templates[type].w;
        ctrl->YSize = templates[type].h;
        ctrl->TreeNode = InsertTreeNode(ctrlItemNode_, ctrl->Alias);
        dialog->Ctrls.Add(ctrl);
    }
    ExplorerLists[4]->Add(dialog);
}

// ---- selection, panel and item messages ----

bool CRoomwrightDlg::IsRunMode() const {
    return IsChecked(1200);
}
bool CRoomwrightDlg::IsItemMoveLocked() const {
    return IsChecked(1249);
}

void CRoomwrightDlg::SetSelection(int kind, ItemRecord *item, CtrlRecord *ctrl) {
    currentKind_ = kind;
    selectedItem_ = item;
    selectedCtrl_ = ctrl;
}

void CRoomwrightDlg::SelectClickedItem(const NodeSelection &selection) {
    if (IsRunMode() || selection.EventTag != L"OnClick")
        return;
    selectedCtrl_ = nullptr;
    int kind = -1;
    for (int k = 0; k < 5; ++k)
        if (selection.SourceType == kKindNames[k])
            kind = k;
    const bool control = selection.SourceType == L"Ctrl";
    if (control)
        kind = 4;
    if (kind < 0)
        return;
    EnableItemPanel(kind != 0, true);
    const int id = control ? selection.ParentId : selection.SourceId;
    for (ItemRecord *item : *SpaceItemLists[kind]) {
        if (item->Id != id)
            continue;
        selectedItem_ = item;
        currentKind_ = kind;
        if (control) {
            currentKind_ = 5;
            for (CtrlRecord *ctrl : item->Ctrls) {
                if (ctrl->Id == selection.SourceId) {
                    selectedCtrl_ = ctrl;
                    break;
                }
            }
            if (selectedCtrl_ && ExplorerLists[4]->GetSize() > 0) {
                const ItemRecord *templates = ExplorerLists[4]->GetAt(0);
                if (selectedCtrl_->Type >= 0 && selectedCtrl_->Type < templates->Ctrls.GetSize())
                    templateNode_ = templates->Ctrls[selectedCtrl_->Type]->TreeNode;
            }
        }
        break;
    }
    ShowItemPanel();
    // The engine reports the click when the button goes down: this entry holds the placement
    // from before the drag that may follow.
    UndoCommand entry;
    entry.Command = L"MoveItem";
    if (selectedItem_)
        entry.Item = std::make_unique<ItemRecord>(*selectedItem_);
    if (selectedCtrl_)
        entry.Ctrl = std::make_unique<CtrlRecord>(*selectedCtrl_);
    if (selectedItem_)
        entry.Item->SpaceItem = selectedItem_->SpaceItem;
    PushUndo(entry);
}

void CRoomwrightDlg::StoreReportedPosition(const std::wstring &kind, int id, float x, float y, float z) {
    for (int k = 1; k <= 3; ++k) {
        if (kind != kKindNames[k])
            continue;
        for (ItemRecord *item : *SpaceItemLists[k]) {
            if (item->Id == id) {
                item->XPosition = x;
                item->YPosition = y;
                item->ZPosition = z;
                break;
            }
        }
    }
    ShowItemPanel();
}

void CRoomwrightDlg::FillItemCombo(const OwnedList<ItemRecord> &list, int id) {
    auto *combo = ControlAs<QComboBox>(1243);
    const QSignalBlocker block(combo);
    combo->clear();
    int selected = -1;
    for (int i = 0; i < list.GetSize(); ++i) {
        const ItemRecord *item = list[i];
        combo->addItem(
            QString::fromStdWString(item->SpaceItem ? item->Alias : FormatText(L"(%s)", Sz(item->Alias))));
        if (selected < 0 && item->Id == id)
            selected = i;
    }
    combo->addItem(QStringLiteral("NONE"));
    combo->setCurrentIndex(selected);
}

void CRoomwrightDlg::FillCtrlCombo(const ItemRecord &dialog, int id) {
    auto *combo = ControlAs<QComboBox>(1244);
    const QSignalBlocker block(combo);
    combo->clear();
    int selected = -1;
    for (int i = 0; i < dialog.Ctrls.GetSize(); ++i) {
        combo->addItem(QString::fromStdWString(dialog.Ctrls[i]->Alias));
        if (selected < 0 && dialog.Ctrls[i]->Id == id)
            selected = i;
    }
    combo->addItem(QStringLiteral("NONE"));
    combo->setCurrentIndex(selected >= 0 ? selected : combo->count() - 1);
}

void CRoomwrightDlg::SetZoomSelection(int index) {
    SetComboSelection(1188, index);
}

void CRoomwrightDlg::ShowItemPanel() {
    const auto g = [](float v) { return FormatText(L"%g", double(v)); };
    const auto d = [](int v) { return FormatText(L"%d", v); };
    if (currentKind_ == 5 && selectedCtrl_ && selectedItem_) {
        const CtrlRecord &c = *selectedCtrl_;
        panel_.TypeCaption = StyleName(c.Type) ? StyleName(c.Type) : L"";
        SetComboSelection(1159, 4);
        FillItemCombo(*SpaceItemLists[4], selectedItem_->Id);
        FillCtrlCombo(*selectedItem_, c.Id);
        panel_.Alias = c.Alias;
        panel_.PosX = d(c.XPosition);
        panel_.PosY = d(c.YPosition);
        panel_.Zoom = L"0";
        panel_.SizeX = d(c.XSize);
        panel_.SizeY = d(c.YSize);
        panel_.SizeZ = panel_.RotateX = panel_.RotateY = panel_.RotateZ = L"0";
        SetCheck(1242, c.Show);
        EnableControl(1188, false);
        EnableControl(1037, false);
    } else if (currentKind_ == -1) {
        panel_.Alias = panel_.TypeCaption = L"NONE";
        panel_.PosX = panel_.PosY = panel_.Zoom = L"0";
        panel_.SizeX = panel_.SizeY = panel_.SizeZ = L"100";
        panel_.RotateX = panel_.RotateY = panel_.RotateZ = L"0";
        SetCheck(1242, true);
        for (int id : {1159, 1243, 1244})
            if (auto *combo = ControlAs<QComboBox>(id))
                combo->setCurrentIndex(combo->count() - 1);
        EnableControl(1188, false);
        EnableControl(1037, false);
    } else if (currentKind_ >= 0 && currentKind_ <= 4 && selectedItem_) {
        ItemRecord &item = *selectedItem_;
        panel_.Alias = item.Alias;
        panel_.TypeCaption = kKindNames[currentKind_];
        if (currentKind_ == 4) {
            item.ZPosition = 0.0f;
            item.ZSize = 0.0f;
        }
        SetComboSelection(1159, currentKind_);
        FillItemCombo(*SpaceItemLists[currentKind_], item.Id);
        FillCtrlCombo(item, -1);
        panel_.PosX = g(item.XPosition);
        panel_.PosY = g(item.YPosition);
        panel_.Zoom = g(item.ZPosition);
        panel_.SizeX = g(item.XSize);
        panel_.SizeY = g(item.YSize);
        panel_.SizeZ = g(item.ZSize);
        panel_.RotateX = g(item.XRotate);
        panel_.RotateY = g(item.YRotate);
        panel_.RotateZ = g(item.ZRotate);
        SetCheck(1242, item.Show);
        const bool positioned = currentKind_ <= 3;
        EnableControl(1188, positioned);
        EnableControl(1037, positioned);
        if (positioned) {
            if (item.ZPosition < 0.0f)
                SetComboSelection(1188, 0);
            else if (item.ZPosition > 0.0f)
                SetComboSelection(1188, 1);
        }
    }
    if (currentKind_ == 4 || currentKind_ == 5) {
        panel_.Unit1 = panel_.Unit2 = panel_.Unit3 = L"";
        for (int id : {1047, 1045, 1043})
            EnableControl(id, false);
    } else {
        panel_.Unit1 = panel_.Unit2 = panel_.Unit3 = L"%";
    }
    if (currentKind_ == 0) {
        panel_.PosCaptionX = L"ScrollX";
        panel_.PosCaptionY = L"ScrollY";
        panel_.PosCaptionZ = L"ScrollZ";
    } else {
        panel_.PosCaptionX = L"PosX";
        panel_.PosCaptionY = L"PosY";
        panel_.PosCaptionZ = L"PosZ";
    }
    UpdateData(FALSE);
}

void CRoomwrightDlg::EnableItemPanel(bool enabled, bool editable) {
    for (int id : {1032, 1194, 1148})
        EnableControl(id, true);
    EnableMenu(32858, true);
    EnableMenu(32857, true);
    for (int id : {1242, 1033, 1035, 1037, 1188, 1038, 1039, 1040, 1047, 1045, 1043, 1325, 1326, 1327})
        EnableControl(id, enabled);
    if (ControlAs<QLabel>(1187)->text() == QStringLiteral("Back")) {
        for (int id : {1033, 1035, 1037, 1047, 1045, 1043, 1325, 1326})
            EnableControl(id, true);
        for (int id : {1038, 1039, 1040, 1327, 1242})
            EnableControl(id, false);
        EnableMenu(32858, false);
    }
    if (ComboSelection(1159) == 4) {
        EnableControl(1325, true);
        EnableControl(1327, true);
        EnableControl(1326, false);
        EnableMenu(32857, false);
        if (IsChecked(1326))
            OnMoveMode();
    }
    if (!editable)
        for (int id : {1242, 1033, 1035, 1037, 1188, 1038, 1039, 1040, 1327, 1047, 1045, 1043, 1032})
            EnableControl(id, false);
}

void CRoomwrightDlg::EnableItemPanelForSelection() {
    const bool enabled = (currentKind_ >= 1 && currentKind_ <= 4) || (currentKind_ == 5 && selectedCtrl_);
    EnableItemPanel(enabled, selectedItem_ ? selectedItem_->SpaceItem : true);
}

void CRoomwrightDlg::ApplyItemPanel() {
    if (view_.DragPhase != 0) {
        UndoCommand entry;
        entry.Command = L"SetItem";
        if (selectedItem_) {
            entry.Item = std::make_unique<ItemRecord>(*selectedItem_);
            entry.Item->SpaceItem = selectedItem_->SpaceItem;
        }
        if (selectedCtrl_)
            entry.Ctrl = std::make_unique<CtrlRecord>(*selectedCtrl_);
        entry.Camera = std::make_unique<CameraSnapshot>();
        entry.Camera->XPosition = CameraValues[0];
        entry.Camera->YPosition = CameraValues[1];
        entry.Camera->ZPosition = CameraValues[2];
        entry.Camera->XRotate = CameraValues[3];
        entry.Camera->YRotate = CameraValues[4];
        entry.Camera->ZRotate = CameraValues[5];
        PushUndo(entry);
    }
    ApplyItemAttributes(false);
}

void CRoomwrightDlg::ApplyItemAttributes(bool dragging) {
    UpdateData(TRUE);
    float posX = TextToFloat(panel_.PosX), posY = TextToFloat(panel_.PosY), z = TextToFloat(panel_.Zoom);
    const float sizeX = TextToFloat(panel_.SizeX), sizeY = TextToFloat(panel_.SizeY),
                sizeZ = TextToFloat(panel_.SizeZ);
    const float rotX = TextToFloat(panel_.RotateX), rotY = TextToFloat(panel_.RotateY),
                rotZ = TextToFloat(panel_.RotateZ);
    if (ComboSelection(1188) == 0) {
        if (z > 0.0f)
            z = -z;
    } else if (z < 0.0f) {
        z = -z;
    }
    if (!selectedItem_)
        return;
    const bool show = IsChecked(1242);
    const wchar_t *showText = show ? L"true" : L"false";
    const std::wstring alias = EscapeXmlText(panel_.Alias);
    const int kind = currentKind_;
    if (kind == 0 || kind == 4) {
        selectedItem_->Show = show;
        view_.ResetView(FormatText(
            L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d' Alias='%s' XPosition='%f' YPosition='%f' "
            L"ZPosition='%f' "
            L"XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' YRotate='%f' ZRotate='%f' Show='%s'>\r\n</%s>\r\n"
            L"</Resource>\r\n</SpaceInfo>\r\n",
            kKindNames[kind], selectedItem_->Id, Sz(alias), double(posX), double(posY), double(z),
            double(sizeX), double(sizeY), double(sizeZ), double(rotX), double(rotY), double(rotZ), showText,
            kKindNames[kind]));
        selectedItem_->Alias = panel_.Alias;
    } else if (kind >= 1 && kind <= 3) {
        selectedItem_->Show = show;
        view_.ResetView(FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s>\r\n<%s Id='%d' Alias='%s' "
                                   L"OrgXPosition='%f' OrgYPosition='%f' "
                                   L"OrgZPosition='%f' XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' "
                                   L"YRotate='%f' ZRotate='%f' Show='%s'>"
                                   L"\r\n</%s>\r\n</%s>\r\n</Resource>\r\n</SpaceInfo>\r\n",
                                   kClusters[kind], kKindNames[kind], selectedItem_->Id, Sz(alias),
                                   double(posX), double(posY), double(z), double(sizeX), double(sizeY),
                                   double(sizeZ), double(rotX), double(rotY), double(rotZ), showText,
                                   kKindNames[kind], kClusters[kind]));
        selectedItem_->Alias = panel_.Alias;
    } else if (kind == 5) {
        if (!selectedCtrl_)
            return;
        selectedCtrl_->Show = show;
        selectedCtrl_->Alias = panel_.Alias;
        const wchar_t *style = StyleName(selectedCtrl_->Type) ? StyleName(selectedCtrl_->Type) : L"";
        view_.ResetView(FormatText(
            L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d'>\r\n<%s Id='%d' Alias='%s' XPosition='%f' "
            L"YPosition='%f' "
            L"XSize='%f' YSize='%f' Show='%s'></%s></%s>\r\n</Resource>\r\n</SpaceInfo>\r\n",
            L"Dialog", selectedItem_->Id, style, selectedCtrl_->Id, Sz(EscapeXmlText(selectedCtrl_->Alias)),
            double(posX), double(posY), double(sizeX), double(sizeY), showText, style, L"Dialog"));
        posX += selectedItem_->XPosition;
        posY += selectedItem_->YPosition;
    }
    if (!dragging)
        SendItemPlacement(posX, posY, z, sizeX, sizeY, sizeZ, rotX, rotY, rotZ, false);
}

void CRoomwrightDlg::SendItemPlacement(float x, float y, float z, float xs, float ys, float zs, float xr,
                                       float yr, float zr, bool withSize) {
    if (IsRunMode() || !selectedItem_)
        return;
    ItemRecord &item = *selectedItem_;
    const std::wstring alias = EscapeXmlText(item.Alias);
    const std::wstring file = EscapeXmlText(item.FileUrl);
    const std::wstring event =
        L"<ResourceEvent>\r\n<Event Id='0' Alias='LoadInitUser' SourceStyle='App' SourceId='-1'\r\n"
        L"Flag='ON_START' ParamType='APP_VARIABLE' Time='0' MatchEvent='-1' LinkEvent=''>\r\n"
        L"<Animation Method='%s' TargetStyle='%s' TargetId='%d' Alias='%s' AnimationId='-1' TransformX='%f' "
        L"TransformY='%f' TransformZ='%f'>\r\n</Animation>\r\n</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>";
    switch (currentKind_) {
    case 0:
        if (item.Id != 1)
            return;
        view_.ResetView(FormatText(
            L"<SpaceInfo>\r\n<Resource StyleAlias='%s'>\r\n</Resource>\r\n</SpaceInfo>", Sz(StyleAlias)));
        item.XPosition = x;
        item.YPosition = y;
        item.ZPosition = z;
        item.XRotate = xr;
        item.YRotate = yr;
        item.ZRotate = zr;
        view_.ResetView(
            FormatText((L"<SpaceInfo>\r\n<Resource StyleAlias='%s'>\r\n<%s Id='%d' Alias='%s' "
                        L"FileUrl='Resource\\%s\\Map\\%s' XRotate='%f' YRotate='%f' ZRotate='%f'>\r\n</%s>"
                        L"\r\n</Resource>\r\n" +
                        event)
                           .c_str(),
                       Sz(StyleAlias), L"Back", item.Id, Sz(alias), Sz(StyleAlias), Sz(file), double(xr),
                       double(yr), double(zr), L"Back", L"SetItemPos", L"Back", item.Id, Sz(alias),
                       double(item.XPosition), double(item.YPosition), double(item.ZPosition)));
        break;
    case 1:
    case 2:
    case 3: {
        item.XPosition = x;
        item.YPosition = y;
        item.ZPosition = z;
        item.XSize = xs;
        item.YSize = ys;
        item.ZSize = zs;
        item.XRotate = xr;
        item.YRotate = yr;
        item.ZRotate = zr;
        const wchar_t *element = kKindNames[currentKind_];
        const wchar_t *cluster = kClusters[currentKind_];
        view_.ResetView(
            FormatText((L"<SpaceInfo>\r\n<Resource>\r\n<%s>\r\n<%s Id='%d' Alias='%s' "
                        L"FileUrl='Resource\\%s\\Mesh\\%s' XSize='%f' YSize='%f' ZSize='%f' XRotate='%f' "
                        L"YRotate='%f' ZRotate='%f'>\r\n</%s>\r\n</%s>\r\n</Resource>\r\n" +
                        event)
                           .c_str(),
                       cluster, element, item.Id, Sz(alias), Sz(StyleAlias), Sz(file), double(xs), double(ys),
                       double(zs), double(xr), double(yr), double(zr), element, cluster, L"SetItemPos",
                       element, item.Id, Sz(alias), double(x), double(y), double(z)));
        break;
    }
    case 4:
        if (x < 0.0f || y < 0.0f)
            return;
        item.XPosition = x;
        item.YPosition = y;
        item.ZPosition = z;
        item.XSize = xs;
        item.YSize = ys;
        item.ZSize = zs;
        item.XRotate = xr;
        item.YRotate = yr;
        item.ZRotate = zr;
        view_.ResetView(FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d' XPosition='%f' YPosition='%f' "
                                   L"XSize='%f' YSize='%f'></%s></Resource>\r\n</SpaceInfo>",
                                   L"Dialog", item.Id, double(x), double(y), double(xs), double(ys),
                                   L"Dialog"));
        break;
    case 5: {
        if (item.Category != 4 || !selectedCtrl_)
            return;
        CtrlRecord &c = *selectedCtrl_;
        c.XPosition = static_cast<int>(x - item.XPosition);
        c.YPosition = static_cast<int>(y - item.YPosition);
        if (xs >= 0.0f)
            c.XSize = static_cast<int>(xs);
        if (ys >= 0.0f)
            c.YSize = static_cast<int>(ys);
        if (const wchar_t *style = StyleName(c.Type)) {
            if (withSize)
                view_.ResetView(FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d'><%s Id='%d' Style='%s' "
                                           L"XPosition='%d' YPosition='%d' XSize='%d' YSize='%d'></%s></%s>"
                                           L"</Resource>\r\n</SpaceInfo>",
                                           L"Dialog", item.Id, L"Ctrl", c.Id, style, c.XPosition, c.YPosition,
                                           static_cast<int>(xs), static_cast<int>(ys), L"Ctrl", L"Dialog"));
            else
                view_.ResetView(FormatText(
                    L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d'><%s Id='%d' Style='%s' "
                    L"XPosition='%d' YPosition='%d'></%s></%s></Resource>\r\n</SpaceInfo>",
                    L"Dialog", item.Id, L"Ctrl", c.Id, style, c.XPosition, c.YPosition, L"Ctrl", L"Dialog"));
        }
        break;
    }
    default:
        return;
    }
    ShowItemPanel();
}

void CRoomwrightDlg::OnMoveMode() {
    editMode_ = 0;
    SetCheck(1325, true);
    SetCheck(1326, false);
    SetCheck(1327, false);
}

void CRoomwrightDlg::OnRotateMode() {
    editMode_ = 1;
    SetCheck(1325, false);
    SetCheck(1326, true);
    SetCheck(1327, false);
}

void CRoomwrightDlg::OnSizeMode() {
    editMode_ = 2;
    SetCheck(1325, false);
    SetCheck(1326, false);
    SetCheck(1327, true);
}

void CRoomwrightDlg::OnMoveAxis() {
    dragAxis_ = dragAxis_ == 1 ? 0 : 1;
    ControlAs<QPushButton>(1323)->setText(dragAxis_ == 1 ? QStringLiteral("X-Y Axis")
                                                         : QStringLiteral("X-Z Axis"));
}

void CRoomwrightDlg::OnEditKillFocus() {
    UpdateData(FALSE);
}

// ---- styles and templates ----

void CRoomwrightDlg::UpdateMenus(bool styleOpen) {
    for (int id : kImportItems)
        EnableMenu(id, styleOpen);
}

void CRoomwrightDlg::SetTitle() {
    setWindowTitle(QString::fromStdWString(FormatText(L"Stagecaster - %s", Sz(ProjectPath))));
}

void CRoomwrightDlg::OnNewSpaceStyle() {
    newProject_.DoModal();
    if (!newProject_.Created)
        return;
    Modified = false;
    ClearUndo();
    eventInfo_.Clear();
    // Reading the style's library opens it open-always, which creates the empty library file.
    {
        EditorFile library;
        library.OpenAlways(newProject_.LibraryPath);
    }
    EnableControl(1144, true);
    EnableMenu(32788, true);
    EnableMenu(32771, false);
    for (int id : {32809, 32810, 32813, 32815, 32808})
        EnableMenu(id, true);
    for (int id : {32824, 32855, 32787})
        EnableMenu(id, false);
    MakeStyleFolders(newProject_.Alias);
    StyleAlias = newProject_.Alias;
    UpdateMenus(true);
}

void CRoomwrightDlg::MakeStyleFolders(const std::wstring &alias) {
    MakeStyleFolderTree(alias);
}

void CRoomwrightDlg::NewSpaceFromTemplate() {
    templateList_.DoModal();
    if (!templateList_.Chosen)
        return;
    explorerItem_ = nullptr;
    selectedItem_ = nullptr;
    selectedCtrl_ = nullptr;
    if (templateList_.Entries.IsEmpty())
        return;
    const int index = templateList_.SelectedIndex;
    if (index < 0 || index >= templateList_.Entries.GetSize())
        return;
    const CTemplatelist::Entry &entry = *templateList_.Entries[index];
    SpaceSource = TemplateName = entry.FileName;
    const std::wstring folder = entry.Path.substr(0, entry.Path.size() - entry.FileName.size());
    newProject_.ReadTemplate(folder, entry.Title);
    StyleAlias = entry.Title;
    EnableControl(1144, true);
    for (int id : {32788, 32809, 32810})
        EnableMenu(id, true);
    UpdateMenus(true);
}

void CRoomwrightDlg::OnNewSpace() {
    OnCloseSpace();
    NewSpaceFromTemplate();
    if (!templateList_.Chosen)
        return;
    Modified = false;
    ClearUndo();
    eventInfo_.Clear();
    view_.ScriptText.clear();
    explorerItem_ = nullptr;
    SetSelection(-1, nullptr, nullptr);
    ProjectPath = L"Noname.spa";
    ClearDocument();
    ClearExplorer();
    view_.Control().ClearView();
    EnableMenu(32771, false);
    for (int id : {32813, 32815, 32808})
        EnableMenu(id, true);
    EnableMenu(57637, false);
    for (int id : {32824, 32855, 32787})
        EnableMenu(id, true);
    currentKind_ = -1;
    ShowItemPanel();
    SetComboSelection(1159, 0);
    SetTitle();
}

void CRoomwrightDlg::OnTimer(int id) {
    if (id != 300)
        return;
    if (!FindTemplateFiles().empty())
        OnNewSpace();
    else
        OnNewSpaceStyle();
}

// ---- project file and commands ----

int CRoomwrightDlg::SaveSpaceProject(const std::wstring &title, const std::wstring &templateName) {
    const std::wstring script = view_.Control().GetSpaceScript();
    if (!script.empty())
        view_.ScriptText = script;
    const OwnedList<ItemRecord> *sections[4] = {ExplorerLists[0], ExplorerLists[1], ExplorerLists[2],
                                                ExplorerLists[3]};
    lastSaveOk_ = WriteSpaceProjectFile(ProjectPath, title, templateName, VariableProjectPath, sections,
                                        view_.ScriptText);
    SetTitle();
    return lastSaveOk_ ? 1 : 0;
}

int CRoomwrightDlg::LoadSpaceProject() {
    SpaceProjectData data;
    const ProjectReadResult result = ReadSpaceProjectFile(ProjectPath, data);
    if (result != ProjectReadResult::Ok)
        return 0;
    // Only a file that will be taken clears the undo history and the modified state, so a
    // refused file leaves the open space's unsaved changes marked as such.
    Modified = false;
    ClearUndo();
    eventInfo_.Clear();
    const std::wstring styleBefore = StyleAlias;
    ClearExplorer();
    ProjectTitle = data.Title;
    TemplateName = data.TemplateName;
    VariableProjectPath = data.VariableProject;
    UsesProjectVariables = !VariableProjectPath.empty();
    for (int s = 0; s < 4; ++s) {
        while (!data.Sections[s].IsEmpty()) {
            ItemRecord *item = data.Sections[s].Detach(0);
            ExplorerLists[s]->Add(item);
            item->TreeNode = InsertTreeNode(categoryNodes_[s], item->Alias);
        }
        if (categoryNodes_[s])
            categoryNodes_[s]->setExpanded(true);
    }
    view_.ScriptText = data.Script;
    SpaceSource = FormatText(L"Resource\\%s\\lib\\%s", Sz(styleBefore), Sz(TemplateName));
    return 1;
}

void CRoomwrightDlg::OnLoadSpace() {
    if (Modified) {
        if (EditorMessageBox(L"Save file before load?", L"Stagecaster", rw::kMbOkCancel) == rw::kIdOk)
            OnSaveSpace();
    }
    const std::wstring path =
        EditorFileDialog(true, L"Space File (*.spa)|*.spa|", L".spa",
                         FormatText(L"%s\\Resource\\%s\\lib\\", Sz(BaseDirectory), Sz(StyleAlias)));
    if (path.empty())
        return;
    const std::wstring previous = ProjectPath;
    ProjectPath = path;
    if (!LoadSpaceProject()) {
        // A refused file must not become the target of the next Save.
        ProjectPath = previous;
        return;
    }
    explorerItem_ = nullptr;
    SetSelection(-1, nullptr, nullptr);
    ControlAs<QScrollBar>(1010)->setValue(0);
    ControlAs<QScrollBar>(1211)->setValue(0);
    spaceScroll_[0] = spaceScroll_[1] = spaceScroll_[2] = 0;
    ControlAs<QPushButton>(1317)->setText(QStringLiteral("X-Y Scroll"));
    ClearDocument();
    view_.ReloadScript();
    EnableControl(1144, true);
    EnableMenu(32788, true);
    EnableMenu(32771, false);
    for (int id : {32813, 32815, 32809, 32808, 32824, 32855, 32787})
        EnableMenu(id, true);
    EnableMenu(57637, false);
    UpdateMenus(true);
    currentKind_ = -1;
    ShowItemPanel();
    SetTitle();
    SetComboSelection(1159, 0);
}

void CRoomwrightDlg::OnSaveSpace() {
    if (SpaceSource.empty()) {
        EditorMessageBox(L"SpaceNot Loaded!");
        return;
    }
    if (ProjectPath != L"Noname.spa") {
        if (SaveSpaceProject(ProjectTitle, TemplateName))
            Modified = false;
        else
            EditorMessageBox(FormatText(L"Cannot save %s!", Sz(ProjectPath)));
        return;
    }
    OnSaveSpaceAs();
}

void CRoomwrightDlg::OnSaveSpaceAs() {
    const std::wstring path =
        EditorFileDialog(false, L"Space File (*.spa)|*.spa|", L".spa",
                         FormatText(L"%s\\Resource\\%s\\lib\\", Sz(BaseDirectory), Sz(StyleAlias)));
    if (path.empty())
        return;
    std::wstring name;
    GetFileName(path, name);
    std::wstring ext;
    GetFileExt(name, ext);
    ProjectTitle = name.substr(0, name.size() - ext.size());
    ProjectPath = path;
    if (SaveSpaceProject(ProjectTitle, TemplateName))
        Modified = false;
    else
        EditorMessageBox(FormatText(L"Cannot save %s!", Sz(ProjectPath)));
}

void CRoomwrightDlg::OnCloseSpace() {
    SetCheck(1200, false);
    if (Modified) {
        if (EditorMessageBox(L"Save file before CloseSpace?", L"Stagecaster", rw::kMbOkCancel) == rw::kIdOk)
            OnSaveSpace();
    }
    Modified = false;
    ClearUndo();
    eventInfo_.Clear();
    ProjectPath = L"Noname.spa";
    view_.ScriptText.clear();
    view_.Control().ClearView();
    ClearDocument();
    ClearExplorer();
    explorerItem_ = nullptr;
    SetSelection(-1, nullptr, nullptr);
    for (int id : {32771, 32809, 32810, 32816})
        EnableMenu(id, true);
    for (int id : {32813, 32815, 32808, 32824, 32855, 32787})
        EnableMenu(id, false);
    EnableControl(1144, false);
    EnableMenu(32788, false);
    currentKind_ = -1;
    ShowItemPanel();
    SetComboSelection(1159, 0);
    StyleAlias.clear();
    SetTitle();
    UpdateMenus(false);
}

void CRoomwrightDlg::OnSaveSpaceScript() {
    const std::wstring path =
        EditorFileDialog(false, L"Script File (*.xml)|*.xml|", L".xml",
                         FormatText(L"%s\\Resource\\%s\\lib\\", Sz(BaseDirectory), Sz(StyleAlias)));
    if (path.empty())
        return;
    EditorFile file;
    file.CreateAlways(path);
    const std::u16string units = sc::WideToUtf16(view_.Control().GetSpaceScript());
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    file.Write(bytes.data(), bytes.size());
    if (!file.Close())
        EditorMessageBox(FormatText(L"Cannot save %s!", Sz(path)));
}

// ---- small commands ----

void CRoomwrightDlg::OnExit() {
    SetCheck(1200, false);
    reject();
}

void CRoomwrightDlg::OnAbout() {
    about_.show();
}

void CRoomwrightDlg::OnEventInformation() {
    eventInfo_.show();
}
