// The action editor's commit of the chain to the document and the engine, the adding and
// removing of Actions and Animations, and the space's variables.
#include <QComboBox>
#include "vocab/ParamSources.h"
#include <QLineEdit>
#include <QListWidget>

#include "ActionEditing.h"
#include "CEffectDlg.h"
#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "EffectIds.h"
#include "FormatText.h"
#include "ResourcePicker.h"
#include "SpaceProjectFile.h"
#include "vocab/ActionMethods.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

using namespace rw;

// Commits the edits held in working_ to the chain at index current_, passing the owner's script
// writer as a callback. It does nothing when there is no working copy, no selected Action or no
// owner, so the other handlers can call it unconditionally.
void CEffectDlg::OnSet() {
    if (!working_ || current_ < 0 || !owner_)
        return;
    CommitChain(chain_, *working_, current_, [this](const EventRecord &e) { owner_->WriteEventScript(e); });
}

void CEffectDlg::OnAddAction() {
    if (loadSpace_) {
        Message(L"Can't add 'Action' after 'LoadSpace'");
        return;
    }
    // The commit has to come first: the working copy is overwritten with the new Action below, and
    // pending edits of the previous one would be lost.
    OnSet();
    if (!owner_ || !working_)
        return;
    std::unique_ptr<EventRecord> added =
        NewChainAction(*working_, std::ssize(chain_), actorEvent_, sourceType_, sourceItem_);
    *working_ = *added;
    // The chain owns the new record, while working_ holds its own copy of the values. From here on
    // the two are separate until the next OnSet.
    chain_.push_back(std::move(added));
    auto *list = ControlAs<QListWidget>(IDC_ACTION_LIST);
    list->addItem(QString::fromStdWString(FormatText(L"Action %d", chain_.back()->SubId)));
    current_ = std::ssize(chain_) - 1;
    list->setCurrentRow(current_);
    SetRow(IDC_ANIMATION_COMBO, 0);
    OnSelchangeAction();
}

void CEffectDlg::OnRemoveAction() {
    // The commit happens even if the removal is then refused. The check that follows keeps at
    // least one Action in the list.
    OnSet();
    if (!owner_ || !working_ || ControlAs<QListWidget>(IDC_ACTION_LIST)->count() <= 1)
        return;
    // After a successful removal current_ must be a valid index of the shortened chain, because
    // the working copy is reloaded from that position.
    if (!RemoveChainAction(chain_, current_))
        return;
    *working_ = *chain_[current_];
    FillActionList();
    OnSelchangeAction();
}

void CEffectDlg::OnAddAnimation() {
    if (loadSpace_) {
        Message(L"Can't add 'Animation' after 'LoadSpace'");
        return;
    }
    if (!working_)
        return;
    auto *a = new AnimationRecord;
    if (actorEvent_)
        a->TargetStyle = working_->SourceStyle;
    // The list owns the record from here on. The pointer stays usable below because the list
    // stores pointers, so growing it does not move the record.
    working_->Animations.emplace_back(a);
    ShowAction();
    const int row = std::ssize(working_->Animations) - 1;
    SetRow(IDC_ANIMATION_COMBO, row);
    OnSelchangeAnimation();
    // Defaults from the current choices.
    const ItemKind type = sc::vocab::KindOfCode(std::max(0, Row(IDC_TARGET_TYPE_LIST)));
    // This replaces the style taken from the source above, which lasts only while the new row is
    // first shown. A missing selection in the type list counts as code 0.
    a->TargetStyle = a->TargetType = KindElement(type);
    a->Method = RowText(IDC_COMMAND_LIST);
    // The target stays -1 when the space has no item of the chosen type.
    a->TargetId = -1;
    if (ItemRecord *first = SpaceItemAt(type, 0))
        a->TargetId = first->Id;
    a->ParentId = -1;
    a->ParamSource = L"ExplorerItem";
    a->ParamType = L"GetCurrentNode";
    a->MainParam.clear();
    // Index 0 exists, as the new record is already in the list. If it is the only one, it copies
    // its own value.
    if (actorEvent_)
        a->SubParam = working_->Animations[0]->SubParam;
    a->CharacterAniUrl = a->BoneAniParam = L"SKIP";
    // The defaults were written straight into the record, so the selection is handled a second
    // time to work from them.
    OnSelchangeAnimation();
}

void CEffectDlg::OnRemoveAnimation() {
    if (!working_)
        return;
    const int row = Row(IDC_ANIMATION_COMBO);
    // The last remaining Animation cannot be removed, nor can the first one of an actor event that
    // has a source item. With two rows in such an event, row 0 is refused and row 1 is accepted.
    if (ControlAs<QComboBox>(IDC_ANIMATION_COMBO)->count() < 2 || row < 0 ||
        row >= std::ssize(working_->Animations) || (actorEvent_ && sourceItem_ && row == 0))
        return;
    working_->Animations.erase(working_->Animations.begin() + row);
    // This is read after the erase, so the same index now means the following Animation. Of three,
    // removing row 1 shows the former third; removing row 2 falls back to row 0.
    const AnimationRecord *shown =
        working_->Animations[row < std::ssize(working_->Animations) ? row : 0].get();
    SelectText(IDC_COMMAND_LIST, shown->Method);
    if (shown->BoneListIndex >= 0)
        SetRow(IDC_BONE_ANIMATION_LIST, shown->BoneListIndex);
    if (shown->TransformListIndex >= 0)
        SetRow(IDC_TRANSFORM_ANIMATION_LIST, shown->TransformListIndex);
    ShowAction();
    OnSelchangeAnimation();
    FillTargetLists(-1);
}

