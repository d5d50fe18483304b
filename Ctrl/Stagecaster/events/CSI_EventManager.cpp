// The event manager's queues, the tick and the timed queue.
#include "events/CSI_EventManager.h"

#include "events/CSI_EventOwner.h"
#include "events/EventRecordStore.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

#include <atomic>
#include <vector>

namespace {

std::atomic<uint32_t> NextBusyMark{1};

uint32_t NewBusyMark() {
    uint32_t mark = NextBusyMark++;
    return mark ? mark : NextBusyMark++;
}

template <class Queue> INT_PTR FindPointer(const Queue &array, const void *element) {
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        if (array[i] == element)
            return i;
    return -1;
}

template <class Queue> void FreeRunning(Queue &queue) {
    for (INT_PTR i = 0; i < queue.GetSize(); ++i)
        DeleteRunningEvent(static_cast<RunningEvent *>(queue[i]));
    queue.RemoveAll();
}

} // namespace

CSI_EventManager::CSI_EventManager(CSI_EventOwner *owner) : Owner(owner) {}

CSI_EventManager::~CSI_EventManager() {
    ClearQueues();
}

void CSI_EventManager::ClearQueues() {
    FreeRunning(ActiveEvents);
    FreeRunning(TimedEvents);
    FreeRunning(KeptEvents);
    for (INT_PTR i = 0; i < OutgoingEvents.GetSize(); ++i)
        delete static_cast<FiredEvent *>(OutgoingEvents[i]);
    OutgoingEvents.RemoveAll();
}

void CSI_EventManager::AddOutgoing(FiredEvent *event) {
    if (event)
        OutgoingEvents.Add(event);
}

void CSI_EventManager::AddActive(RunningEvent *event) {
    if (event)
        ActiveEvents.Add(event);
}

void CSI_EventManager::AddTimed(RunningEvent *event) {
    if (event)
        TimedEvents.Add(event);
}

bool CSI_EventManager::BindDefinition(RunningEvent *event, int index) const {
    if (!Owner || !event || index < 0 || index >= Owner->EventDefinitions().GetSize())
        return false;
    event->EventIndex = index;
    event->DefinitionSerial = static_cast<SpaceEvent *>(Owner->EventDefinitions()[index])->Serial;
    return true;
}

SpaceEvent *CSI_EventManager::FindDefinition(RunningEvent *event) const {
    if (!Owner || !event)
        return nullptr;
    const CPtrArray &events = Owner->EventDefinitions();
    if (event->DefinitionSerial == 0) {
        // An entry made without a tie to its definition: its position is all it has.
        if (event->EventIndex < 0 || event->EventIndex >= events.GetSize())
            return nullptr;
        return static_cast<SpaceEvent *>(events[event->EventIndex]);
    }
    // Where it was is the usual answer; otherwise the definitions before it were deleted.
    if (event->EventIndex >= 0 && event->EventIndex < events.GetSize()) {
        auto *d = static_cast<SpaceEvent *>(events[event->EventIndex]);
        if (d->Serial == event->DefinitionSerial)
            return d;
    }
    for (INT_PTR i = 0; i < events.GetSize(); ++i) {
        auto *d = static_cast<SpaceEvent *>(events[i]);
        if (d->Serial == event->DefinitionSerial) {
            event->EventIndex = static_cast<int>(i);
            return d;
        }
    }
    return nullptr;
}

PositionList CSI_EventManager::DefinitionsWithId(int id) const {
    if (!Owner)
        return PositionList();
    return definitionsById_.Find(Owner->EventDefinitions(), id, SpaceEvent::MadeCount(),
                                 [](const void *d) { return static_cast<const SpaceEvent *>(d)->Id; });
}

int CSI_EventManager::IndexOfDefinition(const SpaceEvent *definition) const {
    if (!Owner)
        return -1;
    return static_cast<int>(FindPointer(Owner->EventDefinitions(), definition));
}

