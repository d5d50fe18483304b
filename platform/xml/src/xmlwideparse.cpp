// The single pass over wide text. It reads elements, attributes, text, comments and CDATA
// sections as the strict parse reads them with its options (attribute whitespace as blanks,
// line ends as '\n', whitespace-only text dropped, references decoded), and gives up at
// anything else or at the first thing the strict parse would refuse: that parse then decides
// the text and names its fault.
#include "xml/xmlparse.h"

#include "base/hash.h"
#include "xmlchars.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cwchar>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sc {
namespace {

using Node = XmlDocument::Node;

// The slot of a name in the interned-name table of `size` slots (a power of two): the name's key
// and its last character tell most names apart.
inline size_t NameSlot(uint64_t key, wchar_t last, size_t size) {
    return static_cast<size_t>(sc::FibonacciHash(key ^ static_cast<uint64_t>(last) << 32) >> 32) & (size - 1);
}

// Classes of the ASCII characters, looked up once per character in the scans.
enum : uint8_t { kSpace = 1, kNameStart = 2, kNameChar = 4, kPlain = 8 };

constexpr std::array<uint8_t, 128> kClasses = [] {
    std::array<uint8_t, 128> classes{};
    for (unsigned c = 0; c < 128; ++c) {
        uint8_t k = 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            k |= kSpace;
        // Name characters as the strict parse reads its UTF-8: letters, '_', ':' and every
        // character beyond ASCII start a name; digits, '-' and '.' may follow.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')
            k |= kNameStart | kNameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            k |= kNameChar;
        // Copied as they stand into values and text.
        if (c >= 0x20 && c != '&' && c != '<')
            k |= kPlain;
        classes[c] = k;
    }
    return classes;
}();

bool IsSpace(unsigned long c) {
    return c < 128 && (kClasses[c] & kSpace);
}

bool IsNameStart(unsigned long c) {
    return c < 128 ? (kClasses[c] & kNameStart) != 0 : true;
}

bool IsNameChar(unsigned long c) {
    return c < 128 ? (kClasses[c] & kNameChar) != 0 : true;
}

// A character copied as it stands: no markup, no line end, no control, below the surrogates.
bool IsPlain(unsigned long c) {
    return c < 128 ? (kClasses[c] & kPlain) != 0 : c < 0xD800;
}

static_assert(sizeof(wchar_t) == 4, "the scans read wide characters four to a 128-bit word");

#if defined(__SSE2__)
__m128i LoadFour(const wchar_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// The lanes of a compare result, one bit each.
unsigned LaneMask(__m128i lanes) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(lanes)));
}

// The lanes of four compare results (all ones or all zeros each), one bit each, `a`'s lowest.
unsigned SixteenMask(__m128i a, __m128i b, __m128i c, __m128i d) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d))));
}
#endif

// Equality of `n` characters at `a` and `b`, both readable for that length: names against the
// text, four at a time where there are four.
bool SameName(const wchar_t *a, const wchar_t *b, size_t n) {
#if defined(__SSE2__)
    if (n >= 4) {
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
            if (LaneMask(_mm_cmpeq_epi32(LoadFour(a + i), LoadFour(b + i))) != 0xF)
                return false;
        // The last, partial four overlap those already compared.
        return i == n || LaneMask(_mm_cmpeq_epi32(LoadFour(a + n - 4), LoadFour(b + n - 4))) == 0xF;
    }
#endif
    return XmlSameChars(a, b, n);
}

// Up to sixteen characters the text is tried against at once (a name, with what follows it),
// the rest zero; `want` has a bit for each that counts, and one no compare sets when there is
// nothing to try.
constexpr size_t kProbe = 16;
constexpr uint32_t kNoProbe = 1u << kProbe;
struct Probe {
    // Aligned, so that the compares read them straight from memory.
    alignas(16) wchar_t chars[kProbe] = {};
    uint32_t length = 0;
    uint32_t want = kNoProbe;

