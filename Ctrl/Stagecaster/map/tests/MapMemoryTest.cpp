/*
 * Exercises the two process-wide arenas behind the map code: the zone, a linked list of blocks
 * that can be freed singly, and the hunk, which is consumed from both ends and emptied only as a
 * whole. Each test creates the arenas it needs, allocates through the global functions and then
 * reads the arena's own records to check sizes, tags and counters. Pointers from the Get functions
 * are fetched again after an arena is recreated. The last fixture changes the configured arena
 * sizes, which later Create calls pick up, and has to put them back.
 */
#include "MapTestSupport.h"

#include <cstring>
#include <vector>

namespace {

class ZoneTest : public MapStateTest {
protected:
    void SetUp() override {
        MapStateTest::SetUp();
        CreateMainZone();
        zone = GetMainZone();
        ASSERT_NE(zone, nullptr);
    }

    // Steps back from a payload pointer to the block header that lies directly in front of it.
    // Valid only for pointers that Z_Malloc returned.
    ZoneBlock *HeaderOf(void *p) {
        return reinterpret_cast<ZoneBlock *>(static_cast<char *>(p) - sizeof(ZoneBlock));
    }

    // The block list as (size, tag) pairs, sentinel excluded, after checking that its links agree.
    std::vector<std::pair<int32_t, int32_t>> Blocks() {
        // Walks the list once from the sentinel round to the sentinel again. Block() turns a
        // stored link into a pointer. The walk also proves that the blocks tile the zone: each one
        // starts where its predecessor ends, and the sizes add up to the zone less its own record.
        std::vector<std::pair<int32_t, int32_t>> out;
        int32_t total = 0;
        ZoneBlock *sentinel = zone->Sentinel();
        for (ZoneBlock *b = zone->Block(sentinel->next); b != sentinel; b = zone->Block(b->next)) {
            EXPECT_EQ(zone->Block(zone->Block(b->next)->prev), b);
            EXPECT_EQ(b->id, ZONEID);
            // The first block has the sentinel as its predecessor, and the sentinel's size is 0,
            // so adjacency is checked from the second block on.
            if (b != zone->Block(sentinel->next)) {
                ZoneBlock *prev = zone->Block(b->prev);
                EXPECT_EQ(reinterpret_cast<char *>(prev) + prev->size, reinterpret_cast<char *>(b))
                    << "blocks are contiguous";
            }
            out.emplace_back(b->size, b->tag);
            total += b->size;
        }
        EXPECT_EQ(total, zone->size - static_cast<int32_t>(sizeof(Zone)));
        return out;
    }

    Zone *zone = nullptr;
};

TEST_F(ZoneTest, FreshZoneIsOneFreeBlockBehindTheRecord) {
    EXPECT_EQ(zone->size, MAIN_ZONE_SIZE);
    EXPECT_EQ(zone->used, 0);
    EXPECT_EQ(zone->blocklist.tag, TAG_SENTINEL);
    EXPECT_EQ(zone->blocklist.size, 0);
    EXPECT_EQ(zone->blocklist.id, 0);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].first, MAIN_ZONE_SIZE - static_cast<int32_t>(sizeof(Zone)));
    EXPECT_EQ(blocks[0].second, TAG_FREE);
    EXPECT_EQ(zone->Rover(), zone->Block(zone->blocklist.next));

    CreateSmallZone();
    ASSERT_NE(GetSmallZone(), nullptr);
    EXPECT_EQ(GetSmallZone()->size, SMALL_ZONE_SIZE);
    EXPECT_EQ(GetSmallZone()->used, 0);
}

TEST_F(ZoneTest, BlockSizeIsRequestPlusHeaderAndMarkerRoundedToFour) {
    struct Case {
        int32_t request;
        int32_t block;
    };
    // A block costs a 20-byte header and a 4-byte marker on top of the request, rounded up to a
    // multiple of four. A request of 5 gives 5 + 24 = 29, hence 32, and a request of 0 still takes
    // 24.
    const Case cases[] = {{0, 24}, {1, 28}, {4, 28}, {5, 32}, {100, 124}, {1000, 1024}};
    for (const Case &c : cases) {
        const int32_t before = zone->used;
        void *p = Z_Malloc(c.request);
        ASSERT_NE(p, nullptr) << c.request;
        ZoneBlock *b = HeaderOf(p);
        EXPECT_EQ(b->size, c.block) << c.request;
        EXPECT_EQ(b->tag, TAG_GENERAL);
        EXPECT_EQ(b->id, ZONEID);
        int32_t marker;
        // The marker fills the last four bytes of the block, after any rounding padding, so it is
        // found from the block size and not from the request.
        std::memcpy(&marker, reinterpret_cast<char *>(b) + b->size - 4, 4);
        EXPECT_EQ(marker, ZONEID) << "trailing marker";
        EXPECT_EQ(zone->used - before, c.block);
        EXPECT_EQ(zone->Rover(), zone->Block(b->next)) << "rover moves past the new block";
    }
    // Called for its checks alone: the list must still be consistent after the mixed sizes.
    Blocks();
}

