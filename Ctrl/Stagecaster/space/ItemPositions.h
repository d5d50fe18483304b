// Where the items with a given Id stand in one of the space's item arrays. Built from the array
// and trusted while the array holds the same items in the same order (an item keeps the Id it
// was made with), which one comparison of the pointers tells, and no item has been made since
// (a new item may have the address of one deleted in between).
#pragma once

#include "base/collections.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class ItemPositions {
public:
    // The positions in items, ascending, of the items (CSS_ObjectItem) with that Id.
    const std::vector<INT_PTR> &Find(const CPtrArray &items, int id);
    // The same answer as Find without looking at the array again: for the array of the last
    // Find, while nothing has changed it since.
    const std::vector<INT_PTR> &FindKnown(int id) const;
    // True while items holds what the last Find saw.
    bool Matches(const CPtrArray &items) const;
    // How many times the index has been built: a Find in between that built it anew shows here.
    uint64_t Builds() const { return builds_; }

private:
    uint64_t builds_ = 0;
    uint64_t made_ = 0; // CSS_ObjectItem::MadeCount() when the index was built
    std::vector<const void *> seen_;
    std::unordered_map<int, std::vector<INT_PTR>> at_;
    std::vector<INT_PTR> none_;
};
