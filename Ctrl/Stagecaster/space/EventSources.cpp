// Event sources of play mode: the pointer and its buttons, keys, idle actors, items that collide
// and items that come within a species' sensor radius. Every source but the idle one queues its
// events for the host; the idle source hands its events straight to matching.
#include "base/clock.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "space/SpeciesInfo.h"
#include "events/CSI_EventManager.h"
#include "space/EventKinds.h"
#include "events/FiredEvent.h"
#include "events/SpaceEvent.h"
#include "ui/CUIIMEEditBox.h"
#include "win/messages.h"
#include "win/window.h"
#include "vocab/EventFlags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;
using sc::vocab::FlagWord;

namespace {

// Pointer moves and wheel turns closer together than this many milliseconds are dropped.
constexpr int64_t kPointerInterval = 25;

// The virtual-key code a key name of ON_KEYDOWN stands for, or 0 for none.
UINT KeyCodeOfName(const std::wstring &name) {
    // The virtual-key codes of the digits and capital letters equal their character codes, so the
    // character itself is the answer. A small letter such as "a" is not accepted and ends as 0.
    if (name.size() == 1 && ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'0' && name[0] <= L'9')))
        return static_cast<UINT>(name[0]);
    static const struct {
        const wchar_t *name;
        UINT code;
    } kNames[] = {{L"VK_RETURN", 13}, {L"VK_SPACE", 32}, {L"VK_INSERT", 45}, {L"VK_DELETE", 46},
                  {L"VK_LEFT", 37},   {L"VK_UP", 38},    {L"VK_RIGHT", 39},  {L"VK_DOWN", 40}};
    for (const auto &k : kNames)
        if (name == k.name)
            return k.code;
    // The length of at least 5 makes sure that digits holds one character before digits[0] is
    // read.
    if (name.size() >= 5 && name.compare(0, 4, L"VK_F") == 0) {
        const std::wstring digits = name.substr(4);
        if (digits.size() <= 2 && digits[0] != L'0' &&
            digits.find_first_not_of(L"0123456789") == std::wstring::npos) {
            const int n = std::wcstol(digits.c_str(), nullptr, 10);
            // VK_F1 is 112, hence 111 + n: "VK_F5" gives 116. "VK_F13" fails this range, and
            // "VK_F05" was already refused for its leading zero.
            if (n >= 1 && n <= 12)
                return static_cast<UINT>(111 + n);
        }
    }
    return 0;
}

// Gives null for messages that raise no button event, the middle button's among them;
// MouseEventSource then skips the pick.
const wchar_t *ButtonFlag(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
        return FlagWord(EventFlag::LButtonDown);
    case WM_LBUTTONUP:
        return FlagWord(EventFlag::LButtonUp);
    case WM_LBUTTONDBLCLK:
        return FlagWord(EventFlag::LButtonDblClk);
    case WM_RBUTTONDOWN:
        return FlagWord(EventFlag::RButtonDown);
    case WM_RBUTTONUP:
        return FlagWord(EventFlag::RButtonUp);
    case WM_RBUTTONDBLCLK:
        return FlagWord(EventFlag::RButtonDblClk);
    default:
        return nullptr;
    }
}

// Keyboard and input-method messages, which only the dialog with the keyboard-target mark takes.
bool IsKeyboardMessage(UINT message) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
        return true;
    default:
        return false;
    }
}

