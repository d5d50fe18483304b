// The event manager's queues, the tick's queue discipline and the timed queue, on a space
// without a window.
#include "events/CSI_EventManager.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

#include "space/CSS_CharacterItem.h"
#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"

#include <gtest/gtest.h>

namespace {

struct ManagerFixture : ::testing::Test {
    CSS_Space space{nullptr, nullptr};
    CSI_EventManager &manager = space.EventManager;

    SpaceEvent *Define(int id, int subId, int sourceId = 0, int startTime = 0) {
        auto *d = new SpaceEvent;
        d->Id = id;
        d->SubId = subId;
        d->SourceStyle = L"App";
        d->SourceId = sourceId;
        d->StartTime = startTime;
        d->Flag = L"ON_START";
        space.Events.Add(d);
        return d;
    }
    RunningEvent *Run(int index, bool timed = false) {
        auto *r = new RunningEvent;
        EXPECT_TRUE(manager.BindDefinition(r, index));
        r->EventId = static_cast<SpaceEvent *>(space.Events[index])->Id;
        r->SubId = static_cast<SpaceEvent *>(space.Events[index])->SubId;
        if (timed)
            manager.AddTimed(r);
        else
            manager.AddActive(r);
        return r;
    }
    void RemoveDefinition(INT_PTR index) {
        delete static_cast<SpaceEvent *>(space.Events[index]);
        space.Events.RemoveAt(index);
    }
    FiredEvent *Outgoing(INT_PTR i) { return static_cast<FiredEvent *>(manager.OutgoingEvents[i]); }
};

TEST_F(ManagerFixture, AFrameTimeOfZeroOrNoOwnerRunsNothing) {
    Define(1, 1);
    Run(0);
    manager.EventTick(0.0f);
    EXPECT_EQ(manager.ActiveEvents.GetSize(), 1);
    EXPECT_TRUE(space.Play.InputBlocked());

    CSI_EventManager orphan;
    orphan.AddActive(new RunningEvent);
    orphan.EventTick(0.1f);
    orphan.AdvanceTimedEvents(50.0f);
    EXPECT_EQ(orphan.ActiveEvents.GetSize(), 1); // freed by its destructor
}

TEST_F(ManagerFixture, FinishedEntriesWithAnActingItemAreKept) {
    Define(1, 1);
    CSS_CharacterItem item;
    Run(0)->ActingItem = &item;
    Run(0);
    manager.EventTick(0.1f);
    EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
    ASSERT_EQ(manager.KeptEvents.GetSize(), 1);
    auto *kept = static_cast<RunningEvent *>(manager.KeptEvents[0]);
    EXPECT_EQ(kept->ActingItem, &item);
    EXPECT_EQ(kept->BusyMark, 0u);
    EXPECT_FALSE(space.Play.InputBlocked());
}

TEST_F(ManagerFixture, ANegativeIdAtTheHeadIsDroppedUnrunAndDoesNotStallTheQueue) {
    Define(-3, 1);
    Define(2, 1);
    CSS_CharacterItem item;
    RunningEvent *bad = Run(0);
    bad->ActingItem = &item; // it would be kept had it run
    Run(1)->ActingItem = &item;
    manager.EventTick(0.1f);
    EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
    ASSERT_EQ(manager.KeptEvents.GetSize(), 1);
    EXPECT_EQ(static_cast<RunningEvent *>(manager.KeptEvents[0])->EventId, 2);
}

TEST_F(ManagerFixture, AHeadBeingDispatchedByAnOuterTickIsLeftToIt) {
    Define(1, 1);
    Define(2, 1, -1);
    RunningEvent *head = Run(0);
    Run(0);
    manager.AddOutgoing(new FiredEvent);
    head->BusyMark = 12345; // what the outer tick marks while it runs the entry's actions
    manager.EventTick(0.1f);
    EXPECT_EQ(manager.ActiveEvents.GetSize(), 2);
    EXPECT_EQ(manager.ActiveEvents[0], head);
    EXPECT_EQ(space.Events.GetSize(), 2); // no one-shot cleanup with a busy queue
    EXPECT_EQ(manager.OutgoingEvents.GetSize(), 1);
    EXPECT_TRUE(space.Play.InputBlocked());
    head->BusyMark = 0;
}

TEST_F(ManagerFixture, OneShotDefinitionsGoOnlyWithAnEmptyQueueAndTheHoldClear) {
    Define(1, 1, -1);
    Define(2, 1, 4);
    Define(3, 1, -1);
    Run(0);

    SetSuspended(space, true); // the active queue cannot drain
    manager.EventTick(0.1f);
    EXPECT_EQ(space.Events.GetSize(), 3);
    EXPECT_EQ(manager.ActiveEvents.GetSize(), 1);
    SetSuspended(space, false);

    manager.Hold = true;
    manager.EventTick(0.1f);
    EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
    EXPECT_EQ(space.Events.GetSize(), 3);

    manager.Hold = false;
    manager.EventTick(0.1f);
    ASSERT_EQ(space.Events.GetSize(), 1);
    EXPECT_EQ(static_cast<SpaceEvent *>(space.Events[0])->Id, 2);
}

TEST_F(ManagerFixture, AOneShotDefinitionWaitsForItsDelayedEntry) {
    Define(1, 1, -1, 100);
    Define(2, 1, -1);
    RunningEvent *entry = Run(0, true);
    manager.EventTick(0.1f);
    ASSERT_EQ(space.Events.GetSize(), 1); // the other one-shot goes at once
    EXPECT_EQ(manager.FindDefinition(entry)->Id, 1);
    manager.AdvanceTimedEvents(100.0f);
    ASSERT_EQ(manager.ActiveEvents.GetSize(), 1);
    manager.EventTick(0.1f); // runs it; then nothing waits any more
    EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
    EXPECT_TRUE(space.Events.IsEmpty());
}

TEST_F(ManagerFixture, TimedEntriesKeepTheirDefinitionWhenOthersAreDeleted) {
    Define(1, 1, 0, 1000);
    Define(2, 1, 0, 50);
    Define(3, 1, 0, 1000);
    RunningEvent *onFirst = Run(0, true);
    RunningEvent *onSecond = Run(1, true);
    (void)onFirst;
    RemoveDefinition(0); // positions shift: the second definition is now at 0
    RemoveDefinition(1); // and what was third is gone too
    manager.AdvanceTimedEvents(50.0f);
    // The entry of the deleted definition is dropped; the other runs on its own StartTime.
    EXPECT_TRUE(manager.TimedEvents.IsEmpty());
    ASSERT_EQ(manager.ActiveEvents.GetSize(), 1);
    EXPECT_EQ(manager.ActiveEvents[0], onSecond);
    EXPECT_EQ(onSecond->EventIndex, 0);
    EXPECT_EQ(manager.FindDefinition(onSecond)->Id, 2);
}

TEST_F(ManagerFixture, StartTimeCountsPumpStepsAndIdZeroIsNoDelayedMove) {
    Define(0, 1, 0, 120); // a definition with Id 0 and a start time
    RunningEvent *entry = Run(0, true);
    auto *move = new RunningEvent; // a delayed move waits: the space has no current character
    move->DelayedMove = 1;
    move->Delta = 10;
    manager.AddTimed(move);

    const float steps[] = {50.0f, 10.0f, 50.0f};
    const float expected[] = {50.0f, 60.0f, 110.0f};
    for (int i = 0; i < 3; ++i) {
        manager.AdvanceTimedEvents(steps[i]);
        EXPECT_FLOAT_EQ(entry->Elapsed, expected[i]);
        EXPECT_TRUE(manager.ActiveEvents.IsEmpty()) << "step " << i;
    }
    manager.AdvanceTimedEvents(10.0f); // 120: due
    ASSERT_EQ(manager.ActiveEvents.GetSize(), 1);
    EXPECT_EQ(manager.ActiveEvents[0], entry);
    ASSERT_EQ(manager.TimedEvents.GetSize(), 1);
    EXPECT_EQ(manager.TimedEvents[0], move);
    EXPECT_FLOAT_EQ(move->Elapsed, 120.0f);
}

TEST_F(ManagerFixture, ADelayedMoveRunsWhenDueAndOnlyWithACurrentCharacter) {
    auto *hero = new CSS_CharacterItem;
    hero->Id = 3;
    space.CharacterItems.Add(hero);
    const struct {
        bool current;
        int delta;
        float elapsed; // after the steps below
        bool stays;    // still in the timed queue
    } cases[] = {
        {false, 20, 60.0f, true}, // due, but no current character: it waits
        {true, 100, 60.0f, true}, // not due yet
        {true, 60, 60.0f, false}, // due at exactly its Delta: run and freed
        {true, 20, 0.0f, false},  // due at the second step
        {true, -1, 0.0f, false},  // already due at the first step
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " delta " << c.delta);
        manager.ClearQueues();
        SetCurrentCharacter(space, c.current ? hero : nullptr);
        Define(1, 1, 0, 1000);
        RunningEvent *entry = Run(static_cast<int>(space.Events.GetSize() - 1), true);
        auto *move = new RunningEvent;
        move->DelayedMove = 1;
        move->Delta = c.delta;
        move->SourceType = L"Character";
        move->TargetNode = hero->Id;
        manager.AddTimed(move);
        bool seen = true;
        float elapsed = 0.0f;
        for (int step = 0; step < 3 && seen; ++step) {
            manager.AdvanceTimedEvents(step == 0 ? 10.0f : step == 1 ? 30.0f : 20.0f); // 10, 40, 60
            seen = false;
            for (INT_PTR i = 0; i < manager.TimedEvents.GetSize(); ++i)
                seen = seen || manager.TimedEvents[i] == move;
            if (seen)
                elapsed = move->Elapsed;
        }
        EXPECT_EQ(seen, c.stays);
        if (c.stays) {
            EXPECT_FLOAT_EQ(elapsed, c.elapsed);
        }
        // The definition's entry beside it keeps its place and its own clock.
        ASSERT_GE(manager.TimedEvents.GetSize(), 1);
        EXPECT_EQ(manager.TimedEvents[0], entry);
        EXPECT_EQ(manager.TimedEvents.GetSize(), c.stays ? 2 : 1);
    }
    SetCurrentCharacter(space, nullptr);
}

