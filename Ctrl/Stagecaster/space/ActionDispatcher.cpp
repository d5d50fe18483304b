// The action dispatcher: runs the actions of one running event in order, resolving each action's
// target item and parameter record, testing the start conditions, asking the host for its current
// explorer node where an action needs it, and carrying out the action through the method table.
//
// Several actions send messages to the host, which may answer synchronously (ResetView) and so
// run a nested frame inside the call; after such a send the dispatcher checks that its definition
// and its entry still exist before it touches them again.
#include "base/crt.h"
#include "vocab/ParamSources.h"
#include "base/files.h"
#include "base/path.h"
#include "base/strings.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/SpaceDialog.h"
#include "d3dx/d3dx9.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"
#include "framework/framework.h"
#include "vocab/ActionMethods.h"
#include "vocab/EventFlags.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

using sc::vocab::Method;
using sc::vocab::MethodOf;

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

using namespace std::string_view_literals;

namespace {

bool MethodIs(const std::wstring &m, std::uint32_t traits) {
    return sc::vocab::MethodHas(m, traits);
}

bool FlagIs(const std::wstring &f, std::uint32_t traits) {
    return sc::vocab::FlagHas(f, traits);
}

template <class Array> INT_PTR FindPointer(const Array &array, const void *element) {
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        if (array[i] == element)
            return i;
    return -1;
}

// The first item of the kind that is a SpaceItem with that Id and is shown (hidden ones count too
// when `hiddenToo`).
CSS_ObjectItem *FindTargetItem(CSI_DispatchOwner &space, ItemKind kind, int id, bool hiddenToo) {
    CPtrArray &items = space.ItemArray(kind);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
        if (item->SpaceItem && item->Id == id && (hiddenToo || item->Show))
            return item;
    }
    return nullptr;
}

// Reads a space script from the style's Lib folder: little-endian UTF-16 text. False for an
// empty name, a name that leaves the folder, or a file that cannot be read.
bool ReadLibScript(const std::wstring &style, const std::wstring &name, std::wstring &text) {
    if (name.empty() || !sc::IsContainedRelativePath(name) || !CSS_Space::IsStyleAliasContained(style))
        return false;
    std::wstring path = L"Resource\\" + style + L"\\Lib\\" + name;
    if (sc::PathExists(path) && !sc::IsPathInside(path, L"Resource\\" + style))
        return false;
    // A script too long for the space is not read at all, so LoadSpace leaves the space as it is.
    std::string bytes;
    if (!sc::ReadRegularFile(path, bytes, static_cast<size_t>(kMaxScriptCharacters) * 2 + 1))
        return false;
    std::u16string units((bytes.size() + 1) / 2, u'\0');
    if (!bytes.empty())
        std::memcpy(units.data(), bytes.data(), bytes.size());
    if (!units.empty() && units[0] == u'\xFEFF')
        units.erase(0, 1);
    // The text ends at its first terminator, as a zero-filled buffer read as a string would.
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    text = sc::Utf16ToWide(units);
    return true;
}

// What the dispatcher does after an action step: go on with the next action without the
// after-action step, go on with it, or end the call.
enum class Next { Skip, Done, Return };

// `owner` is all the actions reach of the space.
struct ActionContext {
    CSI_EventManager &manager;
    CSI_DispatchOwner &owner;
    SpaceEvent *definition;
    uint64_t serial;
    RunningEvent *entry;
    uint32_t mark;
    CSS_EventAnimation *action;
    Method method; // the action's method, resolved once from its name
    int index;
    int target; // the target id
    CSS_ObjectItem *acting;
    const CtrlDataRow *param; // the parameter record, or null
    DispatchResult &result; // the call's result: its flags and link request

    // After a message to the host: both the definition and the entry are still those of this call.
    bool StillOurs() const {
        const CPtrArray &definitions = owner.EventDefinitions();
        INT_PTR d = FindPointer(definitions, definition);
        if (d < 0 || static_cast<SpaceEvent *>(definitions[d])->Serial != serial)
            return false;
        return FindPointer(manager.ActiveEvents, entry) >= 0 && entry->BusyMark == mark;
    }
};

// The method table: the actions carried out inline, by Method.
Next LightMap(ActionContext &c) {
    c.owner.SetLightMap(c.method == Method::SetLightMapOn    ? true
                        : c.method == Method::SetLightMapOff ? false
                                                             : !c.owner.LightMapOn());
    return Next::Done;
}

