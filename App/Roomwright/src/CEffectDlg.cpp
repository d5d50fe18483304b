// The action editor's window: its controls, opening and filling, and moving between Actions and
// Animations. The commands and parameters are in EffectParameters.cpp, the conditions and chain
// fields in EffectConditions.cpp, the commit, chain editing and variables in EffectCommit.cpp.
#include "CEffectDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "ActionEditing.h"
#include "CRoomwrightDlg.h"
#include "ControlTable.h"
#include "EditorMessage.h"
#include "EffectIds.h"
#include "FormatText.h"
#include "DialogUnits.h"
#include "vocab/ParamSources.h"
#include "vocab/ActionMethods.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

using namespace rw;

namespace {

// The controls at their rectangles, in pixels of the 8-point dialog font; ids 0 are captions without data.
const CtlSpec kControls[] = {
    {0, CtlKind::Group, "Action", 5, 30, 290, 460},
    {0, CtlKind::Group, "AnimationTarget", 300, 5, 300, 485},
    {0, CtlKind::Group, "Animation File", 605, 5, 300, 215},
    {0, CtlKind::Group, "Animation Data", 605, 222, 300, 268},
    {0, CtlKind::Group, "Action Start Condition", 5, 495, 450, 140},
    {0, CtlKind::Group, "Action Sucess Condition", 460, 495, 445, 140},
    {0, CtlKind::Static, "Type:", 10, 8, 36, 16},
    {IDC_EFFECT_TYPE, CtlKind::Static, "", 48, 8, 100, 16},
    {0, CtlKind::Static, "Alias:", 152, 8, 36, 16},
    {IDC_EFFECT_ALIAS, CtlKind::Static, "", 190, 8, 105, 16},
    {IDC_ACTION_LIST, CtlKind::List, "", 15, 50, 200, 150},
    {IDC_ADD_ACTION, CtlKind::Button, "+", 220, 50, 30, 22},
    {IDC_REMOVE_ACTION, CtlKind::Button, "-", 255, 50, 30, 22},
    {0, CtlKind::Static, "NextAction", 15, 210, 100, 16},
    {IDC_NEXT_ACTION_LIST, CtlKind::List, "", 15, 228, 270, 200},
    {IDC_EFFECT_SET, CtlKind::Button, "Set", 15, 440, 80, 24},
    {IDC_EFFECT_CLOSE, CtlKind::Button, "Close", 100, 440, 80, 24},
    {IDC_ANIMATION_COMBO, CtlKind::DropList, "", 310, 25, 180, 22},
    {IDC_ADD_ANIMATION, CtlKind::Button, "+", 495, 25, 30, 22},
    {IDC_REMOVE_ANIMATION, CtlKind::Button, "-", 530, 25, 30, 22},
    {0, CtlKind::Static, "Type", 310, 55, 80, 16},
    {IDC_TARGET_TYPE_LIST, CtlKind::List, "", 310, 72, 90, 95},
    {0, CtlKind::Static, "Alias", 405, 55, 80, 16},
    {IDC_TARGET_ALIAS_LIST, CtlKind::List, "", 405, 72, 185, 95},
    {0, CtlKind::Static, "CtrlItem", 310, 172, 80, 16},
    {IDC_CTRL_ITEM_LIST, CtlKind::List, "", 310, 190, 280, 60},
    {0, CtlKind::Static, "Command", 310, 255, 80, 16},
    {IDC_COMMAND_LIST, CtlKind::List, "", 310, 272, 280, 210},
    {0, CtlKind::Static, "BoneAnimation", 615, 22, 130, 16},
    {IDC_BONE_ANIMATION_LIST, CtlKind::List, "", 615, 38, 135, 70},
    {0, CtlKind::Static, "TransformAnimation", 755, 22, 140, 16},
    {IDC_TRANSFORM_ANIMATION_LIST, CtlKind::List, "", 755, 38, 140, 70},
    {0, CtlKind::Static, "ParticleAnimation", 615, 112, 130, 16},
    {IDC_PARTICLE_LIST, CtlKind::List, "", 615, 128, 135, 55},
    {0, CtlKind::Static, "TextureAnimation", 755, 112, 140, 16},
    {IDC_TEXTURE_LIST, CtlKind::List, "", 755, 128, 140, 55},
    {IDC_SOUND_FILE, CtlKind::Edit, "", 615, 190, 200, 22},
    {IDC_SOUND, CtlKind::Button, "Sound", 820, 190, 75, 22},
    {IDC_MAIN_DATA_CAPTION, CtlKind::Static, "Main Data", 615, 241, 72, 16},
    {IDC_MAIN_DATA, CtlKind::Edit, "", 690, 238, 130, 22},
    {IDC_BROWSE, CtlKind::Button, "Browse", 825, 238, 70, 22},
    {IDC_ATTR_ALIAS_COMBO, CtlKind::DropList, "", 690, 238, 130, 22},
    {IDC_ATTR_COMBO, CtlKind::DropList, "", 690, 264, 205, 22},
    {IDC_TRANSFORMX_CAPTION, CtlKind::Static, "TransformX", 615, 293, 72, 16},
    {IDC_TRANSFORMX, CtlKind::Edit, "", 690, 290, 80, 22},
    {IDC_SKIN_LEFT_CAPTION, CtlKind::Static, "Left", 615, 293, 30, 16},
    {IDC_SKIN_LEFT, CtlKind::Edit, "", 645, 290, 35, 22},
    {IDC_SKIN_TOP_CAPTION, CtlKind::Static, "Top", 685, 293, 28, 16},
    {IDC_SKIN_TOP, CtlKind::Edit, "", 713, 290, 35, 22},
    {IDC_SKIN_RIGHT_CAPTION, CtlKind::Static, "Right", 752, 293, 32, 16},
    {IDC_SKIN_RIGHT, CtlKind::Edit, "", 785, 290, 35, 22},
    {IDC_SKIN_BOTTOM_CAPTION, CtlKind::Static, "Bottom", 824, 293, 38, 16},
    {IDC_SKIN_BOTTOM, CtlKind::Edit, "", 862, 290, 35, 22},
    {0, CtlKind::Static, "DataType", 615, 318, 100, 16},
    {IDC_DATA_TYPE_LIST, CtlKind::List, "", 615, 334, 100, 70},
    {0, CtlKind::Static, "Type", 720, 318, 80, 16},
    {IDC_PARAM_TYPE_COMBO, CtlKind::DropList, "", 720, 334, 85, 22},
    {0, CtlKind::Static, "Species", 810, 318, 80, 16},
    {IDC_SPECIES_COMBO, CtlKind::DropList, "", 810, 334, 85, 22},
    {0, CtlKind::Static, "Bone", 720, 360, 80, 16},
    {IDC_BONE_COMBO, CtlKind::DropList, "", 720, 376, 175, 22},
    {0, CtlKind::Static, "Variable", 615, 408, 100, 16},
    {IDC_VARIABLE_LIST, CtlKind::List, "", 615, 424, 100, 60},
    {IDC_ADD_TO_VARIABLE, CtlKind::Button, "Add To Variable", 720, 404, 115, 20},
    {IDC_DELETE_FROM_VARIABLE, CtlKind::Button, "Delete From Variable", 720, 426, 115, 20},
    {IDC_LOAD_VAR, CtlKind::Button, "LoadVar", 840, 404, 55, 20},
    {IDC_RESET_VAR, CtlKind::Button, "ResetVar", 840, 426, 55, 20},
    {IDC_SHORTEST_ITEM, CtlKind::Check, "ShortestItem", 720, 448, 100, 18},
    {0, CtlKind::Static, "StartTime", 720, 468, 66, 16},
    {IDC_START_TIME, CtlKind::Edit, "", 790, 465, 105, 20},
    {IDC_START_NUMBER, CtlKind::DropList, "", 15, 515, 100, 22},
    {IDC_START_SOURCE_ATTR, CtlKind::DropList, "", 15, 545, 140, 22},
    {IDC_START_SOURCE_FLAG, CtlKind::DropList, "", 160, 545, 60, 22},
    {IDC_START_SOURCE_VALUE, CtlKind::Edit, "", 225, 545, 60, 22},
    {IDC_START_TARGET_ATTR, CtlKind::DropList, "", 15, 575, 140, 22},
    {IDC_START_TARGET_FLAG, CtlKind::DropList, "", 160, 575, 60, 22},
    {IDC_START_TARGET_VALUE, CtlKind::Edit, "", 225, 575, 60, 22},
    {IDC_START_ADD, CtlKind::Button, "+", 300, 515, 30, 22},
    {IDC_START_REMOVE, CtlKind::Button, "-", 335, 515, 30, 22},
    {IDC_SUCCESS_NUMBER, CtlKind::DropList, "", 470, 515, 100, 22},
    {IDC_SUCCESS_SOURCE_ATTR, CtlKind::DropList, "", 470, 545, 140, 22},
    {IDC_SUCCESS_SOURCE_FLAG, CtlKind::DropList, "", 615, 545, 60, 22},
    {IDC_SUCCESS_SOURCE_VALUE, CtlKind::Edit, "", 680, 545, 60, 22},
    {IDC_SUCCESS_TARGET_ATTR, CtlKind::DropList, "", 470, 575, 140, 22},
    {IDC_SUCCESS_TARGET_FLAG, CtlKind::DropList, "", 615, 575, 60, 22},
    {IDC_SUCCESS_TARGET_VALUE, CtlKind::Edit, "", 680, 575, 60, 22},
    {IDC_SUCCESS_ADD, CtlKind::Button, "+", 755, 515, 30, 22},
    {IDC_SUCCESS_REMOVE, CtlKind::Button, "-", 790, 515, 30, 22},
    {0, CtlKind::Static, "Actor Distance", 755, 548, 100, 16},
    {IDC_ACTOR_DISTANCE, CtlKind::Edit, "", 755, 575, 100, 22},
};

} // namespace

