// Event sources of play mode: pointer moves and the wheel, keys, sensors, item collisions and
// idle actors.
#include "MapSpace.h"

#include "base/clock.h"
#include "space/CSS_NPCItem.h"
#include "space/SpeciesInfo.h"
#include "win/messages.h"

namespace eventtest {
namespace {

class SourcesTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        SetPlayFlag(*space, true);
        space->Play.TakeInput();
        sc::SetManualClock(true);
        sc::AdvanceManualClock(1000);
    }
    void TearDown() override {
        sc::SetManualClock(false);
        EventSpaceTest::TearDown();
    }
    SpaceEvent *Define(int id, const std::wstring &flag, const std::wstring &kind = L"App",
                       const std::wstring &species = L"", int subId = 1) {
        auto *d = new SpaceEvent;
        d->Id = id;
        d->SubId = subId;
        d->Flag = flag;
        d->SourceStyle = kind;
        d->SourceId = 1;
        d->Species = species;
        space->Events.Add(d);
        return d;
    }
    void Move(int x, int y) { space->MouseEventSource(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), nullptr); }
    CSS_ObjectItem *Add(ItemKind kind, int id, const std::wstring &species, const D3DXVECTOR3 &at,
                        bool render = true) {
        CSS_ObjectItem *item = AddSpaceItem(*space, kind, id, species);
        if (render)
            AddActorRender(space->Render, KindWord(kind), id, at);
        return item;
    }
    std::vector<std::pair<std::wstring, int>> Raised() {
        std::vector<std::pair<std::wstring, int>> out;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            out.emplace_back(Outgoing(i)->EventFlag,
                             Outgoing(i)->ID ? Outgoing(i)->ID : Outgoing(i)->SourceID);
        return out;
    }
    using Events = std::vector<std::pair<std::wstring, int>>;
};

TEST_F(SourcesTest, PointerMovesRaiseEveryDefinitionOfTheirDirectionsAndAreThrottled) {
    Define(1, L"ON_MOUSEMOVE_RIGHT");
    Define(2, L"ON_MOUSEMOVE_RIGHT");
    Define(3, L"ON_MOUSEMOVE_DOWN");
    Define(4, L"ON_MOUSEMOVE_WHEEL_DOWN");
    Move(30, 0);
    ASSERT_EQ(Raised(), (Events{{L"ON_MOUSEMOVE_RIGHT", 1}, {L"ON_MOUSEMOVE_RIGHT", 2}}));
    EXPECT_EQ(Outgoing(0)->Delta, 30);
    EXPECT_EQ(Outgoing(1)->Delta, 30);
    // 10 ms later the move is dropped and the last position stays.
    Manager().ClearQueues();
    sc::AdvanceManualClock(10);
    Move(80, 80);
    EXPECT_TRUE(Raised().empty());
    EXPECT_EQ(space->LastMouse().x, 30);
    // A diagonal move raises both directions, each for every definition.
    sc::AdvanceManualClock(15);
    Move(40, 20);
    EXPECT_EQ(Raised(),
              (Events{{L"ON_MOUSEMOVE_RIGHT", 1}, {L"ON_MOUSEMOVE_RIGHT", 2}, {L"ON_MOUSEMOVE_DOWN", 3}}));
    EXPECT_EQ(Outgoing(2)->Delta, 20);
    // The wheel shares the throttle; its delta is the signed high word.
    Manager().ClearQueues();
    sc::AdvanceManualClock(25);
    space->MouseEventSource(nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0, nullptr);
    ASSERT_EQ(Raised(), (Events{{L"ON_MOUSEMOVE_WHEEL_DOWN", 4}}));
    EXPECT_EQ(Outgoing(0)->Delta, 120);
    // Nothing while input is blocked.
    Manager().ClearQueues();
    space->Play.BlockInput();
    sc::AdvanceManualClock(100);
    Move(0, 0);
    EXPECT_TRUE(Raised().empty());
}

TEST_F(SourcesTest, KeysMatchTheirNameTheAltStateAndTheFirstSubEvent) {
    Define(1, L"ON_KEYDOWN")->MainParam = L"A";
    SpaceEvent *alt = Define(2, L"ON_KEYDOWN");
    alt->MainParam = L"A";
    alt->SubParam = L"true";
    Define(3, L"ON_KEYDOWN", L"App", L"", 2)->MainParam = L"A"; // a later sub-event
    Define(4, L"ON_KEYDOWN")->MainParam = L"VK_F5";
    Define(5, L"ON_KEYDOWN")->MainParam = L"VK_F13"; // no such key
    Define(6, L"ON_KEYDOWN")->MainParam = L"VK_SPACE";
    const struct {
        UINT key;
        bool alt;
        std::vector<int> ids;
    } cases[] = {{'A', false, {1}}, {'A', true, {2}}, {116, false, {4}}, {124, false, {}},
                 {32, false, {6}},  {32, true, {}},   {'B', false, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " alt " << c.alt);
        Manager().ClearQueues();
        space->LatchKey();
        space->KeyEventSource(c.key, true, c.alt);
        std::vector<int> ids;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            ids.push_back(Outgoing(i)->ID);
        EXPECT_EQ(ids, c.ids);
        EXPECT_FALSE(space->IsKeyLatched());
    }
    // Without the latch of a fresh key press, and for a key going up, nothing.
    Manager().ClearQueues();
    space->KeyEventSource('A', true, false);
    space->LatchKey();
    space->KeyEventSource('A', false, false);
    EXPECT_TRUE(Raised().empty());
}

