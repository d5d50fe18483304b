// The two entries through which every space script reaches the space.
#include "space/CSS_Space.h"

#include "space/CSS_ObjectItem.h"
#include "space/FireEventText.h"
#include "events/FiredEvent.h"
#include "space/ScriptValues.h"
#include "space/XmlReader.h"
#include "base/format.h"
#include "win/window.h"

#include <memory>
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
    message = CSS_Space::RefuseScript(L"The space script is not loaded: the space would hold more items than it may",
                     ItemFigures(items));
    return true;
}

// True when reading the parsed document cannot leave the space writing a script longer than it
// may read back: the bound, or the space counted now, leaves room for all the document may add
// (the bound is raised by it). False when the space must be counted once it is read; what it
// writes now is then in `written`.
bool ReadFitsBound(CSS_Space &space, XmlReader &reader, size_t &written) {
    const size_t growth = space.DocumentGrowth(reader);
    if (!space.ScriptRoomFor(growth)) {
        written = space.RecountScript();
        if (growth > space.WrittenScriptLimit() || written > space.WrittenScriptLimit() - growth)
            return false;
    }
    space.AddToScriptBound(growth);
    return true;
}

// Counts the space once a script is read: true, with the refusal reported and answered, when
// it would write more than it may read back.
bool WritesTooMuch(CSS_Space &space, std::wstring &message) {
    const size_t exact = space.RecountScript();
    if (exact <= space.WrittenScriptLimit())
        return false;
    message = space.RefuseWrittenLength(
        L"The space script is not loaded: the space would write a longer script than it may read", exact);
    return true;
}

// What the space is, kept while a script that may make it too long is read, so that a refused
// one leaves it as it was: its whole script (as play mode keeps it) and what that does not hold.
struct SpaceBefore {
    using Kept = decltype(CSS_Space::ScriptText);
    // `text`: the text ScriptText holds again if the script is undone; `written`: the length of
    // the space's script for hosts, which the whole script is about as long as.
    SpaceBefore(CSS_Space &space, const Kept &text, size_t written)
        : playMode(space.PlayMode), play(space.Play),
          selectedKind(space.Render.SelectedKind), selectedDialogId(space.Render.SelectedDialogId),
          selectedId(space.Render.SelectedId), scroll{space.Render.SpaceScrollX, space.Render.SpaceScrollY,
                                                      space.Render.SpaceScrollZ},
          text(text) {
        script.reserve(written + written / 4 + 4096);
        CSS_Space::SnapshotSpaceScript(&space, script);
    }
    // Everything read is dropped and the kept script read again.
    void Restore(CSS_Space &space) {
        space.ClearScriptContent();
        space.RestorePlayBeforeRead(playMode, play);
        CSS_Space::RestoreSpaceXml(&space, script);
        space.Play.RestoreAfterRead(play);
        space.Render.SelectedKind = selectedKind;
        space.Render.SelectedDialogId = selectedDialogId;
        space.Render.SelectedId = selectedId;
        space.Render.SpaceScrollX = scroll[0];
        space.Render.SpaceScrollY = scroll[1];
        space.Render.SpaceScrollZ = scroll[2];
        space.ScriptText = text;
        space.RecountScript();
    }

    bool playMode;
    SpacePlayState play;
    std::wstring selectedKind;
    int selectedDialogId, selectedId;
    int32_t scroll[3];
    Kept text;
    std::wstring script;
};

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
    // The space is new: a script it could not write back leaves it as it was, empty.
    std::unique_ptr<SpaceBefore> before;
    size_t written = 0;
    if (!ReadFitsBound(*this, reader, written))
        before = std::make_unique<SpaceBefore>(*this, SpaceBefore::Kept(), written);
    ReadSections(*this, reader);
    Render.TickLength = 50;
    ReadEchoes(*this, reader);
    if (before && WritesTooMuch(*this, message)) {
        before->Restore(*this);
        return 0;
    }
    return result;
}

