// The action methods of event scripts: every Method name with what it does, read by the engine
// (which item it searches, how it runs) and by the editor (which targets offer it, what it takes).
#pragma once

#include <cstdint>
#include <string_view>

namespace sc::vocab {

// What a method does, as bits of ActionMethod::traits.
enum MethodTrait : std::uint32_t {
    kSearched = 1u << 0, // its target item is looked up among the space's items
    kCurrentCharacter =
        1u << 1,          // acts on the current character when the host names no node; takes "All Species"
    kTransform = 1u << 2, // sets or changes an item's position, rotation or size
    kLoad = 1u << 3,      // loads an item
    kDelete = 1u << 4,    // deletes the item the author names
    kWalk = 1u << 5,
    kTurn = 1u << 6,
    kJump = 1u << 7,
    kJumpUp = 1u << 8,     // a jump upwards (the other jump goes down)
    kAttribute = 1u << 9,  // sets or changes an attribute
    kOnSuccess = 1u << 10, // an attribute change that waits for the success conditions
    kCarry = 1u << 11,     // gets, releases, wears or takes off a carried item
};

// The targets whose command lists offer a method, as bits of ActionMethod::offeredFor; bit N is the
// editor's command table N.
enum MethodTarget : std::uint8_t {
    kForApp = 1u << 0,
    kForCharacter = 1u << 1,
    kForNPC = 1u << 2,
    kForObject = 1u << 3,
    kForDialog = 1u << 4,
    kForCtrl = 1u << 5,
    kForActor = kForCharacter | kForNPC,
    kForItem = kForCharacter | kForNPC | kForObject,
};

// The triple of the host's node a method takes when the editor answers with a selected item.
enum class MethodAxis : std::uint8_t { None, Position, Rotation, Size };

// The engine's handler of a method; None for the methods it carries out outside the table (item
// visibility, dialogs, controls, attributes, space loading).
enum class MethodRunner : std::uint8_t {
    None,
    ItemAnimation,
    LightMap,
    VolumeLight,
    MiniMe,
    ToggleMyself,
    ToggleFullscreen,
    SoundVolume,
    LoadMovie,
    LoadItem,
    ActorLoad,
    DeleteItem,
    AttributeOnSuccess,
    ExitApplication,
    FrameTime,
    Transform,
    Move,
    Attack,
    Defense,
    Carry,
};

struct ActionMethod {
    std::wstring_view name;
    std::uint32_t traits;
    std::uint8_t offeredFor;
    MethodAxis axis;
    MethodRunner runner;

