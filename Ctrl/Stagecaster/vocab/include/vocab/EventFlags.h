// The event flags of event scripts that the engine and the editor both sort: each Flag name with
// what kind of event it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace sc::vocab {

// What an event is, as bits of EventFlag::traits.
enum EventTrait : std::uint32_t {
    kActorEvent = 1u << 0,  // raised for one item, and so kept with that item's species
    kReraised = 1u << 1,    // raised again when its action's item is not found
    kCarryEvent = 1u << 2,  // a carried item got, released, worn or taken off
    kMoveEvent = 1u << 3,   // a walk, turn or jump the engine replays on the event's own item
    kPlaceEvent = 1u << 4,  // a walk or jump from elsewhere that first places its item
    kMouseMove = 1u << 5,   // a pointer move or wheel turn
    kGlobalEvent = 1u << 6, // raised for the whole space, not for an item
};

struct EventFlag {
    std::wstring_view name;
    std::uint32_t traits;

    constexpr bool Has(std::uint32_t trait) const { return (traits & trait) != 0; }
};

inline constexpr std::uint32_t kItemEvent = kActorEvent | kReraised;

inline constexpr EventFlag kEventFlags[] = {
    {L"ON_START", kGlobalEvent},
    {L"ON_KEYDOWN", kGlobalEvent},
    {L"ON_MOUSEMOVE_LEFT", kGlobalEvent | kMouseMove},
    {L"ON_MOUSEMOVE_RIGHT", kGlobalEvent | kMouseMove},
    {L"ON_MOUSEMOVE_UP", kGlobalEvent | kMouseMove},
    {L"ON_MOUSEMOVE_DOWN", kGlobalEvent | kMouseMove},
    {L"ON_MOUSEMOVE_WHEEL_UP", kGlobalEvent | kMouseMove},
    {L"ON_MOUSEMOVE_WHEEL_DOWN", kGlobalEvent | kMouseMove},
    {L"EVENT_ACTOR_IDLETIME", kItemEvent},
    {L"EVENT_ACTOR_LOAD", kItemEvent},
    {L"EVENT_ACTOR_DELETE", kItemEvent},
    {L"EVENT_ACTOR_WALK_FOWARD", kItemEvent | kMoveEvent | kPlaceEvent},
    {L"EVENT_ACTOR_WALK_BACK", kItemEvent | kMoveEvent | kPlaceEvent},
    {L"EVENT_ACTOR_JUMP_UP", kItemEvent | kMoveEvent | kPlaceEvent},
    {L"EVENT_ACTOR_JUMP_DOWN", kItemEvent | kMoveEvent | kPlaceEvent},
    {L"EVENT_ACTOR_TURN_RIGHT", kItemEvent | kMoveEvent},
    {L"EVENT_ACTOR_TURN_LEFT", kItemEvent | kMoveEvent},
    {L"EVENT_ACTOR_TURN_UP", kItemEvent | kMoveEvent},
    {L"EVENT_ACTOR_TURN_DOWN", kItemEvent | kMoveEvent},
    {L"EVENT_SET_ATTR", kItemEvent},
    {L"EVENT_SENSOR_RADIUS", kItemEvent},
    {L"EVENT_COLLISION", kItemEvent},
    {L"EVENT_MAP_COLLISION", kItemEvent},
    {L"EVENT_DEFINE", kItemEvent},
    {L"EVENT_SHOW", kItemEvent},
    {L"EVENT_HIDE", kItemEvent},
    {L"EVENT_ATTACK", kItemEvent},
    {L"EVENT_DEFENSE", kItemEvent},
    {L"EVENT_ACTOR_GET_ITEM", kItemEvent | kCarryEvent},
    {L"EVENT_ACTOR_RELEASE_ITEM", kItemEvent | kCarryEvent},
    {L"EVENT_ACTOR_WEAR_ITEM", kItemEvent | kCarryEvent},
    {L"EVENT_ACTOR_TAKEOFF_ITEM", kItemEvent | kCarryEvent},
    {L"EV_ACTOR_ENTERWATER", kItemEvent},
    {L"EV_ACTOR_ENTERSLIME", kItemEvent},
    {L"EV_ACTOR_ENTERLAVA", kItemEvent},
    {L"EV_ACTOR_TOUCHJUMPPAD", kItemEvent},
    {L"EV_ACTOR_TOUCHTELEPORTER", kItemEvent},
    // The engine raises no cluster portal event of its own, so nothing raises it again.
    {L"EV_ACTOR_TOUCHCLUSTERPORTAL", kActorEvent},
    {L"EV_ACTOR_ENTERGROUND", kItemEvent},
};

// The row of the flag; nullptr for a name that is none of these.
constexpr const EventFlag *FindEventFlag(std::wstring_view name) {
    for (const EventFlag &f : kEventFlags)
        if (f.name == name)
            return &f;
    return nullptr;
}

// Whether the flag has any of the traits; false for a name that is none of these.
constexpr bool FlagHas(std::wstring_view name, std::uint32_t traits) {
    const EventFlag *f = FindEventFlag(name);
    return f && f->Has(traits);
}

} // namespace sc::vocab
