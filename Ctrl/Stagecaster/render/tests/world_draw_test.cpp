// The map drawing through the renderer on a headless device, with a hand-made map in a private
// style tree: the plain lightmapped path by pixels, the visibility bits, the sky shader.
#include "map_testing/BspTestMap.h"
#include "base_testing/scratch_folder.h"
#include "CSR_RenderItem.h"
#include "RendererFixture.h"
#include "d3dx/d3dx9.h"
#include "map/BezierPatch.h"
#include "map/BspWorld.h"
#include "map/MapFrame.h"
#include "map/WorldBatches.h"
#include "map/WorldDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class WorldDraw : public sc::test::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        root_ = scratch_.Enter("sc-world-");
    }
    void TearDown() override {
        RendererTest::TearDown();
        scratch_.Leave();
    }

    void Write(const std::string &relative, const std::string &bytes) {
        fs::path p = root_ / "Resource" / "t" / "Map" / "bsp" / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // Loads the map into a Back record of the renderer.
    BspWorld *Load(const BspTestMap &map, bool scripts) {
        Write("maps/test.bsp", map.Build());
        auto *world = new BspWorld;
        ConstructBspWorld(*world, device_, scripts);
        EXPECT_TRUE(LoadBspWorld(*world, L"Resource/t/Map/bsp/maps/test.bsp", CString(L"t"), scripts));
        for (TransformKey &p : world->Placements)
            p = TransformKey{};
        auto *back = new CSR_RenderItem;
        back->Kind = L"Back";
        back->Format = MapFormat::BspVer3;
        back->World = world;
        render_.Items.Add(back);
        return world;
    }

    // Loads the map with the surfaces in leaf 0, the one above the floor, and marks what is
    // visible from there.
    BspWorld *LoadSeenFromAbove(BspTestMap &map, const std::vector<int32_t> &surfaces, bool scripts) {
        map.leafSurfaces = surfaces;
        map.leafs[0].NumLeafSurfaces = static_cast<int32_t>(surfaces.size());
        BspWorld *world = Load(map, scripts);
        const float above[3] = {0, 0, 64};
        MarkVisibleSurfaces(*world, above);
        return world;
    }

    D3DCOLOR Centre() { return Pixel(kWidth / 2, kHeight / 2) & 0xFFFFFF; }

    sc::testing::ScratchFolder scratch_;
    fs::path root_;
};

TEST_F(WorldDraw, LightmappedQuadShowsTextureTimesLightmapTimesFour) {
    BspTestMap map;
    map.lightmaps.assign(BSP_LIGHTMAP_BYTES, '\x20'); // 32: times four is about one half
    Write("textures/test/solid.tga", SolidTga(100, 150, 200));
    BspWorld *world = Load(map, false);
    const float above[3] = {0, 0, 64};
    MarkVisibleSurfaces(*world, above);
    render_.RenderFrame(false, -1, 1);
    const D3DCOLOR c = Centre();
    // texture x lightmap x 4 x the placeholder ramp (247, 247, 249) the shader multiplies by.
    const float lm = 32.0f / 255.0f * 4.0f;
    auto expect = [&](int texel, float ramp) { return static_cast<int>(texel * lm * ramp); };
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), expect(100, 247 / 255.0f), 2) << std::hex << c;
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), expect(150, 247 / 255.0f), 2) << std::hex << c;
    EXPECT_NEAR(static_cast<int>(c & 0xFF), expect(200, 249 / 255.0f), 2) << std::hex << c;
    EXPECT_GE(render_.MapStats.SurfacesDrawn, 1);
    EXPECT_EQ(render_.MapStats.DrawCalls, render_.MapStats.SurfacesDrawn + render_.MapStats.PatchesDrawn);

    // Without lightmaps the texture alone shows (times the ramp).
    render_.LightMap = false;
    render_.RenderFrame(false, -1, 1);
    EXPECT_NEAR(static_cast<int>((Centre() >> 16) & 0xFF), static_cast<int>(100 * 247 / 255.0f), 2);
}

