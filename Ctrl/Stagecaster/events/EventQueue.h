// A queue of event records, oldest first, read like the pointer array (by index, with the size),
// whose head is taken off in constant time: the tick empties its queues from the front, and with
// thousands of events queued an array would move all the others for every one taken.
// The queue holds raw pointers it does not own. An index out of range throws
// CInvalidArgException.
#pragma once

#include "base/exception.h"
#include "base/types.h"

#include <cstddef>
#include <vector>

class EventQueue {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(slots_.size() - head_); }
    bool IsEmpty() const { return slots_.size() == head_; }
    void RemoveAll() {
        slots_.clear();
        head_ = 0;
    }

    void *operator[](INT_PTR index) const { return slots_[Slot(index)]; }
    void *GetAt(INT_PTR index) const { return slots_[Slot(index)]; }

    INT_PTR Add(void *element) {
        slots_.push_back(element);
        return GetSize() - 1;
    }

    // Removes the element at `index`, keeping the order of the others; the head in constant time.
    void RemoveAt(INT_PTR index) {
        const size_t at = Slot(index);
        if (at != head_) {
            slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(at));
            return;
        }
        ++head_;
        if (head_ == slots_.size()) {
            RemoveAll();
        } else if (head_ >= kCompactAt && head_ * 2 >= slots_.size()) {
            // The taken slots are dropped once they are half of the array: each is moved once.
            slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

private:
    static constexpr size_t kCompactAt = 64;

    size_t Slot(INT_PTR index) const {
        if (index < 0 || index >= GetSize())
            AfxThrowInvalidArgException();
        return head_ + static_cast<size_t>(index);
    }

    std::vector<void *> slots_; // [head_, size) are the queued elements
    size_t head_ = 0;
};
