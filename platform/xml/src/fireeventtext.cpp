#include "xml/fireeventtext.h"

#include <cstddef>
#include <cwchar>

#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
#include <emmintrin.h>
#define SC_WIDE_CHARS4 1
#else
#define SC_WIDE_CHARS4 0
#endif

namespace sc {

namespace {

// A character an attribute value may hold as it stands: no control (the document reader would
// turn tabs and line ends into spaces), nothing XML forbids, no '<' and no '&'.
bool IsPlainValueChar(wchar_t wc) {
    const unsigned long c = static_cast<unsigned long>(wc);
    if (c < 0x80)
        return c >= 0x20 && c != L'<' && c != L'&';
    return (c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether text holds word (without its terminator) at `at`.
template <size_t N> bool HasAt(std::wstring_view text, size_t at, const wchar_t (&word)[N]) {
    if (at > text.size() || text.size() - at < N - 1)
        return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (text[at + i] != word[i])
            return false;
    return true;
}

// Whether text continues with word at `at`; moves past it when it does.
template <size_t N> bool Take(std::wstring_view text, size_t &at, const wchar_t (&word)[N]) {
    if (!HasAt(text, at, word))
        return false;
    at += N - 1;
    return true;
}

// The five named entities: the character one stands for at text[at] (just after its '&'), and
// its length with the '&' and ';'; 0 when none starts there.
size_t NamedEntity(std::wstring_view text, size_t at, wchar_t &out) {
    static constexpr struct {
        std::wstring_view name; // with its ';'
        wchar_t c;
    } kEntities[] = {{L"lt;", L'<'}, {L"gt;", L'>'}, {L"amp;", L'&'}, {L"apos;", L'\''}, {L"quot;", L'"'}};
    for (const auto &e : kEntities) {
        if (at > text.size() || text.size() - at < e.name.size())
            continue;
        size_t i = 0;
        while (i < e.name.size() && text[at + i] == e.name[i])
            ++i;
        if (i == e.name.size()) {
            out = e.c;
            return e.name.size() + 1;
        }
    }
    return 0;
}

#if SC_WIDE_CHARS4
// Four characters at a time: the walks below stop at a '<' at the latest, and at least three
// characters of the text follow any '<' they may meet, so that no load passes the text's end.
__m128i Chars4(const wchar_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
// Of four characters as 32-bit lanes, those within [low, low + count): a signed compare of
// c - low, which no character outside the range passes.
__m128i InRange(__m128i c, int low, int count) {
    const __m128i t = _mm_sub_epi32(c, _mm_set1_epi32(low));
    return _mm_and_si128(_mm_cmpgt_epi32(t, _mm_set1_epi32(-1)), _mm_cmplt_epi32(t, _mm_set1_epi32(count)));
}
size_t FirstSet(__m128i lanes) {
    return static_cast<size_t>(
        __builtin_ctz(static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(lanes)))));
}
#else
// What each ASCII character may be: a letter of a name, or a character a value holds as it
// stands (neither quote: the one that closes the value is told apart from the other one by the
// walk).
constexpr unsigned char kNameLetter = 1, kPlainValue = 2;
constexpr struct AsciiClasses {
    unsigned char of[128] = {};
    constexpr AsciiClasses() {
        for (int c = 0; c < 128; ++c) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                of[c] |= kNameLetter;
            if (c >= 0x20 && c != '<' && c != '&' && c != '\'' && c != '"')
                of[c] |= kPlainValue;
        }
    }
} kAscii;

bool HasClass(wchar_t c, unsigned char mask) {
    const auto code = static_cast<unsigned long>(c);
    return code < 128 && (kAscii.of[code] & mask) != 0;
}

#endif

// The length of the run of name letters at p.
size_t LetterRun(const wchar_t *p) {
    size_t n = 0;
#if SC_WIDE_CHARS4
    for (;; n += 4) {
        const __m128i c = _mm_or_si128(Chars4(p + n), _mm_set1_epi32(0x20));
        const __m128i other = _mm_andnot_si128(InRange(c, L'a', 26), _mm_set1_epi32(-1));
        if (_mm_movemask_ps(_mm_castsi128_ps(other)))
            return n + FirstSet(other);
    }
#else
    while (HasClass(p[n], kNameLetter))
        ++n;
    return n;
#endif
}

// The length of the run of ASCII characters at p that a value holds as they stand.
size_t PlainRun(const wchar_t *p) {
    size_t n = 0;
#if SC_WIDE_CHARS4
    for (;; n += 4) {
        const __m128i c = Chars4(p + n);
        __m128i stop =
            _mm_or_si128(_mm_cmpeq_epi32(c, _mm_set1_epi32(L'<')), _mm_cmpeq_epi32(c, _mm_set1_epi32(L'&')));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi32(c, _mm_set1_epi32(L'\'')));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi32(c, _mm_set1_epi32(L'"')));
        stop = _mm_or_si128(stop, _mm_andnot_si128(InRange(c, 0x20, 0x60), _mm_set1_epi32(-1)));
        if (_mm_movemask_ps(_mm_castsi128_ps(stop)))
            return n + FirstSet(stop);
    }
#else
    while (HasClass(p[n], kPlainValue))
        ++n;
    return n;
#endif
}

} // namespace