// A negative lightmap number other than -1 (what vertex-lit faces carry) names no lightmap either:
// the floor draws its own image by the vertex light, the frame of -1, never the image times four
// (brighter than the image itself). The patch, out of the picture, takes the number too.
TEST_F(WorldDraw, ANegativeLightmapNumberDrawsTheImageUnlitByAnyLightmap) {
    Write("textures/test/solid.tga", SolidTga(100, 150, 200));
    auto frameOf = [this](int32_t number) {
        BspTestMap map;
        map.lightmaps.assign(BSP_LIGHTMAP_BYTES, '\x20');
        map.surfaces[0].LightmapNum = number;
        map.surfaces[1].LightmapNum = number;
        LoadSeenFromAbove(map, {0, 1}, false);
        render_.RenderFrame(false, -1, 1);
        EXPECT_EQ(render_.MapStats.SurfacesDrawn, 1) << number;
        EXPECT_EQ(render_.MapStats.PatchesDrawn, 1) << number;
        std::vector<D3DCOLOR> frame = BackBuffer();
        auto *back = static_cast<CSR_RenderItem *>(render_.Items[0]);
        DestroyBackRenderItem(back);
        delete back;
        render_.Items.RemoveAll();
        return frame;
    };
    const std::vector<D3DCOLOR> none = frameOf(-1);
    // The floor's image times the placeholder ramp (247, 247, 249) and the white vertex light.
    const D3DCOLOR c = none[static_cast<size_t>(kHeight / 2 * kWidth + kWidth / 2)];
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), static_cast<int>(100 * 247 / 255.0f), 2) << std::hex << c;
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), static_cast<int>(150 * 247 / 255.0f), 2) << std::hex << c;
    EXPECT_NEAR(static_cast<int>(c & 0xFF), static_cast<int>(200 * 249 / 255.0f), 2) << std::hex << c;
    for (int32_t number : {-2, -3, -100, INT32_MIN}) {
        const std::vector<D3DCOLOR> frame = frameOf(number);
        ASSERT_EQ(frame.size(), none.size());
        size_t differing = 0;
        for (size_t i = 0; i < frame.size(); ++i)
            differing += frame[i] != none[i];
        EXPECT_EQ(differing, 0u) << number << ": centre " << std::hex << frame[frame.size() / 2 + kWidth / 2];
    }
}

// Surfaces of one texture share a draw when nothing between them lies where they do; a surface
// on the same plane as one of another texture drawn before it stays after it (it wins the equal
// depths, as in surface order).
TEST_F(WorldDraw, BatchedSurfacesKeepTheOrderOfEqualDepths) {
    Write("textures/test/solid.tga", SolidTga(200, 0, 0));
    Write("textures/test/water.tga", SolidTga(0, 0, 200));
    struct Case {
        float x0, x1; // the last quad (solid) on the floor's plane
        int drawCalls;
        bool centreRed;
    } cases[] = {
        {200, 240, 2, false}, // far from the water quad: joins the floor's draw
        {-32, 32, 3, true},   // on the water quad: drawn after it, as in surface order
    };
    for (const Case &c : cases) {
        BspTestMap map;
        map.AddQuad(0, -32, -32, 32, 32, 1); // 3: water over the middle of the floor, same plane
        map.AddQuad(0, c.x0, -32, c.x1, 32, 0);
        map.leafSurfaces = {0, 3, 4};
        map.leafs[0].NumLeafSurfaces = 3;
        map.leafs[1].FirstLeafSurface = 3;
        BspWorld *world = Load(map, false);
        const float above[3] = {0, 0, 64};
        MarkVisibleSurfaces(*world, above);
        render_.RenderFrame(false, -1, 1);
        EXPECT_EQ(render_.MapStats.SurfacesDrawn, 3) << c.x0;
        EXPECT_EQ(render_.MapStats.DrawCalls, c.drawCalls) << c.x0;
        const D3DCOLOR centre = Centre();
        EXPECT_EQ(((centre >> 16) & 0xFF) > (centre & 0xFF), c.centreRed)
            << c.x0 << " " << std::hex << centre;
        render_.ClearScene();
        render_.FlatRamp = CreateRampTexture(device_, RAMP_FLAT);
    }
}

