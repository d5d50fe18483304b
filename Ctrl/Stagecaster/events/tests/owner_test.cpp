// The event engine on an owner of its own, without a space: what the tick, the timed queue and
// matching ask of the owner (the definitions, whether events may run, the running of actions,
// sending, the end of the active queue, delayed moves, scene items and control events) and what
// they do with the answers.
#include "base/collections.h"
#include "events/CSI_EventManager.h"
#include "events/CSI_EventOwner.h"
#include "events/CSS_EventAnimation.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers the engine from plain fields that a test sets beforehand, and records the calls that
// matter in counters and lists, so that a test can check which calls came and in what order.
class StandInOwner final : public CSI_EventOwner {
public:
    // The tests declare the owner before its manager, so the manager is destroyed first and does
    // not outlive the definitions it refers to.
    ~StandInOwner() { FreeSpaceEvents(definitions); }

    CPtrArray &EventDefinitions() override { return definitions; }
    bool IsMoviePlaying() const override { return moviePlaying; }
    bool IsSuspended() const override { return suspended; }
    void OnActiveEventsDone() override { ++doneCalls; }
    // Keeps the flag as a string of its own, so that the later check does not depend on how long
    // the event record lives.
    void SendFireEvent(const FiredEvent *event) override { sent.push_back(event->EventFlag); }
    bool RaiseLinkEvent(const std::wstring &, CSR_RenderItem *, int, int, int, bool) override {
        ++linkCalls;
        return true;
    }
    bool HasCurrentCharacter() const override { return currentCharacter; }
    void RunDelayedMove(const RunningEvent &move) override { moves.push_back(move.Delta); }
    CSS_ObjectItem *FindSceneItem(const std::wstring &kind, int id) override {
        lookups.push_back(kind + L":" + std::to_wstring(id));
        return sceneItem;
    }
    bool MatchCtrlEvent(const FiredEvent &event) override {
        ctrlEvents.push_back(event.SourceID);
        return hasControl;
    }
    DispatchResult DispatchAction(RunningEvent *entry) override {
        // Item and control actions write to the same list under different words, which makes their
        // order within a tick visible.
        dispatched.push_back(L"items " + std::to_wstring(entry->EventId));
        DispatchResult result;
        result.Reset = itemsReset;
        result.Stop = itemsStop;
        result.Continue = itemsContinue;
        return result;
    }
    void DispatchCtrlAction(RunningEvent *entry, bool &, bool &, EventLinkRequest &) override {
        dispatched.push_back(L"controls " + std::to_wstring(entry->EventId));
    }

    // The owner keeps the new definition; the returned pointer is for filling in further fields.
    // Those not set keep their defaults, such as SubId 1.
    SpaceEvent *AddDefinition(int id, int sourceId) {
        auto *d = new SpaceEvent;
        d->Id = id;
        d->SourceId = sourceId;
        definitions.Add(d);
        return d;
    }

    CPtrArray definitions;
    bool moviePlaying = false, suspended = false, currentCharacter = false;
    bool hasControl = false;
    // By default the item actions let the entry go on to its control actions.
    bool itemsReset = false, itemsStop = false, itemsContinue = true; // the item actions' outcome
    CSS_ObjectItem *sceneItem = nullptr;
    int doneCalls = 0, linkCalls = 0;
    std::vector<std::wstring> sent, dispatched, lookups;
    std::vector<int> moves, ctrlEvents;
};

// ID stays 0, which leaves the event to matching.
FiredEvent *Raised(const wchar_t *flag) {
    auto *e = new FiredEvent;
    e->EventFlag = flag;
    return e;
}

// A running event bound to the owner's definition at `index`.
RunningEvent *Running(CSI_EventManager &manager, int index) {
    // EventId is 1 whatever the index, and is what the dispatched list shows. The definition
    // itself is settled by the binding: the one-shot test binds index 1, whose definition has Id
    // 2.
    auto *entry = new RunningEvent;
    entry->EventId = 1;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(manager.BindDefinition(entry, index));
    return entry;
}

TEST(EventOwner, TheTickSendsTheOutgoingEventsInOrderThroughTheOwner) {
    StandInOwner owner;
    CSI_EventManager manager(&owner);
    manager.AddOutgoing(Raised(L"EVENT_A"));
    manager.AddOutgoing(Raised(L"EVENT_B"));

    manager.EventTick(0.0f); // no frame time: nothing happens
    EXPECT_TRUE(owner.sent.empty());
    EXPECT_EQ(owner.doneCalls, 0);

    manager.EventTick(0.1f);
    EXPECT_EQ(owner.sent, (std::vector<std::wstring>{L"EVENT_A", L"EVENT_B"}));
    EXPECT_TRUE(manager.OutgoingEvents.IsEmpty());
    EXPECT_EQ(owner.doneCalls, 1); // the active queue was empty: input is taken again
}

