// The action editor's window: its controls, opening and filling, and moving between Actions and
// Animations. The commands and parameters are in EffectParameters.cpp, the conditions and chain
// fields in EffectConditions.cpp, the commit, chain editing and variables in EffectCommit.cpp.
#include "CEffectDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ActionEditing.h"
#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "DialogUnits.h"

using namespace rw;

namespace {

enum class Kind { Static, Group, Button, List, Combo, Edit, Check };

struct ControlSpec {
    int id;
    Kind kind;
    const char *text;
    int x, y, w, h;
};

// The controls at their rectangles, in pixels of the 8-point dialog font; ids 0 are captions without data.
const ControlSpec kControls[] = {
    {0, Kind::Group, "Action", 5, 30, 290, 460},
    {0, Kind::Group, "AnimationTarget", 300, 5, 300, 485},
    {0, Kind::Group, "Animation File", 605, 5, 300, 215},
    {0, Kind::Group, "Animation Data", 605, 222, 300, 268},
    {0, Kind::Group, "Action Start Condition", 5, 495, 450, 140},
    {0, Kind::Group, "Action Sucess Condition", 460, 495, 445, 140},
    {0, Kind::Static, "Type:", 10, 8, 36, 16},
    {1192, Kind::Static, "", 48, 8, 100, 16},
    {0, Kind::Static, "Alias:", 152, 8, 36, 16},
    {1193, Kind::Static, "", 190, 8, 105, 16},
    {1287, Kind::List, "", 15, 50, 200, 150},
    {1199, Kind::Button, "+", 220, 50, 30, 22},
    {1202, Kind::Button, "-", 255, 50, 30, 22},
    {0, Kind::Static, "NextAction", 15, 210, 100, 16},
    {1215, Kind::List, "", 15, 228, 270, 200},
    {1075, Kind::Button, "Set", 15, 440, 80, 24},
    {1077, Kind::Button, "Close", 100, 440, 80, 24},
    {1195, Kind::Combo, "", 310, 25, 180, 22},
    {1196, Kind::Button, "+", 495, 25, 30, 22},
    {1197, Kind::Button, "-", 530, 25, 30, 22},
    {0, Kind::Static, "Type", 310, 55, 80, 16},
    {1025, Kind::List, "", 310, 72, 90, 95},
    {0, Kind::Static, "Alias", 405, 55, 80, 16},
    {1021, Kind::List, "", 405, 72, 185, 95},
    {0, Kind::Static, "CtrlItem", 310, 172, 80, 16},
    {1024, Kind::List, "", 310, 190, 280, 60},
    {0, Kind::Static, "Command", 310, 255, 80, 16},
    {1016, Kind::List, "", 310, 272, 280, 210},
    {0, Kind::Static, "BoneAnimation", 615, 22, 130, 16},
    {1028, Kind::List, "", 615, 38, 135, 70},
    {0, Kind::Static, "TransformAnimation", 755, 22, 140, 16},
    {1018, Kind::List, "", 755, 38, 140, 70},
    {0, Kind::Static, "ParticleAnimation", 615, 112, 130, 16},
    {1081, Kind::List, "", 615, 128, 135, 55},
    {0, Kind::Static, "TextureAnimation", 755, 112, 140, 16},
    {1084, Kind::List, "", 755, 128, 140, 55},
    {1204, Kind::Edit, "", 615, 190, 200, 22},
    {1217, Kind::Button, "Sound", 820, 190, 75, 22},
    {1279, Kind::Static, "Main Data", 615, 241, 72, 16},
    {1203, Kind::Edit, "", 690, 238, 130, 22},
    {1205, Kind::Button, "Browse", 825, 238, 70, 22},
    {1280, Kind::Combo, "", 690, 238, 130, 22},
    {1281, Kind::Combo, "", 690, 264, 205, 22},
    {1276, Kind::Static, "TransformX", 615, 293, 72, 16},
    {1248, Kind::Edit, "", 690, 290, 80, 22},
    {1282, Kind::Static, "Left", 615, 293, 30, 16},
    {1320, Kind::Edit, "", 645, 290, 35, 22},
    {1284, Kind::Static, "Top", 685, 293, 28, 16},
    {1106, Kind::Edit, "", 713, 290, 35, 22},
    {1288, Kind::Static, "Right", 752, 293, 32, 16},
    {1113, Kind::Edit, "", 785, 290, 35, 22},
    {1289, Kind::Static, "Bottom", 824, 293, 38, 16},
    {1134, Kind::Edit, "", 862, 290, 35, 22},
    {0, Kind::Static, "DataType", 615, 318, 100, 16},
    {1251, Kind::List, "", 615, 334, 100, 70},
    {0, Kind::Static, "Type", 720, 318, 80, 16},
    {1247, Kind::Combo, "", 720, 334, 85, 22},
    {0, Kind::Static, "Species", 810, 318, 80, 16},
    {1246, Kind::Combo, "", 810, 334, 85, 22},
    {0, Kind::Static, "Bone", 720, 360, 80, 16},
    {1245, Kind::Combo, "", 720, 376, 175, 22},
    {0, Kind::Static, "Variable", 615, 408, 100, 16},
    {1283, Kind::List, "", 615, 424, 100, 60},
    {1305, Kind::Button, "Add To Variable", 720, 404, 115, 20},
    {1304, Kind::Button, "Delete From Variable", 720, 426, 115, 20},
    {1300, Kind::Button, "LoadVar", 840, 404, 55, 20},
    {1301, Kind::Button, "ResetVar", 840, 426, 55, 20},
    {1263, Kind::Check, "ShortestItem", 720, 448, 100, 18},
    {0, Kind::Static, "StartTime", 720, 468, 66, 16},
    {1316, Kind::Edit, "", 790, 465, 105, 20},
    {1273, Kind::Combo, "", 15, 515, 100, 22},
    {1270, Kind::Combo, "", 15, 545, 140, 22},
    {1169, Kind::Combo, "", 160, 545, 60, 22},
    {1125, Kind::Edit, "", 225, 545, 60, 22},
    {1162, Kind::Combo, "", 15, 575, 140, 22},
    {1165, Kind::Combo, "", 160, 575, 60, 22},
    {1275, Kind::Edit, "", 225, 575, 60, 22},
    {1271, Kind::Button, "+", 300, 515, 30, 22},
    {1153, Kind::Button, "-", 335, 515, 30, 22},
    {1274, Kind::Combo, "", 470, 515, 100, 22},
    {1167, Kind::Combo, "", 470, 545, 140, 22},
    {1177, Kind::Combo, "", 615, 545, 60, 22},
    {1130, Kind::Edit, "", 680, 545, 60, 22},
    {1171, Kind::Combo, "", 470, 575, 140, 22},
    {1175, Kind::Combo, "", 615, 575, 60, 22},
    {1118, Kind::Edit, "", 680, 575, 60, 22},
    {1272, Kind::Button, "+", 755, 515, 30, 22},
    {1157, Kind::Button, "-", 790, 515, 30, 22},
    {0, Kind::Static, "Actor Distance", 755, 548, 100, 16},
    {1302, Kind::Edit, "", 755, 575, 100, 22},
};

} // namespace

