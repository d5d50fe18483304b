// The action editor's commands and Animation parameters: choosing the target, the command, the
// data type, and every parameter control writing into the shown Animation.
#include <QCheckBox>
#include "vocab/ParamSources.h"
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "ActionEditing.h"
#include "CEffectDlg.h"
#include "CRoomwrightDlg.h"
#include "EffectIds.h"
#include "FormatText.h"
#include "ResourcePicker.h"
#include "vocab/ActionMethods.h"
#include "vocab/ItemKinds.h"
#include "vocab/EventFlags.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

using namespace rw;

namespace {

// Compares exactly, with letter case, against literal command names; an empty list of names gives
// false.
bool OneOf(const std::wstring &value, std::initializer_list<const wchar_t *> names) {
    for (const wchar_t *n : names)
        if (value == n)
            return true;
    return false;
}

// Controls of styles static, list box and combo box take skin images.
bool TakesImages(const CtrlRecord *ctrl) {
    // A null control gives false, so callers can pass a failed lookup straight in.
    return ctrl && (ctrl->Type == 0 || ctrl->Type == 5 || ctrl->Type == 6);
}

} // namespace

// Makes the chosen category the target type and picks its first item. TargetStyle is written
// before OnSelchangeDataType, because that method reads it to decide whether the data type must be
// SpaceItem.
void CEffectDlg::OnSelchangeType() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const int row = Row(IDC_TARGET_TYPE_LIST);
    if (row < 0)
        return;
    // The rows are the item categories at their codes.
    const ItemKind type = sc::vocab::KindOfCode(row);
    a->TargetStyle = KindElement(type);
    OnSelchangeDataType();
    // OnSelchangeDataType runs OnSelchangeAlias, which can write both ids from the alias row, so
    // they are reset only after it. A category without items leaves both at -1.
    a->TargetId = a->ParentId = -1;
    if (ItemRecord *first = SpaceItemAt(type, 0))
        a->TargetId = first->Id;
    FillTargetLists(-1);
    StoreDataType();
}

// Stores the item of the alias row as the target. The type row is clamped to 0 when nothing is
// selected. TargetStyle and TargetType are written before the early returns below, so they change
// even when the ids are left alone.
void CEffectDlg::OnSelchangeAlias() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const ItemKind type = sc::vocab::KindOfCode(std::max(0, Row(IDC_TARGET_TYPE_LIST)));
    a->TargetStyle = a->TargetType = KindElement(type);
    const bool actorTarget = IsActorKind(type);
    // An actor target is tied to a concrete item only when its data comes from a space item. Both
    // the stored type and the shown row are tested, as the two can differ while a change is under
    // way.
    if (actorTarget && !sc::vocab::SourceIs(a->ParamType, sc::vocab::ParamSource::SpaceItem) &&
        !sc::vocab::SourceIs(RowText(IDC_DATA_TYPE_LIST), sc::vocab::ParamSource::SpaceItem))
        return;
    const EventFlag flag = FlagOf(working_->Flag);
    if (flag == EventFlag::Collision || flag == EventFlag::MapCollision) {
        // A collision event keeps the source item as its target.
        if (sourceIndex_ >= 0 && sourceKind_ == type) {
            // The row is found by Id, since the list rows follow the order of SpaceItems. TargetId
            // is not written on this path.
            const std::vector<ItemRecord *> items = SpaceItems(type);
            for (size_t i = 0; i < items.size(); ++i)
                if (sourceItem_ && items[i]->Id == sourceItem_->Id)
                    SetRow(IDC_TARGET_ALIAS_LIST, static_cast<int>(i));
        }
        return;
    }
    a->TargetId = a->ParentId = -1;
    if (ItemRecord *item = AliasRowItem()) {
        a->TargetId = item->Id;
        if (type == ItemKind::Dialog)
            a->ParentId = -1;
    }
    FillTargetLists(Row(IDC_TARGET_ALIAS_LIST));
    StoreDataType();
    FillAttrAliasList();
}

