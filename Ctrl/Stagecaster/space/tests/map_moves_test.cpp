// The renderer's map-following moves on a small BSP map: the ground search, generated moves that
// follow the ground, the camera probe with its chase drop and the move of the map under the
// character.
#include "MapSpace.h"

#include "map/Collision.h"

#include <cmath>

namespace eventtest {
namespace {

class MapMovesTest : public MapSpaceTest {
protected:
    CSR_CharacterRender &R() { return space->Render; }
    // The frame of the ground search for the upright map: its y is the map's height.
    static D3DXMATRIX Upright() {
        D3DXMATRIX m;
        D3DXMatrixRotationX(&m, 1.5707964f);
        return m;
    }
};

TEST_F(MapMovesTest, GroundSearchFindsTheFloorBelowAndReportsNothingWithoutOne) {
    float height = 123.0f;
    // Map space: the floor's top is z = 0; the point stands 10 above it.
    ASSERT_TRUE(R().FindMapGround(Upright(), D3DXVECTOR3(10.0f, 20.0f, 10.0f), &height));
    EXPECT_NEAR(height, 0.0f, 0.01f);
    // 400 above the floor is still within reach (the search climbs up to 470 above the point).
    ASSERT_TRUE(R().FindMapGround(Upright(), D3DXVECTOR3(10.0f, 20.0f, -400.0f), &height));
    EXPECT_NEAR(height, 0.0f, 0.01f);
    // Off the floor's edge nothing is found, and no height is made up.
    height = 123.0f;
    EXPECT_FALSE(R().FindMapGround(Upright(), D3DXVECTOR3(1000.0f, 0.0f, 10.0f), &height));
    EXPECT_EQ(height, 123.0f);
}

TEST_F(MapMovesTest, MoveAnimationSpreadsTheMoveOverItsKeys) {
    CSR_RenderItem *npc = AddActorRender(R(), L"NPC", 4, {0, 0, 0});
    npc->Mesh->Objects[0]->MapPosition = D3DXVECTOR3(0.0f, 0.0f, 10.0f);
    R().BuildMoveAnimation(L"NPC", 4, 4, 1000, D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(0, 0, 0));
    ASSERT_TRUE(R().IsItemMoving(L"NPC", 4));
    const CSR_MeshObject &obj = *npc->Mesh->Objects[0];
    ASSERT_EQ(obj.ObjKeyCount, 4);
    ASSERT_EQ(obj.ObjKeys.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(obj.ObjKeys[k].Frame, static_cast<DWORD>(250 * (k + 1)));
        EXPECT_FLOAT_EQ(obj.ObjKeys[k].Position.x, 25.0f * (k + 1));
        // The floor is flat: no lift.
        EXPECT_NEAR(obj.ObjKeys[k].Position.y, 0.0f, 0.01f);
    }
    EXPECT_FLOAT_EQ(npc->MoveKey.Position.x, 100.0f);
}

TEST_F(MapMovesTest, MoveAnimationWithoutKeysOrMoveLeavesTheItemStill) {
    CSR_RenderItem *npc = AddActorRender(R(), L"NPC", 4, {0, 0, 0});
    R().BuildMoveAnimation(L"NPC", 4, 0, 1000, D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(0, 0, 0));
    EXPECT_FALSE(R().IsItemMoving(L"NPC", 4))
        << "no key would end the move: the dispatcher would wait for ever";
    R().BuildMoveAnimation(L"NPC", 4, 3, 1000, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
    EXPECT_FALSE(R().IsItemMoving(L"NPC", 4));
    EXPECT_EQ(npc->Mesh->Objects[0]->ObjKeyCount, 0);
    EXPECT_FALSE(R().IsItemMoving(L"NPC", 99));
    // More keys than the 16-bit count holds: the count stops at its largest value and the last key
    // still ends the whole move.
    R().BuildMoveAnimation(L"NPC", 4, 70000, 70000, D3DXVECTOR3(70, 0, 0), D3DXVECTOR3(0, 0, 0));
    const CSR_MeshObject &obj = *npc->Mesh->Objects[0];
    ASSERT_EQ(obj.ObjKeyCount, 65535);
    EXPECT_NEAR(obj.ObjKeys.back().Position.x, 70.0f, 0.01f);
    // The key times are summed in floating point, as the animation clock reads them.
    EXPECT_NEAR(static_cast<float>(obj.ObjKeys.back().Frame), 70000.0f, 70.0f);
}

TEST_F(MapMovesTest, ChaseProbeOverEmptySpaceGivesUpAfterTenTraces) {
    R().CameraBlocked = 1;
    bool chase = true;
    D3DXVECTOR3 offset(9, 9, 9), ground;
    // Far above the map: nothing within the ten 50-unit steps.
    const D3DXVECTOR3 target(0.0f, 0.0f, 5000.0f);
    EXPECT_FALSE(R().CollideCameraWithMap(target, &offset, &ground, &chase));
    EXPECT_EQ(R().CameraTraceCount, 10);
    EXPECT_EQ(R().CameraBlocked, 0);
    EXPECT_FALSE(chase);
    EXPECT_EQ(ground, D3DXVECTOR3(target.x, 0.0f, target.z));
}

TEST_F(MapMovesTest, ChaseProbeOntoTheFloorBlocksTheCameraThere) {
    bool chase = true;
    D3DXVECTOR3 offset(9, 9, 9), ground;
    EXPECT_TRUE(R().CollideCameraWithMap(D3DXVECTOR3(0.0f, 0.0f, 30.0f), &offset, &ground, &chase));
    EXPECT_EQ(R().CameraHeight, -50.0f);
    EXPECT_EQ(R().CameraBlocked, 1);
    EXPECT_FALSE(chase);
    // The ground output is the height of placement 1 that stands the character's feet on the
    // floor found (at 0), the eye at its height above it.
    world->Placements[1].Position.y = ground.y;
    R().UpdateMapCamera();
    EXPECT_NEAR(R().MapEye.z, R().CameraEyeHeight, 0.05f);
    // No wall within the trace radius: no push.
    EXPECT_EQ(offset, D3DXVECTOR3(0, 0, 0));
    // Without the chase the probe slides its segment down in 50 steps at most.
    chase = false;
    EXPECT_TRUE(R().CollideCameraWithMap(D3DXVECTOR3(0.0f, 0.0f, 30.0f), &offset, &ground, &chase));
    EXPECT_LE(R().CameraTraceCount, 50);
}

TEST_F(MapMovesTest, OffTheMapEveryMoveIsNeutral) {
    back->Format = MapFormat::NormalVer1;
    bool chase = true;
    D3DXVECTOR3 offset, ground, start, displacement(5, 5, 5), slid;
    const D3DXVECTOR3 target(1, 2, 3);
    EXPECT_FALSE(R().CollideCameraWithMap(target, &offset, &ground, &chase));
    EXPECT_TRUE(chase);
    EXPECT_EQ(ground, target);
    AddActorRender(R(), L"Character", 2, {0, 0, 0});
    EXPECT_FALSE(R().MoveItemOnMap(2, L"Character", -5.0f, &start, &displacement, true, false, &slid));
    EXPECT_EQ(displacement, D3DXVECTOR3(0, 0, 0));
}

TEST_F(MapMovesTest, MapModeWalkSlidesTheEyeAndOnlyComputes) {
    AddActorRender(R(), L"Character", 2, {0, 0, 0});
    R().UpdateMapCamera();
    const D3DXVECTOR3 eye = R().MapEye;
    EXPECT_NEAR(eye.z, 40.0f, 0.001f) << "the eye stands 40 above the floor";
    D3DXVECTOR3 start, displacement, slid;
    const bool hit = R().MoveItemOnMap(2, L"Character", -5.0f, &start, &displacement, true, false, &slid);
    EXPECT_FALSE(hit);
    EXPECT_EQ(start, eye);
    // The new placement 1 moves the eye 5 units along the facing direction (map -y for an
    // unturned character on the upright map).
    world->Placements[1].Position = displacement;
    R().UpdateMapCamera();
    EXPECT_NEAR(R().MapEye.y - eye.y, -5.0f, 0.001f);
    EXPECT_NEAR(R().MapEye.x, eye.x, 0.001f);
    EXPECT_NEAR(R().MapEye.z, eye.z, 0.001f);
}

TEST_F(MapMovesTest, DueDelayedMovesCarryTheMapUnderTheCurrentCharacter) {
    CSS_CharacterItem *hero = MakeCurrent(7);
    TransformKey &p1 = world->Placements[1];
    p1.Position = D3DXVECTOR3(1, 2, 3);
    space->Render.CameraBlocked = 0; // a ride is under way
    SetSyncPending(*space, true);
    auto queue = [&](int subId, int delta, int target, const D3DXVECTOR3 &at) {
        auto *move = new RunningEvent;
        move->DelayedMove = 1;
        move->SubId = subId;
        move->Delta = delta;
        move->SourceType = L"Character";
        move->TargetNode = target;
        move->Transform.XPosition = at.x;
        move->Transform.YPosition = at.y;
        move->Transform.ZPosition = at.z;
        Manager().AddTimed(move);
    };
    queue(0, 10, hero->Id, {10, 20, 30});
    queue(0, 20, 99, {500, 500, 500}); // not the current character: the map stays
    queue(1, 30, hero->Id, {40, 50, 60});

    Manager().AdvanceTimedEvents(10.0f);
    EXPECT_EQ(p1.Position, D3DXVECTOR3(10, 20, 30));
    EXPECT_EQ(Manager().TimedEvents.GetSize(), 2);
    EXPECT_EQ(space->Render.CameraBlocked, 0);
    Manager().AdvanceTimedEvents(10.0f);
    EXPECT_EQ(p1.Position, D3DXVECTOR3(10, 20, 30));
    EXPECT_EQ(Manager().TimedEvents.GetSize(), 1);
    // The last step ends the ride: the camera follows again and settles the character on the
    // ground there (only the height changes: no wall is near).
    Manager().AdvanceTimedEvents(10.0f);
    EXPECT_EQ(p1.Position.x, 40.0f);
    EXPECT_EQ(p1.Position.z, 60.0f);
    EXPECT_TRUE(Manager().TimedEvents.IsEmpty());
    EXPECT_EQ(space->Render.CameraBlocked, 1);
    EXPECT_FALSE(space->IsSyncPending());
}

} // namespace
} // namespace eventtest
