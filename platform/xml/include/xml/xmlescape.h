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

// The most characters one character becomes.
inline constexpr size_t kXmlEscapeWidest = 6;
// The same, written at `at`, which has room for kXmlEscapeWidest characters for each of the
// text's. Returns the end of what was written.
wchar_t *EscapeXmlInto(wchar_t *at, std::wstring_view text);
// The same up to the text's first null character (where "%s" stops printing it).
wchar_t *EscapeXmlUntilNullInto(wchar_t *at, std::wstring_view text);

} // namespace sc
