// Storage of the event records that the queues hold (raised and running events).
//
// With tens of thousands of events queued at once, taking each record from the general allocator
// and giving it back costs more than the record's own work: the allocator merges and splits the
// freed records with the small texts freed around them. The store hands out slots of one size
// from blocks kept for reuse, the most recently freed first, so that the running event made while
// a raised event is sent takes the slot that the raised event before it has just left.
//
// Each thread takes from its own free slots; a record freed on another thread leaves its slot to
// that thread. A thread keeps its blocks until it calls ReleaseFreeBlocks, which gives back those
// whose every slot is free in its own list (ten thousand start-up events leave forty such blocks).
//
// Under AddressSanitizer every record comes from the general allocator instead, so that the
// sanitizer sees each record's end and reports any later use of a deleted one.
#pragma once

#include <cstddef>

namespace EventRecordStore {

// The slot size: the largest record kind that the store serves, a multiple of the allocator's
// alignment.
inline constexpr std::size_t kSlotSize = 336;

// Storage for a record of `size` bytes: a slot when it fits one, else from the general allocator.
void *Take(std::size_t size);
// Gives back what Take returned for the same size.
void Give(void *record, std::size_t size) noexcept;
// True when records are kept in slots (false under AddressSanitizer).
bool UsesSlots();
// Gives back the calling thread's blocks whose slots are all free, keeping kKeptFreeBlocks of
// them for the records to come. Costs a look at two counts unless the thread's free slots are
// more than those blocks hold and a block's worth has been given back since the last look.
void ReleaseFreeBlocks();
inline constexpr std::size_t kKeptFreeBlocks = 2;
// The blocks held, on every thread.
std::size_t BlockCount();

} // namespace EventRecordStore
