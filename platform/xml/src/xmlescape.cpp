/*
 * Escapes text in pieces small enough that each fits one appender chunk even if every character
 * becomes an entity of the widest kind.
 */
#include "xml/xmlescape.h"

#include <algorithm>

namespace sc {

std::wstring EscapeXml(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 16);
    {
        TextAppender appender(out);
        AppendEscapedXml(appender, text);
    }
    return out;
}

void AppendEscapedXml(TextAppender &out, std::wstring_view text) {
    constexpr size_t kPiece = TextAppender::kChunk / kXmlEscapeWidest;
    for (size_t from = 0; from < text.size(); from += kPiece) {
        const size_t n = std::min(kPiece, text.size() - from);
        // Room is asked for the worst case; Advance takes only what was written.
        out.Advance(EscapeXmlInto(out.Room(n * kXmlEscapeWidest), text.substr(from, n)));
    }
}

} // namespace sc
