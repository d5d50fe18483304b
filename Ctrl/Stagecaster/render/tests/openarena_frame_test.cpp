// Every map of the OpenArena 0.8.5 package drawn by the renderer from its first deathmatch spawn
// point, in play mode with its shader scripts and sky: a picture of more than one colour, the
// same picture twice, and nothing left on the device afterwards.
#include "map_testing/OpenArenaFixture.h"
#include "RendererFixture.h"
#include "base/strings.h"
#include "d3dx/d3dx9.h"
#include "map/BspWorld.h"
#include "map/MapEntity.h"
#include "map/ShaderScriptCache.h"
#include "map/MapFrame.h"
#include "map/WorldBatches.h"
#include "map/WorldDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The renderer on the test's device with a map of the OpenArena package unpacked with the style's
// scripts and the images it names; whatever the test's outcome, nothing stays on the device (the
// fixture checks it).
class OpenArenaDrawing : public sc::test::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        render_.ClearColour = 0;
    }

    void Unpack(const std::string &name) {
        std::string bsp;
        ASSERT_TRUE(oa::ReadEntry("maps/" + name + ".bsp", bsp));
        ASSERT_TRUE(tree_.Write("maps/" + name + ".bsp", bsp));
        ASSERT_GT(tree_.ExtractAll("scripts/", ".shader"), 50);
        tree_.ExtractImages(oa::MapImageStems(bsp));
    }

    // Loads the map into a new world of the scene's back item (the one before destroyed), turned
    // upright (its z up becomes the scene's y) and moved so that its first spawn point is the eye
    // of the camera, which looks along the map's -y.
    void LoadAtSpawn(const std::string &name) { ASSERT_NO_FATAL_FAILURE(LoadAt(name, nullptr)); }

    // As LoadAtSpawn, the camera's eye at `at` (map units) instead when it is given.
    void LoadAt(const std::string &name, const float *at) {
        CSR_RenderItem *back = nullptr;
        if (render_.Items.GetSize() > 0) {
            back = static_cast<CSR_RenderItem *>(render_.Items[0]);
            DestroyBspWorld(*back->World);
            delete back->World;
        } else {
            back = new CSR_RenderItem;
            back->Kind = L"Back";
            back->Format = MapFormat::BspVer3;
            render_.Items.Add(back);
        }
        auto *world = back->World = new BspWorld;
        ConstructBspWorld(*world, device_, true);
        ASSERT_TRUE(LoadBspWorld(*world, sc::Utf8ToWide(tree_.BspFolder() + "/maps/" + name + ".bsp"),
                                 CString(L"oa"), true));
        float spawn[3];
        ASSERT_TRUE(oa::SpawnPoint(world->EntityText, spawn)) << name;
        if (at) {
            spawn[0] = at[0];
            spawn[1] = at[1];
            spawn[2] = at[2] - 16;
        }
        world->Placements[0] = TransformKey{};
        world->Placements[0].Rotation = D3DXVECTOR3(-static_cast<float>(M_PI) / 2, 0, 0);
        world->Placements[0].Position = D3DXVECTOR3(-spawn[0], -spawn[2] - 16, spawn[1] - 100);
        world->Placements[1] = TransformKey{};
        const float eye[3] = {spawn[0], spawn[1], spawn[2] + 16};
        MarkVisibleSurfaces(*world, eye);
    }

    // With SC_FRAME_DUMP set, the back buffer goes to that folder as `file`.
    void DumpFrame(const std::string &file) {
        if (const char *dump = std::getenv("SC_FRAME_DUMP")) {
            IDirect3DSurface9 *bb = nullptr;
            device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
            D3DXSaveSurfaceToFileW(sc::Utf8ToWide(std::string(dump) + "/" + file).c_str(), D3DXIFF_BMP, bb,
                                   nullptr, nullptr);
            bb->Release();
        }
    }

    std::vector<D3DCOLOR> Draw(float playClock = 1.0f) {
        render_.PlayClock = playClock;
        render_.RenderFrame(true, -1, 1);
        return BackBuffer();
    }

    oa::StyleTree tree_;
};

class OpenArenaFrame : public OpenArenaDrawing, public testing::WithParamInterface<std::string> {};

TEST_P(OpenArenaFrame, DrawsFromTheFirstSpawnPointTheSameFrameTwice) {
    const std::string name = GetParam();
    ASSERT_NO_FATAL_FAILURE(Unpack(name));
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    const std::vector<D3DCOLOR> first = Draw();
    EXPECT_GT(render_.MapStats.DrawCalls, 0) << name;
    // Draw calls stay near the distinct (shader, lightmap) pairs: one call a surface and stage.
    size_t colours = 0;
    for (D3DCOLOR c : first)
        colours += (c & 0xFFFFFF) != (first[0] & 0xFFFFFF);
    EXPECT_GT(colours, first.size() / 20) << name << ": the frame is (almost) one colour";
    EXPECT_EQ(Draw(), first) << name << ": two frames differ";
    DumpFrame(name + ".bmp");
}

