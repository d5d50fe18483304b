// Where the elements with a given key stand in a pointer array, so that a large array is not
// read whole for each look-up. Built from the array; extended when the array has only grown at
// its end since (told by the array's own counts of changes); built again after any other change,
// or when the caller's `made` value has moved on (a count of the elements ever made, for one
// made in the place of a deleted one), unless the caller told the index of the change (Made,
// Removed). An element's key must not change while it is in the array.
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

    // The elements made since the caller's count was madeBefore are known to have replaced none
    // in place (the caller made them and put them in arrays itself): an index that saw the count
    // madeBefore takes `made` as the count it saw, and is extended rather than built again.
    void Made(uint64_t madeBefore, uint64_t made) {
        if (made_ == madeBefore)
            made_ = made;
    }

    // The element of that key at position `at` has just been removed from a (one RemoveAt, the
    // only change since the last Find): the index drops it and moves the later positions down,
    // answering as a build would. After any other change it is left to be built again.
    void Removed(const CPtrArray &a, INT_PTR at, int key, uint64_t made) {
        if (a.Serial() != serial_ || a.Changes() != changes_ + 1 || a.GetSize() + 1 != size_ || made != made_ ||
            slots_.empty()) {
            return;
        }
        const size_t s = SlotOf(key);
        Slot &slot = slots_[s];
        bool found = false;
        if (slot.count == 1) {
            found = slot.one == at;
            if (found)
                Erase(s);
        } else if (slot.count > 1) {
            std::vector<INT_PTR> &more = more_[static_cast<size_t>(slot.one)];
            for (size_t n = 0; n < more.size(); ++n)
                if (more[n] == at) {
                    more.erase(more.begin() + static_cast<std::ptrdiff_t>(n));
                    found = true;
                    break;
                }
            if (found && --slot.count == 1) {
                freeMore_.push_back(static_cast<size_t>(slot.one));
                slot.one = more.front();
                more.clear();
            }
        }
        if (!found) {
            serial_ = 0; // not what the index holds: built again on the next Find
            return;
        }
        // Nothing stood after the last element; otherwise the later positions move down.
        if (at < a.GetSize()) {
            for (Slot &each : slots_)
                if (each.count == 1 && each.one > at)
                    --each.one;
            for (std::vector<INT_PTR> &more : more_)
                for (INT_PTR &position : more)
                    if (position > at)
                        --position;
        }
        changes_ = a.Changes();
        size_ = a.GetSize();
        ++updates_;
    }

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
    size_t Home(int key) const {
        return static_cast<size_t>((static_cast<uint32_t>(key) * 0x9E3779B1u) >> shift_) & (slots_.size() - 1);
    }
    size_t SlotOf(int key) const {
        const size_t mask = slots_.size() - 1;
        size_t at = Home(key);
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
            if (freeMore_.empty()) {
                more_.push_back({slot.one, position});
                slot.one = static_cast<INT_PTR>(more_.size() - 1);
            } else {
                const size_t list = freeMore_.back();
                freeMore_.pop_back();
                more_[list] = {slot.one, position};
                slot.one = static_cast<INT_PTR>(list);
            }
        } else {
            more_[static_cast<size_t>(slot.one)].push_back(position);
        }
        ++slot.count;
    }

    // Frees the slot at s, moving up the later keys of its run that would no longer be found
    // past the gap.
    void Erase(size_t s) {
        const size_t mask = slots_.size() - 1;
        slots_[s].count = 0;
        --keys_;
        size_t hole = s;
        for (size_t i = (s + 1) & mask; slots_[i].count != 0; i = (i + 1) & mask) {
            const size_t home = Home(slots_[i].key);
            if (((i - home) & mask) >= ((i - hole) & mask)) {
                slots_[hole] = slots_[i];
                slots_[i].count = 0;
                hole = i;
            }
        }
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
        freeMore_.clear();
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
    std::vector<size_t> freeMore_; // lists of more_ no key holds now
};
