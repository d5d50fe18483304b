// The records of one of the space's lists by key (the first record of each key) while a section
// of the script is read. A written script lists its records in ascending key order, so those
// keys go to a sorted run that costs one slot each and is searched without hashing; only keys
// that come out of that order go to a hash table.
#pragma once

#include "base/collections.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Key, class Record> class RecordIdIndex {
public:
    void Reserve(size_t count) { sorted_.reserve(sorted_.size() + count); }

    // Starts again from the records of the list (each a Record), keyOf giving each one's key.
    template <class KeyOf> void Build(const CPtrArray &list, KeyOf keyOf) {
        sorted_.clear();
        hashed_.clear();
        Reserve(static_cast<size_t>(list.GetSize()));
        for (INT_PTR i = 0; i < list.GetSize(); ++i) {
            auto *record = static_cast<Record *>(list.GetAt(i));
            const Key key = keyOf(record);
            if (!Find(key))
                Add(key, record);
        }
    }

    // The first record of the key, or null.
    Record *Find(Key key) const {
        if (!sorted_.empty() && !(sorted_.back().first < key)) {
            const auto at = LowerBound(key);
            if (at->first == key)
                return at->second;
        }
        if (hashed_.empty())
            return nullptr;
        const auto found = hashed_.find(key);
        return found != hashed_.end() ? found->second : nullptr;
    }

    // Adds a record whose key Find does not find.
    void Add(Key key, Record *record) {
        if (sorted_.empty() || sorted_.back().first < key)
            sorted_.emplace_back(key, record);
        else
            hashed_.emplace(key, record);
    }

    // Forgets the key's record.
    void Erase(Key key) {
        if (!sorted_.empty() && !(sorted_.back().first < key)) {
            const auto at = LowerBound(key);
            if (at->first == key) {
                sorted_.erase(at);
                return;
            }
        }
        hashed_.erase(key);
    }

    size_t Size() const { return sorted_.size() + hashed_.size(); }

private:
    using Entry = std::pair<Key, Record *>;
    // The first entry not below the key; the caller knows that one exists.
    typename std::vector<Entry>::const_iterator LowerBound(Key key) const {
        return std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                [](const Entry &entry, Key k) { return entry.first < k; });
    }

    std::vector<Entry> sorted_; // strictly ascending keys
    std::unordered_map<Key, Record *> hashed_;
};
