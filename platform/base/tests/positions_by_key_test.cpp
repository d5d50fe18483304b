#include "base/positions_by_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Record {
    int key = 0;
};

int KeyOf(const void *r) {
    return static_cast<const Record *>(r)->key;
}

// What a walk over the whole array finds.
std::vector<INT_PTR> PlainFind(const CPtrArray &a, int key) {
    std::vector<INT_PTR> at;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        if (KeyOf(a[i]) == key)
            at.push_back(i);
    return at;
}

} // namespace

// After every change of every kind, in a long random sequence, the index answers what the plain
// walk over the array answers, for keys present and absent.
TEST(PositionsByKey, AnswersWhatThePlainWalkFindsAfterEveryChange) {
    std::vector<std::unique_ptr<Record>> owned;
    auto make = [&](int key) {
        owned.push_back(std::make_unique<Record>());
        owned.back()->key = key;
        return owned.back().get();
    };
    CPtrArray a, other;
    other.Add(make(2));
    other.Add(make(3));
    PositionsByKey index;
    uint64_t made = 0;
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto position = [&] { return static_cast<INT_PTR>(a.IsEmpty() ? 0 : pick(static_cast<int>(a.GetSize()))); };
    const std::vector<std::function<void()>> changes = {
        [&] { a.Add(make(pick(6))); },
        [&] { a.Add(make(pick(6))); },
        [&] { a.Append(other); },
        [&] { a.InsertAt(position(), make(pick(6))); },
        [&] {
            if (!a.IsEmpty())
                a.RemoveAt(position());
        },
        [&] {
            if (!a.IsEmpty())
                a.SetAt(position(), make(pick(6)));
        },
        [&] {
            if (a.GetSize() > 1)
                std::swap(a.GetData()[0], a.GetData()[a.GetSize() - 1]);
        },
        [&] {
            if (pick(10) == 0)
                a.RemoveAll();
        },
        // A record made anew where one was: the caller's count of records made moves on.
        [&] {
            if (!a.IsEmpty()) {
                static_cast<Record *>(a[position()])->key = pick(6);
                ++made;
            }
        },
    };
    for (int step = 0; step < 2000; ++step) {
        changes[static_cast<size_t>(pick(static_cast<int>(changes.size())))]();
        for (int key = -1; key < 7; ++key)
            ASSERT_EQ(index.Find(a, key, made, KeyOf), PlainFind(a, key)) << "step " << step << " key " << key;
        ASSERT_TRUE(index.Matches(a, made));
    }
}

// Elements made and added by the caller (Made told) and removed from anywhere (Removed told),
// in a long random sequence over many keys, some repeated: the told index follows without
// being built again (it matches the array at once) and answers for every key what an index
// built afresh answers, which is what the plain walk finds.
TEST(PositionsByKey, ToldOfAddsAndRemovalsAnswersAsAFreshBuild) {
    std::vector<std::unique_ptr<Record>> owned;
    CPtrArray a;
    PositionsByKey told;
    uint64_t made = 0;
    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int keys = 300; // enough to share home slots and run into each other
    auto add = [&] {
        const uint64_t before = made;
        owned.push_back(std::make_unique<Record>());
        owned.back()->key = pick(keys);
        ++made;
        a.Add(owned.back().get());
        told.Made(before, made);
    };
    for (int n = 0; n < 150; ++n)
        add();
    told.Find(a, 0, made, KeyOf);
    for (int step = 0; step < 3000; ++step) {
        if (a.IsEmpty() || pick(2) == 0) {
            add();
            told.Find(a, 0, made, KeyOf); // extends
        } else {
            const INT_PTR at = pick(static_cast<int>(a.GetSize()));
            const int key = KeyOf(a[at]);
            a.RemoveAt(at);
            told.Removed(a, at, key, made);
        }
        ASSERT_TRUE(told.Matches(a, made)) << "step " << step;
        PositionsByKey fresh;
        fresh.Find(a, 0, made, KeyOf);
        for (int key = -1; key <= keys; ++key) {
            const PositionList want = fresh.FindKnown(key);
            ASSERT_EQ(want, PlainFind(a, key));
            ASSERT_EQ(told.FindKnown(key), std::vector<INT_PTR>(want.begin(), want.end()))
                << "step " << step << " key " << key;
        }
    }
}

