// The two entries through which every space script reaches the space.
#include "space/CSS_Space.h"

#include "space/FireEventText.h"
#include "space/XmlReader.h"

#include <utility>

namespace {

// Every section reader runs for a document that parsed, whether or not its element occurs.
void ReadSections(CSS_Space &space, XmlReader &reader) {
    if (!reader.HasDocument())
        return;
    space.ReadResource(reader);
    space.ReadResourceEvent(reader);
    space.ReadMiniMeInfo(reader);
    space.ReadVariableCluster(reader);
}

void ReadEchoes(CSS_Space &space, XmlReader &reader) {
    if (reader.HasDocument())
        space.ReadFireEvent(reader);
}

// A script longer than this is refused before it is parsed.
bool TooLong(const std::wstring &text, std::wstring &message) {
    if (text.size() <= kMaxScriptCharacters)
        return false;
    message = L"SCRIPT TOO LARGE! (" + std::to_wstring(text.size()) + L" characters, at most " +
              std::to_wstring(kMaxScriptCharacters) + L")";
    return true;
}

// A parsed script that would make more items than this is refused before any of it is applied.
bool TooManyItems(XmlReader &reader, std::wstring &message) {
    if (!reader.HasDocument())
        return false;
    size_t items = 0;
    for (const wchar_t *kind : {L"Back", L"Character", L"NPC", L"Object"})
        if (const XmlNodeList *list = reader.SelectElements(kind))
            items += static_cast<size_t>(list->Length());
    if (items <= kMaxScriptItems)
        return false;
    message = L"SCRIPT TOO LARGE! (" + std::to_wstring(items) + L" items, at most " +
              std::to_wstring(kMaxScriptItems) + L")";
    return true;
}

} // namespace

int CSS_Space::LoadSpaceXml(std::wstring &message) {
    StopAllSounds(this);
    SettingsDialog.Init(&DialogResourceManager);
    if (TooLong(ScriptText, message)) {
        ScriptText.clear();
        return 0;
    }
    // The reader's document is its own copy of the text: what the sections do to ScriptText
    // does not reach it.
    XmlReader reader;
    int result = reader.Load(ScriptText, message);
    if (TooManyItems(reader, message))
        return 0;
    ReadSections(*this, reader);
    Render.TickLength = 50;
    ReadEchoes(*this, reader);
    return result;
}

namespace {

// The script entry for a text kept by the caller (copied into ScriptText) or handed over (moved
// there once its document is parsed). An echo's text is copied either way: the echo read from
// it refers to it while it is matched.
template <class Text> std::wstring ApplyText(short *pIsLoad, CSS_Space *space, Text &&text) {
    std::wstring message;
    if (TooLong(text, message)) {
        if (pIsLoad)
            *pIsLoad = 0;
        return message;
    }
    // The host's echo of a raised event, in the shape the engine writes it, is read straight
    // from its text: its document would hold no section and no item, so what remains of the
    // reading is the start-up events and the echo itself.
    FireEventText echo;
    if (echo.Read(text)) {
        if (pIsLoad)
            *pIsLoad = 1;
        space->ScriptText = text;
        space->EventManager.StartAppEvents();
        space->ReadFireEvent(echo);
        return L"SUCCESS!";
    }
    XmlReader reader;
    const int result = reader.Load(text, message);
    const bool refused = TooManyItems(reader, message);
    if (pIsLoad)
        *pIsLoad = static_cast<short>(refused ? 0 : result);
    if (refused)
        return message;
    space->ScriptText = std::forward<Text>(text);
    ReadSections(*space, reader);
    space->EventManager.StartAppEvents();
    ReadEchoes(*space, reader);
    return message;
}

} // namespace

std::wstring CSS_Space::ApplySpaceXml(short *pIsLoad, CSS_Space *space, const std::wstring &text) {
    return ApplyText(pIsLoad, space, text);
}

std::wstring CSS_Space::ApplySpaceXml(short *pIsLoad, CSS_Space *space, std::wstring &&text) {
    return ApplyText(pIsLoad, space, std::move(text));
}
