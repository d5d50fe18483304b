// The parameter record of an action.
#include "space/CSS_ObjectItem.h"
#include "vocab/ParamSources.h"
#include "space/CSS_Space.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "space/SpaceVariable.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "events/SpaceEvent.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"
#include "ui/CUIListBox.h"
#include "vocab/ActionMethods.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

// Puts a variable into the shape of a control's row, so that GetParamValue has one result type for
// both sources. The names differ between the two: Species becomes SubParam, AniUrl becomes
// BoneAniParam and Value becomes AttrID. ApplySetVariableData copies the same six fields the other
// way.
CtrlDataRow VariableRow(const SpaceVariable &variable) {
    CtrlDataRow row;
    row.Text = variable.Text;
    row.TargetType = variable.TargetType;
    row.MainParam = variable.MainParam;
    row.SubParam = variable.Species;
    row.BoneAniParam = variable.AniUrl;
    row.AttrID = variable.Value;
    return row;
}

// The row returned still belongs to the control. An index outside the data gives null, so callers
// can pass a "nothing selected" result such as -1 without testing it.
const CtrlDataRow *ControlRow(const SpaceCtrl &control, int index) {
    if (index < 0 || index >= control.Data.GetSize())
        return nullptr;
    return static_cast<const CtrlDataRow *>(control.Data.GetAt(index));
}

// Finds the row that stands for what the user has chosen in the live dialog control. Null means no
// choice, a control the dialog does not have, or a style that carries no value. Combo boxes count
// only when combo is true: ApplySetVariableData asks for them, GetParamValue does not.
const CtrlDataRow *ControlValueRow(SpaceDialog &dialog, const SpaceCtrl &control, bool combo) {
    CUIDialog &ui = dialog.Dialog;
    const std::wstring &style = control.Style;
    if (style == L"checkbox" || style == L"radiobutton") {
        auto *box = static_cast<CUICheckBox *>(
            ui.GetControl(control.Id, style == L"checkbox" ? UI_CONTROL_CHECKBOX : UI_CONTROL_RADIOBUTTON));
        // A box that can be checked has its value in row 0, and an unchecked one has no value at
        // all.
        return box && box->GetChecked() ? ControlRow(control, 0) : nullptr;
    }
    if (style == L"listbox") {
        auto *list = static_cast<CUIListBox *>(ui.GetControl(control.Id, UI_CONTROL_LISTBOX));
        // The list position is used directly as the row index, so the list's items and the
        // control's data must be in the same order.
        return list ? ControlRow(control, list->GetSelectedIndex(-1)) : nullptr;
    }
    if (style == L"combobox" && combo) {
        auto *box = static_cast<CUIComboBox *>(ui.GetControl(control.Id, UI_CONTROL_COMBOBOX));
        const UIComboBoxItem *selected = box ? box->GetSelectedItem() : nullptr;
        // The row index of a combo box comes from looking up the selected item's text, so here too
        // items and data must run in parallel.
        return selected ? ControlRow(control, box->FindItem(selected->strText)) : nullptr;
    }
    return nullptr;
}

// On false, out is left untouched. On true it holds a copy, independent of the control or variable
// it came from.
bool CSS_Space::GetParamValue(const SpaceEvent *definition, const CSS_EventAnimation *action,
                              CtrlDataRow &out) {
    if (!definition || !action)
        return false;
    // The value row of the definition's control, in every dialog of its Id: the last one found.
    if (sc::vocab::SourceIs(action->ParamSource, sc::vocab::ParamSource::ControllItem)) {
        // A later dialog replaces the result only if it yields a row. With three matching dialogs
        // where the first two have a row and the third has nothing checked, the second one's row
        // is returned.
        const CtrlDataRow *found = nullptr;
        for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
            auto *dialog = static_cast<SpaceDialog *>(Dialogs[i]);
            if (dialog->Id != definition->ParentId)
                continue;
            if (const SpaceCtrl *control = dialog->FindControl(definition->SourceId))
                if (const CtrlDataRow *row = ControlValueRow(*dialog, *control, false))
                    found = row;
        }
        if (found)
            out = *found;
        return found != nullptr;
    }
    // Reached only when the source is not a control item, so a control without a value never falls
    // back to the variable. Ids of 0 or below mean that no variable is named.
    if (action->VariableId > 0 &&
        sc::vocab::SourceIs(action->ParamSource, sc::vocab::ParamSource::VariableData)) {
        if (SpaceVariable *variable = FindVariable(action->VariableId)) {
            out = VariableRow(*variable);
            return true;
        }
    }
    return false;
}

// Copies the chosen row of the target control into the action's variable. No loop stops at its
// first match, so if several dialogs or controls match, the last row accepted is the one that
// stays.
void CSS_Space::ApplySetVariableData(const CSS_EventAnimation *action) {
    if (!action || MethodOf(action->Method) != Method::SetVariableData)
        return;
    CSS_Space &space = *this;
    for (INT_PTR i = 0; i < space.Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(space.Dialogs[i]);
        if (dialog->Id != action->ParentId)
            continue;
        for (INT_PTR c = 0; c < dialog->Controls.GetSize(); ++c) {
            auto *control = static_cast<const SpaceCtrl *>(dialog->Controls[c]);
            if (control->Id != action->TargetId)
                continue;
            const CtrlDataRow *row = ControlValueRow(*dialog, *control, true);
            // Without a choice the variable keeps its old value; it is not cleared.
            if (!row)
                continue;
            for (INT_PTR v = 0; v < space.Variables.GetSize(); ++v) {
                auto *variable = static_cast<SpaceVariable *>(space.Variables[v]);
                if (variable->Id != action->VariableId)
                    continue;
                // The texts the variable writes, within what the written script may hold.
                if (!space.ScriptMayGrow(CSS_Space::TextGrowth(row->TargetType.Word().size() +
                                                               row->SubParam.size() +
                                                               row->BoneAniParam.size()),
                                         L"The variable is not set: the space would write a longer script "
                                         L"than it may read"))
                    continue;
                variable->Text = row->Text;
                variable->TargetType = row->TargetType;
                variable->MainParam = row->MainParam;
                variable->Species = row->SubParam;
                variable->AniUrl = row->BoneAniParam;
                variable->Value = row->AttrID;
            }
        }
    }
}