Next VolumeLight(ActionContext &c) {
    c.owner.SetVolumeLight(c.method == Method::SetVolumeLightOn    ? true
                           : c.method == Method::SetVolumeLightOff ? false
                                                                   : !c.owner.VolumeLightOn());
    return Next::Done;
}

Next MiniMe(ActionContext &c) {
    c.owner.ShowMiniMe(c.method == Method::ShowMiniMe   ? true
                       : c.method == Method::HideMiniMe ? false
                                                        : !c.owner.MiniMeShown());
    return Next::Done;
}

Next ToggleMyself(ActionContext &c) {
    c.owner.ToggleMyself();
    return Next::Done;
}

Next ToggleFullscreen(ActionContext &c) {
    c.owner.ToggleFullScreen();
    return Next::Done;
}

Next SoundVolume(ActionContext &c) {
    c.owner.SetSoundVolume(_wtoi(c.action->MainParam.c_str()));
    return Next::Done;
}

// "LoadIMovie": the frame pump pauses the space, opens the movie and waits for its end.
Next LoadMovie(ActionContext &c) {
    if (c.action->MediaUrl.empty() || FWIsRenderingPaused() || FWIsTimePaused())
        return Next::Done;
    c.owner.SuspendForMovie(c.action->MediaUrl);
    return Next::Done;
}

Next AttributeOnSuccess(ActionContext &c) {
    c.owner.ReportEventEnd(c.definition, c.action, c.entry->SourceId, c.acting);
    if (!c.StillOurs()) {
        // The host's answer replaced what this call was running: nothing of it may be touched.
        c.result.Stop = true;
        c.result.Continue = false;
        c.result.NextSub = false;
        return Next::Return;
    }
    return Next::Done;
}

Next ExitApplication(ActionContext &c) {
    c.result.Stop = true;
    c.owner.SendExitApplication();
    return Next::Return;
}

Next FrameTime(ActionContext &c) {
    c.owner.SetFrameTimeShown(c.method == Method::ShowFrameTime);
    return Next::Done;
}

// "ShowItem" and "HideItem" on an item kind.
void ShowItemAction(ActionContext &c) {
    const CSS_EventAnimation &a = *c.action;
    if ((c.method == Method::ShowItem || c.method == Method::HideItem) &&
        sc::vocab::IsActorKind(a.TargetStyle.Kind()))
        c.owner.ShowItem(c.param, c.target, a.TargetStyle.Kind(), c.method == Method::ShowItem, true);
}

