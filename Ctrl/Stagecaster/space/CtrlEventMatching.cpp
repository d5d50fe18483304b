// The space's side of matching: a control event against its control's state (the control kinds
// and their flags), the scene items that actions aim at, and the start-up path that sends the
// App's ON_START events to the host.
#include "space/CSS_ObjectItem.h"
#include "vocab/ParamSources.h"
#include "space/CSS_Space.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "space/SpaceVariable.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"
#include "ui/CUIListBox.h"
#include "vocab/EventFlags.h"

#include <cwchar>

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

CSS_ObjectItem *CSS_Space::FindSceneItem(const std::wstring &kind, int id) {
    ItemKind k;
    if (!ItemKindFromWord(kind, k))
        return nullptr;
    return FindItem(k, id);
}

namespace {

// A number as the script writes it; text that is no number reads as 0.
int RowNumber(const std::wstring &text) {
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// Whether the control's state lets a definition of that flag serve the event, and the data row
// it then reads (null for none): the control kinds and their flags.
bool ControlServes(SpaceDialog &dialog, const SpaceCtrl &control, const std::wstring &flag,
                   const CtrlDataRow *&row) {
    row = nullptr;
    CUIDialog &ui = dialog.Dialog;
    const std::wstring &kind = control.Style;
    const EventFlag f = FlagOf(flag);
    if (f == EventFlag::ButtonClicked && kind == L"button") {
        row = ControlRow(control, 0);
        return true;
    }
    if ((f == EventFlag::CheckBoxChanged && kind == L"checkbox") ||
        (f == EventFlag::RadioButtonChanged && kind == L"radiobutton")) {
        row = ControlValueRow(dialog, control, false);
        return true;
    }
    if (f == EventFlag::SliderValueChanged && kind == L"slider") {
        row = ControlRow(control, 0);
        return row != nullptr;
    }
    if (f == EventFlag::ComboBoxSelectionChanged && kind == L"combobox") {
        auto *box = static_cast<CUIComboBox *>(ui.GetControl(control.Id, UI_CONTROL_COMBOBOX));
        const UIComboBoxItem *selected = box ? box->GetSelectedItem() : nullptr;
        row = selected ? ControlRow(control, box->FindItem(selected->strText)) : nullptr;
        return row != nullptr;
    }
    if ((f == EventFlag::EditBoxString || f == EventFlag::EditBoxChange) && kind == L"editbox")
        return true;
    if ((f == EventFlag::ListBoxItemDblClk || f == EventFlag::ListBoxSelection ||
         f == EventFlag::ListBoxSelectionEnd) &&
        kind == L"listbox") {
        row = ControlValueRow(dialog, control, false);
        return row != nullptr;
    }
    return false;
}

} // namespace

bool CSS_Space::MatchCtrlEvent(const FiredEvent &e) {
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs[i]);
        if (dialog->Id != e.ParentId)
            continue;
        if (const SpaceCtrl *control = dialog->FindControl(e.SourceID)) {
            MapCtrlEvent(control, dialog->Id, e, e.AloneAnimation ? e.TargetNode : -1);
            return true;
        }
    }
    return false;
}