// The order matters: ConnectControls looks its widgets up in the map that BuildControls fills, and
// the final layout works on the finished set of controls.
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
    controls_ = BuildControlTable(this, kControls);
    // The sound file box is for display; FillTargetLists writes the Animation's MediaUrl into it.
    ControlAs<QLineEdit>(IDC_SOUND_FILE)->setEnabled(false);
}

// Binds the widgets to their handlers through itemClicked, activated, textEdited and clicked,
// which Qt emits for user actions and not when code changes a row or a text. Filling the window
// therefore never triggers a handler by accident, and code that wants a handler's effect after
// setting a row has to call it itself, as SetAnimationRow does.
void CEffectDlg::ConnectControls() {
    const std::pair<int, void (CEffectDlg::*)()> lists[] = {
        {IDC_ACTION_LIST, &CEffectDlg::OnSelchangeAction},
        {IDC_NEXT_ACTION_LIST, &CEffectDlg::OnSelchangeNextAction},
        {IDC_TARGET_TYPE_LIST, &CEffectDlg::OnSelchangeType},
        {IDC_TARGET_ALIAS_LIST, &CEffectDlg::OnSelchangeAlias},
        {IDC_CTRL_ITEM_LIST, &CEffectDlg::OnSelchangeCtrlItem},
        {IDC_COMMAND_LIST, &CEffectDlg::OnSelchangeCommand},
        {IDC_BONE_ANIMATION_LIST, &CEffectDlg::OnSelchangeCommand},
        {IDC_TRANSFORM_ANIMATION_LIST, &CEffectDlg::OnSelchangeCommand},
        {IDC_PARTICLE_LIST, &CEffectDlg::OnSelchangeParticle},
        {IDC_TEXTURE_LIST, &CEffectDlg::OnSelchangeTexture},
        {IDC_DATA_TYPE_LIST, &CEffectDlg::OnSelchangeDataType},
        {IDC_VARIABLE_LIST, &CEffectDlg::OnSelchangeVariable},
    };
    for (const auto &l : lists) {
        // The member pointer is copied into the lambda, because the table it comes from is gone
        // when this method returns.
        auto handler = l.second;
        connect(ControlAs<QListWidget>(l.first), &QListWidget::itemClicked, this,
                [this, handler] { (this->*handler)(); });
    }
    const std::pair<int, void (CEffectDlg::*)()> combos[] = {
        {IDC_ANIMATION_COMBO, &CEffectDlg::OnSelchangeAnimation},
        {IDC_ATTR_ALIAS_COMBO, &CEffectDlg::OnSelchangeAttrAlias},
        {IDC_ATTR_COMBO, &CEffectDlg::OnSelchangeAttr},
        {IDC_PARAM_TYPE_COMBO, &CEffectDlg::OnSelchangeTypeCombo},
        {IDC_SPECIES_COMBO, &CEffectDlg::OnSelchangeSpecies},
        {IDC_BONE_COMBO, &CEffectDlg::OnSelchangeBone},
    };
    for (const auto &c : combos) {
        auto handler = c.second;
        connect(ControlAs<QComboBox>(c.first), &QComboBox::activated, this,
                [this, handler] { (this->*handler)(); });
    }
    const std::pair<int, void (CEffectDlg::*)()> buttons[] = {
        {IDC_ADD_ACTION, &CEffectDlg::OnAddAction},
        {IDC_REMOVE_ACTION, &CEffectDlg::OnRemoveAction},
        {IDC_EFFECT_SET, &CEffectDlg::OnSet},
        {IDC_EFFECT_CLOSE, &CEffectDlg::OnClose},
        {IDC_ADD_ANIMATION, &CEffectDlg::OnAddAnimation},
        {IDC_REMOVE_ANIMATION, &CEffectDlg::OnRemoveAnimation},
        {IDC_SOUND, &CEffectDlg::OnSound},
        {IDC_BROWSE, &CEffectDlg::OnBrowse},
        {IDC_ADD_TO_VARIABLE, &CEffectDlg::OnAddToVariable},
        {IDC_DELETE_FROM_VARIABLE, &CEffectDlg::OnDeleteFromVariable},
        {IDC_LOAD_VAR, &CEffectDlg::OnLoadVar},
        {IDC_RESET_VAR, &CEffectDlg::OnResetVar},
        {IDC_SHORTEST_ITEM, &CEffectDlg::OnShortestItem},
    };
    for (const auto &b : buttons) {
        auto handler = b.second;
        connect(ControlAs<QAbstractButton>(b.first), &QAbstractButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    }
    // These handlers run on each edit by the user, while SetText on the same boxes leaves them
    // silent.
    const std::pair<int, void (CEffectDlg::*)()> edits[] = {
        {IDC_MAIN_DATA, &CEffectDlg::OnChangeMainData},
        {IDC_TRANSFORMX, &CEffectDlg::OnChangeTransformX},
        {IDC_START_TIME, &CEffectDlg::OnChangeStartTime},
        {IDC_ACTOR_DISTANCE, &CEffectDlg::OnChangeRadius},
    };
    for (const auto &e : edits) {
        auto handler = e.second;
        connect(ControlAs<QLineEdit>(e.first), &QLineEdit::textEdited, this,
                [this, handler] { (this->*handler)(); });
    }
    // The position in this array is the side number passed to OnChangeSkin: 0 left, 1 top, 2
    // right, 3 bottom.
    const int skins[4] = {IDC_SKIN_LEFT, IDC_SKIN_TOP, IDC_SKIN_RIGHT, IDC_SKIN_BOTTOM};
    for (int side = 0; side < 4; ++side)
        connect(ControlAs<QLineEdit>(skins[side]), &QLineEdit::textEdited, this,
                [this, side] { OnChangeSkin(side); });
    // Both condition groups share one set of handlers. The captured g says which group was used,
    // and the bool tells the source half (false) from the target half (true).
    for (int g = 0; g < 2; ++g) {
        const int *ids = kConditionGroupIds[g];
        connect(ControlAs<QComboBox>(ids[kConditionNumber]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionNumber(g); });
        connect(ControlAs<QComboBox>(ids[kConditionSourceAttr]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionAttr(g, false); });
        connect(ControlAs<QComboBox>(ids[kConditionSourceFlag]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionFlag(g, false); });
        connect(ControlAs<QLineEdit>(ids[kConditionSourceValue]), &QLineEdit::textEdited, this,
                [this, g] { OnChangeConditionValue(g, false); });
        connect(ControlAs<QComboBox>(ids[kConditionTargetAttr]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionAttr(g, true); });
        connect(ControlAs<QComboBox>(ids[kConditionTargetFlag]), &QComboBox::activated, this,
                [this, g] { OnSelchangeConditionFlag(g, true); });
        connect(ControlAs<QLineEdit>(ids[kConditionTargetValue]), &QLineEdit::textEdited, this,
                [this, g] { OnChangeConditionValue(g, true); });
        connect(ControlAs<QAbstractButton>(ids[kConditionAdd]), &QAbstractButton::clicked, this,
                [this, g] { OnAddCondition(g); });
        connect(ControlAs<QAbstractButton>(ids[kConditionRemove]), &QAbstractButton::clicked, this,
                [this, g] { OnRemoveCondition(g); });
    }
}

// The owner is stored first, since the methods that read the document return empty results without
// it. OnInitDialog is called by hand here, after the constructor has built the controls it fills.
bool CEffectDlg::Create(CRoomwrightDlg *owner) {
    owner_ = owner;
    // Passing the flags along with Qt::Dialog keeps this a separate window; setParent with the
    // owner alone would turn it into a child widget inside the owner.
    setParent(owner, windowFlags() | Qt::Dialog);
    aliasDlg_.Create(this);
    OnInitDialog();
    hide();
    return true;
}

bool CEffectDlg::OnInitDialog() {
    // The target types are the kinds Back to Dialog at the rows of their codes; the parameter
    // types the actor kinds and none.
    std::vector<std::wstring> targetTypes, paramTypes;
    // AliasRowItem and FillTargetLists turn a row of this list straight back into a kind with
    // KindOfCode, so the words must stay in code order without gaps. Sorting or filtering the list
    // further would make a row stand for the wrong kind.
    for (const sc::vocab::ItemKindRow &row : sc::vocab::kItemKinds)
        if (IsItemCategory(row.kind))
            targetTypes.emplace_back(row.word);
    for (ItemKind k : sc::vocab::kActorKinds)
        paramTypes.emplace_back(sc::vocab::KindWord(k));
    // This entry comes after the actor kinds. FillTargetLists selects it by the fixed row 3, which
    // holds as long as there are three actor kinds; adding a kind means changing that number too.
    paramTypes.emplace_back(L"NONE");
    Fill(IDC_TARGET_TYPE_LIST, targetTypes);
    SetRow(IDC_TARGET_TYPE_LIST, 0);
    Fill(IDC_PARAM_TYPE_COMBO, paramTypes);
    std::vector<std::wstring> dataTypes;
    for (const sc::vocab::ParamSourceRow &row : sc::vocab::kParamSources)
        dataTypes.emplace_back(row.word);
    Fill(IDC_DATA_TYPE_LIST, dataTypes);
    // The four skin boxes take up to three characters, so 999 is the largest value that can be
    // typed. They start hidden because they occupy the same line of the window as the TransformX
    // box.
    for (int id : {IDC_SKIN_LEFT, IDC_SKIN_TOP, IDC_SKIN_RIGHT, IDC_SKIN_BOTTOM}) {
        ControlAs<QLineEdit>(id)->setMaxLength(3);
        Show(id, false);
    }
    for (int id :
         {IDC_SKIN_LEFT_CAPTION, IDC_SKIN_TOP_CAPTION, IDC_SKIN_RIGHT_CAPTION, IDC_SKIN_BOTTOM_CAPTION})
        Show(id, false);
    return true;
}

// ---- small helpers over the controls ----

QWidget *CEffectDlg::Control(int id) const {
    // An unknown id gives null instead of failing, and Enable and Show depend on that to do
    // nothing for such an id.
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Gives -1 both when nothing is selected and when the id is neither a list nor a combo, so callers
// need one check for the two cases.
int CEffectDlg::Row(int id) const {
    if (auto *l = ControlAs<QListWidget>(id))
        return l->currentRow();
    if (auto *c = ControlAs<QComboBox>(id))
        return c->currentIndex();
    return -1;
}

// An empty string can mean no selection or a selected row without text; use Row where the
// difference matters.
std::wstring CEffectDlg::RowText(int id) const {
    if (auto *l = ControlAs<QListWidget>(id))
        return l->currentItem() ? l->currentItem()->text().toStdWString() : std::wstring();
    if (auto *c = ControlAs<QComboBox>(id))
        return c->currentIndex() >= 0 ? c->currentText().toStdWString() : std::wstring();
    return std::wstring();
}

// A row past the end clears the selection instead of keeping the old one: row 5 in a list of 3
// leaves nothing selected. The handler of the control does not run.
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

// Replaces the rows and drops the selection, so a caller that wants to keep the current row has to
// read it before the call and set it again afterwards.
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
        // A combo picks its first item by itself when items are added to an empty one; this brings
        // it back to no selection, in line with the lists.
        c->setCurrentIndex(-1);
    }
}

