#include "xml/xmlcursor.h"

#include "base/strings.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace sc {
namespace {

// Escapes stay undecoded while pugixml parses: the check below decodes every reference itself,
// so that an undefined or malformed one is refused instead of kept as text.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                   pugi::parse_fragment;

constexpr size_t kNoOffset = static_cast<size_t>(-1);

// The node's identity without a call into the parser's library: a node is one pointer.
static_assert(sizeof(pugi::xml_node) == sizeof(void *) && std::is_trivially_copyable_v<pugi::xml_node>);
const void *NodeObject(pugi::xml_node node) {
    return std::bit_cast<const void *>(node);
}
static_assert(sizeof(pugi::xml_attribute) == sizeof(void *) &&
              std::is_trivially_copyable_v<pugi::xml_attribute>);
bool Present(pugi::xml_attribute attribute) {
    return std::bit_cast<const void *>(attribute) != nullptr;
}

// The first fault of a text: a byte offset into its UTF-8 form and the reason.
struct Fault {
    size_t offset = kNoOffset;
    std::string reason;

    bool Found() const { return offset != kNoOffset; }
    // Keeps the fault that comes first in the text.
    void Take(size_t at, std::string why) {
        if (at < offset) {
            offset = at;
            reason = std::move(why);
        }
    }
};

bool IsXmlChar(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes the UTF-8 form of c (at most U+10FFFF) at out; returns its length.
size_t EncodeUtf8(char *out, unsigned long c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void AppendUtf8(std::string &out, unsigned long c) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(bytes, c));
}

// Decodes the entity and character references of a raw value. False at the first bad one, with
// its position in the value and the reason.
bool DecodeReferences(const char *raw, std::string &out, size_t &badAt, std::string &reason) {
    out.clear();
    for (const char *p = raw; *p;) {
        if (*p != '&') {
            const char *amp = std::strchr(p, '&');
            const size_t run = amp ? static_cast<size_t>(amp - p) : std::strlen(p);
            out.append(p, run);
            p += run;
            continue;
        }
        const char *semi = p + 1;
        while (*semi && *semi != ';' && *semi != '&' && *semi != '<' && *semi != ' ' && semi - p < 64)
            ++semi;
        badAt = static_cast<size_t>(p - raw);
        if (*semi != ';' || semi == p + 1) {
            reason = "A reference must be a name or a character number closed by ';'.";
            return false;
        }
        const std::string name(p + 1, semi);
        if (name[0] == '#') {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const size_t digits = hex ? 2 : 1;
            unsigned long code = 0;
            bool valid = name.size() > digits;
            for (size_t i = digits; valid && i < name.size(); ++i) {
                const char c = name[i];
                unsigned long d;
                if (c >= '0' && c <= '9')
                    d = static_cast<unsigned long>(c - '0');
                else if (hex && c >= 'a' && c <= 'f')
                    d = static_cast<unsigned long>(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F')
                    d = static_cast<unsigned long>(c - 'A' + 10);
                else
                    valid = false;
                if (valid) {
                    code = code * (hex ? 16 : 10) + d;
                    if (code > 0x10FFFF)
                        valid = false;
                }
            }
            if (!valid || !IsXmlChar(code)) {
                reason = "Invalid character number in a character reference.";
                return false;
            }
            AppendUtf8(out, code);
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else {
            reason = "Reference to undefined entity '" + name + "'.";
            return false;
        }
        p = semi + 1;
    }
    return true;
}

bool IsBlank(const char *text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

// Offset of a string the parser left in the buffer, or the fallback when it lies elsewhere.
size_t OffsetIn(const std::string &buffer, const char *text, size_t fallback) {
    const char *begin = buffer.data();
    if (text >= begin && text < begin + buffer.size())
        return static_cast<size_t>(text - begin);
    return fallback;
}

size_t NodeOffset(pugi::xml_node node) {
    const ptrdiff_t at = node.offset_debug();
    if (at < 0)
        return 0;
    // offset_debug points at an element's name; the fault is its '<'.
    return static_cast<size_t>(node.type() == pugi::node_element && at > 0 ? at - 1 : at);
}

// The names and values the checks and look-ups read are short: plain loops beat the library's
// vector routines, whose set-up dominates on a few bytes.
size_t ShortLength(const char *text) {
    const char *p = text;
    while (*p)
        ++p;
    return static_cast<size_t>(p - text);
}

// The first '<' or '&' of the text, or null.
const char *FindMarkup(const char *text) {
    for (; *text; ++text)
        if (*text == '<' || *text == '&')
            return text;
    return nullptr;
}

// An attribute name's first seven bytes and its length in one word, so that names are told
// apart mostly without reading them.
uint64_t NameKey(const char *name, size_t length) {
    uint64_t key = static_cast<uint64_t>(length < 255 ? length : 255) << 56;
    for (size_t i = 0; i < length && i < 7; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

// One bit of 64 for a key: the bits of an element's names make a mask that tells most absent
// names at once.
uint64_t KeyBit(uint64_t key) {
    return uint64_t{1} << ((key * 0x9E3779B97F4A7C15ull) >> 58);
}

// NameKey of a NUL-terminated name, with its length, in one pass.
uint64_t KeyAndLength(const char *name, size_t &length) {
    uint64_t key = 0;
    size_t n = 0;
    for (; n < 7 && name[n]; ++n)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(name[n])) << (8 * n);
    n += ShortLength(name + n);
    length = n;
    return key | static_cast<uint64_t>(n < 255 ? n : 255) << 56;
}

// Checks one element's attributes: duplicates, '<' in a value, references (decoded in place).
// names and slots are scratch space kept between elements.
void CheckAttributes(const std::string &buffer, pugi::xml_node element, Fault &fault, std::string &scratch,
                     std::vector<std::pair<std::string_view, uint64_t>> &names,
                     std::vector<uint32_t> &slots) {
    names.clear();
    for (pugi::xml_attribute a = element.first_attribute(); Present(a); a = a.next_attribute()) {
        const char *name = a.name();
        size_t length = 0;
        const uint64_t key = KeyAndLength(name, length);
        names.emplace_back(std::string_view(name, length), key);
    }
    // The first repeat in attribute order: the first name equal to one before it, found through
    // an open-addressed table of the names before it.
    size_t duplicateAt = names.size();
    if (names.size() > 1) {
        size_t capacity = 16;
        while (capacity < names.size() * 2)
            capacity *= 2;
        slots.assign(capacity, 0);
        for (size_t i = 0; i < names.size() && duplicateAt == names.size(); ++i) {
            const uint64_t key = names[i].second;
            size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (capacity - 1);
            for (;; slot = (slot + 1) & (capacity - 1)) {
                const uint32_t held = slots[slot];
                if (held == 0) {
                    slots[slot] = static_cast<uint32_t>(i + 1);
                    break;
                }
                if (names[held - 1].second == key && names[held - 1].first == names[i].first) {
                    duplicateAt = i;
                    break;
                }
            }
        }
    }
    size_t position = 0;
    for (pugi::xml_attribute a = element.first_attribute(); Present(a); a = a.next_attribute(), ++position) {
        if (position == duplicateAt) {
            fault.Take(OffsetIn(buffer, a.name(), NodeOffset(element)), "Duplicate attribute.");
            return;
        }
        const char *value = a.value();
        const char *special = FindMarkup(value);
        if (!special)
            continue;
        const size_t valueAt = OffsetIn(buffer, value, NodeOffset(element));
        if (const char *lt = std::strchr(special, '<')) {
            fault.Take(valueAt + static_cast<size_t>(lt - value),
                       "The character '<' cannot be used in an attribute value.");
            return;
        }
        size_t badAt = 0;
        std::string reason;
        if (!DecodeReferences(value, scratch, badAt, reason)) {
            fault.Take(valueAt + badAt, std::move(reason));
            return;
        }
        a.set_value(scratch.c_str());
    }
}

// Checks the references of character data and decodes them in place.
void CheckText(const std::string &buffer, pugi::xml_node text, Fault &fault, std::string &scratch) {
    const char *value = text.value();
    if (!std::strchr(value, '&'))
        return;
    size_t badAt = 0;
    std::string reason;
    if (!DecodeReferences(value, scratch, badAt, reason)) {
        fault.Take(OffsetIn(buffer, value, NodeOffset(text)) + badAt, std::move(reason));
        return;
    }
    text.set_value(scratch.c_str());
}

// Walks the document in document order without recursion: checks the document level, nesting
// depth, attributes and references, and lists the elements by name. Stops at the first fault.
void CheckAndIndex(const std::string &buffer, pugi::xml_document &doc, Fault &fault, XmlNodeList &all,
                   std::unordered_map<std::string_view, std::shared_ptr<XmlNodeList>> &byName) {
    std::string scratch;
    std::vector<std::pair<std::string_view, uint64_t>> names;
    std::vector<uint32_t> slots;
    // The lists of the last few names met: neighbouring elements mostly share a name.
    constexpr size_t kRecent = 4;
    std::pair<std::string_view, XmlNodeList *> recent[kRecent];
    size_t nextRecent = 0;
    int topElements = 0;
    int depth = 1;
    pugi::xml_node node = doc.first_child();
    while (node && !fault.Found()) {
        switch (node.type()) {
        case pugi::node_element:
            if (depth == 1 && ++topElements > 1) {
                fault.Take(NodeOffset(node), "Only one top level element is allowed.");
                break;
            }
            if (depth > kXmlMaxDepth) {
                fault.Take(NodeOffset(node),
                           "Elements are nested deeper than " + std::to_string(kXmlMaxDepth) + " levels.");
                break;
            }
            CheckAttributes(buffer, node, fault, scratch, names, slots);
            all.Nodes.push_back(node);
            {
                const std::string_view name(node.name());
                XmlNodeList *list = nullptr;
                for (const auto &[seen, itsList] : recent)
                    if (itsList && seen == name) {
                        list = itsList;
                        break;
                    }
                if (!list) {
                    std::shared_ptr<XmlNodeList> &held = byName[name];
                    if (!held)
                        held = std::make_shared<XmlNodeList>();
                    list = held.get();
                    recent[nextRecent] = {name, list};
                    nextRecent = (nextRecent + 1) % kRecent;
                }
                list->Nodes.push_back(node);
            }
            break;
        case pugi::node_pcdata:
            if (depth == 1 && !IsBlank(node.value())) {
                fault.Take(NodeOffset(node), "Invalid at the top level of the document.");
                break;
            }
            CheckText(buffer, node, fault, scratch);
            break;
        case pugi::node_cdata:
            if (depth == 1)
                fault.Take(NodeOffset(node), "Invalid at the top level of the document.");
            break;
        default:
            break;
        }
        if (fault.Found())
            break;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == doc)
                node = pugi::xml_node();
        }
        if (node)
            node = node.next_sibling();
    }
    if (!fault.Found() && topElements == 0)
        fault.Take(buffer.size(), "XML document must have a top level element.");
}

// The text in UTF-8 as WideToUtf8 writes it, and the offset in it of the first character XML
// does not allow (kNoOffset when there is none), in one pass. Runs of plain ASCII (no control
// but tab and line breaks) are copied a block at a time; any other character goes one by one.
size_t ToUtf8(std::wstring_view text, std::string &out) {
    constexpr size_t kBlock = 64;
    size_t forbidden = kNoOffset;
    // Room for the worst case (four bytes a character) is made as the text needs it.
    out.resize(text.size());
    const wchar_t *in = text.data();
    const size_t size = text.size();
    size_t n = 0;
    for (size_t i = 0; i < size;) {
        const size_t block = std::min(kBlock, size - i);
        if (block == kBlock && out.size() - n >= kBlock) {
            // Written without branches so that the compiler makes vector code of it.
            char *to = out.data() + n;
            uint32_t high = 0, control = 0;
            for (size_t k = 0; k < kBlock; ++k) {
                const uint32_t c = static_cast<uint32_t>(in[i + k]);
                high |= c;
                control |= static_cast<uint32_t>(c < 0x20) & static_cast<uint32_t>(c != 0x9) &
                           static_cast<uint32_t>(c != 0xA) & static_cast<uint32_t>(c != 0xD);
                to[k] = static_cast<char>(c);
            }
            if (high < 0x80 && !control) {
                i += kBlock;
                n += kBlock;
                continue;
            }
        }
        for (const size_t end = i + block; i < end; ++i) {
            const unsigned long c = static_cast<unsigned long>(in[i]);
            if (out.size() < n + 4)
                out.resize(std::max(out.size() * 2, n + 4));
            if (c < 0x80) {
                if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD && forbidden == kNoOffset)
                    forbidden = n;
                out[n++] = static_cast<char>(c);
                continue;
            }
            if (forbidden == kNoOffset && !IsXmlChar(c))
                forbidden = n;
            // As WideToUtf8: a surrogate or a value beyond U+10FFFF becomes U+FFFD.
            const unsigned long code = c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFDul : c;
            n += EncodeUtf8(out.data() + n, code);
        }
    }
    out.resize(n);
    return forbidden;
}

// Line and column (both from 1, columns in characters) of a byte offset into UTF-8 text.
void OffsetToLineColumn(const std::string &utf8, size_t offset, int &line, int &column) {
    line = 1;
    column = 1;
    if (offset > utf8.size())
        offset = utf8.size();
    for (size_t i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column; // count lead bytes only: one per character
        }
    }
}

std::wstring NameOf(pugi::xml_node node) {
    switch (node.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration:
        return Utf8ToWide(node.name());
    case pugi::node_pcdata:
        return L"#text";
    case pugi::node_cdata:
        return L"#cdata-section";
    case pugi::node_comment:
        return L"#comment";
    case pugi::node_document:
        return L"#document";
    case pugi::node_doctype:
        return L"#doctype";
    default:
        return L"";
    }
}

} // namespace

