// A parsed XML text in one compact form, whichever parse made it: flat arrays of nodes (document
// order) and attributes, and every name and decoded value in one wide character store, each
// followed by a NUL. A document of a text its caller keeps may instead read an attribute value
// that stands in the text as written where it stands (followed by its closing quote, not a NUL).
// A node handle is the document and an index.
#pragma once

#include "base/hash.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace sc {

enum class XmlNodeKind : uint8_t { Document, Element, Text, CData, Comment, Pi, Declaration };

// An attribute name's first seven characters (their low bytes) and its length (up to 127) in one
// word, so that names are told apart mostly without reading them. The top bit marks a name whose
// first seven characters the low bytes do not tell (one is beyond U+00FF): equal keys without it
// mean equal first seven characters.
constexpr uint64_t kXmlKeyWide = uint64_t{1} << 63;
constexpr uint64_t XmlNameKey(const wchar_t *name, size_t length) {
    uint64_t key = static_cast<uint64_t>(length < 127 ? length : 127) << 56;
    for (size_t i = 0; i < length && i < 7; ++i) {
        const unsigned long c = static_cast<unsigned long>(name[i]);
        key |= static_cast<uint64_t>(c & 0xFF) << (8 * i);
        if (c > 0xFF)
            key |= kXmlKeyWide;
    }
    return key;
}

// Two bits of 64 for a name key: the bits of an element's names make a mask that tells most
// absent names at once (an absent name gets past it only when both its bits are taken).
constexpr uint64_t XmlKeyBits(uint64_t key) {
    const uint64_t h = sc::FibonacciHash(key);
    return (uint64_t{1} << (h >> 58)) | (uint64_t{1} << ((h >> 52) & 63));
}

// Equality of two short runs of characters (names, mostly) without a library call.
inline bool XmlSameChars(const wchar_t *a, const wchar_t *b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

inline bool XmlSameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && (a.data() == b.data() || XmlSameChars(a.data(), b.data(), a.size()));
}

class XmlDocument {
public:
    static constexpr uint32_t kNone = ~0u;
    // An attribute value offset with this bit lies in the parsed text, not in the store.
    static constexpr uint32_t kInText = 1u << 31;

    struct Node {
        uint32_t parent = kNone;
        uint32_t firstChild = kNone;
        uint32_t nextSibling = kNone;
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        // Offsets into the character store and lengths (the NUL after each not counted).
        uint32_t name = 0;
        uint32_t nameLength = 0;
        uint32_t value = 0;
        uint32_t valueLength = 0;
        XmlNodeKind kind = XmlNodeKind::Document;
    };
    // The attribute names of a document, each once: an attribute refers to its name by index.
    struct AttributeName {
        uint64_t key; // XmlNameKey of the name
        uint32_t at;
        uint32_t length;
    };
    struct Attribute {
        uint32_t name; // into AttributeNames()
        uint32_t value;
        uint32_t valueLength;
    };

    XmlDocument() = default;
    XmlDocument(const XmlDocument &) = delete;
    XmlDocument &operator=(const XmlDocument &) = delete;

    // Drops everything; node 0, the document, is made again by the builder.
    void Clear();
    bool Empty() const { return nodes_.empty(); }

    const std::vector<Node> &Nodes() const { return nodes_; }
    const std::vector<Attribute> &Attributes() const { return attributes_; }
    const wchar_t *Chars(uint32_t offset) const { return chars_.get() + offset; }
    // Where an attribute's value is: in the store, or in the text it was read from.
    const wchar_t *ValueChars(uint32_t offset) const {
        return offset & kInText ? text_ + (offset & ~kInText) : chars_.get() + offset;
    }
    std::wstring_view Text(uint32_t offset, uint32_t length) const { return {chars_.get() + offset, length}; }
    std::wstring_view NameOf(const Node &node) const { return Text(node.name, node.nameLength); }
    std::wstring_view ValueOf(const Node &node) const { return Text(node.value, node.valueLength); }
    const std::vector<AttributeName> &AttributeNames() const { return names_; }
    const AttributeName &NameRecord(const Attribute &a) const { return names_[a.name]; }
    std::wstring_view NameOf(const Attribute &a) const {
        return Text(names_[a.name].at, names_[a.name].length);
    }
    std::wstring_view ValueOf(const Attribute &a) const { return {ValueChars(a.value), a.valueLength}; }