// "LoadItemAnimation": the item's bone animation (or the generated move of a move event), then
// its object animation, sound, particle effect and texture animation; an item that still moves
// makes the event wait.
Next ItemAnimationAction(ActionContext &c) {
    CSI_DispatchOwner &s = c.owner;
    SpaceEvent &d = *c.definition;
    RunningEvent &r = *c.entry;
    const CSS_EventAnimation &a = *c.action;
    EventLinkRequest &link = c.result.Link;
    const int t = c.target;
    const bool moveCase = c.index == 0 && FlagIs(d.Flag, sc::vocab::kMoveEvent);
    const bool selfLinked = d.Id == d.LinkEvent;
    if (a.TargetStyle.Kind() == ItemKind::Back) {
        s.ShowItem(nullptr, t, ItemKind::Back, true, true);
        s.PlaySound(ItemKind::Back, t, a.MediaUrl);
        if (!moveCase) {
            s.LoadItemParticle(t, L"Back", a.ParticleUrl);
            s.LoadItemTextureAnimation(t, L"Back", a.TextureAnimation);
        }
        if (!selfLinked) {
            link.RenderItem = s.FirstRenderItemOfKind(L"Back");
            link.Kind = L"Back";
            link.EventId = d.Id;
            link.SubId = d.SubId;
            link.AnimationId = 0;
        }
    }
    if (s.IsItemMoving(a.TargetStyle.Word(), t)) {
        // The event comes back at this action once the item stands still.
        c.result.Stop = true;
        auto *copy = CopyRunningEvent(c.entry, new RunningEvent);
        copy->Elapsed = 500.0f;
        copy->TargetNode = t;
        copy->AnimationIndex = c.index;
        c.manager.AddTimed(copy);
        return Next::Return;
    }
    sc::vocab::ItemKindText kind = a.TargetStyle;
    int keyCount = 0, duration = 0;
    const bool loaded = s.LoadItemAnimation(&d, t, &a, c.param, kind, keyCount, duration);
    if (!c.StillOurs()) {
        // Finishing the item's previous event went through the host, which replaced this one.
        c.result.Stop = true;
        c.result.Continue = false;
        c.result.NextSub = false;
        return Next::Return;
    }
    const EventFlag flag = FlagOf(d.Flag);
    if (flag != EventFlag::Defense && flag != EventFlag::Attack)
        s.ShowItem(c.param, t, kind.Kind(), true, false);
    if (loaded) {
        if (moveCase) {
            keyCount = std::max(keyCount, 1);
            if (!s.IsItemMoving(kind.Word(), t)) {
                s.BuildItemMove(kind.Word(), t, keyCount, duration, r.HasTransform ? r.Transform : EventTransform{});
            }
        } else {
            s.LoadBoneAnimation(c.param, d.Id, d.SubId, t, &a);
        }
        s.PlaySound(a.TargetStyle.Kind(), t, a.MediaUrl);
    }
    const CSS_CharacterItem *current = s.CurrentCharacterItem();
    const bool currentCharacter = kind.Is(ItemKind::Character) && current &&
                                  static_cast<const CSS_ObjectItem *>(current)->Id == t;
    if (!currentCharacter) {
        s.LoadItemParticle(t, kind.Word(), a.ParticleUrl);
        s.LoadItemTextureAnimation(t, kind.Word(), a.TextureAnimation);
    }
    if (!loaded && s.IsPlaying()) {
        CSS_ObjectItem *acting = c.acting;
        const bool actingShown = acting && acting->Show && acting->SpaceItem;
        if (actingShown && FlagOf(d.Flag) == EventFlag::ActorLoad)
            s.RaiseItemEvent(L"EVENT_ACTOR_IDLETIME", a.TargetStyle, acting->Species, t);
        if (!selfLinked && c.StillOurs()) {
            ItemKind sourceKind;
            link.RenderItem = r.SourceId > 0 && ActorKindOf(r.SourceType, sourceKind)
                                  ? s.FindRenderItem(r.SourceId, r.SourceType.Word())
                                  : nullptr;
            link.EventId = -1;
            link.SubId = -1;
            if (!acting || actingShown) {
                // Nothing plays: the event goes on with its link at once.
                link.Kind = kind.Word();
                link.EventId = d.Id;
                link.SubId = d.SubId;
                link.AnimationId = 0;
                c.result.Continue = true;
                return Next::Return;
            }
        }
    }
    return Next::Done;
}

// "LoadItem": the Back map, or an item (none while a current character exists, for a Character).
Next LoadItemAction(ActionContext &c) {
    CSI_DispatchOwner &s = c.owner;
    const CSS_EventAnimation &a = *c.action;
    if (a.TargetStyle.Kind() == ItemKind::Back) {
        s.LoadBackMap(a.TargetId, false);
        return Next::Done;
    }
    if (!sc::vocab::IsActorKind(a.TargetStyle.Kind()))
        return Next::Done;
    if (a.TargetStyle.Kind() == ItemKind::Character && s.CurrentCharacterItem())
        return Next::Skip;
    s.LoadItem(c.entry->TargetNode, &a, c.param, false);
    return Next::Done;
}

// A loaded Character becomes the current character.
void MakeCurrentCharacter(CSI_DispatchOwner &s, CSS_CharacterItem *item) {
    if (!item)
        return;
    s.BecomeCurrentCharacter(item);
    if (item->Show && item->SpaceItem && s.IsPlaying())
        s.RaiseItemEvent(L"EVENT_SET_ATTR", sc::vocab::TextOfKind(ItemKind::Character), item->Species,
                         item->Id);
}

// "ActorLoad": a Character that becomes the current character.
Next ActorLoadAction(ActionContext &c) {
    CSI_DispatchOwner &s = c.owner;
    const CSS_EventAnimation &a = *c.action;
    if (a.TargetStyle.Kind() != ItemKind::Character)
        return Next::Done;
    if (s.CurrentCharacterItem())
        return Next::Skip;
    MakeCurrentCharacter(s, s.LoadItem(c.entry->TargetNode, &a, c.param, true));
    return Next::Done;
}

