#include "events/RunningEvent.h"

// Both record kinds fit the store's slots; a larger one would fall back to the general allocator.
static_assert(sizeof(FiredEvent) <= EventRecordStore::kSlotSize &&
                  sizeof(RunningEvent) <= EventRecordStore::kSlotSize,
              "the event records outgrew the record store's slots");

void DeleteRunningEvent(RunningEvent *event) {
    delete event;
}

RunningEvent *CopyRunningEvent(const RunningEvent *source, RunningEvent *destination) {
    if (source && destination && source != destination) {
        *destination = *source;
        // The busy mark belongs to the tick dispatching the source, not to a copy.
        destination->BusyMark = 0;
    }
    return destination;
}
