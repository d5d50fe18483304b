// The store of queued event records: records made by the thousand keep their values, a deleted
// record's storage serves the next one (or, under AddressSanitizer, is seen as freed), larger
// requests never get a slot, and threads do not share free slots.
#include "events/EventRecordStore.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SC_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SC_TEST_ASAN 1
#endif
#endif
#ifdef SC_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Fills a record's fields from its number, texts long enough to live outside the record.
void Fill(FiredEvent &e, int n) {
    e.ID = n;
    e.SubID = n + 1;
    e.SourceID = n + 2;
    e.Animation = n + 3;
    e.SensorID = n + 4;
    e.EventFlag = L"ON_KEYDOWN_" + std::to_wstring(n);
    e.MainParam = L"VK_SPACE_" + std::to_wstring(n);
    e.Transform.ZActorPos = static_cast<float>(n);
}
bool Holds(const FiredEvent &e, int n) {
    FiredEvent expected;
    Fill(expected, n);
    return e == expected;
}
void Fill(RunningEvent &r, int n) {
    r.EventId = n;
    r.SubId = n + 1;
    r.SourceId = n + 2;
    r.SourceType = L"Character_" + std::to_wstring(n);
    r.SensorType = L"Sensor_" + std::to_wstring(n);
    r.DefinitionSerial = static_cast<uint64_t>(n) << 20;
    r.BusyMark = static_cast<uint32_t>(n + 5);
    r.Transform.ZActorPos = static_cast<float>(n);
}
bool Holds(const RunningEvent &r, int n) {
    return r.EventId == n && r.SubId == n + 1 && r.SourceId == n + 2 &&
           r.SourceType == L"Character_" + std::to_wstring(n) &&
           r.SensorType == L"Sensor_" + std::to_wstring(n) &&
           r.DefinitionSerial == static_cast<uint64_t>(n) << 20 &&
           r.BusyMark == static_cast<uint32_t>(n + 5) && r.Transform.ZActorPos == static_cast<float>(n);
}

template <class Record> class EventRecordStoreTest : public ::testing::Test {};
using RecordKinds = ::testing::Types<FiredEvent, RunningEvent>;
TYPED_TEST_SUITE(EventRecordStoreTest, RecordKinds);

// Records well past one block, interleaved with deletions and new records: no two overlap, each
// is aligned for its fields, and every one keeps the values it was given.
TYPED_TEST(EventRecordStoreTest, ManyRecordsKeepTheirValues) {
    using Record = TypeParam;
    constexpr int kCount = 3000;
    std::vector<Record *> records(kCount);
    std::vector<int> numbers(kCount);
    for (int i = 0; i < kCount; ++i) {
        records[i] = new Record;
        numbers[i] = i;
        Fill(*records[i], i);
    }
    // Every third record is replaced, which takes freed storage.
    for (int i = 0; i < kCount; i += 3)
        delete records[i];
    for (int i = 0; i < kCount; i += 3) {
        records[i] = new Record;
        numbers[i] = kCount + i;
        Fill(*records[i], numbers[i]);
    }
    std::vector<const char *> starts;
    for (Record *r : records) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(Record), 0u);
        starts.push_back(reinterpret_cast<const char *>(r));
    }
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i)
        ASSERT_GE(starts[i] - starts[i - 1], static_cast<std::ptrdiff_t>(sizeof(Record)))
            << "records overlap";
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(Holds(*records[i], numbers[i])) << "record " << i;
    for (Record *r : records)
        delete r;
}

// A deleted record's storage is the next one taken, of either kind: a running event made while its
// raised event is sent lands where the previous raised event was. Under AddressSanitizer records
// come from the general allocator, and the deleted one reads as freed.
TYPED_TEST(EventRecordStoreTest, DeletedStorageServesTheNextRecord) {
    using Record = TypeParam;
    auto *first = new Record;
    Fill(*first, 1);
    void *freed = first;
    delete first;
#ifdef SC_TEST_ASAN
    EXPECT_FALSE(EventRecordStore::UsesSlots());
    EXPECT_TRUE(__asan_address_is_poisoned(freed));
#else
    ASSERT_TRUE(EventRecordStore::UsesSlots());
    auto *raised = new FiredEvent;
    EXPECT_EQ(static_cast<void *>(raised), freed);
    delete raised;
    auto *running = new RunningEvent;
    EXPECT_EQ(static_cast<void *>(running), freed);
    // Made with its defaults, not with what the deleted record held.
    EXPECT_EQ(running->EventId, 0);
    EXPECT_EQ(running->SourceId, -1);
    EXPECT_TRUE(running->SourceType.empty());
    delete running;
#endif
}

} // namespace

