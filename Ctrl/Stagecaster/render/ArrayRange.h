// A record's run of entries in an array that another record holds for many of them (the bones
// of a skin, the tracks of an animation), so that the entries of all take one allocation.
#pragma once

#include "base/types.h"

#include <algorithm>
#include <cstddef>
#include <span>

struct ArrayRange {
    DWORD First = 0; // index of the run's first entry
    DWORD Size = 0;  // entries in the run
};

// The entries of `range` in the `size` entries at `data`, cut to those the array holds.
template <class T> std::span<T> EntriesOf(T *data, size_t size, ArrayRange range) {
    if (range.First >= size)
        return {};
    return {data + range.First, std::min<size_t>(range.Size, size - range.First)};
}
