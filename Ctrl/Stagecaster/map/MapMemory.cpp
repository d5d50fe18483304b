/*
 * Maps the arenas from the system, carves blocks out of them and unmaps them whole. Creating an
 * arena first releases the one before it, so pointers into the old one die with it, and allocation
 * gives null until a creation has succeeded. Zone blocks lie end to end and are linked in address
 * order, which lets Z_Free join a block with its free neighbours; the hunk has no such free, only
 * counters that grow from its two ends. All this state is global and no lock guards it.
 */
#include "MapMemory.h"

#include "MapCommon.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {

MapArenaSizes g_sizes;
Zone *g_mainZone = nullptr;
Zone *g_smallZone = nullptr;
Hunk g_hunk;
uint32_t g_hunkGeneration = 0;
// The bytes of each arena as mapped (the zone records and the hunk may be changed by their users).
size_t g_mainZoneBytes = 0, g_smallZoneBytes = 0, g_hunkBytes = 0;

// Arenas are fresh zeroed pages from the system: only the pages a load touches cost anything,
// where a heap block given back and taken again would be cleared whole at every load.
void *MapArena(size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not a null pointer, and the callers test for null.
    return p == MAP_FAILED ? nullptr : p;
}

void UnmapArena(void *arena, size_t &bytes) {
    if (arena)
        munmap(arena, bytes);
    bytes = 0;
}

// The marker takes the last 4 bytes of the block, so block->size must be final before this runs.
void WriteTrailer(ZoneBlock *block) {
    int32_t id = ZONEID;
    std::memcpy(reinterpret_cast<char *>(block) + block->size - 4, &id, 4);
}

int32_t ReadTrailer(const ZoneBlock *block) {
    int32_t id;
    std::memcpy(&id, reinterpret_cast<const char *>(block) + block->size - 4, 4);
    return id;
}

// Makes a zone of `size` bytes: the record followed by one free block covering the rest.
Zone *NewZone(int32_t size, size_t &bytes) {
    auto *zone = static_cast<Zone *>(MapArena(static_cast<size_t>(size)));
    if (!zone)
        return nullptr;
    bytes = static_cast<size_t>(size);
    const int32_t first = static_cast<int32_t>(sizeof(Zone));
    zone->size = size;
    zone->used = 0;
    zone->blocklist.size = 0;
    // This tag differs from TAG_FREE, so a search passes over the sentinel and Z_Free never merges
    // the first or last block with it.
    zone->blocklist.tag = TAG_SENTINEL;
    zone->blocklist.id = 0;
    zone->blocklist.next = first;
    zone->blocklist.prev = first;
    zone->rover = first;
    ZoneBlock *block = zone->Block(first);
    block->size = size - first;
    block->tag = TAG_FREE;
    block->id = ZONEID;
    block->next = zone->OffsetOf(&zone->blocklist);
    block->prev = zone->OffsetOf(&zone->blocklist);
    return zone;
}

// Both role pointers point into g_hunk itself and are null after Hunk{} is assigned, so this must
// run before the first allocation.
void ResetHunkEnds() {
    g_hunk.low = HunkEnd{};
    g_hunk.high = HunkEnd{};
    g_hunk.permanent = &g_hunk.low;
    g_hunk.temp = &g_hunk.high;
}

// The ends exchange roles when the temp end is idle and has seen more temporary use.
void SwapHunkBanks() {
    HunkEnd *temp = g_hunk.temp;
    HunkEnd *perm = g_hunk.permanent;
    if (temp->temp != temp->permanent)
        return;
    // Each side is the end's temporary peak above its permanent bytes. With both peaks at 0 and 32
    // permanent bytes in the low end, 0 > -32 holds and the roles change.
    if (temp->tempHighwater - temp->permanent > perm->tempHighwater - perm->permanent) {
        g_hunk.temp = perm;
        g_hunk.permanent = temp;
    }
}

} // namespace

void SetMapArenaSizes(const MapArenaSizes &sizes) {
    // MIN_ARENA_SIZE is itself a multiple of 32, so rounding down never goes below it: 0x10005
    // becomes 0x10004 for a zone and 0x10000 for the hunk.
    auto pick = [](int32_t wanted, int32_t standard) { return wanted >= MIN_ARENA_SIZE ? wanted : standard; };
    // Zone blocks are 4-byte aligned.
    g_sizes.MainZone = pick(sizes.MainZone, MAIN_ZONE_SIZE) & ~3;
    g_sizes.SmallZone = pick(sizes.SmallZone, SMALL_ZONE_SIZE) & ~3;
    // The hunk hands out multiples of 32 bytes from both ends.
    g_sizes.Hunk = pick(sizes.Hunk, HUNK_SIZE) & ~31;
}

