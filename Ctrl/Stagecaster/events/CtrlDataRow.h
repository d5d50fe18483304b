// The data row behind a list or combo entry, a check box or a radio button, and the shape of the
// parameter record that actions read (a variable supplies the same six values).
#pragma once

#include <string>

struct SpaceVariable;

struct CtrlDataRow {
    std::wstring Text;
    std::wstring TargetType; // item kind the row refers to
    std::wstring MainParam;  // usually the item's Id as decimal text
    std::wstring SubParam;   // usually a species alias
    std::wstring BoneAniParam;
    int AttrID = -1;
};

// The row-shaped part of a variable: its Species stands in the SubParam place, its AniUrl in the
// BoneAniParam place and its value in the AttrID place.
CtrlDataRow VariableRow(const SpaceVariable &variable);
