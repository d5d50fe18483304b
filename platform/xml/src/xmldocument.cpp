/*
 * Keeps a document as flat arrays of nodes, attributes and names that refer to their characters by
 * offset, so the character store can move as it grows. Writers reserve room, write at the end,
 * then commit.
 */
#include "xml/xmldocument.h"

#include <algorithm>
#include <cwchar>

namespace sc {

// The character buffer and its capacity stay for the next document.
void XmlDocument::Clear() {
    nodes_.clear();
    attributes_.clear();
    names_.clear();
    charCount_ = 0;
    text_ = nullptr;
}

// pending counts characters written past charCount_ but not yet committed; they move too. With
// 1000 used of 1024, asking for 100 gives 2048.
void XmlDocument::GrowChars(size_t count, size_t pending) {
    const size_t capacity = std::max(charCount_ + count, charCapacity_ * 2);
    // Left unwritten: a store touches only the pages its content fills.
    std::unique_ptr<wchar_t[]> chars(new wchar_t[capacity]);
    if (charCount_ + pending)
        std::wmemcpy(chars.get(), chars_.get(), charCount_ + pending);
    chars_ = std::move(chars);
    charCapacity_ = capacity;
}

// The text must not lie in this store, which making room may replace. An empty text still takes
// one character, its NUL.
uint32_t XmlDocument::AddText(std::wstring_view text) {
    ReserveChars(text.size() + 1);
    const uint32_t at = CharCount();
    wchar_t *to = CharEnd();
    if (!text.empty())
        std::wmemcpy(to, text.data(), text.size());
    to[text.size()] = L'\0';
    CommitChars(text.size() + 1);
    return at;
}

// Names and values are compared as text, since equal documents may hold them at different offsets.
bool XmlDocument::SameAs(const XmlDocument &other) const {
    if (nodes_.size() != other.nodes_.size() || attributes_.size() != other.attributes_.size())
        return false;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node &a = nodes_[i];
        const Node &b = other.nodes_[i];
        if (a.kind != b.kind || a.parent != b.parent || a.firstChild != b.firstChild ||
            a.nextSibling != b.nextSibling || a.firstAttribute != b.firstAttribute ||
            a.attributeCount != b.attributeCount || NameOf(a) != other.NameOf(b) ||
            ValueOf(a) != other.ValueOf(b))
            return false;
    }
    for (size_t i = 0; i < attributes_.size(); ++i) {
        const Attribute &a = attributes_[i];
        const Attribute &b = other.attributes_[i];
        if (NameRecord(a).key != other.NameRecord(b).key || NameOf(a) != other.NameOf(b) ||
            ValueOf(a) != other.ValueOf(b))
            return false;
    }
    return true;
}

// Null when missing, with length untouched. The key rules out most names cheaply; the text then
// decides.
const wchar_t *XmlNode::Attribute(std::wstring_view name, size_t *length) const {
    if (!document_)
        return nullptr;
    const XmlDocument::Node &node = Record();
    const uint64_t key = XmlNameKey(name.data(), name.size());
    const XmlDocument::Attribute *a = document_->Attributes().data() + node.firstAttribute;
    for (const XmlDocument::Attribute *end = a + node.attributeCount; a != end; ++a)
        if (document_->NameRecord(*a).key == key && XmlSameText(document_->NameOf(*a), name)) {
            if (length)
                *length = a->valueLength;
            return document_->ValueChars(a->value);
        }
    return nullptr;
}

} // namespace sc