    // The `count` characters at `text` (at most kProbe of them), or nothing.
    void Set(const wchar_t *text, size_t count) {
        std::fill(std::begin(chars), std::end(chars), L'\0');
        if (count == 0 || count > kProbe) {
            length = 0;
            want = kNoProbe;
            return;
        }
        std::copy(text, text + count, chars);
        length = static_cast<uint32_t>(count);
        want = (1u << count) - 1;
    }
};

// Whether the text at `p`, readable for kProbe characters, begins with the probe's characters.
inline bool Matches(const wchar_t *p, const Probe &probe) {
#if defined(__SSE2__)
    const __m128i *c = reinterpret_cast<const __m128i *>(probe.chars);
    const unsigned same = SixteenMask(_mm_cmpeq_epi32(LoadFour(p), _mm_load_si128(c)),
                                      _mm_cmpeq_epi32(LoadFour(p + 4), _mm_load_si128(c + 1)),
                                      _mm_cmpeq_epi32(LoadFour(p + 8), _mm_load_si128(c + 2)),
                                      _mm_cmpeq_epi32(LoadFour(p + 12), _mm_load_si128(c + 3)));
    return (same & probe.want) == probe.want;
#else
    return probe.want != kNoProbe && XmlSameChars(p, probe.chars, probe.length);
#endif
}

// An attribute name as an element of some name last had it at some place among its
// attributes, and the text it was met in: the name, '=' and the quote.
struct Expected {
    uint32_t at;
    uint32_t length;
    uint32_t id; // its index in the document's names
    Probe probe;
    uint32_t valueLength = 0; // of the value last met there
};
// An element name, the attribute names such elements had, and the names that came first
// inside and next beside the last such element (kNone for none), tried first there.
struct ElementName {
    uint32_t at = 0;
    uint32_t length = 0;
    Probe probe;
    uint32_t firstChild = XmlDocument::kNone;
    uint32_t nextSibling = XmlDocument::kNone;
    std::vector<Expected> attributes;
    // How many of the first attributes are known to have names that differ from each other.
    uint32_t distinct = 0;
};
struct Interned {
    uint64_t key;
    uint32_t at;
    uint32_t length;  // 0: a free slot
    uint32_t element; // of an element name: its index in the element names
    uint32_t id;      // of an attribute name: its index in the document's names
};

// The parser's tables, kept on each thread from one parse to the next: a short text (an event
// a host hands back, say) is read without making them anew. Tables grown past these sizes by a
// large text are not kept.
struct ParserRoom {
    static constexpr size_t kStartNames = 256, kKeptNames = 4096, kKeptElements = 256;
    std::vector<Interned> names;
    std::vector<ElementName> elements; // the first `used` are this parse's
    std::vector<uint32_t> markedIn;
    size_t used = 0;

    void Begin() {
        names.assign(kStartNames, Interned{});
        used = 0;
        markedIn.clear();
    }
    void End() {
        if (names.size() > kKeptNames)
            std::vector<Interned>().swap(names);
        if (elements.size() > kKeptElements)
            std::vector<ElementName>().swap(elements);
    }
    // A new element name, empty; its attribute list keeps the room an earlier parse gave it.
    ElementName &Add() {
        if (used == elements.size())
            elements.emplace_back();
        ElementName &name = elements[used++];
        std::vector<Expected> attributes = std::move(name.attributes);
        attributes.clear();
        name = ElementName{};
        name.attributes = std::move(attributes);
        return name;
    }
};

class WideParser {
public:
    WideParser(std::wstring_view text, XmlDocument &document, ParserRoom &room, bool inText)
        : begin_(text.data()), end_(text.data() + text.size()), document_(document),
          nodes_(document.MutableNodes()), attributes_(document.MutableAttributes()), room_(room),
          names_(room.names), elements_(room.elements), markedIn_(room.markedIn), inText_(inText) {}

    bool Run();

private:
    // The open elements: the node, its last child so far, its name in elements_ and that of
    // its last child element (kNone for none).
    struct Open {
        uint32_t node;
        uint32_t lastChild;
        uint32_t element;
        uint32_t lastElement;
    };