// Consecutive surfaces of one scripted shader: each draws every stage, stage 0 included, as the
// first of the run does, and they still share the draws of their stages.
TEST_F(WorldDraw, ConsecutiveSurfacesOfAScriptedShaderEachDrawStageZero) {
    BspTestMap map;
    // The floor in two halves apart, both of the scripted shader 0.
    map.verts[1].Xyz[0] = map.verts[2].Xyz[0] = -8;
    map.AddQuad(0, 8, -256, 256, 256, 0); // 3
    Write("scripts/test.shader", "textures/test/solid\n{\n  {\n    map textures/test/red\n  }\n"
                                 "  {\n    map textures/test/blue\n    blendFunc add\n  }\n}\n");
    Write("textures/test/red.tga", SolidTga(200, 0, 0));
    Write("textures/test/blue.tga", SolidTga(0, 0, 200));
    BspWorld *world = LoadSeenFromAbove(map, {0, 1, 3}, true);
    render_.RenderFrame(false, -1, 1);
    EXPECT_EQ(render_.MapStats.SurfacesDrawn, 2);
    EXPECT_EQ(render_.MapStats.DrawCalls, 2 + render_.MapStats.PatchesDrawn) << "one draw per stage";
    // Red stage 0 plus the added blue stage 1 on both halves: nothing of the clear colour shows.
    for (int x : {kWidth / 4, kWidth * 3 / 4}) {
        const D3DCOLOR c = Pixel(x, kHeight / 2) & 0xFFFFFF;
        EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 200, 8) << x << " " << std::hex << c;
        EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 0, 8) << x << " " << std::hex << c;
        EXPECT_NEAR(static_cast<int>(c & 0xFF), 200, 8) << x << " " << std::hex << c;
    }
    ClearBspWorld(*world);
}

// Surfaces of one scripted shader that meet along an edge share the draws of their stages (their
// triangles share no pixel); a second surface over the first on its plane keeps its stages after
// the first's, since the equal depths let each stage of the later one draw over the earlier's.
TEST_F(WorldDraw, ScriptedSurfacesShareDrawsOnlyWhereTheirPixelsAreApart) {
    Write("scripts/test.shader", "textures/test/solid\n{\n  {\n    map textures/test/red\n  }\n"
                                 "  {\n    map textures/test/blue\n    blendFunc add\n  }\n}\n");
    Write("textures/test/red.tga", SolidTga(200, 0, 0));
    Write("textures/test/blue.tga", SolidTga(0, 0, 200));
    struct Case {
        float x0;      // the second quad's left side; the first half of the floor ends at -8
        int drawCalls; // of the surfaces
    } cases[] = {
        {-8, 2},   // meets the first half along its edge
        {-256, 4}, // lies over the whole first half
    };
    for (const Case &c : cases) {
        BspTestMap map;
        map.verts[1].Xyz[0] = map.verts[2].Xyz[0] = -8;
        map.AddQuad(0, c.x0, -256, 256, 256, 0); // 3
        BspWorld *world = LoadSeenFromAbove(map, {0, 1, 3}, true);
        render_.RenderFrame(false, -1, 1);
        EXPECT_EQ(render_.MapStats.SurfacesDrawn, 2) << c.x0;
        EXPECT_EQ(render_.MapStats.DrawCalls, c.drawCalls + render_.MapStats.PatchesDrawn) << c.x0;
        // Red with blue added once everywhere, where the quads lie one over the other too.
        for (int x : {kWidth / 4, kWidth * 3 / 4}) {
            const D3DCOLOR p = Pixel(x, kHeight / 2) & 0xFFFFFF;
            EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 8)
                << c.x0 << " " << x << " " << std::hex << p;
            EXPECT_NEAR(static_cast<int>(p & 0xFF), 200, 8) << c.x0 << " " << x << " " << std::hex << p;
        }
        ClearBspWorld(*world);
        render_.ClearScene();
        render_.FlatRamp = CreateRampTexture(device_, RAMP_FLAT);
    }
}

