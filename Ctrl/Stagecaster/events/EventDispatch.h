// What the dispatch of a running event's actions hands back to the event engine.
#pragma once

#include <string>

struct CSR_RenderItem;

// A request made by a dispatcher to raise the link event of an item action.
struct EventLinkRequest {
    CSR_RenderItem *RenderItem = nullptr;
    std::wstring Kind;
    int EventId = -1; // -1: not requested
    int SubId = -1;
    int AnimationId = 0; // the action to continue with; 0: from the start
};

// The outcome of running one running event's item actions for a tick.
struct DispatchResult {
    bool Reset = false;       // the whole space was replaced
    bool Stop = false;        // the entry was handed on (re-queued or deleted) or the application exits
    bool Continue = true;     // the outcome of the last start-condition test
    bool NextSub = false;     // the definition's last action was reached or failed its conditions
    EventLinkRequest Link;    // the link event an item action asks for
};