CEffectDlg::CEffectDlg(QWidget *parent) : QDialog(parent), aliasDlg_(this) {
    setWindowTitle(QStringLiteral("Action"));
    setObjectName(QStringLiteral("106"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 910, 640);
    BuildControls();
    ConnectControls();
    LayOutWindow(this, LayoutUnits::DrawnPixels);
}

CEffectDlg::~CEffectDlg() = default;

void CEffectDlg::BuildControls() {
    for (const ControlSpec &c : kControls) {
        const QString text = QString::fromUtf8(c.text);
        QWidget *w = nullptr;
        switch (c.kind) {
        case Kind::Static:
            w = new QLabel(text, this);
            break;
        case Kind::Group:
            w = new QGroupBox(text, this);
            break;
        case Kind::Button: {
            auto *b = new QPushButton(text, this);
            b->setAutoDefault(false);
            w = b;
            break;
        }
        case Kind::List:
            w = new QListWidget(this);
            break;
        case Kind::Combo:
            w = new QComboBox(this);
            break;
        case Kind::Edit:
            w = new QLineEdit(this);
            break;
        case Kind::Check:
            w = new QCheckBox(text, this);
            break;
        }
        PlaceInUnits(w, c.x, c.y, c.w, c.h);
        if (c.id) {
            w->setObjectName(QString::number(c.id));
            controls_[c.id] = w;
        }
    }
    ControlAs<QLineEdit>(1204)->setEnabled(false);
}

void CEffectDlg::ConnectControls() {
    const std::pair<int, void (CEffectDlg::*)()> lists[] = {
        {1287, &CEffectDlg::OnSelchangeAction},   {1215, &CEffectDlg::OnSelchangeNextAction},
        {1025, &CEffectDlg::OnSelchangeType},     {1021, &CEffectDlg::OnSelchangeAlias},
        {1024, &CEffectDlg::OnSelchangeCtrlItem}, {1016, &CEffectDlg::OnSelchangeCommand},
        {1028, &CEffectDlg::OnSelchangeCommand},  {1018, &CEffectDlg::OnSelchangeCommand},
        {1081, &CEffectDlg::OnSelchangeParticle}, {1084, &CEffectDlg::OnSelchangeTexture},
        {1251, &CEffectDlg::OnSelchangeDataType}, {1283, &CEffectDlg::OnSelchangeVariable},
    };
    for (const auto &l : lists) {
        auto handler = l.second;
        connect(ControlAs<QListWidget>(l.first), &QListWidget::itemClicked, this,
                [this, handler] { (this->*handler)(); });
    }
    const std::pair<int, void (CEffectDlg::*)()> combos[] = {
        {1195, &CEffectDlg::OnSelchangeAnimation}, {1280, &CEffectDlg::OnSelchangeAttrAlias},
        {1281, &CEffectDlg::OnSelchangeAttr},      {1247, &CEffectDlg::OnSelchangeTypeCombo},
        {1246, &CEffectDlg::OnSelchangeSpecies},   {1245, &CEffectDlg::OnSelchangeBone},
    };
    for (const auto &c : combos) {
        auto handler = c.second;
        connect(ControlAs<QComboBox>(c.first), &QComboBox::activated, this,
                [this, handler] { (this->*handler)(); });
    }
    const std::pair<int, void (CEffectDlg::*)()> buttons[] = {
        {1199, &CEffectDlg::OnAddAction},     {1202, &CEffectDlg::OnRemoveAction},
        {1075, &CEffectDlg::OnSet},           {1077, &CEffectDlg::OnClose},
        {1196, &CEffectDlg::OnAddAnimation},  {1197, &CEffectDlg::OnRemoveAnimation},
        {1217, &CEffectDlg::OnSound},         {1205, &CEffectDlg::OnBrowse},
        {1305, &CEffectDlg::OnAddToVariable}, {1304, &CEffectDlg::OnDeleteFromVariable},
        {1300, &CEffectDlg::OnLoadVar},       {1301, &CEffectDlg::OnResetVar},
        {1263, &CEffectDlg::OnShortestItem},
    };
    for (const auto &b : buttons) {
        auto handler = b.second;
        connect(ControlAs<QAbstractButton>(b.first), &QAbstractButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    }
    const std::pair<int, void (CEffectDlg::*)()> edits[] = {
        {1203, &CEffectDlg::OnChangeMainData},
        {1248, &CEffectDlg::OnChangeTransformX},
        {1316, &CEffectDlg::OnChangeStartTime},
        {1302, &CEffectDlg::OnChangeRadius},
    };
    for (const auto &e : edits) {
        auto handler = e.second;
        connect(ControlAs<QLineEdit>(e.first), &QLineEdit::textEdited, this,
                [this, handler] { (this->*handler)(); });
    }
    const int skins[4] = {1320, 1106, 1113, 1134};
    for (int side = 0; side < 4; ++side)
        connect(ControlAs<QLineEdit>(skins[side]), &QLineEdit::textEdited, this,
                [this, side] { OnChangeSkin(side); });
    // The two condition groups: number, source attribute, source flag, source value, target
    // attribute, target flag, target value, "+", "-".
    const int groups[2][9] = {{1273, 1270, 1169, 1125, 1162, 1165, 1275, 1271, 1153},
                              {1274, 1167, 1177, 1130, 1171, 1175, 1118, 1272, 1157}};
    for (int g = 0; g < 2; ++g) {
        const int *ids = groups[g];
        connect(ControlAs<QComboBox>(ids[0]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionNumber(g); });
        connect(ControlAs<QComboBox>(ids[1]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionAttr(g, false); });
        connect(ControlAs<QComboBox>(ids[2]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionFlag(g, false); });
        connect(ControlAs<QLineEdit>(ids[3]), &QLineEdit::textEdited, this,
                [this, g] { OnChangeConditionValue(g, false); });
        connect(ControlAs<QComboBox>(ids[4]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionAttr(g, true); });
        connect(ControlAs<QComboBox>(ids[5]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionFlag(g, true); });
        connect(ControlAs<QLineEdit>(ids[6]), &QLineEdit::textEdited, this,
                [this, g] { OnChangeConditionValue(g, true); });
        connect(ControlAs<QAbstractButton>(ids[7]), &QAbstractButton::clicked, this,
                [this, g] { OnAddCondition(g); });
        connect(ControlAs<QAbstractButton>(ids[8]), &QAbstractButton::clicked, this,
                [this, g] { OnRemoveCondition(g); });
    }
}

bool CEffectDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    aliasDlg_.Create(this);
    OnInitDialog();
    hide();
    return true;
}

bool CEffectDlg::OnInitDialog() {
    Fill(1025, {L"Back", L"Character", L"NPC", L"Object", L"Dialog"});
    SetRow(1025, 0);
    Fill(1247, {L"Character", L"NPC", L"Object", L"NONE"});
    Fill(1251, {L"SpaceItem", L"ExplorerItem", L"ControllItem", L"VariableData"});
    for (int id : {1320, 1106, 1113, 1134}) {
        ControlAs<QLineEdit>(id)->setMaxLength(3);
        Show(id, false);
    }
    for (int id : {1282, 1284, 1288, 1289})
        Show(id, false);
    return true;
}

// ---- small helpers over the controls ----

QWidget *CEffectDlg::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

int CEffectDlg::Row(int id) const {
    if (auto *l = ControlAs<QListWidget>(id))
        return l->currentRow();
    if (auto *c = ControlAs<QComboBox>(id))
        return c->currentIndex();
    return -1;
}

std::wstring CEffectDlg::RowText(int id) const {
    if (auto *l = ControlAs<QListWidget>(id))
        return l->currentItem() ? l->currentItem()->text().toStdWString() : std::wstring();
    if (auto *c = ControlAs<QComboBox>(id))
        return c->currentIndex() >= 0 ? c->currentText().toStdWString() : std::wstring();
    return std::wstring();
}

void CEffectDlg::SetRow(int id, int row) {
    if (auto *l = ControlAs<QListWidget>(id)) {
        if (row < 0 || row >= l->count())
            l->setCurrentRow(-1);
        else
            l->setCurrentRow(row);
    } else if (auto *c = ControlAs<QComboBox>(id)) {
        c->setCurrentIndex(row < c->count() ? row : -1);
    }
}

void CEffectDlg::Fill(int id, const std::vector<std::wstring> &rows) {
    QStringList texts;
    for (const std::wstring &r : rows)
        texts << QString::fromStdWString(r);
    if (auto *l = ControlAs<QListWidget>(id)) {
        l->clear();
        l->addItems(texts);
    } else if (auto *c = ControlAs<QComboBox>(id)) {
        c->clear();
        c->addItems(texts);
        c->setCurrentIndex(-1);
    }
}

void CEffectDlg::SelectText(int id, const std::wstring &text) {
    const QString t = QString::fromStdWString(text);
    if (auto *l = ControlAs<QListWidget>(id)) {
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text() == t) {
                l->setCurrentRow(i);
                return;
            }
    } else if (auto *c = ControlAs<QComboBox>(id)) {
        const int i = c->findText(t, Qt::MatchExactly);
        if (i >= 0)
            c->setCurrentIndex(i);
    }
}

