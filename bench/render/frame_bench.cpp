// One play-mode frame of the largest OpenArena map (by surfaces) at 640 x 480 on the headless
// device, drawn by the renderer from the map's first spawn point, against the same visible
// triangles drawn with one plain draw per (shader, lightmap) pair through the same shader pair.
// Each frame ends with a read-back of the back buffer, so that the time is the GPU's too.
#include "CSR_CharacterRender.h"
#include "../alternating_runs.h"
#include "d3d9_testing/headless_device.h"
#include "map_testing/OpenArenaFixture.h"
#include "RampTextures.h"
#include "base/strings.h"
#include "d3dx/d3dx9.h"
#include "map/BezierPatch.h"
#include "map/BspWorld.h"
#include "map/MapDevice.h"
#include "map/WorldDrawing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {

// Loads one map once and times two ways of drawing what is visible from its spawn point. The
// scene's constructor extracts the files, sets up the renderer, loads and places the world, marks
// the visible surfaces and then builds the baseline's index buffers from those marks, so that
// order matters. All benchmarks share this one scene and its device, and skip themselves if the
// setup did not reach its end. Two of them time a single path after an untimed first frame; the
// third alternates both paths.
const char *kMap = "ctf_inyard"; // the most surfaces of the package

struct Scene {
    oa::StyleTree tree;
    // Declared before the renderer, so it is destroyed after it and the device outlives the
    // renderer that uses it.
    sc::test::HeadlessDevice headless{640, 480, true};
    IDirect3DDevice9 *device = nullptr;
    CSR_CharacterRender render{nullptr, nullptr};
    BspWorld *world = nullptr;
    // Set as the last step of the constructor; an early return leaves it false, and the other
    // members may then be null or half set up.
    bool ok = false;
    // The baseline: one index buffer and one draw per (shader, lightmap) pair of visible surfaces.
    struct Group {
        int32_t shader, lightmap;
        IDirect3DIndexBuffer9 *indexes = nullptr;
        UINT triangles = 0;
    };
    std::vector<Group> groups;
    // Distinct (shader, lightmap) pairs among the visible surfaces, patches included. It can
    // exceed the number of groups, since a pair used by patches alone gets no group.
    size_t pairs = 0;

    // A constructor cannot return a status, so failures return early and show up as ok being
    // false.
    Scene() {
        std::string bsp;
        if (!oa::ReadEntry(std::string("maps/") + kMap + ".bsp", bsp) ||
            !tree.Write(std::string("maps/") + kMap + ".bsp", bsp))
            return;
        tree.ExtractAll("scripts/", ".shader");
        // The image names come from the map data itself, so the textures are in the tree before
        // the world is loaded from it.
        tree.ExtractImages(oa::MapImageStems(bsp));
        device = headless.Get();
        if (!device)
            return;
        render.Device = device;
        render.WindowWidth = 640;
        render.WindowHeight = 480;
        if (render.CreateShaders() != 0)
            return;
        render.FlatRamp = CreateRampTexture(device, RAMP_FLAT);
        render.ClearColour = 0;
        render.SetupCamera();
        world = new BspWorld;
        ConstructBspWorld(*world, device, true);
        // The item holds the same world pointer that the baseline draws from, so the loading and
        // placement below apply to both paths.
        auto *back = new CSR_RenderItem;
        back->Kind = L"Back";
        back->Format = MapFormat::BspVer3;
        back->World = world;
        render.Items.Add(back);
        // The spawn point is parsed from the entity text, which is there only after loading; the
        // order of the two tests below matters.
        float spawn[3];
        if (!LoadBspWorld(*world, sc::Utf8ToWide(tree.BspFolder() + "/maps/" + kMap + ".bsp"), CString(L"oa"),
                          true) ||
            !oa::SpawnPoint(world->EntityText, spawn))
            return;
        world->Placements[0] = TransformKey{};
        world->Placements[0].Rotation = D3DXVECTOR3(-static_cast<float>(M_PI) / 2, 0, 0);
        // Together with the quarter turn this brings the eye to a fixed spot. If the turn is
        // applied before the shift, the map point (x, y, z + 16) above the spawn becomes (x, z +
        // 16, -y) and then lands at (0, 0, -100).
        world->Placements[0].Position = D3DXVECTOR3(-spawn[0], -spawn[2] - 16, spawn[1] - 100);
        world->Placements[1] = TransformKey{};
        // The same 16 units above the spawn as in the placement, so that visibility is worked out
        // for the point the picture is placed around.
        const float eye[3] = {spawn[0], spawn[1], spawn[2] + 16};
        MarkVisibleSurfaces(*world, eye);
        render.PlayClock = 1.0f;
        BuildGroups();
        ok = true;
    }

