// The main window's controls: their table of rectangles (client pixels as drawn for the 8-point
// dialog font, laid out with the window's own), their first contents, the user notifications
// routed to the handlers, and the data exchange of the panel's texts.
#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollBar>
#include <QTreeWidget>

#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"

using namespace rw;

namespace {

// The controls at their rectangles, in client pixels of the 8-point dialog font; the scroll bars,
// which frame the engine view whose size is the space's, in screen pixels. Group frames come
// first so that the controls inside them stack above.
const CtlSpec kControls[] = {
    {IDC_SPACE_GROUP, CtlKind::Group, "Space", 816, 375, 177, 145},
    {IDC_ATTRIBUTE_GROUP, CtlKind::Group, "Item Attribute", 11, 553, 672, 135},
    {IDC_EVENT_GROUP, CtlKind::Group, "Event", 684, 553, 309, 135},
    {IDC_EXPLORER_CAPTION, CtlKind::Static, "Item Explorer", 822, 16, 92, 13},
    {IDC_RESOURCE_BUTTON, CtlKind::Button, "Resource", 909, 13, 84, 20},
    {IDC_ITEM_TREE, CtlKind::Tree, "", 821, 36, 170, 324},
    {IDC_RENDER_CAPTION, CtlKind::Static, "Render", 827, 403, 33, 13},
    {IDC_RENDER_COMBO, CtlKind::DropList, "", 869, 403, 113, 21},
    {IDC_SHADOW_CAPTION, CtlKind::Static, "Shadow", 827, 436, 39, 13},
    {IDC_SHADOW_COMBO, CtlKind::DropList, "", 870, 432, 110, 21},
    {IDC_EXECUTE, CtlKind::Button, "Execute", 869, 462, 111, 24, kCtlToggle},
    {IDC_LOCK_ITEM_MOVE, CtlKind::Check, "LockItemMove", 870, 492, 110, 16},
    {IDC_SCROLL_AXIS, CtlKind::Button, "X-Y Scroll", 816, 528, 177, 24},
    {IDC_VSCROLL, CtlKind::VScroll, "", 797, 2, 15, 533, kCtlPixels},
    {IDC_HSCROLL, CtlKind::HScroll, "", 0, 533, 798, 18, kCtlPixels},
    {IDC_TYPE_CAPTION, CtlKind::Static, "Type", 26, 575, 31, 16},
    {IDC_ITEM_TYPE, CtlKind::Static, "", 60, 576, 151, 18},
    {IDC_ALIAS_CAPTION, CtlKind::Static, "Alias", 27, 603, 30, 13},
    {IDC_ALIAS, CtlKind::Edit, "", 60, 602, 150, 19},
    {IDC_VISIBLE, CtlKind::Check, "Visible", 215, 574, 62, 16},
    {IDC_MORE_INFO, CtlKind::Button, "MoreInfo", 213, 600, 69, 23},
    {IDC_KIND_COMBO, CtlKind::DropList, "", 24, 627, 72, 21},
    {IDC_ITEM_COMBO, CtlKind::DropList, "", 96, 627, 98, 21},
    {IDC_CTRL_COMBO, CtlKind::DropList, "", 194, 627, 89, 21},
    {IDC_SPACE_WIDTH_CAPTION, CtlKind::Static, "SpaceWidth", 26, 659, 74, 15},
    {IDC_SPACE_WIDTH, CtlKind::Edit, "", 102, 657, 42, 19, kCtlNumber},
    {IDC_SPACE_HEIGHT_CAPTION, CtlKind::Static, "SpaceHeight", 160, 659, 82, 16},
    {IDC_SPACE_HEIGHT, CtlKind::Edit, "", 243, 657, 41, 19, kCtlNumber},
    {IDC_POSX_CAPTION, CtlKind::Static, "PosX", 290, 577, 42, 13},
    {IDC_POSX, CtlKind::Edit, "", 335, 574, 94, 19},
    {IDC_POSY_CAPTION, CtlKind::Static, "PosY", 290, 606, 42, 13},
    {IDC_POSY, CtlKind::Edit, "", 335, 602, 94, 19},
    {IDC_ZOOM_CAPTION, CtlKind::Static, "Zoom", 290, 631, 41, 13},
    {IDC_ZOOM, CtlKind::Edit, "", 335, 629, 26, 19},
    {IDC_ZOOM_COMBO, CtlKind::DropList, "", 363, 627, 69, 21},
    {IDC_DRAG_AXIS, CtlKind::Button, "X-Y Axis", 302, 655, 131, 23},
    {IDC_SIZEX_CAPTION, CtlKind::Static, "SizeX", 449, 575, 27, 13},
    {IDC_SIZEX, CtlKind::Edit, "", 479, 572, 43, 19},
    {IDC_SIZEY_CAPTION, CtlKind::Static, "SizeY", 449, 603, 27, 13},
    {IDC_SIZEY, CtlKind::Edit, "", 479, 600, 45, 19},
    {IDC_SIZEZ_CAPTION, CtlKind::Static, "SizeZ", 449, 629, 27, 13},
    {IDC_SIZEZ, CtlKind::Edit, "", 481, 626, 43, 19},
    {IDC_UNIT_X, CtlKind::Static, "%", 528, 574, 38, 13},
    {IDC_UNIT_Y, CtlKind::Static, "%", 528, 603, 44, 13},
    {IDC_UNIT_Z, CtlKind::Static, "%", 528, 626, 45, 13},
    {IDC_ROTATEX_CAPTION, CtlKind::Static, "RotateX", 579, 575, 41, 13},
    {IDC_ROTATEX, CtlKind::Edit, "", 623, 572, 43, 19},
    {IDC_ROTATEY_CAPTION, CtlKind::Static, "RotateY", 579, 603, 41, 13},
    {IDC_ROTATEY, CtlKind::Edit, "", 623, 600, 43, 19},
    {IDC_ROTATEZ_CAPTION, CtlKind::Static, "RotateZ", 579, 629, 41, 13},
    {IDC_ROTATEZ, CtlKind::Edit, "", 623, 628, 43, 19},
    {IDC_MOVE_MODE, CtlKind::Button, "Move", 447, 655, 72, 24, kCtlToggle},
    {IDC_SIZE_MODE, CtlKind::Button, "Size", 521, 655, 74, 24, kCtlToggle},
    {IDC_ROTATE_MODE, CtlKind::Button, "Rotate", 596, 655, 74, 24, kCtlToggle},
    {IDC_EVENT_LIST, CtlKind::List, "", 698, 574, 284, 76},
    {IDC_KEY_COMBO, CtlKind::DropList, "", 696, 655, 119, 21},
    {IDC_MODIFIER_COMBO, CtlKind::DropList, "", 816, 655, 83, 21},
    {IDC_ACTION_BUTTON, CtlKind::Button, "Action", 899, 653, 83, 23},
};
} // namespace

