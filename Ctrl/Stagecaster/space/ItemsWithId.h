// The one walk over the items of a list that carry an Id. A script may give several items of one
// kind the same Id; the actions that name an item by kind and Id act on each of them in list order.
#pragma once

#include "base/collections.h"
#include "space/CSS_ObjectItem.h"
#include "space/ItemPositions.h"

#include <cstdint>
#include <vector>

// Calls visit(item, position) for each item of the list from `first` on whose Id is `id`, in
// list order, while visit returns true. A visit may raise events that let the host replace the
// list (ResetView inside the send): the walk goes on only while the visited item is still where
// it was.
template <class Visit> void VisitItemsWithIdFrom(CPtrArray &items, INT_PTR first, int id, Visit &&visit) {
    for (INT_PTR i = first; i < items.GetSize(); ++i) {
        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
        if (item->Id != id)
            continue;
        if (!visit(*item, i))
            return;
        if (i >= items.GetSize() || items[i] != item)
            return;
    }
}

// The walk over the whole list.
template <class Visit> void VisitItemsWithId(CPtrArray &items, int id, Visit &&visit) {
    VisitItemsWithIdFrom(items, 0, id, visit);
}

// The same walk through an index of the list's items by Id (the space's ItemsById for that
// list), so that a list of many items is not read whole for each one: while the visits leave
// the list as the index saw it, only the items with that Id are visited; once a visit changed
// it, the walk goes on item by item after the visited one.
template <class Visit> void VisitItemsWithId(CPtrArray &items, ItemPositions &index, int id, Visit &&visit) {
    const PositionList at = index.Find(items, id);
    const uint64_t built = index.Builds();
    for (size_t n = 0; n < at.size(); ++n) {
        const INT_PTR i = at[n];
        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
        if (!visit(*item, i))
            return;
        if (i >= items.GetSize() || items[i] != item)
            return;
        if (index.Builds() != built || !index.Matches(items)) {
            VisitItemsWithIdFrom(items, i + 1, id, visit);
            return;
        }
    }
}

// The last item of the list with that Id (a space item only, when spaceItemOnly), or null.
inline CSS_ObjectItem *LastItemWithId(CPtrArray &items, ItemPositions &index, int id, bool spaceItemOnly) {
    const PositionList at = index.Find(items, id);
    for (size_t n = at.size(); n-- > 0;) {
        auto *item = static_cast<CSS_ObjectItem *>(items[at[n]]);
        if (!spaceItemOnly || item->SpaceItem)
            return item;
    }
    return nullptr;
}
