// The positions of the items by Id follow every change of the array they index.
#include "space/CSS_ObjectItem.h"
#include "space/ItemPositions.h"

#include <gtest/gtest.h>

#include <memory>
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

} // namespace
