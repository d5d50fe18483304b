// A fixed pool of elements allocated once; elements are taken and freed without allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Hands out elements from storage sized once in the constructor, with InUse marking the taken
// slots and UsedCount counting them. New copies Template into a free slot, and Delete frees by
// index without touching the element. The class never resizes Elements, so a pointer from New
// keeps pointing at the same slot, which may later be given out again.
template <class T> class CRecyclingArrayDyn {
public:
    explicit CRecyclingArrayDyn(int capacity)
        : Capacity(capacity > 0 ? capacity : 0), Elements(static_cast<size_t>(Capacity)),
          InUse(static_cast<size_t>(Capacity), 0) {}
    virtual ~CRecyclingArrayDyn() = default;
    CRecyclingArrayDyn(const CRecyclingArrayDyn &) = delete;
    CRecyclingArrayDyn &operator=(const CRecyclingArrayDyn &) = delete;

    // A free slot, searched circularly from the last one taken, reset to the template.
    T *New() {
        if (UsedCount >= Capacity)
            throw std::out_of_range("CRecyclingArrayDyn::New: too many objects!");
        // With slots 0 to 2 of 4 taken and slot 1 then freed, the search starts at 2 and takes 3;
        // the next one wraps round to 1.
        int index = LastUsed;
        for (int examined = 0; examined < Capacity; ++examined) {
            if (index >= Capacity)
                index = 0;
            if (!InUse[static_cast<size_t>(index)]) {
                Elements[static_cast<size_t>(index)] = Template;
                InUse[static_cast<size_t>(index)] = 1;
                ++UsedCount;
                LastUsed = index;
                return &Elements[static_cast<size_t>(index)];
            }
            ++index;
        }
        // Reached only if UsedCount and InUse disagree.
        throw std::logic_error("TArrayElement::New(): internal logic error.");
    }

    void Delete(int index) {
        // Ignoring a free slot keeps a repeated Delete from lowering UsedCount twice.
        if (index < 0 || index >= Capacity || !InUse[static_cast<size_t>(index)])
            return;
        InUse[static_cast<size_t>(index)] = 0;
        --UsedCount;
    }

    // Every slot free.
    void DeleteAll() {
        for (auto &used : InUse)
            used = 0;
        UsedCount = 0;
        LastUsed = 0;
    }

    // Unlike Delete, these do not check the index: it must lie in 0 to Capacity - 1.
    bool IsAlive(int index) const { return InUse[static_cast<size_t>(index)] != 0; }
    T &Get(int index) { return Elements[static_cast<size_t>(index)]; }
    const T &Get(int index) const { return Elements[static_cast<size_t>(index)]; }

    // Must stay declared before Elements and InUse, whose initialisers read it.
    int Capacity = 0;
    int UsedCount = 0;
    std::vector<T> Elements;
    std::vector<uint8_t> InUse;
    int LastUsed = 0;
    T Template{};
};
