/*
 * Resizes, fills and edits an array of raw pointers held in the vector data_. Writing or inserting
 * past the end first grows the array with nulls, and invalid arguments are rejected before
 * anything changes. The pointed-to objects are never deleted here.
 */
#include "base/collections.h"

#include <atomic>

uint64_t CPtrArray::NewSerial() {
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough, since callers on different threads only need distinct numbers.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void CPtrArray::SetSize(INT_PTR newSize, INT_PTR) {
    if (newSize < 0)
        AfxThrowInvalidArgException();
    Changed();
    data_.resize(static_cast<size_t>(newSize), nullptr);
}

void CPtrArray::SetAtGrow(INT_PTR index, void *element) {
    if (index < 0)
        AfxThrowInvalidArgException();
    Changed();
    // With 2 elements and index 5 the size becomes 6, and places 2 to 4 are null.
    if (index >= GetSize())
        data_.resize(static_cast<size_t>(index) + 1, nullptr);
    data_[static_cast<size_t>(index)] = element;
}

INT_PTR CPtrArray::Append(const CPtrArray &other) {
    ++changes_;
    // The old size is the index of the first appended element.
    INT_PTR old = GetSize();
    data_.insert(data_.end(), other.data_.begin(), other.data_.end());
    return old;
}

void CPtrArray::InsertAt(INT_PTR index, void *element, INT_PTR count) {
    if (index < 0 || count <= 0)
        AfxThrowInvalidArgException();
    Changed();
    if (index > GetSize())
        data_.resize(static_cast<size_t>(index), nullptr);
    data_.insert(data_.begin() + index, static_cast<size_t>(count), element);
}

void CPtrArray::InsertAt(INT_PTR start, const CPtrArray *other) {
    if (!other || start < 0)
        AfxThrowInvalidArgException();
    Changed();
    if (other->IsEmpty())
        return;
    std::vector<void *> copy = other->data_; // other may be this array
    if (start > GetSize())
        data_.resize(static_cast<size_t>(start), nullptr);
    data_.insert(data_.begin() + start, copy.begin(), copy.end());
}

void CPtrArray::RemoveAt(INT_PTR index, INT_PTR count) {
    // Subtracting count avoids the overflow that index + count could cause.
    if (index < 0 || count < 0 || index > GetSize() - count)
        AfxThrowInvalidArgException();
    Changed();
    data_.erase(data_.begin() + index, data_.begin() + index + count);
}
