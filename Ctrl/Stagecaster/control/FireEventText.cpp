/*
 * Reads an event message in one fixed XML shape without a general parser. Read matches the text
 * piece by piece and records each attribute's name and raw value as views into it; nothing is
 * copied or decoded yet. Parse then wraps the result in a Values reader and lets
 * ReadFiredEventFields fetch fields by name, decoding and converting on demand. The text given to
 * Read must therefore outlive Parse, and Parse belongs only after a Read that returned true, since
 * a failed one can leave the elements partly filled.
 */
#include "control/FireEventText.h"

#include "base/crt.h"
#include "control/FiredEventFields.h"

namespace {

bool IsLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A character an attribute value may hold as it stands: no control (the document reader would
// turn tabs and line ends into spaces), nothing XML forbids, no '<' and no '&'.
bool IsPlainValueChar(wchar_t wc) {
    // The gaps leave out 0xD800 to 0xDFFF, 0xFFFE and 0xFFFF. Where wchar_t has 16 bits, a
    // character stored as a surrogate pair is therefore refused.
    const unsigned long c = static_cast<unsigned long>(wc);
    if (c < 0x80)
        return c >= 0x20 && c != L'<' && c != L'&';
    return (c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The five named entities: the character one stands for at the start of text (after its '&'),
// and its length with the '&' and ';'; 0 when none starts there.
size_t NamedEntity(std::wstring_view text, wchar_t &out) {
    static const struct {
        std::wstring_view name;
        wchar_t c;
    } kEntities[] = {{L"lt;", L'<'}, {L"gt;", L'>'}, {L"amp;", L'&'}, {L"apos;", L'\''}, {L"quot;", L'"'}};
    // The names include the ';', so an unterminated "&lt" matches nothing, and neither does a
    // numeric reference such as "&#10;". For "&amp;" the result is 4 + 1 = 5.
    for (const auto &e : kEntities)
        if (text.substr(0, e.name.size()) == e.name) {
            out = e.c;
            return e.name.size() + 1;
        }
    return 0;
}

// Whether text continues with word at `at`; moves past it when it does.
bool Take(std::wstring_view text, size_t &at, std::wstring_view word) {
    // At the very end of the text substr yields an empty view and the match fails; a position
    // beyond the end would throw, so callers keep it within the size.
    if (text.substr(at, word.size()) != word)
        return false;
    at += word.size();
    return true;
}

} // namespace

const FireEventText::Attribute *FireEventText::Element::Find(std::wstring_view name) const {
    for (int i = 0; i < count; ++i)
        if (attributes[i].name == name)
            return &attributes[i];
    return nullptr;
}

// Reads ` name='value'` pairs up to the tag's "/>" or ">", which stays unread.
bool FireEventText::ReadAttributes(std::wstring_view text, size_t &at, Element &element) {
    element.count = 0;
    // Exactly one space leads each attribute: a second one, or one before "/>", gives an empty
    // name and fails below.
    while (at < text.size() && text[at] == L' ') {
        ++at;
        const size_t nameAt = at;
        while (at < text.size() && IsLetter(text[at]))
            ++at;
        // Checking that a character follows the '=' is what lets the quote be read without another
        // bounds test.
        if (at == nameAt || at + 1 >= text.size() || text[at] != L'=')
            return false;
        const std::wstring_view name = text.substr(nameAt, at - nameAt);
        const wchar_t quote = text[++at];
        if (quote != L'\'' && quote != L'"')
            return false;
        const size_t valueAt = ++at;
        bool references = false;
        for (; at < text.size() && text[at] != quote; ++at) {
            if (IsPlainValueChar(text[at]))
                continue;
            // The decoded character is dropped; here the entity is only checked and stepped over.
            wchar_t decoded;
            const size_t length = text[at] == L'&' ? NamedEntity(text.substr(at + 1), decoded) : 0;
            if (length == 0)
                return false;
            references = true;
            // For "&lt;" the length is 4: this moves 3 on to the ';' and the loop's own step
            // passes it.
            at += length - 1;
        }
        // Fails on a value without its closing quote, a full attribute table or a repeated name,
        // so Find has at most one match.
        if (at >= text.size() || element.count == kMaxAttributes || element.Find(name))
            return false;
        element.attributes[element.count++] = {name, text.substr(valueAt, at - valueAt), references};
        ++at; // the closing quote
    }
    return at < text.size() && (text[at] == L'/' || text[at] == L'>');
}

bool FireEventText::Read(std::wstring_view text) {
    hasTransform_ = false;
    elements_[0].count = elements_[1].count = 0;
    size_t at = 0;
    // A longer tag name such as "<Events" fails too, because ReadAttributes then meets neither a
    // space nor a tag end. An Event carrying an Id is refused.
    if (!Take(text, at, L"<FireEvent><Event") || !ReadAttributes(text, at, elements_[0]) ||
        elements_[0].Find(L"Id"))
        return false;
    if (!Take(text, at, L"/>")) {
        if (!Take(text, at, L">"))
            return false;
        // The tag must be spelled exactly like this, in the opening and the closing form.
        if (Take(text, at, L"<Tranform")) {
            if (!ReadAttributes(text, at, elements_[1]) ||
                !(Take(text, at, L"/>") || Take(text, at, L"></Tranform>")))
                return false;
            hasTransform_ = true;
        }
        if (!Take(text, at, L"</Event>"))
            return false;
    }
    // Nothing may follow the closing tag, not even a line end.
    return Take(text, at, L"</FireEvent>") && at == text.size();
}

// Looks names up in one current element: the Event, or the Tranform while ForFirstChild runs its
// callback. A missing attribute reads as 0, false or empty text; Has tells it from one that is
// present.
class FireEventText::Values {
public:
    explicit Values(const FireEventText &text) : text_(text) {}

    bool Has(std::wstring_view name) const { return Find(name) != nullptr; }
    int Int(std::wstring_view name) const {
        return Number(name, [](const wchar_t *value) { return _wtoi(value); });
    }
    float Real(std::wstring_view name) const {
        return Number(name, [](const wchar_t *value) { return static_cast<float>(_wtof(value)); });
    }
    std::wstring Text(std::wstring_view name) const {
        const Attribute *a = Find(name);
        if (!a)
            return std::wstring();
        if (!a->references)
            return std::wstring(a->raw);
        return Decoded(*a);
    }
    bool IsTrue(std::wstring_view name) const {
        const Attribute *a = Find(name);
        return a && !a->references && a->raw == L"true"; // no entity stands for a letter
    }
    template <class F> void ForFirstChild(F read) {
        if (!text_.hasTransform_)
            return;
        // The callback's lookups go to the second element until the index returns to the Event.
        element_ = 1;
        read();
        element_ = 0;
    }

private:
    const Attribute *Find(std::wstring_view name) const { return text_.elements_[element_].Find(name); }

    static std::wstring Decoded(const Attribute &a) {
        std::wstring out;
        out.reserve(a.raw.size());
        for (size_t i = 0; i < a.raw.size(); ++i) {
            wchar_t c = a.raw[i];
            // Read has already matched every '&' to an entity, so the length is never 0 here; a 0
            // would step back onto the same '&' without end.
            if (c == L'&')
                i += NamedEntity(a.raw.substr(i + 1), c) - 1;
            out += c;
        }
        return out;
    }

    // The number readers take terminated text: short plain values (every number the engine
    // writes) are copied to the stack, anything else decoded.
    template <class F> auto Number(std::wstring_view name, F convert) const -> decltype(convert(L"")) {
        const Attribute *a = Find(name);
        if (!a)
            return 0;
        wchar_t buffer[64];
        // Up to 63 characters fit, leaving one place for the terminator.
        if (!a->references && a->raw.size() < sizeof buffer / sizeof buffer[0]) {
            a->raw.copy(buffer, a->raw.size());
            buffer[a->raw.size()] = 0;
            return convert(static_cast<const wchar_t *>(buffer));
        }
        const std::wstring value = a->references ? Decoded(*a) : std::wstring(a->raw);
        return convert(value.c_str());
    }

    const FireEventText &text_;
    int element_ = 0;
};

bool FireEventText::Parse(FiredEvent &event) const {
    Values values(*this);
    return ReadFiredEventFields(values, event);
}
