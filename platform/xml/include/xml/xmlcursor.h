// The one XML reader of the system: a strict parse of one text (xmlparse.h) and a cursor over
// its compact document with the operations the engine's and the editor's readers are written against
// (whole-document selection by tag name, children by position, a sibling walk beside an index into the
// current list, attribute values as decoded text). Both readers wrap it with their own names and texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/xmldocument.h"
#include "xml/xmlparse.h"

namespace sc {

// A snapshot of nodes in document order: the result of a selection or a node's child nodes.
struct XmlNodeList {
    const XmlDocument *Document = nullptr;
    std::vector<uint32_t> Nodes; // indices into the document's nodes
    long Length() const { return static_cast<long>(Nodes.size()); }
    // Null node when the index is out of range.
    XmlNode Item(long index) const {
        return index >= 0 && index < Length() ? XmlNode(Document, Nodes[static_cast<size_t>(index)])
                                              : XmlNode();
    }
};
using XmlList = std::shared_ptr<const XmlNodeList>;

// An attribute name as the readers ask for it, with the key its look-up compares (its first
// seven characters and its length in one word) made once: at compile time for a literal.
class XmlName {
public:
    template <size_t N> consteval XmlName(const wchar_t (&name)[N]) : text_(name) {
        size_t n = 0;
        while (n < N && name[n])
            ++n;
        length_ = n;
        key_ = XmlNameKey(name, n);
        bits_ = XmlKeyBits(key_);
    }
    // A name of that length, or up to its NUL when length is size_t(-1).
    XmlName(const wchar_t *name, size_t length);
    explicit XmlName(std::wstring_view name);

private:
    friend class XmlCursor;
    const wchar_t *text_;
    size_t length_ = 0;
    uint64_t key_ = 0;
    // XmlKeyBits of the key. A name with a NUL inside matches nothing: it has every bit and a
    // length no name has.
    uint64_t bits_ = 0;
};

class XmlCursor {
public:
    XmlCursor() = default;
    XmlCursor(const XmlCursor &) = delete;
    XmlCursor &operator=(const XmlCursor &) = delete;

    // Drops any previous document and parses the text strictly (ParseXmlStrict; the single pass
    // first, the strict parse for what it does not take). An empty text loads nothing. A failed
    // text leaves no document. With XmlValues::InText the text must stay as it is while the
    // document does (till the next Load or the cursor's end).
    XmlLoadResult Load(std::wstring_view text, XmlValues values = XmlValues::Copied);
    bool HasDocument() const { return loaded_; }
    // The parsed document itself, for a caller that looks at every node at once.
    const XmlDocument &Document() const { return document_; }

    // Every element of that tag name anywhere in the document ("*" for all), in document
    // order; it becomes the current list at index 0. Null only without a document. The list
    // returned is the current one (the reference follows the cursor: copy it to keep it).
    const XmlList &SelectElements(std::wstring_view name);
    // The child nodes (elements, text, comments ...) of item [index] become the current list
    // at index 0. Null, with the list kept, without a current node or when it has no children;
    // the current node is item [index] afterwards either way.
    const XmlList &EnterChildren();
    // Current node := its next sibling, index + 1. False, changing nothing, at the end or
    // without a current node.
    bool MoveNext();
    // Current node := the current node's parent, index 0. False, changing nothing, without a
    // current node or parent.
    bool LeaveToParent();
    // Current node := item [index] of the current list (null when out of range).
    void SyncCurrentNode() {
        const XmlNodeList *list = list_.get();
        node_ = list ? list->Item(index_) : XmlNode();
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
    // The attribute's decoded value as stored (wide text, its length in *length when asked), or
    // null when absent; it stays valid while the document does. It ends at a NUL, or, read in
    // place (XmlValues::InText), at its closing quote: what reads it as a number stops there
    // either way, what compares it takes the length. Item [index] becomes the current node.
    const wchar_t *AttributeText(const XmlName &name, size_t *length = nullptr) {
        const XmlDocument::Attribute *a = FindAttribute(name);
        if (!a)
            return nullptr;
        if (length)
            *length = a->valueLength;
        return document_.ValueChars(a->value);
    }
    // The same value in UTF-8, made when first asked and kept while the document is.
    const char *AttributeValue(const XmlName &name);
    const char *AttributeValue(std::wstring_view name);
    const char *AttributeValue(const wchar_t *name);

    const XmlList &List() const { return list_; }
    XmlNode Node() const { return node_; }
    long Index() const { return index_; }
    // Puts back a list, node and index taken from the accessors above.
    void SetPosition(XmlList list, XmlNode node, long index);

private:
    // Readers ask for many names an element does not have: those are mostly turned away here,
    // by the mask of the element's names, without a call. Readers mostly ask in the order the
    // writer writes: the attribute after the last match is tried here too.
    const XmlDocument::Attribute *FindAttribute(const XmlName &name) {
        if (!list_)
            return nullptr;
        SyncCurrentNode();
        if (!node_)
            return nullptr;
        if (attributesOf_ != node_)
            ListAttributes();
        if ((attributeMask_ & name.bits_) != name.bits_)
            return nullptr;
        if (nextAttribute_ < attributeCount_) {
            const XmlDocument::Attribute &a = attributes_[nextAttribute_];
            if (Named(a, name)) {
                ++nextAttribute_;
                return &a;
            }
        }
        return SearchAttribute(name);
    }
    // Whether the attribute has that name. Equal keys of names within U+00FF mean equal first
    // seven characters.
    bool Named(const XmlDocument::Attribute &a, const XmlName &name) const {
        const XmlDocument::AttributeName &stored = names_[a.name];
        if (stored.key != name.key_ || stored.length != name.length_)
            return false;
        const size_t from = name.key_ & kXmlKeyWide ? 0 : 7;
        return name.length_ <= from ||
               XmlSameChars(document_.Chars(stored.at) + from, name.text_ + from, name.length_ - from);
    }
    // Makes the mask of the current node's attribute names.
    void ListAttributes();
    const XmlDocument::Attribute *SearchAttribute(const XmlName &name);

    XmlDocument document_;
    bool loaded_ = false;
    // The elements by name (the names lie in the document) and all of them.
    std::unordered_map<std::wstring_view, std::shared_ptr<XmlNodeList>> byName_;
    std::shared_ptr<XmlNodeList> all_;
    XmlList list_;
    XmlNode node_;
    long index_ = 0;
    // The child list made last and the node it lists.
    std::shared_ptr<XmlNodeList> children_;
    XmlNode childrenOf_;
    // The element whose attribute names the mask holds (two bits per name key), and where the
    // next search starts.
    XmlNode attributesOf_;
    uint64_t attributeMask_ = 0;
    const XmlDocument::Attribute *attributes_ = nullptr; // the element's first
    uint32_t attributeCount_ = 0;
    uint32_t nextAttribute_ = 0;
    const XmlDocument::AttributeName *names_ = nullptr; // the document's, set by Load
    // UTF-8 values made for AttributeValue, by attribute.
    std::unordered_map<uint32_t, std::string> utf8Values_;
};

} // namespace sc
