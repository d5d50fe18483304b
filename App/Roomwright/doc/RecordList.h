// The editor's lists of records are std::vector<std::unique_ptr<T>>: a list owns its records,
// and removing one or clearing the list deletes them. Where an index comes from a file or a
// message rather than from the list itself, RecordAt checks it.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

// The record at the index; an index outside the list throws std::invalid_argument.
template <class T> T *RecordAt(const std::vector<std::unique_ptr<T>> &list, int index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        throw std::invalid_argument("list index out of range");
    return list[static_cast<size_t>(index)].get();
}

// The place of the record in the list, or -1.
template <class T> int IndexOfRecord(const std::vector<std::unique_ptr<T>> &list, const T *item) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item)
            return static_cast<int>(i);
    return -1;
}
