// The data row behind a list or combo entry, a check box or a radio button, and the shape of the
// parameter record that actions read (a variable supplies the same six values).
#pragma once

#include "vocab/ItemKinds.h"

#include <string>

struct SpaceVariable;

struct CtrlDataRow {
    std::wstring Text;
    sc::vocab::ItemKindText TargetType; // item kind the row refers to
    std::wstring MainParam;  // usually the item's Id as decimal text
    std::wstring SubParam;   // usually a species alias
    std::wstring BoneAniParam;
    int AttrID = -1;
};

// The row-shaped part of a variable: its Species stands in the SubParam place, its AniUrl in the
// BoneAniParam place and its value in the AttrID place.
CtrlDataRow VariableRow(const SpaceVariable &variable);

struct SpaceCtrl;
struct SpaceDialog;

// The row that stands for a control's current value: a checked check box or radio button gives
// its first row, a list box the row of its selected entry (the first selected one in a
// multi-selection list) and, with `combo`, a combo box the row of its selected entry's
// position. Null when there is none, or when the entry has no row.
const CtrlDataRow *ControlValueRow(SpaceDialog &dialog, const SpaceCtrl &control, bool combo);
// The row at that position of the control's rows, or null.
const CtrlDataRow *ControlRow(const SpaceCtrl &control, int index);