// "DeleteItem", "ActorDelete" and "SystemDeleteItem": the Back map is unloaded; an item is
// deleted (two-phase in play mode) or, for SystemDeleteItem, removed with its species.
Next DeleteItemAction(ActionContext &c) {
    CSI_DispatchOwner &s = c.owner;
    const CSS_EventAnimation &a = *c.action;
    const bool system = c.method == Method::SystemDeleteItem;
    if (a.TargetStyle.Kind() == ItemKind::Back && c.method != Method::ActorDelete) {
        s.UnloadBackMap(a.TargetId);
        return Next::Done;
    }
    const bool aimed = c.method == Method::ActorDelete ? a.TargetStyle.Kind() == ItemKind::Character
                                                       : sc::vocab::IsActorKind(a.TargetStyle.Kind());
    if (!aimed || a.ParentId >= 0)
        return Next::Done;
    const ItemKind kind = c.param ? c.param->TargetType.Kind() : a.TargetStyle.Kind();
    if (const CSS_CharacterItem *current = s.CurrentCharacterItem();
        kind == ItemKind::Character && current && current->Id == c.target)
        s.ForgetCurrentCharacter();
    if (!system) {
        s.DeleteItem(kind, c.target);
        return Next::Done;
    }
    s.RemoveItem(kind, c.target);
    s.DeleteSpecies(kind, c.param ? c.param->SubParam : a.SubParam);
    return Next::Done;
}

// Actor actions: transforms, attributes, combat, carried items, walks, turns and jumps.

// Puts a copy of the running event into the timed queue at this action.
void RequeueAt(ActionContext &c, float elapsed, int targetNode, bool firstEvent) {
    auto *copy = CopyRunningEvent(c.entry, new RunningEvent);
    copy->Elapsed = elapsed;
    copy->TargetNode = targetNode;
    copy->AnimationIndex = c.index;
    if (!firstEvent)
        copy->FirstEvent = 0;
    c.manager.AddTimed(copy);
}

Next TransformAction(ActionContext &c) {
    const std::wstring &style = c.action->TargetStyle.Word();
    if (c.method == Method::SetItemPos || c.method == Method::ChangeItemPos) {
        if (KindOf(style) == ItemKind::Back || IsActorKindWord(style))
            c.owner.SetItemPos(c.param, c.target, c.action, -1);
    } else if (c.method == Method::SetItemRotate || c.method == Method::ChangeItemRotate) {
        if (IsActorKindWord(style))
            c.owner.SetItemRotate(c.param, c.target, c.action, -1);
    } else if (IsActorKindWord(style)) {
        c.owner.SetItemSize(c.param, c.target, c.action);
    }
    return Next::Done;
}

// Walks, turns and jumps: a definition with a start time first waits once more for the current
// character; an item that still moves makes the event wait; then the move is made.
Next MoveAction(ActionContext &c) {
    CSI_DispatchOwner &s = c.owner;
    const SpaceEvent &d = *c.definition;
    RunningEvent &r = *c.entry;
    CSS_EventAnimation &a = *c.action;
    const std::wstring &m = a.Method;
    const bool turn = MethodIs(m, sc::vocab::kTurn), jump = MethodIs(m, sc::vocab::kJump);
    const CSS_CharacterItem *current = s.CurrentCharacterItem();
    if (d.StartTime > 0) {
        if (!s.IsPlaying() || !current || current->Id < 1 || r.EventId < 1)
            return Next::Return;
        if (jump && r.FirstEvent && current->Jumping)
            return Next::Return;
        if (r.TargetNode < 0) {
            RequeueAt(c, 0.0f, current->Id, false);
            return Next::Return;
        }
    }
    if (!s.IsPlaying() || !current)
        return Next::Done;
    const ItemKind target = a.TargetStyle.Kind();
    const bool actorTarget = target == ItemKind::Character || target == ItemKind::NPC;
    if (turn && !actorTarget)
        return Next::Done;
    if (s.IsItemMoving(a.TargetStyle.Word(), c.target)) {
        c.result.Stop = true;
        RequeueAt(c, 500.0f, c.target, true);
        return Next::Return;
    }
    const bool mouse = FlagIs(d.Flag, sc::vocab::kMouseMove);
    const int amount = mouse ? r.Delta : -1;
    if (turn || MethodIs(m, sc::vocab::kWalk)) {
        // A pointer move does not turn or walk a character that is still being placed.
        if (actorTarget && !(mouse && s.IsSyncPending())) {
            if (turn)
                s.SetItemRotate(c.param, c.target, &a, amount);
            else
                s.SetItemPos(c.param, c.target, &a, amount);
        }
    } else if (actorTarget) {
        s.SetJumpDirection(MethodIs(m, sc::vocab::kJumpUp));
        bool last = true;
        for (INT_PTR k = c.index + 1; k < d.Animations.GetSize(); ++k)
            if (MethodIs(static_cast<CSS_EventAnimation *>(d.Animations[k])->Method, sc::vocab::kJump))
                last = false;
        if (s.IsCameraBlocked())
            s.ActorJump(c.param, c.target, &a, last);
    }
    r.TargetNode = -1;
    r.ActingItem = nullptr;
    c.acting = nullptr;
    return Next::Done;
}

