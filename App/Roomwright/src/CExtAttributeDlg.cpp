#include "CExtAttributeDlg.h"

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

#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "FormatText.h"
#include "DialogUnits.h"

namespace {

// The edits bound by data exchange; the Type and Species labels are bound too.
const int kEdits[] = {1298, 1111, 1117, 1124, 1129, 1297, 1292, 1293, 1295, 1294, 1344, 1343, 1338, 1340};
// The edits where Enter applies.
const int kEnterEdits[] = {1111, 1117, 1129, 1124, 1297, 1292, 1293, 1295, 1294};
const std::initializer_list<int> kItemFunction = {1342, 1333, 1334, 1335, 1344, 1343,
                                                  1336, 1338, 1339, 1340, 1341};
const std::initializer_list<int> kNameTag = {1296, 1260, 1299, 1297, 1291, 1292, 1293, 1294, 1295};

const GroupSpec kGroups[] = {{1404, "Item", 11, 5, 194, 112},
                             {1405, "Attribute", 11, 130, 194, 224},
                             {1406, "ExtraAttribute", 218, 5, 180, 380},
                             {1407, "AliasTag Info", 413, 5, 180, 380}};
const CtlSpec kControls[] = {
    {1381, CtlKind::Static, "Type", 32, 31, 31, 16},
    {1266, CtlKind::Static, "", 69, 30, 114, 19},
    {1382, CtlKind::Static, "Species", 30, 56, 38, 16},
    {1269, CtlKind::Static, "", 69, 56, 114, 19},
    {1383, CtlKind::Static, "SensorRadius", 29, 86, 66, 13},
    {1298, CtlKind::Edit, "", 100, 83, 82, 19},
    {1252, CtlKind::List, "", 38, 160, 112, 63},
    {1268, CtlKind::Button, "+", 153, 158, 30, 33},
    {1152, CtlKind::Button, "-", 153, 190, 30, 33},
    {1384, CtlKind::Static, "Alias", 33, 244, 29, 13},
    {1111, CtlKind::Edit, "", 80, 241, 101, 19},
    {1385, CtlKind::Static, "InitValue", 33, 271, 44, 13},
    {1117, CtlKind::Edit, "", 80, 269, 101, 19},
    {1386, CtlKind::Static, "MinValue", 33, 299, 44, 13},
    {1124, CtlKind::Edit, "", 80, 296, 101, 19},
    {1387, CtlKind::Static, "MaxValue", 33, 325, 48, 13},
    {1129, CtlKind::Edit, "", 80, 322, 101, 19},
    {1265, CtlKind::Button, "SetAttribute", 11, 362, 120, 23},
    {1267, CtlKind::Button, "OK", 131, 362, 75, 23},
    {1388, CtlKind::Static, "Item Functionality", 231, 33, 87, 13},
    {1342, CtlKind::DropList, "", 230, 52, 155, 21},
    {1389, CtlKind::Static, "ParentType", 233, 88, 65, 17},
    {1333, CtlKind::DropList, "", 312, 83, 72, 21},
    {1390, CtlKind::Static, "ParentSpecies", 233, 117, 75, 13},
    {1334, CtlKind::DropList, "", 312, 112, 72, 21},
    {1391, CtlKind::Static, "ParentAttribute", 233, 146, 77, 13},
    {1335, CtlKind::DropList, "", 312, 141, 72, 21},
    {1392, CtlKind::Static, "ChangeValue", 233, 172, 75, 13},
    {1344, CtlKind::Edit, "", 314, 171, 67, 19},
    {1393, CtlKind::Static, "GunShot", 236, 210, 54, 13},
    {1343, CtlKind::Edit, "", 235, 231, 148, 19},
    {1394, CtlKind::Static, "ShotAccuracy", 234, 257, 78, 16},
    {1336, CtlKind::DropList, "", 233, 278, 92, 21},
    {1338, CtlKind::Edit, "", 328, 280, 53, 19},
    {1395, CtlKind::Static, "BuckShot", 236, 306, 55, 13},
    {1339, CtlKind::DropList, "", 234, 325, 92, 21},
    {1340, CtlKind::Edit, "", 329, 327, 53, 19},
    {1341, CtlKind::Check, "Apply To MultiPlayer", 236, 356, 137, 16},
    {1396, CtlKind::Static, "FontName", 434, 24, 58, 13},
    {1296, CtlKind::List, "", 434, 41, 139, 134},
    {1260, CtlKind::Check, "Show", 435, 195, 55, 16},
    {1299, CtlKind::Check, "FontBold", 504, 195, 76, 16},
    {1397, CtlKind::Static, "FontSize", 435, 223, 50, 13},
    {1297, CtlKind::Edit, "", 491, 221, 82, 19},
    {1398, CtlKind::Static, "FontColor", 435, 258, 50, 13},
    {1399, CtlKind::Static, "Align", 435, 292, 29, 16},
    {1291, CtlKind::DropList, "", 474, 289, 102, 21},
    {1400, CtlKind::Static, "Top", 437, 324, 25, 16},
    {1292, CtlKind::Edit, "", 476, 322, 26, 18},
    {1401, CtlKind::Static, "Left", 517, 325, 23, 13},
    {1293, CtlKind::Edit, "", 548, 321, 26, 19},
    {1402, CtlKind::Static, "Bottom", 437, 355, 41, 20},
    {1294, CtlKind::Edit, "", 476, 353, 26, 19},
    {1403, CtlKind::Static, "Right", 516, 355, 29, 20},
    {1295, CtlKind::Edit, "", 548, 351, 26, 19},
};

std::wstring D(int v) {
    return FormatText(L"%d", v);
}
std::wstring G(float v) {
    return FormatText(L"%g", static_cast<double>(v));
}

} // namespace

