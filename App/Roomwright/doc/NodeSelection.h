// One engine request for an action's target ("OnCurrentNode") or one click report
// ("OnClick"), as the view fills it from the notification.
#pragma once

#include <cstdint>
#include <string>

#include "vocab/ItemKinds.h"

struct NodeSelection {
    std::wstring EventTag;
    // OnClick
    sc::vocab::ItemKindText SourceType; // the kind words of the clicked item and of its parent
    sc::vocab::ItemKindText ParentType;
    std::wstring EventParam;
    int32_t SourceId = 0;
    int32_t ParentId = 0;
    // OnCurrentNode
    int32_t EventId = 0;
    int32_t SubId = 0;
    int32_t AnimationId = 0;
    std::wstring Method;
    sc::vocab::ItemKindText TargetType; // the kind word as the engine gives it
    std::wstring Species;
    std::wstring Url;
    // Placement of the chosen target, filled by the target selection.
    float Position[3] = {0.0f, 0.0f, 0.0f};
    float Size[3] = {0.0f, 0.0f, 0.0f};
    float Rotation[3] = {0.0f, 0.0f, 0.0f};
};

// One target node offered by the engine.
struct NodeCandidate {
    int32_t Id = 0;
    std::wstring Alias;
};
