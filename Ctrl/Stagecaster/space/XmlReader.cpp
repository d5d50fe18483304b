/*
 * Turns the cursor's load result into the engine's return code and message, and keeps a stack of
 * list and index pairs so a nested walk can return to its outer list.
 */
#include "space/XmlReader.h"

#include <cwchar>
#include <utility>

int XmlReader::Load(std::wstring_view text, std::wstring &message, sc::XmlValues values) {
    // Places saved in the previous document are dropped even when the new text fails to parse.
    Saved.clear();
    const sc::XmlLoadResult result = cursor_.Load(text, values);
    switch (result.status) {
    case sc::XmlLoadResult::Empty:
        message = L"EMPTY DOCUMENT!";
        return 1;
    case sc::XmlLoadResult::Parsed:
        message = L"SUCCESS!";
        return 1;
    case sc::XmlLoadResult::Failed:
        break;
    }
    wchar_t head[64];
    std::swprintf(head, sizeof head / sizeof head[0], L"[Lines:%d, Cols:%d]  ", result.line, result.column);
    message = head + result.reason;
    return 0;
}

const XmlNodeList *XmlReader::SelectElements(const std::wstring &name) {
    return cursor_.SelectElements(name).get();
}

const XmlNodeList *XmlReader::EnterChildren() {
    return cursor_.EnterChildren().get();
}

void XmlReader::SaveList() {
    Saved.emplace_back(cursor_.List(), cursor_.Index());
}

void XmlReader::RestoreList() {
    if (Saved.empty())
        return;
    auto [list, index] = std::move(Saved.back());
    Saved.pop_back();
    // The node passed is the present one, not a saved one; a place saved without a list is popped
    // and moves nothing.
    if (list)
        cursor_.SetPosition(std::move(list), cursor_.Node(), index);
}

std::wstring XmlReader::GetNodeName() {
    if (!cursor_.Node())
        return L"";
    return cursor_.NodeName();
}
