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

#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "ResourcePicker.h"
#include "UndoCommand.h"
#include "DialogUnits.h"

namespace {

// The texts bound by data exchange: edits, then the Alias and Texture labels.
const int kEdits[] = {1236, 1241, 1103, 1109, 1116, 1123, 1005, 1128, 1257, 1133, 1136};
const int kLabels[] = {1187, 1303};
// The skin rectangle edits: top, bottom, left, right.
const int kSkinEdits[] = {1128, 1257, 1133, 1136};
// The check boxes bound to the control's flags.
const int kFlagChecks[] = {1056, 1059, 1051, 1053, 1411, 1264, 1409};

const GroupSpec kGroups[] = {{1374, "Dialog", 11, 11, 447, 54},
                             {1375, "Ctrl", 11, 78, 264, 371},
                             {1376, "Font", 291, 78, 167, 371},
                             {1377, "Skin", 473, 49, 225, 400}};
const CtlSpec kControls[] = {
    {1350, CtlKind::Static, "Alias", 32, 37, 30, 13},
    {1187, CtlKind::Static, "", 63, 34, 82, 18},
    {1359, CtlKind::Static, "Alpha", 236, 34, 32, 17},
    {1331, CtlKind::Trackbar, "", 270, 32, 142, 21},
    {1236, CtlKind::Edit, "", 416, 33, 34, 20},
    {1088, CtlKind::Button, "Close", 470, 23, 90, 23},
    {1240, CtlKind::Button, "Set Attribute", 561, 23, 137, 23},
    {1237, CtlKind::List, "", 32, 106, 97, 229},
    {1056, CtlKind::Check, "Enable", 147, 98, 70, 16},
    {1059, CtlKind::Check, "Checked", 147, 117, 70, 16},
    {1051, CtlKind::Check, "MultiLine", 147, 136, 70, 16},
    {1053, CtlKind::Check, "MultiSelect", 147, 155, 70, 16},
    {1360, CtlKind::Static, "Min", 149, 175, 33, 14},
    {1241, CtlKind::Edit, "", 197, 175, 58, 19},
    {1361, CtlKind::Static, "Max", 150, 207, 26, 13},
    {1103, CtlKind::Edit, "", 197, 204, 56, 19},
    {1362, CtlKind::Static, "Border", 150, 235, 38, 13},
    {1109, CtlKind::Edit, "", 197, 232, 56, 19},
    {1363, CtlKind::Static, "BarWidth", 150, 262, 45, 13},
    {1116, CtlKind::Edit, "", 197, 259, 56, 19},
    {1364, CtlKind::Static, "Text", 150, 293, 28, 15},
    {1365, CtlKind::Static, "Caret", 150, 322, 34, 13},
    {1366, CtlKind::Static, "SelectText", 150, 353, 53, 13},
    {1367, CtlKind::Static, "SelectBack", 150, 382, 53, 13},
    {1368, CtlKind::Static, "Space", 152, 410, 35, 15},
    {1123, CtlKind::Edit, "", 197, 409, 56, 19},
    {1409, CtlKind::Check, "VScroll", 39, 343, 81, 16},
    {1411, CtlKind::Check, "AutoVScroll", 39, 365, 86, 16},
    {1264, CtlKind::Check, "LeftScroll", 39, 385, 86, 16},
    {1418, CtlKind::Static, "Align", 39, 410, 26, 16},
    {1410, CtlKind::DropList, "", 65, 409, 65, 16},
    {1239, CtlKind::List, "", 311, 108, 127, 254},
    {1380, CtlKind::Static, "Size", 311, 382, 26, 13},
    {1005, CtlKind::Edit, "", 337, 381, 100, 19},
    {1238, CtlKind::Check, "Bold", 311, 414, 44, 16},
    {1256, CtlKind::Check, "Use Select Skin", 494, 73, 111, 16},
    {1369, CtlKind::Static, "Skin Element", 495, 98, 62, 13},
    {1255, CtlKind::DropList, "", 491, 114, 117, 21},
    {1258, CtlKind::Button, "SkinImage", 608, 112, 75, 23},
    {1303, CtlKind::Static, "", 485, 345, 200, 22},
    {1370, CtlKind::Static, "SkinTop", 489, 387, 46, 16},
    {1128, CtlKind::Edit, "", 545, 384, 31, 19},
    {1371, CtlKind::Static, "SkinLeft", 599, 385, 44, 13},
    {1133, CtlKind::Edit, "", 649, 384, 31, 19},
    {1372, CtlKind::Static, "SkinBottom", 489, 413, 54, 13},
    {1257, CtlKind::Edit, "", 545, 412, 31, 19},
    {1373, CtlKind::Static, "SkinRight", 600, 413, 45, 13},
    {1136, CtlKind::Edit, "", 649, 412, 31, 19},
};

// The swatches (left, top, right, bottom), in the order of rw::Swatch.
const int kSwatches[rw::kSwatchCount][4] = {
    {150, 32, 220, 52},   {205, 289, 255, 309}, {205, 319, 255, 339},
    {205, 349, 255, 369}, {205, 379, 255, 399},
};

std::wstring D(int v) {
    return FormatText(L"%d", v);
}

QColor FromColorRef(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

CAttributeDlg::CAttributeDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Attribute"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    controls_ = BuildControlTable(this, kGroups, kControls);
    for (const CtlSpec &c : kControls)
        if (c.kind == CtlKind::Edit)
            connect(ControlAs<QLineEdit>(c.id), &QLineEdit::textEdited, this,
                    [this, id = c.id] { OnEditChange(id); });
    SizeInUnits(this, 714, 486);

    // The screen's font families, the first selected.
    auto *fonts = ControlAs<QListWidget>(1239);
    fonts->addItems(QFontDatabase::families());
    fonts->setCurrentRow(0);
    connect(fonts, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_)
            fontListChoice_ = true;
    });
    ControlAs<QComboBox>(1410)->addItems({"LEFT", "RIGHT", "CENTER"});
    auto *alpha = ControlAs<QSlider>(1331);
    alpha->setRange(0, 255);
    alpha->setValue(0);
    alpha->installEventFilter(this);

    connect(ControlAs<QListWidget>(1237), &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_)
            return;
        SelectCtrl(row);
        ShowSkinEntry(0);
    });
    connect(ControlAs<QComboBox>(1255), &QComboBox::activated, this,
            [this](int index) { ShowSkinEntry(index); });
    connect(ControlAs<QCheckBox>(1256), &QCheckBox::clicked, this, [this] { OnUseSelectSkin(); });
    connect(ControlAs<QPushButton>(1258), &QPushButton::clicked, this, [this] { OnSkinImage(); });
    connect(ControlAs<QPushButton>(1088), &QPushButton::clicked, this, [this] { OnClose(); });
    connect(ControlAs<QPushButton>(1240), &QPushButton::clicked, this,
            [this] { ApplyCtrlAttributes(ControlAs<QListWidget>(1237)->currentRow()); });

    preview_.Create(this);
    PlaceInUnits(&preview_, 484, 143, 202, 205);
    preview_.show();
    LayOutWindow(this, LayoutUnits::DrawnPixels);
}