TEST(EventOwner, AMovieOrASuspendedOwnerHoldsTheActiveQueueAndWhatWaitsBehindIt) {
    struct Case {
        const char *what;
        bool movie, suspended;
    };
    // Each round sets just one of the two conditions, which shows that either is enough to hold
    // the queue.
    for (const Case c : {Case{"movie", true, false}, Case{"suspended", false, true}}) {
        SCOPED_TRACE(c.what);
        StandInOwner owner;
        owner.AddDefinition(1, 5);
        CSI_EventManager manager(&owner);
        manager.AddActive(Running(manager, 0));
        // Waits behind the active entry: it must not be sent while that entry is held.
        manager.AddOutgoing(Raised(L"EVENT_A"));
        owner.moviePlaying = c.movie;
        owner.suspended = c.suspended;

        manager.EventTick(0.1f);
        EXPECT_EQ(manager.ActiveEvents.GetSize(), 1);
        EXPECT_TRUE(owner.sent.empty());
        EXPECT_EQ(owner.doneCalls, 0);

        // Released, the entry runs through the owner and goes.
        owner.moviePlaying = owner.suspended = false;
        // A single tick dispatches the entry, empties the active queue and sends the waiting
        // event.
        manager.EventTick(0.1f);
        EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
        EXPECT_EQ(owner.sent, std::vector<std::wstring>{L"EVENT_A"});
        EXPECT_EQ(owner.doneCalls, 1);
        EXPECT_EQ(owner.dispatched, (std::vector<std::wstring>{L"items 1", L"controls 1"}));
    }
}