    uint32_t AddNode(XmlNodeKind kind);
    // A text, comment or CDATA node of the value stored at `at`.
    void AddValueNode(XmlNodeKind kind, uint32_t at, uint32_t length);
    // Each reads from `p` on, and moves it past what it read.
    bool Element(const wchar_t *&p);
    bool EndTag(const wchar_t *&p);
    bool Text(const wchar_t *&p);
    bool Comment(const wchar_t *&p);
    bool CData(const wchar_t *&p);
    // A name, stored once however often it is met; `slot` is its place in the table.
    bool Name(const wchar_t *&p, uint32_t &at, uint32_t &length, size_t &slot);
    // Doubles the table; returns where the entry at `keep` went.
    size_t GrowNames(size_t keep);
    // The name of the attribute at `position` of an element of that name, '=' and the opening
    // quote; `quote` is set to it.
    bool AttributeName(const wchar_t *&p, ElementName &element, uint32_t position,
                       XmlDocument::Attribute &attribute, wchar_t &quote);
    // A value of `length` characters of printable ASCII but '&' and '<', closed by `quote`, read
    // at once when it is one; false, with nothing read, when it is not.
    bool PlainValue(const wchar_t *&p, wchar_t quote, uint32_t length, XmlDocument::Attribute &attribute);
    // A value up to its quote (kAttribute: whitespace read as blanks) or text up to the next
    // '<', references decoded and line ends made one character.
    template <bool kAttribute>
    bool Content(const wchar_t *&cursor, wchar_t stop, uint32_t &at, uint32_t &length);
    // Content up to `close` (a comment's or a CDATA section's end), line ends made '\n'.
    bool Until(const wchar_t *&cursor, std::wstring_view close, uint32_t &at, uint32_t &length);
    bool Reference(const wchar_t *&p, wchar_t *&out) const;
    // A value or text is written at the store's end one character at a time, up to a limit that
    // leaves room for its NUL; the store grows, moving what is written, when it is reached.
    void BeginContent(wchar_t *&start, wchar_t *&out, wchar_t *&limit);
    void GrowContent(wchar_t *&start, wchar_t *&out, wchar_t *&limit);
    bool HasRepeat(uint32_t first, uint32_t count, uint32_t element);
    // The value just stored, read from [value, end) of the text, is pointed at in the text
    // instead when it is the very characters there.
    void KeepInText(XmlDocument::Attribute &attribute, const wchar_t *value, const wchar_t *end);

    const wchar_t *begin_;
    const wchar_t *end_;
    XmlDocument &document_;
    std::vector<Node> &nodes_;
    std::vector<XmlDocument::Attribute> &attributes_;
    ParserRoom &room_;
    std::vector<Interned> &names_;
    std::vector<ElementName> &elements_;
    // For each attribute name, the element it was last met in.
    std::vector<uint32_t> &markedIn_;
    size_t nameCount_ = 0;
    Open open_[kXmlMaxDepth + 1];
    int depth_ = 0; // open elements; open_[0] is the document
    int roots_ = 0;
    const bool inText_; // values are read in place where they can be
};

uint32_t WideParser::AddNode(XmlNodeKind kind) {
    const uint32_t index = static_cast<uint32_t>(nodes_.size());
    Open &parent = open_[depth_];
    Node node;
    node.kind = kind;
    node.parent = parent.node;
    node.firstAttribute = static_cast<uint32_t>(attributes_.size());
    nodes_.push_back(node);
    if (parent.lastChild == XmlDocument::kNone)
        nodes_[parent.node].firstChild = index;
    else
        nodes_[parent.lastChild].nextSibling = index;
    parent.lastChild = index;
    return index;
}

void WideParser::AddValueNode(XmlNodeKind kind, uint32_t at, uint32_t length) {
    Node &node = nodes_[AddNode(kind)];
    node.value = at;
    node.valueLength = length;
    node.name = at + length; // the value's NUL: an empty name
}