TEST_F(ManagerFixture, NextSubEventsFollowTheChain) {
    struct Case {
        std::vector<int> subIds;
        int from;     // position of the definition that finished
        int sourceId; // given to RaiseNextSubEvent
        int raised;   // SubID raised, 0 for none
        int raisedSource;
    };
    const Case cases[] = {
        {{1, 2}, 0, 7, 2, 7},  // the next sub-event
        {{1, 2}, 1, 7, 0, 0},  // the last ends the chain
        {{1, 3}, 0, 7, 2, 7},  // always the next number, even across a gap
        {{1, 2}, 0, -1, 2, 9}, // -1 takes the next definition's SourceId
        {{0, 1}, 0, 7, 0, 0},  // SubId 0 raises nothing
    };
    for (const Case &c : cases) {
        FreeSpaceEvents(space.Events);
        manager.ClearQueues();
        for (int sub : c.subIds) {
            SpaceEvent *d = Define(5, sub, 9);
            d->MainParam = L"m";
        }
        Define(6, 9, 9); // another Id is never the next sub-event
        static_cast<SpaceEvent *>(space.Events[c.from])->RaiseNextSubEvent(&manager, c.sourceId);
        if (!c.raised) {
            EXPECT_TRUE(manager.OutgoingEvents.IsEmpty());
            continue;
        }
        ASSERT_EQ(manager.OutgoingEvents.GetSize(), 1);
        FiredEvent *e = Outgoing(0);
        EXPECT_EQ(e->ID, 5);
        EXPECT_EQ(e->SubID, c.raised);
        EXPECT_EQ(e->SourceID, c.raisedSource);
        EXPECT_EQ(e->SourceType, L"App");
        EXPECT_EQ(e->EventFlag, L"ON_START");
        EXPECT_EQ(e->MainParam, L"m");
        EXPECT_EQ(e->Animation, -1);
        EXPECT_EQ(e->TargetNode, -1);
        EXPECT_EQ(e->FirstEvent, 1);
        EXPECT_EQ(e->AloneAnimation, 0);
    }
}

TEST_F(ManagerFixture, ClearingTheSpaceFreesQueuesAndDefinitionsAndSetsTheHold) {
    Define(1, 1);
    Run(0);
    Run(0, true);
    manager.AddOutgoing(new FiredEvent);
    space.ClearSpace(true);
    EXPECT_TRUE(space.Events.IsEmpty());
    EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
    EXPECT_TRUE(manager.TimedEvents.IsEmpty());
    EXPECT_TRUE(manager.OutgoingEvents.IsEmpty());
    EXPECT_TRUE(manager.Hold);
    EXPECT_TRUE(space.Play.AppStartPending());
}

} // namespace
