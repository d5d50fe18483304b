/*
 * Copies one raised event over another, leaving the destination untouched for null or identical
 * records.
 */
#include "events/FiredEvent.h"

FiredEvent *CopyFiredEvent(const FiredEvent *source, FiredEvent *destination) {
    if (source && destination && source != destination)
        *destination = *source;
    return destination;
}