void CEffectDlg::Enable(int id, bool on) {
    if (QWidget *w = Control(id))
        w->setEnabled(on);
}

void CEffectDlg::Show(int id, bool on) {
    if (QWidget *w = Control(id))
        w->setVisible(on);
}

void CEffectDlg::SetText(int id, const std::wstring &text) {
    const QString t = QString::fromStdWString(text);
    if (auto *e = ControlAs<QLineEdit>(id))
        e->setText(t);
    else if (auto *l = ControlAs<QLabel>(id))
        l->setText(t);
    else if (auto *b = ControlAs<QAbstractButton>(id))
        b->setText(t);
}

std::wstring CEffectDlg::Text(int id) const {
    if (auto *e = ControlAs<QLineEdit>(id))
        return e->text().toStdWString();
    if (auto *l = ControlAs<QLabel>(id))
        return l->text().toStdWString();
    if (auto *b = ControlAs<QAbstractButton>(id))
        return b->text().toStdWString();
    return std::wstring();
}

void CEffectDlg::Message(const std::wstring &text) {
    EditorMessageBox(text);
}

// ---- what the dialog reads of the document ----

std::wstring CEffectDlg::Style() const {
    return owner_ ? owner_->StyleAlias : std::wstring();
}

std::wstring CEffectDlg::MeshPath(const std::wstring &file) const {
    return FormatText(L"Resource\\%s\\Mesh\\%s", Sz(Style()), Sz(file));
}

