// The strict parse: pugixml over the text's UTF-8 form, then the checks pugixml leaves out, made
// in one walk over its document, then the document in the compact form.
#include "xml/xmlparse.h"

#include "base/strings.h"
#include "base/hash.h"
#include "xmlchars.h"

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace sc {
namespace {

// Escapes stay undecoded while pugixml parses: the check below decodes every reference itself,
// so that an undefined or malformed one is refused instead of kept as text.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                   pugi::parse_fragment;

constexpr size_t kNoOffset = static_cast<size_t>(-1);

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

// An attribute name's first seven bytes and its length in one word (names that differ there
// are told apart without reading them), with its length, in one pass.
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
            size_t slot = static_cast<size_t>(sc::FibonacciHash(key) >> 40) & (capacity - 1);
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
// depth, attributes and references. Stops at the first fault.
void CheckDocument(const std::string &buffer, pugi::xml_document &doc, Fault &fault) {
    std::string scratch;
    std::vector<std::pair<std::string_view, uint64_t>> names;
    std::vector<uint32_t> slots;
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

// Appends UTF-8 text as wide text with its NUL; returns its offset. The text is the parse's own
// encoding of characters XML allows; a sequence cut short at the end reads what it holds.
uint32_t AddUtf8(XmlDocument &document, const char *text) {
    const size_t n = std::strlen(text);
    document.ReserveChars(n + 1);
    const uint32_t at = document.CharCount();
    wchar_t *to = document.CharEnd();
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        unsigned long code = lead;
        size_t length = 1;
        if (lead >= 0xF0)
            code = lead & 0x07, length = 4;
        else if (lead >= 0xE0)
            code = lead & 0x0F, length = 3;
        else if (lead >= 0xC0)
            code = lead & 0x1F, length = 2;
        for (size_t j = 1; j < length && i + j < n; ++j)
            code = code << 6 | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        to[k++] = static_cast<wchar_t>(code);
        i += length;
    }
    to[k] = L'\0';
    document.CommitChars(k + 1);
    return at;
}

bool KindOf(pugi::xml_node_type type, XmlNodeKind &kind) {
    switch (type) {
    case pugi::node_element:
        kind = XmlNodeKind::Element;
        return true;
    case pugi::node_pcdata:
        kind = XmlNodeKind::Text;
        return true;
    case pugi::node_cdata:
        kind = XmlNodeKind::CData;
        return true;
    case pugi::node_comment:
        kind = XmlNodeKind::Comment;
        return true;
    case pugi::node_pi:
        kind = XmlNodeKind::Pi;
        return true;
    case pugi::node_declaration:
        kind = XmlNodeKind::Declaration;
        return true;
    default:
        return false;
    }
}

// The checked pugixml document in the compact form, walked in document order without recursion.
void ToDocument(const pugi::xml_document &doc, XmlDocument &document) {
    using Node = XmlDocument::Node;
    std::vector<Node> &nodes = document.MutableNodes();
    std::vector<XmlDocument::Attribute> &attributes = document.MutableAttributes();
    Node root;
    root.name = root.value = document.AddText(L"");
    nodes.push_back(root);
    // The attribute names met, by their UTF-8 form.
    std::unordered_map<std::string, uint32_t> names;
    // The node and last child of each open level, the document first.
    std::vector<std::pair<uint32_t, uint32_t>> open{{0, XmlDocument::kNone}};
    pugi::xml_node node = doc.first_child();
    while (node) {
        XmlNodeKind kind;
        const bool kept = KindOf(node.type(), kind);
        if (kept) {
            const uint32_t index = static_cast<uint32_t>(nodes.size());
            auto &[parent, lastChild] = open.back();
            Node record;
            record.kind = kind;
            record.parent = parent;
            record.firstAttribute = static_cast<uint32_t>(attributes.size());
            record.name = AddUtf8(document, node.name());
            record.nameLength = document.CharCount() - record.name - 1;
            record.value = AddUtf8(document, node.value());
            record.valueLength = document.CharCount() - record.value - 1;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                XmlDocument::Attribute attribute;
                auto [known, added] = names.try_emplace(a.name(), 0);
                if (added) {
                    const uint32_t at = AddUtf8(document, a.name());
                    known->second = document.AddAttributeName(at, document.CharCount() - at - 1);
                }
                attribute.name = known->second;
                attribute.value = AddUtf8(document, a.value());
                attribute.valueLength = document.CharCount() - attribute.value - 1;
                attributes.push_back(attribute);
                ++record.attributeCount;
            }
            if (lastChild == XmlDocument::kNone)
                nodes[parent].firstChild = index;
            else
                nodes[lastChild].nextSibling = index;
            lastChild = index;
            nodes.push_back(record);
            if (node.first_child()) {
                open.emplace_back(index, XmlDocument::kNone);
                node = node.first_child();
                continue;
            }
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == doc)
                node = pugi::xml_node();
            else
                open.pop_back();
        }
        if (node)
            node = node.next_sibling();
    }
}

} // namespace

XmlLoadResult ParseXmlStrict(std::wstring_view text, XmlDocument &document) {
    document.Clear();
    XmlLoadResult result;
    if (text.empty())
        return result;

    std::string buffer;
    Fault fault;
    // pugixml reads a NUL as the end of the text and lets other controls through: the first
    // forbidden character is the fault unless the parse fails before it, and it is parsed as a
    // blank so that the text before it is parsed as it stands.
    const size_t forbidden = ToUtf8(text, buffer);
    if (forbidden != kNoOffset) {
        if (static_cast<unsigned char>(buffer[forbidden]) < 0x80)
            buffer[forbidden] = ' ';
        fault.Take(forbidden, "An invalid character was found in text content.");
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(buffer.data(), buffer.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed)
        fault.Take(parsed.offset < 0 ? 0 : static_cast<size_t>(parsed.offset), parsed.description());
    // The part that parsed is checked too: a fault in it may come before the parser's.
    Fault checked;
    CheckDocument(buffer, doc, checked);
    if (checked.Found())
        fault.Take(checked.offset, checked.reason);
    // Offsets into the compact form are 32 bits.
    if (!fault.Found() && buffer.size() >= 0xFFFFFFF0u)
        fault.Take(0, "Could not allocate memory");
    if (!fault.Found()) {
        ToDocument(doc, document);
        result.status = XmlLoadResult::Parsed;
        return result;
    }
    result.status = XmlLoadResult::Failed;
    OffsetToLineColumn(buffer, fault.offset, result.line, result.column);
    result.reason = Utf8ToWide(fault.reason);
    return result;
}

} // namespace sc
