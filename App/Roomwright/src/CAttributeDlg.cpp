/*
 * Edits the attributes of one dialog item and its controls. OpenDialogItem borrows the item and
 * SelectCtrl loads one control into the widgets, with texts_ and colours_ holding values between
 * the record and the screen. Most changes reach the record only when ApplyCtrlAttributes runs,
 * while skin changes are written to it at once. Snapshots of the item and control supply the undo
 * entry, and the filling_ flag mutes list signals while code fills the lists.
 */
#include "CAttributeDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <iterator>

#include "AttributeIds.h"
#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "ResourcePicker.h"
#include "UndoCommand.h"
#include "DialogUnits.h"

using namespace attribute_ids;

namespace {

// The texts bound by data exchange: edits, then the Alias and Texture labels.
const int kEdits[] = {IDC_ALPHA, IDC_MIN,      IDC_MAX,         IDC_BORDER,    IDC_BAR_WIDTH, IDC_SPACE,
                      IDC_SIZE,  IDC_SKIN_TOP, IDC_SKIN_BOTTOM, IDC_SKIN_LEFT, IDC_SKIN_RIGHT};
const int kLabels[] = {IDC_ALIAS, IDC_SKIN_TEXTURE};
// The skin rectangle edits: top, bottom, left, right.
const int kSkinEdits[] = {IDC_SKIN_TOP, IDC_SKIN_BOTTOM, IDC_SKIN_LEFT, IDC_SKIN_RIGHT};
// The check boxes bound to the control's flags.
const int kFlagChecks[] = {IDC_ENABLE,       IDC_CHECKED,     IDC_MULTI_LINE, IDC_MULTI_SELECT,
                           IDC_AUTO_VSCROLL, IDC_LEFT_SCROLL, IDC_VSCROLL};

// Each row gives id, kind, caption, position and size. The ids are the keys of controls_, and the
// constructor connects the rows of kind Edit to OnEditChange, so a new edit here also needs a
// place in kEdits to be exchanged.
const CtlSpec kControls[] = {
    {IDC_DIALOG_GROUP, CtlKind::Group, "Dialog", 11, 11, 447, 54},
    {IDC_CTRL_GROUP, CtlKind::Group, "Ctrl", 11, 78, 264, 371},
    {IDC_FONT_GROUP, CtlKind::Group, "Font", 291, 78, 167, 371},
    {IDC_SKIN_GROUP, CtlKind::Group, "Skin", 473, 49, 225, 400},
    {IDC_ALIAS_CAPTION, CtlKind::Static, "Alias", 32, 37, 30, 13},
    {IDC_ALIAS, CtlKind::Static, "", 63, 34, 82, 18},
    {IDC_ALPHA_CAPTION, CtlKind::Static, "Alpha", 236, 34, 32, 17},
    {IDC_ALPHA_SLIDER, CtlKind::Trackbar, "", 270, 32, 142, 21},
    {IDC_ALPHA, CtlKind::Edit, "", 416, 33, 34, 20},
    {IDC_CLOSE, CtlKind::Button, "Close", 470, 23, 90, 23},
    {IDC_SET_ATTRIBUTE, CtlKind::Button, "Set Attribute", 561, 23, 137, 23},
    {IDC_CTRL_LIST, CtlKind::List, "", 32, 106, 97, 229},
    {IDC_ENABLE, CtlKind::Check, "Enable", 147, 98, 70, 16},
    {IDC_CHECKED, CtlKind::Check, "Checked", 147, 117, 70, 16},
    {IDC_MULTI_LINE, CtlKind::Check, "MultiLine", 147, 136, 70, 16},
    {IDC_MULTI_SELECT, CtlKind::Check, "MultiSelect", 147, 155, 70, 16},
    {IDC_MIN_CAPTION, CtlKind::Static, "Min", 149, 175, 33, 14},
    {IDC_MIN, CtlKind::Edit, "", 197, 175, 58, 19},
    {IDC_MAX_CAPTION, CtlKind::Static, "Max", 150, 207, 26, 13},
    {IDC_MAX, CtlKind::Edit, "", 197, 204, 56, 19},
    {IDC_BORDER_CAPTION, CtlKind::Static, "Border", 150, 235, 38, 13},
    {IDC_BORDER, CtlKind::Edit, "", 197, 232, 56, 19},
    {IDC_BAR_WIDTH_CAPTION, CtlKind::Static, "BarWidth", 150, 262, 45, 13},
    {IDC_BAR_WIDTH, CtlKind::Edit, "", 197, 259, 56, 19},
    {IDC_TEXT_CAPTION, CtlKind::Static, "Text", 150, 293, 28, 15},
    {IDC_CARET_CAPTION, CtlKind::Static, "Caret", 150, 322, 34, 13},
    {IDC_SELECT_TEXT_CAPTION, CtlKind::Static, "SelectText", 150, 353, 53, 13},
    {IDC_SELECT_BACK_CAPTION, CtlKind::Static, "SelectBack", 150, 382, 53, 13},
    {IDC_SPACE_CAPTION, CtlKind::Static, "Space", 152, 410, 35, 15},
    {IDC_SPACE, CtlKind::Edit, "", 197, 409, 56, 19},
    {IDC_VSCROLL, CtlKind::Check, "VScroll", 39, 343, 81, 16},
    {IDC_AUTO_VSCROLL, CtlKind::Check, "AutoVScroll", 39, 365, 86, 16},
    {IDC_LEFT_SCROLL, CtlKind::Check, "LeftScroll", 39, 385, 86, 16},
    {IDC_ALIGN_CAPTION, CtlKind::Static, "Align", 39, 410, 26, 16},
    {IDC_ALIGN_COMBO, CtlKind::DropList, "", 65, 409, 65, 16},
    {IDC_FONT_LIST, CtlKind::List, "", 311, 108, 127, 254},
    {IDC_SIZE_CAPTION, CtlKind::Static, "Size", 311, 382, 26, 13},
    {IDC_SIZE, CtlKind::Edit, "", 337, 381, 100, 19},
    {IDC_BOLD, CtlKind::Check, "Bold", 311, 414, 44, 16},
    {IDC_USE_SELECT_SKIN, CtlKind::Check, "Use Select Skin", 494, 73, 111, 16},
    {IDC_SKIN_ELEMENT_CAPTION, CtlKind::Static, "Skin Element", 495, 98, 62, 13},
    {IDC_SKIN_ELEMENT_COMBO, CtlKind::DropList, "", 491, 114, 117, 21},
    {IDC_SKIN_IMAGE, CtlKind::Button, "SkinImage", 608, 112, 75, 23},
    {IDC_SKIN_TEXTURE, CtlKind::Static, "", 485, 345, 200, 22},
    {IDC_SKIN_TOP_CAPTION, CtlKind::Static, "SkinTop", 489, 387, 46, 16},
    {IDC_SKIN_TOP, CtlKind::Edit, "", 545, 384, 31, 19},
    {IDC_SKIN_LEFT_CAPTION, CtlKind::Static, "SkinLeft", 599, 385, 44, 13},
    {IDC_SKIN_LEFT, CtlKind::Edit, "", 649, 384, 31, 19},
    {IDC_SKIN_BOTTOM_CAPTION, CtlKind::Static, "SkinBottom", 489, 413, 54, 13},
    {IDC_SKIN_BOTTOM, CtlKind::Edit, "", 545, 412, 31, 19},
    {IDC_SKIN_RIGHT_CAPTION, CtlKind::Static, "SkinRight", 600, 413, 45, 13},
    {IDC_SKIN_RIGHT, CtlKind::Edit, "", 649, 412, 31, 19},
};

// The swatches (left, top, right, bottom), in the order of rw::Swatch.
const int kSwatches[rw::kSwatchCount][4] = {
    {150, 32, 220, 52},   {205, 289, 255, 309}, {205, 319, 255, 339},
    {205, 349, 255, 369}, {205, 379, 255, 399},
};

std::wstring D(int v) {
    return FormatText(L"%d", v);
}

// Red sits in the low byte, then green, then blue: 0x0080FF gives red 255, green 128, blue 0.
// mouseReleaseEvent packs chosen colours the same way.
QColor FromColorRef(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

CAttributeDlg::CAttributeDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Attribute"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    controls_ = BuildControlTable(this, kControls);
    // textEdited fires for typing only, not for setText, so refreshing the edits from texts_ does
    // not come back as an edit.
    for (const CtlSpec &c : kControls)
        if (c.kind == CtlKind::Edit)
            connect(ControlAs<QLineEdit>(c.id), &QLineEdit::textEdited, this,
                    [this, id = c.id] { OnEditChange(id); });
    SizeInUnits(this, 714, 486);

    // The screen's font families, the first selected.
    auto *fonts = ControlAs<QListWidget>(IDC_FONT_LIST);
    fonts->addItems(QFontDatabase::families());
    fonts->setCurrentRow(0);
    // Connected after the first row is selected, so that the initial selection doesn't count as a
    // font the user chose.
    connect(fonts, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_)
            fontListChoice_ = true;
    });
    // The line order is the meaning of CtrlAttr::Align: 0 LEFT, 1 RIGHT, 2 CENTER.
    ControlAs<QComboBox>(IDC_ALIGN_COMBO)->addItems({"LEFT", "RIGHT", "CENTER"});
    auto *alpha = ControlAs<QSlider>(IDC_ALPHA_SLIDER);
    alpha->setRange(0, 255);
    alpha->setValue(0);
    // The filter lets eventFilter see the mouse release that ends a drag.
    alpha->installEventFilter(this);

    // Filling the list also changes its current row. Without the filling_ check, SelectCtrl would
    // run on a half-built list.
    connect(ControlAs<QListWidget>(IDC_CTRL_LIST), &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_)
            return;
        SelectCtrl(row);
        ShowSkinEntry(0);
    });
    connect(ControlAs<QComboBox>(IDC_SKIN_ELEMENT_COMBO), &QComboBox::activated, this,
            [this](int index) { ShowSkinEntry(index); });
    // clicked reports only the user's action. ShowSkinEntry sets this box from code, and toggled
    // would write that back into the record.
    connect(ControlAs<QCheckBox>(IDC_USE_SELECT_SKIN), &QCheckBox::clicked, this,
            [this] { OnUseSelectSkin(); });
    connect(ControlAs<QPushButton>(IDC_SKIN_IMAGE), &QPushButton::clicked, this, [this] { OnSkinImage(); });
    connect(ControlAs<QPushButton>(IDC_CLOSE), &QPushButton::clicked, this, [this] { OnClose(); });
    connect(ControlAs<QPushButton>(IDC_SET_ATTRIBUTE), &QPushButton::clicked, this,
            [this] { ApplyCtrlAttributes(ControlAs<QListWidget>(IDC_CTRL_LIST)->currentRow()); });

    preview_.Create(this);
    PlaceInUnits(&preview_, 484, 143, 202, 205);
    preview_.show();
    LayOutWindow(this, LayoutUnits::DrawnPixels);
}

