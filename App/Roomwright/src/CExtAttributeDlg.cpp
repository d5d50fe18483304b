/*
 * Edits the attributes, name tag and item settings of one species or of the App. LoadSpecies
 * copies the species into theEditSpecies, which lives outside the class, and the handlers write
 * each change straight into that copy. OnSetAttribute then passes the copy to the owner window.
 * Between widgets and copy stands texts_, a map of strings by control id that UpdateData moves in
 * either direction. SetTypeAndSpecies has to run before LoadSpecies, because type_ decides which
 * groups are enabled and whether item settings are shown.
 */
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
#include "DialogUnits.h"
#include "ExtAttributeIds.h"
#include "FormatText.h"

using namespace ext_attribute_ids;

namespace {

// The edits bound by data exchange; the Type and Species labels are bound too.
const int kEdits[] = {IDC_SENSOR_RADIUS, IDC_ALIAS,    IDC_INIT_VALUE,    IDC_MIN_VALUE, IDC_MAX_VALUE,
                      IDC_FONT_SIZE,     IDC_TOP,      IDC_LEFT,          IDC_RIGHT,     IDC_BOTTOM,
                      IDC_CHANGE_VALUE,  IDC_GUN_SHOT, IDC_SHOT_ACCURACY, IDC_BUCK_SHOT};
// The edits where Enter applies.
const int kEnterEdits[] = {IDC_ALIAS, IDC_INIT_VALUE, IDC_MAX_VALUE, IDC_MIN_VALUE, IDC_FONT_SIZE,
                           IDC_TOP,   IDC_LEFT,       IDC_RIGHT,     IDC_BOTTOM};
// Enabled as a block by LoadSpecies for the Object kind and disabled for other kinds.
// EnableItemFunction afterwards narrows the shot controls, so it must run after this list has been
// switched on.
const std::initializer_list<int> kItemFunction = {IDC_ITEM_FUNCTIONALITY_COMBO,
                                                  IDC_PARENT_TYPE_COMBO,
                                                  IDC_PARENT_SPECIES_COMBO,
                                                  IDC_PARENT_ATTRIBUTE_COMBO,
                                                  IDC_CHANGE_VALUE,
                                                  IDC_GUN_SHOT,
                                                  IDC_SHOT_ACCURACY_COMBO,
                                                  IDC_SHOT_ACCURACY,
                                                  IDC_BUCK_SHOT_COMBO,
                                                  IDC_BUCK_SHOT,
                                                  IDC_APPLY_TO_MULTI_PLAYER};
// Usable for every kind but App. The colour swatch belongs to the same group but is painted, not a
// widget, so it cannot be listed here; eventFilter and paintEvent test IsApp for it themselves.
const std::initializer_list<int> kNameTag = {IDC_FONT_NAME_LIST, IDC_SHOW,        IDC_FONT_BOLD,
                                             IDC_FONT_SIZE,      IDC_ALIGN_COMBO, IDC_TOP,
                                             IDC_LEFT,           IDC_BOTTOM,      IDC_RIGHT};

// The id of a row is the key under which Control finds the widget, and the kind decides which
// signal the constructor connects. FontColor has a caption but no control row, since its swatch is
// drawn in paintEvent.
const CtlSpec kControls[] = {
    {IDC_ITEM_GROUP, CtlKind::Group, "Item", 11, 5, 194, 112},
    {IDC_ATTRIBUTE_GROUP, CtlKind::Group, "Attribute", 11, 130, 194, 224},
    {IDC_EXTRA_ATTRIBUTE_GROUP, CtlKind::Group, "ExtraAttribute", 218, 5, 180, 380},
    {IDC_ALIAS_TAG_INFO_GROUP, CtlKind::Group, "AliasTag Info", 413, 5, 180, 380},
    {IDC_TYPE_CAPTION, CtlKind::Static, "Type", 32, 31, 31, 16},
    {IDC_TYPE, CtlKind::Static, "", 69, 30, 114, 19},
    {IDC_SPECIES_CAPTION, CtlKind::Static, "Species", 30, 56, 38, 16},
    {IDC_SPECIES, CtlKind::Static, "", 69, 56, 114, 19},
    {IDC_SENSOR_RADIUS_CAPTION, CtlKind::Static, "SensorRadius", 29, 86, 66, 13},
    {IDC_SENSOR_RADIUS, CtlKind::Edit, "", 100, 83, 82, 19},
    {IDC_ATTRIBUTE_LIST, CtlKind::List, "", 38, 160, 112, 63},
    {IDC_ADD_ATTRIBUTE, CtlKind::Button, "+", 153, 158, 30, 33},
    {IDC_REMOVE_ATTRIBUTE, CtlKind::Button, "-", 153, 190, 30, 33},
    {IDC_ALIAS_CAPTION, CtlKind::Static, "Alias", 33, 244, 29, 13},
    {IDC_ALIAS, CtlKind::Edit, "", 80, 241, 101, 19},
    {IDC_INIT_VALUE_CAPTION, CtlKind::Static, "InitValue", 33, 271, 44, 13},
    {IDC_INIT_VALUE, CtlKind::Edit, "", 80, 269, 101, 19},
    {IDC_MIN_VALUE_CAPTION, CtlKind::Static, "MinValue", 33, 299, 44, 13},
    {IDC_MIN_VALUE, CtlKind::Edit, "", 80, 296, 101, 19},
    {IDC_MAX_VALUE_CAPTION, CtlKind::Static, "MaxValue", 33, 325, 48, 13},
    {IDC_MAX_VALUE, CtlKind::Edit, "", 80, 322, 101, 19},
    {IDC_SET_ATTRIBUTE, CtlKind::Button, "SetAttribute", 11, 362, 120, 23},
    {IDC_OK, CtlKind::Button, "OK", 131, 362, 75, 23},
    {IDC_ITEM_FUNCTIONALITY_CAPTION, CtlKind::Static, "Item Functionality", 231, 33, 87, 13},
    {IDC_ITEM_FUNCTIONALITY_COMBO, CtlKind::DropList, "", 230, 52, 155, 21},
    {IDC_PARENT_TYPE_CAPTION, CtlKind::Static, "ParentType", 233, 88, 65, 17},
    {IDC_PARENT_TYPE_COMBO, CtlKind::DropList, "", 312, 83, 72, 21},
    {IDC_PARENT_SPECIES_CAPTION, CtlKind::Static, "ParentSpecies", 233, 117, 75, 13},
    {IDC_PARENT_SPECIES_COMBO, CtlKind::DropList, "", 312, 112, 72, 21},
    {IDC_PARENT_ATTRIBUTE_CAPTION, CtlKind::Static, "ParentAttribute", 233, 146, 77, 13},
    {IDC_PARENT_ATTRIBUTE_COMBO, CtlKind::DropList, "", 312, 141, 72, 21},
    {IDC_CHANGE_VALUE_CAPTION, CtlKind::Static, "ChangeValue", 233, 172, 75, 13},
    {IDC_CHANGE_VALUE, CtlKind::Edit, "", 314, 171, 67, 19},
    {IDC_GUN_SHOT_CAPTION, CtlKind::Static, "GunShot", 236, 210, 54, 13},
    {IDC_GUN_SHOT, CtlKind::Edit, "", 235, 231, 148, 19},
    {IDC_SHOT_ACCURACY_CAPTION, CtlKind::Static, "ShotAccuracy", 234, 257, 78, 16},
    {IDC_SHOT_ACCURACY_COMBO, CtlKind::DropList, "", 233, 278, 92, 21},
    {IDC_SHOT_ACCURACY, CtlKind::Edit, "", 328, 280, 53, 19},
    {IDC_BUCK_SHOT_CAPTION, CtlKind::Static, "BuckShot", 236, 306, 55, 13},
    {IDC_BUCK_SHOT_COMBO, CtlKind::DropList, "", 234, 325, 92, 21},
    {IDC_BUCK_SHOT, CtlKind::Edit, "", 329, 327, 53, 19},
    {IDC_APPLY_TO_MULTI_PLAYER, CtlKind::Check, "Apply To MultiPlayer", 236, 356, 137, 16},
    {IDC_FONT_NAME_CAPTION, CtlKind::Static, "FontName", 434, 24, 58, 13},
    {IDC_FONT_NAME_LIST, CtlKind::List, "", 434, 41, 139, 134},
    {IDC_SHOW, CtlKind::Check, "Show", 435, 195, 55, 16},
    {IDC_FONT_BOLD, CtlKind::Check, "FontBold", 504, 195, 76, 16},
    {IDC_FONT_SIZE_CAPTION, CtlKind::Static, "FontSize", 435, 223, 50, 13},
    {IDC_FONT_SIZE, CtlKind::Edit, "", 491, 221, 82, 19},
    {IDC_FONT_COLOR_CAPTION, CtlKind::Static, "FontColor", 435, 258, 50, 13},
    {IDC_ALIGN_CAPTION, CtlKind::Static, "Align", 435, 292, 29, 16},
    {IDC_ALIGN_COMBO, CtlKind::DropList, "", 474, 289, 102, 21},
    {IDC_TOP_CAPTION, CtlKind::Static, "Top", 437, 324, 25, 16},
    {IDC_TOP, CtlKind::Edit, "", 476, 322, 26, 18},
    {IDC_LEFT_CAPTION, CtlKind::Static, "Left", 517, 325, 23, 13},
    {IDC_LEFT, CtlKind::Edit, "", 548, 321, 26, 19},
    {IDC_BOTTOM_CAPTION, CtlKind::Static, "Bottom", 437, 355, 41, 20},
    {IDC_BOTTOM, CtlKind::Edit, "", 476, 353, 26, 19},
    {IDC_RIGHT_CAPTION, CtlKind::Static, "Right", 516, 355, 29, 20},
    {IDC_RIGHT, CtlKind::Edit, "", 548, 351, 26, 19},
};

std::wstring D(int v) {
    return FormatText(L"%d", v);
}
// %g keeps six significant digits and drops trailing zeros: 2.50 gives "2.5", 1234567 gives
// "1.23457e+06". The rounding stays on screen, because a float is read back from its edit only
// when the user types in that edit.
std::wstring G(float v) {
    return FormatText(L"%g", static_cast<double>(v));
}

} // namespace

