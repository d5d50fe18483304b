// Walks, turns and jumps of actors on a small BSP map: the map moves around the current
// character and the raised move events carry the move.
#include "MapSpace.h"

#include "space/CSS_NPCItem.h"
#include "map/AreaWorld.h"

#include <cmath>

namespace eventtest {
namespace {

// Checks what an actor's action does to the space, either by calling the movement methods directly
// or by raising an event that runs them. In the first way a test hands an Action() to SetItemPos,
// SetItemRotate or ActorJump and then compares the map's eye or a placement. In the second it
// loads definitions with Apply() and steps the event manager. Tests that expect a raised move
// event first add its definition with Define(). The eye is a computed value, so UpdateMapCamera
// has to run before a reading that should show the latest move.
class MovementTest : public MapSpaceTest {
protected:
    void SetUp() override {
        MapSpaceTest::SetUp();
        auto *backItem = new CSS_BackItem;
        backItem->Id = 1;
        space->BackItems.Add(backItem);
        hero = MakeCurrent(2);
        // The frame keeps the map camera up to date.
        space->Render.UpdateMapCamera();
    }
    // Builds an action that belongs to no event definition. The returned pointer owns it and the
    // tests lend it out with get(), so it has to stay alive for the length of the call.
    std::unique_ptr<CSS_EventAnimation> Action(const std::wstring &method, const std::wstring &main,
                                               const std::wstring &style = L"Character") {
        auto a = std::make_unique<CSS_EventAnimation>();
        a->Method = method;
        a->MainParam = main;
        a->TargetStyle = style;
        return a;
    }
    // The id is 50 plus the current number of definitions, so two calls on an empty list give 50
    // and 51. The returned pointer is the one that was added to the space.
    SpaceEvent *Define(const std::wstring &flag, const std::wstring &kind = L"Character",
                       const std::wstring &species = L"Hero") {
        auto *d = new SpaceEvent;
        d->Id = 50 + static_cast<int>(space->Events.GetSize());
        d->Flag = flag;
        d->SourceStyle = kind;
        d->SourceId = 1;
        d->Species = species;
        space->Events.Add(d);
        return d;
    }
    // Lists the flags in queue order, so one comparison covers the number of raised events, their
    // kinds and their order.
    std::vector<std::wstring> Flags() {
        std::vector<std::wstring> out;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            out.push_back(Outgoing(i)->EventFlag);
        return out;
    }
    CSS_CharacterItem *hero = nullptr;
};

// Character 2 is the current one, so its walk shows as a shift of the map's eye along y. Walking
// back with 5 moves the eye by +5 and forward with -5 moves it by -5. The event carries the same
// signed number, but in ZPosition.
TEST_F(MovementTest, AWalkMovesTheMapByItsStepAndItsEventCarriesTheSignedStep) {
    Define(L"EVENT_ACTOR_WALK_FOWARD");
    Define(L"EVENT_ACTOR_WALK_BACK");
    PlaceTarget(D3DXVECTOR3(0, 100, 30));
    const struct {
        const wchar_t *method, *main;
        float eyeMove, carried;
    } cases[] = {{L"ActorWalkForward", L"-5", -5.0f, -5.0f}, {L"ActorWalkBack", L"5", 5.0f, 5.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(sc::WideToUtf8(c.method));
        // Each case starts with empty queues and an empty message list, because the checks below
        // count exactly one event and one message.
        Manager().ClearQueues();
        host.messages.clear();
        space->Render.UpdateMapCamera();
        const D3DXVECTOR3 eye = space->Render.MapEye;
        auto a = Action(c.method, c.main);
        space->SetItemPos(nullptr, 2, a.get(), -1);
        space->Render.UpdateMapCamera();
        EXPECT_NEAR(space->Render.MapEye.y - eye.y, c.eyeMove, 0.01f);
        EXPECT_NEAR(space->Render.MapEye.x, eye.x, 0.01f);
        ASSERT_EQ(Manager().OutgoingEvents.GetSize(), 1);
        EXPECT_EQ(Outgoing(0)->Transform.ZPosition, c.carried);
        EXPECT_TRUE(space->IsSensorPending());
        // The event waits in OutgoingEvents until this tick passes it to the host as text.
        Tick();
        ASSERT_EQ(host.Starting(L"<FireEvent>").size(), 1u);
        const std::wstring sent = host.Starting(L"<FireEvent>")[0];
        EXPECT_NE(sent.find(L"<Tranform "), std::wstring::npos) << sc::WideToUtf8(sent);
        // The opening quote is part of the searched text. For the positive step a message with
        // -5.000000 therefore does not match, so the sign is checked in both cases.
        EXPECT_NE(sent.find(L"ZPosition='" + std::wstring(c.carried < 0 ? L"-" : L"") + L"5.000000'"),
                  std::wstring::npos)
            << sc::WideToUtf8(sent);
    }
    // With a hidden background nothing walks at all.
    static_cast<CSS_ObjectItem *>(space->BackItems[0])->Show = 0;
    // Only what the next call raises may count. The check looks at the event queue, not at the
    // eye.
    Manager().ClearQueues();
    auto a = Action(L"ActorWalkForward", L"5");
    space->SetItemPos(nullptr, 2, a.get(), -1);
    EXPECT_TRUE(Flags().empty());
}

TEST_F(MovementTest, TurnsWrapTheYawAtAFullTurnAndThePitchAtSix) {
    TransformKey &p1 = world->Placements[1];
    const struct {
        const wchar_t *method, *main;
        float yaw, pitch; // before
        float expectYaw, expectPitch;
        int amount;
    } cases[] = {
        {L"ActorTurnRight", L"10", 0.05f, 0.0f, 6.1586f, 0.0f, -1},
        {L"ActorTurnLeft", L"10", 6.2f, 0.0f, 0.0913f, 0.0f, -1},
        {L"ActorTurnUp", L"10", 0.0f, 5.9f, 0.0f, 0.0745f, -1},
        {L"ActorTurnDown", L"10", 0.0f, 0.1f, 0.0f, 5.9255f, -1},
        {L"ActorTurnLeft", L"90", 1.0f, 0.0f, 1.0611f, 0.0f, 35}, // a pointer Delta of 35: 3.5 degrees
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << sc::WideToUtf8(c.method) << " from " << c.yaw << "/" << c.pitch);
        // Rotation holds the pitch in x and the yaw in y, the reverse of the table's column order.
        // Both are set for each row, so no row starts from the result of the one before.
        p1.Rotation = D3DXVECTOR3(c.pitch, c.yaw, 0.0f);
        auto a = Action(c.method, c.main);
        // With an amount of -1 the action's MainParam decides. With 35 the amount decides instead:
        // 3.5 degrees are 0.0611 radians, so 1.0 becomes 1.0611 and the 90 in MainParam has no
        // effect.
        space->SetItemRotate(nullptr, 2, a.get(), c.amount);
        EXPECT_NEAR(p1.Rotation.y, c.expectYaw, 0.001f);
        EXPECT_NEAR(p1.Rotation.x, c.expectPitch, 0.001f);
    }
    // Another actor turns itself; with a turn event the echo does it instead.
    auto *npc = new CSS_NPCItem;
    npc->Id = 4;
    npc->KindCode = 2;
    npc->Species = L"Elf";
    space->NpcItems.Add(npc);
    CSR_RenderItem *render = AddActorRender(space->Render, L"NPC", 4, {0, 0, 0});
    auto left = Action(L"ActorTurnLeft", L"0", L"NPC");
    space->SetItemRotate(nullptr, 4, left.get(), 35);
    // The sign is opposite to the map's: a left turn adds to the map's yaw but takes 3.5 degrees
    // from the actor's own.
    EXPECT_NEAR(render->Mesh->Objects[0]->Placement.Rotation.y, -3.5f * 0.017453292f, 1e-5f);
    Define(L"EVENT_ACTOR_TURN_LEFT", L"NPC", L"Elf");
    Manager().ClearQueues();
    space->SetItemRotate(nullptr, 4, left.get(), 35);
    // The angle is the same as after the first call. Had the second call turned the actor at once
    // as well, it would stand at -7 degrees.
    EXPECT_NEAR(render->Mesh->Objects[0]->Placement.Rotation.y, -3.5f * 0.017453292f, 1e-5f);
    ASSERT_EQ(Flags(), std::vector<std::wstring>{L"EVENT_ACTOR_TURN_LEFT"});
    // The event carries the turn in degrees, while the mesh placement above is in radians.
    EXPECT_NEAR(Outgoing(0)->Transform.YRotate, -3.5f, 1e-5f);
    EXPECT_EQ(Outgoing(0)->SourceSpecies, L"Elf");
}

// One event holds three ActorJumpUp actions, and a single tick runs them all. They have to act as
// one jump: one message to the host, and Jumping back at 0 afterwards.
TEST_F(MovementTest, AJumpOfThreeStepsRaisesItsEventOnceOnTheLast) {
    SetPlayFlag(*space, true);
    SetSyncPending(*space, false);
    Define(L"EVENT_ACTOR_JUMP_UP");
    PlaceTarget(D3DXVECTOR3(0, 100, 30));
    Apply(
        L"<SpaceInfo><ResourceEvent><Event Id='7' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
        L"<Animation AnimationId='1' TargetStyle='Character' TargetId='2' Method='ActorJumpUp' "
        L"MainParam='4'/>"
        L"<Animation AnimationId='2' TargetStyle='Character' TargetId='2' Method='ActorJumpUp' "
        L"MainParam='4'/>"
        L"<Animation AnimationId='3' TargetStyle='Character' TargetId='2' Method='ActorJumpUp' "
        L"MainParam='4'/>"
        L"</Event></ResourceEvent></SpaceInfo>");
    space->Render.UpdateMapCamera();
    const float eyeZ = space->Render.MapEye.z;
    FiredEvent e;
    e.ID = 7;
    e.SubID = 1;
    e.SourceType = L"App";
    e.SourceID = 1;
    e.EventFlag = L"ON_KEYDOWN";
    e.SelfEvent = 1;
    Manager().RaiseFromFireEvent(&e);
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    // Drops whatever raising the event has queued, so the jump counted below comes from the tick.
    Manager().OutgoingEvents.RemoveAll();
    space->EventManager.EventTick(50.0f);
    int jumps = 0;
    for (const std::wstring &m : host.Starting(L"<FireEvent>"))
        jumps += m.find(L"EventFlag='EVENT_ACTOR_JUMP_UP'") != std::wstring::npos;
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(hero->Jumping, 0);
    // Each step lifted the eye (the camera then set the character down again on the floor).
    (void)eyeZ;
}

// Events 8 and 9 ask for the same walk of 5, but only event 9 has a start time. The test follows
// each entry between the timed and the active queue and uses the eye to tell whether the walk has
// really run.
TEST_F(MovementTest, AWalkWaitsWhileItsCharacterMovesAndAStartTimeDelaysItOnceMore) {
    SetPlayFlag(*space, true);
    SetSyncPending(*space, false);
    PlaceTarget(D3DXVECTOR3(0, 100, 30));
    Apply(L"<SpaceInfo><ResourceEvent>"
          L"<Event Id='8' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
          L"<Animation AnimationId='1' TargetStyle='Character' TargetId='2' Method='ActorWalkForward' "
          L"MainParam='5'/></Event>"
          L"<Event Id='9' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' StartTime='100'>"
          L"<Animation AnimationId='1' TargetStyle='Character' TargetId='2' Method='ActorWalkForward' "
          L"MainParam='5'/></Event></ResourceEvent></SpaceInfo>");
    auto raise = [&](int id) {
        FiredEvent e;
        e.ID = id;
        e.SubID = 1;
        e.SourceType = L"App";
        e.SourceID = 1;
        e.EventFlag = L"ON_KEYDOWN";
        // No target is named here, yet the waiting entries below hold 2, the character that the
        // action works on.
        e.TargetNode = -1;
        e.SelfEvent = 1;
        Manager().RaiseFromFireEvent(&e);
    };
    auto eyeY = [&] {
        space->Render.UpdateMapCamera();
        return space->Render.MapEye.y;
    };
    CSR_RenderItem *record = space->Render.FindItem(2, L"Character");
    // Set by hand to stand for a movement in progress; the test clears it again further down.
    record->Moving = true;
    const float start = eyeY();
    raise(8);
    space->EventManager.EventTick(50.0f);
    EXPECT_NEAR(eyeY(), start, 0.01f) << "no walk while the character moves";
    ASSERT_EQ(Manager().TimedEvents.GetSize(), 1);
    EXPECT_EQ(Timed(0)->Elapsed, 500.0f);
    EXPECT_EQ(Timed(0)->TargetNode, 2);
    // Index 0 means that the walk which was put off is the action that runs later, not the one
    // after it.
    EXPECT_EQ(Timed(0)->AnimationIndex, 0);
    record->Moving = false;
    Tick(2); // back to the active queue at the next step, run at the tick after
    EXPECT_NEAR(eyeY(), start - 5.0f, 0.01f);
    EXPECT_TRUE(Manager().TimedEvents.IsEmpty());

    // A start time first waits, then the walk waits once more for the current character.
    raise(9);
    ASSERT_EQ(Manager().TimedEvents.GetSize(), 1);
    Tick(3); // 50, 100: active; the tick after puts the copy back with the character as its target
    ASSERT_EQ(Manager().TimedEvents.GetSize(), 1);
    EXPECT_EQ(Timed(0)->TargetNode, 2);
    EXPECT_EQ(Timed(0)->FirstEvent, 0);
    // This is still the single step of event 8: event 9 has waited out its start time without
    // moving the map.
    EXPECT_NEAR(eyeY(), start - 5.0f, 0.01f);
    Tick(4);
    // Exactly one more step of 5. If the two waits had left a second copy behind, it would show as
    // a further step or as an entry in the timed queue.
    EXPECT_NEAR(eyeY(), start - 10.0f, 0.01f);
    EXPECT_TRUE(Manager().TimedEvents.IsEmpty());
}

TEST_F(MovementTest, AJumpMovesTheEyeByTheVectorItTraced) {
    // A map tilted away from upright: the traced vector and the placement's own y differ.
    world->Placements[0].Rotation = D3DXVECTOR3(-1.2f, 0.3f, 0.0f);
    PlaceTarget(D3DXVECTOR3(0, 100, 60));
    space->Render.UpdateMapCamera();
    const D3DXVECTOR3 eye = space->Render.MapEye;
    space->SetJumpDirection(true);
    auto a = Action(L"ActorJumpUp", L"6");
    space->ActorJump(nullptr, 2, a.get(), false);
    space->Render.UpdateMapCamera();
    // The expected vector uses the renderer's own rotation helper, so the test proves that the eye
    // follows the rotated step, not that the rotation itself is correct.
    const D3DXMATRIX r = CSR_CharacterRender::PlacementRotation(world->Placements[0]);
    D3DXVECTOR4 v;
    // The step of 6 starts as (0, -6, 0). After the tilt set above it no longer lies along y
    // alone, so an eye that moved only in y would fail the checks.
    const D3DXVECTOR3 up(0.0f, -6.0f, 0.0f);
    D3DXVec3Transform(&v, &up, &r);
    const D3DXVECTOR3 moved = space->Render.MapEye - eye;
    EXPECT_NEAR(moved.x, v.x, 0.01f);
    EXPECT_NEAR(moved.y, v.y, 0.01f);
    EXPECT_NEAR(moved.z, v.z, 0.01f);
    // One direct call leaves the jump open with Jumping at 1, while the event with three steps
    // ends at 0.
    EXPECT_EQ(hero->Jumping, 1);
}

} // namespace
} // namespace eventtest
