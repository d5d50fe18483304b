// One condition of an event definition: an attribute of the source and one of the target,
// each compared with a value ("<", ">", "<=", ">=", "=", or "NONE" for no test).
#pragma once

#include <string>

struct EventCondition {
    EventCondition() = default;

    int Id = -1;
    std::wstring SourceAttr; // display name only
    int SourceAttrID = -1;
    int SourceValue = -1;
    std::wstring SourceFlag = L"<";
    std::wstring TargetAttr; // display name only
    int TargetAttrID = -1;
    int TargetValue = -1;
    std::wstring TargetFlag = L"<";
};