void CSI_EventManager::DeleteOneShotDefinitions() {
    CPtrArray &events = Owner->EventDefinitions();
    // A definition whose entry still waits for its start time is kept until that entry has run;
    // deleting it would drop the delayed event unrun.
    auto waiting = [&](const SpaceEvent *d) {
        for (INT_PTR t = 0; t < TimedEvents.GetSize(); ++t) {
            auto *entry = static_cast<RunningEvent *>(TimedEvents[t]);
            if (!entry->DelayedMove && FindDefinition(entry) == d)
                return true;
        }
        return false;
    };
    bool anyWaiting = false;
    for (INT_PTR t = 0; t < TimedEvents.GetSize() && !anyWaiting; ++t)
        anyWaiting = !static_cast<RunningEvent *>(TimedEvents[t])->DelayedMove;
    if (!anyWaiting) {
        // Nothing waits: the kept definitions close up in one pass rather than one move of all
        // those behind it for each definition taken out.
        const INT_PTR n = events.GetSize();
        INT_PTR kept = 0;
        while (kept < n && static_cast<SpaceEvent *>(events[kept])->SourceId != -1)
            ++kept; // the array is left untouched when nothing goes
        for (INT_PTR i = kept; i < n; ++i) {
            auto *d = static_cast<SpaceEvent *>(events[i]);
            if (d->SourceId == -1)
                delete d;
            else
                events.SetAt(kept++, d);
        }
        if (kept < n)
            events.RemoveAt(kept, n - kept);
        return;
    }
    for (INT_PTR i = 0; i < events.GetSize();) {
        auto *d = static_cast<SpaceEvent *>(events[i]);
        if (d->SourceId == -1 && !waiting(d)) {
            events.RemoveAt(i);
            delete d;
        } else {
            ++i;
        }
    }
}

