// Area-file reader: loads the input through an in-memory import table, then runs the queries
// over the loaded data with points taken from it.
#include "AreaWorld.h"
#include "MapMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Serves the fuzz input as a single in-memory file whose buffer, size, position and open flag are
// shared by the four callbacks. Each run points these globals at its input before the world loads
// through the callbacks. It then traps if the file is still open, if a refused load left data
// behind, or if a query returns an index or count out of range.
const uint8_t *g_data = nullptr;
size_t g_size = 0;
size_t g_position = 0;
bool g_open = false;

int32_t MemoryOpen(const char *, int32_t *handle, int32_t) {
    g_position = 0;
    g_open = true;
    *handle = 1;
    return static_cast<int32_t>(g_size);
}

int32_t MemoryRead(void *buffer, int32_t length, int32_t) {
    // Cannot wrap, because reads and seeks both keep g_position at or below g_size.
    const size_t left = g_size - g_position;
    // A negative length reads nothing, and a long one is cut: asking for 16 bytes with 10 left
    // copies and returns 10.
    const size_t n =
        length < 0 ? 0 : (static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left);
    std::memcpy(buffer, g_data + g_position, n);
    g_position += n;
    return static_cast<int32_t>(n);
}

int32_t MemorySeek(int32_t, int32_t offset, int32_t origin) {
    // Origin 1 counts from the end, 2 from the start, and other values from the current position.
    // The 64-bit sum cannot overflow, and a refused seek leaves the position as it was.
    const int64_t base = origin == 1   ? static_cast<int64_t>(g_size)
                         : origin == 2 ? 0
                                       : static_cast<int64_t>(g_position);
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(g_size))
        return -1;
    g_position = static_cast<size_t>(target);
    return 0;
}

void MemoryClose(int32_t) {
    g_open = false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The 16 MiB cap also keeps the size within the int32_t that MemoryOpen returns.
    if (size > (1u << 24))
        return 0;
    // Loads re-create the hunk now and then, as map loads do, so it never runs out.
    Hunk *hunk = GetHunk();
    if (!hunk->base || hunk->low.permanent + hunk->high.permanent > HUNK_SIZE / 2)
        CreateHunk();

    g_data = data;
    g_size = size;
    AreaWorld world;
    world.import.open = MemoryOpen;
    world.import.read = MemoryRead;
    world.import.seek = MemorySeek;
    world.import.close = MemoryClose;
    const int32_t code = world.LoadAreaFile("fuzz.aas");
    if (g_open)
        __builtin_trap(); // every return closes the file
    if (code != AREA_LOAD_OK) {
        if (world.loaded || world.nodes.data || world.planes.count)
            __builtin_trap(); // a failed load leaves the world cleared
        return 0;
    }

    const float fixed[][3] = {{0, 0, 0}, {100, -50, 20}, {-1000, 1000, -64}, {1e6f, 1e6f, 1e6f}};
    float points[8][3];
    int count = 0;
    for (const auto &p : fixed) {
        std::memcpy(points[count++], p, sizeof p);
    }
    // The stride spreads at most four area centers over the list, starting at area 1: 100 areas
    // give a step of 26 and pick 1, 27, 53 and 79.
    for (int32_t a = 1; a < world.areas.count && count < 8; a += 1 + world.areas.count / 4)
        std::memcpy(points[count++], world.areas.data[a].center, sizeof(float) * 3);

    int32_t areas[AREA_LINE_MAX_AREAS];
    float entry[AREA_LINE_MAX_AREAS][3];
    for (int i = 0; i < count; ++i) {
        const int32_t area = FindPointArea(world, points[i]);
        // With no area settings the bound becomes 1, so area 0 is still accepted.
        if (area < 0 || area >= world.areaSettings.count + (world.areaSettings.count == 0))
            __builtin_trap();
        // The modulo makes the last point trace back to the first.
        const float *next = points[(i + 1) % count];
        const AreaTrace t = TraceAreaBox(world, points[i], next, PRESENCE_NORMAL);
        if (t.planeNum < 0 || (world.planes.count > 0 && t.planeNum >= world.planes.count))
            __builtin_trap();
        const int32_t crossed = TraceAreaLine(world, points[i], next, areas, entry);
        if (crossed < 0 || crossed > AREA_LINE_MAX_AREAS)
            __builtin_trap();
        IsOnGround(world, points[i], PRESENCE_NORMAL | PRESENCE_CROUCH);
    }
    return 0;
}
