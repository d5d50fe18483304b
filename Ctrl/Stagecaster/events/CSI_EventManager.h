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
#include "events/EventQueue.h"

#include "base/collections.h"

#include <string>

class CSS_ObjectItem;
class CSS_EventAnimation;
class CSI_EventOwner;
struct CSR_RenderItem;
struct FiredEvent;
struct RunningEvent;
struct SpaceCtrl;
struct SpaceEvent;

// A request made by a dispatcher to raise the link event of an item action.
struct EventLinkRequest {
    CSR_RenderItem *RenderItem = nullptr;
    std::wstring Kind;
    int EventId = -1; // -1: not requested
    int SubId = -1;
    int AnimationId = 0; // the action to continue with; 0: from the start
};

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

    // Matching of raised events (echoed by the host, or handed over on paths that skip it)
    // into a running event, and the start-up path that sends the App's ON_START events.
    void RaiseFromFireEvent(const FiredEvent *event);
    void StartAppEvents();
    // The space's item of kind "Back", "Character", "NPC" or "Object" with that Id, or null.
    CSS_ObjectItem *FindSceneItem(const std::wstring &kind, int id) const;
    // The control branch of matching: the first definition of the control whose flag and the
    // control's state fit the raised event becomes a running event. targetNode is the event's
    // TargetNode for an event that runs one action alone, else -1.
    void MapCtrlEvent(const SpaceCtrl *control, int dialogId, const FiredEvent &event, int targetNode);
    // "SetVariableData": the value row of the action's control (in every dialog of its ParentId)
    // becomes the values of every variable with the action's VariableId.
    static void ApplySetVariableData(CSI_EventManager *manager, const CSS_EventAnimation *action);

    // Condition tests. Selector 0 tests the definition's start conditions, 1 its success
    // conditions; any other selector, or no definition, passes. The success tests of the
    // engine's own events (self) also require a target within the definition's Radius of the
    // current character.
    static bool CheckConditions(CSI_EventManager *manager, int selector, SpaceEvent *definition, int sourceId,
                                CSS_ObjectItem *target, bool self);
    // The first item of the list with that Id must satisfy every source comparison.
    static bool CheckSourceConditions(int sourceId, const CPtrArray *items, const CPtrArray &conditions);
    // A control definition whose first action reads a variable: the target's attribute named by
    // the variable's value must satisfy every condition.
    static void CheckCtrlConditions(CSI_EventManager *manager, bool &result, const CPtrArray &conditions,
                                    const SpaceEvent *definition, const CSS_ObjectItem *target);
    static void CheckTargetConditions(bool &result, const CPtrArray &conditions,
                                      const CSS_ObjectItem *target);

    // Runs the actions of one running event. reset: the whole space was replaced; stop: the
    // entry was handed on (re-queued or deleted) or the application exits; continueFlag: the
    // outcome of the last start-condition test; nextSub: the definition's last action was
    // reached or failed its conditions; link: the link event requested by an item action.
    static void DispatchAction(bool &reset, bool &stop, CSI_EventManager *manager, RunningEvent *entry,
                               bool &continueFlag, bool &nextSub, EventLinkRequest &link);
    // Runs the actions of one running event that act on the controls of the in-scene dialogs
    // (outside play mode only deleting, enabling and disabling them). continueFlag and link: the
    // item actions after a control action go on as its link event.
    static void DispatchCtrlAction(CSI_EventManager *manager, RunningEvent *entry, bool &nextSub,
                                   bool &continueFlag, EventLinkRequest &link);

    // "DoAttack": the attacker's worn weapon strikes the target, or every visible item of the
    // kind for an area attack.
    void ResolveAttack(CSS_ObjectItem *target, const SpaceEvent *definition,
                       const CSS_EventAnimation *action);

    bool Hold = false;          // while set, one-shot definitions survive an empty active queue
    // Set by a "LoadSpace" that replaced the space: the tick it ran in, and any tick nested in it,
    // runs no more entries, so that one tick loads at most one space (a start-up load of the
    // space's own file would otherwise load it again and again).
    bool SpaceReplaced = false;
    CSI_EventOwner *Owner = nullptr; // not owned; every operation does nothing without it
    EventQueue ActiveEvents;    // owned RunningEvent, oldest first
    CPtrArray TimedEvents;      // owned RunningEvent waiting for their start time, delayed moves
    CPtrArray KeptEvents;       // owned RunningEvent whose acting item still performs an action
    EventQueue OutgoingEvents;  // owned FiredEvent, oldest first

private:
    void DeleteOneShotDefinitions();
    int tickDepth_ = 0; // ticks running, the outer one and those nested in its host sends
};
