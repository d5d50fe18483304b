// Defaults and copies of the event records.
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

#include "events/TextureAnimationData.h"

#include <gtest/gtest.h>

// The starting values are not uniform between the records, so one test for "unset" does not fit
// them all. A new FiredEvent has TargetNode 0 while a new RunningEvent has -1, and SubId starts at
// 1 in SpaceEvent but SubID at -1 in FiredEvent.
TEST(EventRecords, NewRecordsHaveTheirDefaults) {
    SpaceEvent d;
    EXPECT_EQ(d.SubId, 1);
    EXPECT_EQ(d.Show, 1);
    EXPECT_EQ(d.SourceId, 0);
    EXPECT_EQ(d.StartTime, 0);
    EXPECT_FLOAT_EQ(d.Radius, -1.0f);
    EXPECT_TRUE(d.Animations.IsEmpty());

    EventCondition c;
    EXPECT_EQ(c.Id, -1);
    EXPECT_EQ(c.SourceFlag, L"<");
    EXPECT_EQ(c.TargetFlag, L"<");
    EXPECT_EQ(c.SourceAttrID, -1);
    EXPECT_EQ(c.TargetValue, -1);

    CSS_EventAnimation a;
    EXPECT_FLOAT_EQ(a.SizeX, 100.0f);
    EXPECT_FLOAT_EQ(a.SizeZ, 100.0f);
    EXPECT_EQ(a.AttrID, -1);
    EXPECT_EQ(a.VariableId, -1);
    EXPECT_EQ(a.AnimationId, -1);
    EXPECT_EQ(a.TargetId, -1);
    EXPECT_EQ(a.TextureAnimation, nullptr);

    FiredEvent f;
    EXPECT_EQ(f.SubID, -1);
    EXPECT_EQ(f.SensorID, -1);
    EXPECT_EQ(f.ID, 0);
    EXPECT_EQ(f.TargetNode, 0);
    EXPECT_FLOAT_EQ(f.Transform.XSize, 100.0f);
    EXPECT_FLOAT_EQ(f.Transform.XPosition, 0.0f);
    EXPECT_TRUE(f.SourceType.empty());

    RunningEvent r;
    EXPECT_EQ(r.SubId, -1);
    EXPECT_EQ(r.SourceId, -1);
    EXPECT_EQ(r.TargetNode, -1);
    EXPECT_EQ(r.Delta, -1);
    EXPECT_EQ(r.SensorId, -1);
    EXPECT_EQ(r.AnimationIndex, 0);
    EXPECT_EQ(r.AloneAnimation, 0);
    EXPECT_FLOAT_EQ(r.Elapsed, 0.0f);
    EXPECT_EQ(r.DelayedMove, 0);
}

TEST(EventRecords, CopiesAreEqualButDropTheBusyMark) {
    FiredEvent f;
    f.ID = 4;
    f.MainParam = L"m";
    f.HasTransform = 1;
    f.Transform.ZRotate = 9.0f;
    FiredEvent g;
    // The source comes first and the destination second, and the returned pointer is the
    // destination. The fields set above cover a number, a string and the nested transform.
    EXPECT_EQ(CopyFiredEvent(&f, &g), &g);
    EXPECT_EQ(g, f);

    RunningEvent r;
    r.EventId = 3;
    r.SourceType = L"NPC";
    r.DefinitionSerial = 77;
    r.BusyMark = 5;
    RunningEvent s;
    EXPECT_EQ(CopyRunningEvent(&r, &s), &s);
    EXPECT_EQ(s.EventId, 3);
    EXPECT_EQ(s.SourceType, L"NPC");
    EXPECT_EQ(s.DefinitionSerial, 77u);
    // The mark is the exception to the copy: the source holds 5, the copy 0.
    EXPECT_EQ(s.BusyMark, 0u);
}

TEST(EventRecords, DefinitionsHaveDistinctSerialsAndFreeTheirChildren) {
    auto *a = new SpaceEvent;
    auto *b = new SpaceEvent;
    EXPECT_NE(a->Serial, b->Serial);
    EXPECT_NE(a->Serial, 0u);
    a->Animations.Add(new CSS_EventAnimation);
    a->StartConditions.Add(new EventCondition);
    a->SuccessConditions.Add(new EventCondition);
    CPtrArray events;
    events.Add(a);
    events.Add(b);
    // The array owns its events here. The call has to free a together with its animation and both
    // conditions, cope with b, which has no children, and leave no dangling pointers in the array.
    FreeSpaceEvents(events); // the leak checker sees what is not freed
    EXPECT_TRUE(events.IsEmpty());
}

TEST(EventRecords, AnActionFreesOnlyATextureAnimationThatIsItsOwn) {
    auto *shared = new TextureAnimationData;
    shared->Shared = 1;
    shared->References = 2; // the action that loaded it and the item that took it over
    {
        CSS_EventAnimation a;
        a.TextureAnimation = shared;
    }
    // The end of a gave up one of the two references and left the object alive, so it can still be
    // read here.
    EXPECT_EQ(shared->References, 1);
    {
        CSS_EventAnimation b;
        b.TextureAnimation = new TextureAnimationData; // freed by b
    }
    EXPECT_EQ(shared->Shared, 1);
    // One reference is left and no action holds it any more, so the test gives it up itself.
    FreeTextureAnimation(shared);
}