const OwnedList<LibraryEntry> *CEffectDlg::Section(int which) const {
    if (!owner_)
        return nullptr;
    switch (which) {
    case 0:
        return &owner_->Library.Ani;
    case 1:
        return &owner_->Library.Obj;
    case 2:
        return &owner_->Library.Par;
    default:
        return &owner_->Library.Texture;
    }
}

std::vector<ItemRecord *> CEffectDlg::SpaceItems(int category) const {
    std::vector<ItemRecord *> out;
    if (!owner_ || category < 0 || category > 4)
        return out;
    for (ItemRecord *item : *owner_->SpaceItemLists[category])
        if (item->SpaceItem)
            out.push_back(item);
    return out;
}

ItemRecord *CEffectDlg::SpaceItemAt(int category, int row) const {
    const std::vector<ItemRecord *> items = SpaceItems(category);
    return row >= 0 && row < static_cast<int>(items.size()) ? items[row] : nullptr;
}

ItemRecord *CEffectDlg::AliasRowItem() const {
    return SpaceItemAt(Row(1025), Row(1021));
}

ItemRecord *CEffectDlg::ExplorerEntry(int kind, int row) const {
    if (!owner_ || kind < 1 || kind > 3)
        return nullptr;
    const OwnedList<ItemRecord> &list = *owner_->ExplorerLists[kind];
    return row >= 0 && row < list.GetSize() ? list[row] : nullptr;
}