// A steady scripted surface's stages and a plain patch are put among the map's kept vertices once,
// on their first frame, and later frames draw them from there by indexes alone: the kept vertices
// do not grow from frame to frame, and every frame equals the first and the frame of each draw
// made in its place from vertices of its own.
TEST_F(WorldDraw, KeptStagesAndPatchesArePlacedOnceAndDrawAsTheirOwnVertices) {
    Write("scripts/test.shader", "textures/test/solid\n{\n  {\n    map textures/test/red\n  }\n"
                                 "  {\n    map textures/test/blue\n    blendFunc add\n  }\n}\n"
                                 "textures/test/water\n{\n  {\n    map textures/test/green\n  }\n"
                                 "  {\n    map textures/test/blue\n    blendFunc add\n  }\n}\n");
    Write("textures/test/red.tga", SolidTga(200, 0, 0));
    Write("textures/test/green.tga", SolidTga(0, 200, 0));
    Write("textures/test/blue.tga", SolidTga(0, 0, 200));
    Write("textures/test/curve.tga", SolidTga(0, 180, 0));
    BspTestMap map;
    map.AddQuad(8, -40, -40, 40, 40, 1); // 3: a second scripted surface over the floor's middle
    BspWorld *world = LoadSeenFromAbove(map, {0, 1, 3}, true);
    render_.RenderFrame(false, -1, 1);
    const std::vector<D3DCOLOR> first = BackBuffer();
    ASSERT_EQ(render_.MapStats.SurfacesDrawn, 2);
    ASSERT_EQ(render_.MapStats.PatchesDrawn, 1);
    const BezierPatch *patch = world->Patches.at(1);
    // Two quads of two stages each, and the patch's grid.
    EXPECT_EQ(world->SteadyVertices.size(), 2u * 2u * 4u);
    EXPECT_EQ(world->PatchVertices.size(), static_cast<size_t>(patch->VertexCount));
    EXPECT_EQ(patch->KeptFirst, 0);
    for (int frame = 1; frame < 3; ++frame) {
        render_.RenderFrame(false, -1, 1);
        EXPECT_EQ(BackBuffer(), first) << frame;
        EXPECT_EQ(world->SteadyVertices.size(), 2u * 2u * 4u) << frame;
        EXPECT_EQ(world->PatchVertices.size(), static_cast<size_t>(patch->VertexCount)) << frame;
    }
    render_.MapDrawFrame.Joining = false;
    render_.RenderFrame(false, -1, 1);
    render_.MapDrawFrame.Joining = true;
    EXPECT_EQ(BackBuffer(), first) << "each draw in its place, from its own vertices";
    ClearBspWorld(*world);
    EXPECT_TRUE(world->SteadyVertices.empty());
    EXPECT_TRUE(world->PatchVertices.empty());
}

// A surface or patch that lies wholly outside the view is left out of the draws; one that reaches
// into it is drawn; the frame is the frame of every draw made.
TEST_F(WorldDraw, SurfacesOutsideTheViewAreLeftOut) {
    Write("textures/test/solid.tga", SolidTga(200, 0, 0));
    Write("textures/test/water.tga", SolidTga(0, 0, 200));
    Write("textures/test/curve.tga", SolidTga(0, 180, 0));
    BspTestMap map;
    map.AddQuad(4, -64, -64, 20000, 64, 1);        // 3: from the middle far out to one side
    map.AddQuad(4, 20000, 20000, 20100, 20100, 2); // 4: far out of the view
    BspWorld *world = LoadSeenFromAbove(map, {0, 1, 3, 4}, false);
    render_.MapDrawFrame.Joining = false;
    render_.RenderFrame(false, -1, 1);
    render_.MapDrawFrame.Joining = true;
    const std::vector<D3DCOLOR> every = BackBuffer();
    const int32_t everyCalls = render_.MapStats.DrawCalls;
    EXPECT_EQ(everyCalls, 4); // floor, two quads and the patch
    render_.RenderFrame(false, -1, 1);
    EXPECT_EQ(render_.MapStats.SurfacesDrawn, 3);
    EXPECT_EQ(render_.MapStats.DrawCalls, 3) << "the far quad is left out";
    EXPECT_EQ(BackBuffer(), every);
    // Turned round, the first quad and the patch are behind the eye too.
    world->Placements[1].Rotation.y = static_cast<float>(M_PI) / 2;
    render_.MapDrawFrame.Joining = false;
    render_.RenderFrame(false, -1, 1);
    render_.MapDrawFrame.Joining = true;
    const std::vector<D3DCOLOR> turned = BackBuffer();
    const int32_t turnedCalls = render_.MapStats.DrawCalls;
    render_.RenderFrame(false, -1, 1);
    EXPECT_LT(render_.MapStats.DrawCalls, turnedCalls);
    EXPECT_EQ(BackBuffer(), turned);
    ClearBspWorld(*world);
}

