/*
 * Loads an XML text, indexes its elements and keeps a position in the resulting document. Load
 * comes first: it tries the single pass, falls back to the strict parse, then files the index of
 * every element in one list for all and one per name, so that selecting is a look-up. Selecting or
 * entering children sets the current list, while the sibling and parent moves change the node.
 * Attribute queries work on the current node, through a cached view of its attributes. Lists and
 * cached pointers refer to the cursor's document and are meant for what the last Load built.
 */
#include "xml/xmlcursor.h"

#include "base/strings.h"

#include <cwchar>

namespace sc {
namespace {

// Passed as a length, it means the name ends at its NUL; stored in an XmlName, it marks a name
// that matches nothing.
constexpr size_t kNoLength = static_cast<size_t>(-1);

// Kinds without a name of their own get the fixed names the DOM uses.
std::wstring NameOf(XmlNode node) {
    switch (node.Kind()) {
    case XmlNodeKind::Element:
    case XmlNodeKind::Pi:
    case XmlNodeKind::Declaration:
        return std::wstring(node.Name());
    case XmlNodeKind::Text:
        return L"#text";
    case XmlNodeKind::CData:
        return L"#cdata-section";
    case XmlNodeKind::Comment:
        return L"#comment";
    case XmlNodeKind::Document:
        return L"#document";
    }
    return L"";
}

} // namespace

// Everything that refers to the old document is dropped before the parse refills it. After an
// empty or failed text loaded_ stays false, and SelectElements then gives a null list.
XmlLoadResult XmlCursor::Load(std::wstring_view text, XmlValues values) {
    attributesOf_ = XmlNode();
    utf8Values_.clear();
    children_.reset();
    childrenOf_ = XmlNode();
    list_.reset();
    node_ = XmlNode();
    index_ = 0;
    byName_.clear();
    all_.reset();
    loaded_ = false;
    XmlLoadResult result;
    if (text.empty()) {
        document_.Clear();
        return result;
    }
    if (ParseXmlWide(text, document_, values))
        result.status = XmlLoadResult::Parsed;
    else
        result = ParseXmlStrict(text, document_);
    if (result.status != XmlLoadResult::Parsed)
        return result;
    loaded_ = true;
    // Taken only after the parse, since adding names while building can move the array.
    names_ = document_.AttributeNames().data();

    // The elements in document order, and by name.
    all_ = std::make_shared<XmlNodeList>();
    all_->Document = &document_;
    all_->Nodes.reserve(document_.Nodes().size());
    // The lists of the last few names met: neighbouring elements mostly share a name.
    constexpr size_t kRecent = 4;
    // A small ring in front of byName_: for elements a, b, a, b the last two find their lists here
    // without a map look-up, and a fifth distinct name overwrites the first slot. The raw pointers
    // stay good because byName_ owns the lists.
    std::pair<std::wstring_view, XmlNodeList *> recent[kRecent];
    size_t nextRecent = 0;
    const std::vector<XmlDocument::Node> &nodes = document_.Nodes();
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind != XmlNodeKind::Element)
            continue;
        all_->Nodes.push_back(i);
        const std::wstring_view name = document_.NameOf(nodes[i]);
        XmlNodeList *list = nullptr;
        for (const auto &[seen, itsList] : recent)
            if (itsList && XmlSameText(seen, name)) {
                list = itsList;
                break;
            }
        if (!list) {
            std::shared_ptr<XmlNodeList> &held = byName_[name];
            if (!held) {
                held = std::make_shared<XmlNodeList>();
                held->Document = &document_;
            }
            list = held.get();
            recent[nextRecent] = {name, list};
            nextRecent = (nextRecent + 1) % kRecent;
        }
        list->Nodes.push_back(i);
    }
    return result;
}

// Searches the whole document, wherever the cursor stands, and leaves node_ alone. A name no
// element has gives an empty list; a null list means that nothing is loaded.
const XmlList &XmlCursor::SelectElements(std::wstring_view name) {
    if (!loaded_) {
        list_.reset();
        return list_;
    }
    // One empty list serves every miss, so nothing may be added to it.
    static const XmlList kNone = std::make_shared<XmlNodeList>();
    if (name == L"*") {
        list_ = all_;
    } else {
        auto it = byName_.find(name);
        list_ = it != byName_.end() ? XmlList(it->second) : kNone;
    }
    index_ = 0;
    return list_;
}

// Lists the children of the current node, text and comments included. Without a node or children
// it returns a null list and leaves list_ and index_ as they were.
const XmlList &XmlCursor::EnterChildren() {
    static const XmlList kNull;
    if (!node_)
        return kNull;
    SyncCurrentNode();
    if (!node_ || !node_.FirstChild())
        return kNull;
    // Readers enter one element more than once, and a list nobody holds any more is filled
    // again instead of made anew.
    if (!children_ || childrenOf_ != node_) {
        // list_ counts as a holder too: the old list is refilled only once the cursor has moved to
        // another list and no caller kept this one.
        if (!children_ || children_.use_count() > 1)
            children_ = std::make_shared<XmlNodeList>();
        children_->Document = &document_;
        children_->Nodes.clear();
        for (XmlNode child = node_.FirstChild(); child; child = child.NextSibling())
            children_->Nodes.push_back(child.Index());
        childrenOf_ = node_;
    }
    list_ = children_;
    index_ = 0;
    return list_;
}