int CEffectDlg::TypeComboKind() const {
    const int row = Row(1247);
    return row >= 0 && row <= 2 ? row + 1 : -1;
}

std::vector<std::wstring> CEffectDlg::SpeciesAttributes(int kind, const std::wstring &species) const {
    std::vector<std::wstring> out;
    if (!speciesSets_ || kind < 1 || kind > 3 || kind > speciesSets_->GetSize())
        return out;
    for (const SpeciesInfo *s : *speciesSets_->GetAt(kind - 1))
        if (s->Alias == species)
            for (const SpeciesAttr *a : s->Attrs)
                out.push_back(a->Alias);
    return out;
}

std::vector<std::wstring> CEffectDlg::AppAttributes(bool everyEntry) const {
    std::vector<std::wstring> out;
    if (!appSet_ || appSet_->IsEmpty())
        return out;
    for (const SpeciesInfo *s : *appSet_->GetAt(0)) {
        for (const SpeciesAttr *a : s->Attrs)
            out.push_back(a->Alias);
        if (!everyEntry)
            break;
    }
    return out;
}

AnimationRecord *CEffectDlg::Animation() const {
    if (!working_)
        return nullptr;
    const int row = Row(1195);
    return row >= 0 && row < working_->Animations.GetSize() ? working_->Animations[row] : nullptr;
}

bool CEffectDlg::IsFirstAnimation() const {
    return Row(1195) == 0;
}

bool CEffectDlg::SourceIsActorItem() const {
    return sourceItem_ && sourceItem_->Category >= 1 && sourceItem_->Category <= 3;
}

// ---- opening ----

void CEffectDlg::SetSourceItem(ItemRecord *item, CtrlRecord *ctrl, OwnedList<OwnedList<SpeciesInfo>> *appSet,
                               OwnedList<OwnedList<SpeciesInfo>> *speciesSets, const std::wstring &typeText) {
    appSet_ = appSet;
    speciesSets_ = speciesSets;
    sourceItem_ = item;
    sourceCtrl_ = ctrl;
    actorEvent_ = false;
    // The App has no alias, even when the Back item stands selected for it.
    if (item && item->Category == 4 && ctrl)
        SetText(1193, ctrl->Alias);
    else
        SetText(1193, item && typeText != L"App" ? item->Alias : std::wstring());
    SetText(1192, typeText);
    for (int id : {1025, 1021, 1024, 1016, 1283, 1287, 1199, 1202, 1300, 1301, 1305, 1304})
        Enable(id, true);
}

