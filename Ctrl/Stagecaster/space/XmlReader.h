// The reading cursor through which the engine reads the space script and the texture animation
// files: whole-document selection of elements by name, a sibling walk that runs beside an index
// into the current list, children by position, and attribute values as decoded text. It wraps
// the system's one XML reader (platform xml) with the engine's names and texts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/xmlcursor.h"

using XmlNodeList = sc::XmlNodeList;

class XmlReader {
public:
    XmlReader() = default;
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;

    // Parses the text. Empty text: "EMPTY DOCUMENT!" and 1, without a document. Parsed:
    // "SUCCESS!" and 1. Malformed (also two top-level elements, an undefined entity or a
    // duplicate attribute): "[Lines:%d, Cols:%d]  <reason>", 0, and no document. With
    // sc::XmlValues::InText the text must stay as it is while the document does.
    int Load(std::wstring_view text, std::wstring &message, sc::XmlValues values = sc::XmlValues::Copied);

    // Every element of that tag name anywhere in the document ("*" for all), in document
    // order; index 0. Null only without a document. An empty list is not null.
    const XmlNodeList *SelectElements(const std::wstring &name);
    // The child nodes (elements, text, comments ...) of item [index]; index 0. Null, with the
    // current list kept, when there is no current node or it has no children.
    const XmlNodeList *EnterChildren();
    // Current node := its next sibling, index + 1. False, changing nothing, at the end.
    bool MoveNext() { return cursor_.MoveNext(); }
    // Saved places nest: each RestoreList puts back the place of the latest SaveList not yet
    // restored (nothing when there is none).
    void SaveList();
    void RestoreList();
    // Current node := its parent, index 0; nothing when there is none.
    void LeaveToParent() { cursor_.LeaveToParent(); }
    // Current node := item [index] of the current list (null when out of range).
    void SyncCurrentNode() { cursor_.SyncCurrentNode(); }

    // The node name of item [index] ("#text", "#comment" ... for other nodes); empty
    // without a current node.
    std::wstring GetNodeName();
    // The decoded value of the attribute of item [index]; empty when absent.
    std::wstring GetAttribute(const std::wstring &name) { return cursor_.Attribute(name); }
    std::wstring GetAttribute(const wchar_t *name) { return cursor_.Attribute(name); }
    bool HasAttribute(const std::wstring &name) { return cursor_.HasAttribute(name); }
    bool HasAttribute(const wchar_t *name) { return cursor_.HasAttribute(name); }
    // The attribute's decoded value (its length in *length when asked; its end as
    // sc::XmlCursor::AttributeText says), or null when absent: one look-up for a presence test
    // and the value.
    const wchar_t *FindText(const sc::XmlName &name, size_t *length = nullptr) {
        return cursor_.AttributeText(name, length);
    }

    // The cursor underneath, for the shared attribute readers (xml/xmlattributes.h).
    sc::XmlCursor &XmlCursor() { return cursor_; }

    bool HasDocument() const { return cursor_.HasDocument(); }
    const sc::XmlDocument &Document() const { return cursor_.Document(); }
    long Index() const { return cursor_.Index(); }
    const XmlNodeList *CurrentList() const { return cursor_.List().get(); }
    sc::XmlNode CurrentNode() const { return cursor_.Node(); }

private:
    sc::XmlCursor cursor_;
    std::vector<std::pair<sc::XmlList, long>> Saved;
};
