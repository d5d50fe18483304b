// The two entries through which every space script reaches the space.
#include "space/CSS_Space.h"

#include "space/CSS_ObjectItem.h"
#include "space/FireEventText.h"
#include "space/ScriptValues.h"
#include "space/XmlReader.h"
#include "base/format.h"
#include "win/window.h"

#include <unordered_set>
#include <utility>

using namespace script;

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

// A refused script is told to the user as a refused model is, and answered with the message.
std::wstring Refuse(const wchar_t *why, const std::wstring &figures) {
    const std::wstring text = sc::Format(L"%s (%s).", why, figures.c_str());
    MessageBoxW(nullptr, text.c_str(), L"Stagecaster", MB_OK | MB_ICONWARNING);
    return L"SCRIPT TOO LARGE! (" + figures + L")";
}

std::wstring ItemFigures(size_t items) {
    return std::to_wstring(items) + L" items, at most " + std::to_wstring(kMaxSpaceItems);
}

// A parsed script after which the space would hold more items than it may is refused before any
// of it is applied.
bool TooManyItems(const CSS_Space &space, XmlReader &reader, bool replacing, std::wstring &message) {
    if (!reader.HasDocument())
        return false;
    const size_t items = space.ItemCountAfter(reader, replacing);
    if (items <= kMaxSpaceItems)
        return false;
    message = Refuse(L"The space script is not loaded: the space would hold more items than it may",
                     ItemFigures(items));
    return true;
}

} // namespace

int CSS_Space::LoadSpaceXml(std::wstring_view text, std::wstring &message) {
    StopAllSounds(this);
    SettingsDialog.Init(&DialogResourceManager);
    message = RefuseLongScript(text.size());
    if (!message.empty()) {
        ScriptText.clear();
        return 0;
    }
    // The reader's document is its own copy of the text: what the sections do to ScriptText
    // does not reach it.
    XmlReader reader;
    int result = reader.Load(text, message);
    if (TooManyItems(*this, reader, false, message))
        return 0;
    ReadSections(*this, reader);
    Render.TickLength = 50;
    ReadEchoes(*this, reader);
    return result;
}

namespace {

// How the script entry treats a text: a host's fragment patches the space within the limits, a
// replacement is checked as if the space were empty and clears it before it is read, and the
// space's own script is read again whole.
enum class Entry { Fragment, Replacement, Own };

// The script entry for a text the caller keeps for the length of the call (ScriptText takes a
// copy): an echo read from it refers to it while it is matched. False when the text was refused
// as too large (the space is as it was and `clear` did not run).
bool ApplyText(short *pIsLoad, CSS_Space *space, std::wstring_view text, Entry entry, std::wstring &message,
               const std::function<void()> &clear = {}) {
    if (entry != Entry::Own) {
        message = CSS_Space::RefuseLongScript(text.size());
        if (!message.empty()) {
            if (pIsLoad)
                *pIsLoad = 0;
            return false;
        }
    }
    // The host's echo of a raised event, in the shape the engine writes it, is read straight
    // from its text: its document would hold no section and no item, so what remains of the
    // reading is the start-up events and the echo itself.
    FireEventText echo;
    if (echo.Read(text)) {
        if (clear)
            clear();
        if (pIsLoad)
            *pIsLoad = 1;
        space->ScriptText = text;
        space->StartAppEvents();
        space->ReadFireEvent(echo);
        message = L"SUCCESS!";
        return true;
    }
    XmlReader reader;
    const int result = reader.Load(text, message);
    const bool refused =
        entry != Entry::Own && TooManyItems(*space, reader, entry == Entry::Replacement, message);
    if (pIsLoad)
        *pIsLoad = static_cast<short>(refused ? 0 : result);
    if (refused)
        return false;
    if (clear)
        clear();
    space->ScriptText = text;
    ReadSections(*space, reader);
    space->StartAppEvents();
    ReadEchoes(*space, reader);
    return true;
}

} // namespace

std::wstring CSS_Space::ApplySpaceXml(short *pIsLoad, CSS_Space *space, std::wstring_view text) {
    std::wstring message;
    ApplyText(pIsLoad, space, text, Entry::Fragment, message);
    return message;
}

bool CSS_Space::ReplaceSpaceXml(CSS_Space *space, std::wstring_view text, const std::function<void()> &clear) {
    std::wstring message;
    return ApplyText(nullptr, space, text, Entry::Replacement, message, clear);
}

void CSS_Space::RestoreSpaceXml(CSS_Space *space, std::wstring_view text) {
    std::wstring message;
    ApplyText(nullptr, space, text, Entry::Own, message);
}

std::wstring CSS_Space::RefuseLongScript(size_t length) {
    if (length <= kMaxScriptCharacters)
        return std::wstring();
    return Refuse(L"The space script is not loaded: the text is longer than a script may be",
                  std::to_wstring(length) + L" characters, at most " + std::to_wstring(kMaxScriptCharacters));
}

size_t CSS_Space::ItemCount() const {
    return static_cast<size_t>(BackItems.GetSize() + CharacterItems.GetSize() + NpcItems.GetSize() +
                               ObjectItems.GetSize());
}

size_t CSS_Space::ItemCountAfter(XmlReader &reader, bool replacing) const {
    const size_t held = replacing ? 0 : ItemCount();
    if (!reader.HasDocument())
        return held;
    static const wchar_t *const kNames[] = {L"Back", L"Character", L"NPC", L"Object"};
    const CPtrArray *const lists[] = {&BackItems, &CharacterItems, &NpcItems, &ObjectItems};
    size_t elements = 0;
    for (const wchar_t *name : kNames)
        elements += CountElements(reader, name);
    // Most scripts cannot reach the limit even if every element made an item.
    if (held + elements <= kMaxSpaceItems)
        return held + elements;
    size_t total = held;
    for (int k = 0; k < 4; ++k) {
        if (CountElements(reader, kNames[k]) == 0)
            continue;
        std::unordered_set<int> ids;
        if (!replacing) {
            ids.reserve(static_cast<size_t>(lists[k]->GetSize()));
            for (INT_PTR i = 0; i < lists[k]->GetSize(); ++i)
                ids.insert(static_cast<const CSS_ObjectItem *>(lists[k]->GetAt(i))->Id);
        }
        // The walk and the Id tests are the readers' own: a Back needs an Id other than 0, the
        // other kinds an Id attribute.
        WalkElements(reader, kNames[k], [&] {
            int id = 0;
            const bool read = k == 0 ? (id = IntOrZero(reader, L"Id")) != 0 : ReadInt(reader, L"Id", id);
            if (read && ids.insert(id).second)
                ++total;
        });
    }
    return total;
}

bool CSS_Space::MayAddItem() {
    if (ItemCount() < kMaxSpaceItems)
        return true;
    Refuse(L"The item is not made: the space holds as many items as it may", ItemFigures(ItemCount() + 1));
    return false;
}