bool WideParser::Run() {
    Node root;
    root.name = root.value = document_.AddText(L"");
    nodes_.push_back(root);
    const wchar_t *p = begin_;
    open_[0] = {0, XmlDocument::kNone, XmlDocument::kNone, XmlDocument::kNone};
    while (p != end_) {
        if (*p != L'<') {
            if (!Text(p))
                return false;
            continue;
        }
        if (end_ - p < 2)
            return false;
        const unsigned long next = static_cast<unsigned long>(p[1]);
        bool read;
        if (next == '/')
            read = EndTag(p);
        else if (next == '!') {
            if (end_ - p >= 4 && p[2] == L'-' && p[3] == L'-')
                read = Comment(p);
            else
                read = CData(p);
        } else
            read = Element(p);
        if (!read)
            return false;
    }
    return depth_ == 0 && roots_ == 1;
}

bool WideParser::Name(const wchar_t *&text, uint32_t &at, uint32_t &length, size_t &slotOut) {
    const wchar_t *start = text;
    const wchar_t *p = text;
    for (; p != end_; ++p) {
        const unsigned long c = static_cast<unsigned long>(*p);
        if (c < 128) {
            if (!(kClasses[c] & kNameChar))
                break;
        } else if (c >= 0xD800 && !IsXmlChar(c)) {
            return false;
        }
    }
    text = p;
    if (p == end_)
        return false;
    const size_t n = static_cast<size_t>(p - start);
    const uint64_t key = XmlNameKey(start, n);
    size_t slot = NameSlot(key, start[n - 1], names_.size());
    for (;; slot = (slot + 1) & (names_.size() - 1)) {
        const Interned &held = names_[slot];
        if (held.length == 0)
            break;
        if (held.key == key && held.length == n && XmlSameChars(document_.Chars(held.at), start, n)) {
            at = held.at;
            length = static_cast<uint32_t>(n);
            slotOut = slot;
            return true;
        }
    }
    document_.ReserveChars(n + 1);
    at = document_.CharCount();
    length = static_cast<uint32_t>(n);
    wchar_t *to = document_.CharEnd();
    for (size_t i = 0; i < n; ++i)
        to[i] = start[i];
    to[n] = L'\0';
    document_.CommitChars(n + 1);
    names_[slot] = {key, at, length, XmlDocument::kNone, XmlDocument::kNone};
    if (++nameCount_ * 2 > names_.size())
        slot = GrowNames(slot);
    slotOut = slot;
    return true;
}

size_t WideParser::GrowNames(size_t keep) {
    std::vector<Interned> old(names_.size() * 2);
    old.swap(names_);
    size_t kept = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        const Interned &held = old[i];
        if (held.length == 0)
            continue;
        const wchar_t *name = document_.Chars(held.at);
        size_t slot = NameSlot(held.key, name[held.length - 1], names_.size());
        while (names_[slot].length != 0)
            slot = (slot + 1) & (names_.size() - 1);
        names_[slot] = held;
        if (i == keep)
            kept = slot;
    }
    return kept;
}

bool WideParser::AttributeName(const wchar_t *&p, ElementName &element, uint32_t position,
                               XmlDocument::Attribute &attribute, wchar_t &quote) {
    // The name the last element of this name had here is tried first, straight against the text.
    std::vector<Expected> &expected = element.attributes;
    const bool known = position < expected.size();
    const wchar_t *const name = p;
    if (known && static_cast<size_t>(end_ - p) > expected[position].length &&
        SameName(p, document_.Chars(expected[position].at), expected[position].length) &&
        !IsNameChar(static_cast<unsigned long>(p[expected[position].length]))) {
        p += expected[position].length;
        attribute.name = expected[position].id;
    } else {
        uint32_t at, length;
        size_t slot;
        if (!Name(p, at, length, slot))
            return false;
        Interned &held = names_[slot];
        if (held.id == XmlDocument::kNone)
            held.id = document_.AddAttributeName(at, length);
        attribute.name = held.id;
        if (!known)
            expected.emplace_back();
        // The names from here on are no longer known to differ from each other.
        element.distinct = std::min(element.distinct, position);
        expected[position].at = held.at;
        expected[position].length = held.length;
        expected[position].id = held.id;
        expected[position].probe.Set(nullptr, 0);
    }
    const wchar_t *const nameEnd = p;
    while (p != end_ && IsSpace(static_cast<unsigned long>(*p)))
        ++p;
    if (p == end_ || *p != L'=')
        return false;
    ++p;
    while (p != end_ && IsSpace(static_cast<unsigned long>(*p)))
        ++p;
    if (p == end_ || (*p != L'"' && *p != L'\''))
        return false;
    quote = *p++;
    // Tried first next time when met as the writers write it: a blank, the name, '=' and the
    // quote (whitespace comes before every attribute).
    if (p == nameEnd + 2 && name[-1] == L' ')
        expected[position].probe.Set(name - 1, static_cast<size_t>(p - name + 1));
    return true;
}

