// Loading the largest OpenArena 0.8.5 map: plain, with the style's shader scripts, and the cost of
// only reading the same bytes from disk, side by side.
#include "BspWorld.h"
#include "MapEntity.h"
#include "MapMemory.h"
#include "OpenArenaFixture.h"

#include <base/strings.h>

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
        for (const std::string& map : oa::PackageMaps(oa::kMapPackage)) {
            std::string data;
            if (oa::ReadEntry("maps/" + map + ".bsp", data) && data.size() > bytes) {
                bytes = data.size();
                name = map;
            }
        }
        tree.Extract("maps/" + name + ".bsp");
        tree.Extract("maps/" + name + ".aas");
        tree.ExtractAll("scripts/", ".shader");
        path = sc::Utf8ToWide(tree.BspFolder() + "/maps/" + name + ".bsp");
    }
};

LargestMap& Map() {
    static LargestMap map;
    return map;
}

void LoadMap(benchmark::State& state, bool scripts) {
    LargestMap& map = Map();
    for (auto _ : state) {
        BspWorld world;
        ConstructBspWorld(world, nullptr, scripts);
        bool ok = LoadBspWorld(world, map.path, CString(L"oa"), scripts);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the map did not load");
        DestroyBspWorld(world);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * map.bytes));
    state.SetLabel(map.name);
}

void BM_LoadLargestMap(benchmark::State& state) { LoadMap(state, false); }
void BM_LoadLargestMapWithShaderScripts(benchmark::State& state) { LoadMap(state, true); }

// The floor: the file's bytes read into memory once.
void BM_ReadLargestMapBytes(benchmark::State& state) {
    LargestMap& map = Map();
    std::string native = sc::WideToUtf8(map.path);
    std::vector<char> buffer(map.bytes);
    for (auto _ : state) {
        FILE* f = std::fopen(native.c_str(), "rb");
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

} // namespace