    constexpr bool Has(std::uint32_t trait) const { return (traits & trait) != 0; }
    constexpr bool OfferedFor(std::uint8_t targets) const { return (offeredFor & targets) != 0; }
    // The methods of items take the host's current explorer node as their parameter.
    constexpr bool TakesCurrentNode() const { return OfferedFor(kForItem); }
};

// The rows in the order the editor offers them: each target's command list is the rows offered
// for it, in this order.
inline constexpr ActionMethod kActionMethods[] = {
    {L"LoadItem", kLoad, kForItem, MethodAxis::None, MethodRunner::LoadItem},
    {L"DeleteItem", kDelete, kForItem, MethodAxis::None, MethodRunner::DeleteItem},
    {L"ShowItem", kSearched, kForItem, MethodAxis::None, MethodRunner::None},
    {L"HideItem", kSearched, kForItem, MethodAxis::None, MethodRunner::None},
    {L"SetItemPos", kSearched | kTransform, kForItem, MethodAxis::Position, MethodRunner::Transform},
    {L"ChangeItemPos", kSearched | kTransform, kForItem, MethodAxis::Position, MethodRunner::Transform},
    {L"SetItemRotate", kSearched | kTransform, kForItem, MethodAxis::Rotation, MethodRunner::Transform},
    {L"ChangeItemRotate", kSearched | kTransform, kForItem, MethodAxis::Rotation, MethodRunner::Transform},
    {L"SetItemSize", kSearched | kTransform, kForItem, MethodAxis::Size, MethodRunner::Transform},
    {L"ChangeItemSize", kSearched | kTransform, kForItem, MethodAxis::Size, MethodRunner::Transform},
    {L"LoadItemAnimation", kSearched, kForApp | kForItem, MethodAxis::None, MethodRunner::ItemAnimation},
    {L"LoadIMovie", 0, kForApp, MethodAxis::None, MethodRunner::LoadMovie},
    {L"SetLightMapOn", 0, kForApp, MethodAxis::None, MethodRunner::LightMap},
    {L"SetLightMapOff", 0, kForApp, MethodAxis::None, MethodRunner::LightMap},
    {L"ToggleLightMap", 0, kForApp, MethodAxis::None, MethodRunner::LightMap},
    {L"LoadSpace", 0, kForApp, MethodAxis::None, MethodRunner::None},
    {L"ActorLoad", kLoad, kForActor, MethodAxis::None, MethodRunner::ActorLoad},
    {L"ActorDelete", kDelete | kCurrentCharacter, kForActor, MethodAxis::None, MethodRunner::DeleteItem},
    {L"ActorTurnLeft", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation, MethodRunner::Move},
    {L"ActorTurnRight", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation, MethodRunner::Move},
    {L"ActorTurnUp", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation, MethodRunner::Move},
    {L"ActorTurnDown", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation, MethodRunner::Move},
    {L"ActorWalkForward", kCurrentCharacter | kWalk, kForActor, MethodAxis::Position, MethodRunner::Move},
    {L"ActorWalkBack", kCurrentCharacter | kWalk, kForActor, MethodAxis::Position, MethodRunner::Move},
    {L"ActorWalkLeft", kCurrentCharacter | kWalk, kForActor, MethodAxis::Position, MethodRunner::Move},
    {L"ActorWalkRight", kCurrentCharacter | kWalk, kForActor, MethodAxis::Position, MethodRunner::Move},
    {L"ActorJumpUp", kCurrentCharacter | kJump | kJumpUp, kForActor, MethodAxis::Position,
     MethodRunner::Move},
    {L"ActorJumpDown", kCurrentCharacter | kJump, kForActor, MethodAxis::Position, MethodRunner::Move},
    {L"SetAttribute", kSearched | kCurrentCharacter | kAttribute, kForApp | kForItem, MethodAxis::None,
     MethodRunner::None},
    {L"ChangeAttribute", kSearched | kCurrentCharacter | kAttribute, kForApp | kForItem, MethodAxis::None,
     MethodRunner::None},
    {L"ToggleFullscreen", 0, kForApp, MethodAxis::None, MethodRunner::ToggleFullscreen},
    {L"SetSoundVolume", 0, kForApp, MethodAxis::None, MethodRunner::SoundVolume},
    {L"ShowMiniMe", 0, kForApp, MethodAxis::None, MethodRunner::MiniMe},
    {L"HideMiniMe", 0, kForApp, MethodAxis::None, MethodRunner::MiniMe},
    {L"ToggleMiniMe", 0, kForApp, MethodAxis::None, MethodRunner::MiniMe},
    {L"ToggleMyself", 0, kForApp, MethodAxis::None, MethodRunner::ToggleMyself},
    {L"ExitApplication", 0, kForApp, MethodAxis::None, MethodRunner::ExitApplication},
    {L"ShowFrameTime", 0, kForApp, MethodAxis::None, MethodRunner::FrameTime},
    {L"HideFrameTime", 0, kForApp, MethodAxis::None, MethodRunner::FrameTime},
    {L"SetVolumeLightOn", 0, kForApp, MethodAxis::None, MethodRunner::VolumeLight},
    {L"SetVolumeLightOff", 0, kForApp, MethodAxis::None, MethodRunner::VolumeLight},
    {L"ToggleVolumeLight", 0, kForApp, MethodAxis::None, MethodRunner::VolumeLight},
    {L"SetAttributeOnSucess", kSearched | kCurrentCharacter | kAttribute | kOnSuccess, kForItem,
     MethodAxis::None, MethodRunner::AttributeOnSuccess},
    {L"ChangeAttributeOnSucess", kSearched | kCurrentCharacter | kAttribute | kOnSuccess, kForItem,
     MethodAxis::None, MethodRunner::AttributeOnSuccess},
    {L"DoAttack", kSearched | kCurrentCharacter, kForActor, MethodAxis::None, MethodRunner::Attack},
    {L"DoDefense", kSearched | kCurrentCharacter, kForActor, MethodAxis::None, MethodRunner::Defense},
    {L"ActorGetItem", kSearched | kCarry, kForObject, MethodAxis::None, MethodRunner::Carry},
    {L"ActorReleaseItem", kSearched | kCarry, kForObject, MethodAxis::None, MethodRunner::Carry},
    {L"ActorWearItem", kSearched | kCarry, kForObject, MethodAxis::None, MethodRunner::Carry},
    {L"ActorTakeoffItem", kSearched | kCarry, kForObject, MethodAxis::None, MethodRunner::Carry},
    {L"ShowDialog", 0, kForDialog, MethodAxis::None, MethodRunner::None},
    {L"HideDialog", 0, kForDialog, MethodAxis::None, MethodRunner::None},
    {L"ShowCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"HideCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"EnableCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"DisableCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"EditCaption", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"SetStatus", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"SetImageInfo", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"AddData", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"RemoveCell", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"SetCurrentCell", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"SetVariableData", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {L"ResetContents", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    // The engine's own methods, which the editor does not offer.
    {L"SystemDeleteItem", 0, 0, MethodAxis::None, MethodRunner::DeleteItem},
    {L"DeleteDialog", 0, 0, MethodAxis::None, MethodRunner::None},
    {L"DeleteCtrl", 0, 0, MethodAxis::None, MethodRunner::None},
};

// The row of the method; nullptr for a name that is none.
constexpr const ActionMethod *FindActionMethod(std::wstring_view name) {
    for (const ActionMethod &m : kActionMethods)
        if (m.name == name)
            return &m;
    return nullptr;
}

// Whether the method has any of the traits; false for a name that is no method.
constexpr bool MethodHas(std::wstring_view name, std::uint32_t traits) {
    const ActionMethod *m = FindActionMethod(name);
    return m && m->Has(traits);
}

constexpr MethodAxis AxisOf(std::wstring_view name) {
    const ActionMethod *m = FindActionMethod(name);
    return m ? m->axis : MethodAxis::None;
}

constexpr MethodRunner RunnerOf(std::wstring_view name) {
    const ActionMethod *m = FindActionMethod(name);
    return m ? m->runner : MethodRunner::None;
}

} // namespace sc::vocab