bool WideParser::Element(const wchar_t *&p) {
    ++p; // '<'
    if (p == end_ || !IsNameStart(static_cast<unsigned long>(*p)))
        return false;
    if (depth_ == 0 && roots_ > 0)
        return false; // a second top-level element
    if (depth_ >= kXmlMaxDepth)
        return false;
    const uint32_t index = AddNode(XmlNodeKind::Element);
    // The name the element before this one in the same place had (first inside its parent, or
    // next beside its last sibling element) is tried first, straight against the text.
    Open &parent = open_[depth_];
    uint32_t element = parent.lastElement != XmlDocument::kNone ? elements_[parent.lastElement].nextSibling
                       : parent.element != XmlDocument::kNone   ? elements_[parent.element].firstChild
                                                                : XmlDocument::kNone;
    if (element != XmlDocument::kNone && static_cast<size_t>(end_ - p) >= kProbe &&
        Matches(p, elements_[element].probe) &&
        !IsNameChar(static_cast<unsigned long>(p[elements_[element].probe.length]))) {
        p += elements_[element].probe.length;
    } else {
        uint32_t at, length;
        size_t slot;
        if (!Name(p, at, length, slot))
            return false;
        element = names_[slot].element;
        if (element == XmlDocument::kNone) {
            element = names_[slot].element = static_cast<uint32_t>(room_.used);
            ElementName &added = room_.Add();
            added.at = at;
            added.length = length;
            // The character after the name is read too: a name of kProbe has no probe.
            added.probe.Set(document_.Chars(at), length < kProbe ? length : 0);
        }
        if (parent.lastElement != XmlDocument::kNone)
            elements_[parent.lastElement].nextSibling = element;
        else if (parent.element != XmlDocument::kNone)
            elements_[parent.element].firstChild = element;
    }
    parent.lastElement = element;
    ElementName &name = elements_[element];
    const uint32_t firstAttribute = static_cast<uint32_t>(attributes_.size());
    bool empty = false;
    for (uint32_t position = 0;; ++position) {
        // Elements of one name mostly carry the same attributes in the same order: the text the
        // last such element had here, from the blank before the name to the opening quote, is
        // tried first.
        Expected *e = name.attributes.data() + position;
        wchar_t quote;
        XmlDocument::Attribute *attribute;
        if (e < std::to_address(name.attributes.end()) && static_cast<size_t>(end_ - p) >= kProbe &&
            Matches(p, e->probe)) {
            p += e->probe.length;
            quote = e->probe.chars[e->probe.length - 1];
            // Filled in place: a record built aside and copied in would be read back before its
            // parts are stored.
            attribute = &attributes_.emplace_back();
            attribute->name = e->id;
        } else {
            if (end_ - p >= 2 && *p == L' ' && static_cast<unsigned long>(p[1]) < 128 &&
                (kClasses[static_cast<unsigned long>(p[1])] & kNameStart)) {
                ++p; // a blank and an attribute
            } else {
                // The tag's end, or whitespace and an attribute or the tag's end.
                const wchar_t *const mark = p;
                while (p != end_ && IsSpace(static_cast<unsigned long>(*p)))
                    ++p;
                if (p == end_)
                    return false;
                const wchar_t c = *p;
                if (c == L'>') {
                    ++p;
                    break;
                }
                if (c == L'/') {
                    if (end_ - p < 2 || p[1] != L'>')
                        return false;
                    p += 2;
                    empty = true;
                    break;
                }
                if (p == mark || !IsNameStart(static_cast<unsigned long>(c)))
                    return false;
            }
            attribute = &attributes_.emplace_back();
            if (!AttributeName(p, name, position, *attribute, quote))
                return false;
            e = name.attributes.data() + position;
        }
        // A value mostly has the length the one in its place had before.
        const wchar_t *const value = p;
        if (!PlainValue(p, quote, e->valueLength, *attribute)) {
            if (!Content<true>(p, quote, attribute->value, attribute->valueLength))
                return false;
            e->valueLength = attribute->valueLength;
        }
        if (inText_)
            KeepInText(*attribute, value, p);
        ++p; // the closing quote
    }
    const uint32_t count = static_cast<uint32_t>(attributes_.size()) - firstAttribute;
    // Names as those before, all known to differ, need no search for a repeat.
    if (count > name.distinct) {
        if (HasRepeat(firstAttribute, count, index))
            return false;
        name.distinct = count;
    }
    Node &node = nodes_[index];
    node.name = name.at;
    node.nameLength = name.length;
    node.value = name.at + name.length; // the name's NUL: an empty value
    node.attributeCount = count;
    if (depth_ == 0)
        ++roots_;
    if (!empty)
        open_[++depth_] = {index, XmlDocument::kNone, element, XmlDocument::kNone};
    return true;
}