pugi::xml_node XmlNodeList::Item(long index) const {
    if (index < 0 || index >= Length())
        return pugi::xml_node();
    return Nodes[static_cast<size_t>(index)];
}

XmlLoadResult XmlCursor::Load(std::wstring_view text) {
    attributesOf_ = pugi::xml_node();
    attributes_.clear();
    children_.reset();
    childrenOf_ = pugi::xml_node();
    list_.reset();
    node_ = pugi::xml_node();
    index_ = 0;
    byName_.clear();
    all_.reset();
    document_.reset();
    buffer_.clear();
    XmlLoadResult result;
    if (text.empty())
        return result;

    Fault fault;
    // pugixml reads a NUL as the end of the text and lets other controls through: the first
    // forbidden character is the fault unless the parse fails before it, and it is parsed as a
    // blank so that the text before it is parsed as it stands.
    const size_t forbidden = ToUtf8(text, buffer_);
    if (forbidden != kNoOffset) {
        if (static_cast<unsigned char>(buffer_[forbidden]) < 0x80)
            buffer_[forbidden] = ' ';
        fault.Take(forbidden, "An invalid character was found in text content.");
    }
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed =
        doc->load_buffer_inplace(buffer_.data(), buffer_.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed)
        fault.Take(parsed.offset < 0 ? 0 : static_cast<size_t>(parsed.offset), parsed.description());
    // The part that parsed is checked too: a fault in it may come before the parser's.
    auto all = std::make_shared<XmlNodeList>();
    Fault checked;
    CheckAndIndex(buffer_, *doc, checked, *all, byName_);
    if (checked.Found())
        fault.Take(checked.offset, checked.reason);
    if (!fault.Found()) {
        document_ = std::move(doc);
        all_ = std::move(all);
        result.status = XmlLoadResult::Parsed;
        return result;
    }
    byName_.clear();
    result.status = XmlLoadResult::Failed;
    OffsetToLineColumn(buffer_, fault.offset, result.line, result.column);
    result.reason = Utf8ToWide(fault.reason);
    doc.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    return result;
}