CExtAttributeDlg::CExtAttributeDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Attribute"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    controls_ = BuildControlTable(this, kGroups, kControls);
    for (const CtlSpec &c : kControls) {
        const int id = c.id;
        if (c.kind == CtlKind::Edit)
            connect(ControlAs<QLineEdit>(id), &QLineEdit::textEdited, this, [this, id] { OnEditChange(id); });
        else if (c.kind == CtlKind::Check)
            connect(ControlAs<QCheckBox>(id), &QCheckBox::clicked, this, [this, id] { OnCheck(id); });
        else if (c.kind == CtlKind::DropList)
            connect(ControlAs<QComboBox>(id), &QComboBox::activated, this, [this, id] { OnComboChange(id); });
    }
    SizeInUnits(this, 609, 423);

    auto *fonts = ControlAs<QListWidget>(1296);
    fonts->addItems(QFontDatabase::families());
    fonts->setCurrentRow(0);
    connect(fonts, &QListWidget::currentRowChanged, this, [this] { OnFontChange(); });
    connect(ControlAs<QListWidget>(1252), &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_ && row >= 0)
            RefreshAttributeList(row);
    });
    ControlAs<QComboBox>(1291)->addItems({"Left", "Center", "Right"});
    ControlAs<QComboBox>(1342)->addItems({"Attack Item", "Defense Item", "Healing Item", "Accessory Item"});
    ControlAs<QComboBox>(1333)->addItems({"Character", "NPC"});
    ControlAs<QComboBox>(1336)->addItems({"LINEAR", "SQUARE"});
    ControlAs<QComboBox>(1339)->addItems({"LINEAR", "SQUARE"});
    LayOutWindow(this, LayoutUnits::DrawnPixels);
    swatch_ = WindowUnitsToPixels(this, QRect(QPoint(489, 250), QPoint(574, 275) - QPoint(1, 1)));

    connect(ControlAs<QPushButton>(1268), &QPushButton::clicked, this, [this] { OnAddAttribute(); });
    connect(ControlAs<QPushButton>(1152), &QPushButton::clicked, this, [this] { OnRemoveAttribute(); });
    connect(ControlAs<QPushButton>(1265), &QPushButton::clicked, this, [this] { OnSetAttribute(); });
    connect(ControlAs<QPushButton>(1267), &QPushButton::clicked, this, &QWidget::hide);

    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool CExtAttributeDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

