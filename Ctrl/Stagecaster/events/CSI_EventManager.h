// The event engine of one space: four queues, the hold flag and the per-frame tick.
//
// A raised event never runs directly: it waits in OutgoingEvents, is sent to the host as a
// FireEvent message, and runs only when the host hands it back and matching turns it into a
// RunningEvent in ActiveEvents (or TimedEvents while it waits for its start time). The tick runs
// the head of ActiveEvents, and once nothing is left to run sends the outgoing events.
//
// Re-entrance is normal: a send fires a control event synchronously, the host may answer with
// ResetView inside it, and that runs a nested frame with a nested tick. The tick therefore takes
// an outgoing entry out before sending it, re-reads the counts after every send and every
// dispatch, finds its head entry again by pointer, and marks the entry it dispatches as busy.
#pragma once

#include "events/CSI_EventBaseManager.h"
#include "events/EventDispatch.h"
#include "events/EventQueue.h"

#include "base/collections.h"
#include "base/positions_by_key.h"

#include <string>
#include <vector>

class CSI_EventOwner;
struct CSR_RenderItem;
struct FiredEvent;
struct RunningEvent;
struct SpaceEvent;

class CSI_EventManager : public CSI_EventBaseManager {
public:
    explicit CSI_EventManager(CSI_EventOwner *owner = nullptr);
    ~CSI_EventManager() override;
    CSI_EventManager(const CSI_EventManager &) = delete;
    CSI_EventManager &operator=(const CSI_EventManager &) = delete;

    // Frees the records of all four queues and empties them.
    void ClearQueues();

    // Once per frame from the space's frame move (not while a movie plays): runs the actions of
    // the active queue's head entries, raises link and next sub-events, drops the one-shot
    // definitions once the active queue is empty, and sends the outgoing queue. Nothing for a
    // frame time of 0.
    void EventTick(float frameTime);

    // After each pumped frame, with the pump's step (50 per timer tick, 10 per focus gain):
    // advances every timed entry and moves those whose start time has come to ActiveEvents.
    void AdvanceTimedEvents(float step);

    // Queue appends. The manager owns what it is given.
    void AddOutgoing(FiredEvent *event);
    void AddActive(RunningEvent *event);
    void AddTimed(RunningEvent *event);

    // Ties a running event to the definition at that position of the space's definitions: sets
    // EventIndex and DefinitionSerial. False when the position is outside the array.
    bool BindDefinition(RunningEvent *event, int index) const;
    // The definition the running event was made from, with its EventIndex refreshed; null when
    // that definition no longer exists.
    SpaceEvent *FindDefinition(RunningEvent *event) const;
    // The position of a definition in the space's array, or -1.
    int IndexOfDefinition(const SpaceEvent *definition) const;
    // The positions in the space's definitions, ascending, of those with that Id; valid until
    // the array changes. A definition keeps its Id while it is in the array.
    PositionList DefinitionsWithId(int id) const;

    // Matching of a raised event (echoed by the host, or handed over on paths that skip it) into a
    // running event: the first definition that serves it, or for a control event what the owner
    // matches against the control's state.
    void RaiseFromFireEvent(const FiredEvent *event);

    bool Hold = false; // while set, one-shot definitions survive an empty active queue
    // Set by a "LoadSpace" that replaced the space: the tick it ran in, and any tick nested in it,
    // runs no more entries, so that one tick loads at most one space (a start-up load of the
    // space's own file would otherwise load it again and again).
    bool SpaceReplaced = false;
    CSI_EventOwner *Owner = nullptr; // not owned; every operation does nothing without it
    EventQueue ActiveEvents;         // owned RunningEvent, oldest first
    CPtrArray TimedEvents;           // owned RunningEvent waiting for their start time, delayed moves
    CPtrArray KeptEvents;            // owned RunningEvent whose acting item still performs an action
    EventQueue OutgoingEvents;       // owned FiredEvent, oldest first

private:
    void DeleteOneShotDefinitions();
    int tickDepth_ = 0; // ticks running, the outer one and those nested in its host sends
    mutable PositionsByKey definitionsById_;
};