void WideParser::KeepInText(XmlDocument::Attribute &attribute, const wchar_t *value, const wchar_t *end) {
    const uint32_t length = attribute.valueLength;
    if (static_cast<size_t>(end - value) != length || !XmlSameChars(document_.Chars(attribute.value), value, length))
        return; // decoded: the store keeps it
    // The value (and its NUL) was the last thing stored: its room is taken again by the next.
    document_.DropChars(length + 1);
    attribute.value = XmlDocument::kInText | static_cast<uint32_t>(value - begin_);
}

bool WideParser::HasRepeat(uint32_t first, uint32_t count, uint32_t element) {
    // Each name is stored once: a repeat is a name already marked with this element.
    const XmlDocument::Attribute *a = attributes_.data() + first;
    if (markedIn_.size() < document_.AttributeNames().size())
        markedIn_.resize(document_.AttributeNames().size() * 2, XmlDocument::kNone);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t &mark = markedIn_[a[i].name];
        if (mark == element)
            return true;
        mark = element;
    }
    return false;
}

bool WideParser::EndTag(const wchar_t *&p) {
    if (depth_ == 0)
        return false;
    p += 2; // "</"
    const ElementName &name = elements_[open_[depth_].element];
    if (static_cast<size_t>(end_ - p) >= kProbe && name.probe.want != kNoProbe) {
        if (!Matches(p, name.probe))
            return false;
    } else if (static_cast<size_t>(end_ - p) <= name.length ||
               !SameName(p, document_.Chars(name.at), name.length)) {
        return false;
    }
    p += name.length;
    if (IsNameChar(static_cast<unsigned long>(*p)))
        return false;
    while (p != end_ && IsSpace(static_cast<unsigned long>(*p)))
        ++p;
    if (p == end_ || *p != L'>')
        return false;
    ++p;
    --depth_;
    return true;
}

bool WideParser::Reference(const wchar_t *&p, wchar_t *&out) const {
    // The five entities and character numbers; anything else is for the strict parse to refuse.
    const wchar_t *q = p + 1;
    const size_t left = static_cast<size_t>(end_ - q);
    const auto is = [&](std::wstring_view name) {
        return left > name.size() && XmlSameChars(q, name.data(), name.size()) && q[name.size()] == L';';
    };
    if (left > 0 && *q == L'#') {
        ++q;
        const bool hex = q != end_ && *q == L'x';
        if (hex)
            ++q;
        unsigned long code = 0;
        const wchar_t *digits = q;
        for (; q != end_ && *q != L';'; ++q) {
            const unsigned long c = static_cast<unsigned long>(*q);
            unsigned long d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            code = code * (hex ? 16 : 10) + d;
            if (code > 0x10FFFF || q - digits > 16)
                return false;
        }
        if (q == end_ || q == digits || !IsXmlChar(code))
            return false;
        *out++ = static_cast<wchar_t>(code);
        p = q + 1;
        return true;
    }
    wchar_t c;
    size_t n;
    if (is(L"lt"))
        c = L'<', n = 2;
    else if (is(L"gt"))
        c = L'>', n = 2;
    else if (is(L"amp"))
        c = L'&', n = 3;
    else if (is(L"apos"))
        c = L'\'', n = 4;
    else if (is(L"quot"))
        c = L'"', n = 4;
    else
        return false;
    *out++ = c;
    p = q + n + 1;
    return true;
}