QWidget *CExtAttributeDlg::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

const std::wstring &CExtAttributeDlg::Text(int id) const {
    static const std::wstring empty;
    const auto it = texts_.find(id);
    return it == texts_.end() ? empty : it->second;
}

void CExtAttributeDlg::UpdateData(bool save) {
    static const int labels[] = {1266, 1269};
    ExchangeTexts(controls_, kEdits, labels, texts_, save);
}

void CExtAttributeDlg::SetTypeAndSpecies(const std::wstring &type, const std::wstring &species) {
    texts_[1266] = type;
    texts_[1269] = species;
    UpdateData(false);
}

void CExtAttributeDlg::EnableControls(std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        Control(id)->setEnabled(on);
}

void CExtAttributeDlg::LoadSpecies(const SpeciesInfo *species, const rw::SpeciesLists *sets) {
    sets_ = sets;
    const SpeciesInfo fallback;
    theEditSpecies = species ? *species : fallback;
    SpeciesInfo &s = theEditSpecies;
    if (!IsApp() && sets_)
        rw::SyncParentAttrLists(s, *sets_);
    RefreshAttributeList(0);

    const AliasTagInfo &tag = s.AliasTagInfo;
    texts_[1297] = D(tag.FontSize);
    ControlAs<QCheckBox>(1299)->setChecked(tag.FontBold != 0);
    ControlAs<QComboBox>(1291)->setCurrentIndex(tag.Align);
    texts_[1292] = D(tag.YPosition);
    texts_[1293] = D(tag.XPosition);
    texts_[1294] = D(tag.YSize);
    texts_[1295] = D(tag.XSize);
    texts_[1298] = G(s.SensorRadius);
    ControlAs<QCheckBox>(1260)->setChecked(tag.Show);
    {
        auto *fonts = ControlAs<QListWidget>(1296);
        const auto found = fonts->findItems(QString::fromStdWString(tag.FontName),
                                            Qt::MatchExactly | Qt::MatchCaseSensitive);
        filling_ = true;
        fonts->setCurrentRow(found.isEmpty() ? 0 : fonts->row(found.first()));
        filling_ = false;
    }
    UpdateData(false);
    update();

    const ObjectFunctionAttr &f = s.ObjectFunctionAttr;
    if (Text(1266) == L"Object") {
        EnableControls(kItemFunction, true);
        texts_[1344] = D(f.ChangeValue);
        texts_[1343] = G(f.GunShot);
        texts_[1338] = G(f.AccuracyParam);
        texts_[1340] = G(f.BuckParam);
        ControlAs<QComboBox>(1342)->setCurrentIndex(f.Type);
        ControlAs<QComboBox>(1336)->setCurrentIndex(f.AccuracyType);
        ControlAs<QComboBox>(1339)->setCurrentIndex(f.BuckType);
        ControlAs<QCheckBox>(1341)->setChecked(f.MultiPlayer);
        UpdateData(false);
        FillParentLists(0, 0, 0);
        OnParentChange(0, 0);
        EnableItemFunction();
        EnableControls(kNameTag, true);
    } else {
        ControlAs<QComboBox>(1334)->clear();
        ControlAs<QComboBox>(1335)->clear();
        for (int id : {1342, 1333, 1336, 1339})
            ControlAs<QComboBox>(id)->setCurrentIndex(0);
        for (int id : {1343, 1344, 1338, 1340})
            texts_[id].clear();
        EnableControls(kItemFunction, false);
        UpdateData(false);
        EnableControls(kNameTag, !IsApp());
    }
}