TEST(EventOwner, TheTickRunsTheControlActionsOnlyAfterItemActionsThatLetItGoOn) {
    struct Case {
        const char *what;
        bool reset, stop, continueFlag;
        std::vector<std::wstring> dispatched;
        INT_PTR activeAfter; // the entry stays queued only when the space was replaced
    };
    // Each row after the first changes one flag of the outcome that goes on, so any one of the
    // three is enough to keep "controls 1" from the list.
    const Case cases[] = {
        {"went on", false, false, true, {L"items 1", L"controls 1"}, 0},
        {"failed its start conditions", false, false, false, {L"items 1"}, 0},
        {"handed the entry on", false, true, true, {L"items 1"}, 0},
        {"replaced the space", true, false, true, {L"items 1"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StandInOwner owner;
        owner.AddDefinition(1, 5);
        owner.itemsReset = c.reset;
        owner.itemsStop = c.stop;
        owner.itemsContinue = c.continueFlag;
        CSI_EventManager manager(&owner);
        manager.AddActive(Running(manager, 0));
        manager.EventTick(0.1f);
        EXPECT_EQ(owner.dispatched, c.dispatched);
        EXPECT_EQ(manager.ActiveEvents.GetSize(), c.activeAfter);
    }
}

// Both definitions have source id 5, so the id alone cannot choose between them; the flag rules
// out the first.
TEST(EventOwner, MatchingMakesARunningEventOfTheFirstDefinitionThatServesTheRaisedEvent) {
    StandInOwner owner;
    owner.AddDefinition(1, 5)->Flag = L"EVENT_OTHER";
    SpaceEvent *served = owner.AddDefinition(2, 5);
    served->Flag = L"EVENT_HIT";
    served->SourceStyle = L"Character";
    auto *action = new CSS_EventAnimation;
    // Matches the raised event's Animation of 7, so the running event starts at this action.
    action->AnimationId = 7;
    // With this parameter type, the NPC target style and the event's TargetNode 3, matching asks
    // the owner for "NPC:3".
    action->ParamType = L"GetCurrentNode";
    action->TargetStyle = L"NPC";
    served->Animations.Add(action);
    CSI_EventManager manager(&owner);

    // The event stays the test's own: it lives on the stack and is raised twice with different
    // flags.
    FiredEvent e;
    e.SourceType = L"Character";
    e.SourceID = 5;
    e.EventFlag = L"EVENT_HIT";
    e.Animation = 7;
    e.TargetNode = 3;
    manager.RaiseFromFireEvent(&e);
    // The entry is queued even though the owner's lookup returned null. The assertion is fatal
    // because the next line reads the first element.
    ASSERT_EQ(manager.ActiveEvents.GetSize(), 1);
    auto *r = static_cast<RunningEvent *>(manager.ActiveEvents[0]);
    EXPECT_EQ(r->EventId, 2);
    EXPECT_EQ(manager.FindDefinition(r), served);
    // The action it starts at targets the host's node: the owner finds that item.
    EXPECT_EQ(owner.lookups, std::vector<std::wstring>{L"NPC:3"});
    EXPECT_TRUE(owner.ctrlEvents.empty());

    // What no definition serves is dropped.
    e.EventFlag = L"EVENT_NONE";
    manager.RaiseFromFireEvent(&e);
    // The one entry counted here is left from the first raise.
    EXPECT_EQ(manager.ActiveEvents.GetSize(), 1);
}

// The owner is asked in both rounds. Its yes ends the matter, although a definition with the same
// source and flag exists; its no lets that definition make a running event.
TEST(EventOwner, AControlEventGoesToTheOwnerAndOnlyWithoutItsControlToTheDefinitions) {
    for (bool hasControl : {true, false}) {
        SCOPED_TRACE(hasControl ? "the owner has the control" : "no such control");
        StandInOwner owner;
        owner.hasControl = hasControl;
        SpaceEvent *d = owner.AddDefinition(1, 4);
        d->SourceStyle = L"Ctrl";
        d->Flag = L"EVENT_BUTTON_CLICKED";
        CSI_EventManager manager(&owner);
        FiredEvent e;
        e.SourceType = L"Ctrl";
        e.SourceID = 4;
        e.EventFlag = L"EVENT_BUTTON_CLICKED";
        manager.RaiseFromFireEvent(&e);
        EXPECT_EQ(owner.ctrlEvents, std::vector<int>{4});
        EXPECT_EQ(manager.ActiveEvents.GetSize(), hasControl ? 0 : 1);
    }
}

TEST(EventOwner, OneShotDefinitionsGoWhenTheActiveQueueEmptiesUnlessHeld) {
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        StandInOwner owner;
        owner.AddDefinition(1, -1); // one-shot
        owner.AddDefinition(2, 7);
        owner.AddDefinition(3, -1);
        owner.AddDefinition(4, 9);
        owner.AddDefinition(5, -1);
        CSI_EventManager manager(&owner);
        manager.Hold = hold;
        // Index 1 is the definition with Id 2 and source id 7, so the running entry does not
        // depend on a one-shot definition.
        manager.AddActive(Running(manager, 1));

        // The tick runs the only entry, and the queue it leaves empty sets off the removal.
        manager.EventTick(0.1f);
        std::vector<int> ids;
        for (INT_PTR i = 0; i < owner.definitions.GetSize(); ++i)
            ids.push_back(static_cast<SpaceEvent *>(owner.definitions[i])->Id);
        // The one-shot definitions stand first, in the middle and last, so the check also covers
        // positions shifting during removal, and the order of those that remain.
        EXPECT_EQ(ids, hold ? (std::vector<int>{1, 2, 3, 4, 5}) : (std::vector<int>{2, 4}));
    }
}

// The first two steps add up to the due time of 100. Without a current character the move stays
// queued instead of being dropped, and the next step after one appears runs it once.
TEST(EventOwner, ADelayedMoveWaitsForItsTimeAndACurrentCharacter) {
    StandInOwner owner;
    CSI_EventManager manager(&owner);
    auto *move = new RunningEvent;
    move->DelayedMove = 1;
    move->Delta = 100;
    manager.AddTimed(move);

    manager.AdvanceTimedEvents(50.0f); // not yet due
    manager.AdvanceTimedEvents(50.0f); // due, but no current character
    EXPECT_TRUE(owner.moves.empty());
    EXPECT_EQ(manager.TimedEvents.GetSize(), 1);

    owner.currentCharacter = true;
    manager.AdvanceTimedEvents(10.0f);
    EXPECT_EQ(owner.moves, std::vector<int>{100});
    EXPECT_TRUE(manager.TimedEvents.IsEmpty());
}

TEST(EventOwner, AManagerWithoutAnOwnerDoesNothing) {
    CSI_EventManager manager;
    manager.AddOutgoing(Raised(L"EVENT_A"));
    manager.EventTick(0.1f);
    // The event is kept in the queue, neither sent nor dropped.
    EXPECT_EQ(manager.OutgoingEvents.GetSize(), 1);
    // A null entry gives -1, which is no valid position.
    EXPECT_EQ(manager.IndexOfDefinition(nullptr), -1);
}

} // namespace