void CSS_Space::MapCtrlEvent(const SpaceCtrl *control, int dialogId, const FiredEvent &event,
                             int targetNode) {
    if (!control)
        return;
    CSS_Space &space = *this;
    CSI_EventManager &manager = EventManager;
    SpaceDialog *dialog = nullptr;
    for (INT_PTR i = 0; i < space.Dialogs.GetSize() && !dialog; ++i) {
        auto *candidate = static_cast<SpaceDialog *>(space.Dialogs[i]);
        if (candidate->Id == dialogId && candidate->FindControl(control->Id) == control)
            dialog = candidate;
    }
    if (!dialog)
        return;
    const bool listed = control->Style == L"combobox" || control->Style == L"listbox";

    // The first definition of the control whose flag is the event's and that the control's state
    // lets through; its start is the last action named by the event's Animation.
    SpaceEvent *taken = nullptr;
    int takenIndex = -1, start = 0;
    const CtrlDataRow *row = nullptr;
    for (INT_PTR index = 0; index < space.Events.GetSize() && !taken; ++index) {
        auto *d = static_cast<SpaceEvent *>(space.Events[index]);
        if (d->ParentId != dialogId || d->SourceId != control->Id || d->Flag != event.EventFlag)
            continue;
        const CtrlDataRow *candidateRow = nullptr;
        const bool serves = ControlServes(*dialog, *control, d->Flag, candidateRow);
        int candidateStart = 0;
        for (INT_PTR i = 0; i < d->Animations.GetSize(); ++i) {
            auto *a = static_cast<CSS_EventAnimation *>(d->Animations[i]);
            if (a->AnimationId == event.Animation)
                candidateStart = static_cast<int>(i);
            if (taken || !serves)
                continue;
            // The action's written text takes the row's, within what the written script may hold.
            if (listed && candidateRow &&
                sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::ControllItem) &&
                (candidateRow->SubParam.size() <= a->SubParam.size() ||
                 space.ScriptMayGrow(CSS_Space::TextGrowth(candidateRow->SubParam.size()),
                                     L"The selection is not taken: the space would write a longer script "
                                     L"than it may read")))
                a->SubParam = candidateRow->SubParam;
            // An action that needs an item takes a row that names one (0 or more), but a slider's.
            if (!a->ParamType.empty() && candidateRow && control->Style != L"slider" &&
                RowNumber(candidateRow->MainParam) < 0)
                continue;
            taken = d;
            takenIndex = static_cast<int>(index);
            row = candidateRow;
        }
        if (taken)
            start = candidateStart;
    }
    if (!taken)
        return;

    auto *r = new RunningEvent;
    manager.BindDefinition(r, takenIndex);
    r->EventId = taken->Id;
    r->Alias = control->Alias;
    r->SubId = taken->SubId;
    r->SourceId = taken->SourceId;
    r->SourceType = taken->SourceStyle;
    r->ParentId = dialogId;
    r->TargetNode = targetNode;
    r->Delta = event.Delta;
    r->SelfEvent = event.SelfEvent;
    r->FirstEvent = event.FirstEvent;
    r->HasTransform = event.HasTransform;
    r->Transform = event.Transform;
    r->IsCurrentCharacter = event.IsCurrentCharacter;
    r->AnimationIndex = start;
    r->AloneAnimation = event.AloneAnimation ? -1 : 0;
    r->SensorType = event.SensorType;
    r->SensorId = event.SensorID;

    // The item the actions named by the event act on: a variable's, the action's own kind, or
    // the kind that the row names.
    CtrlDataRow variableRow;
    for (INT_PTR i = 0; i < taken->Animations.GetSize(); ++i) {
        auto *a = static_cast<const CSS_EventAnimation *>(taken->Animations[i]);
        if (a->AnimationId != event.Animation)
            continue;
        if (sc::vocab::SourceIs(a->ParamSource, sc::vocab::ParamSource::VariableData)) {
            if (const SpaceVariable *variable = space.FindVariable(a->VariableId)) {
                variableRow = VariableRow(*variable);
                row = &variableRow;
            }
        } else if (sc::vocab::SourceHas(a->ParamSource, sc::vocab::kNamesItem)) {
            r->ActingItem = FindSceneItem(a->TargetStyle.Word(), targetNode);
        } else if (row) {
            r->ActingItem = FindSceneItem(row->TargetType.Word(), targetNode);
        }
    }

    if (taken->StartTime > 0 && start == 0)
        manager.AddTimed(r);
    else
        manager.AddActive(r);
}

void CSS_Space::StartAppEvents() {
    if (!Play.AppStartPending())
        return;
    CSS_Space &space = *this;
    EventManager.Hold = true;
    bool sent = false;
    // The host answers each send at once, so each start event is matched before the next is
    // sent; the array is read again after every send, since the answer may change it. One event
    // record serves every send (each sets the same fields; the send only reads it), so that its
    // texts keep their rooms from one start event to the next.
    FiredEvent e;
    for (INT_PTR i = 0; i < space.Events.GetSize(); ++i) {
        space.Play.AppStartSent();
        auto *d = static_cast<SpaceEvent *>(space.Events[i]);
        if (d->SourceStyle.Kind() != ItemKind::App || FlagOf(d->Flag) != EventFlag::OnStart)
            continue;
        e.ID = d->Id;
        e.SubID = d->SubId;
        e.SourceType = sc::vocab::TextOfKind(ItemKind::App);
        e.SourceID = d->SourceId;
        e.ParentId = d->ParentId;
        e.EventFlag = d->Flag;
        e.MainParam = d->MainParam;
        e.SubParam = d->SubParam;
        e.Animation = -1;
        e.TargetNode = -1;
        e.FirstEvent = 1;
        e.AloneAnimation = 0;
        e.SelfEvent = 1;
        sent = true;
        space.SendFireEvent(&e);
        if (space.Released)
            return; // let go from inside the event: nothing more starts
    }
    EventManager.Hold = false;
    if (!space.PlayMode || !sent)
        space.Play.MarkStarted();
}
