// What the event engine needs of the space that owns it: the event definitions, whether events may
// run now, and the calls through which a tick hands its results back. The space implements it, so
// the event engine's headers need nothing above them.
#pragma once

class CPtrArray;
struct CSR_RenderItem;
struct FiredEvent;
struct RunningEvent;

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

protected:
    ~CSI_EventOwner() = default;
};
