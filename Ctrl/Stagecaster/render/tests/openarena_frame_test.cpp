// Every map of the OpenArena 0.8.5 package drawn by the renderer from its first deathmatch spawn
// point, in play mode with its shader scripts and sky: a picture of more than one colour, the
// same picture twice, and nothing left on the device afterwards.
#include "CSR_CharacterRender.h"
#include "OpenArenaFixture.h"
#include "RampTextures.h"
#include "base/strings.h"
#include "d3dx/d3dx9.h"
#include "device_fixture.h"
#include "map/BspWorld.h"
#include "map/MapEntity.h"
#include "map/MapMemory.h"
#include "map/WorldDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The origin of the first deathmatch spawn point of an entity text (maps without one: their
// first start or team spawn point).
bool SpawnPoint(const std::string &entities, float out[3]) {
    size_t at = std::string::npos;
    for (const char *kind : {"\"info_player_deathmatch\"", "\"info_player_start\"", "\"team_CTF_redspawn\"",
                             "\"team_CTF_redplayer\""})
        if ((at = entities.find(kind)) != std::string::npos)
            break;
    if (at == std::string::npos)
        return false;
    size_t open = entities.rfind('{', at), close = entities.find('}', at);
    std::string block = entities.substr(open, close - open);
    size_t key = block.find("\"origin\"");
    if (key == std::string::npos)
        return false;
    size_t q = block.find('"', key + 8);
    std::istringstream in(block.substr(q + 1));
    return static_cast<bool>(in >> out[0] >> out[1] >> out[2]);
}

class OpenArenaFrame : public sc::test::DeviceTest, public testing::WithParamInterface<std::string> {
protected:
    static constexpr UINT kSize = 64;
};

TEST_P(OpenArenaFrame, DrawsFromTheFirstSpawnPointTheSameFrameTwice) {
    const std::string name = GetParam();
    oa::StyleTree tree;
    std::string bsp;
    ASSERT_TRUE(oa::ReadEntry("maps/" + name + ".bsp", bsp));
    ASSERT_TRUE(tree.Write("maps/" + name + ".bsp", bsp));
    ASSERT_GT(tree.ExtractAll("scripts/", ".shader"), 50);
    tree.ExtractImages(oa::MapImageStems(bsp));

    CSR_CharacterRender render(nullptr, nullptr);
    // Whatever the test's outcome, nothing stays on the device (the fixture checks it).
    struct Cleanup {
        IDirect3DDevice9 *device;
        CSR_CharacterRender &render;
        ~Cleanup() {
            for (DWORD stage = 0; stage < 8; ++stage)
                device->SetTexture(stage, nullptr);
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
            device->SetPixelShader(nullptr);
            device->SetVertexShader(nullptr);
            device->SetVertexDeclaration(nullptr);
            render.ClearScene();
            render.ReleaseShaders();
            render.Device = nullptr;
            ReleaseHunk();
            ReleaseMainZone();
            ReleaseSmallZone();
        }
    } cleanup{device_, render};
    render.Device = device_;
    render.WindowWidth = kWidth;
    render.WindowHeight = kHeight;
    ASSERT_EQ(render.CreateShaders(), 0);
    render.FlatRamp = CreateRampTexture(device_, RAMP_FLAT);
    render.ClearColour = 0;
    render.SetupCamera();

    auto *world = new BspWorld;
    ConstructBspWorld(*world, device_, true);
    auto *back = new CSR_RenderItem;
    back->Kind = L"Back";
    back->Format = L"BSP_VER3";
    back->World = world;
    render.Items.Add(back);
    ASSERT_TRUE(LoadBspWorld(*world, sc::Utf8ToWide(tree.BspFolder() + "/maps/" + name + ".bsp"),
                             CString(L"oa"), true));
    float spawn[3];
    ASSERT_TRUE(SpawnPoint(world->EntityText, spawn)) << name;
    // The map turned upright (its z up becomes the scene's y) and moved so that the spawn point
    // is the eye of the camera, which looks along the map's -y.
    world->Placements[0] = TransformKey{};
    world->Placements[0].Rotation = D3DXVECTOR3(-static_cast<float>(M_PI) / 2, 0, 0);
    world->Placements[0].Position = D3DXVECTOR3(-spawn[0], -spawn[2] - 16, spawn[1] - 100);
    world->Placements[1] = TransformKey{};
    const float eye[3] = {spawn[0], spawn[1], spawn[2] + 16};
    MarkVisibleSurfaces(*world, eye);

    render.PlayClock = 1.0f;
    render.RenderFrame(true, -1, 1);
    const std::vector<D3DCOLOR> first = BackBuffer();
    EXPECT_GT(render.MapStats.DrawCalls, 0) << name;
    // Draw calls stay near the distinct (shader, lightmap) pairs: one call a surface and stage.
    size_t colours = 0;
    for (D3DCOLOR c : first)
        colours += (c & 0xFFFFFF) != (first[0] & 0xFFFFFF);
    EXPECT_GT(colours, first.size() / 20) << name << ": the frame is (almost) one colour";
    render.RenderFrame(true, -1, 1);
    EXPECT_EQ(BackBuffer(), first) << name << ": two frames differ";
    if (const char *dump = std::getenv("SC_FRAME_DUMP")) {
        IDirect3DSurface9 *bb = nullptr;
        device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
        D3DXSaveSurfaceToFileW(sc::Utf8ToWide(std::string(dump) + "/" + name + ".bmp").c_str(), D3DXIFF_BMP,
                               bb, nullptr, nullptr);
        bb->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, OpenArenaFrame, testing::ValuesIn(oa::PackageMaps(oa::kMapPackage)),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
