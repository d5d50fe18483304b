// Where the elements with a given key stand in a pointer array, so that a large array is not
// read whole for each look-up. Built from the array; extended when the array has only grown at
// its end since (told by the array's own counts of changes); built again after any other change,
// or when the caller's `made` value has moved on (a count of the elements ever made, for one
// made in the place of a deleted one). An element's key must not change while it is in the array.
#pragma once

#include "base/collections.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class PositionsByKey {
public:
    // The positions in a, ascending, of the elements whose keyOf(element) is key.
    template <class KeyOf>
    const std::vector<INT_PTR> &Find(const CPtrArray &a, int key, uint64_t made, KeyOf &&keyOf) {
        Update(a, made, keyOf);
        return FindKnown(key);
    }
    // The same answer as Find without looking at the array: for the array of the last Find.
    const std::vector<INT_PTR> &FindKnown(int key) const {
        auto found = at_.find(key);
        return found != at_.end() ? found->second : none_;
    }
    // True while a holds what the last Find saw.
    bool Matches(const CPtrArray &a, uint64_t made) const {
        return a.Serial() == serial_ && a.Changes() == changes_ && made == made_;
    }
    // How many times the index has been built or extended: a Find in between that did either
    // shows here (and the vectors Find handed out may have moved).
    uint64_t Updates() const { return updates_; }

private:
    template <class KeyOf> void Update(const CPtrArray &a, uint64_t made, KeyOf &keyOf) {
        if (Matches(a, made))
            return;
        INT_PTR from = 0;
        if (a.Serial() == serial_ && made == made_ && a.Rewrites() <= changes_ && a.GetSize() >= size_) {
            from = size_; // only added at the end since
        } else {
            at_.clear();
            serial_ = a.Serial();
            made_ = made;
        }
        const INT_PTR n = a.GetSize();
        for (INT_PTR i = from; i < n; ++i)
            at_[keyOf(a[i])].push_back(i);
        changes_ = a.Changes();
        size_ = n;
        ++updates_;
    }

    uint64_t serial_ = 0; // no array has serial 0
    uint64_t changes_ = 0;
    uint64_t made_ = 0;
    INT_PTR size_ = 0;
    uint64_t updates_ = 0;
    std::unordered_map<int, std::vector<INT_PTR>> at_;
    std::vector<INT_PTR> none_;
};