// Aims a dialog target at the dialog itself or at one of its controls. A control is stored as its
// own Id plus the Id of its dialog in ParentId, and TargetCtrl needs both to find it again.
void CEffectDlg::OnSelchangeCtrlItem() {
    AnimationRecord *a = Animation();
    if (!a || sc::vocab::KindOfCode(Row(IDC_TARGET_TYPE_LIST)) != ItemKind::Dialog)
        return;
    ItemRecord *dialog = AliasRowItem();
    if (!dialog)
        return;
    const int row = Row(IDC_CTRL_ITEM_LIST);
    // Row 0 stands for the dialog, so control rows are shifted by one: row 3 is Ctrls[2]. Row 0,
    // no selection and a row past the end all give null and select the dialog.
    CtrlRecord *ctrl =
        row >= 1 && row - 1 < std::ssize(dialog->Ctrls) ? dialog->Ctrls[row - 1].get() : nullptr;
    if (!ctrl) {
        a->TargetId = dialog->Id;
        a->ParentId = -1;
        a->TargetStyle = sc::vocab::TextOfKind(ItemKind::Dialog);
    } else {
        a->TargetId = ctrl->Id;
        a->ParentId = dialog->Id;
        a->TargetStyle = sc::vocab::TextOfKind(ItemKind::Ctrl);
        // SetImageInfo is kept only for controls that take images. The list row and the stored
        // command are changed together so that they keep agreeing.
        if (!TakesImages(ctrl) && MethodOf(a->Method) == Method::SetImageInfo) {
            SetRow(IDC_COMMAND_LIST, 0);
            a->Method = L"ShowCtrl";
        }
    }
    FillTargetLists(Row(IDC_TARGET_ALIAS_LIST));
}

// The control of the Animation's target, when it is a control.
static const CtrlRecord *TargetCtrl(const CRoomwrightDlg *owner, const AnimationRecord &a) {
    // Searches the dialog named by ParentId for a control whose Id is TargetId. A missing owner,
    // dialog or control gives null, which TakesImages answers with false.
    if (!owner || a.TargetStyle.Kind() != ItemKind::Ctrl)
        return nullptr;
    if (const ItemRecord *dialog = owner->FindSpaceItem(ItemKind::Dialog, a.ParentId))
        for (const auto &c : dialog->Ctrls)
            if (c->Id == a.TargetId)
                return c.get();
    return nullptr;
}

// Checks the chosen command against the event, the Action and the chain, then stores it and brings
// the dependent fields and controls into line. Steps 1 and 2 correct the list row only; the
// Animation is first written in step 4, so a refusal in step 3 leaves its stored command as it
// was.
void CEffectDlg::OnSelchangeCommand() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    std::wstring method = RowText(IDC_COMMAND_LIST);
    // 1: the first Animation of an actor event acts on its source.
    if (actorEvent_ && IsFirstAnimation() &&
        sc::vocab::MethodHas(method, sc::vocab::kLoad | sc::vocab::kDelete)) {
        // The row is read back after the selection, so the later steps judge the command the list
        // really shows.
        SelectText(IDC_COMMAND_LIST, L"LoadItemAnimation");
        method = RowText(IDC_COMMAND_LIST);
    }
    // 2: one success-attribute command per Action.
    if (IsSuccessAttributeCommand(method))
        for (const auto &other : working_->Animations)
            if (other.get() != a && IsSuccessAttributeCommand(other->Method)) {
                SetRow(IDC_COMMAND_LIST, 0);
                method = RowText(IDC_COMMAND_LIST);
                break;
            }
    // 3: only the last Action's commands change, and LoadSpace ends a chain.
    const bool last = current_ == std::ssize(chain_) - 1;
    // current_ is an index into chain_: in a chain of three Actions only index 2 may change its
    // commands. A further LoadSpace is refused while loadSpace_ is set; RecomputeLoadSpace runs at
    // the end of a successful change to keep up with the stored commands.
    if (!last || (MethodOf(method) == Method::LoadSpace && loadSpace_)) {
        FillTargetLists(-1);
        return;
    }
    // 4: storing.
    if (!method.empty())
        a->Method = method;
    // The file choices of the previous command are dropped here and read again from the lists in
    // step 5, which runs for item commands only. Other commands therefore end with -1 and empty
    // texts.
    a->BoneListIndex = a->TransformListIndex = -1;
    a->CharacterAniUrl.clear();
    a->BoneAniAlias.clear();
    a->ObjectAniUrl.clear();
    a->TransformAniAlias.clear();
    // This repeats the image test of OnSelchangeCtrlItem from the other side: there the control
    // changes under the command, here the command changes under the control.
    if (MethodOf(a->Method) == Method::SetImageInfo && a->TargetStyle.Is(ItemKind::Ctrl) &&
        !TakesImages(TargetCtrl(owner_, *a))) {
        SetRow(IDC_COMMAND_LIST, 0);
        a->Method = L"ShowCtrl";
    }
    // One edit box serves two fields, AttrValue for attribute commands and TransformX for the
    // rest. It must be refilled before StoreDataType below reads it back, or the number of one
    // field would be stored in the other.
    if (IsAttributeCommand(a->Method)) {
        SetText(IDC_TRANSFORMX, FormatText(L"%d", a->AttrValue));
        FillAttrAliasList();
    } else {
        SetText(IDC_TRANSFORMX, FormatText(L"%g", double(a->TransformX)));
    }
    // 5: the animation files of item commands.
    if (IsItemCommand(a->Method)) {
        const std::wstring bone = RowText(IDC_BONE_ANIMATION_LIST);
        const int boneRow = Row(IDC_BONE_ANIMATION_LIST);
        // NONE and SKIP are stored as words and leave BoneListIndex at -1. Other rows count as
        // indexes into section 0 and must lie inside it; then row, mesh path and alias are stored
        // together.
        if (bone == L"NONE" || bone == L"SKIP") {
            a->CharacterAniUrl = bone;
        } else if (const std::vector<std::unique_ptr<LibraryEntry>> *ani = Section(0);
                   ani && boneRow >= 0 && boneRow < std::ssize(*ani)) {
            a->BoneListIndex = boneRow;
            a->CharacterAniUrl = MeshPath(RecordAt(*ani, boneRow)->File);
            a->BoneAniAlias = RecordAt(*ani, boneRow)->Alias;
        }
        const int objRow = Row(IDC_TRANSFORM_ANIMATION_LIST);
        // NONE stores nothing here, so the transform fields keep the empty values set in step 4.
        // This differs from the bone list, where the word itself is kept.
        if (const std::vector<std::unique_ptr<LibraryEntry>> *obj = Section(1);
            obj && RowText(IDC_TRANSFORM_ANIMATION_LIST) != L"NONE" && objRow >= 0 &&
            objRow < std::ssize(*obj)) {
            a->TransformListIndex = objRow;
            a->ObjectAniUrl = MeshPath(RecordAt(*obj, objRow)->File);
            a->TransformAniAlias = RecordAt(*obj, objRow)->Alias;
        }
        // These two commands work on a Character, so the record and the type row are both forced
        // to it. OnSelchangeTypeCombo then refills the lists that depend on the kind.
        if (MethodOf(a->Method) == Method::ActorLoad || MethodOf(a->Method) == Method::ActorDelete) {
            a->TargetStyle = a->TargetType = sc::vocab::TextOfKind(ItemKind::Character);
            SetRow(IDC_TARGET_TYPE_LIST, 1);
            SetRow(IDC_PARAM_TYPE_COMBO, 0);
            SetRow(IDC_SPECIES_COMBO, 0);
            OnSelchangeTypeCombo();
        }
    }
    // 6: the panel and what depends on the command.
    UpdateMainDataPanel();
    StoreDataType();
    FillVariableList();
    // These commands restrict where their data may come from, and OnSelchangeDataType replaces an
    // unsuitable data type. It runs after the command is stored because it decides by a->Method.
    if (OneOf(a->Method, {L"LoadItem", L"DeleteItem", L"ActorDelete"}))
        OnSelchangeDataType();
    RefreshSuccessGroup();
    RecomputeLoadSpace();
}