    // The same nodes of the same kinds, names and values in the same places, with the same
    // attributes in the same order: what the two parses must agree on.
    bool SameAs(const XmlDocument &other) const;

    // Building, in document order. Room for `count` characters past the store's end is made at
    // once; a store that is already large enough is kept (its characters are left unwritten
    // until used). `pending` characters written past the end and not yet taken in move along.
    void ReserveChars(size_t count, size_t pending = 0) {
        if (charCapacity_ - charCount_ < count)
            GrowChars(count, pending);
    }
    // Appends text and its NUL to the store; returns its offset.
    uint32_t AddText(std::wstring_view text);
    // The store's end, for a builder that writes characters in place (room reserved before).
    wchar_t *CharEnd() { return chars_.get() + charCount_; }
    uint32_t CharCount() const { return static_cast<uint32_t>(charCount_); }
    // Takes characters written at CharEnd() into the store.
    void CommitChars(size_t count) { charCount_ += count; }
    // Gives back the last `count` characters taken (a value found to stand in the text as is).
    void DropChars(size_t count) { charCount_ -= count; }
    // The text that kInText offsets point into (null for none). It must outlive the document.
    void ReadValuesIn(const wchar_t *text) { text_ = text; }
    size_t CharRoom() const { return charCapacity_ - charCount_; }

    std::vector<Node> &MutableNodes() { return nodes_; }
    std::vector<Attribute> &MutableAttributes() { return attributes_; }
    // Adds a name stored at `at` (with its NUL); returns its index. Each name is added once.
    uint32_t AddAttributeName(uint32_t at, uint32_t length) {
        names_.push_back({XmlNameKey(Chars(at), length), at, length});
        return static_cast<uint32_t>(names_.size() - 1);
    }

private:
    void GrowChars(size_t count, size_t pending);

    std::vector<Node> nodes_;
    std::vector<Attribute> attributes_;
    std::vector<AttributeName> names_;
    std::unique_ptr<wchar_t[]> chars_;
    const wchar_t *text_ = nullptr;
    size_t charCount_ = 0;
    size_t charCapacity_ = 0;
};

// A node of a document, or the null node.
class XmlNode {
public:
    XmlNode() = default;
    XmlNode(const XmlDocument *document, uint32_t index) : document_(document), index_(index) {}

    explicit operator bool() const { return document_ != nullptr; }
    friend bool operator==(const XmlNode &, const XmlNode &) = default;

    const XmlDocument *Document() const { return document_; }
    uint32_t Index() const { return index_; }
    // The kind of a node that is not null.
    XmlNodeKind Kind() const { return Record().kind; }
    bool IsElement() const { return document_ && Record().kind == XmlNodeKind::Element; }
    // The element, instruction or declaration name; empty for other nodes.
    std::wstring_view Name() const { return document_ ? document_->NameOf(Record()) : std::wstring_view(); }
    // The text of a text, CDATA, comment or instruction node.
    std::wstring_view Value() const { return document_ ? document_->ValueOf(Record()) : std::wstring_view(); }
    // Links of the null node are null.
    XmlNode Parent() const { return document_ ? Link(Record().parent) : XmlNode(); }
    XmlNode FirstChild() const { return document_ ? Link(Record().firstChild) : XmlNode(); }
    XmlNode NextSibling() const { return document_ ? Link(Record().nextSibling) : XmlNode(); }
    // The attribute's decoded value (NUL-terminated in a document that copies its values), or
    // null when absent.
    const wchar_t *Attribute(std::wstring_view name, size_t *length = nullptr) const;

    const XmlDocument::Node &Record() const { return document_->Nodes()[index_]; }

private:
    XmlNode Link(uint32_t index) const {
        return index != XmlDocument::kNone ? XmlNode(document_, index) : XmlNode();
    }

    const XmlDocument *document_ = nullptr;
    uint32_t index_ = 0;
};

} // namespace sc