bool CAttributeDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

QWidget *CAttributeDlg::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QRect CAttributeDlg::SwatchRect(int swatch) const {
    const int *r = kSwatches[swatch];
    return WindowUnitsToPixels(this, QRect(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1)));
}

void CAttributeDlg::UpdateData(bool save) {
    ExchangeTexts(controls_, kEdits, kLabels, texts_, save);
}

void CAttributeDlg::OnClose() {
    edited_ = nullptr;
    hide();
}

void CAttributeDlg::reject() {
    edited_ = nullptr;
    QDialog::reject();
}

CtrlRecord *CAttributeDlg::SelectedCtrl() const {
    const int row = ControlAs<QListWidget>(1237)->currentRow();
    if (!edited_ || row < 0 || row >= edited_->Ctrls.GetSize())
        return nullptr;
    return edited_->Ctrls[row];
}

int CAttributeDlg::SelectedElement() const {
    return ControlAs<QComboBox>(1255)->currentIndex();
}

void CAttributeDlg::OpenDialogItem(ItemRecord *item, int index) {
    if (!item)
        return;
    edited_ = item;
    itemSnapshot_ = *item;
    texts_[1187] = item->Alias;
    dialogId_ = item->Id;
    texts_[1236] = D(item->Alpha);
    ControlAs<QSlider>(1331)->setValue(item->Alpha);

    auto *list = ControlAs<QListWidget>(1237);
    filling_ = true;
    list->clear();
    for (const CtrlRecord *c : item->Ctrls)
        list->addItem(QString::fromStdWString(c->Alias));
    filling_ = false;
    if (index >= 0 && index < item->Ctrls.GetSize())
        preview_.SetImage(item->Ctrls[index]->Attr.Texture);

    colours_[rw::kSwatchDialog] = item->Color;
    filling_ = true;
    list->setCurrentRow(index);
    filling_ = false;
    SelectCtrl(index);
    update();
    UpdateData(false);
    if (item->Ctrls.IsEmpty())
        EditorMessageBox(L"Empty Dialog!");
}