// Sets captions, visibility and enabling from the stored command, not from the list row, so the
// command must be stored first. Later lines override earlier ones, and the data type and the actor
// lock are applied last for that reason.
void CEffectDlg::UpdateMainDataPanel() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const std::wstring &m = a->Method;
    const bool attribute = IsAttributeCommand(m);
    SetText(IDC_MAIN_DATA_CAPTION, attribute ? L"AttrAlias" : L"Main Data");
    Show(IDC_ATTR_ALIAS_COMBO, attribute);
    Show(IDC_TRANSFORMX, attribute);
    Show(IDC_TRANSFORMX_CAPTION, attribute);
    Show(IDC_MAIN_DATA, !attribute);
    if (attribute)
        SetText(IDC_TRANSFORMX_CAPTION, L"AttrValue");
    Enable(IDC_MAIN_DATA, true);
    // The number is an angle for turns and a step for walks and jumps. On a mouse move event the
    // box is disabled, so the number cannot be typed there.
    if (IsWalkOrJumpCommand(m) || IsTurnCommand(m)) {
        SetText(IDC_MAIN_DATA_CAPTION, IsTurnCommand(m) ? L"Angle" : L"Step");
        Enable(IDC_MAIN_DATA, !IsMouseMoveEvent(working_->Flag));
    }
    const int type = Row(IDC_TARGET_TYPE_LIST);
    // Only LoadItemAnimation uses the animation lists, and not for the target types at rows 0 and
    // 3. EnableByDataType decides again about the bone list afterwards.
    const bool bothLists = MethodOf(m) == Method::LoadItemAnimation && type != 0 && type != 3;
    Enable(IDC_BONE_ANIMATION_LIST, bothLists);
    Enable(IDC_TRANSFORM_ANIMATION_LIST, bothLists);
    const bool loadSpace = MethodOf(m) == Method::LoadSpace, images = MethodOf(m) == Method::SetImageInfo;
    Enable(IDC_BROWSE, loadSpace);
    for (int id : {IDC_SPECIES_COMBO, IDC_ATTR_COMBO, IDC_BONE_COMBO, IDC_PARTICLE_LIST, IDC_TEXTURE_LIST})
        Enable(id, !loadSpace && !images);
    // Comes after the walk and turn case so that it has the last word on the box: a LoadSpace
    // value is picked through Browse, and images use the four skin boxes.
    if (loadSpace || images)
        Enable(IDC_MAIN_DATA, false);
    Show(IDC_BROWSE, !images);
    Show(IDC_MAIN_DATA_CAPTION, !images);
    if (images)
        Show(IDC_MAIN_DATA, false);
    for (int id : {IDC_SKIN_LEFT, IDC_SKIN_TOP, IDC_SKIN_RIGHT, IDC_SKIN_BOTTOM, IDC_SKIN_LEFT_CAPTION,
                   IDC_SKIN_TOP_CAPTION, IDC_SKIN_RIGHT_CAPTION, IDC_SKIN_BOTTOM_CAPTION})
        Show(id, images);
    // The caption is also state: OnSound reads it back to tell a movie from a sound. Changing the
    // word here without changing it there would make movies be picked and stored as sounds.
    SetText(IDC_SOUND, MethodOf(m) == Method::LoadIMovie ? L"Movie" : L"Sound");
    if (MethodOf(m) == Method::LoadIMovie)
        for (int id : {IDC_TRANSFORM_ANIMATION_LIST, IDC_PARTICLE_LIST, IDC_TEXTURE_LIST})
            Enable(id, false);
    // For EditCaption on a SetAttr event the attribute list takes the place of the text box and
    // the Browse button. With other commands or events this list is hidden.
    const bool caption = MethodOf(m) == Method::EditCaption && FlagOf(working_->Flag) == EventFlag::SetAttr;
    Show(IDC_ATTR_COMBO, caption);
    if (caption) {
        Show(IDC_BROWSE, false);
        Show(IDC_MAIN_DATA, false);
    }
    Enable(IDC_NEXT_ACTION_LIST, MethodOf(m) == Method::LoadItemAnimation);
    // For space item kinds the alias and control lists matter only when the data comes from a
    // space item, so other data types disable them.
    if (sc::vocab::KindHas(a->TargetStyle.Kind(), sc::vocab::kSpaceItem)) {
        Enable(IDC_TARGET_ALIAS_LIST, sc::vocab::SourceIs(a->ParamType, sc::vocab::ParamSource::SpaceItem));
        Enable(IDC_CTRL_ITEM_LIST, sc::vocab::SourceIs(a->ParamType, sc::vocab::ParamSource::SpaceItem));
    }
    EnableByDataType();
    ApplyActorLock();
}

