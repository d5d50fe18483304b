// Storage of the event records that the queues hold (raised and running events).
//
// With tens of thousands of events queued at once, taking each record from the general allocator
// and giving it back costs more than the record's own work: the allocator merges and splits the
// freed records with the small texts freed around them. The store hands out slots of one size
// from blocks kept for reuse, the most recently freed first, so that the running event made while
// a raised event is sent takes the slot that the raised event before it has just left.
//
// Each thread takes from its own free slots; a record freed on another thread leaves its slot to
// that thread. Blocks are never given back: the store keeps as many slots as were ever in use at
// once on a thread.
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

} // namespace EventRecordStore