XmlList XmlCursor::SelectElements(std::wstring_view name) {
    if (!document_) {
        list_.reset();
        return nullptr;
    }
    static const XmlList kNone = std::make_shared<XmlNodeList>();
    if (name == L"*") {
        list_ = all_;
    } else {
        const std::string key = WideToUtf8(name);
        auto it = byName_.find(std::string_view(key));
        list_ = it != byName_.end() ? XmlList(it->second) : kNone;
    }
    index_ = 0;
    return list_;
}

XmlList XmlCursor::EnterChildren() {
    if (!NodeObject(node_))
        return nullptr;
    SyncCurrentNode();
    if (!NodeObject(node_) || !node_.first_child())
        return nullptr;
    // Readers enter one element more than once, and a list nobody holds any more is filled
    // again instead of made anew.
    if (!children_ || NodeObject(childrenOf_) != NodeObject(node_)) {
        if (!children_ || children_.use_count() > 1)
            children_ = std::make_shared<XmlNodeList>();
        children_->Nodes.clear();
        for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
            children_->Nodes.push_back(child);
        childrenOf_ = node_;
    }
    list_ = children_;
    index_ = 0;
    return list_;
}

bool XmlCursor::MoveNext() {
    if (!NodeObject(node_))
        return false;
    const pugi::xml_node next = node_.next_sibling();
    if (!next)
        return false;
    node_ = next;
    ++index_;
    return true;
}