MapArenaSizes GetMapArenaSizes() {
    return g_sizes;
}

Zone *GetMainZone() {
    return g_mainZone;
}
Zone *GetSmallZone() {
    return g_smallZone;
}
Hunk *GetHunk() {
    return &g_hunk;
}
uint32_t HunkGeneration() {
    return g_hunkGeneration;
}

void CreateSmallZone() {
    ReleaseSmallZone();
    g_smallZone = NewZone(g_sizes.SmallZone, g_smallZoneBytes);
    if (!g_smallZone)
        DiagnosticOutput("Small zone data failed to allocate %1.1f megs",
                         static_cast<double>(g_sizes.SmallZone) / (1024 * 1024));
}

void CreateMainZone() {
    ReleaseMainZone();
    g_mainZone = NewZone(g_sizes.MainZone, g_mainZoneBytes);
    if (!g_mainZone)
        DiagnosticOutput("Zone data failed to allocate %i megs", g_sizes.MainZone / (1024 * 1024));
}

void CreateHunk() {
    ReleaseHunk();
    // ReleaseHunk has already counted once, so a creation raises the generation by two, even when
    // the mapping then fails.
    ++g_hunkGeneration;
    g_hunk.total = g_sizes.Hunk;
    g_hunk.raw = static_cast<char *>(MapArena(static_cast<size_t>(g_sizes.Hunk) + 31));
    if (!g_hunk.raw)
        return;
    g_hunkBytes = static_cast<size_t>(g_sizes.Hunk) + 31;
    auto address = reinterpret_cast<uintptr_t>(g_hunk.raw);
    // An address ending in 8 (mod 32) moves up by 24, an aligned one by 0; the 31 spare bytes
    // cover the largest move.
    g_hunk.base = g_hunk.raw + ((32 - (address & 31)) & 31);
    ResetHunkEnds();
}

void ReleaseSmallZone() {
    UnmapArena(g_smallZone, g_smallZoneBytes);
    g_smallZone = nullptr;
}

void ReleaseMainZone() {
    UnmapArena(g_mainZone, g_mainZoneBytes);
    g_mainZone = nullptr;
}

void ReleaseHunk() {
    UnmapArena(g_hunk.raw, g_hunkBytes);
    g_hunk = Hunk{};
    ++g_hunkGeneration;
}

void ReleaseMapArenas() {
    ReleaseSmallZone();
    ReleaseMainZone();
    ReleaseHunk();
}

void *Z_Malloc(int32_t size) {
    Zone *zone = g_mainZone;
    // Header, caller's bytes and trailing marker, rounded up to 4; computed wide so that a huge
    // request fails instead of wrapping.
    int64_t wanted =
        (static_cast<int64_t>(size) + static_cast<int64_t>(sizeof(ZoneBlock)) + 4 + 3) & ~int64_t{3};
    // A size of 10 gives 10 + 20 + 4 + 3 = 37, cut to 36. The bound by zone->size also makes the
    // narrowing below lossless.
    if (!zone || size < 0 || wanted > zone->size) {
        DiagnosticOutput("Z_Malloc: failed on allocation of %i bytes from the %s zone",
                         static_cast<int>(wanted > INT32_MAX ? INT32_MAX : wanted), "main");
        return nullptr;
    }
    const int32_t blockSize = static_cast<int32_t>(wanted);

    ZoneBlock *block = zone->Rover();
    // The search goes once round the circle from the rover and gives up after testing the block
    // just before it.
    ZoneBlock *last = zone->Block(block->prev);
    for (;;) {
        if (block->tag == TAG_FREE && block->size >= blockSize)
            break;
        if (block == last) {
            DiagnosticOutput("Z_Malloc: failed on allocation of %i bytes from the %s zone", blockSize,
                             "main");
            return nullptr;
        }
        block = zone->Block(block->next);
    }

    const int32_t extra = block->size - blockSize;
    // A 100-byte free block asked for 36 leaves 64, which is not more than the limit, so it is
    // handed out whole. The remainder must take over block->next before that link is overwritten.
    if (extra > ZONE_MIN_FRAGMENT) {
        auto *rest = reinterpret_cast<ZoneBlock *>(reinterpret_cast<char *>(block) + blockSize);
        rest->size = extra;
        rest->tag = TAG_FREE;
        rest->id = ZONEID;
        rest->prev = zone->OffsetOf(block);
        rest->next = block->next;
        zone->Block(rest->next)->prev = zone->OffsetOf(rest);
        block->next = zone->OffsetOf(rest);
        block->size = blockSize;
    }

    block->tag = TAG_GENERAL;
    block->id = ZONEID;
    // Written after any split, so the marker sits at the end of the block as it was really handed
    // out.
    WriteTrailer(block);
    zone->rover = block->next;
    zone->used += block->size;
    return reinterpret_cast<char *>(block) + sizeof(ZoneBlock);
}

