// The sample's character played as a game on OpenArena maps, from their deathmatch spawn points:
// it lands on the floor at its eye height, walks, jumps, turns and walks on, follows the ground,
// stops at walls with a collision event and is never lost.
#include "PlaySpace.h"

#include "events/CSS_EventAnimation.h"
#include "render/CSR_MeshData.h"
#include "render/CSR_MeshObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace spacetest {
namespace {

// The eye stands this high above the floor under it, as the map camera places it.
constexpr float kEyeHeight = 40.0f;
constexpr float kBand = 1.0f;
// The camera finds ground this far below the eye at most (50 segments of 27 units, from 27 up).
constexpr float kProbeReach = 50.0f * 27.0f;

class MapPlayTest : public PlaySpaceTest {
protected:
    // Plays the game script on a map from one of its spawn points, the eye `height` above it.
    CSS_Space *PlayFrom(const std::string &map, size_t spawn, const std::wstring &start,
                        const std::wstring &extra = L"", float height = 40.0f, bool images = false) {
        const std::string bytes = UnpackMap(map, images);
        EXPECT_FALSE(bytes.empty()) << map;
        const std::vector<SpawnPoint> spawns = DeathmatchSpawns(bytes);
        EXPECT_GT(spawns.size(), spawn) << map;
        if (spawns.size() <= spawn)
            return nullptr;
        log_.clear();
        Play(GameScript(sc::Utf8ToWide(map), BackAt(spawns[spawn].Origin, height), start, extra));
        return space_;
    }
    // The eye's place across the map's floor (its height left out).
    D3DXVECTOR3 Across() const {
        space_->Render.UpdateMapCamera();
        return D3DXVECTOR3(space_->Render.MapEye.x, space_->Render.MapEye.y, 0.0f);
    }
    // How far the first surface lies below the eye (also after the character is gone).
    float DropBelowEye() const {
        space_->Render.UpdateMapCamera();
        const D3DXVECTOR3 eye = space_->Render.MapEye;
        const float below[3] = {eye.x, eye.y, eye.z - 100000.0f};
        float hit[3];
        return World() && BspTraceMove(*World(), &eye.x, below, hit, 0.0f) ? eye.z - hit[2] : 1e9f;
    }
    // Whether the ground the eye stands over lies in lava (the eye's feet and a little above).
    bool InLava() const {
        space_->Render.UpdateMapCamera();
        const D3DXVECTOR3 eye = space_->Render.MapEye;
        for (float down : {15.0f, 30.0f}) {
            const D3DXVECTOR3 at = eye - D3DXVECTOR3(0.0f, 0.0f, down);
            if (World() && (PointContents(&at.x, World()) & CONTENTS_LAVA) != 0)
                return true;
        }
        return false;
    }
    static float Distance(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b) {
        const D3DXVECTOR3 d = a - b;
        return D3DXVec3Length(&d);
    }
};

// Made current by a start event and given no animation, the character drops onto the floor
// under its spawn point and stays there, frame after frame.
TEST_F(MapPlayTest, TheCharacterMadeAtTheStartStaysWithoutAnAnimation) {
    for (const char *map : {"oa_dm1", "islanddm"}) {
        SCOPED_TRACE(map);
        // Placed 40 and 100 above the spawn point: the drop takes it onto the floor either way.
        for (float height : {40.0f, 100.0f}) {
            ASSERT_NE(PlayFrom(map, 1, kActorLoad, L"", height), nullptr);
            Frames(20);
            EXPECT_TRUE(HeroPlays()) << "lost at the start, placed " << height << " up";
            EXPECT_NEAR(EyeAboveFloor(), kEyeHeight, kBand);
            EXPECT_EQ(Raised(L"EVENT_ACTOR_DELETE"), 0);
            Destroy(controls.back().get());
        }
    }
}

// A jump down on a floor leaves the character standing on it; a jump up afterwards lifts it
// by the jump's height until its last step lands it again.
TEST_F(MapPlayTest, AJumpDownOnAFloorKeepsTheCharacterOnItAndAJumpUpStillLifts) {
    ASSERT_NE(PlayFrom("oa_dm1", 1, kActorLoad), nullptr);
    Frames(20);
    ASSERT_TRUE(HeroPlays());
    for (int i = 0; i < 3; ++i) {
        Press(VK_END);
        ASSERT_TRUE(HeroPlays()) << "jump down " << i;
        EXPECT_NEAR(EyeAboveFloor(), kEyeHeight, kBand) << "jump down " << i;
        EXPECT_FALSE(EyeInSolid());
    }
    // The steps of a jump up, as a definition of three of them runs them.
    CSS_EventAnimation up;
    up.Method = L"ActorJumpUp";
    up.TargetStyle = L"Character";
    up.MainParam = L"30";
    const float before = EyeAboveFloor();
    space_->Render.UpdateMapCamera();
    const float eye = space_->Render.MapEye.z;
    for (int step = 1; step <= 3; ++step) {
        space_->SetJumpDirection(true);
        space_->ActorJump(nullptr, 1, &up, step == 3);
        space_->Render.UpdateMapCamera();
        const float lifted = space_->Render.MapEye.z - eye;
        if (step < 3)
            EXPECT_NEAR(lifted, 30.0f * static_cast<float>(step), 0.01f) << "step " << step;
        else
            EXPECT_NEAR(lifted, 0.0f, kBand) << "the last step lands";
    }
    EXPECT_TRUE(HeroPlays());
    EXPECT_NEAR(EyeAboveFloor(), before, kBand);
}

// A walk whose definition answers the walk event with actions that play no animation: every
// press walks on.
TEST_F(MapPlayTest, AWalkAnsweredWithoutAnAnimationKeepsWalking) {
    const std::wstring answer =
        L"<Event Id='20' SubId='1' SourceStyle='Character' SourceId='1' ParentId='-1' Species='Beast' "
        L"Flag='EVENT_ACTOR_WALK_FOWARD'><Animation Method='ShowFrameTime' TargetStyle='App' "
        L"AnimationId='1'/></Event>";
    ASSERT_NE(PlayFrom("oa_dm1", 1, kActorLoad, answer), nullptr);
    Frames(20);
    ASSERT_TRUE(HeroPlays());
    const D3DXVECTOR3 start = Across();
    for (int i = 1; i <= 5; ++i) {
        Press(VK_UP, 3);
        EXPECT_NEAR(Distance(Across(), start), 20.0f * static_cast<float>(i), 0.5f) << "press " << i;
    }
    EXPECT_EQ(Raised(L"EVENT_ACTOR_WALK_FOWARD"), 5);
    EXPECT_FALSE(space_->Render.IsItemMoving(L"Character", 1));
}

// On an upright map an object standing on the floor ahead of the landed character is drawn:
// with its name tag hidden, the frame with it there differs from the frame with it behind the
// view around the point it projects to, and it covers fewer pixels when it stands farther off.
// The view's offsets must be the scene's, not the map's own z (its height here).
TEST_F(MapPlayTest, AnObjectOnTheFloorAheadOfTheCharacterIsDrawnOnAnUprightMap) {
    const std::wstring duck =
        L"<Event Id='30' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
        L"<Animation Method='LoadItem' TargetStyle='Object' TargetId='1' ParentId='-1' AnimationId='-1'/></Event>";
    const std::string bytes = UnpackMap("oa_dm1", std::getenv("SC_PLAY_FRAMES") != nullptr);
    const std::vector<SpawnPoint> spawns = DeathmatchSpawns(bytes);
    ASSERT_GT(spawns.size(), 1u);
    // The walk animation's load (a numbered start action) starts the App, which draws the scene.
    std::wstring script =
        GameScript(L"oa_dm1", BackAt(spawns[1].Origin, 40.0f), std::wstring(kActorLoad) + kWalkAnimation, duck);
    const std::wstring objects =
        L"<ObjectCluster><ObjectSpecies Alias='Duck'><AliasTagInfo Show='false'></AliasTagInfo></ObjectSpecies><Object Id='1' Species='Duck' Alias='Duck' "
        L"SpaceItem='true' FileUrl='Resource\\Sample\\Mesh\\duck.cha' XSize='4000' YSize='4000' ZSize='4000' "
        L"Show='true'></Object></ObjectCluster></Resource>";
    script.replace(script.find(L"</Resource>"), std::wstring(L"</Resource>").size(), objects);
    Play(script);
    Frames(20);
    ASSERT_TRUE(HeroPlays());
    CSR_RenderItem *item = space_->Render.FindItem(1, L"Object");
    ASSERT_TRUE(item && item->Mesh);
    ASSERT_FALSE(item->Mesh->Objects.empty());
    const TransformKey &p0 = *space_->Render.GetMapPlacement0();
    const TransformKey &p1 = *space_->Render.GetMapPlacement1();
    const D3DXMATRIX r0 = CSR_CharacterRender::PlacementRotation(p0);
    const D3DXMATRIX r1 = CSR_CharacterRender::PlacementRotation(p1);
    D3DXMATRIX r0inv, r1inv;
    D3DXMatrixInverse(&r0inv, nullptr, &r0);
    D3DXMatrixInverse(&r1inv, nullptr, &r1);
    auto mul = [](const D3DXVECTOR3 &v, const D3DXMATRIX &m) {
        D3DXVECTOR4 r;
        D3DXVec3Transform(&r, &v, &m);
        return D3DXVECTOR3(r.x, r.y, r.z);
    };
    // The floor point under the eye, moved along the view's direction in the map.
    space_->Render.UpdateMapCamera();
    const float toFloor = EyeAboveFloor();
    ASSERT_LT(toFloor, 100.0f);
    const D3DXVECTOR3 floor = space_->Render.MapEye - D3DXVECTOR3(0.0f, 0.0f, toFloor);
    const D3DXVECTOR3 ahead = mul(mul(D3DXVECTOR3(0.0f, 0.0f, 1.0f), r1inv), r0inv);
    // Objects are placed in the view's frame and drawn with the map's matrix 0 after it, while the
    // map is drawn through the view, its placement 0 and then the same matrix. So the frame an
    // object's placement is written in holds a map point m at (m x view) x R0 + placement 0, and
    // the object's node point, which its placement moves, has to land there (the object stands on
    // the floor: its node, the middle of its box, half its height above it).
    IDirect3DDevice9 *device = space_->Render.Device;
    ASSERT_NE(device, nullptr);
    auto standAt = [&](float distance) {
        D3DXMATRIX view;
        device->GetTransform(D3DTS_VIEW, &view);
        for (auto &object : item->Mesh->Objects) {
            const D3DXVECTOR3 s = object->Placement.Scale;
            const float half = std::fabs((object->BoundsMax.y - object->BoundsMin.y) * 0.5f * s.y);
            const D3DXVECTOR3 at = floor + ahead * distance + D3DXVECTOR3(0.0f, 0.0f, half);
            const D3DXVECTOR3 placed = mul(mul(at, view), r0) + p0.Position;
            const D3DXVECTOR3 node = mul(object->NodePosition, view);
            object->Placement.Position = placed - D3DXVECTOR3(node.x * s.x, node.y * s.y, node.z);
        }
    };
    int nearer = kWidth * kHeight;
    for (float distance : {200.0f, 300.0f}) {
        SCOPED_TRACE(distance);
        standAt(-400.0f);
        Frames(2);
        const std::vector<D3DCOLOR> without = BackBufferPixels(space_);
        // The view check of one frame decides what the next one draws.
        standAt(distance);
        Frames(2);
        const std::vector<D3DCOLOR> with = BackBufferPixels(space_);
        ASSERT_EQ(with.size(), without.size());
        ASSERT_EQ(with.size(), static_cast<size_t>(kWidth * kHeight));
        EXPECT_NE(item->Visible, 0) << "hidden by the view check";
        // The pixels around the point the object projects to that it covers.
        const int sx = item->ScreenX, sy = item->ScreenY;
        int covered = 0;
        for (int y = std::max(0, sy - 20); y < std::min(kHeight, sy + 20); ++y)
            for (int x = std::max(0, sx - 20); x < std::min(kWidth, sx + 20); ++x)
                covered += with[y * kWidth + x] != without[y * kWidth + x];
        EXPECT_GT(covered, 20) << "at (" << sx << ", " << sy << ")";
        EXPECT_LT(covered, nearer) << "no smaller farther off";
        nearer = covered;
        if (const char *keep = std::getenv("SC_PLAY_FRAMES"))
            Shot(std::string(keep) + "/upright-object-" + std::to_string(static_cast<int>(distance)) + ".bmp");
    }
}

// On an upright map the map is drawn from the point the eye stands at: its vertices go through
// the view first and the map's placements after, so the scene's camera sits at the origin of the
// view carried back through the view and then through the placements (its 100 back is along the
// map's own z). After the landing that point stands at the character's height over the floor,
// and the floor fills the lower part of every frame of a walk and a turn: no part of it is left
// in the clear colour, as it is when the view stands under the floor.
TEST_F(MapPlayTest, OnAnUprightMapTheViewStandsOverTheFloorAndTheFloorFillsTheFrame) {
    const std::string bytes = UnpackMap("oa_dm1", true);
    const std::vector<SpawnPoint> spawns = DeathmatchSpawns(bytes);
    ASSERT_GT(spawns.size(), 1u);
    Play(GameScript(L"oa_dm1", BackAt(spawns[1].Origin, 40.0f), std::wstring(kActorLoad) + kWalkAnimation));
    constexpr D3DCOLOR kClear = 0x00FF00FF; // a colour no surface of the map has
    space_->Render.ClearColour = kClear;
    Frames(20);
    ASSERT_TRUE(HeroPlays());
    ASSERT_NE(space_->Render.GetMapPlacement0()->Rotation.x, 0.0f) << "the map is not upright";
    IDirect3DDevice9 *device = space_->Render.Device;
    ASSERT_NE(device, nullptr);
    auto mul = [](const D3DXVECTOR3 &v, const D3DXMATRIX &m) {
        D3DXVECTOR4 r;
        D3DXVec3Transform(&r, &v, &m);
        return D3DXVECTOR3(r.x, r.y, r.z);
    };
    auto drawnFrom = [&] {
        space_->Render.UpdateMapCamera();
        D3DXMATRIX view, viewInverse, placed;
        device->GetTransform(D3DTS_VIEW, &view);
        D3DXMatrixInverse(&viewInverse, nullptr, &view);
        D3DXMatrixInverse(&placed, nullptr, &World()->Matrices[2]);
        return mul(mul(D3DXVECTOR3(0.0f, 0.0f, 0.0f), placed), viewInverse);
    };
    auto overFloor = [&](const D3DXVECTOR3 &at) {
        const float below[3] = {at.x, at.y, at.z - 4096.0f};
        float hit[3];
        return BspTraceMove(*World(), &at.x, below, hit, 0.0f) ? at.z - hit[2] : 1e9f;
    };
    // The clear colour's share of the lower third of the frame.
    auto clearBelow = [&] {
        const std::vector<D3DCOLOR> pixels = BackBufferPixels(space_);
        size_t clear = 0, all = 0;
        for (int y = kHeight - kHeight / 3; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x, ++all)
                clear += (pixels[static_cast<size_t>(y * kWidth + x)] & 0x00FFFFFFu) == kClear;
        return static_cast<double>(clear) / static_cast<double>(all);
    };
    const UINT keys[] = {VK_UP, VK_UP, VK_LEFT, VK_UP, VK_RIGHT, VK_UP};
    for (int step = 0; step <= 6; ++step) {
        SCOPED_TRACE(step);
        if (step > 0) {
            Press(keys[step - 1], 6);
        }
        const D3DXVECTOR3 from = drawnFrom();
        EXPECT_GT(overFloor(from), kEyeHeight - 15.0f);
        EXPECT_LT(overFloor(from), kEyeHeight + 25.0f);
        EXPECT_NEAR(overFloor(from), EyeAboveFloor() + 10.0f, kBand) << "the view is not over the eye";
        EXPECT_LT(clearBelow(), 0.01) << "the floor is not drawn";
    }
    if (const char *keep = std::getenv("SC_PLAY_FRAMES"))
        Shot(std::string(keep) + "/upright-floor.bmp");
}

// Ten maps of the game and its patch, from two spawn points each: 24 steps forward, a jump up
// and a jump down, a quarter turn left and an eighth right, 24 more steps. The character stays
// (unless it walks off into a void or into lava, which the map's area file tells), its eye stays
// at its height above the floor under it and out of solid, and every step that a wall shortens
// raises a map collision. The hero plays its walk animation here (the start
// without one has its own test). With SC_PLAY_FRAMES set to a folder, the maps' images are
// unpacked and the frames after each part of the walk are kept there.
TEST_F(MapPlayTest, TheHeroWalksJumpsAndTurnsOnTenMaps) {
    const char *maps[] = {"oa_dm1",  "oa_dm4",    "aggressor", "q3dm6ish", "islanddm",
                          "dm4ish",  "oa_bases3", "oa_koth2",  "ps37ctf2", "ctf_gate1"};
    const char *frames = std::getenv("SC_PLAY_FRAMES");
    int collisions = 0, shortened = 0, steps = 0, voids = 0, lava = 0;
    float walked = 0.0f;
    for (const char *map : maps) {
        for (size_t spawn = 0; spawn < 2; ++spawn) {
            SCOPED_TRACE(std::string(map) + " spawn " + std::to_string(spawn));
            ASSERT_NE(PlayFrom(map, spawn, std::wstring(kActorLoad) + kWalkAnimation, L"", 40.0f, frames != nullptr),
                      nullptr);
            Frames(20);
            for (auto &m : sc::win::TakeMessageBoxes()) ADD_FAILURE() << sc::WideToUtf8(m.text);
            ASSERT_TRUE(HeroPlays()) << "lost at the start";
            auto check = [&](const char *what) {
                if (!HeroPlays() && DropBelowEye() > kProbeReach) {
                    ++voids; // walked off a ledge over a drop the camera cannot reach: removed
                    return;
                }
                if (!HeroPlays() && InLava()) {
                    ++lava; // walked into lava, which the map's area file tells: removed
                    return;
                }
                ASSERT_TRUE(HeroPlays()) << "lost after " << what;
                const float above = EyeAboveFloor();
                EXPECT_NEAR(above, kEyeHeight, kBand) << what;
                EXPECT_FALSE(EyeInSolid()) << what;
            };
            auto keep = [&](const char *part) {
                if (frames)
                    Shot(std::string(frames) + "/" + map + "-" + std::to_string(spawn) + "-" + part + ".bmp");
            };
            check("the start");
            keep("start");
            auto walk = [&](const char *what) {
                for (int i = 0; i < 24; ++i) {
                    const D3DXVECTOR3 from = Across();
                    const int before = Raised(L"EVENT_MAP_COLLISION");
                    Press(VK_UP);
                    const float step = Distance(Across(), from);
                    const bool stopped = Raised(L"EVENT_MAP_COLLISION") > before;
                    ++steps;
                    walked += step;
                    collisions += stopped;
                    if (step < 19.5f) {
                        ++shortened;
                        EXPECT_TRUE(stopped) << what << " step " << i << " went " << step;
                    }
                    check(what);
                    if (HasFatalFailure() || !HeroPlays())
                        return;
                }
            };
            walk("the first walk");
            keep("walked");
            if (!HeroPlays()) {
                Destroy(controls.back().get());
                continue;
            }
            Press(VK_SPACE);
            check("the jump up");
            Press(VK_END);
            check("the jump down");
            Press(VK_LEFT);
            check("the left turn");
            Press(VK_RIGHT);
            check("the right turn");
            keep("turned");
            walk("the second walk");
            keep("end");
            ASSERT_TRUE(voids > 0 || lava > 0 || HeroPlays());
            Destroy(controls.back().get());
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_LE(voids, 2) << "walks that ended over a void";
    EXPECT_LE(lava, 2) << "walks that ended in lava";
    EXPECT_GT(collisions, 0) << "no wall was met";
    EXPECT_GT(shortened, 0);
    EXPECT_GT(walked, 0.5f * 20.0f * static_cast<float>(steps)) << "the hero hardly moved";
}

} // namespace
} // namespace spacetest
