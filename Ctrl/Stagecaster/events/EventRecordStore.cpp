#include "events/EventRecordStore.h"

#include <atomic>
#include <new>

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

// The head of each block, ahead of its slots: it links every block ever made, so that they stay
// reachable for leak checkers.
struct alignas(std::max_align_t) BlockHead {
    BlockHead *next;
};
std::atomic<BlockHead *> Blocks{nullptr};

struct FreeSlot {
    FreeSlot *next;
};

// A thread's free slots (most recently freed first) and the untouched rest of its newest block.
struct ThreadSlots {
    FreeSlot *free = nullptr;
    char *fresh = nullptr;
    std::size_t freshLeft = 0;
};
constinit thread_local ThreadSlots Slots;

char *NewBlock() {
    auto *raw = static_cast<char *>(::operator new(sizeof(BlockHead) + kSlotsPerBlock * kSlotSize));
    auto *head = new (raw) BlockHead{Blocks.load(std::memory_order_relaxed)};
    while (!Blocks.compare_exchange_weak(head->next, head, std::memory_order_release,
                                         std::memory_order_relaxed)) {
    }
    return raw + sizeof(BlockHead);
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
}

} // namespace EventRecordStore
