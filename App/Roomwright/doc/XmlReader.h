// The editor's XML cursor: load one text, select elements by tag name, step through the
// current list, enter and leave children, and read names and attributes of the item at the
// current position. Absent things read as empty texts; nothing here is an error. It wraps the
// system's one XML reader (platform xml) with the editor's names and texts; the engine has its
// own reader of the same name, so this one lives in the editor's namespace.
#pragma once

#include <string>

#include "base/types.h"
#include "xml/xmlcursor.h"

namespace rw {

class XmlReader {
public:
    using NodeList = sc::XmlList; // null means none

    // The current list, node and position, saved around a nested read.
    struct Cursor {
        NodeList list;
        sc::XmlNode node;
        int position = 0;
    };

    XmlReader();
    ~XmlReader();
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;

    // TRUE with "SUCCESS!" (or "EMPTY DOCUMENT!" for an empty text, which loads nothing);
    // FALSE with "[Lines:%d, Cols:%d]  %s" when the text is not well-formed (also for two
    // top-level elements, an undefined entity or a duplicate attribute).
    BOOL Load(const std::wstring &text, std::wstring &errorText);
    // Every element of that tag name in document order; becomes the current list, position 0.
    NodeList SelectElements(const std::wstring &name);
    // The children of the item at the position become the current list; none when it has none.
    NodeList EnterChildren();
    // The current node moves to the parent of the item at the position; position 0.
    NodeList LeaveToParent();
    std::wstring GetNodeName();
    std::wstring GetAttribute(const std::wstring &name);
    BOOL HasAttribute(const std::wstring &name);
    int GetInt(const std::wstring &name);
    float GetFloat(const std::wstring &name);
    // Moves to the current node's next sibling; FALSE when it has none.
    BOOL MoveNext();

    Cursor SaveCursor() const;
    void RestoreCursor(const Cursor &cursor);

    // The cursor underneath, for the shared attribute readers (xml/xmlattributes.h).
    sc::XmlCursor &XmlCursor() { return cursor_; }

private:
    sc::XmlCursor cursor_;
};

} // namespace rw

// Replaces & < > ' and " by their entities (the ampersand first).
std::wstring EscapeXmlText(const std::wstring &text);
// The file name with its extension; an empty path leaves `out` unchanged.
void GetFileName(const std::wstring &path, std::wstring &out);
// The extension with its dot, empty when the name has none.
void GetFileExt(const std::wstring &path, std::wstring &out);