CExtAttributeDlg::CExtAttributeDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Attribute"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    controls_ = BuildControlTable(this, kControls);
    // textEdited, clicked and activated fire for user actions, not for values set by code.
    // LoadSpecies and the refill methods can therefore change these widgets without running the
    // handlers. The list widgets below have no such signal, which is why filling_ exists.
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

    auto *fonts = ControlAs<QListWidget>(IDC_FONT_NAME_LIST);
    fonts->addItems(QFontDatabase::families());
    // Done before the connect, so choosing the first row here does not reach OnFontChange and
    // write a font name into the working copy.
    fonts->setCurrentRow(0);
    connect(fonts, &QListWidget::currentRowChanged, this, [this] { OnFontChange(); });
    connect(ControlAs<QListWidget>(IDC_ATTRIBUTE_LIST), &QListWidget::currentRowChanged, this,
            [this](int row) {
                // RefreshAttributeList clears and refills this same list, which changes the
                // current row again; without filling_ it would call itself. A row of -1 means that
                // nothing is selected.
                if (!filling_ && row >= 0)
                    RefreshAttributeList(row);
            });
    // The index of an entry is the value stored in the species (Left 0, Center 1, Right 2), here
    // and in the functionality, accuracy and buck combos. Reordering entries changes the meaning
    // of stored data, and EnableItemFunction relies on "Attack Item" being at 0.
    ControlAs<QComboBox>(IDC_ALIGN_COMBO)->addItems({"Left", "Center", "Right"});
    ControlAs<QComboBox>(IDC_ITEM_FUNCTIONALITY_COMBO)
        ->addItems({"Attack Item", "Defense Item", "Healing Item", "Accessory Item"});
    // The kinds an item may take a parent attribute of, at their species indexes.
    for (const sc::vocab::ItemKind parent : {sc::vocab::ItemKind::Character, sc::vocab::ItemKind::NPC})
        ControlAs<QComboBox>(IDC_PARENT_TYPE_COMBO)
            ->addItem(QString::fromWCharArray(sc::vocab::KindWord(parent)));
    ControlAs<QComboBox>(IDC_SHOT_ACCURACY_COMBO)->addItems({"LINEAR", "SQUARE"});
    ControlAs<QComboBox>(IDC_BUCK_SHOT_COMBO)->addItems({"LINEAR", "SQUARE"});
    LayOutWindow(this, LayoutUnits::DrawnPixels);
    // QRect counts both corner points as inside, hence the subtraction of one: columns 489 to 573
    // and rows 250 to 274 make 85 by 25 units before conversion to pixels.
    swatch_ = WindowUnitsToPixels(this, QRect(QPoint(489, 250), QPoint(574, 275) - QPoint(1, 1)));

    connect(ControlAs<QPushButton>(IDC_ADD_ATTRIBUTE), &QPushButton::clicked, this,
            [this] { OnAddAttribute(); });
    connect(ControlAs<QPushButton>(IDC_REMOVE_ATTRIBUTE), &QPushButton::clicked, this,
            [this] { OnRemoveAttribute(); });
    connect(ControlAs<QPushButton>(IDC_SET_ATTRIBUTE), &QPushButton::clicked, this,
            [this] { OnSetAttribute(); });
    // OK just hides the window and sends nothing. The edits reach the owner through SetAttribute,
    // or through Enter in one of kEnterEdits.
    connect(ControlAs<QPushButton>(IDC_OK), &QPushButton::clicked, this, &QWidget::hide);

    // Must stay after all controls are built, as widgets created later would not be watched. The
    // filter sits on the children too because Enter goes to the focused edit and a click goes to
    // whichever widget lies under the pointer.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

