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

// One value per method, in the order of the rows.
enum class Method : int {
    None = -1,
    LoadItem,
    DeleteItem,
    ShowItem,
    HideItem,
    SetItemPos,
    ChangeItemPos,
    SetItemRotate,
    ChangeItemRotate,
    SetItemSize,
    ChangeItemSize,
    LoadItemAnimation,
    LoadIMovie,
    SetLightMapOn,
    SetLightMapOff,
    ToggleLightMap,
    LoadSpace,
    ActorLoad,
    ActorDelete,
    ActorTurnLeft,
    ActorTurnRight,
    ActorTurnUp,
    ActorTurnDown,
    ActorWalkForward,
    ActorWalkBack,
    ActorWalkLeft,
    ActorWalkRight,
    ActorJumpUp,
    ActorJumpDown,
    SetAttribute,
    ChangeAttribute,
    ToggleFullscreen,
    SetSoundVolume,
    ShowMiniMe,
    HideMiniMe,
    ToggleMiniMe,
    ToggleMyself,
    ExitApplication,
    ShowFrameTime,
    HideFrameTime,
    SetVolumeLightOn,
    SetVolumeLightOff,
    ToggleVolumeLight,
    SetAttributeOnSucess,
    ChangeAttributeOnSucess,
    DoAttack,
    DoDefense,
    ActorGetItem,
    ActorReleaseItem,
    ActorWearItem,
    ActorTakeoffItem,
    ShowDialog,
    HideDialog,
    ShowCtrl,
    HideCtrl,
    EnableCtrl,
    DisableCtrl,
    EditCaption,
    SetStatus,
    SetImageInfo,
    AddData,
    RemoveCell,
    SetCurrentCell,
    SetVariableData,
    ResetContents,
    SystemDeleteItem,
    DeleteDialog,
    DeleteCtrl,
};

