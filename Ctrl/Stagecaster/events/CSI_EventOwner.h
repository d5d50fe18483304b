// What the event engine needs of the space that owns it: the event definitions, whether events may
// run now, the items and controls that matching reads, the running of a running event's actions,
// and the calls through which a tick hands its results back. The space implements it, so the event
// engine needs nothing above it.
#pragma once

class CPtrArray;
class CSS_ObjectItem;
struct CSR_RenderItem;
struct FiredEvent;
struct RunningEvent;

#include "events/EventDispatch.h"

#include <string>

class CSI_EventOwner {
public:
    // The event definitions (owned SpaceEvent), in script order.
    virtual CPtrArray &EventDefinitions() = 0;
    // A movie holds the event engine: the active queue waits while one plays.
    virtual bool IsMoviePlaying() const = 0;
    // The space is suspended (its device is lost, or a movie holds the frame): nothing runs.
    virtual bool IsSuspended() const = 0;
    // The active queue ran empty in a tick: input is taken again.
    virtual void OnActiveEventsDone() = 0;
    // Sends one raised event to the host; the host may answer before the call returns.
    virtual void SendFireEvent(const FiredEvent *event) = 0;
    // Continues the definition whose item action ended (see CSI_EventManager::EventTick).
    virtual bool RaiseLinkEvent(const std::wstring &kind, CSR_RenderItem *render, int eventId, int subId,
                                int animationId, bool alone) = 0;
    // Delayed moves wait for a current character, then run through RunDelayedMove.
    virtual bool HasCurrentCharacter() const = 0;
    virtual void RunDelayedMove(const RunningEvent &move) = 0;

    // Matching: the item of kind "Back", "Character", "NPC" or "Object" with that Id (null for none
    // or another kind), and a control event matched against its control's state; false when the
    // event's control does not exist, so that it is matched like any other source.
    virtual CSS_ObjectItem *FindSceneItem(const std::wstring &kind, int id) = 0;
    virtual bool MatchCtrlEvent(const FiredEvent &event) = 0;

    // Runs the item actions of one running event for the tick and gives their outcome; then,
    // unless they stopped it, DispatchCtrlAction runs those that act on the controls of the
    // in-scene dialogs, going on from the outcome's NextSub and Continue, with a link of its own.
    virtual DispatchResult DispatchAction(RunningEvent *entry) = 0;
    virtual void DispatchCtrlAction(RunningEvent *entry, bool &nextSub, bool &continueFlag,
                                    EventLinkRequest &link) = 0;

protected:
    ~CSI_EventOwner() = default;
};