// Passing the Qt::Dialog flag keeps this a window of its own; setParent without window flags would
// embed it in the owner. Until this has run, owner_ is null, OnSetAttribute sends nothing and
// OnRemoveAttribute leaves the events alone.
bool CExtAttributeDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

// Gives null for an id that is not in kControls, and ControlAs also gives null when the widget is
// of another class. Callers use the result unchecked, so an id and its CtlKind must match the type
// asked for.
QWidget *CExtAttributeDlg::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Looks up without inserting, unlike the non-const overload, which adds an empty entry for an
// unknown id. The empty string is static because a reference to it is returned.
const std::wstring &CExtAttributeDlg::Text(int id) const {
    static const std::wstring empty;
    const auto it = texts_.find(id);
    return it == texts_.end() ? empty : it->second;
}

// With save true the widgets are read into texts_; with false texts_ is written to the widgets.
// Put new values into texts_ before calling it with false, or the old text is shown again.
void CExtAttributeDlg::UpdateData(bool save) {
    static const int labels[] = {IDC_TYPE, IDC_SPECIES};
    ExchangeTexts(controls_, kEdits, labels, texts_, save);
}

void CExtAttributeDlg::SetTypeAndSpecies(sc::vocab::ItemKind type, const std::wstring &species) {
    type_ = type;
    texts_[IDC_TYPE] =
        type == sc::vocab::ItemKind::App ? sc::vocab::ClusterElement(type) : sc::vocab::KindWord(type);
    // More than a caption: this text is later read back as the species name when attributes are
    // sent, when event conditions are dropped and when ShowsSpecies compares.
    texts_[IDC_SPECIES] = species;
    UpdateData(false);
}