// Answers from the map BuildControls() fills, so before that, or for an id without a row in
// kControls, it gives nullptr. EnableControl(), SetCheck() and IsChecked() accept that; code that
// uses ControlAs() unchecked relies on the row being there with the matching kind.
QWidget *CRoomwrightDlg::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CRoomwrightDlg::BuildControls() {
    // The map comes first because every lookup by id below reads it.
    controls_ = BuildControlTable(client_, kControls);
    auto *tree = Tree();
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIndentation(12);
    // An entry wider than the explorer scrolls into view instead of being cut short.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With the filter the dialog's eventFilter() gets the tree's events before the tree does.
    tree->installEventFilter(this);
    for (int id : {IDC_VSCROLL, IDC_HSCROLL}) {
        auto *bar = ControlAs<QScrollBar>(id);
        // One arrow click moves the position by 5, so the vertical range of -1000 to 1000 set in
        // InitControlContents() takes 400 clicks from end to end.
        bar->setSingleStep(5);
        bar->installEventFilter(this);
    }
    // Goes by the table's kind rather than by a list of ids, so a new Edit row gets the dialog's
    // event filter without a change here. Control() is not tested for null because the map was
    // built from this same table.
    for (const CtlSpec &c : kControls)
        if (c.kind == CtlKind::Edit)
            Control(c.id)->installEventFilter(this);
}