TEST_F(ZoneTest, AFreeBlockIsSplitOnlyWhenMoreThanSixtyFourBytesRemain) {
    // A 124-byte hole between two blocks in use; the rover sits on it after the free.
    struct Case {
        int32_t request;
        int32_t taken;
        bool split;
    };
    const Case cases[] = {
        {36, 124, false},  // 60-byte block leaves 64: the whole hole is used
        {32, 56, true},    // 56-byte block leaves 68: a free 68-byte block remains
        {100, 124, false}, // exact fit
    };
    for (const Case &c : cases) {
        CreateMainZone();
        zone = GetMainZone();
        void *hole = Z_Malloc(100);
        // This second block keeps the hole apart from the free rest of the zone. Without it,
        // freeing the first would merge the two and the hole would not be 124 bytes.
        void *keep = Z_Malloc(100);
        ASSERT_NE(keep, nullptr);
        Z_Free(hole);
        ASSERT_EQ(zone->Rover(), HeaderOf(hole));
        const int32_t before = zone->used;
        void *p = Z_Malloc(c.request);
        EXPECT_EQ(p, hole) << "first fit at the rover, request " << c.request;
        EXPECT_EQ(zone->used - before, c.taken) << c.request;
        auto blocks = Blocks();
        ASSERT_GE(blocks.size(), 3u);
        EXPECT_EQ(blocks[0], std::make_pair(c.taken, int32_t{TAG_GENERAL}));
        // After a split the remainder follows as a free block of 124 - 56 = 68 bytes. Without a
        // split the next block is the one kept in use.
        if (c.split)
            EXPECT_EQ(blocks[1], std::make_pair(124 - c.taken, int32_t{TAG_FREE}));
        else
            EXPECT_EQ(blocks[1], std::make_pair(124, int32_t{TAG_GENERAL}));
    }
}

TEST_F(ZoneTest, FreeingMergesWithFreeNeighboursAndFillsWithPattern) {
    void *a = Z_Malloc(100);
    void *b = Z_Malloc(100);
    void *c = Z_Malloc(100);
    void *d = Z_Malloc(100);
    ASSERT_NE(d, nullptr);
    std::memset(b, 0x11, 100);
    Z_Free(a);
    // Blocks a and c each have neighbours in use, b on one side, so neither free merges them with
    // the other. Only freeing b joins all three, which covers merging in both directions with one
    // call.
    Z_Free(c);
    EXPECT_EQ(zone->used, 2 * 124);
    Z_Free(b);
    EXPECT_EQ(zone->used, 124);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], std::make_pair(3 * 124, int32_t{TAG_FREE})) << "a, b and c became one block";
    EXPECT_EQ(zone->Rover(), HeaderOf(a));
    // The memory still belongs to the zone, so it can be read after the free. All 100 payload
    // bytes must have changed from 0x11 to the fill pattern.
    const auto *bytes = static_cast<const unsigned char *>(b);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(bytes[i], 0xAA) << i;

    // The last block merges into the free remainder of the zone; then the zone is whole again.
    Z_Free(d);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].second, TAG_FREE);
    EXPECT_EQ(zone->used, 0);
}

TEST_F(ZoneTest, BadFreesAreReportedAndLeaveTheZoneAlone) {
    DiagnosticCapture log;
    // A request of 40 makes a block of 20 + 40 + 4 = 64 bytes. The 44-byte fill near the end of
    // the test thus covers b's payload and its marker and stops exactly at the block's end,
    // leaving the next header intact.
    void *a = Z_Malloc(40);
    void *b = Z_Malloc(40);
    ASSERT_NE(b, nullptr);

    Z_Free(nullptr);
    EXPECT_TRUE(log.Contains("Z_Free: NULL pointer"));

    Z_Free(a);
    const int32_t used = zone->used;
    const auto before = Blocks();
    log.Clear();
    Z_Free(a);
    EXPECT_TRUE(log.Contains("Z_Free: freed a freed pointer"));
    EXPECT_EQ(zone->used, used);
    EXPECT_EQ(Blocks(), before);

    char fake[64] = {};
    log.Clear();
    // The pointer is placed so that its supposed header is the start of the zeroed array, where
    // the id reads 0 instead of ZONEID.
    Z_Free(fake + sizeof(ZoneBlock));
    EXPECT_TRUE(log.Contains("Z_Free: freed a pointer without ZONEID"));
    EXPECT_EQ(Blocks(), before);

    HeaderOf(b)->tag = TAG_STATIC;
    log.Clear();
    Z_Free(b);
    EXPECT_TRUE(log.Messages().empty()) << "static blocks are never freed, silently";
    EXPECT_EQ(zone->used, used);
    // The tag is restored so that the block can be freed normally below.
    HeaderOf(b)->tag = TAG_GENERAL;

    // Writing past the end is reported, and the block is freed all the same.
    std::memset(b, 0x55, 44);
    log.Clear();
    Z_Free(b);
    EXPECT_TRUE(log.Contains("Z_Free: memory block wrote past end"));
    EXPECT_EQ(zone->used, 0);
}