// Messages that carry a point of the client area in lParam.
bool IsPointerMessage(UINT message) {
    // WM_MOUSEWHEEL is not in the list: its lParam holds screen coordinates, not a point of the
    // client area.
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

// The flags a toolkit control event raises (a definition of the control with one of them).
const wchar_t *ControlEventFlag(UINT event) {
    // GuiEventSource drops the toolkit events that give null here.
    switch (event) {
    case EVENT_BUTTON_CLICKED:
        return FlagWord(EventFlag::ButtonClicked);
    case EVENT_COMBOBOX_SELECTION_CHANGED:
        return FlagWord(EventFlag::ComboBoxSelectionChanged);
    case EVENT_RADIOBUTTON_CHANGED:
        return FlagWord(EventFlag::RadioButtonChanged);
    case EVENT_CHECKBOX_CHANGED:
        return FlagWord(EventFlag::CheckBoxChanged);
    case EVENT_SLIDER_VALUE_CHANGED:
        return FlagWord(EventFlag::SliderValueChanged);
    case EVENT_EDITBOX_STRING:
        return FlagWord(EventFlag::EditBoxString);
    case EVENT_EDITBOX_CHANGE:
        return FlagWord(EventFlag::EditBoxChange);
    case EVENT_LISTBOX_ITEM_DBLCLK:
        return FlagWord(EventFlag::ListBoxItemDblClk);
    case EVENT_LISTBOX_SELECTION:
        return FlagWord(EventFlag::ListBoxSelection);
    case EVENT_LISTBOX_SELECTION_END:
        return FlagWord(EventFlag::ListBoxSelectionEnd);
    default:
        return nullptr;
    }
}

// An event raised for an item of its own: collisions and sensors.
FiredEvent *ItemEvent(const std::wstring &kind, int id, const wchar_t *flag) {
    // The item is both source and target node of its event. The callers pass the new event to
    // AddOutgoing and do not delete it themselves.
    auto *e = new FiredEvent;
    e->SourceType = kind;
    e->SourceID = id;
    e->ParentId = -1;
    e->EventFlag = flag;
    e->Animation = 1;
    e->TargetNode = id;
    e->FirstEvent = 1;
    return e;
}

// The render record of (id, kind) (the renderer keeps one per pair), searched from `hint` on and
// around, since records usually follow the items' order; hint moves past the one found.
CSR_RenderItem *FindRecordFrom(const CPtrArray &records, int id, const std::wstring &kind, INT_PTR &hint) {
    const INT_PTR n = records.GetSize();
    for (INT_PTR k = 0; k < n; ++k) {
        // The modulo wraps the search: with 3 records and hint 2 the order is 2, 0, 1, and a hint
        // of 3, left after a find in the last place, starts at 0 again. With no records the loop
        // never runs, so there is no division by zero.
        const INT_PTR at = (hint + k) % n;
        auto *r = static_cast<CSR_RenderItem *>(records[at]);
        if (r->Id == id && r->Kind.Word() == kind) {
            hint = at + 1;
            return r;
        }
    }
    return nullptr;
}

// Array order decides between several definitions of the same flag and species. Null means that
// the species has no definition for the flag.
const SpaceEvent *FirstDefinition(const CPtrArray &events, const wchar_t *flag, const std::wstring &species) {
    for (INT_PTR i = 0; i < events.GetSize(); ++i) {
        auto *d = static_cast<const SpaceEvent *>(events[i]);
        if (d->Flag == flag && d->Species == species)
            return d;
    }
    return nullptr;
}

} // namespace

bool CSS_Space::ImeEditBoxActive() const {
    // The toolkit has one focused control for all dialogs, so the loop below checks that its
    // dialog belongs to this space before the answer is true.
    const CUIControl *focus = CUIDialog::GetFocusedControl();
    if (!focus || focus->GetType() != UI_CONTROL_IMEEDITBOX)
        return false;
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i)
        if (&static_cast<SpaceDialog *>(Dialogs[i])->Dialog == focus->m_pDialog)
            return true;
    return false;
}