// Requests larger than a slot come from the general allocator, also right after a slot was freed,
// and hold all their bytes.
TEST(EventRecordStore, LargerRequestsNeverTakeASlot) {
    const size_t sizes[] = {EventRecordStore::kSlotSize + 1, EventRecordStore::kSlotSize + 64,
                            4 * EventRecordStore::kSlotSize};
    for (size_t size : sizes) {
        void *slot = EventRecordStore::Take(EventRecordStore::kSlotSize);
        std::memset(slot, 0x5a, EventRecordStore::kSlotSize);
        EventRecordStore::Give(slot, EventRecordStore::kSlotSize);
        auto *big = static_cast<unsigned char *>(EventRecordStore::Take(size));
        EXPECT_NE(static_cast<void *>(big), slot) << size;
        std::memset(big, 0xa5, size);
        void *next = EventRecordStore::Take(EventRecordStore::kSlotSize);
        std::memset(next, 0x3c, EventRecordStore::kSlotSize);
        EXPECT_TRUE(std::all_of(big, big + size, [](unsigned char b) { return b == 0xa5; })) << size;
        EventRecordStore::Give(next, EventRecordStore::kSlotSize);
        EventRecordStore::Give(big, size);
    }
    EventRecordStore::Give(nullptr, EventRecordStore::kSlotSize); // nothing to give back
}

// Threads make and delete records at the same time, and each deletes some made by the other: no
// record is handed out twice and every one keeps its values.
TEST(EventRecordStore, ThreadsMakeAndDeleteRecordsAtOnce) {
    constexpr int kRounds = 200, kBatch = 64;
    std::vector<FiredEvent *> handedOver[2];
    auto work = [&](int self) {
        std::vector<FiredEvent *> own;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kBatch; ++i) {
                own.push_back(new FiredEvent);
                Fill(*own.back(), self * 1000000 + round * kBatch + i);
            }
            for (int i = 0; i < kBatch; ++i)
                if (!Holds(*own[static_cast<size_t>(i)], self * 1000000 + round * kBatch + i))
                    ADD_FAILURE() << "thread " << self << " round " << round << " record " << i;
            // Half is deleted here, half left for the other thread.
            for (int i = 0; i < kBatch; ++i) {
                if (i % 2)
                    delete own[static_cast<size_t>(i)];
                else
                    handedOver[self].push_back(own[static_cast<size_t>(i)]);
            }
            own.clear();
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    std::set<FiredEvent *> distinct(handedOver[0].begin(), handedOver[0].end());
    distinct.insert(handedOver[1].begin(), handedOver[1].end());
    EXPECT_EQ(distinct.size(), handedOver[0].size() + handedOver[1].size());
    // Each thread deletes what the other kept, then makes new records from those slots.
    auto finish = [&](int self) {
        const int other = 1 - self;
        for (size_t i = 0; i < handedOver[other].size(); ++i) {
            const int round = static_cast<int>(i) / (kBatch / 2),
                      at = 2 * (static_cast<int>(i) % (kBatch / 2));
            if (!Holds(*handedOver[other][i], other * 1000000 + round * kBatch + at))
                ADD_FAILURE() << "handed-over record " << i << " of thread " << other;
            delete handedOver[other][i];
        }
        std::vector<FiredEvent *> again;
        for (int i = 0; i < kBatch; ++i) {
            again.push_back(new FiredEvent);
            Fill(*again.back(), i);
        }
        for (int i = 0; i < kBatch; ++i) {
            if (!Holds(*again[static_cast<size_t>(i)], i))
                ADD_FAILURE() << "new record " << i << " of thread " << self;
            delete again[static_cast<size_t>(i)];
        }
    };
    std::thread c(finish, 0), d(finish, 1);
    c.join();
    d.join();
}

