// Matching raised events to definitions, and the App's start events.
#include "EventHost.h"

#include "space/CSS_ObjectItem.h"

namespace eventtest {
namespace {

// Both characters share the species hero, so a definition bound to one can be tried with the
// other. FindSceneItemKnowsTheFourKindsOnly skips the first 10 characters, exactly the length of
// the opening Resource tag, so the text must keep starting with that bare tag.
const wchar_t kTwoHeroes[] = L"<Resource><CharacterCluster><Character Id='2' Species='hero' Alias='Ann'/>"
                             L"<Character Id='4' Species='hero' Alias='Bo'/></CharacterCluster></Resource>";

// The three ints stand in the order id, subId, sourceId, and swapping them would still compile.
// Fields not set here keep the defaults of FiredEvent, and the species is empty unless a test
// passes one.
FiredEvent Raised(const wchar_t *type, int id, int subId, int sourceId, const wchar_t *flag,
                  const wchar_t *species = L"") {
    FiredEvent e;
    e.ID = id;
    e.SubID = subId;
    e.SourceType = type;
    e.SourceID = sourceId;
    e.EventFlag = flag;
    e.SourceSpecies = species;
    return e;
}

using MatchingTest = EventSpaceTest;

// The definition names character 2 but gets its species from that character, so an event from
// character 4 matches as well. The raised ID 0 and SubID -1 do not stand in the way of definition
// 3, sub-event 1.
TEST_F(MatchingTest, ItemEventsMatchByKindFlagAndSpeciesNotByItem) {
    Apply(kTwoHeroes, L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='2' Flag='EVENT_COLLISION'>"
                      L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/></Event>");
    // The XML of the event gives no species, so hero can only have come from the character that
    // SourceId 2 refers to.
    ASSERT_EQ(space->Events.GetSize(), 1);
    ASSERT_EQ(Definition(0)->Species, L"hero");
    for (int source : {2, 4}) {
        FiredEvent e = Raised(L"Character", 0, -1, source, L"EVENT_COLLISION", L"hero");
        Manager().RaiseFromFireEvent(&e);
    }
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 2);
    // A queued entry takes its source id from the raised event, here 2 and then 4, while its event
    // and sub-event ids come from the definition.
    EXPECT_EQ(Active(0)->SourceId, 2);
    EXPECT_EQ(Active(1)->SourceId, 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Active(i)->EventId, 3);
        EXPECT_EQ(Active(i)->SubId, 1);
        EXPECT_EQ(Active(i)->ActingItem, nullptr);
        EXPECT_EQ(Active(i)->AnimationIndex, 0);
        EXPECT_EQ(Active(i)->TargetNode, -1);
    }
}

// Each row raises one event against the same four definitions. App events have to agree in Id,
// source id and flag. Item events ignore the Id and go by species, or by source id when the
// definition has no species. Sub-event 0 accepts any and yields the first match, so 7 with 0 gives
// sub-event 1.
TEST_F(MatchingTest, TableOfRaisedEvents) {
    // No character 30 exists in the resources, so definition 9 finds no species to take over and
    // is matched by its source id: 30 matches and 31 does not.
    Apply(kTwoHeroes,
          L"<Event Id='7' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
          L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/></Event>"
          L"<Event Id='7' SubId='2' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
          L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/></Event>"
          L"<Event Id='8' SubId='1' SourceStyle='Character' SourceId='2' Flag='EVENT_SENSOR_RADIUS'>"
          L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/></Event>"
          L"<Event Id='9' SubId='1' SourceStyle='Character' SourceId='30' Flag='EVENT_SHOW'>"
          L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/></Event>");
    struct Case {
        const char *what;
        FiredEvent event;
        int eventId; // -1: nothing matches
        // Rows that expect no match put 0 here, and the loop does not read it for them.
        int subId;
    } cases[] = {
        {"App, any sub-event", Raised(L"App", 7, 0, 1, L"ON_KEYDOWN"), 7, 1},
        {"App, sub-event 2", Raised(L"App", 7, 2, 1, L"ON_KEYDOWN"), 7, 2},
        {"App, no sub-event 3", Raised(L"App", 7, 3, 1, L"ON_KEYDOWN"), -1, 0},
        {"App, other source id", Raised(L"App", 7, 0, 5, L"ON_KEYDOWN"), -1, 0},
        {"App, other Id", Raised(L"App", 6, 0, 1, L"ON_KEYDOWN"), -1, 0},
        {"App, other flag", Raised(L"App", 7, 0, 1, L"ON_START"), -1, 0},
        {"item with species, any Id", Raised(L"Character", 99, 0, 4, L"EVENT_SENSOR_RADIUS", L"hero"), 8, 1},
        {"item, other species", Raised(L"Character", 8, 0, 2, L"EVENT_SENSOR_RADIUS", L"foe"), -1, 0},
        {"item, sub-event 2 of a single one", Raised(L"Character", 8, 2, 2, L"EVENT_SENSOR_RADIUS", L"hero"),
         -1, 0},
        {"item without species, by source id", Raised(L"Character", 0, 0, 30, L"EVENT_SHOW"), 9, 1},
        {"item without species, other id", Raised(L"Character", 0, 0, 31, L"EVENT_SHOW"), -1, 0},
        {"other kind", Raised(L"NPC", 0, 0, 30, L"EVENT_SHOW"), -1, 0},
        {"control without a dialog", Raised(L"Ctrl", 7, 0, 1, L"EVENT_BUTTON_CLICKED"), -1, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Manager().RaiseFromFireEvent(&c.event);
        if (c.eventId < 0) {
            EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
        } else {
            ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
            EXPECT_EQ(Active(0)->EventId, c.eventId);
            EXPECT_EQ(Active(0)->SubId, c.subId);
            EXPECT_EQ(Active(0)->SourceType, c.event.SourceType);
        }
        // None of the four definitions has a StartTime, so a match goes straight to the active
        // queue.
        EXPECT_TRUE(Manager().TimedEvents.IsEmpty());
        // The checks above count the whole queue, so a match left over from one row would make the
        // next one fail.
        Manager().ClearQueues();
    }
}

// The same definition is raised twice. With no action named the event waits in the timed queue at
// index 0; with the second action named it skips the delay of 100 and becomes active at once.
TEST_F(MatchingTest, StartTimeDelaysUnlessALaterActionIsNamed) {
    Apply(L"", L"<Event Id='4' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' StartTime='100'>"
               L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/>"
               L"<Animation AnimationId='2' TargetStyle='App' Method='ToggleMyself'/></Event>");
    FiredEvent e = Raised(L"App", 4, 0, 1, L"ON_KEYDOWN");
    Manager().RaiseFromFireEvent(&e);
    ASSERT_EQ(Manager().TimedEvents.GetSize(), 1);
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
    EXPECT_EQ(Timed(0)->AnimationIndex, 0);

    // Action 2 is the second in the definition, which the running event holds as the zero-based
    // index 1.
    e.Animation = 2;
    Manager().RaiseFromFireEvent(&e);
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    EXPECT_EQ(Active(0)->AnimationIndex, 1);
}

// The second action is the one with ParamType GetCurrentNode, and the raised event names it
// together with node 4. The acting item is therefore looked up as character 4, Bo, although the
// event itself comes from the App.
TEST_F(MatchingTest, CarriesTheRaisedEventsFieldsAndTheNamedNode) {
    Apply(kTwoHeroes, L"<Event Id='5' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
                      L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/>"
                      L"<Animation AnimationId='2' TargetStyle='Character' ParamType='GetCurrentNode' "
                      L"Method='ShowItem'/></Event>");
    FiredEvent e = Raised(L"App", 5, 1, 1, L"ON_KEYDOWN");
    e.Animation = 2;
    e.TargetNode = 4;
    e.AloneAnimation = 1;
    e.SelfEvent = 1;
    e.FirstEvent = 1;
    e.IsCurrentCharacter = 1;
    e.Delta = 17;
    e.ParentId = 3;
    e.SensorType = L"NPC";
    e.SensorID = 8;
    e.HasTransform = 1;
    e.Transform.XPosition = 1.5f;
    Manager().RaiseFromFireEvent(&e);
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    // This refers to the entry in the active queue, so it must not be used after ClearQueues
    // below.
    RunningEvent &r = *Active(0);
    EXPECT_EQ(r.AnimationIndex, 1);
    // The flag is not copied as it is: a raised 1 becomes -1 in the running event, while a raised
    // 0 stays 0.
    EXPECT_EQ(r.AloneAnimation, -1);
    EXPECT_EQ(r.TargetNode, 4);
    ASSERT_NE(r.ActingItem, nullptr);
    EXPECT_EQ(r.ActingItem->Alias, L"Bo");
    EXPECT_EQ(r.SelfEvent, 1);
    EXPECT_EQ(r.FirstEvent, 1);
    EXPECT_EQ(r.IsCurrentCharacter, 1);
    EXPECT_EQ(r.Delta, 17);
    EXPECT_EQ(r.ParentId, 3);
    EXPECT_EQ(r.SensorType, L"NPC");
    EXPECT_EQ(r.SensorId, 8);
    EXPECT_EQ(r.HasTransform, 1);
    EXPECT_EQ(r.Transform.XPosition, 1.5f);
    // Without AloneAnimation the event runs on from its start action and names no node.
    Manager().ClearQueues();
    // The raised event still carries TargetNode 4, so the -1 expected below shows that the node is
    // taken over only along with AloneAnimation.
    e.AloneAnimation = 0;
    Manager().RaiseFromFireEvent(&e);
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    EXPECT_EQ(Active(0)->AloneAnimation, 0);
    EXPECT_EQ(Active(0)->TargetNode, -1);
}

TEST_F(MatchingTest, FindSceneItemKnowsTheFourKindsOnly) {
    // Skipping the opening tag of kTwoHeroes puts its characters into the Resource element opened
    // here, next to the Back item, and its own closing tag then ends that element.
    Apply(L"<SpaceInfo><Resource><Back Id='1' Alias='stage'/>" + std::wstring(kTwoHeroes + 10) +
          L"</SpaceInfo>");
    ASSERT_NE(space->FindSceneItem(L"Back", 1), nullptr);
    EXPECT_EQ(space->FindSceneItem(L"Character", 4)->Alias, L"Bo");
    EXPECT_EQ(space->FindSceneItem(L"Character", 5), nullptr);
    // Id 1 does exist as a Back item, so the null here and for the empty kind comes from the kind
    // and not from the id.
    EXPECT_EQ(space->FindSceneItem(L"Dialog", 1), nullptr);
    EXPECT_EQ(space->FindSceneItem(L"", 1), nullptr);
}

// The echo has Id 6 while the only definition has Id 5. Nothing is queued, and after a frame the
// definition is still there and the host has been sent nothing.
TEST_F(MatchingTest, AnUnmatchedEchoIsDroppedWithoutHarm) {
    Apply(L"", L"<Event Id='5' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'/>");
    Apply(L"<FireEvent><Event ID='6' SubID='1' SourceType='App' SourceID='1' EventFlag='ON_KEYDOWN' "
          L"Animation='-1' TargetNode='-1'/></FireEvent>");
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
    EXPECT_TRUE(Manager().TimedEvents.IsEmpty());
    Tick();
    EXPECT_EQ(space->Events.GetSize(), 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(MatchingTest, StartAppEventsSendsEachOnStartDefinitionUnderTheHoldFlag) {
    // The pending flag has to be set before Apply, which sends the start events while it takes in
    // the definitions.
    space->Play.AwaitAppStart();
    std::vector<bool> holdDuringSend;
    // The host calls this for each message during the send, so it records the Hold flag as it
    // stands at that moment; after Apply the flag is already down again.
    host.answer = [&](const std::wstring &) { holdDuringSend.push_back(Manager().Hold); };
    Apply(L"", L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
               L"MainParam='it&apos;s' SubParam='b'><Animation AnimationId='-1' TargetStyle='App' "
               L"Method='ToggleMyself'/></Event>"
               L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='-1' Flag='ON_START'/>"
               L"<Event Id='4' SubId='2' SourceStyle='App' SourceId='9' ParentId='-1' Flag='ON_START'/>");
    // Three definitions carry ON_START but only two are sent: the Character one is left out, while
    // the App one with source id 9 goes out like the one with -1.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(
        host.messages[0],
        L"<FireEvent><Event ID='2' SubID='1' SourceType='App' SourceID='-1' SourceSpecies='' SourceAlias='' "
        L"ParentId='-1' EventFlag='ON_START' MainParam='it&apos;s' SubParam='b' Animation='-1' "
        L"TargetNode='-1' AloneAnimation='false' SelfEvent='true' FirstEvent='true' Delta='0' "
        L"SensorType='' SensorID='-1'></Event></FireEvent>");
    EXPECT_NE(host.messages[1].find(L"ID='4' SubID='2' SourceType='App' SourceID='9'"), std::wstring::npos);
    EXPECT_EQ(holdDuringSend, (std::vector<bool>{true, true}));
    EXPECT_FALSE(Manager().Hold);
    EXPECT_FALSE(space->Play.AppStartPending());
    EXPECT_EQ(space->Play.Started(), 1); // not in play mode
    // Without the pending flag nothing is sent again.
    Apply(L"<SpaceInfo></SpaceInfo>");
    EXPECT_EQ(host.messages.size(), 2u);
}

// The first half sends the start event and gets no reply, so three frames leave Myself at 0. The
// second half lets the host echo the message, and only then does the action run.
TEST_F(MatchingTest, OnStartRoundTripRunsOnlyAfterTheEcho) {
    const std::wstring events =
        L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
        L"<Animation AnimationId='-1' TargetStyle='App' TargetId='1' Method='ToggleMyself'/></Event>";
    // Without the echo the event waits, and nothing runs.
    space->Play.AwaitAppStart();
    Apply(L"", events);
    ASSERT_EQ(host.Starting(L"<FireEvent>").size(), 1u);
    Tick(3);
    EXPECT_EQ(space->Render.Myself, 0);
    EXPECT_TRUE(space->Events.IsEmpty()); // the one-shot definition went with the empty queue

    // With the echo: matched inside the send, run by the nested frame, then dropped.
    host.echo = true;
    // With the nested frame off, the echoed event is still queued when Apply returns, so the test
    // can see it waiting with Myself at 0 before its own Tick runs it.
    host.nestedFrame = false;
    // The first send used up the pending flag and its definition is gone, so both the flag and the
    // events have to be supplied again.
    space->Play.AwaitAppStart();
    Apply(L"", events);
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    EXPECT_EQ(space->Render.Myself, 0);
    Tick();
    EXPECT_EQ(space->Render.Myself, 1);
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
    EXPECT_TRUE(space->Events.IsEmpty());
}

} // namespace
} // namespace eventtest