SpeciesAttr *CExtAttributeDlg::SelectedAttr() const {
    const int row = ControlAs<QListWidget>(1252)->currentRow();
    if (row < 0 || row >= theEditSpecies.Attrs.GetSize())
        return nullptr;
    return theEditSpecies.Attrs[row];
}

void CExtAttributeDlg::RefreshAttributeList(int selection) {
    auto *list = ControlAs<QListWidget>(1252);
    filling_ = true;
    list->clear();
    for (const std::wstring &alias : rw::AttributeAliases(theEditSpecies))
        list->addItem(QString::fromStdWString(alias));
    list->setCurrentRow(selection);
    filling_ = false;
    if (const SpeciesAttr *attr = SelectedAttr()) {
        texts_[1111] = attr->Alias;
        texts_[1117] = D(attr->InitValue);
        texts_[1124] = D(attr->MinValue);
        texts_[1129] = D(attr->MaxValue);
    } else {
        texts_[1111] = L"Default";
        texts_[1117] = texts_[1124] = texts_[1129] = L"-1";
    }
    UpdateData(false);
}

void CExtAttributeDlg::OnAddAttribute() {
    RefreshAttributeList(rw::AddDefaultAttribute(theEditSpecies));
}

void CExtAttributeDlg::OnRemoveAttribute() {
    int id = 0, selection = 0;
    if (!rw::RemoveAttribute(theEditSpecies, ControlAs<QListWidget>(1252)->currentRow(), id, selection))
        return;
    RefreshAttributeList(selection);
    if (!owner_)
        return;
    const std::wstring kind = Text(1266), alias = Text(1269);
    for (EventRecord *action : owner_->EventList) {
        for (int pass = 1; pass <= 3; ++pass)
            owner_->DropSourceAttrConditions(pass, action, kind, alias, id);
        for (int pass = 1; pass <= 3; ++pass)
            owner_->DropTargetAttrConditions(pass, action, kind, alias, id);
    }
}

void CExtAttributeDlg::OnSetAttribute() {
    if (owner_)
        owner_->SendSpeciesAttributes(Text(1266), Text(1269), &theEditSpecies);
}

void CExtAttributeDlg::OnEditChange(int id) {
    UpdateData(true);
    SpeciesInfo &s = theEditSpecies;
    AliasTagInfo &tag = s.AliasTagInfo;
    ObjectFunctionAttr &f = s.ObjectFunctionAttr;
    const std::wstring &text = texts_[id];
    switch (id) {
    case 1111:
    case 1117:
    case 1124:
    case 1129: {
        SpeciesAttr *attr = SelectedAttr();
        if (!attr)
            return;
        if (id == 1111) {
            attr->Alias = text;
            RefreshAttributeList(ControlAs<QListWidget>(1252)->currentRow());
        } else {
            (id == 1117 ? attr->InitValue : id == 1124 ? attr->MinValue : attr->MaxValue) = TextToInt(text);
        }
        break;
    }
    case 1298:
        s.SensorRadius = TextToFloat(text);
        break;
    case 1297:
        tag.FontSize = TextToInt(text);
        break;
    case 1292:
        tag.YPosition = TextToInt(text);
        break;
    case 1293:
        tag.XPosition = TextToInt(text);
        break;
    case 1294:
        tag.YSize = TextToInt(text);
        break;
    case 1295:
        tag.XSize = TextToInt(text);
        break;
    case 1343:
        f.GunShot = TextToFloat(text);
        break;
    case 1338:
        f.AccuracyParam = TextToFloat(text);
        break;
    case 1340:
        f.BuckParam = TextToFloat(text);
        break;
    case 1344:
        f.ChangeValue = TextToInt(text);
        break;
    }
}

