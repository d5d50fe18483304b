#include "xml/xmlescape.h"

#include <algorithm>
#include <cstdint>

namespace sc {

namespace {

template <size_t N> wchar_t *Put(wchar_t *at, const wchar_t (&entity)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
        *at++ = entity[i];
    return at;
}

// EscapeXmlInto; with `untilNull`, only up to the text's first null character.
template <bool untilNull> wchar_t *Escape(wchar_t *at, std::wstring_view text) {
    for (wchar_t c : text) {
        // Most characters are kept: those past '>' and those before it that are not escaped.
        constexpr uint64_t kStops = uint64_t{1} << L'&' | uint64_t{1} << L'<' | uint64_t{1} << L'>' |
                                    uint64_t{1} << L'\'' | uint64_t{1} << L'"' | (untilNull ? 1 : 0);
        // Tested without a branch on the code itself, which would go either way in most texts.
        const auto code = static_cast<uint32_t>(c);
        const bool stops = (code < 64) & static_cast<bool>(kStops >> (code & 63) & 1);
        if (!stops) {
            *at++ = c;
            continue;
        }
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
            if (untilNull)
                return at; // the null character
            *at++ = c;
            break;
        }
    }
    return at;
}

} // namespace

wchar_t *EscapeXmlInto(wchar_t *at, std::wstring_view text) {
    return Escape<false>(at, text);
}

wchar_t *EscapeXmlUntilNullInto(wchar_t *at, std::wstring_view text) {
    return Escape<true>(at, text);
}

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
        out.Advance(EscapeXmlInto(out.Room(n * kXmlEscapeWidest), text.substr(from, n)));
    }
}

} // namespace sc