// A message passes the active input-method edit box first, then the dialogs, then the script's
// pointer and button events. Script events are only queued here, through AddOutgoing.
LRESULT CSS_Space::MouseEventSource(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool *handled) {
    if (handled)
        *handled = false;
    // All marks are cleared before the dialog loop sets one again, so a press away from every
    // control leaves no dialog that takes keyboard messages.
    if (message == WM_LBUTTONDOWN)
        for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i)
            static_cast<SpaceDialog *>(Dialogs[i])->KeyboardTarget = false;
    if (ImeEditBoxActive() && CUIIMEEditBox::StaticMsgProc(message, wParam, lParam)) {
        if (handled)
            *handled = true;
        return 0;
    }
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && RenderWindow)
        SetFocus(RenderWindow);
    // The casts to short keep the sign, since a point left of or above the client area is
    // negative: the word 0xFFFB must read as -5, not 65531.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));

    // The dialogs see the message first, the keyboard's only the one that took the last press.
    // The list is read again after each dialog: a control event may change it.
    bool overDialog = false, consumed = false;
    const bool keyboard = IsKeyboardMessage(message);
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs[i]);
        if (IsPointerMessage(message)) {
            const POINT point{x, y};
            CUIControl *under = dialog->ControlAtPoint(point);
            // Empty dialog area counts only while the dialog is visible and shown. The result
            // keeps moves over a dialog from raising scene events.
            if (under || (dialog->Dialog.GetVisible() && dialog->Show && dialog->ContainsPoint(point)))
                overDialog = true;
            if (under && message == WM_LBUTTONDOWN)
                dialog->KeyboardTarget = true;
        }
        // The first dialog that consumes the message ends the delivery but not the loop: later
        // dialogs must still be tested for overDialog and the keyboard mark.
        if (PlayMode && !consumed && (!keyboard || dialog->KeyboardTarget))
            consumed = dialog->Dialog.MsgProc(window, message, wParam, lParam);
    }
    if (handled)
        *handled = consumed;

    // Blocked input stops only the script events, since the dialogs have had the message by now. A
    // message that a dialog consumed still goes on from here, so a press on a control can also
    // raise a button event for it.
    if (!PlayMode || Play.InputBlocked())
        return 0;
    const bool pointer = message == WM_MOUSEMOVE || message == WM_MOUSEWHEEL;
    if (pointer) {
        // This return leaves the last pointer position as it was, so the first move accepted after
        // leaving a dialog measures from the last accepted point.
        if (window != RenderWindow || overDialog)
            return 0;
        // A monotonic millisecond clock: moves closer together than the interval are dropped.
        const auto now = static_cast<int64_t>(sc::ClockMilliseconds());
        // A negative clock means that nothing has been accepted yet. After a move at 1000, one at
        // 1010 is dropped and one at 1025 passes. Moves and wheel turns share the clock, so a turn
        // right after a move is dropped too.
        if (LastMouseMoveClock >= 0 && now - LastMouseMoveClock < kPointerInterval)
            return 0;
        LastMouseMoveClock = now;
        // Every definition with the flag gets an event of its own. Delta carries the size without
        // the sign, because the direction is already in the flag.
        auto raise = [&](const wchar_t *flag, int delta) {
            for (INT_PTR i = 0; i < Events.GetSize(); ++i) {
                auto *d = static_cast<SpaceEvent *>(Events[i]);
                if (d->Flag != flag)
                    continue;
                auto *e = new FiredEvent;
                e->ID = d->Id;
                e->SubID = d->SubId;
                e->SourceType = d->SourceStyle;
                e->SourceID = d->SourceId;
                e->ParentId = d->ParentId;
                e->EventFlag = flag;
                e->MainParam = d->MainParam;
                e->SubParam = d->SubParam;
                e->Animation = -1;
                e->TargetNode = -1;
                e->FirstEvent = 1;
                e->Delta = std::abs(delta);
                EventManager.AddOutgoing(e);
            }
        };
        if (message == WM_MOUSEMOVE) {
            // The two axes are judged apart, so a slanted move raises events for both. From (100,
            // 50) to (90, 60) it raises LEFT with 10 and DOWN with 10, as y grows downwards in the
            // client area.
            const int dx = x - LastMouseX, dy = y - LastMouseY;
            if (dx < 0)
                raise(L"ON_MOUSEMOVE_LEFT", dx);
            else if (dx > 0)
                raise(L"ON_MOUSEMOVE_RIGHT", dx);
            if (dy > 0)
                raise(L"ON_MOUSEMOVE_DOWN", dy);
            else if (dy < 0)
                raise(L"ON_MOUSEMOVE_UP", dy);
            LastMouseX = x;
            LastMouseY = y;
        } else {
            // The high word of wParam is the signed turn, positive when the wheel turns away from
            // the user; one notch is 120.
            const int wheel = static_cast<short>(HIWORD(wParam));
            if (wheel > 0)
                raise(L"ON_MOUSEMOVE_WHEEL_UP", wheel);
            else if (wheel < 0)
                raise(L"ON_MOUSEMOVE_WHEEL_DOWN", wheel);
        }
        return 0;
    }
    if (const wchar_t *flag = ButtonFlag(message)) {
        std::wstring kind;
        int id = -1, parent = -1;
        // Unlike moves and keys, a button event is not built from a definition: it names what was
        // hit and leaves ID unset here.
        PickAt(POINT{x, y}, kind, id, parent);
        // PickAt leaves -1 when nothing is hit or an unknown control hides the scene. An Id of 0
        // raises nothing either.
        if (id > 0) {
            auto *e = new FiredEvent;
            e->SourceType = kind;
            e->SourceID = id;
            e->ParentId = parent;
            e->EventFlag = flag;
            e->Animation = 1;
            e->TargetNode = -1;
            e->FirstEvent = 1;
            EventManager.AddOutgoing(e);
        }
    }
    return 0;
}

