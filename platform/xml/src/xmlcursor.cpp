#include "xml/xmlcursor.h"

#include "base/strings.h"

#include <cstring>
#include <unordered_set>

namespace sc {
namespace {

// Escapes stay undecoded while pugixml parses: the check below decodes every reference itself,
// so that an undefined or malformed one is refused instead of kept as text.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                   pugi::parse_fragment;

constexpr size_t kNoOffset = static_cast<size_t>(-1);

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

void AppendUtf8(std::string &out, unsigned long c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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

// Checks one element's attributes: duplicates, '<' in a value, references (decoded in place).
void CheckAttributes(const std::string &buffer, pugi::xml_node element, Fault &fault, std::string &scratch) {
    const size_t elementAt = NodeOffset(element);
    size_t count = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        ++count;
    std::unordered_set<std::string_view> seen;
    if (count > 8)
        seen.reserve(count);
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const size_t valueAt = OffsetIn(buffer, a.value(), elementAt);
        const size_t nameAt = OffsetIn(buffer, a.name(), elementAt);
        bool duplicate = false;
        if (count > 8) {
            duplicate = !seen.insert(std::string_view(a.name())).second;
        } else {
            for (pugi::xml_attribute b = element.first_attribute(); b != a; b = b.next_attribute())
                if (std::strcmp(a.name(), b.name()) == 0)
                    duplicate = true;
        }
        if (duplicate) {
            fault.Take(nameAt, "Duplicate attribute.");
            return;
        }
        const char *value = a.value();
        if (const char *lt = std::strchr(value, '<')) {
            fault.Take(valueAt + static_cast<size_t>(lt - value),
                       "The character '<' cannot be used in an attribute value.");
            return;
        }
        if (!std::strchr(value, '&'))
            continue;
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
                   std::unordered_map<std::string, std::shared_ptr<XmlNodeList>> &byName) {
    std::string scratch;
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
            CheckAttributes(buffer, node, fault, scratch);
            all.Nodes.push_back(node);
            {
                std::shared_ptr<XmlNodeList> &list = byName[node.name()];
                if (!list)
                    list = std::make_shared<XmlNodeList>();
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

// The offset of the first character XML does not allow (in the UTF-8 form), or kNoOffset.
size_t FirstForbiddenCharacter(std::wstring_view text) {
    size_t offset = 0;
    for (wchar_t wc : text) {
        const unsigned long c = static_cast<unsigned long>(wc);
        if (!IsXmlChar(c))
            return offset;
        offset += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return kNoOffset;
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

// An attribute name as the readers give it (wide) against one as stored (UTF-8), for names in
// ASCII, which is every name the readers ask for.
bool SameAsciiName(const char *stored, std::wstring_view name) {
    for (wchar_t c : name) {
        if (static_cast<unsigned char>(*stored) != static_cast<unsigned long>(c))
            return false;
        ++stored;
    }
    return *stored == 0;
}

bool IsAscii(std::wstring_view name) {
    for (wchar_t c : name)
        if (static_cast<unsigned long>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

pugi::xml_node XmlNodeList::Item(long index) const {
    if (index < 0 || index >= Length())
        return pugi::xml_node();
    return Nodes[static_cast<size_t>(index)];
}

XmlLoadResult XmlCursor::Load(std::wstring_view text) {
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

    buffer_ = WideToUtf8(text);
    Fault fault;
    // pugixml reads a NUL as the end of the text and lets other controls through: the first
    // forbidden character is the fault unless the parse fails before it, and it is parsed as a
    // blank so that the text before it is parsed as it stands.
    const size_t forbidden = FirstForbiddenCharacter(text);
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
        auto it = byName_.find(WideToUtf8(name));
        list_ = it != byName_.end() ? XmlList(it->second) : kNone;
    }
    index_ = 0;
    return list_;
}

XmlList XmlCursor::EnterChildren() {
    if (!node_)
        return nullptr;
    SyncCurrentNode();
    if (!node_ || !node_.first_child())
        return nullptr;
    auto list = std::make_shared<XmlNodeList>();
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
        list->Nodes.push_back(child);
    list_ = std::move(list);
    index_ = 0;
    return list_;
}

bool XmlCursor::MoveNext() {
    if (!node_)
        return false;
    const pugi::xml_node next = node_.next_sibling();
    if (!next)
        return false;
    node_ = next;
    ++index_;
    return true;
}

bool XmlCursor::LeaveToParent() {
    if (!node_)
        return false;
    const pugi::xml_node parent = node_.parent();
    if (!parent)
        return false;
    node_ = parent;
    index_ = 0;
    return true;
}

void XmlCursor::SyncCurrentNode() {
    node_ = list_ ? list_->Item(index_) : pugi::xml_node();
}

std::wstring XmlCursor::NodeName() {
    SyncCurrentNode();
    return node_ ? NameOf(node_) : std::wstring();
}

pugi::xml_attribute XmlCursor::FindAttribute(std::wstring_view name) {
    if (!list_)
        return pugi::xml_attribute();
    SyncCurrentNode();
    if (!node_)
        return pugi::xml_attribute();
    if (name.find(L'\0') != std::wstring_view::npos)
        return pugi::xml_attribute();
    if (!IsAscii(name))
        return node_.attribute(WideToUtf8(name).c_str());
    for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute())
        if (SameAsciiName(a.name(), name))
            return a;
    return pugi::xml_attribute();
}

std::wstring XmlCursor::Attribute(std::wstring_view name) {
    const pugi::xml_attribute a = FindAttribute(name);
    return a ? Utf8ToWide(a.value()) : std::wstring();
}

bool XmlCursor::HasAttribute(std::wstring_view name) {
    return static_cast<bool>(FindAttribute(name));
}

void XmlCursor::SetPosition(XmlList list, pugi::xml_node node, long index) {
    list_ = std::move(list);
    node_ = node;
    index_ = index;
}

} // namespace sc