TEST_F(WorldDraw, VisibilityDrawsOnlyTheSurfacesOfVisibleLeaves) {
    BspTestMap map;
    // Leaf 1 (below the floor, cluster -1) lists the door quad.
    map.leafSurfaces = {0, 1, 2};
    map.leafs[1].FirstLeafSurface = 2;
    map.leafs[1].NumLeafSurfaces = 1;
    BspWorld *world = Load(map, false);
    auto bit = [&](int s) { return (world->SurfaceDrawnBits[s >> 5] >> (s & 31)) & 1u; };
    const float above[3] = {0, 0, 64}, below[3] = {0, 0, -8};
    EXPECT_EQ(PointInLeaf(*world, above), 0);
    EXPECT_EQ(PointInLeaf(*world, below), -1);
    MarkVisibleSurfaces(*world, above);
    EXPECT_EQ(bit(0) + bit(1) + bit(2), 2u) << "cluster 0 sees its own leaf only";
    EXPECT_EQ(bit(2), 0u);
    // Drawn: the floor quad (planar) and the patch; not the door.
    render_.RenderFrame(false, -1, 1);
    EXPECT_EQ(render_.MapStats.SurfacesDrawn, 1);
    EXPECT_EQ(render_.MapStats.PatchesDrawn, 1);
    // A viewer in a leaf of negative cluster sees every leaf.
    MarkVisibleSurfaces(*world, below);
    EXPECT_EQ(bit(0) + bit(1) + bit(2), 3u);
    render_.RenderFrame(false, -1, 1);
    EXPECT_EQ(render_.MapStats.SurfacesDrawn, 2);
    // Back in cluster 0 (from another point of it) the door is hidden again.
    const float aboveAgain[3] = {8, 8, 32};
    MarkVisibleSurfaces(*world, aboveAgain);
    EXPECT_EQ(bit(0) + bit(1) + bit(2), 2u);
    EXPECT_EQ(bit(2), 0u);
    MarkVisibleSurfaces(*world, above);
    EXPECT_EQ(bit(2), 0u);
    // Without visibility data every leaf counts as visible, whatever the point.
    world->Visibility.clear();
    MarkVisibleSurfaces(*world, above);
    EXPECT_EQ(bit(0) + bit(1) + bit(2), 3u);
    // With visibility off the bits are kept as they are.
    world->VisibilityOn = false;
    std::fill(world->SurfaceDrawnBits.begin(), world->SurfaceDrawnBits.end(), 0u);
    MarkVisibleSurfaces(*world, above);
    EXPECT_EQ(bit(0) + bit(1) + bit(2), 0u);
}

TEST_F(WorldDraw, ASkyShaderIsNeverASurfaceAndTheSkyDrawsOnlyInPlayMode) {
    BspTestMap map;
    map.shaders[0] = BspTestMap::Shader("textures/test/sky", 0x4, 0);
    Write("scripts/sky.shader", "textures/test/sky\n{\n  surfaceparm sky\n  skyparms - 512 -\n"
                                "  {\n    map textures/test/cloud\n    tcMod scroll 0.1 0.1\n  }\n}\n");
    Write("textures/test/cloud.tga", SolidTga(40, 80, 250));
    BspWorld *world = Load(map, true);
    ASSERT_EQ(world->Sky.SkyShaderIndex, 0);
    render_.ClearColour = 0;
    render_.RenderFrame(false, -1, 1);
    EXPECT_EQ(render_.MapStats.SkyDraws, 0) << "edit mode draws no sky";
    EXPECT_EQ(render_.MapStats.SurfacesDrawn, 0) << "the sky's own surfaces are never drawn";
    EXPECT_EQ(Centre(), 0xB4B4B4u);
    render_.RenderFrame(true, -1, 1);
    EXPECT_EQ(render_.MapStats.SkyDraws, 1);
    EXPECT_EQ(render_.MapStats.SurfacesDrawn, 0);
    EXPECT_NE(Centre(), 0u) << "the cloud layer covers the view";
    ClearBspWorld(*world);
}

} // namespace
