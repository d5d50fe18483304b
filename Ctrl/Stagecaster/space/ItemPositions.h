// Where the items with a given Id stand in one of the space's item arrays. Kept over the array's
// changes (see PositionsByKey; an item keeps the Id it was made with) and built again when an
// item has been made since (a new item may have the address of one deleted in between).
#pragma once

#include "base/collections.h"
#include "base/positions_by_key.h"

#include <cstdint>
#include <vector>

class ItemPositions {
public:
    // The positions in items, ascending, of the items (CSS_ObjectItem) with that Id.
    PositionList Find(const CPtrArray &items, int id);
    // The same answer as Find without looking at the array again: for the array of the last
    // Find, while nothing has changed it since.
    PositionList FindKnown(int id) const { return at_.FindKnown(id); }
    // True while items holds what the last Find saw.
    bool Matches(const CPtrArray &items) const;
    // The items made since CSS_ObjectItem::MadeCount() was madeBefore were made by the space and
    // put in its lists (none replaced another in place): the index need not be built again.
    void Made(uint64_t madeBefore);
    // The item with that Id at position `at` has just been removed from items (the one change
    // since the last Find): the index follows without being built again.
    void Removed(const CPtrArray &items, INT_PTR at, int id);
    // How many times the index has been built or extended: a Find in between shows here.
    uint64_t Builds() const { return at_.Updates(); }

private:
    PositionsByKey at_;
    // The answer of the last Find (one item's load asks for its Id several times over), good
    // while the index has not been built or extended since and the array is as it saw it.
    PositionList last_;
    bool hasLast_ = false;
    int lastId_ = 0;
    uint64_t lastBuilds_ = 0;
};
