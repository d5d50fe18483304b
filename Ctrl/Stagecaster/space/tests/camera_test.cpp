// The camera on a small BSP map: it does nothing on a background mesh, and a character that
// drops far below its placement or stands over no ground in play mode has fallen out.
#include "MapSpace.h"

namespace eventtest {
namespace {

class CameraTest : public MapSpaceTest {
protected:
    void SetUp() override {
        MapSpaceTest::SetUp();
        hero = MakeCurrent(2);
        SetSyncPending(*space, false);
        space->Render.UpdateMapCamera();
    }
    void DefineDeletion() {
        auto *d = new SpaceEvent;
        d->Id = 40;
        d->Flag = L"EVENT_ACTOR_DELETE";
        d->SourceStyle = L"Character";
        d->Species = L"Hero";
        space->Events.Add(d);
    }
    int Deletions() {
        int n = 0;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            n += Outgoing(i)->EventFlag == L"EVENT_ACTOR_DELETE";
        return n;
    }
    CSS_CharacterItem *hero = nullptr;
};

TEST_F(CameraTest, OnABackgroundMeshTheCameraDoesNothing) {
    back->Format = MapFormat::NormalVer1;
    SetPlayFlag(*space, true);
    SetWalkDirection(*space, 2);
    world->Placements[1].Position = D3DXVECTOR3(1, 2, 3);
    space->CameraUpdate(false);
    EXPECT_EQ(world->Placements[1].Position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(space->MoveDirection(), 2) << "not even the last step ran";
    EXPECT_EQ(space->CurrentCharacterItem(), hero);
}

TEST_F(CameraTest, ADropOfMoreThanAThousandIsAFallOut) {
    DefineDeletion();
    const struct {
        float lift;  // where the last chase found the ground, above the floor
        int deleted; // EVENT_ACTOR_DELETE raised
    } cases[] = {{0.0f, 0}, {900.0f, 0}, {1500.0f, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lift);
        Manager().ClearQueues();
        world->Placements[1].Position = D3DXVECTOR3(0, 0, 0);
        space->Render.CameraLift = c.lift;
        space->Render.CameraHeight = 0.0f;
        space->Render.UpdateMapCamera();
        space->CameraUpdate(false);
        EXPECT_EQ(Deletions(), c.deleted);
    }
}

TEST_F(CameraTest, NoGroundIsAFallOutOnlyInPlayMode) {
    PlaceTarget(D3DXVECTOR3(5000.0f, 0.0f, 30.0f)); // far beyond the floor's edge
    for (bool play : {false, true}) {
        SCOPED_TRACE(play);
        Manager().ClearQueues();
        SetPlayFlag(*space, play);
        space->Render.CameraMoved = 0;
        space->CameraUpdate(false);
        EXPECT_EQ(space->CurrentCharacterItem(), play ? nullptr : hero)
            << "removed: no deletion event is defined";
    }
    // During a jump-pad ride missing ground is no fall-out.
    hero = MakeCurrent(3);
    PlaceTarget(D3DXVECTOR3(5000.0f, 0.0f, 30.0f));
    space->Render.CameraMoved = 1;
    space->CameraUpdate(false);
    EXPECT_EQ(space->CurrentCharacterItem(), hero);
}

} // namespace
} // namespace eventtest