void CSS_Space::PickAt(POINT point, std::wstring &kind, int &id, int &parentId) {
    // The results are reset first, so every return without a hit reads as "nothing". parentId is
    // filled for a control only.
    id = -1;
    parentId = -1;
    kind.clear();
    // A script control of a dialog, then the dialog itself; a toolkit control the script does
    // not know (a part of another control) hides what lies behind it.
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs[i]);
        if (CUIControl *under = dialog->ControlAtPoint(point)) {
            if (const SpaceCtrl *record = dialog->FindControl(under)) {
                kind = L"Ctrl";
                id = record->Id;
                parentId = dialog->Id;
            }
            return;
        }
        if (dialog->ContainsPoint(point)) {
            kind = L"Dialog";
            id = dialog->Id;
            return;
        }
    }
    // Scene items come after all dialogs. The records are tried in array order and the first mesh
    // hit wins, with no comparison of depth.
    for (INT_PTR i = 0; i < Render.Items.GetSize(); ++i) {
        auto *record = static_cast<CSR_RenderItem *>(Render.Items[i]);
        // This test must come before ItemArray, which is asked only for the kinds of space items.
        if (!record->Kind.Has(sc::vocab::kSpaceItem))
            continue;
        const ItemKind code = record->Kind.Kind();
        CSS_ObjectItem *item = nullptr;
        CPtrArray &items = ItemArray(code);
        for (INT_PTR j = 0; j < items.GetSize() && !item; ++j) {
            auto *candidate = static_cast<CSS_ObjectItem *>(items[j]);
            if (candidate->SpaceItem && candidate->Id == record->Id)
                item = candidate;
        }
        // An item without a mesh cannot be picked and lets the search go on to the next record.
        if (item && record->Mesh && Render.PickItem(record->Mesh, point)) {
            kind = record->Kind.Word();
            id = record->Id;
            return;
        }
    }
}

void CSS_Space::KeyEventSource(UINT key, bool down, bool alt) {
    // This return comes before the latch is cleared, so a key release, or a press while input is
    // blocked, does not use it up.
    if (!down || Play.InputBlocked() || !PlayMode)
        return;
    // The latch lets one press through and is then cleared, even if no definition matched. Nothing
    // in this method sets it again, so further presses raise nothing until it is set elsewhere.
    if (KeyLatch) {
        for (INT_PTR i = 0; i < Events.GetSize(); ++i) {
            auto *d = static_cast<SpaceEvent *>(Events[i]);
            // Alt must agree both ways: a definition with SubParam "true" needs it held, and any
            // other text needs it up. A key name without a code gives 0, which is no real key.
            if (d->SubId != 1 || FlagOf(d->Flag) != EventFlag::OnKeyDown ||
                KeyCodeOfName(d->MainParam) != key || (d->SubParam == L"true") != alt)
                continue;
            auto *e = new FiredEvent;
            e->ID = d->Id;
            e->SubID = d->SubId;
            e->SourceType = d->SourceStyle;
            e->SourceID = d->SourceId;
            e->ParentId = d->ParentId;
            e->EventFlag = d->Flag;
            e->MainParam = d->MainParam;
            e->SubParam = d->SubParam;
            e->Animation = -1;
            e->TargetNode = -1;
            e->FirstEvent = 1;
            EventManager.AddOutgoing(e);
        }
    }
    KeyLatch = false;
}