// Reads ` name='value'` pairs up to the tag's "/>" or ">", which stays unread. The text ends in
// "</FireEvent>" (Read checks that first), so every walk meets a '<', which neither a name nor a
// value takes, before the end: the walks test characters, not the length.
bool FireEventText::ReadAttributes(std::wstring_view text, size_t &at, Element &element, bool refuseId) {
    // The key of "Id": of length 2, from 'I' to 'd', no other name has it.
    constexpr unsigned long long kIdKey = (2ull << 42) | (static_cast<unsigned long long>(L'I') << 21) | L'd';
    element.count = 0;
    const wchar_t *const p = text.data();
    size_t i = at;
    unsigned long long seen = 0; // bits of the names read
    while (p[i] == L' ') {
        const size_t nameAt = ++i;
        i += LetterRun(p + i);
        if (i == nameAt || p[i] != L'=')
            return false;
        const std::wstring_view name(p + nameAt, i - nameAt);
        // Length, first and last letter: few names share them, and it costs no pass of its own.
        const unsigned long long key = (static_cast<unsigned long long>(name.size()) << 42) |
                                       (static_cast<unsigned long long>(name.front()) << 21) |
                                       static_cast<unsigned long long>(name.back());
        if (refuseId && key == kIdKey)
            return false;
        const wchar_t quote = p[++i];
        if (quote != L'\'' && quote != L'"')
            return false;
        const size_t valueAt = ++i;
        bool references = false;
        for (;;) {
            i += PlainRun(p + i);
            const wchar_t c = p[i];
            if (c == quote)
                break;
            if (c == L'\'' || c == L'"' || (static_cast<unsigned long>(c) >= 128 && IsPlainValueChar(c))) {
                ++i;
                continue;
            }
            wchar_t decoded;
            const size_t length = c == L'&' ? NamedEntity(text, i + 1, decoded) : 0;
            if (length == 0)
                return false;
            references = true;
            i += length;
        }
        if (element.count == kMaxAttributes)
            return false;
        // The names read before are walked only when one of them may be this one: a bit of the
        // name's length and letters (length, first, second and last letter, which tell every name
        // the engine writes apart) is already set.
        const size_t mix = name.size() + 2 * static_cast<size_t>(name.front()) +
                           24 * static_cast<size_t>(name[name.size() > 1 ? 1 : 0]) +
                           static_cast<size_t>(name.back());
        const unsigned long long bit = 1ull << (mix & 63);
        if (seen & bit) {
            for (int k = 0; k < element.count; ++k)
                if (element.attributes[k].key == key && element.attributes[k].name() == name)
                    return false;
        }
        seen |= bit;
        // Field by field: a whole record built aside and copied in stalls on the copy.
        Attribute &slot = element.attributes[element.count++];
        slot.nameAt = name.data();
        slot.nameLength = name.size();
        slot.rawAt = p + valueAt;
        slot.rawLength = i - valueAt;
        slot.key = key;
        slot.references = references;
        ++i; // the closing quote
    }
    at = i;
    return p[i] == L'/' || p[i] == L'>';
}

bool FireEventText::Read(std::wstring_view text) {
    hasTransform_ = false;
    elements_[0].count = elements_[1].count = 0;
    size_t at = 0;
    if (!HasAt(text, text.size() >= 12 ? text.size() - 12 : text.size(), L"</FireEvent>") ||
        !Take(text, at, L"<FireEvent><Event") || !ReadAttributes(text, at, elements_[0], true))
        return false;
    if (!Take(text, at, L"/>")) {
        if (!Take(text, at, L">"))
            return false;
        if (Take(text, at, L"<Tranform")) {
            if (!ReadAttributes(text, at, elements_[1], false) ||
                !(Take(text, at, L"/>") || Take(text, at, L"></Tranform>")))
                return false;
            hasTransform_ = true;
        }
        if (!Take(text, at, L"</Event>"))
            return false;
    }
    return Take(text, at, L"</FireEvent>") && at == text.size();
}

std::wstring FireEventText::Decoded(const Attribute &a) {
    std::wstring out;
    const std::wstring_view raw = a.raw();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        wchar_t c = raw[i];
        if (c == L'&')
            i += NamedEntity(raw, i + 1, c) - 1;
        out += c;
    }
    return out;
}

} // namespace sc
