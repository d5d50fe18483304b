// Loading the largest OpenArena 0.8.5 map: without textures (no device), with the style's shader
// scripts (kept from the load before, and parsed at every load), with every texture and lightmap made on a
// headless device, and the cost of only reading the same bytes from disk, side by side. In a style tree of
// every packaged image, the load with textures next to decoding the map's own images alone; and the loads
// without a device again after the loads with one.
#include "BspWorld.h"
#include "MapDevice.h"
#include "MapEntity.h"
#include "MapMemory.h"
#include "map_testing/OpenArenaFixture.h"
#include "ShaderScriptCache.h"
#include "d3d9_testing/headless_device.h"

#include <base/strings.h>
#include <d3d9/d3d9.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

struct LargestMap {
    oa::StyleTree tree;
    std::string name;
    std::wstring path;
    uintmax_t bytes = 0;

    LargestMap() {
        std::string largest;
        for (const std::string &map : oa::PackageMaps(oa::kMapPackage)) {
            std::string data;
            if (oa::ReadEntry("maps/" + map + ".bsp", data) && data.size() > bytes) {
                bytes = data.size();
                name = map;
                largest.swap(data);
            }
        }
        tree.Extract("maps/" + name + ".bsp");
        tree.Extract("maps/" + name + ".aas");
        tree.ExtractAll("scripts/", ".shader");
        tree.ExtractImages(oa::MapImageStems(largest));
        path = sc::Utf8ToWide(tree.BspFolder() + "/maps/" + name + ".bsp");
    }
};

LargestMap &Map() {
    static LargestMap map;
    return map;
}

// The same map in a style tree that holds every image of the packages, as an installed style
// does: the scripts of the style name far more images than the map uses.
struct LargestMapFullStyle {
    oa::StyleTree tree;
    std::wstring path;
    std::vector<std::string> mapImages; // the files of the map's own images, in that tree

    LargestMapFullStyle() {
        const LargestMap &map = Map();
        std::string bsp;
        oa::ReadEntry("maps/" + map.name + ".bsp", bsp);
        tree.Write("maps/" + map.name + ".bsp", bsp);
        tree.ExtractAll("scripts/", ".shader");
        tree.ExtractAll("", ".jpg");
        tree.ExtractAll("", ".tga");
        path = sc::Utf8ToWide(tree.BspFolder() + "/maps/" + map.name + ".bsp");
        for (const std::string &stem : oa::MapImageStems(bsp))
            for (const char *ext : {".jpg", ".tga"}) {
                const std::string file = tree.BspFolder() + "/" + stem + ext;
                if (std::filesystem::exists(file)) {
                    mapImages.push_back(file);
                    break;
                }
            }
    }
};

LargestMapFullStyle &FullStyle() {
    static LargestMapFullStyle map;
    return map;
}

void LoadMap(benchmark::State &state, bool scripts, IDirect3DDevice9 *device = nullptr,
             bool parseAgain = false) {
    LargestMap &map = Map();
    for (auto _ : state) {
        if (parseAgain) {
            state.PauseTiming();
            ForgetKeptShaderScripts();
            state.ResumeTiming();
        }
        BspWorld world;
        ConstructBspWorld(world, device, scripts);
        bool ok = LoadBspWorld(world, map.path, CString(L"oa"), scripts);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the map did not load");
        DestroyBspWorld(world);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * map.bytes));
    state.SetLabel(map.name);
}

void BM_LoadLargestMap(benchmark::State &state) {
    LoadMap(state, false);
}
void BM_LoadLargestMapWithShaderScripts(benchmark::State &state) {
    LoadMap(state, true);
}
// The same with the style's scripts parsed at every load, as when no load of the style came before.
void BM_LoadLargestMapWithShaderScriptsParsedAgain(benchmark::State &state) {
    LoadMap(state, true, nullptr, true);
}
void BM_LoadLargestMapWithTextures(benchmark::State &state) {
    sc::test::HeadlessDevice device(64, 64, false);
    if (!device.Get()) {
        state.SkipWithError("no headless device");
        return;
    }
    LoadMap(state, true, device.Get());
}

void BM_LoadLargestMapWithTexturesFullStyle(benchmark::State &state) {
    sc::test::HeadlessDevice device(64, 64, false);
    LargestMapFullStyle &map = FullStyle();
    if (!device.Get()) {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state) {
        BspWorld world;
        ConstructBspWorld(world, device.Get(), true);
        bool ok = LoadBspWorld(world, map.path, CString(L"oa"), true);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the map did not load");
        DestroyBspWorld(world);
    }
    state.counters["map_images"] = static_cast<double>(map.mapImages.size());
}

// The floor of the loads with textures: a texture made from each of the map's own images.
void BM_DecodeMapImagesFullStyle(benchmark::State &state) {
    sc::test::HeadlessDevice device(64, 64, false);
    LargestMapFullStyle &map = FullStyle();
    if (!device.Get()) {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state)
        for (const std::string &file : map.mapImages)
            if (IDirect3DTexture9 *texture =
                    CreateMapImageTexture(device.Get(), CString(sc::Utf8ToWide(file).c_str())))
                texture->Release();
    state.counters["map_images"] = static_cast<double>(map.mapImages.size());
}

// The floor: the file's bytes read into memory once.
void BM_ReadLargestMapBytes(benchmark::State &state) {
    LargestMap &map = Map();
    std::string native = sc::WideToUtf8(map.path);
    std::vector<char> buffer(map.bytes);
    for (auto _ : state) {
        FILE *f = std::fopen(native.c_str(), "rb");
        size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * map.bytes));
    state.SetLabel(map.name);
}

BENCHMARK(BM_ReadLargestMapBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithShaderScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithShaderScriptsParsedAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithTextures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMapImagesFullStyle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithTexturesFullStyle)->Unit(benchmark::kMillisecond);
// The load without a device again, after the loads with one in the same process.
BENCHMARK(BM_LoadLargestMap)->Name("BM_LoadLargestMapAfterDeviceLoads")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithShaderScripts)
    ->Name("BM_LoadLargestMapWithShaderScriptsAfterDeviceLoads")
    ->Unit(benchmark::kMillisecond);

} // namespace