void CAttributeDlg::SelectCtrl(int index) {
    if (!edited_ || index < 0 || index >= edited_->Ctrls.GetSize())
        return;
    show();
    ctrlSnapshot_ = *edited_->Ctrls[index];
    const CtrlRecord &c = ctrlSnapshot_;
    const CtrlAttr &a = c.Attr;
    const bool flags[] = {a.Enable,      a.Checked,    a.MultiLine, a.MultiSelect,
                          a.AutoVScroll, a.LeftScroll, a.VScroll};
    for (size_t i = 0; i < std::size(kFlagChecks); ++i)
        ControlAs<QCheckBox>(kFlagChecks[i])->setChecked(flags[i]);
    ControlAs<QComboBox>(1410)->setCurrentIndex(a.Align >= 0 && a.Align < 3 ? a.Align : -1);
    texts_[1241] = D(a.Min);
    texts_[1103] = D(a.Max);
    texts_[1109] = D(a.Border);
    texts_[1116] = D(a.ScrollBarWidth);
    texts_[1123] = D(a.Space);
    texts_[1005] = D(a.FontSize);
    colours_[rw::kSwatchText] = static_cast<uint32_t>(a.TextColor);
    colours_[rw::kSwatchCaret] = static_cast<uint32_t>(a.CaretColor);
    colours_[rw::kSwatchSelectedText] = static_cast<uint32_t>(a.SelectedTextColor);
    colours_[rw::kSwatchSelectedBack] = static_cast<uint32_t>(a.SelectedBackColor);
    ControlAs<QCheckBox>(1238)->setChecked(a.Bold);

    auto *elements = ControlAs<QComboBox>(1255);
    elements->clear();
    for (const std::wstring &name : rw::SkinElementNames(c.Type))
        elements->addItem(QString::fromStdWString(name));
    elements->setCurrentIndex(elements->count() > 0 ? 0 : -1);
    ShowSkinEntry(0);

    const rw::CtrlFieldUse use = rw::FieldsForType(c.Type);
    for (int id : {1409, 1411, 1053, 1264})
        Control(id)->setEnabled(use.ListOptions);
    Control(1051)->setEnabled(use.MultiLine);
    Control(1059)->setEnabled(use.Checked);
    for (int id : {1241, 1103})
        Control(id)->setEnabled(use.Range);
    for (int id : {1109, 1116, 1123, 1410})
        Control(id)->setEnabled(use.Layout);
    Control(1256)->setEnabled(true);

    // The control's font when the list has it; otherwise the list stays as it was and Set
    // keeps the control's own name.
    auto *fonts = ControlAs<QListWidget>(1239);
    const auto found =
        fonts->findItems(QString::fromStdWString(a.FontName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    fontListChoice_ = !found.isEmpty();
    if (!found.isEmpty()) {
        filling_ = true;
        fonts->setCurrentItem(found.first());
        filling_ = false;
    }

    texts_[1303] = a.Texture;
    preview_.SetImage(a.Texture);
    UpdateData(false);
    repaint();
}

void CAttributeDlg::ShowSkinEntry(int element) {
    const CtrlRecord *ctrl = SelectedCtrl();
    if (!ctrl)
        return;
    const rw::SkinEntryView view = rw::ShowSkinEntry(*ctrl, element);
    ControlAs<QCheckBox>(1256)->setChecked(view.Used);
    texts_[1128] = D(view.Top);
    texts_[1257] = D(view.Bottom);
    texts_[1133] = D(view.Left);
    texts_[1136] = D(view.Right);
    for (int id : kSkinEdits)
        Control(id)->setEnabled(view.Used);
    UpdateData(false);
}

void CAttributeDlg::OnUseSelectSkin() {
    CtrlRecord *ctrl = SelectedCtrl();
    const int element = SelectedElement();
    if (!ctrl || element < 0)
        return;
    rw::UseSelectSkin(*ctrl, element, ControlAs<QCheckBox>(1256)->isChecked());
    ShowSkinEntry(element);
}

void CAttributeDlg::OnSkinRectChange() {
    CtrlRecord *ctrl = SelectedCtrl();
    const int element = SelectedElement();
    if (!ctrl || element < 0)
        return;
    UpdateData(true);
    rw::SetSkinRect(*ctrl, element, TextToInt(texts_[1128]), TextToInt(texts_[1257]), TextToInt(texts_[1133]),
                    TextToInt(texts_[1136]));
}

void CAttributeDlg::OnSkinImage() {
    if (!owner_)
        return;
    std::wstring chosen;
    if (PickResource(2, owner_->StyleAlias, chosen)) {
        if (CtrlRecord *ctrl = SelectedCtrl()) {
            const std::wstring path = rw::SkinTexturePath(owner_->StyleAlias, chosen);
            ctrl->Attr.Texture = path;
            texts_[1303] = path;
            UpdateData(false);
            preview_.SetImage(path);
        }
    }
    update();
}

void CAttributeDlg::OnAlphaChange() {
    UpdateData(true);
    const int typed = TextToInt(texts_[1236]);
    const int value = rw::ClampAlpha(typed);
    if (value != typed) {
        texts_[1236] = D(value);
        UpdateData(false);
    }
    ControlAs<QSlider>(1331)->setValue(value);
}

void CAttributeDlg::OnEditChange(int id) {
    // The edits keep their texts in step, so a later refresh never drops what was typed.
    texts_[id] = ControlAs<QLineEdit>(id)->text().toStdWString();
    if (id == 1236)
        OnAlphaChange();
    else if (id == 1128 || id == 1257 || id == 1133 || id == 1136)
        OnSkinRectChange();
}

void CAttributeDlg::ApplyCtrlAttributes(int index) {
    if (!edited_ || index < 0 || index >= edited_->Ctrls.GetSize())
        return;
    UndoCommand entry;
    entry.Item = std::make_unique<ItemRecord>(itemSnapshot_);
    entry.Ctrl = std::make_unique<CtrlRecord>(ctrlSnapshot_);
    entry.Command = L"SetItem";
    if (owner_)
        owner_->PushUndo(entry);
    itemSnapshot_ = *edited_;
    ctrlSnapshot_ = *edited_->Ctrls[index];

    UpdateData(true);
    edited_->Color = colours_[rw::kSwatchDialog];
    edited_->Alpha = rw::ClampAlpha(TextToInt(texts_[1236]));
    CtrlAttr &a = edited_->Ctrls[index]->Attr;
    const auto checked = [this](int id) { return ControlAs<QCheckBox>(id)->isChecked(); };
    a.Enable = checked(1056);
    a.Checked = checked(1059);
    a.MultiLine = checked(1051);
    a.MultiSelect = checked(1053);
    a.AutoVScroll = checked(1411);
    a.LeftScroll = checked(1264);
    a.VScroll = checked(1409);
    a.Align = ControlAs<QComboBox>(1410)->currentIndex();
    a.Min = TextToInt(texts_[1241]);
    a.Max = TextToInt(texts_[1103]);
    a.Border = TextToInt(texts_[1109]);
    a.ScrollBarWidth = TextToInt(texts_[1116]);
    a.Space = TextToInt(texts_[1123]);
    a.TextColor = static_cast<int32_t>(colours_[rw::kSwatchText]);
    a.CaretColor = static_cast<int32_t>(colours_[rw::kSwatchCaret]);
    a.SelectedTextColor = static_cast<int32_t>(colours_[rw::kSwatchSelectedText]);
    a.SelectedBackColor = static_cast<int32_t>(colours_[rw::kSwatchSelectedBack]);
    a.FontSize = TextToInt(texts_[1005]);
    a.Bold = checked(1238);
    const QListWidgetItem *font = ControlAs<QListWidget>(1239)->currentItem();
    a.FontName = rw::ChosenFontName(a.FontName, fontListChoice_, font ? font->text().toStdWString() : L"");

    SendDialogXml(edited_);
    ctrlSnapshot_ = *edited_->Ctrls[index];
}

void CAttributeDlg::SendDialogXml(const ItemRecord *item) {
    if (!item || !owner_)
        return;
    const std::wstring xml = rw::DialogAttributesMessage(*item);
    if (!xml.empty())
        owner_->View().ResetView(xml);
}

bool CAttributeDlg::eventFilter(QObject *watched, QEvent *event) {
    // The trackbar lets go of the mouse: the Alpha text follows its position.
    if (watched == Control(1331) && event->type() == QEvent::MouseButtonRelease) {
        texts_[1236] = D(ControlAs<QSlider>(1331)->value());
        UpdateData(false);
    }
    return QDialog::eventFilter(watched, event);
}

void CAttributeDlg::keyPressEvent(QKeyEvent *event) {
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
            if (chosen.isValid()) {
                colours_[s] = static_cast<uint32_t>(chosen.red() | chosen.green() << 8 | chosen.blue() << 16);
                repaint();
            }
        }
    }
    QDialog::mouseReleaseEvent(event);
}