    // One bit per surface, 32 to a word: surface 70 is bit 6 of word 2. The marks must have been
    // made for this world before the call.
    bool Visible(int32_t s) const {
        return (world->SurfaceDrawnBits[static_cast<size_t>(s) >> 5] >> (s & 31)) & 1u;
    }

    // Gathers the visible planar and triangle soup surfaces into one index list per pair and turns
    // each list into a buffer. It reads the marks once, so the groups do not follow later changes
    // of visibility.
    void BuildGroups() {
        std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> byPair;
        std::set<std::pair<int32_t, int32_t>> all;
        for (size_t i = 0; i < world->Surfaces.size(); ++i) {
            const BspSurface &s = world->Surfaces[i];
            if (!Visible(static_cast<int32_t>(i)))
                continue;
            // Patches count as pairs but add no indexes, because DrawPlain draws them from their
            // own buffers.
            if (s.SurfaceType == MST_PATCH)
                all.insert({s.ShaderNum, s.LightmapNum});
            if (s.SurfaceType != MST_PLANAR && s.SurfaceType != MST_TRIANGLE_SOUP)
                continue;
            all.insert({s.ShaderNum, s.LightmapNum});
            auto &list = byPair[{s.ShaderNum, s.LightmapNum}];
            // Stored indexes are relative to the surface's first vertex. Adding it makes them
            // absolute, so surfaces can share a draw: index 2 of a surface starting at vertex 100
            // becomes 102.
            for (int32_t k = 0; k < s.NumIndexes; ++k)
                list.push_back(s.FirstVert + world->IndexCopy[static_cast<size_t>(s.FirstIndex + k)]);
        }
        pairs = all.size();
        for (auto &[pair, list] : byPair) {
            Group g{pair.first, pair.second};
            g.indexes = CreateMapIndexBuffer(device, list.data(), list.size());
            g.triangles = static_cast<UINT>(list.size() / 3);
            groups.push_back(g);
        }
    }

    // Locking a single pixel is enough to wait for the drawing. The back buffer reference must be
    // released here, as the call repeats for every frame.
    void Sync() {
        IDirect3DSurface9 *bb = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
        D3DLOCKED_RECT lr{};
        RECT one{0, 0, 1, 1};
        if (bb && SUCCEEDED(bb->LockRect(&lr, &one, D3DLOCK_READONLY)))
            bb->UnlockRect();
        if (bb)
            bb->Release();
    }