// The menu bar above the client area, which holds the controls in the layout of the window's
// font; the client is 1010 x 700 of that layout.
void CRoomwrightDlg::LayOutClient() {
    LayOutWindow(this, LayoutUnits::DrawnPixels);
    const QSize client = WindowUnitsToPixels(this, QRect(0, 0, 1010, 700)).size();
    // The bar is placed by hand, so its height has to be asked for; the same number then shifts
    // the client down and makes the window taller.
    const int menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, client.width(), menuHeight);
    client_->setGeometry(0, menuHeight, client.width(), client.height());
    // The menu's height is added on top of the client's, so the menu takes no room from the
    // controls. With a menu of 22 pixels and a client that converts to 1010 x 700, the window is
    // fixed at 1010 x 722.
    setFixedSize(client.width(), menuHeight + client.height());
}

// Only what the author does reaches the handlers: programmatic changes of a selection, a check
// state or a scroll position notify nothing, as the window's own controls send nothing then.
void CRoomwrightDlg::ConnectControls() {
    // The clicked signal follows a press by the user but not setChecked(), so a handler may call
    // SetCheck() without starting another handler. The handlers take no argument; one that needs
    // the new state of a toggle has to read it from the button.
    const std::pair<int, void (CRoomwrightDlg::*)()> clicks[] = {
        {IDC_MOVE_MODE, &CRoomwrightDlg::OnMoveMode},
        {IDC_ROTATE_MODE, &CRoomwrightDlg::OnRotateMode},
        {IDC_SIZE_MODE, &CRoomwrightDlg::OnSizeMode},
        {IDC_DRAG_AXIS, &CRoomwrightDlg::OnMoveAxis},
        {IDC_SCROLL_AXIS, &CRoomwrightDlg::OnScrollAxis},
        {IDC_RESOURCE_BUTTON, &CRoomwrightDlg::OnResourceWindow},
        {IDC_VISIBLE, &CRoomwrightDlg::OnVisible},
        {IDC_EXECUTE, &CRoomwrightDlg::OnExecute},
        {IDC_ACTION_BUTTON, &CRoomwrightDlg::OnAction},
        {IDC_MORE_INFO, &CRoomwrightDlg::OnMoreInfo},
    };
    for (const auto &c : clicks) {
        // Copied into the lambda by value, since the table is local and gone by the time a click
        // arrives.
        auto handler = c.second;
        connect(ControlAs<QAbstractButton>(c.first), &QAbstractButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    }
    // The activated signal comes when the user picks a row, even the row already chosen, and not
    // from setCurrentIndex(). Code that sets a combo itself must therefore call the handler too,
    // as OnLoadSpace() does with OnTypeSelChange(). The key and modifier combos share one handler,
    // so a change of either is treated as a change of the pair.
    const std::pair<int, void (CRoomwrightDlg::*)()> selections[] = {
        {IDC_RENDER_COMBO, &CRoomwrightDlg::OnRenderChange},
        {IDC_SHADOW_COMBO, &CRoomwrightDlg::OnShadowChange},
        {IDC_ZOOM_COMBO, &CRoomwrightDlg::OnZoomSelChange},
        {IDC_KIND_COMBO, &CRoomwrightDlg::OnTypeSelChange},
        {IDC_ITEM_COMBO, &CRoomwrightDlg::OnItemSelChange},
        {IDC_CTRL_COMBO, &CRoomwrightDlg::OnCtrlSelChange},
        {IDC_KEY_COMBO, &CRoomwrightDlg::OnSelchangeKey},
        {IDC_MODIFIER_COMBO, &CRoomwrightDlg::OnSelchangeKey},
    };
    for (const auto &s : selections) {
        auto handler = s.second;
        connect(ControlAs<QComboBox>(s.first), &QComboBox::activated, this,
                [this, handler] { (this->*handler)(); });
    }
    connect(ControlAs<QListWidget>(IDC_EVENT_LIST), &QListWidget::itemClicked, this,
            [this] { OnSelchangeEventList(); });
    // The first click of a double click has already sent itemClicked, so OnSelchangeEventList()
    // has run for the row before OnAction() starts.
    connect(ControlAs<QListWidget>(IDC_EVENT_LIST), &QListWidget::itemDoubleClicked, this,
            [this] { OnAction(); });
    // OnTreeDblClk() is not told which node was hit, so the node is made the current one before
    // the call.
    connect(Tree(), &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) {
        Tree()->setCurrentItem(node);
        OnTreeDblClk();
    });
    // Turns Qt's slider actions into the scroll codes the handlers take. Page steps and jumps to
    // either end have no code of their own and arrive as -1, still with their position. The int()
    // casts give each return the same type, which a lambda without a declared return type needs.
    const auto scrollCode = [](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return int(kSbLineUp);
        case QAbstractSlider::SliderSingleStepAdd:
            return int(kSbLineDown);
        case QAbstractSlider::SliderMove:
            return int(kSbThumbTrack);
        default:
            return -1;
        }
    };
    // Qt sends actionTriggered after it has moved the slider position but before it updates the
    // value, so the handler is given sliderPosition(). From 0, a click on the arrow reports 5
    // while value() would still say 0. A plain setValue() does not send this signal, so code that
    // moves the bar must update the scroll state itself.
    connect(ControlAs<QScrollBar>(IDC_HSCROLL), &QAbstractSlider::actionTriggered, this,
            [this, scrollCode](int a) {
                OnHScroll(scrollCode(a), ControlAs<QScrollBar>(IDC_HSCROLL)->sliderPosition());
            });
    connect(ControlAs<QScrollBar>(IDC_VSCROLL), &QAbstractSlider::actionTriggered, this,
            [this, scrollCode](int a) {
                OnVScroll(scrollCode(a), ControlAs<QScrollBar>(IDC_VSCROLL)->sliderPosition());
            });
}