namespace {

// How the script entry treats a text: a host's fragment patches the space within the limits, a
// replacement is checked as if the space were empty and clears it before it is read, and the
// space's own script is read again whole.
enum class Entry { Fragment, Replacement, Own };

// A document's text that ScriptText is still to take: the copy is made once the start-up events
// the text raised have run, since the host's echoes of them, given from inside, replace it at
// once (a long script would be copied only to be dropped). One that must be read before then (a
// reading from inside that keeps the space's text aside) is settled first. Innermost first.
struct PendingScriptText;
thread_local PendingScriptText *pendingScriptTexts = nullptr;
struct PendingScriptText {
    PendingScriptText(CSS_Space *space, std::wstring_view text, uint64_t changes)
        : space(space), text(text), changes(changes), outer(pendingScriptTexts) {
        pendingScriptTexts = this;
    }
    ~PendingScriptText() { pendingScriptTexts = outer; }
    PendingScriptText(const PendingScriptText &) = delete;
    PendingScriptText &operator=(const PendingScriptText &) = delete;
    // Whether the text is still to be taken: not settled, and ScriptText unchanged since.
    bool Current() const { return !settled && space->ScriptText.Changes() == changes; }

    CSS_Space *space;
    std::wstring_view text;
    uint64_t changes; // ScriptText's count when the text was read: a change since supersedes it
    PendingScriptText *outer;
    bool settled = false;
};

// Gives the space's ScriptText its innermost pending text, when still current: what it would hold
// had every text been taken as it was read.
void SettleScriptText(CSS_Space *space) {
    for (PendingScriptText *p = pendingScriptTexts; p; p = p->outer) {
        if (p->space != space)
            continue;
        const bool current = p->Current();
        p->settled = true;
        if (current) {
            space->ScriptText = p->text;
            return; // the outer ones were superseded by this one
        }
    }
}

// What the script entry did with a text: refused it as too large (the space is as it was and
// `clear` did not run), read it, or took it as the echo of a raised event, whose answer is
// "SUCCESS!" (left out of `message`: a space's start-up events come back one echo each).
enum class Applied { Refused, Read, Echo };

// The script entry for a text the caller keeps for the length of the call (ScriptText takes a
// copy): an echo read from it refers to it while it is matched, and so do the values of its
// document, which is gone before the call returns.
Applied ApplyText(short *pIsLoad, CSS_Space *space, std::wstring_view text, Entry entry,
                  std::wstring &message, const std::function<void()> &clear = {}) {
    if (entry != Entry::Own) {
        message = CSS_Space::RefuseLongScript(text.size());
        if (!message.empty()) {
            if (pIsLoad)
                *pIsLoad = 0;
            return Applied::Refused;
        }
    }
    // The host's echo of a raised event, in the shape the engine writes it, is read straight
    // from its text: its document would hold no section and no item, so what remains of the
    // reading is the start-up events and the echo itself.
    // The echo of the last message sent is known already, and is not read again.
    FireEventText echo;
    const FiredEvent *known = space->TakeSentEcho(text);
    struct Release {
        CSS_Space *space;
        ~Release() {
            if (space)
                space->ReleaseSentEcho();
        }
    } release{known ? space : nullptr};
    if (known || echo.Read(text)) {
        if (clear)
            clear();
        if (pIsLoad)
            *pIsLoad = 1;
        space->ScriptText = text;
        space->StartAppEvents();
        if (known)
            space->RaiseEchoedEvent(*known);
        else
            space->ReadFireEvent(echo);
        return Applied::Echo;
    }
    auto reader = std::make_unique<XmlReader>();
    const int result = reader->Load(text, message, sc::XmlValues::InText);
    const bool refused =
        entry != Entry::Own && TooManyItems(*space, *reader, entry == Entry::Replacement, message);
    if (refused) {
        if (pIsLoad)
            *pIsLoad = 0;
        return Applied::Refused;
    }
    // A document that may make the space write more than it may read back is read with the
    // space kept beside it, and undone when the count says so.
    std::unique_ptr<SpaceBefore> before;
    size_t written = 0;
    if (entry != Entry::Own && !ReadFitsBound(*space, *reader, written)) {
        SettleScriptText(space);
        before = std::make_unique<SpaceBefore>(*space, space->ScriptText, written);
    }
    if (pIsLoad)
        *pIsLoad = static_cast<short>(result);
    if (clear)
        clear();
    // The sections are read and the echo taken from the document before ScriptText takes its
    // copy, and the document goes first: a long script's records, document and copy are never
    // all held at once. ScriptText ends as it would have had it been set first: a text the host
    // gave (or a clearing) from inside the reading stays the last.
    const uint64_t changes = space->ScriptText.Changes();
    ReadSections(*space, *reader);
    FiredEvent echoed;
    const bool hasEcho =
        reader->HasDocument() && CSS_Space::ParseFireEvent(*reader, echoed) && !echoed.SourceType.empty();
    reader.reset();
    {
        PendingScriptText pending(space, text, changes);
        space->StartAppEvents();
        if (pending.Current())
            space->ScriptText = text;
    }
    if (hasEcho)
        space->EventManager.RaiseFromFireEvent(&echoed);
    if (before && WritesTooMuch(*space, message)) {
        before->Restore(*space);
        if (pIsLoad)
            *pIsLoad = 0;
    }
    return Applied::Read;
}

constexpr wchar_t kEchoAnswer[] = L"SUCCESS!";

} // namespace