Next AttackAction(ActionContext &c) {
    if (c.owner.IsPlaying())
        c.owner.ResolveAttack(c.acting, c.definition, c.action);
    return Next::Done;
}

Next DefenseAction(ActionContext &c) {
    if (c.owner.IsPlaying())
        c.owner.DoDefense(c.acting, c.target, c.definition, c.action);
    return Next::Done;
}

Next CarryAction(ActionContext &c) {
    CSI_DispatchOwner &s = c.owner;
    if (!s.IsPlaying())
        return Next::Done;
    if (c.method == Method::ActorGetItem) {
        // The carrier: the sensing item's neighbour, the definition's own actor, or the player.
        CSS_ObjectItem *carrier = s.CurrentCharacterItem();
        const SpaceEvent &d = *c.definition;
        ItemKind kind;
        if (FlagOf(d.Flag) == EventFlag::SensorRadius) {
            carrier =
                ActorKindFromWord(c.entry->SensorType, kind) ? s.FindItem(kind, c.entry->SensorId) : nullptr;
        } else if (const ItemKind source = d.SourceStyle.Kind();
                   source == ItemKind::Character || source == ItemKind::NPC) {
            carrier = s.FindItem(source, c.entry->SourceId);
        }
        s.ActorGetItem(c.target, c.action, c.param, carrier);
    } else if (c.method == Method::ActorReleaseItem) {
        s.ActorReleaseItem(c.target, c.action, c.param);
    } else {
        s.ActorWearItem(c.action, c.target, c.param, c.method == Method::ActorWearItem);
    }
    return Next::Done;
}

using Runner = Next (*)(ActionContext &);

// The handler of a method's runner; nullptr for the methods carried out outside the table.
Runner HandlerOf(sc::vocab::MethodRunner runner) {
    using R = sc::vocab::MethodRunner;
    switch (runner) {
    case R::ItemAnimation:
        return ItemAnimationAction;
    case R::LightMap:
        return LightMap;
    case R::VolumeLight:
        return VolumeLight;
    case R::MiniMe:
        return MiniMe;
    case R::ToggleMyself:
        return ToggleMyself;
    case R::ToggleFullscreen:
        return ToggleFullscreen;
    case R::SoundVolume:
        return SoundVolume;
    case R::LoadMovie:
        return LoadMovie;
    case R::LoadItem:
        return LoadItemAction;
    case R::ActorLoad:
        return ActorLoadAction;
    case R::DeleteItem:
        return DeleteItemAction;
    case R::AttributeOnSuccess:
        return AttributeOnSuccess;
    case R::ExitApplication:
        return ExitApplication;
    case R::FrameTime:
        return FrameTime;
    case R::Transform:
        return TransformAction;
    case R::Move:
        return MoveAction;
    case R::Attack:
        return AttackAction;
    case R::Defense:
        return DefenseAction;
    case R::Carry:
        return CarryAction;
    case R::None:
        break;
    }
    return nullptr;
}

// "LoadSpace": replaces the whole space with a script from the style's Lib folder. A name that
// gives no script leaves the space as it is.
Next LoadSpace(ActionContext &c) {
    CSI_DispatchOwner &owner = c.owner;
    if (owner.AppStartPending())
        return Next::Return;
    std::wstring text;
    if (!ReadLibScript(owner.Style(), c.action->MainParam, text))
        return Next::Done;
    // Replacing frees the definitions and the queues: the entry and its definition are gone.
    if (!owner.ReplaceByAction(text))
        return Next::Done;
    c.result.Reset = true;
    return Next::Return;
}

