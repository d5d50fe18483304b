// The action editor's chain fields (start time, actor distance, next event) and its two
// condition groups: the start conditions of the event's source and the success conditions of
// the shown Animation's target.
#include <QComboBox>
#include "vocab/ParamSources.h"
#include <QLineEdit>
#include <QListWidget>

#include "ActionEditing.h"
#include "CEffectDlg.h"
#include "CRoomwrightDlg.h"
#include "EffectIds.h"
#include "FormatText.h"

using namespace rw;

namespace {

const std::vector<std::wstring> kFlags = {L"<", L">", L"<=", L">=", L"=", L"NONE"};

} // namespace

// Like the other field handlers here, this changes only the working copy; OnSet passes it on to
// the chain.
void CEffectDlg::OnChangeStartTime() {
    if (working_ && current_ >= 0)
        working_->StartTime = TextToFloat(Text(IDC_START_TIME));
}

void CEffectDlg::OnChangeRadius() {
    if (working_ && current_ >= 0)
        working_->Radius = TextToFloat(Text(IDC_ACTOR_DISTANCE));
}

void CEffectDlg::OnSelchangeNextAction() {
    if (!working_ || !owner_)
        return;
    const std::vector<const EventRecord *> top = TopLevelEvents(owner_->EventList);
    // The row is used as an index into the top-level events, so the list must be filled in that
    // same order. With three events, rows 0 to 2 set the link and row 3 is past the end.
    const int row = Row(IDC_NEXT_ACTION_LIST);
    // The appended line of the Action's own event changes nothing.
    if (row >= 0 && row < static_cast<int>(top.size()))
        working_->LinkEvent = top[row]->Id;
}

// Group 0 means the start conditions and any other value the success conditions. The reference
// points into working_, so callers must check that it is not null first.
std::vector<std::unique_ptr<ConditionRecord>> &CEffectDlg::Conditions(int group) const {
    return group == 0 ? working_->StartConditions : working_->SuccessConditions;
}

// Finds the record behind the selected number row. Null covers a missing working copy, no
// selection and a row past the end, so the change handlers need only this one test before they
// write.
ConditionRecord *CEffectDlg::Condition(int group) const {
    if (!working_)
        return nullptr;
    std::vector<std::unique_ptr<ConditionRecord>> &list = Conditions(group);
    const int row = Row(kConditionGroupIds[group][kConditionNumber]);
    return row >= 0 && row < std::ssize(list) ? list[row].get() : nullptr;
}

bool CEffectDlg::StartGroupUsable() const {
    return (working_ && working_->SourceStyle.Is(ItemKind::App)) || SourceIsActorItem();
}

bool CEffectDlg::SuccessGroupUsable() const {
    const AnimationRecord *a = Animation();
    if (!a)
        return false;
    const ItemKind s = a->TargetStyle.Kind();
    if (sc::vocab::KindHas(s, sc::vocab::kSpaceItem))
        return true;
    // Dialog and control targets qualify only through the parameter source, whereas space items
    // were accepted above whatever the source is.
    return (s == ItemKind::Dialog || s == ItemKind::Ctrl) &&
           (sc::vocab::SourceHas(a->ParamSource, sc::vocab::kFromRecord));
}

void CEffectDlg::RefreshConditionGroups() {
    RefreshGroup(0);
    RefreshGroup(1);
}

void CEffectDlg::RefreshSuccessGroup() {
    RefreshGroup(1);
}

// Brings one group's controls into one of three states: unusable, usable but empty, or showing a
// condition. The condition number that was selected is kept where it still exists.
void CEffectDlg::RefreshGroup(int group) {
    if (!working_)
        return;
    const int *ids = kConditionGroupIds[group];
    const bool usable = group == 0 ? StartGroupUsable() : SuccessGroupUsable();
    if (!usable) {
        // The start group stops before the add control and leaves it as it was, while the success
        // group disables its whole range of controls.
        const int last = group == 0 ? kConditionAdd : kConditionControls;
        for (int i = 0; i < last; ++i) {
            if (auto *c = ControlAs<QComboBox>(ids[i]))
                c->clear();
            else if (auto *e = ControlAs<QLineEdit>(ids[i]))
                e->clear();
            Enable(ids[i], false);
        }
        return;
    }
    for (int i = 0; i < kConditionControls; ++i)
        Enable(ids[i], true);
    // The flag lists are the same for every condition, so they are filled only once, while still
    // empty.
    for (int i : {kConditionSourceFlag, kConditionTargetFlag})
        if (ControlAs<QComboBox>(ids[i])->count() == 0)
            Fill(ids[i], kFlags);
    const std::vector<std::unique_ptr<ConditionRecord>> &list = Conditions(group);
    if (list.empty()) {
        // With no conditions the fields are cleared and disabled, but the loop stops before
        // kConditionAdd, so a first condition can still be added. The flag lists keep their
        // entries, which saves refilling them later.
        for (int i = 0; i < kConditionAdd; ++i) {
            if (auto *c = ControlAs<QComboBox>(ids[i]);
                c && i != kConditionSourceFlag && i != kConditionTargetFlag)
                c->clear();
            else if (auto *e = ControlAs<QLineEdit>(ids[i]))
                e->clear();
            Enable(ids[i], false);
        }
        return;
    }
    // The selection has to be read before Fill rebuilds the list. Row 2 of three conditions is
    // kept, but if only two remain it falls back to row 0.
    const int kept = std::max(0, Row(ids[kConditionNumber]));
    std::vector<std::wstring> rows;
    for (int i = 1; i <= std::ssize(list); ++i)
        rows.push_back(FormatText(L"Number %d", i));
    Fill(ids[kConditionNumber], rows);
    SetRow(ids[kConditionNumber], kept < std::ssize(list) ? kept : 0);
    ShowCondition(group);
}

