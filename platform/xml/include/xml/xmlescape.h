// The one escaping function for text written into XML attribute values and content.
#pragma once

#include "base/textappender.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sc {

// Replaces, in this order, & < > ' and the double quote by their entities. The ampersand goes
// first so that the entities it inserts are not escaped again; every other character is kept.
std::wstring EscapeXml(std::wstring_view text);
// The same, appended.
void AppendEscapedXml(TextAppender &out, std::wstring_view text);

// The most characters one character becomes.
inline constexpr size_t kXmlEscapeWidest = 6;

namespace xml_escape_detail {

// The entity of each escaped character, padded to the widest (so that each is one fixed move),
// with its length; found through kEntityOf, by the character's code (all lie below 64).
struct Entity {
    wchar_t text[kXmlEscapeWidest + 1];
    uint32_t length;
};
constexpr Entity kEntities[] = {
    {L"", 0}, {L"&amp;", 5}, {L"&lt;", 4}, {L"&gt;", 4}, {L"&apos;", 6}, {L"&quot;", 6},
};
constexpr auto kEntityOf = [] {
    struct {
        uint8_t of[64];
    } t{};
    t.of[L'&'] = 1;
    t.of[L'<'] = 2;
    t.of[L'>'] = 3;
    t.of[L'\''] = 4;
    t.of[L'"'] = 5;
    return t;
}();

// Writes the entity of c (an escaped character) at `at`; returns the end of it.
inline wchar_t *PutEntity(wchar_t *at, wchar_t c) {
    const Entity &entity = kEntities[kEntityOf.of[static_cast<uint32_t>(c) & 63]];
    std::memcpy(at, entity.text, kXmlEscapeWidest * sizeof(wchar_t));
    return at + entity.length;
}

// EscapeXmlInto; with `untilNull`, only up to the text's first null character.
template <bool untilNull> inline wchar_t *Escape(wchar_t *at, std::wstring_view text) {
    const wchar_t *p = text.data();
    const wchar_t *const end = p + text.size();
#if defined(__SSE2__)
    // Four characters at a time: copied as they are, then the first escaped one among them (or
    // the null character) is written over from its place, and the next four start after it.
    static_assert(sizeof(wchar_t) == 4);
    const __m128i amp = _mm_set1_epi32(L'&'), lt = _mm_set1_epi32(L'<'), gt = _mm_set1_epi32(L'>'),
                  apos = _mm_set1_epi32(L'\''), quot = _mm_set1_epi32(L'"');
    while (end - p >= 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(four, amp), _mm_cmpeq_epi32(four, lt)),
                                     _mm_or_si128(_mm_cmpeq_epi32(four, gt), _mm_cmpeq_epi32(four, apos)));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi32(four, quot));
        if (untilNull)
            stops = _mm_or_si128(stops, _mm_cmpeq_epi32(four, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at), four);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(stops));
        if (mask == 0) {
            p += 4;
            at += 4;
            continue;
        }
        const int kept = __builtin_ctz(static_cast<unsigned>(mask));
        p += kept;
        at += kept;
        if (untilNull && *p == L'\0')
            return at;
        at = PutEntity(at, *p++);
    }
#endif
    for (; p != end; ++p) {
        const wchar_t c = *p;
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
        if (untilNull && c == L'\0')
            return at;
        at = PutEntity(at, c);
    }
    return at;
}

} // namespace xml_escape_detail

// What EscapeXml makes, written at `at`, which has room for kXmlEscapeWidest characters for each
// of the text's (the room past the text written may be written over). Returns the end of the
// text. Inline, so that a writer of many short texts keeps its place in a register.
inline wchar_t *EscapeXmlInto(wchar_t *at, std::wstring_view text) {
    return xml_escape_detail::Escape<false>(at, text);
}
// The same up to the text's first null character (where "%s" stops printing it).
inline wchar_t *EscapeXmlUntilNullInto(wchar_t *at, std::wstring_view text) {
    return xml_escape_detail::Escape<true>(at, text);
}

} // namespace sc