// Selects the first row whose text is equal to the given one. Without a match the earlier
// selection stays, so a caller must check the row itself if the text may be missing; after Fill a
// miss shows as row -1.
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

// The widget's class decides which setter is used; check boxes count as buttons here. Setting an
// edit this way does not emit textEdited, so no change handler runs.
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

// Builds the stored form of a mesh path: style "A" and file "b.x" give "Resource\A\Mesh\b.x".
// PositionAnimationLists compares the result with BoneAniParam character by character, so a change
// of format would stop stored paths from being found.
std::wstring CEffectDlg::MeshPath(const std::wstring &file) const {
    return FormatText(L"Resource\\%s\\Mesh\\%s", Sz(Style()), Sz(file));
}

// Maps the numbers that FillTargetLists and PositionAnimationLists use to library sections: 0 Ani,
// 1 Obj, 2 Par, anything else Texture. Null means there is no owner, so callers test the pointer
// before looping.
const std::vector<std::unique_ptr<LibraryEntry>> *CEffectDlg::Section(int which) const {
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

// Collects the category's items that have SpaceItem set. The rows of the target alias list are
// positions in this filtered result and not in the owner's own list. The pointers are borrowed
// from the document and become invalid when it drops an item.
std::vector<ItemRecord *> CEffectDlg::SpaceItems(ItemKind category) const {
    std::vector<ItemRecord *> out;
    if (!owner_ || !IsItemCategory(category))
        return out;
    for (const auto &item : owner_->SpaceItems(category))
        if (item->SpaceItem)
            out.push_back(item.get());
    return out;
}

// Null covers no selection (-1) as well as the "NONE" row that FillTargetLists shows for an empty
// category: row 0 of zero items is already out of range.
ItemRecord *CEffectDlg::SpaceItemAt(ItemKind category, int row) const {
    const std::vector<ItemRecord *> items = SpaceItems(category);
    return row >= 0 && row < static_cast<int>(items.size()) ? items[row] : nullptr;
}

ItemRecord *CEffectDlg::AliasRowItem() const {
    return SpaceItemAt(sc::vocab::KindOfCode(Row(IDC_TARGET_TYPE_LIST)), Row(IDC_TARGET_ALIAS_LIST));
}

// The returned entry still belongs to the owner's list. A kind that is not an actor kind, or a row
// outside the list, gives null.
ItemRecord *CEffectDlg::ExplorerEntry(ItemKind kind, int row) const {
    if (!owner_ || !IsActorKind(kind))
        return nullptr;
    const std::vector<std::unique_ptr<ItemRecord>> &list = owner_->ExplorerList(kind);
    return row >= 0 && row < std::ssize(list) ? list[row].get() : nullptr;
}

ItemKind CEffectDlg::TypeComboKind() const {
    return sc::vocab::ActorKindAt(Row(IDC_PARAM_TYPE_COMBO));
}

// The result is empty when no sets are bound or the kind has none. If several entries share the
// alias, the attributes of each are appended in turn.
std::vector<std::wstring> CEffectDlg::SpeciesAttributes(ItemKind kind, const std::wstring &species) const {
    std::vector<std::wstring> out;
    const int set = sc::vocab::SpeciesIndex(kind);
    if (!speciesSets_ || set < 0 || set >= std::ssize(*speciesSets_))
        return out;
    for (const auto &s : *RecordAt(*speciesSets_, set))
        if (s->Alias == species)
            for (const auto &a : s->Attrs)
                out.push_back(a->Alias);
    return out;
}

std::vector<std::wstring> CEffectDlg::AppAttributes(bool everyEntry) const {
    std::vector<std::wstring> out;
    if (!appSet_ || appSet_->empty())
        return out;
    for (const auto &s : *RecordAt(*appSet_, 0)) {
        for (const auto &a : s->Attrs)
            out.push_back(a->Alias);
        // Without everyEntry the loop ends after the first entry, even if that entry contributed
        // no attributes.
        if (!everyEntry)
            break;
    }
    return out;
}

// The combo's row is the index into the working copy's Animations. The pointer belongs to
// working_, so it must not be kept across a change of Action or a close, and callers have to
// expect null while nothing is loaded or selected.
AnimationRecord *CEffectDlg::Animation() const {
    if (!working_)
        return nullptr;
    const int row = Row(IDC_ANIMATION_COMBO);
    return row >= 0 && row < std::ssize(working_->Animations) ? working_->Animations[row].get() : nullptr;
}

bool CEffectDlg::IsFirstAnimation() const {
    return Row(IDC_ANIMATION_COMBO) == 0;
}

bool CEffectDlg::SourceIsActorItem() const {
    return sourceItem_ && IsActorKind(sourceItem_->Category.Kind());
}

// ---- opening ----

void CEffectDlg::SetSourceItem(ItemRecord *item, CtrlRecord *ctrl, SpeciesLists *appSet,
                               SpeciesLists *speciesSets, const ItemKindText &type) {
    // The pointers are stored without taking ownership, so the item, control and lists must stay
    // alive while they are set here; ForgetSource clears the item and the control.
    appSet_ = appSet;
    speciesSets_ = speciesSets;
    sourceItem_ = item;
    sourceCtrl_ = ctrl;
    sourceType_ = type;
    // LoadEvent sets this again from the event's flag, so this call has to come before LoadEvent.
    actorEvent_ = false;
    // The App has no alias, even when the Back item stands selected for it.
    if (item && item->Category == ItemKind::Dialog && ctrl)
        SetText(IDC_EFFECT_ALIAS, ctrl->Alias);
    else
        SetText(IDC_EFFECT_ALIAS, item && !type.Is(ItemKind::App) ? item->Alias : std::wstring());
    SetText(IDC_EFFECT_TYPE, type.Word());
    for (int id : {IDC_TARGET_TYPE_LIST, IDC_TARGET_ALIAS_LIST, IDC_CTRL_ITEM_LIST, IDC_COMMAND_LIST,
                   IDC_VARIABLE_LIST, IDC_ACTION_LIST, IDC_ADD_ACTION, IDC_REMOVE_ACTION, IDC_LOAD_VAR,
                   IDC_RESET_VAR, IDC_ADD_TO_VARIABLE, IDC_DELETE_FROM_VARIABLE})
        Enable(id, true);
}

// setCurrentIndex does not emit activated, so the handler is called directly to load the Animation
// into the other controls. A row outside the combo changes nothing.
void CEffectDlg::SetAnimationRow(int row) {
    auto *combo = ControlAs<QComboBox>(IDC_ANIMATION_COMBO);
    if (row >= 0 && row < combo->count()) {
        combo->setCurrentIndex(row);
        OnSelchangeAnimation();
    }
}

// Builds the working copy for one event and shows it. SetSourceItem has to run first, because
// sourceItem_ goes into the loading and actorEvent_ would otherwise be reset afterwards. The chain
// is not built here; FillNextActionList does that and needs the working copy made here.
void CEffectDlg::LoadEvent(int eventId, const EventRecord *existing, const std::wstring &flag,
                           const ItemKindText &style, int sourceId, int parentId, const std::wstring &key,
                           const std::wstring &alt) {
    if (!owner_)
        return;
    EventSource source{eventId, flag, style, sourceId, parentId, key, alt};
    // The rw:: prefix is needed, since the bare name would find this method and not the free
    // function.
    LoadedEvent loaded = rw::LoadEvent(source, existing, sourceItem_, *owner_);
    working_ = std::move(loaded.Working);
    actorEvent_ = IsActorEvent(flag);
    sourceKind_ = loaded.SourceKind;
    sourceIndex_ = loaded.SourceIndex;
    // Reads the first Animation without a check, so a loaded Action must have at least one.
    SelectText(IDC_DATA_TYPE_LIST, working_->Animations[0]->ParamSource);
    // ShowAction fills the Animation combo and selects row 0. Before that Animation() cannot find
    // the new Action's first entry, so OnSelchangeAnimation has to come second.
    ShowAction();
    OnSelchangeAnimation();
    StoreDataType();
    setWindowTitle(QString::fromStdWString(FormatText(L"Action [%s]", Sz(flag))));
}

// Starts a fresh chain from the working copy: the lines of the next-action list come first, then
// the chain is built, its first Action becomes current, and the lists and flags that depend on
// chain_ and current_ follow.
void CEffectDlg::FillNextActionList(int initialRow) {
    FillNextActionLines(initialRow, true);
    if (!working_ || !owner_)
        return;
    BuildActionChain(chain_, owner_->EventList, *working_);
    current_ = 0;
    FillActionList();
    RecomputeLoadSpace();
}

// Redraws both lists without rebuilding the chain, so the current Action stays selected. Passing
// no initial row means that an Action without a linked event ends on its own line.
void CEffectDlg::RefreshNextActionList() {
    FillNextActionLines(-1, false);
    FillActionList();
}

// Lists the top-level events and picks a row in three steps: the event whose Id is LinkEvent, else
// initialRow if withInitial is set, else an added line for the Action itself. With four events, a
// link to the third selects row 2; no link and initialRow 1 selects row 1; neither adds a fifth
// line and selects row 4.
void CEffectDlg::FillNextActionLines(int initialRow, bool withInitial) {
    auto *list = ControlAs<QListWidget>(IDC_NEXT_ACTION_LIST);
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

// Besides drawing the list this renumbers the chain: three Actions become "Action 1" to "Action 3"
// and get SubId 1 to 3. It therefore has to run after the chain changes in length or order.
void CEffectDlg::FillActionList() {
    auto *list = ControlAs<QListWidget>(IDC_ACTION_LIST);
    list->clear();
    for (int i = 0; i < std::ssize(chain_); ++i) {
        list->addItem(QString::fromStdWString(FormatText(L"Action %d", i + 1)));
        chain_[i]->SubId = i + 1;
    }
    if (current_ >= 0 && current_ < list->count())
        list->setCurrentRow(current_);
}

// Both the chain and the working copy are passed, because chain_[current_] can lag behind the
// edits in working_ until another Action is selected. Without a working copy the flag is false.
void CEffectDlg::RecomputeLoadSpace() {
    loadSpace_ = working_ && ChainHasLoadSpace(chain_, current_, *working_);
}

// Shows the Action's own values and resets the view to its first Animation. The rest of that
// Animation's fields are loaded by OnSelchangeAnimation, which the callers run next.
void CEffectDlg::ShowAction() {
    if (!working_)
        return;
    SetText(IDC_ACTOR_DISTANCE, FormatText(L"%g", double(working_->Radius)));
    std::vector<std::wstring> rows;
    for (int i = 1; i <= std::ssize(working_->Animations); ++i)
        rows.push_back(FormatText(L"Animation %d", i));
    Fill(IDC_ANIMATION_COMBO, rows);
    // Fill left the combo without a selection. Row 0 has to be set before PositionAnimationLists,
    // which takes its Animation from this combo.
    SetRow(IDC_ANIMATION_COMBO, 0);
    AnimationRecord *first = working_->Animations.empty() ? nullptr : working_->Animations[0].get();
    if (!first)
        return;
    // The commands on offer depend on the target's style, so the matching table must be in the
    // list before the stored Method can be selected.
    Fill(IDC_COMMAND_LIST, CommandTable(CommandTableOf(first->TargetStyle)));
    SelectText(IDC_COMMAND_LIST, first->Method);
    PositionAnimationLists();
    OnSelchangeCommand();
}

// Moves the animation lists to what the selected Animation stores. A BoneListIndex of 0 or more
// wins over the words "SKIP" and "NONE" in CharacterAniUrl; if none of these apply, the list keeps
// its row.
void CEffectDlg::PositionAnimationLists() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    // The fixed offsets rely on FillTargetLists appending "NONE" and then "SKIP" after the library
    // entries. With five entries the list has seven rows, "NONE" at 5 and "SKIP" at 6.
    auto *bone = ControlAs<QListWidget>(IDC_BONE_ANIMATION_LIST);
    if (a->BoneListIndex >= 0)
        SetRow(IDC_BONE_ANIMATION_LIST, a->BoneListIndex);
    else if (a->CharacterAniUrl == L"SKIP")
        SetRow(IDC_BONE_ANIMATION_LIST, bone->count() - 1);
    else if (a->CharacterAniUrl == L"NONE")
        SetRow(IDC_BONE_ANIMATION_LIST, bone->count() - 2);
    // The Bone combo: the Ani entry of that mesh path, else "SKIP" or "NONE".
    auto *combo = ControlAs<QComboBox>(IDC_BONE_COMBO);
    // The whole section is searched, so the last entry with a matching path is the one selected.
    int row = -1;
    if (const std::vector<std::unique_ptr<LibraryEntry>> *ani = Section(0))
        for (int i = 0; i < std::ssize(*ani); ++i)
            if (MeshPath(RecordAt(*ani, i)->File) == a->BoneAniParam)
                row = i;
    // The combo may still be empty when ShowAction calls this, and the offsets from its end need
    // at least two rows. An empty BoneAniParam counts as "NONE", and any other unmatched text
    // clears the selection.
    if (row < 0 && combo->count() >= 2)
        row = a->BoneAniParam == L"SKIP"                              ? combo->count() - 1
              : a->BoneAniParam == L"NONE" || a->BoneAniParam.empty() ? combo->count() - 2
                                                                      : -1;
    SetRow(IDC_BONE_COMBO, row);
    // A negative index leaves the transform list on the row it has.
    if (a->TransformListIndex >= 0)
        SetRow(IDC_TRANSFORM_ANIMATION_LIST, a->TransformListIndex);
}

// Loads the selected Animation into the controls. It sets the target type first and then lets
// FillTargetLists fill the lists that depend on it. As the combo signals user choices alone, code
// that changes the Animation row calls this directly.
void CEffectDlg::OnSelchangeAnimation() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    SetText(IDC_MAIN_DATA, a->MainParam);
    SetText(IDC_SKIN_LEFT, FormatText(L"%d", a->SkinLeft));
    SetText(IDC_SKIN_TOP, FormatText(L"%d", a->SkinTop));
    SetText(IDC_SKIN_RIGHT, FormatText(L"%d", a->SkinRight));
    SetText(IDC_SKIN_BOTTOM, FormatText(L"%d", a->SkinBottom));
    // This works on the species already in the combo; FillTargetLists refills it for the target's
    // kind and selects the text again.
    SelectText(IDC_SPECIES_COMBO, a->SubParam);
    SelectText(IDC_DATA_TYPE_LIST, a->ParamSource);
    // The target type's row is its kind's code, a control's that of its dialog; the Back's for
    // any other word.
    const ItemKind targetKind = a->TargetStyle.Kind();
    ItemKind type = ItemKind::Back;
    if (sc::vocab::IsActorKind(targetKind))
        type = targetKind;
    else if (targetKind == ItemKind::Dialog || targetKind == ItemKind::Ctrl)
        type = ItemKind::Dialog;
    // FillTargetLists reads the category back from this row, so it must be set before that call.
    SetRow(IDC_TARGET_TYPE_LIST, sc::vocab::KindCode(type));
    // -1 tells FillTargetLists to keep its present alias row. For a dialog or control target this
    // becomes the dialog's row: with dialogs 10 and 12 and a control whose ParentId is 12, it is
    // 1.
    int preferred = -1;
    if (type == ItemKind::Dialog) {
        // A control target keeps its own id in TargetId and that of its dialog in ParentId.
        const int dialogId = targetKind == ItemKind::Ctrl ? a->ParentId : a->TargetId;
        const std::vector<ItemRecord *> dialogs = SpaceItems(ItemKind::Dialog);
        for (size_t i = 0; i < dialogs.size(); ++i)
            if (dialogs[i]->Id == dialogId)
                preferred = static_cast<int>(i);
    }
    // One box serves two fields. An attribute command shows the whole number AttrValue, while
    // other commands show TransformX, for example "0.5".
    if (IsAttributeCommand(a->Method))
        SetText(IDC_TRANSFORMX, FormatText(L"%d", a->AttrValue));
    else
        SetText(IDC_TRANSFORMX, FormatText(L"%g", double(a->TransformX)));
    FillTargetLists(preferred);
    FillAttrAliasList();
    RefreshSuccessGroup();
}

