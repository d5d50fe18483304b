// The one XML reader of the system: a strict parse of one text over pugixml and a cursor over it
// with the operations the engine's and the editor's readers are written against (whole-document
// selection by tag name, children by position, a sibling walk beside an index into the current
// list, attribute values as decoded text). Both readers wrap it with their own names and texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

namespace sc {

// A snapshot of nodes in document order: the result of a selection or a node's child nodes.
struct XmlNodeList {
    std::vector<pugi::xml_node> Nodes;
    long Length() const { return static_cast<long>(Nodes.size()); }
    // Null node when the index is out of range.
    pugi::xml_node Item(long index) const;
};
using XmlList = std::shared_ptr<const XmlNodeList>;

// Elements nested deeper than this are refused: no reader needs them, and every walk over the
// document stays bounded.
constexpr int kXmlMaxDepth = 256;

// An attribute name as the readers ask for it, with the key its look-up compares (its first
// seven characters and its length in one word) made once: at compile time for a literal.
class XmlName {
public:
    template <size_t N> consteval XmlName(const wchar_t (&name)[N]) : text_(name) {
        size_t n = 0;
        while (n < N && name[n])
            ++n;
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<unsigned long>(name[i]) >= 0x80)
                ascii_ = false;
            else if (i < 7)
                key_ |= static_cast<uint64_t>(name[i]) << (8 * i);
        }
        length_ = n;
        key_ |= static_cast<uint64_t>(n < 255 ? n : 255) << 56;
    }
    // A name of that length, or up to its NUL when length is size_t(-1).
    XmlName(const wchar_t *name, size_t length);
    explicit XmlName(std::wstring_view name);

private:
    friend class XmlCursor;
    const wchar_t *text_;
    size_t length_ = 0;
    uint64_t key_ = 0;
    bool ascii_ = true;
    bool valid_ = true; // false for a name with a NUL inside, which matches nothing
};

struct XmlLoadResult {
    enum Status { Empty, Parsed, Failed };
    Status status = Empty;
    // Where the text fails (from 1; columns count characters) and the parser's reason.
    int line = 0;
    int column = 0;
    std::wstring reason;
};

class XmlCursor {
public:
    XmlCursor() = default;
    XmlCursor(const XmlCursor &) = delete;
    XmlCursor &operator=(const XmlCursor &) = delete;

    // Drops any previous document and parses the text. An empty text loads nothing. The parse
    // is strict where pugixml alone is lenient: exactly one top-level element and no text
    // beside it, no undefined entity or malformed reference, no duplicate attribute, no '<' in
    // an attribute value, no character XML forbids (NUL and other controls), no nesting deeper
    // than kXmlMaxDepth. A failed text leaves no document.
    XmlLoadResult Load(std::wstring_view text);
    bool HasDocument() const { return document_ != nullptr; }

    // Every element of that tag name anywhere in the document ("*" for all), in document
    // order; it becomes the current list at index 0. Null only without a document.
    XmlList SelectElements(std::wstring_view name);
    // The child nodes (elements, text, comments ...) of item [index] become the current list
    // at index 0. Null, with the list kept, without a current node or when it has no children;
    // the current node is item [index] afterwards either way.
    XmlList EnterChildren();
    // Current node := its next sibling, index + 1. False, changing nothing, at the end or
    // without a current node.
    bool MoveNext();
    // Current node := the current node's parent, index 0. False, changing nothing, without a
    // current node or parent.
    bool LeaveToParent();
    // Current node := item [index] of the current list (null when out of range).
    void SyncCurrentNode() {
        const XmlNodeList *list = list_.get();
        node_ = list && index_ >= 0 && index_ < list->Length() ? list->Nodes[static_cast<size_t>(index_)]
                                                               : pugi::xml_node();
    }

    // The node name of item [index] ("#text", "#comment" ... for nodes that are not elements);
    // empty when there is no such item. Item [index] becomes the current node.
    std::wstring NodeName();
    // The decoded value of the attribute of item [index]; empty when absent. Item [index]
    // becomes the current node.
    std::wstring Attribute(const XmlName &name);
    std::wstring Attribute(std::wstring_view name);
    std::wstring Attribute(const wchar_t *name);
    bool HasAttribute(const XmlName &name);
    bool HasAttribute(std::wstring_view name);
    bool HasAttribute(const wchar_t *name);
    // The attribute's decoded value as stored (UTF-8), or null when absent; it stays valid while
    // the document does. Item [index] becomes the current node.
    const char *AttributeValue(const XmlName &name);
    const char *AttributeValue(std::wstring_view name);
    const char *AttributeValue(const wchar_t *name);

    const XmlList &List() const { return list_; }
    pugi::xml_node Node() const { return node_; }
    long Index() const { return index_; }
    // Puts back a list, node and index taken from the accessors above.
    void SetPosition(XmlList list, pugi::xml_node node, long index);

private:
    // The attributes of one element, listed once for the look-ups of its reader: the name's
    // first bytes and length in one word, the name and the decoded value.
    struct AttributeEntry {
        uint64_t key;
        const char *name;
        size_t length;
        const char *value;
    };

    const AttributeEntry *FindAttribute(const XmlName &name);

    // The text the document was parsed from, in place: the document points into it.
    std::string buffer_;
    std::unique_ptr<pugi::xml_document> document_;
    // The elements by name (the names lie in buffer_) and all of them, made while the document
    // was checked.
    std::unordered_map<std::string_view, std::shared_ptr<XmlNodeList>> byName_;
    std::shared_ptr<XmlNodeList> all_;
    XmlList list_;
    pugi::xml_node node_;
    long index_ = 0;
    // The child list made last and the node it lists.
    std::shared_ptr<XmlNodeList> children_;
    pugi::xml_node childrenOf_;
    pugi::xml_node attributesOf_;
    std::vector<AttributeEntry> attributes_;
    uint64_t attributeMask_ = 0;
    size_t nextAttribute_ = 0;
};

} // namespace sc
