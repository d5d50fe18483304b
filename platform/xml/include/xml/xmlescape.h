// The one escaping function for text written into XML attribute values and content.
#pragma once

#include "base/textappender.h"

#include <string>
#include <string_view>

namespace sc {

// Replaces, in this order, & < > ' and the double quote by their entities. The ampersand goes
// first so that the entities it inserts are not escaped again; every other character is kept.
std::wstring EscapeXml(std::wstring_view text);
// The same, appended.
void AppendEscapedXml(TextAppender &out, std::wstring_view text);

} // namespace sc