// Refills every list that depends on the target type, then selects the rows the Animation stores.
// preferredRow is the alias row to start from, with a negative value keeping the present one; a
// stored target found among the items overrides both.
void CEffectDlg::FillTargetLists(int preferredRow) {
    AnimationRecord *a = Animation();
    // With no type selected Row gives -1, which is raised to 0 so that KindOfCode gets a valid
    // code.
    const ItemKind category = sc::vocab::KindOfCode(std::max(0, Row(IDC_TARGET_TYPE_LIST)));
    // 1: the space's items of the Type list's category.
    const std::vector<ItemRecord *> items = SpaceItems(category);
    std::vector<std::wstring> rows;
    // Space items show their species too, such as "Chair [ Wood ]". The text is for display; the
    // item is found again by row and not by this string.
    for (const ItemRecord *item : items)
        rows.push_back(sc::vocab::KindHas(category, sc::vocab::kSpaceItem)
                           ? FormatText(L"%s [ %s ]", Sz(item->Alias), Sz(item->Species))
                           : item->Alias);
    // Keeps the list from being empty. SpaceItemAt still returns null for this row, so it is not
    // taken for an item.
    if (rows.empty())
        rows.push_back(L"NONE");
    // The present row has to be read before Fill, which clears the selection.
    const int kept = preferredRow >= 0 ? preferredRow : Row(IDC_TARGET_ALIAS_LIST);
    Fill(IDC_TARGET_ALIAS_LIST, rows);
    SetRow(IDC_TARGET_ALIAS_LIST, kept);
    // "NONE" takes row 0, so the control at index i stands at row i + 1.
    std::vector<std::wstring> ctrls{L"NONE"};
    if (const ItemRecord *item = SpaceItemAt(category, Row(IDC_TARGET_ALIAS_LIST)))
        for (const auto &c : item->Ctrls)
            ctrls.push_back(c->Alias);
    Fill(IDC_CTRL_ITEM_LIST, ctrls);
    // Without an Animation the target lists above are still usable, but there is nothing stored to
    // select in the rest.
    if (!a)
        return;
    // 2: the Animation's target.
    const ItemKind targetKind = a->TargetStyle.Kind();
    const bool ctrlTarget = targetKind == ItemKind::Ctrl;
    const int targetId = ctrlTarget ? a->ParentId : a->TargetId;
    // Comparing ids finds the target wherever it now stands in the list. If the item is no longer
    // there, the row chosen above stays.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->Id == targetId)
            SetRow(IDC_TARGET_ALIAS_LIST, static_cast<int>(i));
    if (ctrlTarget) {
        int row = 0;
        if (const ItemRecord *dialog = SpaceItemAt(category, Row(IDC_TARGET_ALIAS_LIST))) {
            // The alias row may have just moved to another dialog, so the control names are
            // collected again from the one now selected.
            ctrls.assign(1, L"NONE");
            for (const auto &c : dialog->Ctrls)
                ctrls.push_back(c->Alias);
            Fill(IDC_CTRL_ITEM_LIST, ctrls);
            // The third control, index 2, gives row 3. If the id is not among the dialog's
            // controls, row stays 0, which is "NONE".
            for (int i = 0; i < std::ssize(dialog->Ctrls); ++i)
                if (dialog->Ctrls[i]->Id == a->TargetId)
                    row = i + 1;
        }
        SetRow(IDC_CTRL_ITEM_LIST, row);
    } else {
        SetRow(IDC_CTRL_ITEM_LIST, 0);
    }
    SetText(IDC_SOUND_FILE, a->MediaUrl);
    // 3: the animation lists and the commands.
    const auto aliases = [this](int which, bool skip) {
        // The library entries come first and in section order, so a row below the section's size
        // is also the index of its entry. "NONE" and "SKIP" must stay behind them.
        std::vector<std::wstring> out;
        if (const std::vector<std::unique_ptr<LibraryEntry>> *s = Section(which))
            for (const auto &e : *s)
                out.push_back(e->Alias);
        out.push_back(L"NONE");
        if (skip)
            out.push_back(L"SKIP");
        return out;
    };
    Fill(IDC_BONE_ANIMATION_LIST, aliases(0, true));
    Fill(IDC_TRANSFORM_ANIMATION_LIST, aliases(1, false));
    Fill(IDC_PARTICLE_LIST, aliases(2, false));
    Fill(IDC_TEXTURE_LIST, aliases(3, false));
    // Gives each list a defined row first, as the code below moves some of them only when a stored
    // value is found.
    for (int id :
         {IDC_BONE_ANIMATION_LIST, IDC_TRANSFORM_ANIMATION_LIST, IDC_PARTICLE_LIST, IDC_TEXTURE_LIST})
        SetRow(id, 0);
    // A control has a command table of its own, although its category in the Type list is that of
    // its dialog.
    Fill(IDC_COMMAND_LIST, CommandTable(sc::vocab::KindCode(ctrlTarget ? ItemKind::Ctrl : category)));
    SelectText(IDC_COMMAND_LIST, a->Method);
    // Fill left no selection, so a Method missing from the table shows up here as row -1 and the
    // first command takes its place.
    if (Row(IDC_COMMAND_LIST) < 0 || RowText(IDC_COMMAND_LIST) != a->Method)
        SetRow(IDC_COMMAND_LIST, 0);
    // The row is written back into the working copy, so showing an Animation whose Method is not
    // in its target's table already changes that Method to the first command.
    a->Method = RowText(IDC_COMMAND_LIST);
    PositionAnimationLists();
    if (targetKind == ItemKind::Dialog || ctrlTarget) {
        // Dialogs and controls start from "NONE" in both lists. It is the second to last row in
        // the bone list, which ends in "SKIP", and the last row in the transform list, which has
        // no "SKIP".
        SetRow(IDC_BONE_ANIMATION_LIST, ControlAs<QListWidget>(IDC_BONE_ANIMATION_LIST)->count() - 2);
        SetRow(IDC_TRANSFORM_ANIMATION_LIST,
               ControlAs<QListWidget>(IDC_TRANSFORM_ANIMATION_LIST)->count() - 1);
    }
    // 4: particle and texture animations by their paths.
    const auto byPath = [this](int id, int which, const wchar_t *folder, const std::wstring &url) {
        auto *list = ControlAs<QListWidget>(id);
        // The last row is "NONE" and stays selected unless an entry's full path equals the stored
        // one. The loop does not stop at a match, so the last of several equal paths wins.
        SetRow(id, list->count() - 1);
        if (const std::vector<std::unique_ptr<LibraryEntry>> *s = Section(which))
            for (int i = 0; i < std::ssize(*s); ++i)
                if (FormatText(L"Resource\\%s\\%s\\%s", Sz(Style()), folder, Sz(RecordAt(*s, i)->File)) ==
                    url)
                    SetRow(id, i);
    };
    byPath(IDC_PARTICLE_LIST, 2, L"Particle", a->ParticleUrl);
    byPath(IDC_TEXTURE_LIST, 3, L"Texture", a->TextureUrl);
    // 5: one LoadSpace per Action.
    for (const auto &other : working_->Animations)
        if (other.get() != a && MethodOf(other->Method) == Method::LoadSpace) {
            // Another Animation of this Action already loads a space, so the command is removed
            // from the choices. Going from the end keeps the remaining indices valid while rows
            // disappear, and takeItem hands the item over, so it has to be deleted here.
            auto *list = ControlAs<QListWidget>(IDC_COMMAND_LIST);
            for (int i = list->count() - 1; i >= 0; --i)
                if (list->item(i)->text() == QStringLiteral("LoadSpace"))
                    delete list->takeItem(i);
            break;
        }
    // 6: the Bone combo.
    Fill(IDC_BONE_COMBO, aliases(0, true));
    // Fill has just cleared the Bone combo's selection, so its row is set again now that its
    // entries are present.
    PositionAnimationLists();
    // 7: the kind and species of an explorer target.
    SetRow(IDC_PARAM_TYPE_COMBO, 3);
    const ItemKind typeKind = a->TargetType.Kind();
    if (sc::vocab::IsActorKind(typeKind)) {
        // SpeciesIndex serves as the row here, so it must agree with the order in which
        // OnInitDialog added the actor kinds.
        SetRow(IDC_PARAM_TYPE_COMBO, sc::vocab::SpeciesIndex(typeKind));
        std::vector<std::wstring> species;
        if (owner_)
            for (const auto &e : owner_->ExplorerList(typeKind))
                species.push_back(e->Alias);
        // "All Species" comes last and is also the fallback: with four species and a SubParam that
        // matches none, row 4 is selected.
        species.push_back(L"All Species");
        Fill(IDC_SPECIES_COMBO, species);
        SelectText(IDC_SPECIES_COMBO, a->SubParam);
        if (Row(IDC_SPECIES_COMBO) < 0)
            SetRow(IDC_SPECIES_COMBO, static_cast<int>(species.size()) - 1);
    } else {
        Fill(IDC_SPECIES_COMBO, {});
    }
    // 8: the rest of the Animation's display.
    StoreDataType();
    FillAttributeList();
    // The condition groups are refreshed from here for the first Animation alone; for the others
    // they keep what they show.
    if (IsFirstAnimation())
        RefreshConditionGroups();
    FillVariableList();
    ControlAs<QCheckBox>(IDC_SHORTEST_ITEM)->setChecked(a->SelectType);
    RecomputeLoadSpace();
}

