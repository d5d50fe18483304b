#include "space/ItemPositions.h"

#include "space/CSS_ObjectItem.h"

#include <cstring>

bool ItemPositions::Matches(const CPtrArray &items) const {
    const size_t n = static_cast<size_t>(items.GetSize());
    return n == seen_.size() && made_ == CSS_ObjectItem::MadeCount() &&
           (n == 0 || std::memcmp(items.GetData(), seen_.data(), n * sizeof(void *)) == 0);
}

const std::vector<INT_PTR> &ItemPositions::Find(const CPtrArray &items, int id) {
    if (!Matches(items)) {
        const INT_PTR n = items.GetSize();
        seen_.assign(items.GetData(), items.GetData() + n);
        made_ = CSS_ObjectItem::MadeCount();
        at_.clear();
        ++builds_;
        for (INT_PTR i = 0; i < n; ++i)
            at_[static_cast<const CSS_ObjectItem *>(items[i])->Id].push_back(i);
    }
    return FindKnown(id);
}

const std::vector<INT_PTR> &ItemPositions::FindKnown(int id) const {
    auto found = at_.find(id);
    return found != at_.end() ? found->second : none_;
}
