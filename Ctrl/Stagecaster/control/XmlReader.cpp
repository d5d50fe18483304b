/*
 * Parses a script with pugixml and walks it with a cursor made of List, CurrentIndex and Node.
 * Load must come first, then SelectElements picks a list; EnterChildren goes down a level.
 * SyncCurrentNode derives Node from the list and the index, and the name and attribute readers
 * call it before they look, so the list decides what they see. MoveNext and LeaveToParent move
 * Node itself. All nodes point into Document and become invalid when it is replaced.
 */
#include "control/XmlReader.h"

#include "base/strings.h"

#include <cwchar>

namespace {

// Fragment mode lets text or several elements at the top level through the parser, so that
// CheckDocumentLevel can report them. Comments, processing instructions and the declaration are
// kept as nodes and so take up places in child lists.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_fragment;

// Line and column (both from 1, columns in characters) of a byte offset into UTF-8 text.
void OffsetToLineColumn(const std::string &utf8, ptrdiff_t offset, int &line, int &column) {
    line = 1;
    column = 1;
    if (offset < 0)
        offset = 0;
    if (offset > static_cast<ptrdiff_t>(utf8.size()))
        offset = static_cast<ptrdiff_t>(utf8.size());
    for (ptrdiff_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column; // count lead bytes only: one per character
        }
    }
}

bool IsBlank(const char *text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

// The parser is lenient where the DOM parser the scripts were written for is strict about the
// document level: exactly one top-level element and no text beside it.
const char *CheckDocumentLevel(const pugi::xml_document &doc, ptrdiff_t &offset) {
    int elements = 0;
    for (pugi::xml_node child : doc.children()) {
        switch (child.type()) {
        case pugi::node_element:
            if (++elements > 1) {
                offset = child.offset_debug() - 1; // the '<' before the name
                return "Only one top level element is allowed.";
            }
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (!IsBlank(child.value())) {
                offset = child.offset_debug();
                return "Invalid at the top level of the document.";
            }
            break;
        default:
            break;
        }
    }
    if (elements == 0) {
        // Negative means no particular place; Load turns it into the end of the text.
        offset = -1;
        return "XML document must have a top level element.";
    }
    return nullptr;
}

std::wstring NodeName(pugi::xml_node node) {
    switch (node.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration:
        return sc::Utf8ToWide(node.name());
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

// Every element under the node in document order, and the same split by name.
void IndexElements(pugi::xml_node parent, XmlNodeList &all,
                   std::unordered_map<std::string, std::shared_ptr<XmlNodeList>> &byName) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // An element is added before its children, which gives document order: "<a><b/><a/></a>"
        // is listed as a, b, a, and its list for "a" holds two. The recursion goes as deep as the
        // elements nest.
        all.Nodes.push_back(child);
        std::shared_ptr<XmlNodeList> &list = byName[child.name()];
        if (!list)
            list = std::make_shared<XmlNodeList>();
        list->Nodes.push_back(child);
        IndexElements(child, all, byName);
    }
}

// An attribute name as the readers give it (wide) against one as stored (UTF-8).
bool SameName(const char *stored, const wchar_t *name) {
    for (;; ++stored, ++name) {
        const unsigned char c = static_cast<unsigned char>(*stored);
        // Tested before the cast below, which would otherwise let a wide character match by its
        // low byte alone.
        if (*name >= 0x80 || c >= 0x80)
            return false; // not ASCII: the caller compares the converted name
        if (c != static_cast<unsigned char>(*name))
            return false;
        if (c == 0)
            return true;
    }
}

bool IsAscii(const wchar_t *name) {
    for (; *name; ++name)
        if (*name >= 0x80)
            return false;
    return true;
}

} // namespace

pugi::xml_node XmlNodeList::Item(long index) const {
    // An empty node for an index out of range lets SyncCurrentNode clear Node on an empty list.
    if (index < 0 || index >= Length())
        return pugi::xml_node();
    return Nodes[static_cast<size_t>(index)];
}

int XmlReader::Load(const std::wstring &text, std::wstring &message) {
    // Everything that refers to the old document goes before the document does. ByName and
    // AllElements are cleared together because SelectElements rebuilds both when AllElements is
    // null.
    List.reset();
    SavedList.reset();
    Node = pugi::xml_node();
    CurrentIndex = SavedIndex = 0;
    ByName.clear();
    AllElements.reset();
    Document.reset();
    Text = text;
    // Empty text also returns 1, but leaves no document, so SelectElements then returns null.
    if (text.empty()) {
        message = L"EMPTY DOCUMENT!";
        return 1;
    }

    const std::string utf8 = sc::WideToUtf8(text);
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_parse_result result =
        doc->load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    const char *reason = nullptr;
    ptrdiff_t offset = result.offset;
    if (!result)
        reason = result.description();
    else
        reason = CheckDocumentLevel(*doc, offset);
    // Document is set only after both checks pass; after a failure it stays null.
    if (!reason) {
        Document = std::move(doc);
        message = L"SUCCESS!";
        return 1;
    }
    if (offset < 0)
        offset = static_cast<ptrdiff_t>(utf8.size());
    int line = 0, column = 0;
    OffsetToLineColumn(utf8, offset, line, column);
    wchar_t head[64];
    std::swprintf(head, sizeof head / sizeof head[0], L"[Lines:%d, Cols:%d]  ", line, column);
    message = head + sc::Utf8ToWide(reason);
    return 0;
}

