// The map engine's arenas: a main zone and a small zone of fixed size with first-fit blocks, and a
// two-ended hunk. They are process-wide, re-created by every map load and released whole when the
// map object is destroyed; none of them ever grows.
#pragma once

#include <cstdint>

constexpr int32_t ZONEID = 0x1D4A11;
constexpr int32_t MAIN_ZONE_SIZE = 0x1000000; // 16 MB
constexpr int32_t SMALL_ZONE_SIZE = 0x80000;  // 512 KB
constexpr int32_t HUNK_SIZE = 0x3800000;      // 56 MB
// A free block that would keep more than this many spare bytes is split.
constexpr int32_t ZONE_MIN_FRAGMENT = 64;

// Block tags.
enum ZoneTag : int32_t {
    TAG_FREE = 0,
    TAG_SENTINEL = 1,
    TAG_GENERAL = 2, // handed out by Z_Malloc
    TAG_SMALL = 4,   // a block of the small zone
    TAG_STATIC = 5,  // never freed
};

// Header of every zone block: five 32-bit words. The links are byte offsets from the start of
// the zone's own record, so the header keeps its five-word size on 64-bit builds. Blocks are
// 4-byte aligned: zone memory holds 32-bit data.
struct ZoneBlock {
    int32_t size; // whole block: header, caller's bytes, trailing marker
    int32_t tag;
    int32_t next;
    int32_t prev;
    int32_t id; // ZONEID
};
static_assert(sizeof(ZoneBlock) == 20);

// Head of a zone; its blocks follow it contiguously and form a circular list through `blocklist`.
struct Zone {
    int32_t size;        // total bytes, this record included
    int32_t used;        // bytes handed out, block headers included
    ZoneBlock blocklist; // sentinel: size 0, tag 1, id 0
    int32_t rover;       // offset of the block where the next search begins

    ZoneBlock *Block(int32_t offset) {
        return reinterpret_cast<ZoneBlock *>(reinterpret_cast<char *>(this) + offset);
    }
    int32_t OffsetOf(const ZoneBlock *block) const {
        return static_cast<int32_t>(reinterpret_cast<const char *>(block) -
                                    reinterpret_cast<const char *>(this));
    }
    ZoneBlock *Sentinel() { return &blocklist; }
    ZoneBlock *Rover() { return Block(rover); }
};

// Counters of one end of the hunk.
struct HunkEnd {
    int32_t mark;
    int32_t permanent;
    int32_t temp;
    int32_t tempHighwater;
};

struct Hunk {
    char *raw = nullptr;  // the block as obtained (31 spare bytes)
    char *base = nullptr; // raw rounded up to a multiple of 32
    int32_t total = 0;
    HunkEnd low{};
    HunkEnd high{};
    HunkEnd *permanent = nullptr; // the end that takes permanent allocations
    HunkEnd *temp = nullptr;      // the end that takes temporary ones
};

// The sizes the arenas are made with: the fixed sizes above, unless a program that makes a great
// many small loads (a fuzzer) asks for smaller ones. Sizes below MIN_ARENA_SIZE give the fixed size.
constexpr int32_t MIN_ARENA_SIZE = 0x10000;
struct MapArenaSizes {
    int32_t MainZone = MAIN_ZONE_SIZE;
    int32_t SmallZone = SMALL_ZONE_SIZE;
    int32_t Hunk = HUNK_SIZE;
};
// Takes effect at the next creation of each arena.
void SetMapArenaSizes(const MapArenaSizes &sizes);
MapArenaSizes GetMapArenaSizes();

// Free the previous zone, if any, and make it afresh; on failure the zone stays absent.
void CreateSmallZone();
void CreateMainZone();
// Free the previous hunk and make a fresh zeroed one (56 MB); on failure the hunk stays absent.
void CreateHunk();

// Release the arenas (the map object's destruction); each stays absent until created again.
void ReleaseSmallZone();
void ReleaseMainZone();
void ReleaseHunk();
// All three at once; tests call this to start from a clean process state.
void ReleaseMapArenas();

// At least `size` bytes from the main zone, not cleared, or null.
void *Z_Malloc(int32_t size);
// Returns a block to its zone; bad pointers are reported and left alone.
void Z_Free(void *pointer);
// `size` bytes rounded up to a multiple of 32, zero-filled, or null.
void *Hunk_Alloc(int32_t size);

// Counts every creation and release of the hunk, so that data placed in it can tell whether the
// hunk that holds it still exists.
uint32_t HunkGeneration();

// The arenas as they stand (null when absent), for the map code and its tests.
Zone *GetMainZone();
Zone *GetSmallZone();
Hunk *GetHunk();