void CSI_EventManager::EventTick(float frameTime) {
    if (!Owner || frameTime == 0.0f)
        return;
    CSI_EventOwner &space = *Owner;
    if (tickDepth_ == 0)
        SpaceReplaced = false;
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(tickDepth_);

    // A definition that continues itself at once at an action it has already run (its link
    // names an earlier action, or none) queues itself again for ever and would hold the tick:
    // past this many entries beyond those queued when the tick began, the rest waits for the
    // next tick.
    constexpr INT_PTR kChainedPerTick = 10000;
    INT_PTR budget = ActiveEvents.GetSize() + kChainedPerTick;
    while (!ActiveEvents.IsEmpty() && !SpaceReplaced) {
        if (space.IsMoviePlaying() || space.IsSuspended())
            return;
        if (budget-- == 0)
            break;
        auto *entry = static_cast<RunningEvent *>(ActiveEvents[0]);
        // An outer tick is dispatching the head (this is a nested tick run by a host answer):
        // leave it, and the queues behind it, to that tick.
        if (entry->BusyMark)
            return;
        SpaceEvent *definition = FindDefinition(entry);
        // An entry whose definition was deleted, or that carries a negative Id, cannot run;
        // it is dropped so that the entries behind it are not stalled.
        if (!definition || entry->EventId < 0) {
            ActiveEvents.RemoveAt(0);
            DeleteRunningEvent(entry);
            continue;
        }
        const uint64_t serial = definition->Serial;
        const INT_PTR definitionIndex = entry->EventIndex; // where FindDefinition found it
        const int sourceId = entry->SourceId;
        const uint32_t mark = NewBusyMark();
        entry->BusyMark = mark;

        // The item actions, for an entry not yet dispatched, then the control actions.
        const DispatchResult items = entry->Dispatched ? DispatchResult{} : space.DispatchAction(entry);
        const bool reset = items.Reset, stop = items.Stop;
        bool continueFlag = items.Continue, nextSub = items.NextSub;
        EventLinkRequest links[2] = {items.Link, EventLinkRequest{}};

        if (reset)
            break; // the space was replaced: the entry and the queues it was in are gone, and
                   // what the new space queued runs in the next tick
        // The entry is still ours only when it is in the queue with our mark: the dispatcher
        // may have deleted it (and a new entry may since live at the same address).
        INT_PTR at = FindPointer(ActiveEvents, entry);
        if (at >= 0 && entry->BusyMark != mark)
            at = -1;
        if (!stop && continueFlag && at >= 0 && space.IsMoviePlaying()) {
            // A movie opened while the actions ran: the entry waits at the head, done.
            entry->Dispatched = 1;
            entry->BusyMark = 0;
            return;
        }
        if (!stop && continueFlag && at >= 0) {
            space.DispatchCtrlAction(entry, nextSub, continueFlag, links[1]);
            // A control that raised its event may have let the host run a nested frame.
            at = FindPointer(ActiveEvents, entry);
            if (at >= 0 && entry->BusyMark != mark)
                at = -1;
        }
        if (at >= 0) {
            ActiveEvents.RemoveAt(at);
            entry->BusyMark = 0;
            if (entry->ActingItem)
                KeptEvents.Add(entry);
            else
                DeleteRunningEvent(entry);
        }
        if (continueFlag)
            for (EventLinkRequest &link : links)
                if (link.EventId > 0)
                    space.RaiseLinkEvent(link.Kind, link.RenderItem, link.EventId, link.SubId,
                                         link.AnimationId, false);
        if (nextSub) {
            // The definition is looked up again (the actions may have deleted it), where it was
            // first: serials are unique, so the walk is needed only when the list changed.
            const CPtrArray &definitions = space.EventDefinitions();
            SpaceEvent *current = nullptr;
            if (definitionIndex >= 0 && definitionIndex < definitions.GetSize() &&
                static_cast<SpaceEvent *>(definitions[definitionIndex])->Serial == serial)
                current = static_cast<SpaceEvent *>(definitions[definitionIndex]);
            for (INT_PTR i = 0; i < definitions.GetSize() && !current; ++i)
                if (static_cast<SpaceEvent *>(definitions[i])->Serial == serial)
                    current = static_cast<SpaceEvent *>(definitions[i]);
            if (current)
                current->RaiseNextSubEvent(this, sourceId);
        }
    }

    if (ActiveEvents.IsEmpty()) {
        if (!space.EventDefinitions().IsEmpty() && !Hold)
            DeleteOneShotDefinitions();
        space.OnActiveEventsDone();
    }

    // One at a time, each taken out before it is sent: the host may answer inside the send, and
    // what its answer appends is sent in this same pass.
    while (!OutgoingEvents.IsEmpty()) {
        auto *event = static_cast<FiredEvent *>(OutgoingEvents[0]);
        OutgoingEvents.RemoveAt(0);
        space.SendFireEvent(event);
        delete event;
    }
    // The records of a burst (the start-up events of a large space) have run: the blocks they
    // leave wholly free go back.
    if (tickDepth_ == 1 && ActiveEvents.IsEmpty())
        EventRecordStore::ReleaseFreeBlocks();
}

void CSI_EventManager::AdvanceTimedEvents(float step) {
    if (!Owner)
        return;
    // The entries waiting now; what a delayed move queues while it runs waits for the next step.
    std::vector<RunningEvent *> waiting;
    for (INT_PTR i = 0; i < TimedEvents.GetSize(); ++i)
        waiting.push_back(static_cast<RunningEvent *>(TimedEvents[i]));
    for (RunningEvent *entry : waiting) {
        INT_PTR at = -1;
        for (INT_PTR i = 0; i < TimedEvents.GetSize() && at < 0; ++i)
            if (TimedEvents[i] == entry)
                at = i;
        if (at < 0)
            continue; // dropped by a move that ran before it
        entry->Elapsed += step;
        if (entry->DelayedMove) {
            // A delayed move becomes due at its Delta once the space has a current character.
            if (entry->Elapsed >= static_cast<float>(entry->Delta) && Owner->HasCurrentCharacter()) {
                TimedEvents.RemoveAt(at);
                Owner->RunDelayedMove(*entry);
                DeleteRunningEvent(entry);
            }
            continue;
        }
        SpaceEvent *definition = FindDefinition(entry);
        if (!definition) {
            TimedEvents.RemoveAt(at);
            DeleteRunningEvent(entry);
            continue;
        }
        if (entry->Elapsed >= static_cast<float>(definition->StartTime)) {
            TimedEvents.RemoveAt(at);
            ActiveEvents.Add(entry);
        }
    }
}