void CRoomwrightDlg::InitControlContents() {
    // The rows of the shadow and render combos are chosen by number: LoadSpaceScript() passes
    // ShadowRow and RenderRow straight to them. Reordering or inserting entries would make the
    // same number show another mode.
    auto *shadow = ControlAs<QComboBox>(IDC_SHADOW_COMBO);
    shadow->addItems({QStringLiteral("None"), QStringLiteral("General")});
    shadow->setCurrentIndex(0);
    auto *render = ControlAs<QComboBox>(IDC_RENDER_COMBO);
    render->addItems({QStringLiteral("None"), QStringLiteral("Character"), QStringLiteral("Cartoon")});
    render->setCurrentIndex(0);
    auto *zoom = ControlAs<QComboBox>(IDC_ZOOM_COMBO);
    zoom->addItems({QStringLiteral("ZoomIn"), QStringLiteral("ZoomOut")});
    zoom->setCurrentIndex(0);

    // The rows run in a fixed order: NONE at 0, A to Z at 1 to 26, 0 to 9 at 27 to 36, the eight
    // named keys at 37 to 44 and VK_F2 to VK_F12 at 45 to 55. An entry added anywhere but at the
    // end moves the rows after it.
    auto *key = ControlAs<QComboBox>(IDC_KEY_COMBO);
    key->addItem(QStringLiteral("NONE"));
    for (char c = 'A'; c <= 'Z'; ++c)
        key->addItem(QString(QChar(c)));
    for (char c = '0'; c <= '9'; ++c)
        key->addItem(QString(QChar(c)));
    for (const char *vk :
         {"VK_RETURN", "VK_SPACE", "VK_INSERT", "VK_DELETE", "VK_UP", "VK_DOWN", "VK_LEFT", "VK_RIGHT"})
        key->addItem(QString::fromLatin1(vk));
    // The function keys start at F2; F1 is not offered.
    for (int f = 2; f <= 12; ++f)
        key->addItem(QStringLiteral("VK_F%1").arg(f));
    key->setCurrentIndex(0);
    // This combo and the modifier's start greyed at NONE, and stay so until other code enables
    // them.
    key->setEnabled(false);
    auto *modifier = ControlAs<QComboBox>(IDC_MODIFIER_COMBO);
    modifier->addItems({QStringLiteral("NONE"), QStringLiteral("ALT KEY")});
    modifier->setCurrentIndex(0);
    modifier->setEnabled(false);

    auto *vertical = ControlAs<QScrollBar>(IDC_VSCROLL);
    // The range is even on both sides of zero, so 0 is the middle of the bar and the unscrolled
    // position that LoadSpaceProject() returns to.
    vertical->setRange(-1000, 1000);
    vertical->setValue(0);
    auto *horizontal = ControlAs<QScrollBar>(IDC_HSCROLL);
    horizontal->setRange(-1600, 1600);
    horizontal->setValue(0);

    // The words are passed with their length, so they need not end in a null character. The row
    // number serves as the category code, which holds only while the table lists the categories in
    // code order.
    auto *kind = ControlAs<QComboBox>(IDC_KIND_COMBO);
    // A row per item category at its code, then NONE.
    for (const sc::vocab::ItemKindRow &row : sc::vocab::kItemKinds)
        if (IsItemCategory(row.kind))
            kind->addItem(QString::fromWCharArray(row.word.data(), static_cast<qsizetype>(row.word.size())));
    kind->addItem(QStringLiteral("NONE"));
    // Qt selects row 0 by itself when the first entry goes into an empty combo, so the selection
    // can be taken away only after the rows are in.
    kind->setCurrentIndex(-1);
    // The item and control combos hold NONE alone at first; ClearDocument() empties them entirely.
    ControlAs<QComboBox>(IDC_ITEM_COMBO)->addItem(QStringLiteral("NONE"));
    ControlAs<QComboBox>(IDC_CTRL_COMBO)->addItem(QStringLiteral("NONE"));
}