// Enables the parameter controls by where the data comes from. A space item needs no kind, species
// or bone choice, an explorer item needs them all, and other sources use none of them.
void CEffectDlg::EnableByDataType() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    Enable(IDC_DATA_TYPE_LIST, true);
    const std::wstring type = a->ParamSource;
    if (sc::vocab::SourceIs(type, sc::vocab::ParamSource::SpaceItem)) {
        for (int id : {IDC_PARAM_TYPE_COMBO, IDC_SPECIES_COMBO, IDC_BONE_COMBO})
            Enable(id, false);
        const int row = Row(IDC_TARGET_TYPE_LIST);
        // Uses the same condition as UpdateMainDataPanel, which calls this method, so the two
        // agree for space items.
        Enable(IDC_BONE_ANIMATION_LIST,
               MethodOf(a->Method) == Method::LoadItemAnimation && row != 0 && row != 3);
        Enable(IDC_SHORTEST_ITEM, false);
    } else if (sc::vocab::SourceIs(type, sc::vocab::ParamSource::ExplorerItem)) {
        for (int id : {IDC_PARAM_TYPE_COMBO, IDC_SPECIES_COMBO, IDC_ATTR_COMBO, IDC_BONE_COMBO})
            Enable(id, true);
        Enable(IDC_BONE_ANIMATION_LIST, false);
        Enable(IDC_SHORTEST_ITEM, true);
    } else {
        for (int id : {IDC_PARAM_TYPE_COMBO, IDC_SPECIES_COMBO, IDC_ATTR_COMBO, IDC_BONE_COMBO,
                       IDC_BONE_ANIMATION_LIST, IDC_SHORTEST_ITEM})
            Enable(id, false);
    }
}

// For an actor event with a source item, the first Animation acts on that source, so its target
// and data controls are locked. Later Animations get the main ones back; without this they would
// stay disabled after the first one was shown.
void CEffectDlg::ApplyActorLock() {
    if (!actorEvent_ || !sourceItem_)
        return;
    if (IsFirstAnimation()) {
        for (int id : {IDC_TARGET_TYPE_LIST, IDC_TARGET_ALIAS_LIST, IDC_CTRL_ITEM_LIST, IDC_VARIABLE_LIST,
                       IDC_DATA_TYPE_LIST, IDC_PARAM_TYPE_COMBO, IDC_SPECIES_COMBO, IDC_LOAD_VAR,
                       IDC_RESET_VAR, IDC_ADD_TO_VARIABLE, IDC_DELETE_FROM_VARIABLE})
            Enable(id, false);
    } else {
        for (int id : {IDC_TARGET_TYPE_LIST, IDC_TARGET_ALIAS_LIST, IDC_DATA_TYPE_LIST, IDC_PARAM_TYPE_COMBO,
                       IDC_SPECIES_COMBO})
            Enable(id, true);
    }
}

