// One event definition of the space script: when its flag happens to its source, its actions
// run, guarded by its conditions. Id and SubId together are its key.
#pragma once

#include "base/collections.h"
#include "vocab/ItemKinds.h"

#include <cstdint>
#include <string>

class CSI_EventManager;

struct SpaceEvent {
    SpaceEvent();
    // Deletes the actions (through their virtual destructor) and the conditions.
    ~SpaceEvent();
    SpaceEvent(const SpaceEvent &) = delete;
    SpaceEvent &operator=(const SpaceEvent &) = delete;

    // Queues the raised event of the next sub-event of this definition's Id (SubId + 1), when a
    // later sub-event exists. A source id of -1 takes the found definition's SourceId.
    void RaiseNextSubEvent(CSI_EventManager *manager, int sourceId);

    int Id = 0;
    std::wstring Alias;
    int Show = 1;
    int SubId = 1;
    sc::vocab::ItemKindText SourceStyle; // "App", "Character", "NPC", "Object" or "Ctrl"
    int SourceId = 0;         // -1: a one-shot definition
    std::wstring Species;
    std::wstring Flag;
    std::wstring MainParam;
    std::wstring SubParam;
    int ParentId = 0;
    int StartTime = 0; // in pump steps (50 per timer tick, 10 per focus gain)
    int LinkEvent = 0;
    CPtrArray Animations;        // owned CSS_EventAnimation, run in order
    CPtrArray StartConditions;   // owned EventCondition
    CPtrArray SuccessConditions; // owned EventCondition
    float Radius = -1.0f;

    // Unique for the process: running events find their definition by it, so that deleting
    // other definitions (which shifts array positions) does not make them point elsewhere.
    uint64_t Serial = 0;

    // The count of definitions made so far in the process.
    static uint64_t MadeCount();
};

// Deletes every definition of the array and empties it.
void FreeSpaceEvents(CPtrArray &events);