void WideParser::BeginContent(wchar_t *&start, wchar_t *&out, wchar_t *&limit) {
    document_.ReserveChars(64);
    start = out = document_.CharEnd();
    limit = start + document_.CharRoom() - 1;
}

void WideParser::GrowContent(wchar_t *&start, wchar_t *&out, wchar_t *&limit) {
    const size_t pending = static_cast<size_t>(out - start);
    document_.ReserveChars(2 * pending + 64, pending);
    start = document_.CharEnd();
    out = start + pending;
    limit = start + document_.CharRoom() - 1;
}

bool WideParser::PlainValue(const wchar_t *&p, wchar_t quote, uint32_t length,
                            XmlDocument::Attribute &attribute) {
#if defined(__SSE2__)
    if (length >= kProbe || static_cast<size_t>(end_ - p) < kProbe)
        return false;
    // Sixteen characters are stored before they are known to be the value's: the room is there,
    // and what is past the value is written over by what comes next.
    document_.ReserveChars(kProbe);
    wchar_t *const out = document_.CharEnd();
    const __m128i v0 = LoadFour(p), v1 = LoadFour(p + 4), v2 = LoadFour(p + 8), v3 = LoadFour(p + 12);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), v1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), v2);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), v3);
    // Packed to one byte each with saturation: ASCII below 0x7F keeps its code, everything from
    // 0x7F up reads 0x7F and everything negative reads negative, neither of which is taken.
    const __m128i b = _mm_packs_epi16(_mm_packs_epi32(v0, v1), _mm_packs_epi32(v2, v3));
    const __m128i closing = _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(quote)));
    const __m128i markup = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('&')), _mm_cmpeq_epi8(b, _mm_set1_epi8('<'))),
        _mm_or_si128(closing, _mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F))));
    const unsigned plain = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_andnot_si128(markup, _mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)))));
    const unsigned closes = static_cast<unsigned>(_mm_movemask_epi8(closing));
    const uint32_t want = (1u << length) - 1, end = 1u << length;
    if (((plain & want) | (closes & end)) != (want | end))
        return false;
    out[length] = L'\0';
    attribute.value = document_.CharCount();
    attribute.valueLength = length;
    document_.CommitChars(length + 1);
    p += length;
    return true;
#else
    (void)p, (void)quote, (void)length, (void)attribute;
    return false;
#endif
}

template <bool kAttribute>
bool WideParser::Content(const wchar_t *&cursor, wchar_t stop, uint32_t &at, uint32_t &length) {
    wchar_t *start, *out, *limit;
    BeginContent(start, out, limit);
    const wchar_t *p = cursor;
    for (;;) {
        // Runs of plain characters are copied in a loop of their own, with every pointer in a
        // register: no call, and one bound for both the text and the store.
        {
            const size_t run = std::min(static_cast<size_t>(end_ - p), static_cast<size_t>(limit - out));
            const wchar_t *const last = p + run;
            while (p != last && *p != stop && IsPlain(static_cast<unsigned long>(*p)))
                *out++ = *p++;
        }
        if (p == end_)
            return false; // a value not closed, or an element left open
        if (out == limit)
            GrowContent(start, out, limit);
        const wchar_t c = *p;
        const unsigned long u = static_cast<unsigned long>(c);
        if (c == stop)
            break;
        if (IsPlain(u)) {
            *out++ = c;
            ++p;
            continue;
        }
        if (c == L'&') {
            if (!Reference(p, out))
                return false;
            continue;
        }
        if (kAttribute && (c == L'\t' || c == L'\n')) {
            *out++ = L' ';
            ++p;
            continue;
        }
        if (c == L'\r') {
            // A line end of two characters is one: a blank in a value, '\n' in text.
            *out++ = kAttribute ? L' ' : L'\n';
            ++p;
            if (p != end_ && *p == L'\n')
                ++p;
            continue;
        }
        if (c == L'<' || !IsXmlChar(u))
            return false;
        *out++ = c;
        ++p;
    }
    *out = L'\0';
    cursor = p;
    at = document_.CharCount();
    length = static_cast<uint32_t>(out - start);
    document_.CommitChars(length + 1);
    return true;
}