void CSS_Space::GuiEventSource(UINT event, CUIControl *control) {
    const wchar_t *flag = ControlEventFlag(event);
    if (!PlayMode || !control || !flag)
        return;
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs[i]);
        const SpaceCtrl *record = dialog->FindControl(control);
        // The record is found by the toolkit control's pointer. A control that the script does not
        // know passes through all dialogs and raises nothing.
        if (!record)
            continue;
        for (INT_PTR j = 0; j < Events.GetSize(); ++j) {
            auto *d = static_cast<SpaceEvent *>(Events[j]);
            // One event is enough even if several definitions share the flag: MapCtrlEvent
            // searches the control's definitions itself and picks the one that its state lets
            // through.
            if (d->SourceStyle.Kind() != ItemKind::Ctrl || d->ParentId != dialog->Id ||
                d->SourceId != record->Id || d->Flag != flag)
                continue;
            auto *e = new FiredEvent;
            e->ID = d->Id;
            e->SourceType = sc::vocab::TextOfKind(ItemKind::Ctrl);
            e->SourceID = record->Id;
            e->ParentId = dialog->Id;
            e->EventFlag = d->Flag;
            e->Animation = -1;
            e->TargetNode = -1;
            e->FirstEvent = 1;
            EventManager.AddOutgoing(e);
            return;
        }
        // A control belongs to one dialog, so the search ends here even when no definition wanted
        // the event.
        return;
    }
}

void CSS_Space::RaiseIdleEvents() {
    if (!PlayMode)
        return;
    // Matching may change the definitions: walk a snapshot of what to raise.
    std::vector<FiredEvent> raised;
    for (INT_PTR i = 0; i < Events.GetSize(); ++i) {
        auto *d = static_cast<SpaceEvent *>(Events[i]);
        ItemKind code;
        if (FlagOf(d->Flag) != EventFlag::ActorIdleTime || !ActorKindOf(d->SourceStyle, code))
            continue;
        CPtrArray &items = ItemArray(code);
        for (INT_PTR j = 0; j < items.GetSize(); ++j) {
            auto *item = static_cast<CSS_ObjectItem *>(items[j]);
            // Each definition raises one event per shown item of its species: two definitions and
            // three such items give six events.
            if (!item->SpaceItem || !item->Show || item->Species != d->Species)
                continue;
            FiredEvent e;
            e.ID = d->Id;
            e.SubID = d->SubId;
            e.SourceType = d->SourceStyle;
            e.SourceSpecies = d->Species;
            e.SourceID = item->Id;
            e.ParentId = d->ParentId;
            e.EventFlag = d->Flag;
            e.Animation = 1;
            e.TargetNode = item->Id;
            // Idle events carry FirstEvent 0, where the other sources of play mode set 1.
            e.FirstEvent = 0;
            raised.push_back(e);
        }
    }
    // The events are values in a local vector, so the pointer handed over is good only until this
    // method returns.
    for (const FiredEvent &e : raised)
        EventManager.RaiseFromFireEvent(&e);
}

namespace {

// A scratch vector lent for one call and handed back: a call made inside it finds the pool
// empty and uses a fresh one.
template <typename T> class Lent {
public:
    // Swapping takes over the pool's storage and leaves the pool empty; clear drops the old values
    // but keeps the room, which spares a new allocation on later calls.
    explicit Lent(std::vector<T> &pool) : pool_(pool) {
        v.swap(pool_);
        v.clear();
    }
    // After a nested call the pool holds the inner vector; this swap puts the outer one back, and
    // the inner one is freed with v.
    ~Lent() { pool_.swap(v); }
    Lent(const Lent &) = delete;
    Lent &operator=(const Lent &) = delete;
    std::vector<T> v;

private:
    // Held by reference, so the pool must outlive the loan; the thread_local pools below do.
    std::vector<T> &pool_;
};

// Each thread has its own pools, so loans need no lock. There are two because RaiseCollisionEvents
// borrows both at the same time.
thread_local std::vector<int> t_nearIds;
thread_local std::vector<INT_PTR> t_nearPositions;

} // namespace