// Corrects the chosen data type to one the command and target accept, then stores it and refreshes
// what depends on it.
void CEffectDlg::OnSelchangeDataType() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    std::wstring type = RowText(IDC_DATA_TYPE_LIST);
    // Load and delete commands take data from the explorer or a variable only. SpaceItem chosen
    // for LoadItem, for example, becomes ExplorerItem.
    if (sc::vocab::MethodHas(a->Method, sc::vocab::kLoad | sc::vocab::kDelete) &&
        !sc::vocab::SourceIs(type, sc::vocab::ParamSource::ExplorerItem) &&
        !sc::vocab::SourceIs(type, sc::vocab::ParamSource::VariableData))
        type = L"ExplorerItem";
    if (IsAttributeCommand(a->Method) && !sc::vocab::SourceIs(type, sc::vocab::ParamSource::SpaceItem) &&
        !sc::vocab::SourceIs(type, sc::vocab::ParamSource::ExplorerItem))
        type = L"ExplorerItem";
    // Tested last so that it wins: an attribute command with VariableData first becomes
    // ExplorerItem, and a Back target then turns that into SpaceItem.
    if (a->TargetStyle.Is(ItemKind::Back))
        type = L"SpaceItem";
    a->ParamType = a->ParamSource = type;
    // StoreDataType prefers the row text to the record, so the corrected type has to be selected
    // first, or the rejected one would be written back.
    SelectText(IDC_DATA_TYPE_LIST, type);
    StoreDataType();
    FillAttributeList();
    FillVariableList();
    if (IsFirstAnimation())
        RefreshConditionGroups();
    UpdateMainDataPanel();
    OnSelchangeTypeCombo();
    OnSelchangeAlias();
    // The alias list may have been refilled on the way here, so the attribute number in MainParam
    // is taken again from the row now shown.
    OnSelchangeAttrAlias();
}

// Copies the data type and its parameters from the controls into the Animation. It is called from
// several handlers, so the controls must already show the wanted values when it runs.
void CEffectDlg::StoreDataType() {
    AnimationRecord *a = Animation();
    if (!a || !working_)
        return;
    SetText(IDC_START_TIME, FormatText(L"%g", double(working_->StartTime)));
    // While no row is selected the stored type is kept, so an unfilled list does not wipe it.
    const std::wstring type =
        RowText(IDC_DATA_TYPE_LIST).empty() ? a->ParamSource : RowText(IDC_DATA_TYPE_LIST);
    const int target = Row(IDC_TARGET_TYPE_LIST);
    const bool actorTarget = target >= 1 && target <= 3;
    if (sc::vocab::SourceIs(type, sc::vocab::ParamSource::SpaceItem)) {
        a->ParamType = a->ParamSource = L"SpaceItem";
        // SubParam is cleared first, so a missing alias item leaves it empty instead of holding
        // the species of an earlier choice.
        a->SubParam.clear();
        if (ItemRecord *item = AliasRowItem())
            a->SubParam = item->Species;
        Enable(IDC_TARGET_ALIAS_LIST, target != 0);
        Enable(IDC_CTRL_ITEM_LIST, target != 0);
    } else if (sc::vocab::SourceIs(type, sc::vocab::ParamSource::ExplorerItem)) {
        a->ParamType = a->ParamSource = L"ExplorerItem";
        a->SubParam = RowText(IDC_SPECIES_COMBO);
        const int bone = Row(IDC_BONE_COMBO);
        if (const std::vector<std::unique_ptr<LibraryEntry>> *ani = Section(0);
            ani && bone >= 0 && bone < std::ssize(*ani))
            a->BoneAniParam = RecordAt(*ani, bone)->File;
        // Data from the explorer stands for a kind of actor, not one placed item, so rows 1 to 3
        // lock the alias and control lists.
        Enable(IDC_TARGET_ALIAS_LIST, !actorTarget);
        Enable(IDC_CTRL_ITEM_LIST, !actorTarget);
    } else if (sc::vocab::SourceHas(type, sc::vocab::kFromRecord)) {
        // These types carry no species, hence the empty SubParam. A type that matches none of the
        // three cases leaves the stored type and SubParam unchanged.
        a->ParamType = a->ParamSource = type;
        a->SubParam.clear();
        Enable(IDC_TARGET_ALIAS_LIST, !actorTarget);
        Enable(IDC_CTRL_ITEM_LIST, !actorTarget);
    }
    if (IsAttributeCommand(a->Method))
        a->AttrValue = static_cast<int>(TextToFloat(Text(IDC_TRANSFORMX)));
    else
        a->TransformX = TextToFloat(Text(IDC_TRANSFORMX));
    // Loading commands need the mesh of what they load. It comes from the chosen space item, or
    // from the explorer entry when the kind row is 0 or 1.
    if (!a->SubParam.empty() &&
        (MethodOf(a->Method) == Method::LoadItem || MethodOf(a->Method) == Method::ActorLoad)) {
        if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::SpaceItem)) {
            if (ItemRecord *item = AliasRowItem())
                a->BoneAniParam = MeshPath(item->FileUrl);
        } else if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::ExplorerItem) &&
                   Row(IDC_PARAM_TYPE_COMBO) <= 1) {
            if (RowText(IDC_SPECIES_COMBO) == L"All Species")
                a->BoneAniParam.clear();
            else if (ItemRecord *entry = ExplorerEntry(TypeComboKind(), Row(IDC_SPECIES_COMBO)))
                a->BoneAniParam = MeshPath(entry->FileUrl);
        }
    }
    // Runs last, so the BoneAniParam it writes replaces the one set above. For LoadItem from the
    // explorer with All Species, the text cleared above ends as NONE.
    OnSelchangeBone();
}

