// The one walk over the items of a list that carry an Id. A script may give several items of one
// kind the same Id; the actions that name an item by kind and Id act on each of them in list order.
#pragma once

#include "base/collections.h"
#include "space/CSS_ObjectItem.h"

// Calls visit(item, position) for each item of the list whose Id is `id`, in list order, while
// visit returns true. A visit may raise events that let the host replace the list (ResetView
// inside the send): the walk goes on only while the visited item is still where it was.
template <class Visit> void VisitItemsWithId(CPtrArray &items, int id, Visit &&visit) {
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
        if (item->Id != id)
            continue;
        if (!visit(*item, i))
            return;
        if (i >= items.GetSize() || items[i] != item)
            return;
    }
}