// Carries out the action's Method, rows tested in order.
Next RunMethod(ActionContext &c, CSS_ObjectItem *source) {
    CSS_EventAnimation &a = *c.action;
    RunningEvent &r = *c.entry;
    ShowItemAction(c);
    if (source && !source->Show && FlagOf(c.definition->Flag) == EventFlag::SensorRadius)
        return Next::Done;
    if (c.method == Method::LoadSpace)
        return LoadSpace(c);
    if ((c.method == Method::HideDialog || c.method == Method::ShowDialog) &&
        a.TargetStyle.Kind() == ItemKind::Dialog) {
        // The dialog's drawing and input follow its Show flag.
        if (SpaceDialog *dialog = c.owner.FindDialog(a.TargetId)) {
            dialog->Show = c.method == Method::ShowDialog ? 1 : 0;
            dialog->Dialog.SetVisible(dialog->Show != 0);
        }
    }
    if (r.HasTransform && c.target == r.TargetNode) {
        // The host placed the item: its transform replaces the action's.
        const EventTransform &t = r.Transform;
        a.TransformX = t.XPosition * c.owner.ScreenXScale();
        a.TransformY = t.YPosition * c.owner.ScreenYScale();
        a.TransformZ = t.ZPosition;
        a.SizeX = t.XSize;
        a.SizeY = t.YSize;
        a.SizeZ = t.ZSize;
        a.RotateX = t.XRotate;
        a.RotateY = t.YRotate;
        a.RotateZ = t.ZRotate;
    }
    if (c.method == Method::DeleteDialog && a.TargetStyle.Kind() == ItemKind::Dialog)
        c.owner.DeleteDialog(a.TargetId);
    if (c.method == Method::SetAttribute || c.method == Method::ChangeAttribute)
        c.owner.SetAttribute(c.target, &a);
    if (c.method == Method::HideCtrl || c.method == Method::ShowCtrl)
        c.owner.ShowCtrl(a.TargetId, a.ParentId, c.method == Method::ShowCtrl);
    // Dialog and control targets end the item part of the event.
    if (const ItemKind target = a.TargetStyle.Kind(); target == ItemKind::Dialog || target == ItemKind::Ctrl)
        return Next::Return;
    if (!r.SelfEvent && FlagIs(c.definition->Flag, sc::vocab::kPlaceEvent)) {
        // A move event from elsewhere first places the item where the event says.
        a.TransformX = r.Transform.XPosition / c.owner.ScreenXScale();
        a.TransformY = r.Transform.YPosition / c.owner.ScreenYScale();
        a.TransformZ = r.Transform.ZPosition;
        c.owner.SetItemPos(nullptr, c.target, &a, 0);
    }
    if (Runner run = HandlerOf(sc::vocab::RunnerOf(a.Method))) {
        Next next = run(c);
        if (next != Next::Done)
            return next;
    }
    // The first action of a move event replays the move on the definition's own item.
    if (c.index == 0 && c.method != Method::LoadItemAnimation && r.HasTransform &&
        FlagIs(c.definition->Flag, sc::vocab::kMoveEvent))
        c.owner.BuildItemMove(c.definition->SourceStyle.Word(), c.definition->SourceId, 1, 50, r.Transform);
    // Every action but an item animation (which plays its own) and a movie that started sounds
    // its MediaUrl.
    const bool movieStarted = c.method == Method::LoadIMovie && c.owner.IsMovieShown(a.MediaUrl);
    if (c.method != Method::LoadItemAnimation && !movieStarted &&
        a.ParamType != L"GetCurrentNode"sv && !a.MediaUrl.empty())
        c.owner.PlaySound(a.TargetStyle.Kind(), a.TargetId, a.MediaUrl);
    return Next::Done;
}

