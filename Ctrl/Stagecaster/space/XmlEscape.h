// The escaping function of the space script and the host notifications: the system's one XML
// text escaper under the engine's name.
#pragma once

#include <string>

#include "xml/xmlescape.h"

// Returns an empty text unchanged; otherwise replaces, in this order, & < > ' and the double
// quote by their entities (the ampersand first, so the entities it inserts are not escaped again).
inline std::wstring XmlEscape(const std::wstring &text) {
    return text.empty() ? text : sc::EscapeXml(text);
}