bool CSS_Space::CheckItemCollision(CSS_ObjectItem *item) {
    // An item of no actor kind or without a species collides with nothing.
    if (!item || item->KindCode < 1 || item->KindCode > 3 || item->Species.empty())
        return false;
    // The definition is looked up once for all three passes and may be null. The mover is then
    // still put back on a collision, only without an event of its own.
    const SpaceEvent *d = FirstDefinition(Events, L"EVENT_COLLISION", item->Species);
    const auto kind = static_cast<ItemKind>(item->KindCode);
    // Characters are tried first, then NPCs, then objects. The first kind with a collision ends
    // the search, so later kinds are not tested in this call.
    for (ItemKind other : {ItemKind::Character, ItemKind::NPC, ItemKind::Object})
        if (RaiseCollisionEvents(d, kind, item->Species, item->Id, other))
            return true;
    return false;
}

bool CSS_Space::RaiseCollisionEvents(const SpaceEvent *definition, ItemKind moverCode,
                                     const std::wstring &species, int id, ItemKind otherCode) {
    if (species.empty() || moverCode == ItemKind::Back || otherCode == ItemKind::Back ||
        ItemArray(otherCode).IsEmpty())
        return false;
    const std::wstring &kind = ActorKindString(moverCode);
    const std::wstring &otherKind = ActorKindString(otherCode);
    CSS_ObjectItem *mover = nullptr;
    CPtrArray &movers = ItemArray(moverCode);
    // Several items may share the Id, so the species decides which of them is the mover.
    for (INT_PTR i : ItemsById[static_cast<int>(moverCode)].Find(movers, id)) {
        auto *m = static_cast<CSS_ObjectItem *>(movers[i]);
        if (m->SpaceItem && m->Species == species) {
            mover = m;
            break;
        }
    }
    CSR_RenderItem *moverRender = Render.FindItem(id, kind);
    if (!mover || !moverRender)
        return false;
    // The broad phase: only the records whose boxes come near the mover's can overlap it (items
    // of the mover's kind sharing its Id share its record). Once a collision has moved the mover
    // back, every later item is tested.
    Lent<int> near(t_nearIds);
    Render.NearItemIds(moverRender, otherKind, near.v);
    // The mover's own Id is added so that other items with that Id are tested as well; the mover
    // itself drops out later through o == mover.
    if (otherCode == moverCode)
        near.v.push_back(id);
    if (near.v.empty())
        return false;
    // The near items in their order. Nothing has changed the arrays since the mover's look-up,
    // so the index of its kind is known to match; another kind's is checked once.
    CPtrArray &others = ItemArray(otherCode);
    ItemPositions &index = ItemsById[static_cast<int>(otherCode)];
    bool checked = otherCode == moverCode;
    Lent<INT_PTR> order(t_nearPositions);
    for (int n : near.v) {
        const PositionList at = checked ? index.FindKnown(n) : index.Find(others, n);
        checked = true;
        // The positions are copied out, so the list no longer depends on the index while items are
        // tested.
        order.v.insert(order.v.end(), at.begin(), at.end());
    }
    // Sorting brings back the array order, which fixes the order of events, and unique drops
    // positions found twice: Ids 7, 3, 7 at positions 4, 1, 4 become 1, 4.
    std::sort(order.v.begin(), order.v.end());
    order.v.erase(std::unique(order.v.begin(), order.v.end()), order.v.end());
    bool collided = false;
    INT_PTR hint = 0;
    // Tests one position and returns true only on an overlap. It shares hint between calls, so
    // each record search starts where the last one ended.
    auto test = [&](INT_PTR i) {
        auto *o = static_cast<CSS_ObjectItem *>(others[i]);
        if (!o->SpaceItem || !o->Show || o == mover)
            return false;
        CSR_RenderItem *otherRender = FindRecordFrom(Render.Items, o->Id, otherKind, hint);
        if (!otherRender || !CSR_CharacterRender::ItemsOverlap(moverRender->Mesh, otherRender->Mesh))
            return false;
        // The mover goes back where it was.
        Render.RestoreItemTransform(id, kind);
        PushItemTransform(id, kind, false);
        collided = true;
        // The mark keeps an item from raising a second collision event while it stands; the move
        // back above happens on every overlap regardless.
        if (!mover->CollisionRaised && definition) {
            mover->CollisionRaised = 1;
            EventManager.AddOutgoing(ItemEvent(kind, id, L"EVENT_COLLISION"));
        }
        // The other item raises its event by the definition of its own species, whether or not the
        // mover has one.
        if (!o->CollisionRaised && FirstDefinition(Events, L"EVENT_COLLISION", o->Species)) {
            o->CollisionRaised = 1;
            EventManager.AddOutgoing(ItemEvent(otherKind, o->Id, L"EVENT_COLLISION"));
        }
        return true;
    };
    for (size_t n = 0; n < order.v.size(); ++n)
        if (test(order.v[n])) {
            // After a hit the near list no longer fits the mover's place, so all later positions
            // are tested: with near positions 2, 5, 9 and a hit at 5, it goes on with 6, 7, 8 and
            // so forth. Earlier positions are not tried again.
            for (INT_PTR i = order.v[n] + 1; i < others.GetSize(); ++i)
                test(i);
            break;
        }
    return collided;
}