// Applies the chosen kind and refreshes the lists, panel and success group that depend on it.
// ActorLoad and ActorDelete accept only row 0, so the row is put back before the kind is read.
void CEffectDlg::OnSelchangeTypeCombo() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    if (MethodOf(a->Method) == Method::ActorLoad || MethodOf(a->Method) == Method::ActorDelete)
        SetRow(IDC_PARAM_TYPE_COMBO, 0);
    const ItemKind kind = TypeComboKind();
    if (sc::vocab::SourceIs(a->ParamType, sc::vocab::ParamSource::ExplorerItem) && IsActorKind(kind))
        a->TargetType = sc::vocab::TextOfKind(kind);
    FillTargetLists(-1);
    FillAttributeList();
    UpdateMainDataPanel();
    RefreshSuccessGroup();
    EnableByDataType();
    FillAttrAliasList();
}

void CEffectDlg::OnSelchangeSpecies() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    // Commands that need one definite species fall back to the first row. SubParam is read after
    // this, so it holds the corrected choice.
    if (RowText(IDC_SPECIES_COMBO) == L"All Species" && !AllowsAllSpecies(a->Method))
        SetRow(IDC_SPECIES_COMBO, 0);
    a->SubParam = RowText(IDC_SPECIES_COMBO);
    FillAttributeList();
    UpdateMainDataPanel();
    RefreshSuccessGroup();
    FillAttrAliasList();
}

// BoneAniParam has two uses. LoadItemAnimation and AddData keep the animation chosen in the bone
// list there, while other commands keep the mesh of the item they work on.
void CEffectDlg::OnSelchangeBone() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    auto *combo = ControlAs<QComboBox>(IDC_BONE_COMBO);
    const std::wstring text = RowText(IDC_BONE_COMBO);
    if (MethodOf(a->Method) == Method::LoadItemAnimation || MethodOf(a->Method) == Method::AddData) {
        const int row = Row(IDC_BONE_COMBO);
        // The two words are stored as they are; a row outside section 0 leaves the old value.
        if (text == L"NONE" || text == L"SKIP")
            a->BoneAniParam = text;
        else if (const std::vector<std::unique_ptr<LibraryEntry>> *ani = Section(0);
                 ani && row >= 0 && row < std::ssize(*ani))
            a->BoneAniParam = MeshPath(RecordAt(*ani, row)->File);
        return;
    }
    if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::SpaceItem)) {
        if (ItemRecord *item = AliasRowItem())
            a->BoneAniParam = MeshPath(item->FileUrl);
    } else if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::ExplorerItem)) {
        if (RowText(IDC_SPECIES_COMBO) == L"All Species")
            a->BoneAniParam = L"NONE";
        else if (ItemRecord *entry =
                     ExplorerEntry(Row(IDC_PARAM_TYPE_COMBO) <= 1 ? TypeComboKind() : ItemKind::None,
                                   Row(IDC_SPECIES_COMBO)))
            a->BoneAniParam = MeshPath(entry->FileUrl);
    }
    // The bone choice has no meaning for these commands, so the list goes to its last row but one:
    // of 12 rows, row 10. With fewer than two rows nothing is selected.
    SetRow(IDC_BONE_COMBO, combo->count() >= 2 ? combo->count() - 2 : -1);
}