// owner_ supplies the style alias, the undo list and the view. Until it is set, swatches are not
// painted and no XML is sent.
bool CAttributeDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

// Gives null for an id without a row, so callers that dereference the result must use ids from
// kControls.
QWidget *CAttributeDlg::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// The table's right and bottom edges are exclusive, while QRect built from two points includes
// both, hence the -1. The first swatch, 150 to 220 by 32 to 52, covers 150..219 and 32..51, which
// is 70 by 20 units.
QRect CAttributeDlg::SwatchRect(int swatch) const {
    const int *r = kSwatches[swatch];
    return WindowUnitsToPixels(this, QRect(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1)));
}

// With save true the widgets' texts go into texts_; with false texts_ goes into the widgets.
// Change texts_ first and then call with false, or the change stays invisible.
void CAttributeDlg::UpdateData(bool save) {
    ExchangeTexts(controls_, kEdits, kLabels, texts_, save);
}

// Dropping edited_ ends the loan of the item: SelectedCtrl then returns null and the handlers do
// nothing. Field values that were not set are lost, but skin changes already made stay in the
// record.
void CAttributeDlg::OnClose() {
    edited_ = nullptr;
    hide();
}

// Dismissing the dialog through QDialog has to release the item just as Close does.
void CAttributeDlg::reject() {
    edited_ = nullptr;
    QDialog::reject();
}

