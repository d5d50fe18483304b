// BSP map reader: loads the input as a map file, then runs the collision and entity queries over
// whatever the loader accepted.
#include "BspWorld.h"
#include "Collision.h"
#include "MapEntity.h"
#include "MapMemory.h"

#include <base/strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A private folder for the map file, removed when the fuzzer ends.
const std::string &MapPath() {
    static std::string path = [] {
        char dir[] = "/tmp/sc-bsp-fuzz.XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        static std::string folder = dir;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return folder + "/map.bsp";
    }();
    return path;
}

void Query(BspWorld &world) {
    static const float zero[3] = {0, 0, 0};
    float point[3] = {0, 0, 0};
    if (!world.VertexCopy.empty()) {
        for (int k = 0; k < 3; ++k)
            point[k] = world.VertexCopy[world.VertexCopy.size() / 2].Xyz[k];
    }
    PointContents(point, &world);
    float out[3], normal[3];
    for (const BspModel &model : world.Models) {
        BspTraceMove(world, model.Mins, model.Maxs, out, 4.0f);
        BspCollideAndSlide(normal, world, 2.0f, model.Maxs, model.Mins, out, zero);
    }
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    for (int32_t m = 0; m < static_cast<int32_t>(world.Models.size()) && m < 8; ++m) {
        TraceResult r;
        BoxTrace(r, zero, world.Collision, point, point, mins, maxs, m, zero);
    }
    FindTouchedEntity(world, point);
}

} // namespace

// Every load makes its arenas afresh; at their full 72 MB (or even at 1 MB, which the sanitizer
// maps and unmaps each time) that allocation, not the reader, takes most of each run. Only the
// area file uses the arenas and a fuzzed map has none, so the smallest arenas serve it.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    SetMapArenaSizes({MIN_ARENA_SIZE, MIN_ARENA_SIZE, MIN_ARENA_SIZE});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = MapPath();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    BspWorld world;
    ConstructBspWorld(world, nullptr, false);
    if (LoadBspWorld(world, sc::Utf8ToWide(path), CString(L"fuzz"), false))
        Query(world);
    DestroyBspWorld(world);
    return 0;
}