void CEffectDlg::FillVariableList() {
    if (!owner_)
        return;
    std::vector<std::wstring> rows;
    int selected = -1;
    const AnimationRecord *a = Animation();
    for (int i = 0; i < std::ssize(owner_->VariableList); ++i) {
        rows.push_back(owner_->VariableList[i]->Alias);
        if (a && owner_->VariableList[i]->Id == a->VariableId)
            selected = i;
    }
    // NONE goes last so that every other row equals its index in VariableList. With two variables
    // NONE is row 2, which the bounds checks of the handlers reject as no variable.
    rows.push_back(L"NONE");
    Fill(IDC_VARIABLE_LIST, rows);
    SetRow(IDC_VARIABLE_LIST, selected >= 0 ? selected : static_cast<int>(rows.size()) - 1);
    const std::wstring type = a ? a->ParamSource : std::wstring();
    Enable(IDC_VARIABLE_LIST, sc::vocab::SourceIs(type, sc::vocab::ParamSource::ExplorerItem) ||
                                  sc::vocab::SourceIs(type, sc::vocab::ParamSource::VariableData) ||
                                  (a && MethodOf(a->Method) == Method::SetVariableData));
    // While the variables come from a linked project, adding and deleting are disabled; OnResetVar
    // ends the link.
    const bool linked = owner_->UsesProjectVariables;
    Enable(IDC_ADD_TO_VARIABLE, sc::vocab::SourceIs(type, sc::vocab::ParamSource::ExplorerItem) && !linked);
    Enable(IDC_DELETE_FROM_VARIABLE, (sc::vocab::SourceIs(type, sc::vocab::ParamSource::ExplorerItem) ||
                                      sc::vocab::SourceIs(type, sc::vocab::ParamSource::VariableData)) &&
                                         !linked);
    // This runs after the Enable calls above, so that they cannot overwrite what it sets on these
    // controls.
    ApplyActorLock();
}

void CEffectDlg::OnAddToVariable() {
    if (!owner_ || !working_)
        return;
    aliasDlg_.Edit()->clear();
    // A cancelled dialog is treated as an empty alias, so it also ends with the message below. No
    // record is created until all the checks have passed.
    const std::wstring alias = aliasDlg_.exec() == QDialog::Accepted ? aliasDlg_.Result() : std::wstring();
    if (alias.empty()) {
        Message(L"Alias Empty!");
        return;
    }
    const ItemKind typeKind = KindOfWord(RowText(IDC_PARAM_TYPE_COMBO));
    if (typeKind != ItemKind::Character && typeKind != ItemKind::NPC) {
        Message(L"Item Empty!");
        return;
    }
    const std::vector<std::unique_ptr<ItemRecord>> &entries = owner_->ExplorerList(typeKind);
    if (entries.empty()) {
        Message(L"Species Empty!");
        return;
    }
    const int species = Row(IDC_SPECIES_COMBO);
    if (species < 0 || species >= std::ssize(entries)) {
        Message(L"Species not Selected!");
        return;
    }
    const AnimationRecord *a = Animation();
    if (!a || (a->TargetStyle.Kind() != ItemKind::Character && a->TargetStyle.Kind() != ItemKind::NPC)) {
        Message(L"Select ItemType!");
        return;
    }
    if (entries[species]->Alias.empty()) {
        Message(L"Select Species!");
        return;
    }
    auto *v = new VariableRecord;
    v->Alias = alias;
    v->SourceId = working_->SourceId;
    v->ParentId = working_->ParentId;
    v->TargetType = a->TargetStyle;
    v->Species = entries[species]->Alias;
    // Without a selected bone the first library entry is used. If the section is absent or too
    // short, AniUrl keeps its initial value.
    const int bone = std::max(0, Row(IDC_BONE_COMBO));
    if (const std::vector<std::unique_ptr<LibraryEntry>> *ani = Section(0); ani && bone < std::ssize(*ani))
        v->AniUrl = MeshPath(RecordAt(*ani, bone)->File);
    // The Id is derived from the list before the new variable joins it, so the unfinished record
    // plays no part in the result.
    v->Id = NextVariableId(owner_->VariableList);
    owner_->VariableList.emplace_back(v);
    FillVariableList();
    OnSet();
}

void CEffectDlg::OnDeleteFromVariable() {
    if (!owner_)
        return;
    const int row = Row(IDC_VARIABLE_LIST);
    if (row < 0 || row >= std::ssize(owner_->VariableList))
        return;
    // An Animation that still holds the removed Id finds no match in FillVariableList, which then
    // selects NONE.
    owner_->VariableList.erase(owner_->VariableList.begin() + row);
    FillVariableList();
    OnSet();
}

void CEffectDlg::OnLoadVar() {
    if (!owner_)
        return;
    std::wstring chosen;
    if (!PickResource(3, Style(), chosen))
        return;
    const std::wstring path = FormatText(L"Resource\\%s\\lib\\%s", Sz(Style()), Sz(chosen));
    // The flag must be set before FillVariableList, which reads it to disable the add and delete
    // buttons.
    owner_->UsesProjectVariables = true;
    std::wstring script;
    // A project that cannot be read counts as an empty script; the link and its path are still
    // kept.
    if (!ReadProjectScript(path, script))
        script.clear();
    owner_->LoadVariables(script);
    FillVariableList();
    owner_->VariableProjectPath = path;
}

void CEffectDlg::OnResetVar() {
    if (!owner_)
        return;
    if (EditorMessageBox(L"Total variable will deleted. Are you sure ?", L"Stagecaster", kMbYesNo) != kIdYes)
        return;
    // Clearing the flag before the refill lets FillVariableList enable the add and delete buttons
    // again where the parameter source permits.
    owner_->UsesProjectVariables = false;
    owner_->LoadVariables(std::wstring());
    FillVariableList();
    owner_->VariableProjectPath.clear();
}
