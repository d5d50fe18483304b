// One raised event, as it travels to the host in a FireEvent message and back.
#pragma once

#include "events/EventRecordStore.h"

#include "base/types.h"
#include "vocab/ItemKinds.h"

#include <string>

// The twelve values of a FireEvent's Tranform child.
struct EventTransform {
    float XPosition = 0.0f, YPosition = 0.0f, ZPosition = 0.0f;
    float XSize = 100.0f, YSize = 100.0f, ZSize = 100.0f;
    float XRotate = 0.0f, YRotate = 0.0f, ZRotate = 0.0f;
    float XActorPos = 0.0f, YActorPos = 0.0f, ZActorPos = 0.0f;
    bool operator==(const EventTransform &) const = default;
};

struct FiredEvent {
    FiredEvent() = default;
    ~FiredEvent() = default;

    int ID = 0; // 0: left to matching
    std::wstring Alias;
    int Show = 1;
    int SubID = -1; // 0 or less: any sub-event
    sc::vocab::ItemKindText SourceType; // the word as the message or the definition gives it
    std::wstring SourceSpecies;
    int SourceID = 0;
    int ParentId = 0;
    std::wstring EventFlag;
    std::wstring MainParam;
    std::wstring SubParam;
    int Animation = 0;  // AnimationId to start at; 0 or less: the first action
    int TargetNode = 0; // -1 for none
    BYTE FirstEvent = 0;
    BYTE AloneAnimation = 0;
    BYTE SelfEvent = 0;
    BYTE IsCurrentCharacter = 0; // not in the message: survives only on paths that skip the host
    int Delta = 0;
    std::wstring SensorType;
    int SensorID = -1;
    BYTE HasTransform = 0;
    EventTransform Transform;

    bool operator==(const FiredEvent &) const = default;
    // Records are kept in the event record store: thousands may be queued at once.
    static void *operator new(std::size_t size) { return EventRecordStore::Take(size); }
    static void operator delete(void *record, std::size_t size) noexcept {
        EventRecordStore::Give(record, size);
    }
};

// Copies every field and returns the destination.
FiredEvent *CopyFiredEvent(const FiredEvent *source, FiredEvent *destination);