TEST_F(ZoneTest, ExhaustedOrAbsentZoneReturnsNullWithItsMessage) {
    DiagnosticCapture log;
    // With the 24 bytes of overhead added, this request takes the single free block of a fresh
    // zone exactly.
    const int32_t everything = MAIN_ZONE_SIZE - static_cast<int32_t>(sizeof(Zone)) - 24;
    void *all = Z_Malloc(everything);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(zone->used, MAIN_ZONE_SIZE - static_cast<int32_t>(sizeof(Zone)));
    EXPECT_EQ(Z_Malloc(1), nullptr);
    EXPECT_TRUE(log.Contains("Z_Malloc: failed on allocation of 28 bytes from the main zone"));
    EXPECT_EQ(Z_Malloc(-5), nullptr);
    // Adding the 24 bytes of overhead to this request would overflow 32 bits, so it has to be
    // refused before the sum can wrap to a small block.
    EXPECT_EQ(Z_Malloc(INT32_MAX), nullptr) << "no wrap-around of the block size";
    Z_Free(all);
    EXPECT_NE(Z_Malloc(1), nullptr) << "the freed space serves again";

    ReleaseMainZone();
    log.Clear();
    EXPECT_EQ(Z_Malloc(1), nullptr);
    EXPECT_FALSE(log.Messages().empty());
}

TEST_F(ZoneTest, RecreatingTheZoneDiscardsEverything) {
    ASSERT_NE(Z_Malloc(5000), nullptr);
    CreateMainZone();
    // The fixture's pointer is fetched again, since the new zone need not lie at the old address.
    zone = GetMainZone();
    EXPECT_EQ(zone->used, 0);
    EXPECT_EQ(Blocks().size(), 1u);
}

class HunkTest : public MapStateTest {};

TEST_F(HunkTest, FirstBlockComesFromTheLowEndThenTheHighEndDownward) {
    CreateHunk();
    Hunk *hunk = GetHunk();
    ASSERT_NE(hunk->base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hunk->base) % 32, 0u);
    EXPECT_EQ(hunk->total, HUNK_SIZE);
    EXPECT_EQ(hunk->permanent, &hunk->low);
    EXPECT_EQ(hunk->temp, &hunk->high);

    // Only the first allocation comes from the low end. The roles of the two ends then swap once
    // and stay, so the next blocks lie 32 and 64 bytes below the top.
    char *expected[] = {hunk->base, hunk->base + HUNK_SIZE - 32, hunk->base + HUNK_SIZE - 64};
    for (char *want : expected) {
        auto *p = static_cast<char *>(Hunk_Alloc(1));
        ASSERT_EQ(p, want);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(p[i], 0) << i;
        std::memset(p, 0x7F, 32);
    }
    EXPECT_EQ(hunk->low.permanent, 32);
    EXPECT_EQ(hunk->high.permanent, 64);
    EXPECT_EQ(hunk->permanent, &hunk->high);
}

TEST_F(HunkTest, SizesRoundUpToThirtyTwo) {
    CreateHunk();
    Hunk *hunk = GetHunk();
    struct Case {
        int32_t request;
        int32_t rounded;
    };
    // A request of 0 returns a pointer but consumes nothing. The others go up to the next multiple
    // of 32, so 33 takes 64.
    const Case cases[] = {{0, 0}, {1, 32}, {32, 32}, {33, 64}, {1000, 1024}};
    for (const Case &c : cases) {
        // Both ends are summed because the allocations move from the low end to the high one.
        const int32_t before = hunk->low.permanent + hunk->high.permanent;
        ASSERT_NE(Hunk_Alloc(c.request), nullptr);
        EXPECT_EQ(hunk->low.permanent + hunk->high.permanent - before, c.rounded) << c.request;
    }
}