// One action: resolves its target and acting item, tests the start conditions, and runs it.
Next RunAction(ActionContext &c) {
    CSI_DispatchOwner &s = c.owner;
    SpaceEvent &d = *c.definition;
    RunningEvent &r = *c.entry;
    CSS_EventAnimation &a = *c.action;
    const int count = static_cast<int>(d.Animations.GetSize());

    a.SelfEvent = r.SelfEvent;
    c.owner.ApplySetVariableData(&a);
    // The first start action that runs in play mode starts the App, whatever its action number:
    // a space whose start actions are all item loads (number -1) would else never draw its scene.
    if (s.IsPlaying() && !s.AppStarted() && c.method != Method::LoadIMovie &&
        FlagOf(d.Flag) == EventFlag::OnStart)
        s.MarkAppStarted();
    const bool loadOrTransform =
        MethodIs(a.Method, sc::vocab::kLoad | sc::vocab::kTransform) && r.TargetNode < 0;

    c.target = r.TargetNode;
    if (!sc::vocab::SourceIs(a.ParamSource, sc::vocab::ParamSource::ExplorerItem) &&
        !sc::vocab::SourceIs(a.ParamSource, sc::vocab::ParamSource::VariableData) &&
        !sc::vocab::SourceIs(a.ParamSource, sc::vocab::ParamSource::ControllItem)) {
        bool keepNode = MethodIs(a.Method, sc::vocab::kLoad) ||
                        (MethodIs(a.Method, sc::vocab::kTransform) && a.AnimationId != -1);
        if (!keepNode)
            c.target = a.TargetId;
    }
    if (r.ActingItem)
        c.target = r.ActingItem->Id;
    // Outside play mode only the actions numbered -1 run (those that build the space).
    if (!s.IsPlaying() && a.AnimationId != -1)
        return Next::Skip;
    if (d.SourceStyle.Kind() == ItemKind::App && FlagOf(d.Flag) == EventFlag::OnStart)
        s.TakeInput();
    const bool nodeNeeded = a.ParamType == L"GetCurrentNode"sv && (loadOrTransform || c.target < 0);

    // Target search among the space's items.
    const bool explorer = sc::vocab::SourceIs(a.ParamSource, sc::vocab::ParamSource::ExplorerItem);
    const bool spaceItem = sc::vocab::SourceIs(a.ParamSource, sc::vocab::ParamSource::SpaceItem);
    const std::wstring &kindWord = explorer ? a.TargetType.Word() : a.TargetStyle.Word();
    ItemKind kind;
    const bool searchable = MethodIs(a.Method, sc::vocab::kSearched) && (spaceItem || explorer) &&
                            ActorKindFromWord(kindWord, kind);
    const bool ownSource = d.SourceStyle.Word() == kindWord && !d.Species.empty() && d.Species == a.SubParam;
    CSS_ObjectItem *acting = nullptr;
    if (r.TargetNode > 0 || !nodeNeeded) {
        if (searchable) {
            int candidate = spaceItem ? a.TargetId : c.target;
            bool search = true;
            if (ownSource)
                candidate = r.SourceId;
            else if (d.SourceStyle.Word() == kindWord && explorer)
                search = false;
            if (search) {
                acting = FindTargetItem(s, kind, candidate, false);
                c.target = candidate;
            }
        }
    } else {
        if (searchable) {
            int candidate = ownSource ? r.SourceId : a.TargetId;
            if (ownSource || spaceItem) {
                acting = FindTargetItem(s, kind, candidate,
                                        c.method == Method::ShowItem ||
                                            c.method == Method::HideItem);
                if (acting) {
                    c.target = candidate;
                } else {
                    c.target = -1;
                    if (FlagIs(d.Flag, sc::vocab::kReraised)) {
                        // No such item: the event is raised again instead of acting.
                        auto *again = new FiredEvent;
                        again->SourceType = d.SourceStyle;
                        again->SourceID = c.target;
                        again->TargetNode = c.target;
                        again->ParentId = d.ParentId;
                        again->EventFlag = d.Flag;
                        again->Animation = a.AnimationId;
                        again->FirstEvent = 1;
                        again->SelfEvent = 1;
                        c.manager.AddOutgoing(again);
                        return Next::Return;
                    }
                }
            }
        }
        // "ActorLoad" of a Character of the space, as the action editor writes it, makes that
        // Character the current one as it stands: nothing is asked, no item is made.
        if (spaceItem && c.method == Method::ActorLoad && a.TargetStyle.Kind() == ItemKind::Character &&
            !s.CurrentCharacterItem() && FindTargetItem(s, ItemKind::Character, a.TargetId, true)) {
            MakeCurrentCharacter(s, s.LoadItem(a.TargetId, &a, nullptr, true, true));
            return Next::Done;
        }
        if (spaceItem && MethodIs(a.Method, sc::vocab::kLoad | sc::vocab::kDelete))
            return Next::Skip;
        const ItemKind target = a.TargetStyle.Kind();
        if (CSS_CharacterItem *current = s.CurrentCharacterItem(); target != ItemKind::Back && r.SelfEvent && current) {
            if (MethodIs(a.Method, sc::vocab::kCurrentCharacter)) {
                if (a.SubParam != L"All Species"sv) {
                    if (current->Species == a.SubParam)
                        acting = current;
                } else if (target == ItemKind::Character) {
                    acting = current;
                } else if (target == ItemKind::NPC || target == ItemKind::Object) {
                    CPtrArray &items = s.ItemArray(target);
                    for (INT_PTR i = items.GetSize() - 1; i >= 0; --i) {
                        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
                        if (item->Show && item->InView) {
                            acting = item;
                            break;
                        }
                    }
                }
            }
            if (FlagOf(d.Flag) == EventFlag::MapCollision && explorer && current->Species == a.SubParam)
                acting = current;
            if (acting)
                c.target = acting->Id;
        }
        if ((loadOrTransform || c.target == -1) && a.BoneAniParam != L"SKIP"sv) {
            std::wstring request;
            if (!s.RequestCurrentNode(&d, r.TargetNode, &a, request))
                return Next::Skip;
            // The host's answer starts a new event at this action; this entry ends here, before
            // the request goes out (the host may answer inside the send).
            c.result.Stop = true;
            INT_PTR at = FindPointer(c.manager.ActiveEvents, c.entry);
            if (at >= 0)
                c.manager.ActiveEvents.RemoveAt(at);
            DeleteRunningEvent(c.entry);
            c.entry = nullptr;
            s.SendSpaceAction(request);
            return Next::Return;
        }
    }

    // The acting item.
    if (acting) {
        r.ActingItem = acting;
    } else if (spaceItem && ActorKindOf(a.TargetStyle, kind)) {
        acting = s.FindItem(kind, c.target);
        r.ActingItem = acting;
    }
    c.acting = r.ActingItem;

    // Start conditions: a failed test skips only its own action.
    CSS_ObjectItem *conditionTarget = r.ActingItem;
    if (a.TargetStyle.Kind() == ItemKind::Back) {
        CPtrArray &backs = s.ItemArray(ItemKind::Back);
        conditionTarget = backs.IsEmpty() ? nullptr : static_cast<CSS_ObjectItem *>(backs[0]);
    }
    if (FlagOf(d.Flag) == EventFlag::OnStart || r.ActingItem) {
        c.result.Continue = c.owner.CheckConditions(0, &d, r.SourceId, conditionTarget, r.SelfEvent != 0);
        if (!c.result.Continue) {
            if (c.index != count - 1)
                return Next::Skip;
            c.result.NextSub = true;
            return Next::Return;
        }
    }

    // The parameter record, required when the action takes its value from a row or a variable.
    CtrlDataRow param;
    bool hasParam = sc::vocab::IsActorKind(a.TargetStyle.Kind()) && s.GetParamValue(&d, &a, param);
    if ((sc::vocab::SourceHas(a.ParamSource, sc::vocab::kFromRecord)) && !hasParam)
        return Next::Skip;

    CSS_ObjectItem *source = nullptr;
    if (ActorKindOf(d.SourceStyle, kind))
        source = s.FindItem(kind, r.SourceId);
    c.param = hasParam ? &param : nullptr;
    return RunMethod(c, source);
}

} // namespace

