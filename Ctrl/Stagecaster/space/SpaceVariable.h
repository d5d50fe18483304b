// One script variable. Text to Value have the shape of a control data row: the action that
// copies a selected row fills them, and actions may use them as their parameter record.
#pragma once

#include "vocab/ItemKinds.h"

#include <string>

struct SpaceVariable {
    int Id = -1;
    std::wstring Alias;
    int SourceId = -1;
    int ParentId = -1;
    std::wstring Text;
    sc::vocab::ItemKindText TargetType;
    std::wstring MainParam;
    std::wstring Species;
    std::wstring AniUrl;
    int Value = -1;
};
