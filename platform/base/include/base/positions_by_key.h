// Where the elements with a given key stand in a pointer array, so that a large array is not
// read whole for each look-up. Built from the array; extended when the array has only grown at
// its end since (told by the array's own counts of changes); built again after any other change,
// or when the caller's `made` value has moved on (a count of the elements ever made, for one
// made in the place of a deleted one). An element's key must not change while it is in the array.
#pragma once

#include "base/collections.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The positions of one key, ascending: a view of the index's storage, valid until the index is
// built or extended again (its Updates count moves on).
class PositionList {
public:
    PositionList() = default;
    PositionList(const INT_PTR *first, size_t count) : first_(first), count_(count) {}
    const INT_PTR *begin() const { return first_; }
    const INT_PTR *end() const { return first_ + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    INT_PTR operator[](size_t n) const { return first_[n]; }
    INT_PTR front() const { return first_[0]; }
    INT_PTR back() const { return first_[count_ - 1]; }
    friend bool operator==(const PositionList &a, const std::vector<INT_PTR> &b) {
        if (a.size() != b.size())
            return false;
        for (size_t n = 0; n < b.size(); ++n)
            if (a[n] != b[n])
                return false;
        return true;
    }

private:
    const INT_PTR *first_ = nullptr;
    size_t count_ = 0;
};

class PositionsByKey {
public:
    // The positions in a, ascending, of the elements whose keyOf(element) is key.
    template <class KeyOf> PositionList Find(const CPtrArray &a, int key, uint64_t made, KeyOf &&keyOf) {
        Update(a, made, keyOf);
        return FindKnown(key);
    }
    // The same answer as Find without looking at the array: for the array of the last Find.
    PositionList FindKnown(int key) const {
        if (slots_.empty())
            return PositionList();
        const Slot &slot = slots_[SlotOf(key)];
        if (slot.count == 0)
            return PositionList();
        if (slot.count == 1)
            return PositionList(&slot.one, 1);
        const std::vector<INT_PTR> &more = more_[static_cast<size_t>(slot.one)];
        return PositionList(more.data(), more.size());
    }
    // True while a holds what the last Find saw.
    bool Matches(const CPtrArray &a, uint64_t made) const {
        return a.Serial() == serial_ && a.Changes() == changes_ && made == made_;
    }
    // How many times the index has been built or extended: a Find in between that did either
    // shows here (and the positions Find handed out may have moved).
    uint64_t Updates() const { return updates_; }

private:
    // A key's positions are held in its slot while it has one (most keys of a space's lists
    // have one element), in a list of their own once it has more: no allocation per key.
    struct Slot {
        int key = 0;
        uint32_t count = 0; // 0: a free slot
        INT_PTR one = 0;    // the position, or with more than one the index of their list
    };

    // The slot of the key, or the free slot where it would go (open addressing, linear probes
    // in a table of a power of two kept at most half full).
    size_t SlotOf(int key) const {
        const size_t mask = slots_.size() - 1;
        size_t at = static_cast<size_t>((static_cast<uint32_t>(key) * 0x9E3779B1u) >> shift_) & mask;
        while (slots_[at].count != 0 && slots_[at].key != key)
            at = (at + 1) & mask;
        return at;
    }

    void Add(int key, INT_PTR position) {
        if (2 * (keys_ + 1) > slots_.size())
            Grow(2 * (keys_ + 1));
        Slot &slot = slots_[SlotOf(key)];
        if (slot.count == 0) {
            slot.key = key;
            slot.count = 1;
            slot.one = position;
            ++keys_;
            return;
        }
        if (slot.count == 1) {
            more_.push_back({slot.one, position});
            slot.one = static_cast<INT_PTR>(more_.size() - 1);
        } else {
            more_[static_cast<size_t>(slot.one)].push_back(position);
        }
        ++slot.count;
    }

    // A table of at least `needed` slots holding the keys held now.
    void Grow(size_t needed) {
        size_t size = 16;
        int bits = 4;
        while (size < needed) {
            size *= 2;
            ++bits;
        }
        std::vector<Slot> old(size);
        old.swap(slots_);
        shift_ = 32 - bits;
        for (const Slot &slot : old)
            if (slot.count != 0)
                slots_[SlotOf(slot.key)] = slot;
    }

    // Empties the index, its table sized for `count` keys (a table much larger is given back).
    void Clear(size_t count) {
        keys_ = 0;
        more_.clear();
        if (slots_.size() > 8 * count + 64) {
            std::vector<Slot>().swap(slots_);
        } else {
            for (Slot &slot : slots_)
                slot.count = 0;
        }
        if (2 * count > slots_.size())
            Grow(2 * count);
    }

    template <class KeyOf> void Update(const CPtrArray &a, uint64_t made, KeyOf &keyOf) {
        if (Matches(a, made))
            return;
        INT_PTR from = 0;
        const INT_PTR n = a.GetSize();
        if (a.Serial() == serial_ && made == made_ && a.Rewrites() <= changes_ && n >= size_) {
            from = size_; // only added at the end since
        } else {
            Clear(static_cast<size_t>(n));
            serial_ = a.Serial();
            made_ = made;
        }
        for (INT_PTR i = from; i < n; ++i)
            Add(keyOf(a[i]), i);
        changes_ = a.Changes();
        size_ = n;
        ++updates_;
    }

    uint64_t serial_ = 0; // no array has serial 0
    uint64_t changes_ = 0;
    uint64_t made_ = 0;
    INT_PTR size_ = 0;
    uint64_t updates_ = 0;
    std::vector<Slot> slots_;
    int shift_ = 28;
    size_t keys_ = 0;
    std::vector<std::vector<INT_PTR>> more_;
};