void CExtAttributeDlg::EnableControls(std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        Control(id)->setEnabled(on);
}

// Keeps the pointer to the species lists, so they must outlive its use by the parent combos. The
// species itself is copied, and a null one loads default values, which also replaces whatever was
// left from the previous species.
void CExtAttributeDlg::LoadSpecies(const SpeciesInfo *species, const SpeciesLists *sets) {
    sets_ = sets;
    const SpeciesInfo fallback;
    theEditSpecies = species ? *species : fallback;
    SpeciesInfo &s = theEditSpecies;
    if (!IsApp() && sets_)
        rw::SyncParentAttrLists(s, *sets_);
    // Selects the first attribute. With no attributes, the fields show the placeholder values
    // instead.
    RefreshAttributeList(0);

    const AliasTagInfo &tag = s.AliasTagInfo;
    texts_[IDC_FONT_SIZE] = D(tag.FontSize);
    ControlAs<QCheckBox>(IDC_FONT_BOLD)->setChecked(tag.FontBold != 0);
    ControlAs<QComboBox>(IDC_ALIGN_COMBO)->setCurrentIndex(tag.Align);
    texts_[IDC_TOP] = D(tag.YPosition);
    texts_[IDC_LEFT] = D(tag.XPosition);
    // The Bottom and Right edits hold sizes, not edges. A tag with YPosition 10 and YSize 20 shows
    // Top 10 and Bottom 20, although it ends at 30. OnEditChange uses the same pairing, so change
    // both together.
    texts_[IDC_BOTTOM] = D(tag.YSize);
    texts_[IDC_RIGHT] = D(tag.XSize);
    texts_[IDC_SENSOR_RADIUS] = G(s.SensorRadius);
    ControlAs<QCheckBox>(IDC_SHOW)->setChecked(tag.Show);
    {
        auto *fonts = ControlAs<QListWidget>(IDC_FONT_NAME_LIST);
        const auto found = fonts->findItems(QString::fromStdWString(tag.FontName),
                                            Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A font that is not in the list selects row 0 for display. The flag keeps OnFontChange
        // from storing that stand-by choice, so the species keeps its own font name until the user
        // picks another.
        filling_ = true;
        fonts->setCurrentRow(found.isEmpty() ? 0 : fonts->row(found.first()));
        filling_ = false;
    }
    UpdateData(false);
    update();

    const ObjectFunctionAttr &f = s.ObjectFunctionAttr;
    if (type_ == sc::vocab::ItemKind::Object) {
        EnableControls(kItemFunction, true);
        texts_[IDC_CHANGE_VALUE] = D(f.ChangeValue);
        texts_[IDC_GUN_SHOT] = G(f.GunShot);
        texts_[IDC_SHOT_ACCURACY] = G(f.AccuracyParam);
        texts_[IDC_BUCK_SHOT] = G(f.BuckParam);
        ControlAs<QComboBox>(IDC_ITEM_FUNCTIONALITY_COMBO)->setCurrentIndex(f.Type);
        ControlAs<QComboBox>(IDC_SHOT_ACCURACY_COMBO)->setCurrentIndex(f.AccuracyType);
        ControlAs<QComboBox>(IDC_BUCK_SHOT_COMBO)->setCurrentIndex(f.BuckType);
        ControlAs<QCheckBox>(IDC_APPLY_TO_MULTI_PLAYER)->setChecked(f.MultiPlayer);
        UpdateData(false);
        // The first call fills the combos from position 0. OnParentChange then refills them with
        // the position found for this species, and if it finds none the first fill stays.
        FillParentLists(0, 0, 0);
        OnParentChange(0, 0);
        // Setting the combo index by code did not run OnComboChange, so the shot controls are
        // brought in line with the functionality here.
        EnableItemFunction();
        EnableControls(kNameTag, true);
    } else {
        ControlAs<QComboBox>(IDC_PARENT_SPECIES_COMBO)->clear();
        ControlAs<QComboBox>(IDC_PARENT_ATTRIBUTE_COMBO)->clear();
        for (int id : {IDC_ITEM_FUNCTIONALITY_COMBO, IDC_PARENT_TYPE_COMBO, IDC_SHOT_ACCURACY_COMBO,
                       IDC_BUCK_SHOT_COMBO})
            ControlAs<QComboBox>(id)->setCurrentIndex(0);
        // Blanks the display only. The item settings in the working copy keep their values, since
        // neither these texts nor the combo indexes set above reach a handler.
        for (int id : {IDC_GUN_SHOT, IDC_CHANGE_VALUE, IDC_SHOT_ACCURACY, IDC_BUCK_SHOT})
            texts_[id].clear();
        EnableControls(kItemFunction, false);
        UpdateData(false);
        EnableControls(kNameTag, !IsApp());
    }
}

// The list row doubles as the index into Attrs, so both must stay in the same order. With three
// attributes, rows 0 to 2 give an attribute, while -1 or 3 gives null.
SpeciesAttr *CExtAttributeDlg::SelectedAttr() const {
    const int row = ControlAs<QListWidget>(IDC_ATTRIBUTE_LIST)->currentRow();
    if (row < 0 || row >= std::ssize(theEditSpecies.Attrs))
        return nullptr;
    return theEditSpecies.Attrs[row].get();
}

// Rebuilds the list from the working copy and then shows the selected attribute's values. The
// rebuild is wrapped in filling_ so that the row changes it causes are ignored.
void CExtAttributeDlg::RefreshAttributeList(int selection) {
    auto *list = ControlAs<QListWidget>(IDC_ATTRIBUTE_LIST);
    filling_ = true;
    list->clear();
    for (const std::wstring &alias : rw::AttributeAliases(theEditSpecies))
        list->addItem(QString::fromStdWString(alias));
    list->setCurrentRow(selection);
    filling_ = false;
    if (const SpeciesAttr *attr = SelectedAttr()) {
        texts_[IDC_ALIAS] = attr->Alias;
        texts_[IDC_INIT_VALUE] = D(attr->InitValue);
        texts_[IDC_MIN_VALUE] = D(attr->MinValue);
        texts_[IDC_MAX_VALUE] = D(attr->MaxValue);
    } else {
        // Placeholders for the case of no selected attribute. They are never stored: OnEditChange
        // returns early when there is no attribute to write to.
        texts_[IDC_ALIAS] = L"Default";
        texts_[IDC_INIT_VALUE] = texts_[IDC_MIN_VALUE] = texts_[IDC_MAX_VALUE] = L"-1";
    }
    UpdateData(false);
}

void CExtAttributeDlg::OnAddAttribute() {
    RefreshAttributeList(rw::AddDefaultAttribute(theEditSpecies));
}

// The attribute leaves the working copy, but the conditions that use it are dropped from the
// owner's events at once, without waiting for SetAttribute. The id is handed back by
// RemoveAttribute because the attribute can no longer be looked up afterwards.
void CExtAttributeDlg::OnRemoveAttribute() {
    int id = 0, selection = 0;
    if (!rw::RemoveAttribute(theEditSpecies, ControlAs<QListWidget>(IDC_ATTRIBUTE_LIST)->currentRow(), id,
                             selection))
        return;
    RefreshAttributeList(selection);
    if (!owner_)
        return;
    // Holds the Species label, not the alias of the removed attribute; the attribute is identified
    // by id.
    const std::wstring alias = Text(IDC_SPECIES);
    for (const auto &action : owner_->EventList) {
        // For each action, source passes 1, 2 and 3 all run before the target passes begin.
        for (int pass = 1; pass <= 3; ++pass)
            owner_->DropSourceAttrConditions(pass, action.get(), type_, alias, id);
        for (int pass = 1; pass <= 3; ++pass)
            owner_->DropTargetAttrConditions(pass, action.get(), type_, alias, id);
    }
}

// Hands over a pointer to the working copy itself and leaves the window open, so editing can go on
// and be sent again.
void CExtAttributeDlg::OnSetAttribute() {
    if (owner_)
        owner_->SendSpeciesAttributes(type_, Text(IDC_SPECIES), &theEditSpecies);
}

// Runs on every keystroke: typing 12 into InitValue stores 1 and then 12. All the edits are read
// into texts_, but only the field belonging to the given id is changed in the species.
void CExtAttributeDlg::OnEditChange(int id) {
    UpdateData(true);
    SpeciesInfo &s = theEditSpecies;
    AliasTagInfo &tag = s.AliasTagInfo;
    ObjectFunctionAttr &f = s.ObjectFunctionAttr;
    const std::wstring &text = texts_[id];
    switch (id) {
    case IDC_ALIAS:
    case IDC_INIT_VALUE:
    case IDC_MIN_VALUE:
    case IDC_MAX_VALUE: {
        SpeciesAttr *attr = SelectedAttr();
        if (!attr)
            return;
        if (id == IDC_ALIAS) {
            // The alias has to be stored before the refresh. text refers to the entry in texts_
            // that RefreshAttributeList overwrites from attr->Alias, so the other order would
            // bring back the old alias and lose what was typed.
            attr->Alias = text;
            RefreshAttributeList(ControlAs<QListWidget>(IDC_ATTRIBUTE_LIST)->currentRow());
        } else {
            (id == IDC_INIT_VALUE  ? attr->InitValue
             : id == IDC_MIN_VALUE ? attr->MinValue
                                   : attr->MaxValue) = TextToInt(text);
        }
        break;
    }
    case IDC_SENSOR_RADIUS:
        s.SensorRadius = TextToFloat(text);
        break;
    case IDC_FONT_SIZE:
        tag.FontSize = TextToInt(text);
        break;
    case IDC_TOP:
        tag.YPosition = TextToInt(text);
        break;
    case IDC_LEFT:
        tag.XPosition = TextToInt(text);
        break;
    case IDC_BOTTOM:
        tag.YSize = TextToInt(text);
        break;
    case IDC_RIGHT:
        tag.XSize = TextToInt(text);
        break;
    case IDC_GUN_SHOT:
        f.GunShot = TextToFloat(text);
        break;
    case IDC_SHOT_ACCURACY:
        f.AccuracyParam = TextToFloat(text);
        break;
    case IDC_BUCK_SHOT:
        f.BuckParam = TextToFloat(text);
        break;
    case IDC_CHANGE_VALUE:
        f.ChangeValue = TextToInt(text);
        break;
    }
}

void CExtAttributeDlg::OnComboChange(int id) {
    ObjectFunctionAttr &f = theEditSpecies.ObjectFunctionAttr;
    const int selection = ControlAs<QComboBox>(id)->currentIndex();
    switch (id) {
    case IDC_ALIGN_COMBO:
        theEditSpecies.AliasTagInfo.Align = selection;
        break;
    case IDC_ITEM_FUNCTIONALITY_COMBO:
        f.Type = selection;
        EnableItemFunction();
        break;
    case IDC_SHOT_ACCURACY_COMBO:
        f.AccuracyType = selection;
        break;
    case IDC_BUCK_SHOT_COMBO:
        f.BuckType = selection;
        break;
    // A new parent type starts again at its first species, as the old species position belongs to
    // another list.
    case IDC_PARENT_TYPE_COMBO:
        OnParentChange(selection, 0);
        break;
    case IDC_PARENT_SPECIES_COMBO:
        OnParentChange(ControlAs<QComboBox>(IDC_PARENT_TYPE_COMBO)->currentIndex(), selection);
        break;
    case IDC_PARENT_ATTRIBUTE_COMBO: {
        // The parent is looked up again from the two combos, because no pointer to it is kept.
        // When the lookup gives null, the choice is not recorded.
        const int kind = ControlAs<QComboBox>(IDC_PARENT_TYPE_COMBO)->currentIndex();
        if (const SpeciesInfo *parent =
                rw::SpeciesAt(sets_, kind, ControlAs<QComboBox>(IDC_PARENT_SPECIES_COMBO)->currentIndex()))
            rw::ChooseParentAttribute(theEditSpecies, *parent, kind, selection);
        break;
    }
    }
}

void CExtAttributeDlg::OnCheck(int id) {
    const bool on = ControlAs<QCheckBox>(id)->isChecked();
    // FontBold is a number and is shown as checked for any nonzero value. A loaded 2 stays 2 until
    // the box is clicked, which stores 0 and on the next click 1.
    if (id == IDC_FONT_BOLD)
        theEditSpecies.AliasTagInfo.FontBold = on ? 1 : 0;
    else if (id == IDC_SHOW)
        theEditSpecies.AliasTagInfo.Show = on;
    else if (id == IDC_APPLY_TO_MULTI_PLAYER)
        theEditSpecies.ObjectFunctionAttr.MultiPlayer = on;
}

void CExtAttributeDlg::OnFontChange() {
    if (filling_)
        return;
    if (QListWidgetItem *item = ControlAs<QListWidget>(IDC_FONT_NAME_LIST)->currentItem())
        theEditSpecies.AliasTagInfo.FontName = item->text().toStdWString();
}

// Index 0 is "Attack Item"; the other entries, or no selection, switch the shot controls off.
// ChangeValue and the parent combos are left alone because they apply to all functionalities.
void CExtAttributeDlg::EnableItemFunction() {
    const bool attack = ControlAs<QComboBox>(IDC_ITEM_FUNCTIONALITY_COMBO)->currentIndex() == 0;
    EnableControls({IDC_GUN_SHOT, IDC_SHOT_ACCURACY_COMBO, IDC_SHOT_ACCURACY, IDC_BUCK_SHOT_COMBO,
                    IDC_BUCK_SHOT, IDC_APPLY_TO_MULTI_PLAYER},
                   attack);
}

// The texts come from the rw function of the same name, which needs its qualifier here to avoid
// calling this method. Setting indexes does not emit activated, so the refill does not lead back
// to OnComboChange.
void CExtAttributeDlg::FillParentLists(int kind, int speciesPosition, int attrPosition) {
    const rw::ParentListTexts t = rw::FillParentLists(sets_, kind, speciesPosition, attrPosition);
    ControlAs<QComboBox>(IDC_PARENT_TYPE_COMBO)->setCurrentIndex(kind);
    auto *species = ControlAs<QComboBox>(IDC_PARENT_SPECIES_COMBO);
    auto *attrs = ControlAs<QComboBox>(IDC_PARENT_ATTRIBUTE_COMBO);
    species->clear();
    attrs->clear();
    for (const std::wstring &s : t.Species)
        species->addItem(QString::fromStdWString(s));
    species->setCurrentIndex(t.SpeciesSelection);
    for (const std::wstring &a : t.Attributes)
        attrs->addItem(QString::fromStdWString(a));
    attrs->setCurrentIndex(t.AttributeSelection);
}

// When there is no such parent, or no position is found in it, the combos are left as they are.
void CExtAttributeDlg::OnParentChange(int kind, int speciesPosition) {
    const SpeciesInfo *parent = rw::SpeciesAt(sets_, kind, speciesPosition);
    int position = -1;
    if (parent && rw::ParentAttributePosition(theEditSpecies, *parent, kind, position))
        FillParentLists(kind, speciesPosition, position);
}

bool CExtAttributeDlg::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter needs a selected attribute, so it does nothing here for an empty list. The typed
        // text needs no reading first, as OnEditChange has already stored it. The key press is not
        // consumed; the empty accept keeps it from closing the window.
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
            // The swatch is only a rectangle in dialog coordinates, so a position reported by a
            // child is mapped to the dialog before the test.
            const QPoint point = widget == this ? mouse->position().toPoint()
                                                : widget->mapTo(this, mouse->position().toPoint());
            if (swatch_.contains(point)) {
                const QColor chosen = QColorDialog::getColor(Qt::black);
                // Cancelling the colour dialog returns an invalid colour, and the stored one
                // stays.
                if (chosen.isValid()) {
                    // Red goes into the low byte, then green, then blue. Red 255, green 128, blue
                    // 0 gives 255 + 128 * 256 = 33023. paintEvent unpacks in the same order.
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
    // The App has no name tag, so an empty grey frame marks the swatch as inactive, matching the
    // click test in eventFilter.
    if (IsApp()) {
        painter.setPen(QColor(200, 200, 200));
        painter.drawRect(swatch_);
        return;
    }
    const int c = theEditSpecies.AliasTagInfo.FontColor;
    painter.fillRect(swatch_, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}