bool XmlCursor::LeaveToParent() {
    if (!NodeObject(node_))
        return false;
    const pugi::xml_node parent = node_.parent();
    if (!parent)
        return false;
    node_ = parent;
    index_ = 0;
    return true;
}

std::wstring XmlCursor::NodeName() {
    SyncCurrentNode();
    return node_ ? NameOf(node_) : std::wstring();
}

XmlName::XmlName(const wchar_t *name, size_t length) : text_(name) {
    // length is kNoOffset for a name that ends at its NUL; a NUL inside a counted name makes a
    // name that matches nothing.
    size_t n = 0;
    for (; n < length; ++n) {
        const unsigned long c = static_cast<unsigned long>(name[n]);
        if (c == 0) {
            if (length != kNoOffset)
                valid_ = false;
            break;
        }
        if (c >= 0x80)
            ascii_ = false;
        else if (n < 7)
            key_ |= static_cast<uint64_t>(c) << (8 * n);
    }
    length_ = n;
    key_ |= static_cast<uint64_t>(n < 255 ? n : 255) << 56;
}

XmlName::XmlName(std::wstring_view name) : XmlName(name.data(), name.size()) {}

const XmlCursor::AttributeEntry *XmlCursor::FindAttribute(const XmlName &name) {
    if (!list_ || !name.valid_)
        return nullptr;
    SyncCurrentNode();
    if (!NodeObject(node_))
        return nullptr;
    // The name's key as NameKey makes it of the name stored: ASCII names, which is every name
    // the readers ask for, come with it; any other name is looked up in its UTF-8 form.
    uint64_t wanted = name.key_;
    size_t length = name.length_;
    std::string utf8;
    if (!name.ascii_) {
        utf8 = WideToUtf8(std::wstring_view(name.text_, name.length_));
        wanted = NameKey(utf8.data(), utf8.size());
        length = utf8.size();
    }
    // A reader asks one element for many attributes: they are listed once per element.
    if (NodeObject(attributesOf_) != NodeObject(node_)) {
        attributes_.clear();
        attributeMask_ = 0;
        for (pugi::xml_attribute a = node_.first_attribute(); Present(a); a = a.next_attribute()) {
            const char *stored = a.name();
            size_t storedLength = 0;
            const uint64_t key = KeyAndLength(stored, storedLength);
            attributes_.push_back({key, stored, storedLength, a.value()});
            attributeMask_ |= KeyBit(key);
        }
        attributesOf_ = node_;
        nextAttribute_ = 0;
    }
    // Most names a reader asks for are absent: the mask turns most of them away at once.
    if (!(attributeMask_ & KeyBit(wanted)))
        return nullptr;
    // Readers mostly ask in the order the writer writes: the search starts after the last match
    // (names are unique within an element, so where it starts does not change the answer).
    const size_t count = attributes_.size();
    for (size_t k = 0, i = nextAttribute_; k < count; ++k, ++i) {
        if (i >= count)
            i = 0;
        const AttributeEntry &entry = attributes_[i];
        if (entry.key != wanted || entry.length != length)
            continue;
        bool same = true;
        if (!name.ascii_)
            same = std::memcmp(entry.name, utf8.data(), length) == 0;
        else
            for (size_t j = 7; j < length && same; ++j)
                same = static_cast<unsigned char>(entry.name[j]) == static_cast<unsigned long>(name.text_[j]);
        if (same) {
            nextAttribute_ = i + 1;
            return &entry;
        }
    }
    return nullptr;
}

