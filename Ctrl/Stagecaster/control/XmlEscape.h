// The one escaping function of the space script and the host notifications.
#pragma once

#include <string>

// Replaces, in this order, & < > ' and the double quote by their entities. The ampersand goes
// first so that the entities it inserts are not escaped again.
std::wstring XmlEscape(const std::wstring &text);
