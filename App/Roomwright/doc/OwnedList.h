// An array of raw pointers that owns what it points to: removing an element or destroying
// the list deletes the records. Indexes out of range throw std::invalid_argument.
#pragma once

#include <stdexcept>
#include <vector>

template <class T> class OwnedList {
public:
    OwnedList() = default;
    ~OwnedList() { RemoveAll(); }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;

    int GetSize() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    T *GetAt(int index) const {
        Check(index);
        return items_[index];
    }
    T *operator[](int index) const { return GetAt(index); }
    T *Last() const { return items_.empty() ? nullptr : items_.back(); }
    int Add(T *item) {
        items_.push_back(item);
        return GetSize() - 1;
    }
    int IndexOf(const T *item) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == item)
                return static_cast<int>(i);
        return -1;
    }
    // Deletes the record at the index and closes the gap.
    void DeleteAt(int index) {
        Check(index);
        delete items_[index];
        items_.erase(items_.begin() + index);
    }
    // Hands the record at the index to the caller.
    T *Detach(int index) {
        Check(index);
        T *item = items_[index];
        items_.erase(items_.begin() + index);
        return item;
    }
    void RemoveAll() {
        for (T *item : items_)
            delete item;
        items_.clear();
    }

    typename std::vector<T *>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T *>::const_iterator end() const { return items_.end(); }

private:
    void Check(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= items_.size())
            throw std::invalid_argument("list index out of range");
    }
    std::vector<T *> items_;
};
