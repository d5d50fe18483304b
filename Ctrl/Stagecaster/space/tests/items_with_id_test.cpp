// The walk over the items of a kind that carry one Id: every such item in list order, stopping
// when the visit says so or when the visit took the item out of the list.
#include "base/collections.h"
#include "space/CSS_ObjectItem.h"
#include "space/ItemsWithId.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct ItemList {
    explicit ItemList(const std::vector<int> &ids) {
        for (int id : ids) {
            owned.push_back(std::make_unique<CSS_ObjectItem>());
            owned.back()->Id = id;
            items.Add(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<CSS_ObjectItem>> owned;
    CPtrArray items;
};

TEST(ItemsWithId, VisitsEveryItemWithTheIdInListOrderWhileTheVisitGoesOn) {
    struct Case {
        const char *what;
        std::vector<int> ids;
        int id;
        int stopAfter; // visits before the visit says stop; -1 never
        std::vector<INT_PTR> visited;
    };
    const Case cases[] = {
        {"every match", {1, 2, 1, 3, 1}, 1, -1, {0, 2, 4}},
        {"the first only", {2, 1, 1}, 1, 1, {1}},
        {"two of three", {1, 1, 1}, 1, 2, {0, 1}},
        {"no match", {1, 2, 3}, 9, -1, {}},
        {"an empty list", {}, 1, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ItemList list(c.ids);
        std::vector<INT_PTR> visited;
        VisitItemsWithId(list.items, c.id, [&](CSS_ObjectItem &item, INT_PTR at) {
            EXPECT_EQ(&item, list.items[at]);
            EXPECT_EQ(item.Id, c.id);
            visited.push_back(at);
            return c.stopAfter < 0 || static_cast<int>(visited.size()) < c.stopAfter;
        });
        EXPECT_EQ(visited, c.visited);
    }
}

TEST(ItemsWithId, StopsOnceAVisitTookItsItemOutOfTheList) {
    // A visit may raise an event whose answer replaces the space's items: the walk must not go
    // on over positions that now hold other items.
    ItemList list({4, 4, 4});
    int visits = 0;
    VisitItemsWithId(list.items, 4, [&](CSS_ObjectItem &, INT_PTR at) {
        ++visits;
        list.items.RemoveAt(at);
        return true;
    });
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(list.items.GetSize(), 2);

    ItemList emptied({4, 4});
    visits = 0;
    VisitItemsWithId(emptied.items, 4, [&](CSS_ObjectItem &, INT_PTR) {
        ++visits;
        emptied.items.RemoveAll();
        return true;
    });
    EXPECT_EQ(visits, 1);
}

} // namespace
