// The positions of the items by Id follow every change of the array they index.
#include "space/CSS_ObjectItem.h"
#include "space/ItemPositions.h"
#include "space/ItemsWithId.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

TEST(ItemPositions, FollowAddsRemovalsAndReorderings) {
    std::vector<std::unique_ptr<CSS_ObjectItem>> owned;
    CPtrArray items;
    auto add = [&](int id) {
        owned.push_back(std::make_unique<CSS_ObjectItem>());
        owned.back()->Id = id;
        items.Add(owned.back().get());
    };
    for (int id : {4, 7, 4, 9, 4})
        add(id);
    ItemPositions index;
    using Positions = std::vector<INT_PTR>;
    EXPECT_EQ(index.Find(items, 4), (Positions{0, 2, 4}));
    EXPECT_EQ(index.Find(items, 9), (Positions{3}));
    EXPECT_TRUE(index.Find(items, 5).empty());
    const uint64_t built = index.Builds();
    EXPECT_TRUE(index.Matches(items));
    // While the array is unchanged the known positions are the same, without a build.
    EXPECT_EQ(index.FindKnown(4), (Positions{0, 2, 4}));
    EXPECT_EQ(index.FindKnown(7), (Positions{1}));
    EXPECT_TRUE(index.FindKnown(5).empty());
    EXPECT_EQ(index.Builds(), built);

    items.RemoveAt(1);
    EXPECT_FALSE(index.Matches(items));
    EXPECT_EQ(index.Find(items, 4), (Positions{0, 1, 3}));
    EXPECT_GT(index.Builds(), built);
    // Same size, two items swapped.
    void *first = items[0];
    items.SetAt(0, items[2]);
    items.SetAt(2, first);
    EXPECT_EQ(index.Find(items, 9), (Positions{0}));
    EXPECT_EQ(index.Find(items, 4), (Positions{1, 2, 3}));
    items.RemoveAll();
    EXPECT_TRUE(index.Find(items, 4).empty());
}

// One Id asked for again and again (as one item's load asks) is answered anew after every change
// between the asks, and for another array with its own positions.
TEST(ItemPositions, AnIdAskedAgainFollowsTheChangesInBetween) {
    std::vector<std::unique_ptr<CSS_ObjectItem>> owned;
    CPtrArray items, other;
    auto add = [&](CPtrArray &to, int id) {
        owned.push_back(std::make_unique<CSS_ObjectItem>());
        owned.back()->Id = id;
        to.Add(owned.back().get());
    };
    for (int id : {4, 7, 4})
        add(items, id);
    for (int id : {7, 4})
        add(other, id);
    using Positions = std::vector<INT_PTR>;
    struct Step {
        const char *name;
        std::function<void()> change;
        CPtrArray *array;
        Positions want;
    };
    const Step steps[] = {
        {"first", [] {}, &items, {0, 2}},
        {"again", [] {}, &items, {0, 2}},
        {"one added at the end", [&] { add(items, 4); }, &items, {0, 2, 3}},
        {"one of another Id added", [&] { add(items, 9); }, &items, {0, 2, 3}},
        {"the first removed", [&] { items.RemoveAt(0); }, &items, {1, 2}},
        {"two swapped",
         [&] {
             void *first = items[0];
             items.SetAt(0, items[1]);
             items.SetAt(1, first);
         },
         &items, {0, 2}},
        {"another array", [] {}, &other, {1}},
        {"the first array again", [] {}, &items, {0, 2}},
        {"an Id changed in place",
         [&] {
             auto *item = static_cast<CSS_ObjectItem *>(items[0]);
             item->~CSS_ObjectItem();
             new (item) CSS_ObjectItem();
             item->Id = 5;
         },
         &items, {2}},
    };
    ItemPositions index;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(index.Find(*step.array, 4), step.want);
        EXPECT_EQ(index.Find(*step.array, 4), step.want);
    }
}

// An item made in the place of a deleted one (the same address at the same position) has its own
// Id: the index does not answer with the Id of the one it replaced.
TEST(ItemPositions, AnItemMadeWhereADeletedOneWasIsFoundByItsOwnId) {
    auto storage = std::make_unique<CSS_ObjectItem>();
    CSS_ObjectItem *item = storage.get();
    item->Id = 3;
    CPtrArray items;
    items.Add(item);
    ItemPositions index;
    ASSERT_EQ(index.Find(items, 3), (std::vector<INT_PTR>{0}));
    item->~CSS_ObjectItem();
    new (item) CSS_ObjectItem();
    item->Id = 8;
    EXPECT_FALSE(index.Matches(items));
    EXPECT_EQ(index.Find(items, 8), (std::vector<INT_PTR>{0}));
    EXPECT_TRUE(index.Find(items, 3).empty());
}

// The walk through the index visits what the plain walk visits, in the same order, also when a
// visit changes the list (an item after it is removed, one with the same Id is added at the end)
// or stops the walk.
TEST(ItemPositions, TheIndexedWalkVisitsWhatThePlainWalkVisits) {
    struct Case {
        const char *name;
        int removeAfterFirstVisit; // position removed after the first visit, -1 none
        bool addAfterFirstVisit;   // an item with the walked Id added at the end
        int stopAfter;             // visits before the walk is stopped, -1 never
    };
    const Case cases[] = {
        {"unchanged", -1, false, -1},
        {"stopped", -1, false, 2},
        {"an item after it removed", 3, false, -1},
        {"an item added", -1, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto walk = [&](bool indexed) {
            std::vector<std::unique_ptr<CSS_ObjectItem>> owned;
            CPtrArray items;
            auto add = [&](int id) {
                owned.push_back(std::make_unique<CSS_ObjectItem>());
                owned.back()->Id = id;
                owned.back()->Alias = std::to_wstring(owned.size());
                items.Add(owned.back().get());
            };
            for (int id : {5, 1, 5, 5, 2, 5})
                add(id);
            ItemPositions index;
            index.Find(items, 1); // built before the walk, as a space's index is
            std::vector<std::pair<std::wstring, INT_PTR>> seen;
            auto visit = [&](CSS_ObjectItem &item, INT_PTR at) {
                seen.emplace_back(item.Alias, at);
                if (seen.size() == 1) {
                    if (c.removeAfterFirstVisit >= 0)
                        items.RemoveAt(c.removeAfterFirstVisit);
                    if (c.addAfterFirstVisit)
                        add(5);
                }
                return c.stopAfter < 0 || static_cast<int>(seen.size()) < c.stopAfter;
            };
            if (indexed)
                VisitItemsWithId(items, index, 5, visit);
            else
                VisitItemsWithId(items, 5, visit);
            return seen;
        };
        const auto plain = walk(false);
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(walk(true), plain);
    }
}

} // namespace
