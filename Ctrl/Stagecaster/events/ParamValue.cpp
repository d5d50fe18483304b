// The parameter record of an action.
#include "control/CSS_ObjectItem.h"
#include "control/CSS_Space.h"
#include "control/SpaceVariable.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "events/SpaceEvent.h"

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

bool CSS_Space::GetParamValue(const SpaceEvent *definition, const CSS_EventAnimation *action,
                              CtrlDataRow &out) {
    if (!definition || !action)
        return false;
    // Rows of in-scene controls ("ControllItem") come from the dialogs, which the space does not
    // hold yet.
    if (action->ParamSource == L"ControllItem")
        return false;
    if (action->VariableId > 0 && action->ParamSource == L"VariableData") {
        if (SpaceVariable *variable = FindVariable(action->VariableId)) {
            out = VariableRow(*variable);
            return true;
        }
    }
    return false;
}