// Switches the edited Action. The working copy is stored into the chain at the old position before
// current_ changes; in the other order the edits would overwrite the newly chosen Action. Going
// from Action 1 to 3 writes chain_[0], sets current_ to 2 and copies chain_[2] into the working
// copy. Clicking the current Action stores it and loads it again.
void CEffectDlg::OnSelchangeAction() {
    if (current_ < 0 || !working_)
        return;
    const int row = Row(IDC_ACTION_LIST);
    // A row without a chain entry is refused before anything is stored, so the working copy stays
    // as it is.
    if (row < 0 || row >= std::ssize(chain_))
        return;
    *chain_[current_] = *working_;
    current_ = row;
    *working_ = *chain_[current_];
    // The window is rebuilt in the same order as in LoadEvent: ShowAction selects the first
    // Animation, and the following calls read that selection.
    ShowAction();
    OnSelchangeAnimation();
    StoreDataType();
    // The linked event differs from Action to Action, so the next-action list has to be selected
    // again from the new working copy.
    RefreshNextActionList();
    FillTargetLists(-1);
    working_->SentAnimationCount = std::ssize(working_->Animations);
}

// Ends editing without storing: the working copy is dropped, and with it the edits not yet put
// into the chain or the document. The owner's two controls are enabled again so that its window is
// usable.
void CEffectDlg::OnClose() {
    hide();
    if (owner_) {
        owner_->EnableControl(IDC_EXECUTE, true);
        owner_->EnableControl(IDC_RESOURCE_BUTTON, true);
    }
    working_.reset();
    // With the working copy gone the combo must not go on offering its Animations; the emptied
    // combo also leaves Row at -1.
    Fill(IDC_ANIMATION_COMBO, {});
}

// Clears the borrowed pointers so that nothing here reaches the item or its control afterwards. A
// visible window is closed as well, since its contents describe that source; a hidden one keeps
// its working copy.
void CEffectDlg::ForgetSource() {
    sourceItem_ = nullptr;
    sourceCtrl_ = nullptr;
    actorEvent_ = false;
    if (isVisible())
        OnClose();
}

// Qt calls this for Escape and for the title bar's close button. Unlike OnClose it leaves working_
// and the Animation combo as they are, while the owner's controls are enabled in both cases.
void CEffectDlg::reject() {
    hide();
    if (owner_) {
        owner_->EnableControl(IDC_EXECUTE, true);
        owner_->EnableControl(IDC_RESOURCE_BUTTON, true);
    }
}