std::wstring XmlCursor::Attribute(const XmlName &name) {
    const char *value = AttributeValue(name);
    return value ? Utf8ToWide(value) : std::wstring();
}

std::wstring XmlCursor::Attribute(std::wstring_view name) {
    return Attribute(XmlName(name));
}

std::wstring XmlCursor::Attribute(const wchar_t *name) {
    return Attribute(XmlName(name, kNoOffset));
}

bool XmlCursor::HasAttribute(const XmlName &name) {
    return FindAttribute(name) != nullptr;
}

bool XmlCursor::HasAttribute(std::wstring_view name) {
    return HasAttribute(XmlName(name));
}

bool XmlCursor::HasAttribute(const wchar_t *name) {
    return HasAttribute(XmlName(name, kNoOffset));
}

const char *XmlCursor::AttributeValue(const XmlName &name) {
    const AttributeEntry *a = FindAttribute(name);
    return a ? a->value : nullptr;
}

const char *XmlCursor::AttributeValue(std::wstring_view name) {
    return AttributeValue(XmlName(name));
}

const char *XmlCursor::AttributeValue(const wchar_t *name) {
    return AttributeValue(XmlName(name, kNoOffset));
}

void XmlCursor::SetPosition(XmlList list, pugi::xml_node node, long index) {
    list_ = std::move(list);
    node_ = node;
    index_ = index;
}

} // namespace sc