void CEffectDlg::SetAnimationRow(int row) {
    auto *combo = ControlAs<QComboBox>(1195);
    if (row >= 0 && row < combo->count()) {
        combo->setCurrentIndex(row);
        OnSelchangeAnimation();
    }
}

void CEffectDlg::LoadEvent(int eventId, const EventRecord *existing, const std::wstring &flag,
                           const std::wstring &style, int sourceId, int parentId, const std::wstring &key,
                           const std::wstring &alt) {
    if (!owner_)
        return;
    EventSource source{eventId, flag, style, sourceId, parentId, key, alt};
    LoadedEvent loaded = rw::LoadEvent(source, existing, sourceItem_, *owner_);
    working_ = std::move(loaded.Working);
    actorEvent_ = IsActorEvent(flag);
    sourceKind_ = loaded.SourceKind;
    sourceIndex_ = loaded.SourceIndex;
    SelectText(1251, working_->Animations[0]->ParamSource);
    ShowAction();
    OnSelchangeAnimation();
    StoreDataType();
    setWindowTitle(QString::fromStdWString(FormatText(L"Action [%s]", Sz(flag))));
}

void CEffectDlg::FillNextActionList(int initialRow) {
    FillNextActionLines(initialRow, true);
    if (!working_ || !owner_)
        return;
    BuildActionChain(chain_, owner_->EventList, *working_);
    current_ = 0;
    FillActionList();
    RecomputeLoadSpace();
}

void CEffectDlg::RefreshNextActionList() {
    FillNextActionLines(-1, false);
    FillActionList();
}

void CEffectDlg::FillNextActionLines(int initialRow, bool withInitial) {
    auto *list = ControlAs<QListWidget>(1215);
    list->clear();
    if (!owner_ || !working_)
        return;
    int selected = -1;
    const std::vector<const EventRecord *> top = TopLevelEvents(owner_->EventList);
    for (size_t i = 0; i < top.size(); ++i) {
        list->addItem(QString::fromStdWString(NextActionLine(*top[i], *owner_)));
        if (top[i]->Id == working_->LinkEvent)
            selected = static_cast<int>(i);
    }
    if (selected < 0 && withInitial && initialRow >= 0 && initialRow < list->count())
        selected = initialRow;
    if (selected < 0) {
        // The Action's own event, not in the document yet.
        list->addItem(QString::fromStdWString(NextActionLine(*working_, *owner_)));
        selected = list->count() - 1;
    }
    list->setCurrentRow(selected);
}

void CEffectDlg::FillActionList() {
    auto *list = ControlAs<QListWidget>(1287);
    list->clear();
    for (int i = 0; i < chain_.GetSize(); ++i) {
        list->addItem(QString::fromStdWString(FormatText(L"Action %d", i + 1)));
        chain_[i]->SubId = i + 1;
    }
    if (current_ >= 0 && current_ < list->count())
        list->setCurrentRow(current_);
}

void CEffectDlg::RecomputeLoadSpace() {
    loadSpace_ = working_ && ChainHasLoadSpace(chain_, current_, *working_);
}

void CEffectDlg::ShowAction() {
    if (!working_)
        return;
    SetText(1302, FormatText(L"%g", double(working_->Radius)));
    std::vector<std::wstring> rows;
    for (int i = 1; i <= working_->Animations.GetSize(); ++i)
        rows.push_back(FormatText(L"Animation %d", i));
    Fill(1195, rows);
    SetRow(1195, 0);
    AnimationRecord *first = working_->Animations.IsEmpty() ? nullptr : working_->Animations[0];
    if (!first)
        return;
    Fill(1016, CommandTable(CommandTableOf(first->TargetStyle)));
    SelectText(1016, first->Method);
    PositionAnimationLists();
    OnSelchangeCommand();
}

