#include "xml/xmlcursor.h"

#include "base/strings.h"

#include <algorithm>
#include <cstring>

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
// names is scratch space kept between elements.
void CheckAttributes(const std::string &buffer, pugi::xml_node element, Fault &fault, std::string &scratch,
                     std::vector<std::pair<std::string_view, size_t>> &names) {
    const size_t elementAt = NodeOffset(element);
    names.clear();
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        names.emplace_back(a.name(), names.size());
    // The first repeat in attribute order: the repeated name with the smallest later position.
    size_t duplicateAt = names.size();
    if (names.size() > 8) {
        std::sort(names.begin(), names.end());
        for (size_t i = 1; i < names.size(); ++i)
            if (names[i].first == names[i - 1].first)
                duplicateAt = std::min(duplicateAt, names[i].second);
    } else {
        for (size_t i = 1; i < names.size() && duplicateAt == names.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (names[i].first == names[j].first) {
                    duplicateAt = i;
                    break;
                }
    }
    size_t position = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute(), ++position) {
        const size_t valueAt = OffsetIn(buffer, a.value(), elementAt);
        const size_t nameAt = OffsetIn(buffer, a.name(), elementAt);
        if (position == duplicateAt) {
            fault.Take(nameAt, "Duplicate attribute.");
            return;
        }
        const char *value = a.value();
        const char *special = std::strpbrk(value, "<&");
        if (!special)
            continue;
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
    std::vector<std::pair<std::string_view, size_t>> names;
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
            CheckAttributes(buffer, node, fault, scratch, names);
            all.Nodes.push_back(node);
            {
                std::shared_ptr<XmlNodeList> &list = byName[std::string_view(node.name())];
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

// The text in UTF-8 as WideToUtf8 writes it, and the offset in it of the first character XML
// does not allow (kNoOffset when there is none), in one pass.
size_t ToUtf8(std::wstring_view text, std::string &out) {
    size_t forbidden = kNoOffset;
    out.resize(text.size());
    size_t n = 0;
    for (wchar_t wc : text) {
        const unsigned long c = static_cast<unsigned long>(wc);
        if (c < 0x80) {
            if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD && forbidden == kNoOffset)
                forbidden = n;
            if (n == out.size())
                out.resize(out.size() * 2 + 4);
            out[n++] = static_cast<char>(c);
            continue;
        }
        if (forbidden == kNoOffset && !IsXmlChar(c))
            forbidden = n;
        if (out.size() < n + 4)
            out.resize(std::max(out.size() * 2, n + 4));
        const std::string piece = WideToUtf8(std::wstring_view(&wc, 1));
        for (char b : piece)
            out[n++] = b;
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

} // namespace

pugi::xml_node XmlNodeList::Item(long index) const {
    if (index < 0 || index >= Length())
        return pugi::xml_node();
    return Nodes[static_cast<size_t>(index)];
}

XmlLoadResult XmlCursor::Load(std::wstring_view text) {
    attributesOf_ = pugi::xml_node();
    attributes_.clear();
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
    bool ascii = true;
    for (wchar_t c : name) {
        if (c == 0)
            return pugi::xml_attribute();
        ascii = ascii && static_cast<unsigned long>(c) < 0x80;
    }
    if (!ascii)
        return node_.attribute(WideToUtf8(name).c_str());
    // A reader asks one element for many attributes: they are listed once per element.
    if (attributesOf_ != node_) {
        attributes_.clear();
        for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute())
            attributes_.push_back({a.name(), a.value(), a});
        attributesOf_ = node_;
        nextAttribute_ = 0;
    }
    // Readers mostly ask in the order the writer writes: the search starts after the last match
    // (names are unique within an element, so where it starts does not change the answer).
    const size_t count = attributes_.size();
    for (size_t k = 0, i = nextAttribute_; k < count; ++k, ++i) {
        if (i >= count)
            i = 0;
        if (SameAsciiName(attributes_[i].name, name)) {
            nextAttribute_ = i + 1;
            return attributes_[i].attribute;
        }
    }
    return pugi::xml_attribute();
}

std::wstring XmlCursor::Attribute(std::wstring_view name) {
    const char *value = AttributeValue(name);
    return value ? Utf8ToWide(value) : std::wstring();
}

bool XmlCursor::HasAttribute(std::wstring_view name) {
    return static_cast<bool>(FindAttribute(name));
}

const char *XmlCursor::AttributeValue(std::wstring_view name) {
    const pugi::xml_attribute a = FindAttribute(name);
    return a ? a.value() : nullptr;
}

void XmlCursor::SetPosition(XmlList list, pugi::xml_node node, long index) {
    list_ = std::move(list);
    node_ = node;
    index_ = index;
}

} // namespace sc