void Z_Free(void *pointer) {
    if (!pointer) {
        DiagnosticOutput("Z_Free: NULL pointer");
        return;
    }
    auto *block = reinterpret_cast<ZoneBlock *>(static_cast<char *>(pointer) - sizeof(ZoneBlock));
    if (block->id != ZONEID) {
        DiagnosticOutput("Z_Free: freed a pointer without ZONEID");
        return;
    }
    if (block->tag == TAG_FREE) {
        DiagnosticOutput("Z_Free: freed a freed pointer");
        return;
    }
    if (block->tag == TAG_STATIC)
        return;
    // Damage is only reported and the block is still freed. The check has to come before the fill
    // below, which overwrites the marker.
    if (ReadTrailer(block) != ZONEID)
        DiagnosticOutput("Z_Free: memory block wrote past end");

    Zone *zone = block->tag == TAG_SMALL ? g_smallZone : g_mainZone;
    if (!zone)
        return;
    zone->used -= block->size;
    std::memset(pointer, 0xAA, static_cast<size_t>(block->size) - sizeof(ZoneBlock));
    // Set before merging, so that a header absorbed into its neighbour still reads as free if the
    // same pointer is freed again before the memory is reused.
    block->tag = TAG_FREE;

    ZoneBlock *prev = zone->Block(block->prev);
    if (prev->tag == TAG_FREE) {
        prev->size += block->size;
        prev->next = block->next;
        zone->Block(prev->next)->prev = zone->OffsetOf(prev);
        if (zone->rover == zone->OffsetOf(block))
            zone->rover = zone->OffsetOf(prev);
        block = prev;
    }
    zone->rover = zone->OffsetOf(block);

    // After a merge backwards, block is the merged one, so free space on both sides ends up as a
    // single block.
    ZoneBlock *next = zone->Block(block->next);
    if (next->tag == TAG_FREE) {
        block->size += next->size;
        block->next = next->next;
        zone->Block(block->next)->prev = zone->OffsetOf(block);
        if (zone->rover == zone->OffsetOf(next))
            zone->rover = zone->OffsetOf(block);
    }
}

void *Hunk_Alloc(int32_t size) {
    if (!g_hunk.base) {
        DiagnosticOutput("Hunk_Alloc failed on %i", size);
        return nullptr;
    }
    // Roles can change only while the low end is the permanent one; once the high end has taken
    // over, this call does not switch back.
    if (g_hunk.temp->temp == g_hunk.temp->permanent && g_hunk.permanent != &g_hunk.high)
        SwapHunkBanks();

    // 33 bytes become 64. The test below adds the temp counters of both ends, which include their
    // permanent bytes.
    const int64_t rounded = (static_cast<int64_t>(size) + 31) & ~int64_t{31};
    if (size < 0 || g_hunk.low.temp + g_hunk.high.temp + rounded > g_hunk.total) {
        DiagnosticOutput("Hunk_Alloc failed on %i",
                         static_cast<int>(rounded > INT32_MAX ? INT32_MAX : rounded));
        return nullptr;
    }
    const int32_t bytes = static_cast<int32_t>(rounded);

    char *block;
    if (g_hunk.permanent == &g_hunk.low) {
        block = g_hunk.base + g_hunk.low.permanent;
        g_hunk.low.permanent += bytes;
    } else {
        // The high end grows downwards, so its counter moves first and the block starts at the new
        // edge.
        g_hunk.high.permanent += bytes;
        block = g_hunk.base + g_hunk.total - g_hunk.high.permanent;
    }
    // Without this the space test above would miss the bytes just handed out.
    g_hunk.permanent->temp = g_hunk.permanent->permanent;
    std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
}