void CExtAttributeDlg::OnComboChange(int id) {
    ObjectFunctionAttr &f = theEditSpecies.ObjectFunctionAttr;
    const int selection = ControlAs<QComboBox>(id)->currentIndex();
    switch (id) {
    case 1291:
        theEditSpecies.AliasTagInfo.Align = selection;
        break;
    case 1342:
        f.Type = selection;
        EnableItemFunction();
        break;
    case 1336:
        f.AccuracyType = selection;
        break;
    case 1339:
        f.BuckType = selection;
        break;
    case 1333:
        OnParentChange(selection, 0);
        break;
    case 1334:
        OnParentChange(ControlAs<QComboBox>(1333)->currentIndex(), selection);
        break;
    case 1335: {
        const int kind = ControlAs<QComboBox>(1333)->currentIndex();
        if (const SpeciesInfo *parent =
                rw::SpeciesAt(sets_, kind, ControlAs<QComboBox>(1334)->currentIndex()))
            rw::ChooseParentAttribute(theEditSpecies, *parent, kind, selection);
        break;
    }
    }
}

void CExtAttributeDlg::OnCheck(int id) {
    const bool on = ControlAs<QCheckBox>(id)->isChecked();
    if (id == 1299)
        theEditSpecies.AliasTagInfo.FontBold = on ? 1 : 0;
    else if (id == 1260)
        theEditSpecies.AliasTagInfo.Show = on;
    else if (id == 1341)
        theEditSpecies.ObjectFunctionAttr.MultiPlayer = on;
}

void CExtAttributeDlg::OnFontChange() {
    if (filling_)
        return;
    if (QListWidgetItem *item = ControlAs<QListWidget>(1296)->currentItem())
        theEditSpecies.AliasTagInfo.FontName = item->text().toStdWString();
}

void CExtAttributeDlg::EnableItemFunction() {
    const bool attack = ControlAs<QComboBox>(1342)->currentIndex() == 0;
    EnableControls({1343, 1336, 1338, 1339, 1340, 1341}, attack);
}

void CExtAttributeDlg::FillParentLists(int kind, int speciesPosition, int attrPosition) {
    const rw::ParentListTexts t = rw::FillParentLists(sets_, kind, speciesPosition, attrPosition);
    ControlAs<QComboBox>(1333)->setCurrentIndex(kind);
    auto *species = ControlAs<QComboBox>(1334);
    auto *attrs = ControlAs<QComboBox>(1335);
    species->clear();
    attrs->clear();
    for (const std::wstring &s : t.Species)
        species->addItem(QString::fromStdWString(s));
    species->setCurrentIndex(t.SpeciesSelection);
    for (const std::wstring &a : t.Attributes)
        attrs->addItem(QString::fromStdWString(a));
    attrs->setCurrentIndex(t.AttributeSelection);
}

void CExtAttributeDlg::OnParentChange(int kind, int speciesPosition) {
    const SpeciesInfo *parent = rw::SpeciesAt(sets_, kind, speciesPosition);
    int position = -1;
    if (parent && rw::ParentAttributePosition(theEditSpecies, *parent, kind, position))
        FillParentLists(kind, speciesPosition, position);
}

bool CExtAttributeDlg::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SelectedAttr())
            for (int id : kEnterEdits)
                if (watched == Control(id)) {
                    OnSetAttribute();
                    hide();
                    break;
                }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton && widget && !IsApp()) {
            const QPoint point = widget == this ? mouse->position().toPoint()
                                                : widget->mapTo(this, mouse->position().toPoint());
            if (swatch_.contains(point)) {
                const QColor chosen = QColorDialog::getColor(Qt::black);
                if (chosen.isValid()) {
                    theEditSpecies.AliasTagInfo.FontColor =
                        chosen.red() | chosen.green() << 8 | chosen.blue() << 16;
                    repaint();
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CExtAttributeDlg::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    if (IsApp()) {
        painter.setPen(QColor(200, 200, 200));
        painter.drawRect(swatch_);
        return;
    }
    const int c = theEditSpecies.AliasTagInfo.FontColor;
    painter.fillRect(swatch_, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}
