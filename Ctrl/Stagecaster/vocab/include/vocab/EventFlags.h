// The event flags of event scripts that the engine and the editor both sort: one enum value and
// one row per Flag word, with what kind of event it is. Readers resolve a word once with FlagOf
// and compare the enum; the word is kept only for writing back.
#pragma once

#include <cstdint>
#include <string_view>

namespace sc::vocab {

enum class EventFlag : int {
    None = -1,
    OnStart,
    OnKeyDown,
    OnMouseMoveLeft,
    OnMouseMoveRight,
    OnMouseMoveUp,
    OnMouseMoveDown,
    OnMouseMoveWheelUp,
    OnMouseMoveWheelDown,
    ActorIdleTime,
    ActorLoad,
    ActorDelete,
    ActorWalkForward,
    ActorWalkBack,
    ActorJumpUp,
    ActorJumpDown,
    ActorTurnRight,
    ActorTurnLeft,
    ActorTurnUp,
    ActorTurnDown,
    SetAttr,
    SensorRadius,
    Collision,
    MapCollision,
    Define,
    Show,
    Hide,
    Attack,
    Defense,
    ActorGetItem,
    ActorReleaseItem,
    ActorWearItem,
    ActorTakeoffItem,
    EnterWater,
    EnterSlime,
    EnterLava,
    TouchJumpPad,
    TouchTeleporter,
    TouchClusterPortal,
    EnterGround,
    LButtonDblClk,
    LButtonDown,
    LButtonUp,
    RButtonDblClk,
    RButtonDown,
    RButtonUp,
    ButtonClicked,
    CheckBoxChanged,
    RadioButtonChanged,
    SliderValueChanged,
    ComboBoxSelectionChanged,
    EditBoxString,
    EditBoxChange,
    ListBoxItemDblClk,
    ListBoxSelection,
    ListBoxSelectionEnd,
};

// What an event is, as bits of EventFlagRow::traits.
enum EventTrait : std::uint32_t {
    kActorEvent = 1u << 0,   // raised for one item, and so kept with that item's species
    kReraised = 1u << 1,     // raised again when its action's item is not found
    kCarryEvent = 1u << 2,   // a carried item got, released, worn or taken off
    kMoveEvent = 1u << 3,    // a walk, turn or jump the engine replays on the event's own item
    kPlaceEvent = 1u << 4,   // a walk or jump from elsewhere that first places its item
    kMouseMove = 1u << 5,    // a pointer move or wheel turn
    kGlobalEvent = 1u << 6,  // raised for the whole space, not for an item
    kClickEvent = 1u << 7,   // a mouse button pressed, released or double-clicked on an item
    kControlEvent = 1u << 8, // raised by a control of a dialog
};

struct EventFlagRow {
    EventFlag flag;
    std::wstring_view name;
    std::uint32_t traits;

