/*
 * Gives each definition its serial, frees the actions and conditions it owns, and leads from one
 * sub-event to the next. Serials come from one atomic counter, so definitions made on different
 * threads still differ. Raising the next sub-event searches the owner's definitions through the
 * manager and leaves a new FiredEvent in the manager's outgoing queue.
 */
#include "events/SpaceEvent.h"

#include "events/CSI_EventOwner.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/FiredEvent.h"

#include <atomic>

namespace {

// Starts at 1 because a running event's DefinitionSerial of 0 means no definition.
std::atomic<uint64_t> NextSerial{1};

void FreeConditions(CPtrArray &conditions) {
    for (INT_PTR i = 0; i < conditions.GetSize(); ++i)
        delete static_cast<EventCondition *>(conditions[i]);
    conditions.RemoveAll();
}

} // namespace

SpaceEvent::SpaceEvent() : Serial(NextSerial++) {}

uint64_t SpaceEvent::MadeCount() {
    return NextSerial.load(std::memory_order_relaxed);
}

SpaceEvent::~SpaceEvent() {
    for (INT_PTR i = 0; i < Animations.GetSize(); ++i)
        delete static_cast<CSS_EventAnimation *>(Animations[i]);
    Animations.RemoveAll();
    FreeConditions(StartConditions);
    FreeConditions(SuccessConditions);
}

void SpaceEvent::RaiseNextSubEvent(CSI_EventManager *manager, int sourceId) {
    if (!manager || !manager->Owner || SubId < 1)
        return;
    const CPtrArray &events = manager->Owner->EventDefinitions();
    const SpaceEvent *next = nullptr;
    // The search only proves that a later sub-event exists: with SubIds 1 and 3, definition 1
    // finds 3 but still raises 2.
    for (INT_PTR i : manager->DefinitionsWithId(Id)) {
        auto *d = static_cast<const SpaceEvent *>(events[i]);
        if (d->SubId > SubId) {
            next = d;
            break;
        }
    }
    if (!next)
        return;
    if (sourceId == -1)
        sourceId = next->SourceId;
    auto *raised = new FiredEvent;
    raised->ID = Id;
    raised->SubID = SubId + 1; // always the next number; a gap matches nothing when it returns
    raised->SourceType = SourceStyle;
    raised->SourceSpecies = Species;
    raised->SourceID = sourceId;
    raised->ParentId = ParentId;
    raised->EventFlag = Flag;
    raised->MainParam = MainParam;
    raised->SubParam = SubParam;
    // A value of 0 or less starts the sub-event at its first action.
    raised->Animation = -1;
    raised->TargetNode = -1;
    raised->FirstEvent = 1;
    raised->AloneAnimation = 0;
    manager->AddOutgoing(raised);
}

void FreeSpaceEvents(CPtrArray &events) {
    for (INT_PTR i = 0; i < events.GetSize(); ++i)
        delete static_cast<SpaceEvent *>(events[i]);
    events.RemoveAll();
}