// At the last sibling it returns false with node_ and index_ unchanged.
bool XmlCursor::MoveNext() {
    if (!node_)
        return false;
    const XmlNode next = node_.NextSibling();
    if (!next)
        return false;
    node_ = next;
    ++index_;
    return true;
}

bool XmlCursor::LeaveToParent() {
    if (!node_)
        return false;
    const XmlNode parent = node_.Parent();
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
    // length is kNoLength for a name that ends at its NUL; a NUL inside a counted name makes a
    // name that matches nothing.
    size_t n = 0;
    bool valid = true;
    for (; n < length; ++n) {
        if (name[n] == 0) {
            // For the counted name "a\0b" of length 3 the loop stops at n = 1 with valid false, so
            // length_ becomes kNoLength instead of passing for "a".
            valid = length == kNoLength;
            break;
        }
    }
    key_ = XmlNameKey(name, n);
    length_ = valid ? n : kNoLength;
    bits_ = valid ? XmlKeyBits(key_) : ~uint64_t{0};
}

XmlName::XmlName(std::wstring_view name) : XmlName(name.data(), name.size()) {}

// Needs a current node. The mask joins the key bits of all its attribute names, so a name with a
// bit outside it cannot be among them.
void XmlCursor::ListAttributes() {
    const XmlDocument::Node &node = node_.Record();
    attributes_ = document_.Attributes().data() + node.firstAttribute;
    attributeCount_ = node.attributeCount;
    attributeMask_ = 0;
    for (uint32_t i = 0; i < attributeCount_; ++i)
        attributeMask_ |= XmlKeyBits(names_[attributes_[i].name].key);
    attributesOf_ = node_;
    nextAttribute_ = 0;
}

// With three attributes and the last match at 1, the order is 2, 0, 1; reading attributes in their
// written order thus takes one comparison each. A miss leaves the starting place unchanged.
const XmlDocument::Attribute *XmlCursor::SearchAttribute(const XmlName &name) {
    // The search goes on from the attribute after the last match, round the element (names are
    // unique within an element, so where it starts does not change the answer).
    for (uint32_t k = 0, i = nextAttribute_; k < attributeCount_; ++k, ++i) {
        if (i >= attributeCount_)
            i = 0;
        if (Named(attributes_[i], name)) {
            nextAttribute_ = i + 1;
            return &attributes_[i];
        }
    }
    return nullptr;
}

// A missing attribute and an empty one both give an empty string; HasAttribute tells them apart.
std::wstring XmlCursor::Attribute(const XmlName &name) {
    const XmlDocument::Attribute *a = FindAttribute(name);
    return a ? std::wstring(document_.ValueOf(*a)) : std::wstring();
}

std::wstring XmlCursor::Attribute(std::wstring_view name) {
    return Attribute(XmlName(name));
}

std::wstring XmlCursor::Attribute(const wchar_t *name) {
    return Attribute(XmlName(name, kNoLength));
}

bool XmlCursor::HasAttribute(const XmlName &name) {
    return FindAttribute(name) != nullptr;
}

bool XmlCursor::HasAttribute(std::wstring_view name) {
    return HasAttribute(XmlName(name));
}

bool XmlCursor::HasAttribute(const wchar_t *name) {
    return HasAttribute(XmlName(name, kNoLength));
}

// Null when the attribute is missing. The UTF-8 form is made on the first request and kept, so the
// pointer must not be used after the next Load, which clears the cache.
const char *XmlCursor::AttributeValue(const XmlName &name) {
    const XmlDocument::Attribute *a = FindAttribute(name);
    if (!a)
        return nullptr;
    // The index in the whole document's array is the key, so equal names on different elements
    // keep separate values.
    const uint32_t index = static_cast<uint32_t>(a - document_.Attributes().data());
    auto [it, made] = utf8Values_.try_emplace(index);
    if (made)
        it->second = WideToUtf8(document_.ValueOf(*a));
    return it->second.c_str();
}

const char *XmlCursor::AttributeValue(std::wstring_view name) {
    return AttributeValue(XmlName(name));
}

const char *XmlCursor::AttributeValue(const wchar_t *name) {
    return AttributeValue(XmlName(name, kNoLength));
}

// Nothing is checked here: the caller must pass a node and index that fit the list.
void XmlCursor::SetPosition(XmlList list, XmlNode node, long index) {
    list_ = std::move(list);
    node_ = node;
    index_ = index;
}

} // namespace sc