// A burst of records deleted again leaves wholly free blocks, which go back but for the kept
// ones; blocks that still hold a record stay, with the record's values, and records made after
// the release take fresh storage that overlaps none of the survivors.
TEST(EventRecordStore, ReleasedBlocksAreOnlyWhollyFreeOnes) {
    if (!EventRecordStore::UsesSlots())
        GTEST_SKIP() << "records come from the general allocator";
    EventRecordStore::ReleaseFreeBlocks(); // what earlier tests left
    const size_t before = EventRecordStore::BlockCount();
    constexpr int kCount = 6000, kEvery = 1000; // well over twenty blocks
    std::vector<FiredEvent *> records(kCount);
    for (int i = 0; i < kCount; ++i) {
        records[i] = new FiredEvent;
        Fill(*records[i], i);
    }
    const size_t burst = EventRecordStore::BlockCount();
    ASSERT_GE(burst, before + 20);
    std::vector<FiredEvent *> survivors;
    for (int i = 0; i < kCount; ++i) {
        if (i % kEvery == 0)
            survivors.push_back(records[i]);
        else
            delete records[i];
    }
    EventRecordStore::ReleaseFreeBlocks();
    const size_t after = EventRecordStore::BlockCount();
    // Each survivor holds its block; of the rest, only the kept ones remain.
    EXPECT_LE(after, before + survivors.size() + EventRecordStore::kKeptFreeBlocks + 1);
    EXPECT_GE(after, survivors.size());
    EventRecordStore::ReleaseFreeBlocks(); // nothing more to give back
    EXPECT_EQ(EventRecordStore::BlockCount(), after);
    for (size_t s = 0; s < survivors.size(); ++s)
        EXPECT_TRUE(Holds(*survivors[s], static_cast<int>(s) * kEvery)) << "survivor " << s;
    std::vector<FiredEvent *> again(kCount);
    for (int i = 0; i < kCount; ++i) {
        again[i] = new FiredEvent;
        Fill(*again[i], kCount + i);
    }
    std::vector<const char *> starts;
    for (FiredEvent *r : again)
        starts.push_back(reinterpret_cast<const char *>(r));
    for (FiredEvent *r : survivors)
        starts.push_back(reinterpret_cast<const char *>(r));
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i)
        ASSERT_GE(starts[i] - starts[i - 1], static_cast<std::ptrdiff_t>(sizeof(FiredEvent))) << "records overlap";
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(Holds(*again[i], kCount + i)) << "record " << i;
    for (size_t s = 0; s < survivors.size(); ++s)
        EXPECT_TRUE(Holds(*survivors[s], static_cast<int>(s) * kEvery)) << "survivor " << s;
    for (FiredEvent *r : again)
        delete r;
    for (FiredEvent *r : survivors)
        delete r;
    EventRecordStore::ReleaseFreeBlocks();
    EXPECT_LE(EventRecordStore::BlockCount(), before + EventRecordStore::kKeptFreeBlocks);
}

// Blocks made on a thread that has ended are not another thread's to give back: their slots
// freed there serve that thread's next records, and the record still in them keeps its values.
TEST(EventRecordStore, ReleaseLeavesBlocksWithRecordsOfOtherThreads) {
    if (!EventRecordStore::UsesSlots())
        GTEST_SKIP() << "records come from the general allocator";
    std::vector<FiredEvent *> made;
    std::thread maker([&] {
        for (int i = 0; i < 2000; ++i) {
            made.push_back(new FiredEvent);
            Fill(*made.back(), i);
        }
    });
    maker.join();
    // Deleted here: the slots join this thread's free list, all but one block's survivor.
    for (size_t i = 1; i < made.size(); ++i)
        delete made[i];
    EventRecordStore::ReleaseFreeBlocks();
    EXPECT_TRUE(Holds(*made[0], 0));
    auto *next = new FiredEvent;
    Fill(*next, 7);
    EXPECT_TRUE(Holds(*made[0], 0));
    EXPECT_TRUE(Holds(*next, 7));
    delete next;
    delete made[0];
}