// An id without a menu item is passed over, so callers can run through lists of ids without
// testing each one.
void CRoomwrightDlg::EnableMenu(int id, bool on) {
    if (QAction *a = MenuItem(id))
        a->setEnabled(on);
}

void CRoomwrightDlg::EnableControl(int id, bool on) {
    if (QWidget *w = Control(id))
        w->setEnabled(on);
}

// The cast gives null both for an unknown id and for a control that is no button, and either is
// ignored. No click handler runs, so the caller must bring about whatever goes with the new state;
// OnCloseSpace() clears the Execute button and then calls SetRunMode() itself.
void CRoomwrightDlg::SetCheck(int id, bool on) {
    if (auto *b = qobject_cast<QAbstractButton *>(Control(id)))
        b->setChecked(on);
}

// A missing control, or one that is no button, counts as unchecked.
bool CRoomwrightDlg::IsChecked(int id) const {
    auto *b = qobject_cast<QAbstractButton *>(Control(id));
    return b && b->isChecked();
}

// An index of -1 leaves the combo with no row selected. The selection handlers do not run, as they
// are tied to activated.
void CRoomwrightDlg::SetComboSelection(int id, int index) {
    if (auto *c = ControlAs<QComboBox>(id))
        c->setCurrentIndex(index);
}

// The answer -1 means either that no row is selected or that there is no such combo; callers
// cannot tell the two apart.
int CRoomwrightDlg::ComboSelection(int id) const {
    auto *c = ControlAs<QComboBox>(id);
    return c ? c->currentIndex() : -1;
}

// TRUE copies the controls' texts into panel_, FALSE copies panel_ to the controls. Each call
// moves all the fields listed, so to change one text a caller must first have the others up to
// date in panel_, or FALSE overwrites what the user has typed in them.
void CRoomwrightDlg::UpdateData(BOOL save) {
    const std::pair<int, std::wstring *> edits[] = {
        {IDC_ALIAS, &panel_.Alias},
        {IDC_POSX, &panel_.PosX},
        {IDC_POSY, &panel_.PosY},
        {IDC_ZOOM, &panel_.Zoom},
        {IDC_SIZEX, &panel_.SizeX},
        {IDC_SIZEY, &panel_.SizeY},
        {IDC_SIZEZ, &panel_.SizeZ},
        {IDC_ROTATEX, &panel_.RotateX},
        {IDC_ROTATEY, &panel_.RotateY},
        {IDC_ROTATEZ, &panel_.RotateZ},
        {IDC_SPACE_WIDTH, &panel_.SpaceWidth},
        {IDC_SPACE_HEIGHT, &panel_.SpaceHeight},
    };
    // These labels travel with the edits because their texts are kept in panel_ as well. The
    // caption beside the zoom field is held in PosCaptionZ, next to those of the two position
    // fields.
    const std::pair<int, std::wstring *> labels[] = {
        {IDC_ITEM_TYPE, &panel_.TypeCaption},
        {IDC_UNIT_X, &panel_.Unit1},
        {IDC_UNIT_Y, &panel_.Unit2},
        {IDC_UNIT_Z, &panel_.Unit3},
        {IDC_POSX_CAPTION, &panel_.PosCaptionX},
        {IDC_POSY_CAPTION, &panel_.PosCaptionY},
        {IDC_ZOOM_CAPTION, &panel_.PosCaptionZ},
    };
    for (const auto &e : edits) {
        // The pointer is used unchecked, so each id in the first list needs an Edit row in
        // kControls and each in the second a Static row.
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
