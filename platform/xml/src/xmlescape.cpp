#include "xml/xmlescape.h"

#include <algorithm>

namespace sc {

namespace {

// The most characters one character becomes.
constexpr size_t kWidest = 6;

template <size_t N> wchar_t *Put(wchar_t *at, const wchar_t (&entity)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
        *at++ = entity[i];
    return at;
}

// Writes the escaped text at `at`, which has room for kWidest characters for each of it.
wchar_t *EscapeInto(wchar_t *at, std::wstring_view text) {
    for (wchar_t c : text) {
        switch (c) {
        case L'&':
            at = Put(at, L"&amp;");
            break;
        case L'<':
            at = Put(at, L"&lt;");
            break;
        case L'>':
            at = Put(at, L"&gt;");
            break;
        case L'\'':
            at = Put(at, L"&apos;");
            break;
        case L'"':
            at = Put(at, L"&quot;");
            break;
        default:
            *at++ = c;
            break;
        }
    }
    return at;
}

} // namespace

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
    constexpr size_t kPiece = TextAppender::kChunk / kWidest;
    for (size_t from = 0; from < text.size(); from += kPiece) {
        const size_t n = std::min(kPiece, text.size() - from);
        out.Advance(EscapeInto(out.Room(n * kWidest), text.substr(from, n)));
    }
}

} // namespace sc