TEST_F(SourcesTest, SensorsReachCharactersOnTheirLevelAndOtherItemsInThreeDimensions) {
    auto *elves = new SpeciesInfo;
    elves->Alias = L"Elf";
    elves->SensorRadius = 200.0f;
    space->SpeciesList(1)->Add(elves);
    // An NPC without a position comes first: it senses nothing, the next one still does.
    Add(ItemKind::NPC, 1, L"Elf", {0, 0, 0}, false);
    Add(ItemKind::NPC, 2, L"Elf", {0, 0, 0});
    Add(ItemKind::Character, 5, L"Hero", {0, 150, 0});  // close, but 150 above
    Add(ItemKind::NPC, 6, L"Orc", {0, 150, 0});         // the same place, within 200 in 3-D
    Add(ItemKind::Object, 7, L"Box", {0, 150, 190});    // beyond 200 in 3-D
    Add(ItemKind::Character, 8, L"Hero", {150, 90, 0}); // on its level and within 200
    space->SensorEvents(1);
    std::vector<std::pair<std::wstring, int>> sensed;
    for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i) {
        EXPECT_EQ(Outgoing(i)->EventFlag, L"EVENT_SENSOR_RADIUS");
        EXPECT_EQ(Outgoing(i)->SourceID, 2);
        sensed.emplace_back(Outgoing(i)->SensorType, Outgoing(i)->SensorID);
    }
    EXPECT_EQ(sensed, (Events{{L"Character", 8}, {L"NPC", 6}}));
    // Once raised, the sensor waits for its link event.
    Manager().ClearQueues();
    space->SensorEvents(1);
    EXPECT_TRUE(Raised().empty());
}

TEST_F(SourcesTest, OverlappingItemsRaiseOneCollisionEachUntilTheirLinksRun) {
    CSS_ObjectItem *a = Add(ItemKind::Character, 1, L"Hero", {0, 0, 0});
    CSS_ObjectItem *b = Add(ItemKind::Character, 2, L"Hero", {4, 0, 0});
    Add(ItemKind::NPC, 3, L"Orc", {500, 0, 0}); // far away
    Define(10, L"EVENT_COLLISION", L"Character", L"Hero");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Manager().ClearQueues();
        EXPECT_TRUE(space->CheckItemCollision(a));
        EXPECT_TRUE(space->CheckItemCollision(a));
        EXPECT_EQ(Raised(), (Events{{L"EVENT_COLLISION", 1}, {L"EVENT_COLLISION", 2}}));
        a->CollisionRaised = b->CollisionRaised = 0; // what their link events do
    }
    // An item of a species without a collision definition raises nothing for itself, only for
    // the items it runs into.
    Manager().ClearQueues();
    CSS_ObjectItem *c = Add(ItemKind::Object, 4, L"Rock", {-8, 0, 0});
    EXPECT_TRUE(space->CheckItemCollision(c));
    EXPECT_EQ(Raised(), (Events{{L"EVENT_COLLISION", 1}}));
}

TEST_F(SourcesTest, IdleActorsGoStraightToMatching) {
    SpaceEvent *idle = Define(20, L"EVENT_ACTOR_IDLETIME", L"NPC", L"Elf");
    auto *action = new CSS_EventAnimation;
    action->AnimationId = 1;
    action->Method = L"ShowFrameTime";
    idle->Animations.Add(action);
    Add(ItemKind::NPC, 1, L"Elf", {0, 0, 0});
    Add(ItemKind::NPC, 2, L"Elf", {0, 0, 0})->Show = 0;
    Add(ItemKind::NPC, 3, L"Orc", {0, 0, 0});
    space->RaiseIdleEvents();
    EXPECT_TRUE(Raised().empty()) << "no host round trip";
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    EXPECT_EQ(Active(0)->SourceId, 1);
    SetPlayFlag(*space, false);
    Manager().ClearQueues();
    space->RaiseIdleEvents();
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
}

} // namespace
} // namespace eventtest
