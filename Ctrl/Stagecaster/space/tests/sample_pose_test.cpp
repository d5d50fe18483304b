// The sample space on a space with a device: the OpenArena map and the character that
// scripts/sample-assets exports load through the space's start events, the character's bone
// animation is attached, and frames advance its clock and re-pose its skinned vertices.
#include "base_testing/scratch_folder.h"
#include "SpaceFixture.h"

#include "base/clock.h"
#include "base/strings.h"
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "render/AssetLoading.h"
#include "render/BoneAnimationSet.h"
#include "render/CParticleEmitter.h"
#include "render/CSR_MeshData.h"
#include "render/CSR_RenderItem.h"
#include "render/CSR_SkinBone.h"
#include "render/MeshVertex.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <unistd.h>

namespace spacetest {
namespace {

namespace fs = std::filesystem;

class SamplePoseTest : public SpaceFixture {
protected:
    void SetUp() override {
        SpaceFixture::SetUp();
        for (const char *data :
             {"/usr/share/games/openarena/baseoa", "/usr/share/assimp/models/X/BCN_Epileptic.X"})
            if (!fs::exists(data))
                GTEST_SKIP() << data << " is not installed";
        dir_ = scratch_.Enter("sc-pose-");
        const std::string command = "'" + std::string(SC_SOURCE_DIR) +
                                    "/scripts/sample-assets' '" SC_BINARY_DIR "/bin/rigwriter' '" +
                                    (dir_ / "Resource" / "Sample").string() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        sc::SetManualClock(true);
    }
    void TearDown() override {
        SpaceFixture::TearDown();
        sc::SetManualClock(false);
        scratch_.Leave();
    }