// Rows of the control list match indexes in edited_->Ctrls, so the list must be refilled whenever
// the controls change. Returns null without an item or a valid row.
CtrlRecord *CAttributeDlg::SelectedCtrl() const {
    const int row = ControlAs<QListWidget>(IDC_CTRL_LIST)->currentRow();
    if (!edited_ || row < 0 || row >= std::ssize(edited_->Ctrls))
        return nullptr;
    return edited_->Ctrls[row].get();
}

int CAttributeDlg::SelectedElement() const {
    return ControlAs<QComboBox>(IDC_SKIN_ELEMENT_COMBO)->currentIndex();
}

// The item is borrowed, not owned, and must live until the window is closed or another item is
// opened. A null item changes nothing.
void CAttributeDlg::OpenDialogItem(ItemRecord *item, int index) {
    if (!item)
        return;
    edited_ = item;
    // Taken before any edit, so that the undo entry can hold the item as it was when opened.
    itemSnapshot_ = *item;
    texts_[IDC_ALIAS] = item->Alias;
    dialogId_ = item->Id;
    texts_[IDC_ALPHA] = D(item->Alpha);
    ControlAs<QSlider>(IDC_ALPHA_SLIDER)->setValue(item->Alpha);

    auto *list = ControlAs<QListWidget>(IDC_CTRL_LIST);
    // clear and addItem can move the current row, and its signal would start SelectCtrl too early.
    filling_ = true;
    list->clear();
    for (const auto &c : item->Ctrls)
        list->addItem(QString::fromStdWString(c->Alias));
    filling_ = false;
    if (index >= 0 && index < std::ssize(item->Ctrls))
        preview_.SetImage(item->Ctrls[index]->Attr.Texture);

    colours_[rw::kSwatchDialog] = item->Color;
    // The row is set silently and SelectCtrl is then called once by hand. The row must come first,
    // because SelectCtrl reaches ShowSkinEntry, which finds the control through the list's current
    // row.
    filling_ = true;
    list->setCurrentRow(index);
    filling_ = false;
    SelectCtrl(index);
    update();
    // SelectCtrl returns early for an invalid index without refreshing the texts, so the alias and
    // alpha are shown here.
    UpdateData(false);
    if (item->Ctrls.empty())
        EditorMessageBox(L"Empty Dialog!");
}

