// One matched event definition being run for one source.
#pragma once

#include "events/FiredEvent.h"

#include "base/types.h"

#include <cstdint>
#include <string>

class CSS_ObjectItem;

struct RunningEvent {
    RunningEvent() = default;

    int EventId = 0;
    std::wstring Alias;
    int Show = 1;
    int SubId = -1;
    int EventIndex = 0; // position of the definition in the space's definitions
    std::wstring SourceSpecies;
    int SourceId = -1;
    int ParentId = 0;
    sc::vocab::ItemKindText SourceType; // the word of the event that started it
    int AnimationIndex = 0; // next action to run
    int AloneAnimation = 0; // -1: only the action at AnimationIndex
    int TargetNode = -1;
    int Delta = -1;                       // for a delayed move: its due time
    float Elapsed = 0.0f;                 // time spent in the timed queue
    CSS_ObjectItem *ActingItem = nullptr; // borrowed from the space
    BYTE FirstEvent = 0;
    BYTE SelfEvent = 0;
    BYTE IsCurrentCharacter = 0;
    BYTE HasTransform = 0;
    EventTransform Transform;
    std::wstring SensorType;
    int SensorId = -1;
    BYTE Dispatched = 0; // its actions ran before a movie opened; not dispatched again

    // Serial of the definition the entry runs (SpaceEvent::Serial); 0 for none. EventIndex is
    // refreshed from it whenever the entry is looked at.
    uint64_t DefinitionSerial = 0;
    // A delayed move (run by the frame pump), told apart from a definition whose Id is 0.
    BYTE DelayedMove = 0;
    // Non-zero while a tick dispatches the entry (that tick's own mark), so that a nested tick
    // does not run it again and the outer tick knows the entry it finds is the one it ran.
    uint32_t BusyMark = 0;
    // Records are kept in the event record store: thousands may be queued at once.
    static void *operator new(std::size_t size) { return EventRecordStore::Take(size); }
    static void operator delete(void *record, std::size_t size) noexcept {
        EventRecordStore::Give(record, size);
    }
};

void DeleteRunningEvent(RunningEvent *event);
// Copies every field but the busy mark and returns the destination.
RunningEvent *CopyRunningEvent(const RunningEvent *source, RunningEvent *destination);