void CEffectDlg::OnSelchangeConditionNumber(int group) {
    ShowCondition(group);
}

// Copies the selected condition into the group's controls, then works out which attributes its
// source and target species offer. It can also write to the record: a stored attribute name that
// the species lacks is replaced by the first one offered.
void CEffectDlg::ShowCondition(int group) {
    ConditionRecord *c = Condition(group);
    if (!c)
        return;
    const int *ids = kConditionGroupIds[group];
    SelectText(ids[kConditionSourceFlag], c->SourceFlag);
    SelectText(ids[kConditionTargetFlag], c->TargetFlag);
    SetText(ids[kConditionSourceValue], FormatText(L"%d", c->SourceValue));
    SetText(ids[kConditionTargetValue], FormatText(L"%d", c->TargetValue));
    if (!sourceItem_ || working_->SourceStyle.Is(ItemKind::App))
        return; // the App's conditions list no attributes
    // Matches by name and leaves the stored number alone when the name is found. An empty list
    // disables the control and leaves the record unchanged.
    const auto choose = [this](int id, const std::vector<std::wstring> &names, std::wstring &name,
                               int32_t &number) {
        Fill(id, names);
        Enable(id, !names.empty());
        if (names.empty())
            return;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                SetRow(id, static_cast<int>(i));
                return;
            }
        // The stored name is not on offer, so the first entry is both shown and stored. Attribute
        // numbers count from 1, hence 1 for row 0.
        SetRow(id, 0);
        name = names[0];
        number = 1;
    };
    // The source's species.
    std::vector<std::wstring> source;
    if (sourceItem_->Category == ItemKind::Back)
        source = AppAttributes(false);
    else if (SourceIsActorItem())
        source = SpeciesAttributes(sourceItem_->Category.Kind(), sourceItem_->Species);
    choose(ids[kConditionSourceAttr], source, c->SourceAttr, c->SourceAttrID);
    // The target's species.
    std::vector<std::wstring> target;
    const AnimationRecord *a = Animation();
    if (group == 0) {
        const ItemKind kind = sc::vocab::KindOfCode(Row(IDC_TARGET_TYPE_LIST));
        if (IsActorKind(kind)) {
            std::wstring species;
            // An explorer entry gives its species by its own alias, whereas an item placed in the
            // space carries it in its Species field.
            if (a && sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::ExplorerItem)) {
                if (const ItemRecord *entry = ExplorerEntry(kind, Row(IDC_SPECIES_COMBO)))
                    species = entry->Alias;
            } else if (const ItemRecord *item = AliasRowItem()) {
                species = item->Species;
            }
            target = SpeciesAttributes(kind, species);
        } else {
            // Targets that are not actors have no species, so the App's attributes are offered
            // instead.
            target = AppAttributes(false);
        }
    } else if (a) {
        // For success conditions the parameter source decides where the species comes from. If no
        // branch finds one, the target list stays empty and the control is disabled, unless the
        // kind is Back.
        ItemKind kind = ItemKind::None;
        std::wstring species;
        if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::SpaceItem)) {
            kind = sc::vocab::KindOfCode(Row(IDC_TARGET_TYPE_LIST));
            if (const ItemRecord *item = AliasRowItem())
                species = item->Species;
        } else if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::ExplorerItem) &&
                   Row(IDC_PARAM_TYPE_COMBO) <= 1 && Row(IDC_PARAM_TYPE_COMBO) >= 0) {
            // Only rows 0 and 1 of the parameter type stand for actor kinds; other rows leave the
            // kind at None.
            kind = sc::vocab::ActorKindAt(Row(IDC_PARAM_TYPE_COMBO));
            if (const ItemRecord *entry = ExplorerEntry(kind, Row(IDC_SPECIES_COMBO)))
                species = entry->Alias;
        } else if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::VariableData) && owner_) {
            // Here the species is taken from use: the search goes through the owner's events for
            // an Animation that refers to the variable, and takes its target kind and SubParam. It
            // reads the owner's event list and not the working copy.
            const int row = Row(IDC_VARIABLE_LIST);
            if (row >= 0 && row < std::ssize(owner_->VariableList)) {
                const int id = owner_->VariableList[row]->Id;
                for (const auto &e : owner_->EventList) {
                    for (const auto &other : e->Animations)
                        if (other->VariableId == id) {
                            kind = KindFromElement(other->TargetStyle.Kind());
                            species = other->SubParam;
                            // This leaves only the inner loop. If the match had an empty SubParam,
                            // the search goes on with the next event; otherwise the check below
                            // ends it.
                            break;
                        }
                    if (!species.empty())
                        break;
                }
            }
        }
        if (kind == ItemKind::Back)
            target = AppAttributes(false);
        else if (!species.empty())
            target = SpeciesAttributes(kind, species);
    }
    choose(ids[kConditionTargetAttr], target, c->TargetAttr, c->TargetAttrID);
}

