#include "events/EventRecordStore.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SC_RECORDS_IN_SLOTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SC_RECORDS_IN_SLOTS 0
#endif
#endif
#ifndef SC_RECORDS_IN_SLOTS
#define SC_RECORDS_IN_SLOTS 1
#endif

namespace EventRecordStore {

namespace {

constexpr std::size_t kSlotsPerBlock = 256;
static_assert(kSlotSize % alignof(std::max_align_t) == 0, "slots keep the allocator's alignment");

struct FreeSlot {
    FreeSlot *next;
};

// A thread's free slots (most recently freed first, `freeCount` of them) and the untouched rest
// of its newest block. A release is looked for only once a block's worth of slots has been given
// back since the last look: free slots that a few long-lived records keep in many blocks are not
// walked again each time.
struct ThreadSlots {
    FreeSlot *free = nullptr;
    std::size_t freeCount = 0;
    char *fresh = nullptr;
    std::size_t freshLeft = 0;
    std::size_t givenSinceLook = 0;
};
constinit thread_local ThreadSlots Slots;

// The head of each block, ahead of its slots: it links every block held, so that they stay
// reachable for leak checkers, and names the thread that made it.
struct alignas(std::max_align_t) BlockHead {
    BlockHead *prev, *next;
    const ThreadSlots *owner;
    std::size_t freeSeen; // while blocks are released: its slots found free
    char *Slots() { return reinterpret_cast<char *>(this + 1); }
    bool Holds(const void *slot) {
        const auto at = reinterpret_cast<std::uintptr_t>(slot), first = reinterpret_cast<std::uintptr_t>(Slots());
        return at >= first && at - first < kSlotsPerBlock * kSlotSize;
    }
};
std::mutex BlocksLock;
BlockHead *Blocks = nullptr;
std::size_t Held = 0;

char *NewBlock() {
    auto *head = new (::operator new(sizeof(BlockHead) + kSlotsPerBlock * kSlotSize))
        BlockHead{nullptr, nullptr, &Slots, 0};
    std::lock_guard<std::mutex> lock(BlocksLock);
    head->next = Blocks;
    if (Blocks)
        Blocks->prev = head;
    Blocks = head;
    ++Held;
    return head->Slots();
}

} // namespace

bool UsesSlots() {
    return SC_RECORDS_IN_SLOTS != 0;
}

void *Take(std::size_t size) {
    if (!SC_RECORDS_IN_SLOTS || size > kSlotSize)
        return ::operator new(size);
    ThreadSlots &slots = Slots;
    if (FreeSlot *slot = slots.free) {
        slots.free = slot->next;
        --slots.freeCount;
        return slot;
    }
    if (slots.freshLeft == 0) {
        slots.fresh = NewBlock();
        slots.freshLeft = kSlotsPerBlock;
    }
    void *slot = slots.fresh;
    slots.fresh += kSlotSize;
    --slots.freshLeft;
    return slot;
}

void Give(void *record, std::size_t size) noexcept {
    if (!record)
        return;
    if (!SC_RECORDS_IN_SLOTS || size > kSlotSize) {
        ::operator delete(record);
        return;
    }
    ThreadSlots &slots = Slots;
    auto *slot = static_cast<FreeSlot *>(record);
    slot->next = slots.free;
    slots.free = slot;
    ++slots.freeCount;
    ++slots.givenSinceLook;
}

void ReleaseFreeBlocks() {
    ThreadSlots &slots = Slots;
    if (!SC_RECORDS_IN_SLOTS)
        return;
    if (slots.freeCount + slots.freshLeft <= kKeptFreeBlocks * kSlotsPerBlock ||
        slots.givenSinceLook < kSlotsPerBlock)
        return;
    slots.givenSinceLook = 0;
    std::lock_guard<std::mutex> lock(BlocksLock);
    std::vector<BlockHead *> own;
    for (BlockHead *b = Blocks; b; b = b->next)
        if (b->owner == &slots) {
            b->freeSeen = 0;
            own.push_back(b);
        }
    std::sort(own.begin(), own.end(), std::less<const void *>());
    // The thread's block a slot lies in; none for a slot of another thread's block.
    auto blockOf = [&own](const void *slot) -> BlockHead * {
        auto after = std::upper_bound(own.begin(), own.end(), slot, [](const void *s, const BlockHead *b) {
            return std::less<const void *>()(s, b);
        });
        return after != own.begin() && (*(after - 1))->Holds(slot) ? *(after - 1) : nullptr;
    };
    for (FreeSlot *s = slots.free; s; s = s->next)
        if (BlockHead *b = blockOf(s))
            ++b->freeSeen;
    BlockHead *freshBlock = slots.freshLeft ? blockOf(slots.fresh) : nullptr;
    if (freshBlock)
        freshBlock->freeSeen += slots.freshLeft;
    // The kept free blocks: the newest one first, as its fresh slots are taken next.
    std::size_t keep = kKeptFreeBlocks;
    if (freshBlock && freshBlock->freeSeen == kSlotsPerBlock) {
        freshBlock->freeSeen = 0;
        --keep;
    }
    std::size_t released = 0;
    for (BlockHead *b : own)
        if (b->freeSeen == kSlotsPerBlock) {
            if (keep) {
                --keep;
                b->freeSeen = 0;
            } else {
                ++released;
            }
        }
    if (!released)
        return;
    // The free list without the released blocks' slots, in its order.
    FreeSlot **link = &slots.free;
    while (FreeSlot *s = *link) {
        BlockHead *b = blockOf(s);
        if (b && b->freeSeen == kSlotsPerBlock) {
            *link = s->next;
            --slots.freeCount;
        } else {
            link = &s->next;
        }
    }
    for (BlockHead *b : own)
        if (b->freeSeen == kSlotsPerBlock) {
            (b->prev ? b->prev->next : Blocks) = b->next;
            if (b->next)
                b->next->prev = b->prev;
            --Held;
            b->~BlockHead();
            ::operator delete(b);
        }
}

std::size_t BlockCount() {
    std::lock_guard<std::mutex> lock(BlocksLock);
    return Held;
}

} // namespace EventRecordStore