bool WideParser::Text(const wchar_t *&p) {
    const wchar_t *mark = p;
    while (p != end_ && IsSpace(static_cast<unsigned long>(*p)))
        ++p;
    if (p == end_ || *p == L'<')
        return true; // whitespace only: no node
    if (depth_ == 0)
        return false; // text beside the top-level element
    p = mark;
    uint32_t at, length;
    if (!Content<false>(p, L'<', at, length))
        return false;
    AddValueNode(XmlNodeKind::Text, at, length);
    return true;
}

bool WideParser::Until(const wchar_t *&cursor, std::wstring_view close, uint32_t &at, uint32_t &length) {
    wchar_t *start, *out, *limit;
    BeginContent(start, out, limit);
    const wchar_t *p = cursor;
    for (;;) {
        if (static_cast<size_t>(end_ - p) < close.size())
            return false;
        if (out == limit)
            GrowContent(start, out, limit);
        const wchar_t c = *p;
        if (c == close[0] && XmlSameChars(p, close.data(), close.size()))
            break;
        const unsigned long u = static_cast<unsigned long>(c);
        if (c == L'\r') {
            *out++ = L'\n';
            ++p;
            if (p != end_ && *p == L'\n')
                ++p;
            continue;
        }
        if (!IsXmlChar(u))
            return false;
        *out++ = c;
        ++p;
    }
    *out = L'\0';
    cursor = p + close.size();
    at = document_.CharCount();
    length = static_cast<uint32_t>(out - start);
    document_.CommitChars(length + 1);
    return true;
}

bool WideParser::Comment(const wchar_t *&p) {
    p += 4; // "<!--"
    uint32_t at, length;
    if (!Until(p, L"-->", at, length))
        return false;
    AddValueNode(XmlNodeKind::Comment, at, length);
    return true;
}

bool WideParser::CData(const wchar_t *&p) {
    constexpr std::wstring_view open = L"<![CDATA[";
    if (depth_ == 0 || static_cast<size_t>(end_ - p) < open.size() ||
        !XmlSameChars(p, open.data(), open.size()))
        return false;
    p += open.size();
    uint32_t at, length;
    if (!Until(p, L"]]>", at, length))
        return false;
    AddValueNode(XmlNodeKind::CData, at, length);
    return true;
}

} // namespace

bool ParseXmlWide(std::wstring_view text, XmlDocument &document, XmlValues values) {
    document.Clear();
    // Offsets are 32 bits; larger texts are for the strict parse.
    if (text.empty() || text.size() >= 0xFFFFFFF0u)
        return false;
    // An offset into the text has its top bit for the mark.
    const bool inText = values == XmlValues::InText && text.size() < XmlDocument::kInText;
    // Room for the names, values, nodes and attributes of a text a little denser than the
    // writers' (values with their NULs fill a quarter to two fifths of a script, an element
    // comes in every 50 to 200 characters and an attribute in every 18), so that the arrays are
    // made once: a store that grows copies all it holds. Denser texts grow them. Room much
    // beyond the need would cost as much: large blocks come fresh from the system, and the more
    // of them a load frees, the more the next one finds unmapped.
    // Values read in place leave the store the names and the few values that are decoded.
    document.ReserveChars(inText ? text.size() / 16 + 64 : text.size() / 2 + 64);
    document.MutableNodes().reserve(text.size() / 48 + 16);
    document.MutableAttributes().reserve(text.size() / 16 + 16);
    thread_local ParserRoom room;
    room.Begin();
    if (inText)
        document.ReadValuesIn(text.data());
    WideParser parser(text, document, room, inText);
    const bool parsed = parser.Run();
    room.End();
    if (parsed)
        return true;
    document.Clear();
    return false;
}

} // namespace sc