// Links the Animation to a variable by its Id, not its row. The row must be a valid index into the
// owner's VariableList; otherwise the link is cleared to -1.
void CEffectDlg::OnSelchangeVariable() {
    AnimationRecord *a = Animation();
    if (!a || !owner_ || !sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::VariableData))
        return;
    const int row = Row(IDC_VARIABLE_LIST);
    const std::vector<std::unique_ptr<VariableRecord>> &vars = owner_->VariableList;
    if (row < 0 || row >= std::ssize(vars)) {
        a->VariableId = -1;
        return;
    }
    const VariableRecord &v = *vars[row];
    a->VariableId = v.Id;
    const ItemKind typeKind = v.TargetType.Kind();
    // A Character or NPC variable also brings its type and mesh. The mesh is looked up by species
    // alias and stays as it was when no entry matches; if several match, the last one counts.
    if (typeKind == ItemKind::Character || typeKind == ItemKind::NPC) {
        SetRow(IDC_PARAM_TYPE_COMBO, sc::vocab::SpeciesIndex(typeKind));
        a->TargetType = v.TargetType;
        for (const auto &e : owner_->ExplorerList(typeKind))
            if (e->Alias == v.Species)
                a->BoneAniParam = MeshPath(e->FileUrl);
    }
}

void CEffectDlg::OnSelchangeParticle() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    // Rows are indexes into section 2. A row outside it, or a missing section, clears the path.
    // For style Modern and file smoke the result is Resource\Modern\Particle\smoke.
    const int row = Row(IDC_PARTICLE_LIST);
    const std::vector<std::unique_ptr<LibraryEntry>> *par = Section(2);
    a->ParticleUrl =
        par && row >= 0 && row < std::ssize(*par)
            ? FormatText(L"Resource\\%s\\Particle\\%s", Sz(Style()), Sz(RecordAt(*par, row)->File))
            : std::wstring();
}

void CEffectDlg::OnSelchangeTexture() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    // Works like the particle list but on section 3 and the Texture folder, with an empty path for
    // a row outside the section.
    const int row = Row(IDC_TEXTURE_LIST);
    const std::vector<std::unique_ptr<LibraryEntry>> *tex = Section(3);
    a->TextureUrl = tex && row >= 0 && row < std::ssize(*tex)
                        ? FormatText(L"Resource\\%s\\Texture\\%s", Sz(Style()), Sz(RecordAt(*tex, row)->File))
                        : std::wstring();
}

void CEffectDlg::OnSelchangeAttrAlias() {
    AnimationRecord *a = Animation();
    if (!a || !IsAttributeCommand(a->Method))
        return;
    const int row = Row(IDC_ATTR_ALIAS_COMBO);
    // Attribute numbers start at 1 while rows start at 0, so row 2 is stored as the text 3.
    // FillAttrAliasList subtracts the 1 again.
    if (row >= 0)
        a->MainParam = FormatText(L"%d", row + 1);
}

void CEffectDlg::OnSelchangeAttr() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    auto *combo = ControlAs<QComboBox>(IDC_ATTR_COMBO);
    const int row = combo->currentIndex();
    if (row < 0)
        return;
    // With four attributes, rows 0 to 3 give 1 to 4, and the closing [Item Alias] row gives -1.
    // Both its place and its text are tested, so an attribute row of that name elsewhere still
    // counts as an attribute.
    a->AttrID =
        row == combo->count() - 1 && combo->currentText() == QStringLiteral("[Item Alias]") ? -1 : row + 1;
}

void CEffectDlg::OnShortestItem() {
    if (AnimationRecord *a = Animation())
        a->SelectType = ControlAs<QCheckBox>(IDC_SHORTEST_ITEM)->isChecked();
}

void CEffectDlg::OnChangeMainData() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    std::wstring text = Text(IDC_MAIN_DATA);
    if (IsTurnCommand(a->Method)) {
        // Angles are never negative. A walk or jump step keeps its sign as written: the engine
        // reads only its size, and scripts written by hand carry signed steps.
        const size_t before = text.size();
        // Minus signs are removed wherever they stand, so -90 becomes 90. The box is rewritten
        // only when one was found, which leaves ordinary typing undisturbed.
        std::erase(text, L'-');
        if (text.size() != before)
            SetText(IDC_MAIN_DATA, text);
    }
    a->MainParam = text;
}

void CEffectDlg::OnChangeTransformX() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    const float value = TextToFloat(Text(IDC_TRANSFORMX));
    // The same choice between the two fields as in StoreDataType; both must agree, since both read
    // this box.
    if (IsAttributeCommand(a->Method))
        a->AttrValue = static_cast<int>(value);
    else
        a->TransformX = value;
}