    constexpr bool Has(std::uint32_t trait) const { return (traits & trait) != 0; }
};

inline constexpr std::uint32_t kItemEvent = kActorEvent | kReraised;

// One row per flag, in the order of the enum.
inline constexpr EventFlagRow kEventFlags[] = {
    {EventFlag::OnStart, L"ON_START", kGlobalEvent},
    {EventFlag::OnKeyDown, L"ON_KEYDOWN", kGlobalEvent},
    {EventFlag::OnMouseMoveLeft, L"ON_MOUSEMOVE_LEFT", kGlobalEvent | kMouseMove},
    {EventFlag::OnMouseMoveRight, L"ON_MOUSEMOVE_RIGHT", kGlobalEvent | kMouseMove},
    {EventFlag::OnMouseMoveUp, L"ON_MOUSEMOVE_UP", kGlobalEvent | kMouseMove},
    {EventFlag::OnMouseMoveDown, L"ON_MOUSEMOVE_DOWN", kGlobalEvent | kMouseMove},
    {EventFlag::OnMouseMoveWheelUp, L"ON_MOUSEMOVE_WHEEL_UP", kGlobalEvent | kMouseMove},
    {EventFlag::OnMouseMoveWheelDown, L"ON_MOUSEMOVE_WHEEL_DOWN", kGlobalEvent | kMouseMove},
    {EventFlag::ActorIdleTime, L"EVENT_ACTOR_IDLETIME", kItemEvent},
    {EventFlag::ActorLoad, L"EVENT_ACTOR_LOAD", kItemEvent},
    {EventFlag::ActorDelete, L"EVENT_ACTOR_DELETE", kItemEvent},
    {EventFlag::ActorWalkForward, L"EVENT_ACTOR_WALK_FOWARD", kItemEvent | kMoveEvent | kPlaceEvent},
    {EventFlag::ActorWalkBack, L"EVENT_ACTOR_WALK_BACK", kItemEvent | kMoveEvent | kPlaceEvent},
    {EventFlag::ActorJumpUp, L"EVENT_ACTOR_JUMP_UP", kItemEvent | kMoveEvent | kPlaceEvent},
    {EventFlag::ActorJumpDown, L"EVENT_ACTOR_JUMP_DOWN", kItemEvent | kMoveEvent | kPlaceEvent},
    {EventFlag::ActorTurnRight, L"EVENT_ACTOR_TURN_RIGHT", kItemEvent | kMoveEvent},
    {EventFlag::ActorTurnLeft, L"EVENT_ACTOR_TURN_LEFT", kItemEvent | kMoveEvent},
    {EventFlag::ActorTurnUp, L"EVENT_ACTOR_TURN_UP", kItemEvent | kMoveEvent},
    {EventFlag::ActorTurnDown, L"EVENT_ACTOR_TURN_DOWN", kItemEvent | kMoveEvent},
    {EventFlag::SetAttr, L"EVENT_SET_ATTR", kItemEvent},
    {EventFlag::SensorRadius, L"EVENT_SENSOR_RADIUS", kItemEvent},
    {EventFlag::Collision, L"EVENT_COLLISION", kItemEvent},
    {EventFlag::MapCollision, L"EVENT_MAP_COLLISION", kItemEvent},
    {EventFlag::Define, L"EVENT_DEFINE", kItemEvent},
    {EventFlag::Show, L"EVENT_SHOW", kItemEvent},
    {EventFlag::Hide, L"EVENT_HIDE", kItemEvent},
    {EventFlag::Attack, L"EVENT_ATTACK", kItemEvent},
    {EventFlag::Defense, L"EVENT_DEFENSE", kItemEvent},
    {EventFlag::ActorGetItem, L"EVENT_ACTOR_GET_ITEM", kItemEvent | kCarryEvent},
    {EventFlag::ActorReleaseItem, L"EVENT_ACTOR_RELEASE_ITEM", kItemEvent | kCarryEvent},
    {EventFlag::ActorWearItem, L"EVENT_ACTOR_WEAR_ITEM", kItemEvent | kCarryEvent},
    {EventFlag::ActorTakeoffItem, L"EVENT_ACTOR_TAKEOFF_ITEM", kItemEvent | kCarryEvent},
    {EventFlag::EnterWater, L"EV_ACTOR_ENTERWATER", kItemEvent},
    {EventFlag::EnterSlime, L"EV_ACTOR_ENTERSLIME", kItemEvent},
    {EventFlag::EnterLava, L"EV_ACTOR_ENTERLAVA", kItemEvent},
    {EventFlag::TouchJumpPad, L"EV_ACTOR_TOUCHJUMPPAD", kItemEvent},
    {EventFlag::TouchTeleporter, L"EV_ACTOR_TOUCHTELEPORTER", kItemEvent},
    // The engine raises no cluster portal event of its own, so nothing raises it again.
    {EventFlag::TouchClusterPortal, L"EV_ACTOR_TOUCHCLUSTERPORTAL", kActorEvent},
    {EventFlag::EnterGround, L"EV_ACTOR_ENTERGROUND", kItemEvent},
    {EventFlag::LButtonDblClk, L"EVENT_LBUTTONDBLCLK", kClickEvent},
    {EventFlag::LButtonDown, L"EVENT_LBUTTONDOWN", kClickEvent},
    {EventFlag::LButtonUp, L"EVENT_LBUTTONUP", kClickEvent},
    {EventFlag::RButtonDblClk, L"EVENT_RBUTTONDBLCLK", kClickEvent},
    {EventFlag::RButtonDown, L"EVENT_RBUTTONDOWN", kClickEvent},
    {EventFlag::RButtonUp, L"EVENT_RBUTTONUP", kClickEvent},
    {EventFlag::ButtonClicked, L"EVENT_BUTTON_CLICKED", kControlEvent},
    {EventFlag::CheckBoxChanged, L"EVENT_CHECKBOX_CHANGED_STRING", kControlEvent},
    {EventFlag::RadioButtonChanged, L"EVENT_RADIOBUTTON_CHANGED_STRING", kControlEvent},
    {EventFlag::SliderValueChanged, L"EVENT_SLIDER_VALUE_CHANGED_STRING", kControlEvent},
    {EventFlag::ComboBoxSelectionChanged, L"EVENT_COMBOBOX_SELECTION_CHANGED_STRING", kControlEvent},
    {EventFlag::EditBoxString, L"EVENT_EDITBOX_STRING_STRING", kControlEvent},
    {EventFlag::EditBoxChange, L"EVENT_EDITBOX_CHANGE_STRING", kControlEvent},
    {EventFlag::ListBoxItemDblClk, L"EVENT_LISTBOX_ITEM_DBLCLK_STRING", kControlEvent},
    {EventFlag::ListBoxSelection, L"EVENT_LISTBOX_SELECTION_STRING", kControlEvent},
    {EventFlag::ListBoxSelectionEnd, L"EVENT_LISTBOX_SELECTION_END_STRING", kControlEvent},
};

// The row of the flag; nullptr for a name that is none of these.
constexpr const EventFlagRow *FindEventFlag(std::wstring_view name) {
    for (const EventFlagRow &f : kEventFlags)
        if (f.name == name)
            return &f;
    return nullptr;
}

// The flag a word names, matched whole and in its case; None for any other text.
constexpr EventFlag FlagOf(std::wstring_view name) {
    const EventFlagRow *f = FindEventFlag(name);
    return f ? f->flag : EventFlag::None;
}

// The flag's word, ended by a null; "" for None.
constexpr const wchar_t *FlagWord(EventFlag flag) {
    for (const EventFlagRow &f : kEventFlags)
        if (f.flag == flag)
            return f.name.data();
    return L"";
}

// Whether the flag has any of the traits; false for a name that is none of these.
constexpr bool FlagHas(std::wstring_view name, std::uint32_t traits) {
    const EventFlagRow *f = FindEventFlag(name);
    return f && f->Has(traits);
}

} // namespace sc::vocab
