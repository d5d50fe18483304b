// A FireEvent message read straight from its text, without a document. The host hands every
// raised event back through the script entry; for a text of the one shape the engine writes,
// a document and the section readers' look-ups over it would cost many times the event itself.
#pragma once

#include "events/FiredEvent.h"

#include <string>
#include <string_view>

class FireEventText {
public:
    // True when the text is exactly <FireEvent><Event .../></FireEvent>, the Event optionally
    // holding one <Tranform .../> (closed by "/>" or by "></Tranform>") and nothing else: no
    // blanks outside the tags, single spaces between attributes, names of ASCII letters, values
    // in either quote without controls, '<' or references other than the five named entities,
    // no repeated attribute and no Id on the Event (which would make it an event definition).
    // Such a text reads as a document with the same elements and values; any other text (false)
    // is left to the document reader. The text must outlive this object's reads.
    bool Read(std::wstring_view text);

    // As CSS_Space::ParseFireEvent on the document of the text last read.
    bool Parse(FiredEvent &event) const;

    // The attribute values of the Event (element 0) or its transform (element 1), as the
    // field reader asks for them.
    class Values;

private:
    struct Attribute {
        std::wstring_view name;
        std::wstring_view raw;  // as written, references undecoded
        unsigned long long key; // length, first and last letter of the name, for the repeat test
        bool references;
    };
    static constexpr int kMaxAttributes = 32;
    struct Element {
        Attribute attributes[kMaxAttributes];
        int count = 0;
    };
    bool ReadAttributes(std::wstring_view text, size_t &at, Element &element);

    Element elements_[2];
    bool hasTransform_ = false;
};