// Loads one control into the widgets and shows the window. An index outside the controls leaves
// everything as it was.
void CAttributeDlg::SelectCtrl(int index) {
    if (!edited_ || index < 0 || index >= std::ssize(edited_->Ctrls))
        return;
    show();
    // The widgets are filled from this copy, which later serves as the undo state and tells
    // painting and clicks which swatches the control's type uses.
    ctrlSnapshot_ = *edited_->Ctrls[index];
    const CtrlRecord &c = ctrlSnapshot_;
    const CtrlAttr &a = c.Attr;
    // The order must match kFlagChecks, since the loop pairs the two arrays by index.
    const bool flags[] = {a.Enable,      a.Checked,    a.MultiLine, a.MultiSelect,
                          a.AutoVScroll, a.LeftScroll, a.VScroll};
    for (size_t i = 0; i < std::size(kFlagChecks); ++i)
        ControlAs<QCheckBox>(kFlagChecks[i])->setChecked(flags[i]);
    // A stored value outside 0..2 shows as no selection.
    ControlAs<QComboBox>(IDC_ALIGN_COMBO)->setCurrentIndex(a.Align >= 0 && a.Align < 3 ? a.Align : -1);
    texts_[IDC_MIN] = D(a.Min);
    texts_[IDC_MAX] = D(a.Max);
    texts_[IDC_BORDER] = D(a.Border);
    texts_[IDC_BAR_WIDTH] = D(a.ScrollBarWidth);
    texts_[IDC_SPACE] = D(a.Space);
    texts_[IDC_SIZE] = D(a.FontSize);
    // The record keeps colours signed. The casts only reinterpret the bits, and
    // ApplyCtrlAttributes casts them back.
    colours_[rw::kSwatchText] = static_cast<uint32_t>(a.TextColor);
    colours_[rw::kSwatchCaret] = static_cast<uint32_t>(a.CaretColor);
    colours_[rw::kSwatchSelectedText] = static_cast<uint32_t>(a.SelectedTextColor);
    colours_[rw::kSwatchSelectedBack] = static_cast<uint32_t>(a.SelectedBackColor);
    ControlAs<QCheckBox>(IDC_BOLD)->setChecked(a.Bold);

    auto *elements = ControlAs<QComboBox>(IDC_SKIN_ELEMENT_COMBO);
    elements->clear();
    for (const std::wstring &name : rw::SkinElementNames(c.Type))
        elements->addItem(QString::fromStdWString(name));
    // The element names depend on the control's type. Without any, the index is -1, which the skin
    // handlers treat as nothing to edit.
    elements->setCurrentIndex(elements->count() > 0 ? 0 : -1);
    ShowSkinEntry(0);

    // Fields the control's type doesn't use are greyed out, but they keep their values and are
    // still written back by Set Attribute.
    const rw::CtrlFieldUse use = rw::FieldsForType(c.Type);
    for (int id : {IDC_VSCROLL, IDC_AUTO_VSCROLL, IDC_MULTI_SELECT, IDC_LEFT_SCROLL})
        Control(id)->setEnabled(use.ListOptions);
    Control(IDC_MULTI_LINE)->setEnabled(use.MultiLine);
    Control(IDC_CHECKED)->setEnabled(use.Checked);
    for (int id : {IDC_MIN, IDC_MAX})
        Control(id)->setEnabled(use.Range);
    for (int id : {IDC_BORDER, IDC_BAR_WIDTH, IDC_SPACE, IDC_ALIGN_COMBO})
        Control(id)->setEnabled(use.Layout);
    Control(IDC_USE_SELECT_SKIN)->setEnabled(true);

    // The control's font when the list has it; otherwise the list stays as it was and Set
    // keeps the control's own name.
    auto *fonts = ControlAs<QListWidget>(IDC_FONT_LIST);
    const auto found =
        fonts->findItems(QString::fromStdWString(a.FontName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The flag tells ApplyCtrlAttributes whether the list's selection speaks for this control. It
    // is reset for each control, so a choice made for the previous one doesn't carry over.
    fontListChoice_ = !found.isEmpty();
    if (!found.isEmpty()) {
        filling_ = true;
        fonts->setCurrentItem(found.first());
        filling_ = false;
    }

    texts_[IDC_SKIN_TEXTURE] = a.Texture;
    preview_.SetImage(a.Texture);
    // ShowSkinEntry has already refreshed the edits, but the texture text was set after it and
    // needs this second exchange.
    UpdateData(false);
    repaint();
}

// Reads the entry from the live record, so it also shows skin changes made since the snapshot. The
// four edits are enabled only while the entry is in use.
void CAttributeDlg::ShowSkinEntry(int element) {
    const CtrlRecord *ctrl = SelectedCtrl();
    if (!ctrl)
        return;
    const rw::SkinEntryView view = rw::ShowSkinEntry(*ctrl, element);
    ControlAs<QCheckBox>(IDC_USE_SELECT_SKIN)->setChecked(view.Used);
    texts_[IDC_SKIN_TOP] = D(view.Top);
    texts_[IDC_SKIN_BOTTOM] = D(view.Bottom);
    texts_[IDC_SKIN_LEFT] = D(view.Left);
    texts_[IDC_SKIN_RIGHT] = D(view.Right);
    for (int id : kSkinEdits)
        Control(id)->setEnabled(view.Used);
    UpdateData(false);
}

// Writes straight to the record without waiting for Set Attribute, then shows the entry again so
// that the edits follow its new state.
void CAttributeDlg::OnUseSelectSkin() {
    CtrlRecord *ctrl = SelectedCtrl();
    const int element = SelectedElement();
    if (!ctrl || element < 0)
        return;
    rw::UseSelectSkin(*ctrl, element, ControlAs<QCheckBox>(IDC_USE_SELECT_SKIN)->isChecked());
    ShowSkinEntry(element);
}

void CAttributeDlg::OnSkinRectChange() {
    CtrlRecord *ctrl = SelectedCtrl();
    const int element = SelectedElement();
    if (!ctrl || element < 0)
        return;
    UpdateData(true);
    // The arguments run top, bottom, left, right, not in the usual left, top order of a rectangle.
    rw::SetSkinRect(*ctrl, element, TextToInt(texts_[IDC_SKIN_TOP]), TextToInt(texts_[IDC_SKIN_BOTTOM]),
                    TextToInt(texts_[IDC_SKIN_LEFT]), TextToInt(texts_[IDC_SKIN_RIGHT]));
}

// The owner is needed for its style alias, which both selects what is offered and forms the
// texture path. Cancelling the picker leaves the texture alone, and the record, label and preview
// change together.
void CAttributeDlg::OnSkinImage() {
    if (!owner_)
        return;
    std::wstring chosen;
    if (PickResource(2, owner_->StyleAlias, chosen)) {
        if (CtrlRecord *ctrl = SelectedCtrl()) {
            const std::wstring path = rw::SkinTexturePath(owner_->StyleAlias, chosen);
            ctrl->Attr.Texture = path;
            texts_[IDC_SKIN_TEXTURE] = path;
            UpdateData(false);
            preview_.SetImage(path);
        }
    }
    update();
}

void CAttributeDlg::OnAlphaChange() {
    UpdateData(true);
    const int typed = TextToInt(texts_[IDC_ALPHA]);
    const int value = rw::ClampAlpha(typed);
    // The text is rewritten only when clamping changed the number, so ordinary typing doesn't have
    // its cursor moved by setText.
    if (value != typed) {
        texts_[IDC_ALPHA] = D(value);
        UpdateData(false);
    }
    ControlAs<QSlider>(IDC_ALPHA_SLIDER)->setValue(value);
}

void CAttributeDlg::OnEditChange(int id) {
    // The edits keep their texts in step, so a later refresh never drops what was typed.
    texts_[id] = ControlAs<QLineEdit>(id)->text().toStdWString();
    // Alpha moves the slider and the skin edges go into the record at once. Other edits stay in
    // texts_ until Set Attribute.
    if (id == IDC_ALPHA)
        OnAlphaChange();
    else if (id == IDC_SKIN_TOP || id == IDC_SKIN_BOTTOM || id == IDC_SKIN_LEFT || id == IDC_SKIN_RIGHT)
        OnSkinRectChange();
}

// Carries out Set Attribute in a fixed order: push the undo entry, read the widgets, write the
// record, then send the result to the view. An invalid index stops it before anything is pushed.
void CAttributeDlg::ApplyCtrlAttributes(int index) {
    if (!edited_ || index < 0 || index >= std::ssize(edited_->Ctrls))
        return;
    UndoCommand entry;
    // The entry is built from the snapshots because the live record may already contain skin
    // changes, which an undo must be able to take back.
    entry.Item = std::make_unique<ItemRecord>(itemSnapshot_);
    entry.Ctrl = std::make_unique<CtrlRecord>(ctrlSnapshot_);
    entry.Command = L"SetItem";
    if (owner_)
        owner_->PushUndo(entry);
    itemSnapshot_ = *edited_;
    ctrlSnapshot_ = *edited_->Ctrls[index];

    // Everything below reads texts_, so the edits have to be collected first.
    UpdateData(true);
    edited_->Color = colours_[rw::kSwatchDialog];
    edited_->Alpha = rw::ClampAlpha(TextToInt(texts_[IDC_ALPHA]));
    CtrlAttr &a = edited_->Ctrls[index]->Attr;
    const auto checked = [this](int id) { return ControlAs<QCheckBox>(id)->isChecked(); };
    a.Enable = checked(IDC_ENABLE);
    a.Checked = checked(IDC_CHECKED);
    a.MultiLine = checked(IDC_MULTI_LINE);
    a.MultiSelect = checked(IDC_MULTI_SELECT);
    a.AutoVScroll = checked(IDC_AUTO_VSCROLL);
    a.LeftScroll = checked(IDC_LEFT_SCROLL);
    a.VScroll = checked(IDC_VSCROLL);
    a.Align = ControlAs<QComboBox>(IDC_ALIGN_COMBO)->currentIndex();
    a.Min = TextToInt(texts_[IDC_MIN]);
    a.Max = TextToInt(texts_[IDC_MAX]);
    a.Border = TextToInt(texts_[IDC_BORDER]);
    a.ScrollBarWidth = TextToInt(texts_[IDC_BAR_WIDTH]);
    a.Space = TextToInt(texts_[IDC_SPACE]);
    a.TextColor = static_cast<int32_t>(colours_[rw::kSwatchText]);
    a.CaretColor = static_cast<int32_t>(colours_[rw::kSwatchCaret]);
    a.SelectedTextColor = static_cast<int32_t>(colours_[rw::kSwatchSelectedText]);
    a.SelectedBackColor = static_cast<int32_t>(colours_[rw::kSwatchSelectedBack]);
    a.FontSize = TextToInt(texts_[IDC_SIZE]);
    a.Bold = checked(IDC_BOLD);
    // The current item is null when no font is selected, and an empty name is then passed on.
    const QListWidgetItem *font = ControlAs<QListWidget>(IDC_FONT_LIST)->currentItem();
    a.FontName = rw::ChosenFontName(a.FontName, fontListChoice_, font ? font->text().toStdWString() : L"");

    SendDialogXml(edited_);
    // Refreshed after the writes, so the next undo entry for this control starts from the values
    // just set.
    ctrlSnapshot_ = *edited_->Ctrls[index];
}

// An empty message means there is nothing to show, and the view is left as it is.
void CAttributeDlg::SendDialogXml(const ItemRecord *item) {
    if (!item || !owner_)
        return;
    const std::wstring xml = rw::DialogAttributesMessage(*item);
    if (!xml.empty())
        owner_->View().ResetView(xml);
}

bool CAttributeDlg::eventFilter(QObject *watched, QEvent *event) {
    // The trackbar lets go of the mouse: the Alpha text follows its position.
    if (watched == Control(IDC_ALPHA_SLIDER) && event->type() == QEvent::MouseButtonRelease) {
        // The text changes on release rather than during the drag. The record's alpha still waits
        // for Set Attribute.
        texts_[IDC_ALPHA] = D(ControlAs<QSlider>(IDC_ALPHA_SLIDER)->value());
        UpdateData(false);
    }
    // Passing the event on lets the slider handle its own release.
    return QDialog::eventFilter(watched, event);
}

void CAttributeDlg::keyPressEvent(QKeyEvent *event) {
    // QDialog would turn Esc into reject(), which drops edited_ and the values not yet set.
    if (event->key() == Qt::Key_Escape)
        return; // Esc never closes the window
    QDialog::keyPressEvent(event);
}

void CAttributeDlg::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    if (!owner_)
        return;
    QPainter painter(this);
    for (int s = 0; s < rw::kSwatchCount; ++s) {
        // Swatches the control's type uses are filled with their colour; the others get only a
        // grey outline, and mouseReleaseEvent ignores clicks on them.
        if (rw::SwatchActive(s, ctrlSnapshot_.Type)) {
            painter.fillRect(SwatchRect(s), FromColorRef(colours_[s]));
        } else {
            painter.setPen(QColor(200, 200, 200));
            painter.drawRect(SwatchRect(s));
        }
    }
}

void CAttributeDlg::mouseReleaseEvent(QMouseEvent *event) {
    if (owner_ && event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        for (int s = 0; s < rw::kSwatchCount; ++s) {
            if (!rw::SwatchActive(s, ctrlSnapshot_.Type) || !SwatchRect(s).contains(point))
                continue;
            const QColor chosen = QColorDialog::getColor(Qt::black);
            // Cancelling the colour dialog returns an invalid colour, and the swatch keeps its old
            // one.
            if (chosen.isValid()) {
                // Red goes into the low byte, as FromColorRef expects: red 255, green 128, blue 0
                // gives 255 + 128 * 256 = 33023. The colour stays in colours_ until Set Attribute
                // writes it to the record.
                colours_[s] = static_cast<uint32_t>(chosen.red() | chosen.green() << 8 | chosen.blue() << 16);
                repaint();
            }
        }
    }
    QDialog::mouseReleaseEvent(event);
}