struct ActionMethod {
    Method method;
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
    {Method::LoadItem, L"LoadItem", kLoad, kForItem, MethodAxis::None, MethodRunner::LoadItem},
    {Method::DeleteItem, L"DeleteItem", kDelete, kForItem, MethodAxis::None, MethodRunner::DeleteItem},
    {Method::ShowItem, L"ShowItem", kSearched, kForItem, MethodAxis::None, MethodRunner::None},
    {Method::HideItem, L"HideItem", kSearched, kForItem, MethodAxis::None, MethodRunner::None},
    {Method::SetItemPos, L"SetItemPos", kSearched | kTransform, kForItem, MethodAxis::Position,
     MethodRunner::Transform},
    {Method::ChangeItemPos, L"ChangeItemPos", kSearched | kTransform, kForItem, MethodAxis::Position,
     MethodRunner::Transform},
    {Method::SetItemRotate, L"SetItemRotate", kSearched | kTransform, kForItem, MethodAxis::Rotation,
     MethodRunner::Transform},
    {Method::ChangeItemRotate, L"ChangeItemRotate", kSearched | kTransform, kForItem, MethodAxis::Rotation,
     MethodRunner::Transform},
    {Method::SetItemSize, L"SetItemSize", kSearched | kTransform, kForItem, MethodAxis::Size,
     MethodRunner::Transform},
    {Method::ChangeItemSize, L"ChangeItemSize", kSearched | kTransform, kForItem, MethodAxis::Size,
     MethodRunner::Transform},
    {Method::LoadItemAnimation, L"LoadItemAnimation", kSearched, kForApp | kForItem, MethodAxis::None,
     MethodRunner::ItemAnimation},
    {Method::LoadIMovie, L"LoadIMovie", 0, kForApp, MethodAxis::None, MethodRunner::LoadMovie},
    {Method::SetLightMapOn, L"SetLightMapOn", 0, kForApp, MethodAxis::None, MethodRunner::LightMap},
    {Method::SetLightMapOff, L"SetLightMapOff", 0, kForApp, MethodAxis::None, MethodRunner::LightMap},
    {Method::ToggleLightMap, L"ToggleLightMap", 0, kForApp, MethodAxis::None, MethodRunner::LightMap},
    {Method::LoadSpace, L"LoadSpace", 0, kForApp, MethodAxis::None, MethodRunner::None},
    {Method::ActorLoad, L"ActorLoad", kLoad, kForActor, MethodAxis::None, MethodRunner::ActorLoad},
    {Method::ActorDelete, L"ActorDelete", kDelete | kCurrentCharacter, kForActor, MethodAxis::None,
     MethodRunner::DeleteItem},
    {Method::ActorTurnLeft, L"ActorTurnLeft", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation,
     MethodRunner::Move},
    {Method::ActorTurnRight, L"ActorTurnRight", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation,
     MethodRunner::Move},
    {Method::ActorTurnUp, L"ActorTurnUp", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation,
     MethodRunner::Move},
    {Method::ActorTurnDown, L"ActorTurnDown", kCurrentCharacter | kTurn, kForActor, MethodAxis::Rotation,
     MethodRunner::Move},
    {Method::ActorWalkForward, L"ActorWalkForward", kCurrentCharacter | kWalk, kForActor,
     MethodAxis::Position, MethodRunner::Move},
    {Method::ActorWalkBack, L"ActorWalkBack", kCurrentCharacter | kWalk, kForActor, MethodAxis::Position,
     MethodRunner::Move},
    {Method::ActorWalkLeft, L"ActorWalkLeft", kCurrentCharacter | kWalk, kForActor, MethodAxis::Position,
     MethodRunner::Move},
    {Method::ActorWalkRight, L"ActorWalkRight", kCurrentCharacter | kWalk, kForActor, MethodAxis::Position,
     MethodRunner::Move},
    {Method::ActorJumpUp, L"ActorJumpUp", kCurrentCharacter | kJump | kJumpUp, kForActor,
     MethodAxis::Position, MethodRunner::Move},
    {Method::ActorJumpDown, L"ActorJumpDown", kCurrentCharacter | kJump, kForActor, MethodAxis::Position,
     MethodRunner::Move},
    {Method::SetAttribute, L"SetAttribute", kSearched | kCurrentCharacter | kAttribute, kForApp | kForItem,
     MethodAxis::None, MethodRunner::None},
    {Method::ChangeAttribute, L"ChangeAttribute", kSearched | kCurrentCharacter | kAttribute,
     kForApp | kForItem, MethodAxis::None, MethodRunner::None},
    {Method::ToggleFullscreen, L"ToggleFullscreen", 0, kForApp, MethodAxis::None,
     MethodRunner::ToggleFullscreen},
    {Method::SetSoundVolume, L"SetSoundVolume", 0, kForApp, MethodAxis::None, MethodRunner::SoundVolume},
    {Method::ShowMiniMe, L"ShowMiniMe", 0, kForApp, MethodAxis::None, MethodRunner::MiniMe},
    {Method::HideMiniMe, L"HideMiniMe", 0, kForApp, MethodAxis::None, MethodRunner::MiniMe},
    {Method::ToggleMiniMe, L"ToggleMiniMe", 0, kForApp, MethodAxis::None, MethodRunner::MiniMe},
    {Method::ToggleMyself, L"ToggleMyself", 0, kForApp, MethodAxis::None, MethodRunner::ToggleMyself},
    {Method::ExitApplication, L"ExitApplication", 0, kForApp, MethodAxis::None,
     MethodRunner::ExitApplication},
    {Method::ShowFrameTime, L"ShowFrameTime", 0, kForApp, MethodAxis::None, MethodRunner::FrameTime},
    {Method::HideFrameTime, L"HideFrameTime", 0, kForApp, MethodAxis::None, MethodRunner::FrameTime},
    {Method::SetVolumeLightOn, L"SetVolumeLightOn", 0, kForApp, MethodAxis::None, MethodRunner::VolumeLight},
    {Method::SetVolumeLightOff, L"SetVolumeLightOff", 0, kForApp, MethodAxis::None,
     MethodRunner::VolumeLight},
    {Method::ToggleVolumeLight, L"ToggleVolumeLight", 0, kForApp, MethodAxis::None,
     MethodRunner::VolumeLight},
    {Method::SetAttributeOnSucess, L"SetAttributeOnSucess",
     kSearched | kCurrentCharacter | kAttribute | kOnSuccess, kForItem, MethodAxis::None,
     MethodRunner::AttributeOnSuccess},
    {Method::ChangeAttributeOnSucess, L"ChangeAttributeOnSucess",
     kSearched | kCurrentCharacter | kAttribute | kOnSuccess, kForItem, MethodAxis::None,
     MethodRunner::AttributeOnSuccess},
    {Method::DoAttack, L"DoAttack", kSearched | kCurrentCharacter, kForActor, MethodAxis::None,
     MethodRunner::Attack},
    {Method::DoDefense, L"DoDefense", kSearched | kCurrentCharacter, kForActor, MethodAxis::None,
     MethodRunner::Defense},
    {Method::ActorGetItem, L"ActorGetItem", kSearched | kCarry, kForObject, MethodAxis::None,
     MethodRunner::Carry},
    {Method::ActorReleaseItem, L"ActorReleaseItem", kSearched | kCarry, kForObject, MethodAxis::None,
     MethodRunner::Carry},
    {Method::ActorWearItem, L"ActorWearItem", kSearched | kCarry, kForObject, MethodAxis::None,
     MethodRunner::Carry},
    {Method::ActorTakeoffItem, L"ActorTakeoffItem", kSearched | kCarry, kForObject, MethodAxis::None,
     MethodRunner::Carry},
    {Method::ShowDialog, L"ShowDialog", 0, kForDialog, MethodAxis::None, MethodRunner::None},
    {Method::HideDialog, L"HideDialog", 0, kForDialog, MethodAxis::None, MethodRunner::None},
    {Method::ShowCtrl, L"ShowCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::HideCtrl, L"HideCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::EnableCtrl, L"EnableCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::DisableCtrl, L"DisableCtrl", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::EditCaption, L"EditCaption", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::SetStatus, L"SetStatus", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::SetImageInfo, L"SetImageInfo", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::AddData, L"AddData", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::RemoveCell, L"RemoveCell", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::SetCurrentCell, L"SetCurrentCell", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::SetVariableData, L"SetVariableData", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    {Method::ResetContents, L"ResetContents", 0, kForCtrl, MethodAxis::None, MethodRunner::None},
    // The engine's own methods, which the editor does not offer.
    {Method::SystemDeleteItem, L"SystemDeleteItem", 0, 0, MethodAxis::None, MethodRunner::DeleteItem},
    {Method::DeleteDialog, L"DeleteDialog", 0, 0, MethodAxis::None, MethodRunner::None},
    {Method::DeleteCtrl, L"DeleteCtrl", 0, 0, MethodAxis::None, MethodRunner::None},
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

// The method a name names, matched whole and in its case; None for any other text.
constexpr Method MethodOf(std::wstring_view name) {
    const ActionMethod *m = FindActionMethod(name);
    return m ? m->method : Method::None;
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