    static std::wstring SampleScript() {
        std::ifstream in(fs::path(SC_SOURCE_DIR) / "samples" / "space.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        return std::wstring(bytes.begin(), bytes.end());
    }
    // What an echoing host does with a raised App start event of the given source.
    static void Echo(CSS_Space *space, int id, int source) {
        CSS_Space::ApplySpaceXml(
            nullptr, space,
            L"<SpaceInfo><FireEvent><Event ID='" + std::to_wstring(id) +
                L"' SubID='1' SourceType='App' SourceID='" + std::to_wstring(source) +
                L"' EventFlag='ON_START' "
                L"Animation='-1' TargetNode='-1' SelfEvent='true'/></FireEvent></SpaceInfo>");
    }
    // One timer frame of 100 ms.
    static void Frame(CSS_Space *space) {
        sc::AdvanceManualClock(100);
        CSS_Space::PumpFrame(space, 50.0f, 1);
    }
    // The positions in the vertex buffer of the first skinned object.
    static std::vector<D3DXVECTOR3> Positions(CSR_MeshData *mesh, size_t object) {
        std::vector<D3DXVECTOR3> out;
        if (object >= mesh->VertexBuffers.size())
            return out;
        auto *vb = static_cast<IDirect3DVertexBuffer9 *>(mesh->VertexBuffers[object]);
        void *data = nullptr;
        if (!vb || vb->Lock(0, 0, &data, D3DLOCK_READONLY) != D3D_OK)
            return out;
        const auto *v = static_cast<const MeshVertex *>(data);
        for (size_t i = 0; i < mesh->Objects[object]->VertexCount; ++i)
            out.emplace_back(v[i].Position[0], v[i].Position[1], v[i].Position[2]);
        vb->Unlock();
        return out;
    }
    // The largest distance any vertex moved between two poses.
    static float Moved(std::span<const D3DXVECTOR3> a, std::span<const D3DXVECTOR3> b) {
        float most = 0.0f;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const D3DXVECTOR3 d = a[i] - b[i];
            most = std::max(most, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
        return most;
    }

    // The sample's script with its Back placed by the given attributes.
    static std::wstring WithBack(std::wstring script, const std::wstring &placement) {
        const size_t at = script.find(L"<Back ");
        const size_t end = script.find(L"</Back>", at);
        EXPECT_NE(end, std::wstring::npos);
        if (end == std::wstring::npos)
            return script;
        return script.replace(at, end - at,
                              L"<Back Id='1' Species='' Alias='Underworks' "
                              L"FileUrl='Resource\\Sample\\Map\\bsp\\maps\\am_underworks.bsp' " +
                                  placement + L" Show='true'>");
    }
    // The sample's script with one text replaced (the text must be there).
    static std::wstring Edited(std::wstring script, const std::wstring &from, const std::wstring &to) {
        const size_t at = script.find(from);
        EXPECT_NE(at, std::wstring::npos) << sc::WideToUtf8(from);
        return at == std::wstring::npos ? script : script.replace(at, from.size(), to);
    }

    sc::testing::ScratchFolder scratch_;
    fs::path dir_;
};

TEST_F(SamplePoseTest, TheCharacterLoadsOnTheMapAndFramesAnimateItsSkin) {
    TestControl *control = Create(L"", 640, 480);
    CSS_Space *space = control->space;
    ASSERT_NE(space->Render.Device, nullptr);
    space->SetShown(true);
    CSS_Space::ApplySpaceXml(nullptr, space, SampleScript());
    // The character's start definition is the space's own (source 1), so that it runs again when
    // play starts; the two item loads are the writer's kind (source -1).
    Echo(space, 1, -1);
    Echo(space, 2, 1);
    Echo(space, 3, -1);
    for (int i = 0; i < 3; ++i)
        Frame(space);

    ASSERT_EQ(space->BackItems.GetSize(), 1);
    EXPECT_EQ(static_cast<CSS_BackItem *>(space->BackItems[0])->MapType, L"BSP_VER3");
    ASSERT_NE(space->Render.FindItem(1, L"Back"), nullptr);
    EXPECT_NE(space->Render.FindItem(1, L"Back")->World, nullptr);
    ASSERT_NE(space->Render.FindItem(1, L"Object"), nullptr);
    EXPECT_NE(space->Render.FindItem(1, L"Object")->Mesh, nullptr);
    CSR_RenderItem *hero = space->Render.FindItem(1, L"Character");
    ASSERT_TRUE(hero && hero->Mesh);
    EXPECT_EQ(static_cast<CSS_ObjectItem *>(space->CurrentCharacterItem()),
              space->FindItem(ItemKind::Character, 1)); // loaded as the actor
    CSR_MeshData *mesh = hero->Mesh;
    size_t skinned = mesh->Objects.size();
    for (size_t i = 0; i < mesh->Objects.size() && skinned == mesh->Objects.size(); ++i)
        if (!mesh->Objects[i]->SkinBones.empty())
            skinned = i;
    ASSERT_LT(skinned, mesh->Objects.size()) << "the exported character has no skin";
    CSR_MeshObject &body = *mesh->Objects[skinned];
    ASSERT_EQ(mesh->VertexBuffers.size(), mesh->Objects.size());
    EXPECT_EQ(body.BoneFrameTime, -1); // no animation yet

    // The character's walk, as the item-animation action attaches it.
    BoneAnimationSet *walk = LoadAniAnimation(mesh, L"Resource\\Sample\\Mesh\\hero.ani");
    ASSERT_NE(walk, nullptr);
    ASSERT_FALSE(body.SkinBones[0].Keys.empty()) << "the animation did not fit the skin";
    EXPECT_EQ(body.BoneFrameTime, 0);
    ASSERT_GT(body.BoneLastKeyTime, 300u);

    // Each frame advances the clock by the frame time; the skinning before the passes (run on
    // the mini view's frames) re-poses the vertices from the clock.
    SetMiniMeShow(*space, true);
    std::vector<std::vector<D3DXVECTOR3>> poses;
    std::vector<INT> times;
    for (int i = 0; i < 3; ++i) {
        space->Render.DrawCharacter(hero, 0, 1, nullptr);
        space->Render.UpdateSkinnedItems();
        poses.push_back(Positions(mesh, skinned));
        times.push_back(body.BoneFrameTime);
        Frame(space);
    }
    EXPECT_EQ(times, (std::vector<INT>{0, 100, 200}));
    ASSERT_EQ(poses[0].size(), body.VertexCount);
    for (const D3DXVECTOR3 &p : poses[2])
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    const D3DXVECTOR3 extent = body.BoundsMax - body.BoundsMin;
    const float size = D3DXVec3Length(&extent);
    // The first key is the bind pose: the skin stands as it was modelled.
    EXPECT_LT(Moved(poses[0], body.Positions), size * 1e-3f);
    EXPECT_GT(Moved(poses[0], poses[1]), size * 1e-3f);
    EXPECT_GT(Moved(poses[1], poses[2]), size * 1e-3f);

    // Stopped, the clock stands and the skin keeps its pose.
    space->Render.StopItemAnimation(1, L"Character");
    Frame(space);
    space->Render.DrawCharacter(hero, 0, 1, nullptr);
    space->Render.UpdateSkinnedItems();
    EXPECT_EQ(body.BoneFrameTime, -1);
    EXPECT_EQ(Moved(Positions(mesh, skinned), poses[2]), 0.0f);
    FreeAniAnimation(walk);
}

} // namespace
} // namespace spacetest

namespace spacetest {
namespace {

// The sample's start action that loads the character's walk: without it every start action is
// an item load.
const wchar_t kWalkLoad[] =
    L"<Event Id='4' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_START'><Animation "
    L"Method='LoadItemAnimation' TargetStyle='Character' TargetId='1' ParentId='-1' AnimationId='1' "
    L"ParamSource='SpaceItem' CharacterAniUrl='Resource\\Sample\\Mesh\\hero.ani'></Animation></Event>";

// Play on the upright map, the character made current by the start's ActorLoad: the frames show
// the scene, whether or not a start action also loads an animation.
TEST_F(SamplePoseTest, PlayDrawsTheSceneWhenTheStartMakesTheCharacterCurrent) {
    for (bool walk : {true, false}) {
        SCOPED_TRACE(walk ? "with the walk's load" : "item loads only");
        TestControl *control = Create(L"", 320, 240);
        CSS_Space *space = control->space;
        ASSERT_NE(space->Render.Device, nullptr);
        space->SetShown(true);
        std::wstring script =
            WithBack(SampleScript(), L"XPosition='-1856' YPosition='604' ZPosition='1408' XRotate='-90'");
        if (!walk)
            script = Edited(script, kWalkLoad, L"");
        CSS_Space::ApplySpaceXml(nullptr, space, script);
        for (auto [id, source] : {std::pair{1, -1}, {2, 1}, {3, -1}})
            Echo(space, id, source);
        Frame(space);
        CSS_Space::SetPlayMode(space, true);
        Frame(space);
        // The host hands the start events of the space's own source back.
        Echo(space, 2, 1);
        if (walk)
            Echo(space, 4, 1);
        for (int i = 0; i < 3; ++i)
            Frame(space);
        ASSERT_NE(space->CurrentCharacterItem(), nullptr);
        EXPECT_EQ(space->Play.Started(), 1);
        UINT width = 0;
        const std::vector<D3DCOLOR> frame = BackBufferPixels(space, &width);
        ASSERT_FALSE(frame.empty());
        const auto lit = std::count_if(frame.begin(), frame.end(), [](D3DCOLOR c) { return c != 0; });
        EXPECT_GT(lit, static_cast<long>(frame.size() / 2)) << "the map is drawn";
        Destroy(control);
    }
}

// A particle effect on each of two ducks: its particles cover pixels at its duck's screen position
// and nowhere else, from the first frame after each attach on.
TEST_F(SamplePoseTest, AnItemsParticlesAreDrawnAtTheItem) {
    fs::create_directories(dir_ / "Resource" / "Sample" / "Particle");
    std::ofstream(dir_ / "Resource" / "Sample" / "Particle" / "glow.par")
        << "ParticleSystem \"glow\" 1 { Position = XYZ(0, 0, 0) EventSequence \"s\" { Lifetime = 0.5 "
           "EmitRate = 200 NumParticles = 100 EmitRadius = XYZ(Random(-2, 2), Random(-2, 2), Random(-2, 2)) "
           "initial Size = 3 initial Color = RGBA(1, 0, 1, 1) } }";
    TestControl *control = Create(L"", 640, 480);
    CSS_Space *space = control->space;
    ASSERT_NE(space->Render.Device, nullptr);
    space->SetShown(true);
    const std::wstring duck = L"<Object Id='1' Species='Duck' Alias='Duck' ";
    // The map as the Back's placement leaves it unturned: both ducks in the play camera's view.
    std::wstring script = Edited(WithBack(SampleScript(), L"XPosition='-672' YPosition='-704' ZPosition='1000'"),
                                 L"</ObjectCluster>",
                                 L"<Object Id='2' Species='Duck' Alias='Duck2' SpaceItem='true' "
                                 L"FileUrl='Resource\\Sample\\Mesh\\duck.cha' XPosition='420' YPosition='340' "
                                 L"OrgXPosition='420' OrgYPosition='340' XSize='1000' YSize='1000' "
                                 L"ZSize='1000' Show='true'></Object></ObjectCluster>");
    script = Edited(script, L"</ResourceEvent>",
                    L"<Event Id='6' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
                    L"<Animation Method='LoadItem' TargetStyle='Object' TargetId='2' ParentId='-1' "
                    L"AnimationId='-1'></Animation></Event></ResourceEvent>");
    // No current character: the play camera stands where the Back's placement puts it.
    script = Edited(script, kWalkLoad, L"");
    script = Edited(script, L"<Animation Method='ActorLoad'", L"<Animation Method='ShowItem'");
    CSS_Space::ApplySpaceXml(nullptr, space, script);
    for (auto [id, source] : {std::pair{1, -1}, {3, -1}, {6, -1}})
        Echo(space, id, source);
    Frame(space);
    CSS_Space::SetPlayMode(space, true);
    for (int i = 0; i < 3; ++i)
        Frame(space);
    ASSERT_NE(space->FindItem(ItemKind::Object, 2), nullptr);

    // The covered pixels of a frame, and how far the farthest lies from the nearest given duck.
    struct Cover {
        int count = 0;
        int farthest = 0;
        int near = 0; // within 30 pixels of a duck
    };
    const auto cover = [&](const std::vector<int> &ducks) {
        UINT width = 0;
        const std::vector<D3DCOLOR> frame = BackBufferPixels(space, &width);
        Cover c;
        for (size_t i = 0; i < frame.size(); ++i) {
            const int r = (frame[i] >> 16) & 0xFF, g = (frame[i] >> 8) & 0xFF, b = frame[i] & 0xFF;
            if (r < 200 || g > 80 || b < 200)
                continue;
            ++c.count;
            const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            int nearest = 1 << 30;
            for (int id : ducks) {
                int sx = 0, sy = 0;
                space->Render.GetItemScreenPos(id, L"Object", &sx, &sy);
                nearest = std::min(nearest, std::max(std::abs(x - sx), std::abs(y - sy)));
            }
            c.farthest = std::max(c.farthest, nearest);
            c.near += nearest < 30;
        }
        return c;
    };
    EXPECT_EQ(cover({1, 2}).count, 0) << "nothing of the map is the particles' colour";
    const std::wstring glow = L"Resource\\Sample\\Particle\\glow.par";
    std::vector<int> attached;
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        space->LoadItemParticle(id, L"Object", glow);
        ASSERT_NE(space->FindItem(ItemKind::Object, id)->Emitter, nullptr);
        attached.push_back(id);
        for (int i = 0; i < 4; ++i) {
            Frame(space);
            const Cover c = cover(attached);
            EXPECT_LT(c.farthest, 30) << "frame " << i << ": a particle away from its duck";
            if (i > 0) {
                EXPECT_GT(c.count, 10) << "frame " << i;
            }
        }
        // The new duck's own particles are there: some covered pixels lie near it alone.
        EXPECT_GT(cover({id}).near, 0);
    }
    Destroy(control);
}

// On the sample's map, a click at the middle of an item's drawn pixels picks that item, and a
// click well away from it does not. The item's pixels are those that change when
// it is hidden for one frame and have its colour (not its shadow).
TEST_F(SamplePoseTest, AClickOnAnItemsDrawnPixelsPicksIt) {
    TestControl *control = Create(L"", 640, 480);
    CSS_Space *space = control->space;
    ASSERT_NE(space->Render.Device, nullptr);
    space->SetShown(true);
    // No current character: the play camera stands where the sample's Back placement (the map
    // turned) puts it, with the duck in its view.
    std::wstring script = Edited(SampleScript(), kWalkLoad, L"");
    script = Edited(script, L"<Animation Method='ActorLoad'", L"<Animation Method='ShowItem'");
    CSS_Space::ApplySpaceXml(nullptr, space, script);
    for (auto [id, source] : {std::pair{1, -1}, {3, -1}})
        Echo(space, id, source);
    Frame(space);
    CSS_Space::SetPlayMode(space, true);
    for (int i = 0; i < 3; ++i)
        Frame(space);
    // The camera turned and tilted, as the editor's view is: items are drawn through the map's
    // yaw and pitch.
    ASSERT_NE(space->Render.GetMapPlacement1(), nullptr);
    space->Render.GetMapPlacement1()->Rotation = D3DXVECTOR3(0.25f, 0.2f, 0.0f);
    Frame(space);
    const auto pick = [&](POINT at) {
        std::wstring kind;
        int id = -1, parent = -1;
        space->PickAt(at, kind, id, parent);
        return std::pair{kind, id};
    };
    struct Case {
        const wchar_t *kind;
        int id;
    };
    for (const Case c : {Case{L"Object", 1}}) {
        SCOPED_TRACE(sc::WideToUtf8(c.kind));
        CSR_RenderItem *item = space->Render.FindItem(c.id, c.kind);
        ASSERT_NE(item, nullptr);
        UINT width = 0;
        Frame(space);
        const std::vector<D3DCOLOR> shown = BackBufferPixels(space, &width);
        const int visible = item->Visible;
        item->Visible = 0;
        Frame(space);
        const std::vector<D3DCOLOR> hidden = BackBufferPixels(space);
        item->Visible = visible;
        Frame(space);
        ASSERT_EQ(shown.size(), hidden.size());
        ASSERT_GT(width, 0u);
        long sx = 0, sy = 0, n = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != hidden[i] && ((shown[i] >> 16) & 0xFF) > 170 && ((shown[i] >> 8) & 0xFF) > 140 &&
                (shown[i] & 0xFF) < 90) {
                sx += static_cast<long>(i % width);
                sy += static_cast<long>(i / width);
                ++n;
            }
        ASSERT_GT(n, 50) << "the item is drawn";
        const POINT middle{static_cast<LONG>(sx / n), static_cast<LONG>(sy / n)};
        EXPECT_EQ(pick(middle), std::pair(std::wstring(c.kind), c.id))
            << "click at (" << middle.x << ", " << middle.y << ")";
        // Well away from its pixels the item is not picked (the map's own pick lies beyond it).
        const POINT away{middle.x > 320 ? middle.x - 200 : middle.x + 200, middle.y};
        EXPECT_NE(pick(away), std::pair(std::wstring(c.kind), c.id));
    }
    Destroy(control);
}

} // namespace
} // namespace spacetest