void CEffectDlg::OnSelchangeConditionAttr(int group, bool target) {
    ConditionRecord *c = Condition(group);
    if (!c)
        return;
    const int id = kConditionGroupIds[group][target ? kConditionTargetAttr : kConditionSourceAttr];
    // The row counts from 0 but the stored attribute number from 1, so row 2 is stored as 3, in
    // line with the default of 1 that ShowCondition gives to row 0.
    const int row = Row(id);
    if (row < 0)
        return;
    (target ? c->TargetAttr : c->SourceAttr) = RowText(id);
    (target ? c->TargetAttrID : c->SourceAttrID) = row + 1;
}

void CEffectDlg::OnSelchangeConditionFlag(int group, bool target) {
    ConditionRecord *c = Condition(group);
    if (!c)
        return;
    const std::wstring flag = RowText(kConditionGroupIds[group][target ? kConditionTargetFlag : kConditionSourceFlag]);
    // An empty text means that nothing is selected, and the stored flag is then kept.
    if (!flag.empty())
        (target ? c->TargetFlag : c->SourceFlag) = flag;
}

void CEffectDlg::OnChangeConditionValue(int group, bool target) {
    // Stored whichever Animation is shown: the conditions belong to the Action.
    ConditionRecord *c = Condition(group);
    if (!c)
        return;
    (target ? c->TargetValue : c->SourceValue) = TextToInt(Text(kConditionGroupIds[group][target ? kConditionTargetValue : kConditionSourceValue]));
}

void CEffectDlg::OnAddCondition(int group) {
    if (!working_)
        return;
    // A start group that does not belong to the source takes no conditions.
    if (group == 0 && !StartGroupUsable())
        return;
    std::vector<std::unique_ptr<ConditionRecord>> &list = Conditions(group);
    list.push_back(std::make_unique<ConditionRecord>());
    auto *number = ControlAs<QComboBox>(kConditionGroupIds[group][kConditionNumber]);
    number->addItem(QString::fromStdWString(FormatText(L"Number %d", static_cast<int>(list.size()))));
    // Selecting the new row before the refresh matters: RefreshGroup keeps the number it finds
    // selected, so the new condition is the one shown.
    number->setCurrentIndex(number->count() - 1);
    if (IsFirstAnimation())
        RefreshConditionGroups();
}

void CEffectDlg::OnRemoveCondition(int group) {
    if (!working_)
        return;
    std::vector<std::unique_ptr<ConditionRecord>> &list = Conditions(group);
    if (list.empty())
        return;
    auto *number = ControlAs<QComboBox>(kConditionGroupIds[group][kConditionNumber]);
    // Without a selection the first condition is removed, and a row past the end is moved back to
    // the last one.
    int row = std::max(0, number->currentIndex());
    if (row >= std::ssize(list))
        row = std::ssize(list) - 1;
    list.erase(list.begin() + row);
    if (row < number->count())
        number->removeItem(row);
    // The start group steps back to the previous condition, while the success group stays on the
    // one that moved up. Removing row 1 of three selects row 0 in the former and row 1 in the
    // latter. Removing the last row of the success group selects nothing, which RefreshGroup then
    // reads as row 0.
    if (group == 0)
        number->setCurrentIndex(number->count() > 0 ? std::max(0, row - 1) : -1);
    else
        number->setCurrentIndex(row < number->count() ? row : -1);
    // The refresh also rebuilds the labels from 1, closing the gap that the removed number leaves.
    if (IsFirstAnimation())
        RefreshConditionGroups();
}