void CEffectDlg::PositionAnimationLists() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    auto *bone = ControlAs<QListWidget>(1028);
    if (a->BoneListIndex >= 0)
        SetRow(1028, a->BoneListIndex);
    else if (a->CharacterAniUrl == L"SKIP")
        SetRow(1028, bone->count() - 1);
    else if (a->CharacterAniUrl == L"NONE")
        SetRow(1028, bone->count() - 2);
    // The Bone combo: the Ani entry of that mesh path, else "SKIP" or "NONE".
    auto *combo = ControlAs<QComboBox>(1245);
    int row = -1;
    if (const OwnedList<LibraryEntry> *ani = Section(0))
        for (int i = 0; i < ani->GetSize(); ++i)
            if (MeshPath(ani->GetAt(i)->File) == a->BoneAniParam)
                row = i;
    if (row < 0 && combo->count() >= 2)
        row = a->BoneAniParam == L"SKIP"                              ? combo->count() - 1
              : a->BoneAniParam == L"NONE" || a->BoneAniParam.empty() ? combo->count() - 2
                                                                      : -1;
    SetRow(1245, row);
    if (a->TransformListIndex >= 0)
        SetRow(1018, a->TransformListIndex);
}

void CEffectDlg::OnSelchangeAnimation() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    SetText(1203, a->MainParam);
    SetText(1320, FormatText(L"%d", a->SkinLeft));
    SetText(1106, FormatText(L"%d", a->SkinTop));
    SetText(1113, FormatText(L"%d", a->SkinRight));
    SetText(1134, FormatText(L"%d", a->SkinBottom));
    SelectText(1246, a->SubParam);
    SelectText(1251, a->ParamSource);
    int type = 0;
    if (a->TargetStyle == L"Character")
        type = 1;
    else if (a->TargetStyle == L"NPC")
        type = 2;
    else if (a->TargetStyle == L"Object")
        type = 3;
    else if (a->TargetStyle == L"Dialog" || a->TargetStyle == L"Ctrl")
        type = 4;
    SetRow(1025, type);
    int preferred = -1;
    if (type == 4) {
        const int dialogId = a->TargetStyle == L"Ctrl" ? a->ParentId : a->TargetId;
        const std::vector<ItemRecord *> dialogs = SpaceItems(4);
        for (size_t i = 0; i < dialogs.size(); ++i)
            if (dialogs[i]->Id == dialogId)
                preferred = static_cast<int>(i);
    }
    if (IsAttributeCommand(a->Method))
        SetText(1248, FormatText(L"%d", a->AttrValue));
    else
        SetText(1248, FormatText(L"%g", double(a->TransformX)));
    FillTargetLists(preferred);
    FillAttrAliasList();
    RefreshSuccessGroup();
}