// A removal told after another change, or of an element the index does not hold at that
// position, leaves the index to be built again rather than answer wrongly.
TEST(PositionsByKey, ARemovalToldOutOfStepIsNotTakenIn) {
    Record r[4] = {{1}, {2}, {1}, {3}};
    struct Case {
        const char *name;
        int removeAt;  // the position removed
        int toldKey;   // the key told
        bool addFirst; // another change before the removal
    };
    const Case cases[] = {
        {"another change before", 1, 2, true},
        {"the wrong key told", 1, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPtrArray a;
        for (Record &each : r)
            a.Add(&each);
        PositionsByKey index;
        index.Find(a, 1, 0, KeyOf);
        if (c.addFirst)
            a.Add(&r[0]);
        a.RemoveAt(c.removeAt);
        index.Removed(a, c.removeAt, c.toldKey, 0);
        EXPECT_FALSE(index.Matches(a, 0));
        for (int key = 0; key < 5; ++key)
            EXPECT_EQ(index.Find(a, key, 0, KeyOf), PlainFind(a, key)) << "key " << key;
    }
}

// Adding at the end extends the index, which shows in its count of updates; looking up again
// without a change does not.
TEST(PositionsByKey, ExtendsOnAddsAndTellsEachUpdate) {
    Record r1{1}, r2{2}, r3{1};
    CPtrArray a;
    a.Add(&r1);
    PositionsByKey index;
    EXPECT_EQ(index.Find(a, 1, 0, KeyOf), (std::vector<INT_PTR>{0}));
    const uint64_t updates = index.Updates();
    index.Find(a, 2, 0, KeyOf);
    EXPECT_EQ(index.Updates(), updates);
    a.Add(&r2);
    a.Add(&r3);
    EXPECT_FALSE(index.Matches(a, 0));
    EXPECT_EQ(index.Find(a, 1, 0, KeyOf), (std::vector<INT_PTR>{0, 2}));
    EXPECT_EQ(index.FindKnown(2), (std::vector<INT_PTR>{1}));
    EXPECT_GT(index.Updates(), updates);
    // Another array is another array, whatever it holds.
    CPtrArray b;
    b.Add(&r2);
    EXPECT_FALSE(index.Matches(b, 0));
    EXPECT_TRUE(index.Find(b, 1, 0, KeyOf).empty());
}

// Arrays of many keys, of every pattern of keys and repeats, built afresh, extended in steps and
// built again smaller: each key's positions are those the plain walk finds.
TEST(PositionsByKey, AnswersForArraysOfManyKeysAsTheyGrowAndShrink) {
    struct Pattern {
        const char *name;
        int (*key)(int i, std::mt19937 &random);
    };
    const Pattern patterns[] = {
        {"ascending", [](int i, std::mt19937 &) { return i; }},
        {"descending negative", [](int i, std::mt19937 &) { return -i; }},
        {"strided by a power of two", [](int i, std::mt19937 &) { return i << 16; }},
        {"each key three times", [](int i, std::mt19937 &) { return i / 3; }},
        {"random over a few", [](int, std::mt19937 &random) { return static_cast<int>(random() % 5) - 2; }},
        {"random over all ints", [](int, std::mt19937 &random) { return static_cast<int>(random()); }},
    };
    for (const Pattern &pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        std::mt19937 random(11);
        std::vector<Record> records(5000);
        for (size_t i = 0; i < records.size(); ++i)
            records[i].key = pattern.key(static_cast<int>(i), random);
        PositionsByKey index;
        auto check = [&](const CPtrArray &a) {
            for (INT_PTR i = 0; i < a.GetSize(); ++i) {
                const int key = KeyOf(a[i]);
                ASSERT_EQ(index.Find(a, key, 0, KeyOf), PlainFind(a, key)) << "key " << key;
            }
            ASSERT_TRUE(index.Find(a, 1 << 30, 0, KeyOf).empty());
        };
        // Grown at its end in steps of every size, then built again for a much smaller array.
        CPtrArray grown;
        for (size_t step : {0, 1, 7, 8, 9, 100, 1000, 3875}) {
            for (size_t k = 0; k < step; ++k)
                grown.Add(&records[static_cast<size_t>(grown.GetSize())]);
            check(grown);
        }
        CPtrArray small;
        for (size_t i = 0; i < 20; ++i)
            small.Add(&records[i * 7]);
        check(small);
        check(grown);
    }
}