void CEffectDlg::OnChangeSkin(int side) {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    // Both arrays follow the order left, top, right, bottom, which gives side its meaning of 0 to
    // 3. Other values are ignored.
    const int ids[4] = {IDC_SKIN_LEFT, IDC_SKIN_TOP, IDC_SKIN_RIGHT, IDC_SKIN_BOTTOM};
    int32_t *fields[4] = {&a->SkinLeft, &a->SkinTop, &a->SkinRight, &a->SkinBottom};
    if (side >= 0 && side < 4)
        *fields[side] = TextToInt(Text(ids[side]));
}

void CEffectDlg::OnBrowse() {
    AnimationRecord *a = Animation();
    if (!a || MethodOf(a->Method) != Method::LoadSpace)
        return;
    std::wstring chosen;
    // When the picker returns false, the record and the box both keep their old value.
    if (PickResource(0, Style(), chosen)) {
        a->MainParam = chosen;
        SetText(IDC_MAIN_DATA, chosen);
    }
}

void CEffectDlg::OnSound() {
    AnimationRecord *a = Animation();
    if (!a)
        return;
    // The caption set by UpdateMainDataPanel decides between movie and sound, and with it the
    // folder of the stored path.
    const bool movie = Text(IDC_SOUND) == L"Movie";
    std::wstring chosen;
    if (!PickResource(movie ? 5 : 1, Style(), chosen))
        return;
    // Choosing NONE clears the path, while a picker that returns false has already left the old
    // one in place.
    a->MediaUrl = chosen == L"NONE"
                      ? std::wstring()
                      : FormatText(movie ? L"Resource\\%s\\Movie\\%s" : L"Resource\\%s\\Wav\\%s", Sz(Style()),
                                   Sz(chosen));
    SetText(IDC_SOUND_FILE, a->MediaUrl);
}

// Fills the attribute list for the chosen kind and species and selects the row of the stored
// AttrID. A kind without a species set gets a single NONE row.
void CEffectDlg::FillAttributeList() {
    AnimationRecord *a = Animation();
    const int set = sc::vocab::SpeciesIndex(TypeComboKind());
    if (set < 0) {
        Fill(IDC_ATTR_COMBO, {L"NONE"});
        SetRow(IDC_ATTR_COMBO, 0);
        return;
    }
    std::vector<std::wstring> rows;
    const int species = Row(IDC_SPECIES_COMBO);
    if (speciesSets_ && set < std::ssize(*speciesSets_)) {
        const std::vector<std::unique_ptr<SpeciesInfo>> &defs = *RecordAt(*speciesSets_, set);
        if (species >= 0 && species < std::ssize(defs))
            for (const auto &attr : defs[species]->Attrs)
                rows.push_back(attr->Alias);
    }
    rows.push_back(L"[Item Alias]");
    Fill(IDC_ATTR_COMBO, rows);
    // Reverses OnSelchangeAttr: AttrID 3 selects row 2. An id that is not positive or lies beyond
    // the list, such as 9 with four attributes, selects the last row, [Item Alias].
    SetRow(IDC_ATTR_COMBO, a && a->AttrID > 0 && a->AttrID - 1 < static_cast<int>(rows.size())
                               ? a->AttrID - 1
                               : static_cast<int>(rows.size()) - 1);
}

// Lists the attributes an attribute command can change on its target. Other commands get a lone
// NONE row, and their MainParam is left alone because it holds something else.
void CEffectDlg::FillAttrAliasList() {
    AnimationRecord *a = Animation();
    if (!a || !IsAttributeCommand(a->Method)) {
        Fill(IDC_ATTR_ALIAS_COMBO, {L"NONE"});
        SetRow(IDC_ATTR_ALIAS_COMBO, 0);
        return;
    }
    std::vector<std::wstring> rows;
    const ItemKind kind = KindFromElement(a->TargetStyle.Kind());
    if (kind == ItemKind::Back) {
        rows = AppAttributes(true);
    } else if (IsActorKind(kind)) {
        // The species of the chosen target: a space item's species, or the explorer entry.
        std::wstring species;
        if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::SpaceItem)) {
            if (ItemRecord *item = AliasRowItem())
                species = item->Species;
        } else if (ItemRecord *entry = ExplorerEntry(TypeComboKind(), Row(IDC_SPECIES_COMBO))) {
            species = entry->Alias;
        }
        rows = SpeciesAttributes(kind, species);
    }
    Fill(IDC_ATTR_ALIAS_COMBO, rows);
    // MainParam holds the attribute number as text. With five rows, 4 selects row 3, while 7 or
    // text that gives no number from 1 to 5 is replaced by 1, so this fill can change the record.
    const int number = TextToInt(a->MainParam);
    if (number >= 1 && number <= static_cast<int>(rows.size())) {
        SetRow(IDC_ATTR_ALIAS_COMBO, number - 1);
    } else {
        a->MainParam = L"1";
        SetRow(IDC_ATTR_ALIAS_COMBO, 0);
    }
}
