#include "space/ItemPositions.h"

#include "space/CSS_ObjectItem.h"

bool ItemPositions::Matches(const CPtrArray &items) const {
    return at_.Matches(items, CSS_ObjectItem::MadeCount());
}

const std::vector<INT_PTR> &ItemPositions::Find(const CPtrArray &items, int id) {
    return at_.Find(items, id, CSS_ObjectItem::MadeCount(),
                    [](const void *item) { return static_cast<const CSS_ObjectItem *>(item)->Id; });
}
