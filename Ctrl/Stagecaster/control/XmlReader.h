// A reading cursor over one XML document, with the behaviour the script readers are written
// against: whole-document selection of elements by name, a sibling walk that runs beside an
// index into the current list, children by position, and attribute values as decoded text.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

// A snapshot of nodes in document order: the result of a selection or a node's child nodes.
struct XmlNodeList {
    std::vector<pugi::xml_node> Nodes;
    long Length() const { return static_cast<long>(Nodes.size()); }
    // Null node when the index is out of range.
    pugi::xml_node Item(long index) const;
};

class XmlReader {
public:
    XmlReader() = default;
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;

    // Parses the text. Empty text: "EMPTY DOCUMENT!" and 1, without a document. Parsed:
    // "SUCCESS!" and 1. Malformed: "[Lines:%d, Cols:%d]  <reason>", 0, and no document.
    int Load(const std::wstring &text, std::wstring &message);

    // Every element of that tag name anywhere in the document ("*" for all), in document
    // order; index 0. Null only without a document. An empty list is not null.
    const XmlNodeList *SelectElements(const std::wstring &name);
    // The child nodes (elements, text, comments ...) of item [index]; index 0. Null, with the
    // current list kept, when there is no current node or it has no children.
    const XmlNodeList *EnterChildren();
    // Current node := its next sibling, index + 1. False, changing nothing, at the end.
    bool MoveNext();
    void SaveList();
    void RestoreList();
    // Current node := its parent, index 0; nothing when there is none.
    void LeaveToParent();
    // Current node := item [index] of the current list (null when out of range).
    void SyncCurrentNode();

    // The node name of item [index] ("#text", "#comment" ... for other nodes); empty
    // without a current node.
    std::wstring GetNodeName();
    // The decoded value of the attribute of item [index]; empty when absent.
    std::wstring GetAttribute(const std::wstring &name) { return GetAttribute(name.c_str()); }
    std::wstring GetAttribute(const wchar_t *name);
    bool HasAttribute(const std::wstring &name) { return HasAttribute(name.c_str()); }
    bool HasAttribute(const wchar_t *name);

    bool HasDocument() const { return Document != nullptr; }
    long Index() const { return CurrentIndex; }
    const XmlNodeList *CurrentList() const { return List.get(); }
    pugi::xml_node CurrentNode() const { return Node; }

private:
    pugi::xml_attribute FindAttribute(const wchar_t *name);

    std::unique_ptr<pugi::xml_document> Document;
    // The elements of the document by name, and all of them, made by the first selection:
    // one walk over the document serves every section reader.
    std::unordered_map<std::string, std::shared_ptr<XmlNodeList>> ByName;
    std::shared_ptr<XmlNodeList> AllElements;
    std::shared_ptr<XmlNodeList> NoElements;
    std::shared_ptr<XmlNodeList> List;
    pugi::xml_node Node;
    std::wstring Text;
    long CurrentIndex = 0;
    std::shared_ptr<XmlNodeList> SavedList;
    long SavedIndex = 0;
};
