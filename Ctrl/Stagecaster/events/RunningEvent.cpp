#include "events/RunningEvent.h"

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