const XmlNodeList *XmlReader::SelectElements(const std::wstring &name) {
    if (!Document) {
        List.reset();
        return nullptr;
    }
    // The index is built at the first selection after a load and reused by later ones.
    if (!AllElements) {
        AllElements = std::make_shared<XmlNodeList>();
        NoElements = std::make_shared<XmlNodeList>();
        IndexElements(*Document, *AllElements, ByName);
    }
    // The lists are shared, never changed: the document is only read.
    if (name == L"*") {
        List = AllElements;
    } else {
        auto it = ByName.find(sc::WideToUtf8(name));
        // An unknown name gives an empty list, so a null result means only that no document is
        // loaded.
        List = it != ByName.end() ? it->second : NoElements;
    }
    // Node is not touched here; it still has its former value until the next sync.
    CurrentIndex = 0;
    return List.get();
}

const XmlNodeList *XmlReader::EnterChildren() {
    if (!Node)
        return nullptr;
    SyncCurrentNode();
    if (!Node || !Node.first_child())
        return nullptr;
    // A fresh list is needed because the current one may be shared with the index. It holds
    // children of every kind, not just elements.
    auto list = std::make_shared<XmlNodeList>();
    for (pugi::xml_node child : Node.children())
        list->Nodes.push_back(child);
    List = std::move(list);
    // Node remains the parent until the next sync moves it to the first child.
    CurrentIndex = 0;
    return List.get();
}

bool XmlReader::MoveNext() {
    if (!Node)
        return false;
    pugi::xml_node next = Node.next_sibling();
    if (!next)
        return false;
    Node = next;
    // Keeps the index in step with Node, so that a sync finds the same sibling in a list made by
    // EnterChildren.
    ++CurrentIndex;
    return true;
}

void XmlReader::SaveList() {
    // There is one slot: a second save replaces the first. Sharing the list keeps it alive while
    // List moves on to another level.
    SavedList = List;
    SavedIndex = CurrentIndex;
}

void XmlReader::RestoreList() {
    if (!SavedList)
        return;
    // Node keeps its value until the next sync, and the slot stays filled, so the same place can
    // be restored again.
    List = SavedList;
    CurrentIndex = SavedIndex;
}

void XmlReader::LeaveToParent() {
    if (!Node)
        return;
    pugi::xml_node parent = Node.parent();
    if (!parent)
        return;
    // Only Node climbs; List still holds the level below until RestoreList or a new selection
    // replaces it. The document node has no parent, so the climb ends there.
    Node = parent;
    CurrentIndex = 0;
}

void XmlReader::SyncCurrentNode() {
    Node = List ? List->Item(CurrentIndex) : pugi::xml_node();
}

std::wstring XmlReader::GetNodeName() {
    // Without a Node this returns before syncing, so a selection made right after Load gives no
    // name until something has synced.
    if (!Node)
        return L"";
    SyncCurrentNode();
    return Node ? NodeName(Node) : L"";
}

pugi::xml_attribute XmlReader::FindAttribute(const wchar_t *name) {
    if (!List || !name)
        return pugi::xml_attribute();
    SyncCurrentNode();
    if (!Node)
        return pugi::xml_attribute();
    // SameName compares ASCII only, so other names are converted and left to pugixml. For ASCII
    // names the loop spares a conversion at each lookup.
    if (!IsAscii(name))
        return Node.attribute(sc::WideToUtf8(name).c_str());
    for (pugi::xml_attribute attr = Node.first_attribute(); attr; attr = attr.next_attribute())
        if (SameName(attr.name(), name))
            return attr;
    return pugi::xml_attribute();
}

std::wstring XmlReader::GetAttribute(const wchar_t *name) {
    pugi::xml_attribute attr = FindAttribute(name);
    // An absent attribute and an empty one both give empty text; HasAttribute tells them apart.
    return attr ? sc::Utf8ToWide(attr.value()) : L"";
}

bool XmlReader::HasAttribute(const wchar_t *name) {
    return static_cast<bool>(FindAttribute(name));
}