void CEffectDlg::FillTargetLists(int preferredRow) {
    AnimationRecord *a = Animation();
    const int category = std::max(0, Row(1025));
    // 1: the space's items of the Type list's category.
    const std::vector<ItemRecord *> items = SpaceItems(category);
    std::vector<std::wstring> rows;
    for (const ItemRecord *item : items)
        rows.push_back(category <= 3 ? FormatText(L"%s [ %s ]", Sz(item->Alias), Sz(item->Species))
                                     : item->Alias);
    if (rows.empty())
        rows.push_back(L"NONE");
    const int kept = preferredRow >= 0 ? preferredRow : Row(1021);
    Fill(1021, rows);
    SetRow(1021, kept);
    std::vector<std::wstring> ctrls{L"NONE"};
    if (const ItemRecord *item = SpaceItemAt(category, Row(1021)))
        for (const CtrlRecord *c : item->Ctrls)
            ctrls.push_back(c->Alias);
    Fill(1024, ctrls);
    if (!a)
        return;
    // 2: the Animation's target.
    const bool ctrlTarget = a->TargetStyle == L"Ctrl";
    const int targetId = ctrlTarget ? a->ParentId : a->TargetId;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->Id == targetId)
            SetRow(1021, static_cast<int>(i));
    if (ctrlTarget) {
        int row = 0;
        if (const ItemRecord *dialog = SpaceItemAt(category, Row(1021))) {
            ctrls.assign(1, L"NONE");
            for (const CtrlRecord *c : dialog->Ctrls)
                ctrls.push_back(c->Alias);
            Fill(1024, ctrls);
            for (int i = 0; i < dialog->Ctrls.GetSize(); ++i)
                if (dialog->Ctrls[i]->Id == a->TargetId)
                    row = i + 1;
        }
        SetRow(1024, row);
    } else {
        SetRow(1024, 0);
    }
    SetText(1204, a->MediaUrl);
    // 3: the animation lists and the commands.
    const auto aliases = [this](int which, bool skip) {
        std::vector<std::wstring> out;
        if (const OwnedList<LibraryEntry> *s = Section(which))
            for (const LibraryEntry *e : *s)
                out.push_back(e->Alias);
        out.push_back(L"NONE");
        if (skip)
            out.push_back(L"SKIP");
        return out;
    };
    Fill(1028, aliases(0, true));
    Fill(1018, aliases(1, false));
    Fill(1081, aliases(2, false));
    Fill(1084, aliases(3, false));
    for (int id : {1028, 1018, 1081, 1084})
        SetRow(id, 0);
    Fill(1016, CommandTable(ctrlTarget ? 5 : category));
    SelectText(1016, a->Method);
    if (Row(1016) < 0 || RowText(1016) != a->Method)
        SetRow(1016, 0);
    a->Method = RowText(1016);
    PositionAnimationLists();
    if (a->TargetStyle == L"Dialog" || ctrlTarget) {
        SetRow(1028, ControlAs<QListWidget>(1028)->count() - 2);
        SetRow(1018, ControlAs<QListWidget>(1018)->count() - 1);
    }
    // 4: particle and texture animations by their paths.
    const auto byPath = [this](int id, int which, const wchar_t *folder, const std::wstring &url) {
        auto *list = ControlAs<QListWidget>(id);
        SetRow(id, list->count() - 1);
        if (const OwnedList<LibraryEntry> *s = Section(which))
            for (int i = 0; i < s->GetSize(); ++i)
                if (FormatText(L"Resource\\%s\\%s\\%s", Sz(Style()), folder, Sz(s->GetAt(i)->File)) == url)
                    SetRow(id, i);
    };
    byPath(1081, 2, L"Particle", a->ParticleUrl);
    byPath(1084, 3, L"Texture", a->TextureUrl);
    // 5: one LoadSpace per Action.
    for (const AnimationRecord *other : working_->Animations)
        if (other != a && other->Method == L"LoadSpace") {
            auto *list = ControlAs<QListWidget>(1016);
            for (int i = list->count() - 1; i >= 0; --i)
                if (list->item(i)->text() == QStringLiteral("LoadSpace"))
                    delete list->takeItem(i);
            break;
        }
    // 6: the Bone combo.
    Fill(1245, aliases(0, true));
    PositionAnimationLists();
    // 7: the kind and species of an explorer target.
    SetRow(1247, 3);
    const int kind = a->TargetType == L"Character" ? 1
                     : a->TargetType == L"NPC"     ? 2
                     : a->TargetType == L"Object"  ? 3
                                                   : -1;
    if (kind > 0) {
        SetRow(1247, kind - 1);
        std::vector<std::wstring> species;
        if (owner_)
            for (const ItemRecord *e : *owner_->ExplorerLists[kind])
                species.push_back(e->Alias);
        species.push_back(L"All Species");
        Fill(1246, species);
        SelectText(1246, a->SubParam);
        if (Row(1246) < 0)
            SetRow(1246, static_cast<int>(species.size()) - 1);
    } else {
        Fill(1246, {});
    }
    // 8: the rest of the Animation's display.
    StoreDataType();
    FillAttributeList();
    if (IsFirstAnimation())
        RefreshConditionGroups();
    FillVariableList();
    ControlAs<QCheckBox>(1263)->setChecked(a->SelectType);
    RecomputeLoadSpace();
}

void CEffectDlg::OnSelchangeAction() {
    if (current_ < 0 || !working_)
        return;
    const int row = Row(1287);
    if (row < 0 || row >= chain_.GetSize())
        return;
    *chain_[current_] = *working_;
    current_ = row;
    *working_ = *chain_[current_];
    ShowAction();
    OnSelchangeAnimation();
    StoreDataType();
    RefreshNextActionList();
    FillTargetLists(-1);
    working_->SentAnimationCount = working_->Animations.GetSize();
}

void CEffectDlg::OnClose() {
    hide();
    if (owner_) {
        owner_->EnableControl(IDC_EXECUTE, true);
        owner_->EnableControl(IDC_RESOURCE_BUTTON, true);
    }
    working_.reset();
    Fill(1195, {});
}

void CEffectDlg::ForgetSource() {
    sourceItem_ = nullptr;
    sourceCtrl_ = nullptr;
    actorEvent_ = false;
    if (isVisible())
        OnClose();
}

void CEffectDlg::reject() {
    hide();
    if (owner_) {
        owner_->EnableControl(IDC_EXECUTE, true);
        owner_->EnableControl(IDC_RESOURCE_BUTTON, true);
    }
}