// The vertices of stages that every frame writes alike are kept from the first frames: frames
// drawn at a later play time after frames at an earlier one equal the frames of the map loaded
// anew and drawn at the later time only, so that no stage that reads the time (scrolling, turning,
// pulsing, waving) is kept. (The second frame after each load is compared.)
TEST_P(OpenArenaFrame, StagesKeptFromAnEarlierTimeDrawWhatTheLaterTimeWrites) {
    const std::string name = GetParam();
    ASSERT_NO_FATAL_FAILURE(Unpack(name));
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    Draw(1.0f);
    const std::vector<D3DCOLOR> early = Draw(1.0f);
    const std::vector<D3DCOLOR> kept = Draw(2.37f);
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    Draw(2.37f);
    const std::vector<D3DCOLOR> fresh = Draw(2.37f);
    ASSERT_EQ(kept.size(), fresh.size());
    size_t differing = 0, first = kept.size(), moved = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] != fresh[i] && differing++ == 0)
            first = i;
        moved += early[i] != kept[i];
    }
    EXPECT_EQ(differing, 0u) << name << ": first at x " << first % width_ << " y " << first / width_;
    if (name == "ctf_inyard") {
        EXPECT_GT(moved, 0u) << "the later time draws the same frame";
    }
}

// What the draws keep of a view (the screen shapes of patches and of steady stages, their tests
// against the view) is the view's alone: frames turned a little after frames from the spawn
// point gather their draws by the same screen shapes as, and equal, the frames of the map loaded
// anew and drawn turned only. (The second frame after each load or turn is compared; a little,
// so that most of what the first view drew is drawn again.)
TEST_P(OpenArenaFrame, AFrameTurnedAfterAnotherViewIsTheFrameOfTheTurnedViewAlone) {
    const std::string name = GetParam();
    ASSERT_NO_FATAL_FAILURE(Unpack(name));
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    auto turn = [this](float yaw) {
        static_cast<CSR_RenderItem *>(render_.Items[0])->World->Placements[1].Rotation.y = yaw;
    };
    // The screen shapes the last frame's batches were gathered by: rectangle and triangles.
    auto shapes = [this] {
        std::vector<float> out;
        for (FrameBatches *batches : {&render_.MapDrawFrame.Surfaces, &render_.MapDrawFrame.Patches})
            for (size_t i = 0; i < batches->Size(); ++i)
                for (const DrawShape &shape : batches->At(i).Shapes) {
                    out.insert(out.end(), shape.Rect, shape.Rect + 4);
                    out.push_back(shape.Screened ? static_cast<float>(shape.Corners) : -1.0f);
                    for (uint32_t c = 0; c < shape.Corners; ++c) {
                        out.push_back(batches->Corners()[shape.FirstCorner + c].X);
                        out.push_back(batches->Corners()[shape.FirstCorner + c].Y);
                    }
                }
        return out;
    };
    Draw();
    const std::vector<D3DCOLOR> ahead = Draw();
    turn(0.25f);
    Draw();
    const std::vector<D3DCOLOR> turned = Draw();
    const std::vector<float> turnedShapes = shapes();
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    turn(0.25f);
    Draw();
    const std::vector<D3DCOLOR> fresh = Draw();
    EXPECT_EQ(turnedShapes, shapes()) << name;
    ASSERT_EQ(turned.size(), fresh.size());
    size_t differing = 0, first = turned.size();
    for (size_t i = 0; i < turned.size(); ++i)
        if (turned[i] != fresh[i] && differing++ == 0)
            first = i;
    EXPECT_EQ(differing, 0u) << name << ": first at x " << first % width_ << " y " << first / width_;
    EXPECT_NE(ahead, turned) << name << ": the turned view draws the same frame";
}

// The lava of oa_dm4, loaded with the style's shader scripts: a script shader without an image of
// its own name, on vertex-lit planar faces (lightmap number -3). Its pixels (those that change
// when its faces are left out of the frame) draw its stages' images, whose red-orange hue they
// have; none of them is white (what the faces draw without scripts: no image of their name).
class OpenArenaLava : public OpenArenaDrawing {
protected:
    OpenArenaLava() {
        width_ = 160;
        height_ = 120;
    }
};

