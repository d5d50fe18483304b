// The readers' index of records by key against a plain search of the list it stands for.
#include "space/RecordIdIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Record {
    int64_t key;
};

// What the index stands for: the first record of each key in the list's order.
Record *FirstOf(const std::vector<Record *> &list, int64_t key) {
    for (Record *r : list)
        if (r->key == key)
            return r;
    return nullptr;
}

struct KeyRun {
    const char *name;
    std::vector<int64_t> existing; // the list the index is built from
    std::vector<int64_t> read;     // keys then found or added, as a reader does
};

} // namespace

TEST(RecordIdIndex, FindsTheFirstRecordOfEachKeyInAnyOrder) {
    const KeyRun runs[] = {
        {"ascending", {}, {1, 2, 3, 4, 5, 6}},
        {"descending", {}, {6, 5, 4, 3, 2, 1}},
        {"repeats", {}, {3, 3, 1, 3, 1, 2, 2}},
        {"ascending then lower", {}, {10, 20, 30, 5, 25, 35, 20, 5}},
        {"negative and wide", {}, {-7, INT64_MIN, 0, INT64_MAX, -7, 1, INT64_MIN}},
        {"built from a list with repeats", {4, 2, 4, 9, 2, 1}, {4, 2, 9, 1, 3, 10, 0}},
        {"built from an ascending list", {1, 2, 3, 8}, {8, 9, 5, 1, 9, 5}},
    };
    for (const KeyRun &run : runs) {
        SCOPED_TRACE(run.name);
        std::vector<std::unique_ptr<Record>> owned;
        std::vector<Record *> list;
        CPtrArray array;
        for (int64_t key : run.existing) {
            owned.push_back(std::make_unique<Record>(Record{key}));
            list.push_back(owned.back().get());
            array.Add(owned.back().get());
        }
        RecordIdIndex<int64_t, Record> index;
        index.Build(array, [](const Record *r) { return r->key; });
        for (int64_t key : run.read) {
            Record *found = index.Find(key);
            ASSERT_EQ(found, FirstOf(list, key)) << key;
            if (!found) {
                owned.push_back(std::make_unique<Record>(Record{key}));
                list.push_back(owned.back().get());
                index.Add(key, owned.back().get());
            }
        }
        std::vector<int64_t> keys;
        for (Record *r : list)
            if (FirstOf(list, r->key) == r)
                keys.push_back(r->key);
        EXPECT_EQ(index.Size(), keys.size());
        for (int64_t key : keys)
            EXPECT_EQ(index.Find(key), FirstOf(list, key)) << key;
    }
}

TEST(RecordIdIndex, ErasedKeysAreForgottenAndMayComeBack) {
    // Random runs of finds, adds and erases over a small key range, mirrored on a plain list.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::unique_ptr<Record>> owned;
        std::vector<Record *> list; // one record per key
        RecordIdIndex<int64_t, Record> index;
        for (int step = 0; step < 2000; ++step) {
            // Mostly rising keys, as scripts give them, with some from anywhere below.
            const int64_t key = random() % 4 == 0 ? static_cast<int64_t>(random() % 64) : step / 8;
            Record *expected = FirstOf(list, key);
            ASSERT_EQ(index.Find(key), expected) << key;
            if (random() % 3 == 0 && expected) {
                index.Erase(key);
                std::erase(list, expected);
                ASSERT_EQ(index.Find(key), nullptr);
            } else if (!expected) {
                owned.push_back(std::make_unique<Record>(Record{key}));
                list.push_back(owned.back().get());
                index.Add(key, owned.back().get());
            }
            ASSERT_EQ(index.Size(), list.size());
        }
        index.Erase(-1); // an unknown key changes nothing
        EXPECT_EQ(index.Size(), list.size());
    }
}
