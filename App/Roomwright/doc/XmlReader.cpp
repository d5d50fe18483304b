/*
 * Puts the editor's names, BOOL results and message texts over the shared XML cursor, and adds
 * small helpers for escaping and file names. A caller loads a text, selects elements or enters
 * children, then reads attributes at the current position. All calls share that one position, so a
 * nested read has to save and restore it.
 */
#include "XmlReader.h"

#include "FormatText.h"
#include "xml/xmlescape.h"

namespace rw {

XmlReader::XmlReader() = default;
XmlReader::~XmlReader() = default;

BOOL XmlReader::Load(const std::wstring &text, std::wstring &errorText) {
    const sc::XmlLoadResult result = cursor_.Load(text);
    switch (result.status) {
    case sc::XmlLoadResult::Empty:
        errorText = L"EMPTY DOCUMENT!";
        // An empty text counts as success; only errorText tells it from a parsed one.
        return TRUE;
    case sc::XmlLoadResult::Parsed:
        errorText = L"SUCCESS!";
        return TRUE;
    case sc::XmlLoadResult::Failed:
        break;
    }
    errorText = FormatText(L"[Lines:%d, Cols:%d]  %s", result.line, result.column, result.reason.c_str());
    return FALSE;
}

XmlReader::NodeList XmlReader::SelectElements(const std::wstring &name) {
    return cursor_.SelectElements(name);
}

XmlReader::NodeList XmlReader::EnterChildren() {
    return cursor_.EnterChildren();
}

XmlReader::NodeList XmlReader::LeaveToParent() {
    if (!cursor_.Node())
        return nullptr;
    // The item at the position, when there is one, is the node whose parent is reached.
    const sc::XmlList &list = cursor_.List();
    // Syncing first matters when the position and the current node differ, as otherwise the parent
    // of the wrong node would be reached.
    if (list && list->Item(cursor_.Index()))
        cursor_.SyncCurrentNode();
    return cursor_.LeaveToParent() ? cursor_.List() : nullptr;
}

std::wstring XmlReader::GetNodeName() {
    return cursor_.NodeName();
}

std::wstring XmlReader::GetAttribute(const std::wstring &name) {
    return cursor_.Attribute(name);
}

BOOL XmlReader::HasAttribute(const std::wstring &name) {
    return cursor_.HasAttribute(name) ? TRUE : FALSE;
}

int XmlReader::GetInt(const std::wstring &name) {
    return TextToInt(GetAttribute(name));
}
float XmlReader::GetFloat(const std::wstring &name) {
    return TextToFloat(GetAttribute(name));
}

BOOL XmlReader::MoveNext() {
    return cursor_.MoveNext() ? TRUE : FALSE;
}

XmlReader::Cursor XmlReader::SaveCursor() const {
    // List, node and position belong together, since entering children or selecting replaces the
    // current list.
    return Cursor{cursor_.List(), cursor_.Node(), static_cast<int>(cursor_.Index())};
}

void XmlReader::RestoreCursor(const Cursor &cursor) {
    cursor_.SetPosition(cursor.list, cursor.node, cursor.position);
}

} // namespace rw

std::wstring EscapeXmlText(const std::wstring &text) {
    return sc::EscapeXml(text);
}

namespace {
// The name with extension after the last folder separator (either slash, or a drive colon).
std::wstring NamePart(const std::wstring &path) {
    size_t cut = path.find_last_of(L"\\/:");
    // "C:\a/b.png" gives "b.png"; a path ending in a separator gives an empty name.
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}
} // namespace

void GetFileName(const std::wstring &path, std::wstring &out) {
    if (path.empty())
        return;
    out = NamePart(path);
}

void GetFileExt(const std::wstring &path, std::wstring &out) {
    const std::wstring name = NamePart(path);
    // Searching the name alone keeps a dot in a folder out of it: "a.b\file" has no extension, and
    // "x.tar.gz" gives ".gz". An empty path clears `out`, unlike in GetFileName.
    size_t dot = name.rfind(L'.');
    out = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}