std::wstring CSS_Space::ApplySpaceXml(short *pIsLoad, CSS_Space *space, std::wstring_view text) {
    std::wstring message;
    if (ApplyText(pIsLoad, space, text, Entry::Fragment, message) == Applied::Echo)
        message = kEchoAnswer;
    return message;
}

const wchar_t *CSS_Space::ApplySpaceXml(short *pIsLoad, CSS_Space *space, std::wstring_view text,
                                        std::wstring &message) {
    message.clear();
    return ApplyText(pIsLoad, space, text, Entry::Fragment, message) == Applied::Echo ? kEchoAnswer
                                                                                     : message.c_str();
}

bool CSS_Space::ReplaceSpaceXml(CSS_Space *space, std::wstring_view text, const std::function<void()> &clear) {
    std::wstring message;
    return ApplyText(nullptr, space, text, Entry::Replacement, message, clear) != Applied::Refused;
}

void CSS_Space::RestoreSpaceXml(CSS_Space *space, std::wstring_view text) {
    std::wstring message;
    ApplyText(nullptr, space, text, Entry::Own, message);
}

std::wstring CSS_Space::RefuseLongScript(size_t length) {
    if (length <= kMaxScriptCharacters)
        return std::wstring();
    return CSS_Space::RefuseScript(L"The space script is not loaded: the text is longer than a script may be",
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
    const CPtrArray *const lists[] = {&BackItems, &CharacterItems, &NpcItems, &ObjectItems};
    size_t elements = 0;
    for (ItemKind kind : sc::vocab::kSpaceItemKinds)
        elements += CountElements(reader, KindWord(kind));
    // Most scripts cannot reach the limit even if every element made an item.
    if (held + elements <= kMaxSpaceItems)
        return held + elements;
    size_t total = held;
    for (int k = 0; k < 4; ++k) {
        if (CountElements(reader, KindWord(sc::vocab::kSpaceItemKinds[k])) == 0)
            continue;
        std::unordered_set<int> ids;
        if (!replacing) {
            ids.reserve(static_cast<size_t>(lists[k]->GetSize()));
            for (INT_PTR i = 0; i < lists[k]->GetSize(); ++i)
                ids.insert(static_cast<const CSS_ObjectItem *>(lists[k]->GetAt(i))->Id);
        }
        // The walk and the Id tests are the readers' own: a Back needs an Id other than 0, the
        // other kinds an Id attribute.
        WalkElements(reader, KindWord(sc::vocab::kSpaceItemKinds[k]), [&] {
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
    CSS_Space::RefuseScript(L"The item is not made: the space holds as many items as it may", ItemFigures(ItemCount() + 1));
    return false;
}
