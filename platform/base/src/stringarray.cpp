/*
 * Edits a string array held in the vector data_; a negative index or size throws before anything
 * is changed.
 */
#include "base/collections.h"

void CStringArray::SetSize(INT_PTR newSize, INT_PTR) {
    if (newSize < 0)
        AfxThrowInvalidArgException();
    data_.resize(static_cast<size_t>(newSize));
}

void CStringArray::SetAtGrow(INT_PTR index, const wchar_t *element) {
    if (index < 0)
        AfxThrowInvalidArgException();
    if (index >= GetSize())
        data_.resize(static_cast<size_t>(index) + 1);
    data_[static_cast<size_t>(index)] = element;
}

INT_PTR CStringArray::Add(const wchar_t *element) {
    data_.emplace_back(element);
    return GetSize() - 1;
}

INT_PTR CStringArray::Append(const CStringArray &other) {
    INT_PTR old = GetSize();
    // Copied first so that an array can be appended to itself: a vector may not insert a range of
    // its own elements.
    std::vector<CString> copy = other.data_;
    data_.insert(data_.end(), copy.begin(), copy.end());
    return old;
}

void CStringArray::InsertAt(INT_PTR index, const wchar_t *element, INT_PTR count) {
    if (index < 0 || count <= 0)
        AfxThrowInvalidArgException();
    if (index > GetSize())
        data_.resize(static_cast<size_t>(index));
    data_.insert(data_.begin() + index, static_cast<size_t>(count), CString(element));
}

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count) {
    // Subtracting count avoids the overflow that index + count could give. With three strings,
    // index 2 and count 2 give 2 > 1 and throw.
    if (index < 0 || count < 0 || index > GetSize() - count)
        AfxThrowInvalidArgException();
    data_.erase(data_.begin() + index, data_.begin() + index + count);
}
