// Area loading and queries on a real OpenArena map: the load of one area file, the point-area
// descent and the box trace that actor movement runs every step.
#include "AreaWorld.h"
#include "MapMemory.h"
#include "map_testing/OpenArenaFixture.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const char *kMap = "ctf_compromise"; // the largest area file of the packages

struct LoadedMap {
    oa::StyleTree tree;
    AreaWorld world;
    std::string path;
    bool ok = false;

    LoadedMap() {
        path = tree.BspFolder() + "/maps/" + kMap + ".aas";
        CreateHunk();
        ok = tree.Extract(std::string("maps/") + kMap + ".aas") &&
             world.LoadAreaFile(path.c_str()) == AREA_LOAD_OK;
    }
};

LoadedMap &Map() {
    static LoadedMap map;
    return map;
}

void BM_LoadAreaFile(benchmark::State &state) {
    LoadedMap &map = Map();
    if (!map.ok) {
        state.SkipWithError("area file not available");
        return;
    }
    AreaWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        CreateHunk();
        state.ResumeTiming();
        benchmark::DoNotOptimize(world.LoadAreaFile(map.path.c_str()));
    }
    // Leave a hunk with the shared world's data for the other benchmarks.
    CreateHunk();
    map.world.LoadAreaFile(map.path.c_str());
}
BENCHMARK(BM_LoadAreaFile)->Unit(benchmark::kMillisecond);

void BM_FindPointArea(benchmark::State &state) {
    LoadedMap &map = Map();
    if (!map.ok) {
        state.SkipWithError("area file not available");
        return;
    }
    const AreaWorld &w = map.world;
    int32_t a = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindPointArea(w, w.areas.data[a].center));
        a = a + 1 < w.areas.count ? a + 1 : 1;
    }
}
BENCHMARK(BM_FindPointArea);

void BM_TraceAreaBox(benchmark::State &state) {
    LoadedMap &map = Map();
    if (!map.ok) {
        state.SkipWithError("area file not available");
        return;
    }
    const AreaWorld &w = map.world;
    int32_t a = 1;
    for (auto _ : state) {
        const float *start = w.areas.data[a].center;
        const float end[3] = {start[0] + 64.0f, start[1] + 32.0f, start[2] - 48.0f};
        benchmark::DoNotOptimize(TraceAreaBox(w, start, end, PRESENCE_NORMAL));
        a = a + 1 < w.areas.count ? a + 1 : 1;
    }
}
BENCHMARK(BM_TraceAreaBox);

} // namespace