void CSS_Space::SensorEvents(int kindIndex) {
    if (kindIndex < 0 || kindIndex > 2)
        return;
    // Index 0, 1 or 2 becomes item kind 1, 2 or 3, the order of Character, NPC and Object; the
    // species look-up below still takes the index.
    const auto code = static_cast<ItemKind>(kindIndex + 1);
    const std::wstring kind = KindWord(code);
    CPtrArray &sensors = ItemArray(code);
    for (INT_PTR i = 0; i < sensors.GetSize(); ++i) {
        auto *s = static_cast<CSS_ObjectItem *>(sensors[i]);
        // The mark is read once, before the search, so a sensor can raise an event for each item
        // in range during this pass and then stays silent while the mark stands.
        if (!s->SpaceItem || s->SensorRaised)
            continue;
        const SpeciesInfo *species = FindSpecies(kindIndex, s->Species);
        if (!species)
            continue;
        const float r = species->SensorRadius;
        // A negative radius switches the sensor off. A radius of 0 gets past this line but finds
        // nothing, because 0 is never greater than a sum of squares.
        if (r < 0.0f)
            continue;
        D3DXVECTOR3 sp;
        // An item without a position senses nothing; the others still do.
        if (!Render.GetItemPosition(s->Id, kind, &sp))
            continue;
        for (ItemKind otherCode : {ItemKind::Character, ItemKind::NPC, ItemKind::Object}) {
            const std::wstring otherKind = KindWord(otherCode);
            CPtrArray &others = ItemArray(otherCode);
            for (INT_PTR j = 0; j < others.GetSize(); ++j) {
                auto *o = static_cast<CSS_ObjectItem *>(others[j]);
                // An item of another kind with the same Id is still tested; only the same kind and
                // Id together mean the sensor itself. Hidden items are not left out, as Show is
                // not read here.
                if (!o->SpaceItem || (otherCode == code && o->Id == s->Id))
                    continue;
                D3DXVECTOR3 op;
                if (!Render.GetItemPosition(o->Id, otherKind, &op))
                    continue;
                const float dx = op.x - sp.x, dy = op.y - sp.y, dz = op.z - sp.z;
                const float xx = dx * dx, yy = dy * dy, zz = dz * dz, rr = r * r;
                // Characters are sensed in an upright cylinder, up to 100 above or below, and
                // other kinds in a sphere. With radius 50 and offsets 30, 60, 0 a character is in
                // range (2500 > 900), but an NPC is not (900 + 3600 = 4500).
                const bool inRange = otherCode == ItemKind::Character
                                         ? std::fabs(dy) <= 100.0f && rr > xx + zz
                                         : rr > xx + yy + zz;
                if (!inRange)
                    continue;
                s->SensorRaised = 1;
                FiredEvent *e = ItemEvent(kind, s->Id, L"EVENT_SENSOR_RADIUS");
                // The event's source is the sensing item; these two fields name the item that came
                // within its radius.
                e->SensorType = otherKind;
                e->SensorID = o->Id;
                EventManager.AddOutgoing(e);
            }
        }
    }
}
