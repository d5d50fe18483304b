#include "xml/fireeventtext.h"

#include <cstddef>

namespace sc {

namespace {

bool IsLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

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

} // namespace

// Reads ` name='value'` pairs up to the tag's "/>" or ">", which stays unread. The walk keeps
// its place in a local: through the reference it would be stored at every character.
bool FireEventText::ReadAttributes(std::wstring_view text, size_t &at, Element &element) {
    element.count = 0;
    const size_t size = text.size();
    size_t i = at;
    unsigned long long seen = 0; // bits of the names read
    while (i < size && text[i] == L' ') {
        const size_t nameAt = ++i;
        while (i < size && IsLetter(text[i]))
            ++i;
        if (i == nameAt || i + 1 >= size || text[i] != L'=')
            return false;
        const std::wstring_view name = text.substr(nameAt, i - nameAt);
        // Length, first and last letter: few names share them, and it costs no pass of its own.
        const unsigned long long key = (static_cast<unsigned long long>(name.size()) << 42) |
                                       (static_cast<unsigned long long>(name.front()) << 21) |
                                       static_cast<unsigned long long>(name.back());
        const wchar_t quote = text[++i];
        if (quote != L'\'' && quote != L'"')
            return false;
        const size_t valueAt = ++i;
        bool references = false;
        for (; i < size; ++i) {
            const wchar_t c = text[i];
            if (c == quote)
                break;
            if (IsPlainValueChar(c))
                continue;
            wchar_t decoded;
            const size_t length = c == L'&' ? NamedEntity(text, i + 1, decoded) : 0;
            if (length == 0)
                return false;
            references = true;
            i += length - 1;
        }
        if (i >= size || element.count == kMaxAttributes)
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
                if (element.attributes[k].key == key && element.attributes[k].name == name)
                    return false;
        }
        seen |= bit;
        // Field by field: a whole record built aside and copied in stalls on the copy.
        Attribute &slot = element.attributes[element.count++];
        slot.name = name;
        slot.raw = text.substr(valueAt, i - valueAt);
        slot.key = key;
        slot.references = references;
        ++i; // the closing quote
    }
    at = i;
    return i < size && (text[i] == L'/' || text[i] == L'>');
}

bool FireEventText::Read(std::wstring_view text) {
    hasTransform_ = false;
    elements_[0].count = elements_[1].count = 0;
    size_t at = 0;
    if (!Take(text, at, L"<FireEvent><Event") || !ReadAttributes(text, at, elements_[0]))
        return false;
    for (int i = 0; i < elements_[0].count; ++i)
        if (SameName(elements_[0].attributes[i].name, L"Id"))
            return false;
    if (!Take(text, at, L"/>")) {
        if (!Take(text, at, L">"))
            return false;
        if (Take(text, at, L"<Tranform")) {
            if (!ReadAttributes(text, at, elements_[1]) ||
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
    out.reserve(a.raw.size());
    for (size_t i = 0; i < a.raw.size(); ++i) {
        wchar_t c = a.raw[i];
        if (c == L'&')
            i += NamedEntity(a.raw, i + 1, c) - 1;
        out += c;
    }
    return out;
}

} // namespace sc