    // The same visible triangles, one draw per pair, with the shader pair and the pair's textures.
    void DrawPlain() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        D3DXMATRIX view, placement = BuildPlacementMatrix(world->Placements[0], world->Placements[1]);
        view = render.ViewMatrix * placement;
        const D3DXMATRIX wvp = view * render.ProjectionMatrix;
        // Constants, shaders and the ramp are set once ahead of the loop, so between groups just
        // two textures and the index buffer change.
        render.VertexConstants->SetMatrix(device, render.hWorldViewProjMatrix, &wvp);
        render.PixelConstants->SetInt(device, render.hAlphaBlend, 1);
        render.PixelConstants->SetInt(device, render.hModulateRatio1, 4);
        device->SetVertexShader(render.VertexShader);
        device->SetPixelShader(render.PixelShader);
        device->SetFVF(BSP_VERTEX_FVF);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        device->SetStreamSource(0, world->VertexBuffer, 0, sizeof(BspVertex));
        device->SetTexture(2, render.FlatRamp);
        device->BeginScene();
        for (const Group &g : groups) {
            // A number outside the array, such as a lightmap of -1, binds no texture instead of
            // reading out of bounds.
            auto texture = [](const CPtrArray &a, int32_t i) {
                return i >= 0 && i < a.GetSize() ? static_cast<IDirect3DTexture9 *>(a.GetAt(i)) : nullptr;
            };
            device->SetTexture(0, texture(world->ShaderTextures, g.shader));
            device->SetTexture(1, texture(world->LightmapTextures, g.lightmap));
            device->SetIndices(g.indexes);
            // The base vertex is 0 and the range covers the whole vertex array, since the indexes
            // are absolute and a group may reach any part of it.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
                                         static_cast<UINT>(world->VertexCopy.size()), 0, g.triangles);
        }
        // The key is the surface number, which is what Visible expects. A patch has its own vertex
        // and index buffers, so it takes a draw of its own.
        for (const auto &[s, patch] : world->Patches)
            if (Visible(s)) {
                device->SetStreamSource(0, patch->VertexBuffer, 0, sizeof(BspVertex));
                device->SetIndices(patch->IndexBuffer);
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(patch->VertexCount),
                                             0, static_cast<UINT>(patch->TriangleCount));
            }
        device->EndScene();
        // Unbinds the shader pair so that whatever draws next on the shared device does not
        // inherit it.
        device->SetPixelShader(nullptr);
        device->SetVertexShader(nullptr);
    }
};

// Built on the first call and kept, even if setup failed. Benchmarks call it before their timed
// loop, so loading the map is not measured.
Scene &TheScene() {
    static Scene scene;
    return scene;
}

// Sorts the caller's samples in place and picks by position: of 200 samples the median is index
// 100 and the 99th percentile index 198. With 10 samples the latter is index 9, the slowest.
// Without samples no counters are set.
void Report(benchmark::State &state, std::vector<double> &ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_RendererFrame(benchmark::State &state) {
    Scene &scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("map or device not available");
        return;
    }
    // An untimed frame first, so that programs linked on first use stay out of the samples.
    scene.render.RenderFrame(true, -1, 1);
    scene.Sync();
    const uint64_t programs = sc::ProgramsLinked(scene.device);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.render.RenderFrame(true, -1, 1);
        scene.Sync();
        // The clock is read before the sample is stored, so growth of the vector does not enter
        // the sample.
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, ms);
    // Programs linked during the timed frames; 0 means that the untimed frame had already linked
    // all that was needed.
    state.counters["programs_after_first_frame"] =
        static_cast<double>(sc::ProgramsLinked(scene.device) - programs);
    state.counters["draw_calls"] = scene.render.MapStats.DrawCalls;
    state.counters["distinct_pairs"] = static_cast<double>(scene.pairs);
    // Reports 0 when no pair is visible, which avoids dividing by zero.
    state.counters["calls_per_pair"] =
        scene.pairs ? scene.render.MapStats.DrawCalls / static_cast<double>(scene.pairs) : 0.0;
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPerMaterialFrame(benchmark::State &state) {
    Scene &scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("map or device not available");
        return;
    }
    scene.DrawPlain();
    scene.Sync();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.DrawPlain();
        scene.Sync();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, ms);
    state.counters["draw_calls"] = static_cast<double>(scene.groups.size());
}
BENCHMARK(BM_PlainPerMaterialFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both frames in turn, in alternating runs of 16, so that drift does not enter their ratio.
void BM_FrameAgainstPlain(benchmark::State &state) {
    Scene &scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("map or device not available");
        return;
    }
    // Both lambdas end with Sync, so neither path leaves unfinished GPU work to be charged to the
    // other.
    AlternatingRuns(
        state, 16, "frame",
        [&scene] {
            scene.render.RenderFrame(true, -1, 1);
            scene.Sync();
        },
        "plain",
        [&scene] {
            scene.DrawPlain();
            scene.Sync();
        });
}
BENCHMARK(BM_FrameAgainstPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