DispatchResult CSS_Space::DispatchAction(RunningEvent *entry) {
    DispatchResult result;
    if (!entry)
        return result;
    CSS_Space &space = *this;
    CSI_EventManager *manager = &EventManager;
    SpaceEvent *definition = manager->FindDefinition(entry);
    if (!definition || definition->SubId != entry->SubId)
        return result;
    space.SetItemTarget(definition->SourceStyle.Word(), definition->SourceId, entry->ActingItem);
    const int count = static_cast<int>(definition->Animations.GetSize());
    // An entry that names an action beyond the list runs nothing.
    const int end = entry->AloneAnimation == -1 ? std::min(entry->AnimationIndex + 1, count) : count;
    if (!space.ItemExists(entry->SourceType.Word(), entry->SourceId))
        return result;
    EventLinkRequest &link = result.Link;

    for (int i = std::max(entry->AnimationIndex, 0); i < end; ++i) {
        auto *action = static_cast<CSS_EventAnimation *>(definition->Animations[i]);
        ActionContext c{*manager,
                        space,
                        definition,
                        definition->Serial,
                        entry,
                        entry->BusyMark,
                        action,
                        MethodOf(action->Method),
                        i,
                        entry->TargetNode,
                        nullptr,
                        nullptr,
                        result};
        Next next = RunAction(c);
        if (next == Next::Return)
            return result;
        if (next == Next::Skip)
            continue;
        if (i + 1 == count) {
            result.NextSub = true;
        } else if (i + 1 == end && result.Continue && link.EventId == -1) {
            // Only this action was to run: the rest of the definition continues as its link event.
            auto *following = static_cast<CSS_EventAnimation *>(definition->Animations[i + 1]);
            link.RenderItem = nullptr;
            link.Kind = following->TargetStyle.Word();
            link.EventId = definition->Id;
            link.SubId = definition->SubId;
            link.AnimationId = following->AnimationId;
        }
    }
    return result;
}

void CSS_Space::BuildItemMove(const std::wstring &kind, int id, int keyCount, int duration,
                              const EventTransform &move) {
    Render.BuildMoveAnimation(kind, id, keyCount, duration,
                              D3DXVECTOR3(move.XPosition, move.YPosition, move.ZPosition),
                              D3DXVECTOR3(move.XRotate, move.YRotate, move.ZRotate));
}
