// How far a script item's load has copied the positions of one item list into the previous
// positions. A load copies, for every item from the start of the list up to the one it loads,
// the position into the previous position and raises PositionSet; done again at the next load,
// the copy changes nothing in the items it already passed unless something changed them since.
// This mark keeps how many leading items still stand as a copy left them, so that a load copies
// only from there: whatever changes an item's position, previous position or PositionSet flag
// tells the mark (Changed, Forget), and a list that changed other than by items added at its
// end starts from its first item again.
#pragma once

#include "base/collections.h"

#include <algorithm>
#include <cstdint>

class CopiedPositions {
public:
    // The number of leading items of the list that stand as the last copy left them.
    INT_PTR Kept(const CPtrArray &items) const {
        if (items.Serial() != serial_ || items.Rewrites() > changes_)
            return 0;
        return std::min(end_, items.GetSize());
    }
    // The items of the list before `end` stand as a copy leaves them.
    void Keep(const CPtrArray &items, INT_PTR end) {
        serial_ = items.Serial();
        changes_ = items.Changes();
        end_ = end;
    }
    // The item at `at` had its position, previous position or PositionSet changed otherwise.
    void Changed(INT_PTR at) { end_ = std::min(end_, at); }
    // The item at `at` has just been removed from the list (one RemoveAt, the only change since
    // the last Keep): the items before it stand as they were and those after it moved down by
    // one unchanged, so the mark follows instead of starting from the first item again.
    void Removed(const CPtrArray &items, INT_PTR at) {
        if (items.Serial() != serial_ || items.Changes() != changes_ + 1)
            return;
        const INT_PTR end = std::min(end_, items.GetSize() + 1);
        end_ = at < end ? end - 1 : end;
        changes_ = items.Changes();
    }
    // Any item of the list may have been changed.
    void Forget() { end_ = 0; }

private:
    uint64_t serial_ = 0;
    uint64_t changes_ = 0;
    INT_PTR end_ = 0;
};
