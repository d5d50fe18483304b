/*
 * Hands the index the count of items made so far with each call, so positions built before a newer
 * item was made are not trusted. Find also keeps its last answer.
 */
#include "space/ItemPositions.h"

#include "space/CSS_ObjectItem.h"

bool ItemPositions::Matches(const CPtrArray &items) const {
    return at_.Matches(items, CSS_ObjectItem::MadeCount());
}

void ItemPositions::Made(uint64_t madeBefore) {
    at_.Made(madeBefore, CSS_ObjectItem::MadeCount());
}

void ItemPositions::Removed(const CPtrArray &items, INT_PTR at, int id) {
    at_.Removed(items, at, id, CSS_ObjectItem::MadeCount());
}

PositionList ItemPositions::Find(const CPtrArray &items, int id) {
    const uint64_t made = CSS_ObjectItem::MadeCount();
    if (hasLast_ && id == lastId_ && at_.Updates() == lastBuilds_ && at_.Matches(items, made))
        return last_;
    last_ = at_.Find(items, id, made, [](const void *item) { return static_cast<const CSS_ObjectItem *>(item)->Id; });
    hasLast_ = true;
    lastId_ = id;
    // Read after at_.Find, which may itself build the index and raise the count.
    lastBuilds_ = at_.Updates();
    return last_;
}