TEST_F(OpenArenaLava, TheLavaDrawsTheHueOfItsStageImagesNotWhite) {
    ASSERT_NO_FATAL_FAILURE(Unpack("oa_dm4"));
    // Above the pool of the lava, looking along it.
    const float eye[3] = {48, 440, -200};
    ASSERT_NO_FATAL_FAILURE(LoadAt("oa_dm4", eye));
    BspWorld &world = *static_cast<CSR_RenderItem *>(render_.Items[0])->World;
    std::vector<int32_t> lava;
    for (size_t s = 0; s < world.Surfaces.size(); ++s) {
        const BspSurface &surface = world.Surfaces[s];
        if (RecordName(world.Shaders.at(static_cast<size_t>(surface.ShaderNum)).Shader) ==
            "textures/liquids/lavahell_xdm1") {
            EXPECT_EQ(surface.SurfaceType, MST_PLANAR);
            EXPECT_LT(surface.LightmapNum, 0);
            lava.push_back(static_cast<int32_t>(s));
        }
    }
    ASSERT_FALSE(lava.empty());
    Draw();
    const std::vector<D3DCOLOR> frame = Draw();
    DumpFrame("oa_dm4-lava.bmp");
    for (int32_t s : lava)
        world.SurfaceDrawnBits.at(static_cast<size_t>(s) >> 5) &= ~(1u << (s & 31));
    Draw();
    const std::vector<D3DCOLOR> without = Draw();
    DumpFrame("oa_dm4-nolava.bmp");
    ASSERT_EQ(frame.size(), without.size());
    size_t pixels = 0, white = 0, hued = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        if (frame[i] == without[i])
            continue;
        ++pixels;
        const int r = (frame[i] >> 16) & 0xFF, g = (frame[i] >> 8) & 0xFF, b = frame[i] & 0xFF;
        white += r > 240 && g > 240 && b > 240;
        hued += r > g && g >= b && r >= b + 40;
    }
    EXPECT_GT(pixels, frame.size() / 8) << "the lava is in view";
    EXPECT_EQ(white, 0u) << "of " << pixels << " lava pixels";
    EXPECT_GT(hued, pixels * 9 / 10) << "of " << pixels << " lava pixels";
}

// A map loaded again takes the style's parsed scripts back instead of parsing them: its frame is
// byte for byte the frame of the first load (a map with a sky, scripted stages and lightmaps).
using OpenArenaReload = OpenArenaDrawing;
TEST_F(OpenArenaReload, AMapLoadedAgainDrawsTheFrameOfItsFirstLoad) {
    const std::string name = "ctf_compromise";
    ForgetKeptShaderScripts();
    ASSERT_NO_FATAL_FAILURE(Unpack(name));
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    const std::vector<D3DCOLOR> first = Draw();
    ASSERT_NE(static_cast<CSR_RenderItem *>(render_.Items[0])->World->ShaderScripts.SkyShader, nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    EXPECT_EQ(KeptStyleCount(), 0u) << "the first load's scripts were taken back";
    EXPECT_EQ(Draw(), first);
    // And after a parse that starts afresh.
    ForgetKeptShaderScripts();
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    EXPECT_EQ(Draw(), first);
    ForgetKeptShaderScripts();
}

// The batched drawing against every draw made in its place, at the benchmarks' 640 x 480: the
// frames are equal byte for byte, from the spawn point and turned half round from it, and the
// batched one makes fewer draws. (The first frame after a load is not compared: on oa_minia a
// few pixels of a far floor differ from every later frame's, batched or not.)
class OpenArenaBatching : public OpenArenaFrame {
protected:
    OpenArenaBatching() {
        width_ = 640;
        height_ = 480;
    }
    void TearDown() override {
        render_.MapDrawFrame.Joining = true;
        OpenArenaFrame::TearDown();
    }
};

TEST_P(OpenArenaBatching, TheBatchedFrameIsTheFrameOfEveryDrawInItsPlace) {
    const std::string name = GetParam();
    ASSERT_NO_FATAL_FAILURE(Unpack(name));
    ASSERT_NO_FATAL_FAILURE(LoadAtSpawn(name));
    BspWorld &world = *static_cast<CSR_RenderItem *>(render_.Items[0])->World;
    Draw();
    for (float yaw : {0.0f, static_cast<float>(M_PI)}) {
        world.Placements[1].Rotation.y = yaw;
        render_.MapDrawFrame.Joining = false;
        const std::vector<D3DCOLOR> unbatched = Draw();
        const int32_t unbatchedCalls = render_.MapStats.DrawCalls;
        render_.MapDrawFrame.Joining = true;
        const std::vector<D3DCOLOR> batched = Draw();
        ASSERT_EQ(batched.size(), unbatched.size());
        size_t differing = 0, first = batched.size();
        for (size_t i = 0; i < batched.size(); ++i)
            if (batched[i] != unbatched[i] && differing++ == 0)
                first = i;
        EXPECT_EQ(differing, 0u) << name << " yaw " << yaw << ": first at x " << first % width_ << " y "
                                 << first / width_;
        EXPECT_LT(render_.MapStats.DrawCalls, unbatchedCalls) << name << " yaw " << yaw;
        DumpFrame(name + (yaw > 0 ? "-back" : "") + "-640.bmp");
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, OpenArenaBatching, testing::ValuesIn(oa::PackageMaps(oa::kMapPackage)),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Maps, OpenArenaFrame, testing::ValuesIn(oa::PackageMaps(oa::kMapPackage)),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