TEST_F(HunkTest, AnAllocationPastTheTotalFailsAndLeavesTheCounters) {
    DiagnosticCapture log;
    CreateHunk();
    Hunk *hunk = GetHunk();
    // 100 bytes round up to 128. The next request leaves 1024 bytes less those 128, so 896 remain:
    // 1024 must fail and 1024 - 128 must fit exactly.
    ASSERT_NE(Hunk_Alloc(100), nullptr);
    ASSERT_NE(Hunk_Alloc(HUNK_SIZE - 1024), nullptr);
    const HunkEnd low = hunk->low, high = hunk->high;
    EXPECT_EQ(Hunk_Alloc(1024), nullptr);
    EXPECT_TRUE(log.Contains("Hunk_Alloc failed on 1024"));
    EXPECT_EQ(std::memcmp(&low, &hunk->low, sizeof low), 0);
    EXPECT_EQ(std::memcmp(&high, &hunk->high, sizeof high), 0);
    EXPECT_EQ(Hunk_Alloc(-1), nullptr);
    EXPECT_EQ(Hunk_Alloc(INT32_MAX), nullptr);
    EXPECT_NE(Hunk_Alloc(1024 - 128), nullptr) << "what is left still serves";
}

TEST_F(HunkTest, AbsentHunkReturnsNullAndRecreationResets) {
    // The fixture's SetUp has released the arenas, so there is no hunk yet.
    EXPECT_EQ(Hunk_Alloc(1), nullptr);
    CreateHunk();
    ASSERT_NE(Hunk_Alloc(64), nullptr);
    ASSERT_NE(Hunk_Alloc(64), nullptr);
    CreateHunk();
    Hunk *hunk = GetHunk();
    EXPECT_EQ(hunk->low.permanent, 0);
    EXPECT_EQ(hunk->high.permanent, 0);
    // Getting the base address again shows that the low end is back in use first, not merely that
    // the counters are 0.
    EXPECT_EQ(Hunk_Alloc(1), hunk->base);
    ReleaseHunk();
    EXPECT_EQ(Hunk_Alloc(1), nullptr);
}

} // namespace

namespace {

class ArenaSizeTest : public MapStateTest {
protected:
    // The sizes are process-wide and outlast the arenas. Left small, they would apply to whichever
    // test creates an arena next, so the defaults go back before the base class releases the
    // memory.
    void TearDown() override {
        SetMapArenaSizes(MapArenaSizes{});
        MapStateTest::TearDown();
    }
};

TEST_F(ArenaSizeTest, SmallerArenasServeUpToTheirSizeAndTheFixedSizesReturn) {
    struct Case {
        MapArenaSizes asked;
        MapArenaSizes made;
    };
    const Case cases[] = {
        {{0x20000, 0x10000, 0x40000}, {0x20000, 0x10000, 0x40000}},
        {{0x20003, 0x10002, 0x40010}, {0x20000, 0x10000, 0x40000}},   // zones keep 4-byte blocks, the hunk 32
        {{100, -1, 0}, {MAIN_ZONE_SIZE, SMALL_ZONE_SIZE, HUNK_SIZE}}, // too small: the fixed sizes
        {{}, {MAIN_ZONE_SIZE, SMALL_ZONE_SIZE, HUNK_SIZE}},
    };
    for (const Case &c : cases) {
        // The sizes take effect only when an arena is created, so they are set before the three
        // Create calls. Odd sizes are rounded down: 0x20003 becomes 0x20000, and a hunk of 0x40010
        // becomes 0x40000.
        SetMapArenaSizes(c.asked);
        CreateMainZone();
        CreateSmallZone();
        CreateHunk();
        ASSERT_NE(GetMainZone(), nullptr);
        ASSERT_NE(GetSmallZone(), nullptr);
        EXPECT_EQ(GetMainZone()->size, c.made.MainZone);
        EXPECT_EQ(GetSmallZone()->size, c.made.SmallZone);
        EXPECT_EQ(GetHunk()->total, c.made.Hunk);
        // The whole arena serves, and no byte more.
        EXPECT_NE(Hunk_Alloc(c.made.Hunk - 32), nullptr);
        // The first block took all but 32 bytes from the low end, and this one takes the rest from
        // the high end, so the two meet exactly.
        EXPECT_NE(Hunk_Alloc(32), nullptr);
        EXPECT_EQ(Hunk_Alloc(1), nullptr);
        const int32_t everything = c.made.MainZone - static_cast<int32_t>(sizeof(Zone)) - 24;
        void *all = Z_Malloc(everything);
        EXPECT_NE(all, nullptr);
        EXPECT_EQ(Z_Malloc(1), nullptr);
        Z_Free(all);
    }
}

} // namespace
