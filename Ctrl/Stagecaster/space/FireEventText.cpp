/*
 * Wraps this text in a Values reader from which ReadFiredEventFields fills the event.
 */
#include "space/FireEventText.h"

#include "space/FiredEventFields.h"

bool FireEventText::Parse(FiredEvent &event) const {
    Values values(*this);
    return ReadFiredEventFields(values, event);
}
