// One Object item carried by a Character or NPC, in pick-up order.
#pragma once

#include "base/types.h"

#include <string>

struct CarriedItem {
    int ObjectId = -1;
    int FunctionType = -1; // the Object species' function Type; -1 when its species is unknown
    BYTE Worn = 1;
    std::wstring Alias;
};
