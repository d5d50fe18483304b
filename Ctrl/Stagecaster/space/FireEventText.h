// The host's echo of a raised event read straight from its text (see xml/fireeventtext.h), and
// the event it names.
#pragma once

#include "events/FiredEvent.h"
#include "xml/fireeventtext.h"

class FireEventText : public sc::FireEventText {
public:
    // As CSS_Space::ParseFireEvent on the document of the text last read.
    bool Parse(FiredEvent &event) const;
};
