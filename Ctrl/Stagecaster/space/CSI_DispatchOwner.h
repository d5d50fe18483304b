// What the action dispatcher may change of the space whose actions it runs: the space as a whole
// (the view switches, the sound volume, the frame time, a movie, the messages that end an event or
// the application, the replacement of the whole space), its items (found, shown, loaded, deleted,
// animated, moved and carried), the current character, dialogs and controls, attributes,
// variables and conditions, the host's current node, and combat. The space implements it, so the
// dispatcher reaches the space through nothing else.
#pragma once

class CPtrArray;
class CSS_CharacterItem;
class CSS_EventAnimation;
class CSS_ObjectItem;
struct CSR_RenderItem;
struct CtrlDataRow;
struct EventTransform;
struct SpaceDialog;
struct SpaceEvent;
struct TextureAnimationData;

#include "base/types.h"
#include "vocab/ItemKinds.h"

#include <string>
#include <string_view>

class CSI_DispatchOwner {
public:
    // The view switches the inline actions set, clear or toggle.
    virtual bool LightMapOn() const = 0;
    virtual void SetLightMap(bool on) = 0;
    // Also given to the pixel shader, when the device has one.
    virtual bool VolumeLightOn() const = 0;
    virtual void SetVolumeLight(bool on) = 0;
    virtual bool MiniMeShown() const = 0;
    virtual void ShowMiniMe(bool on) = 0;
    virtual void ToggleMyself() = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void SetFrameTimeShown(bool on) = 0;
    // The sound volume, clamped to 0..100, applied at once.
    virtual void SetSoundVolume(int volume) = 0;
    // The frame pump suspends the space and opens the movie at `url`.
    virtual void SuspendForMovie(const std::wstring &url) = 0;

    // Messages to the host, which may answer synchronously (ResetView) before the call returns:
    // the definitions are looked up again afterwards to tell whether the call's own still exist.
    virtual CPtrArray &EventDefinitions() = 0;
    virtual void ReportEventEnd(SpaceEvent *definition, const CSS_EventAnimation *action, int sourceId,
                                CSS_ObjectItem *target) = 0;
    virtual void SendExitApplication() = 0;

    // "LoadSpace": the style whose Lib folder holds the scripts; whether the App's start events
    // are still to be sent (the space is not replaced before they are); and the replacement of the
    // whole space by a script, false (the space as it was) when the script is too large.
    virtual const std::wstring &Style() const = 0;
    virtual bool AppStartPending() const = 0;
    virtual bool ReplaceByAction(std::wstring_view text) = 0;

    // Combat, in play mode only: "DoAttack" by the acting item, and a defense of the acting item
    // against the item with that Id.
    virtual bool IsPlaying() const = 0;
    // The space is suspended (its device is lost, or a movie holds the frame).
    virtual bool IsSuspended() const = 0;
    virtual void ResolveAttack(CSS_ObjectItem *target, const SpaceEvent *definition,
                               const CSS_EventAnimation *action) = 0;
    virtual void DoDefense(CSS_ObjectItem *target, int targetId, const SpaceEvent *definition,
                           const CSS_EventAnimation *action) = 0;

    // Items: the owned items of a kind, the first of a kind and Id, showing, loading and deleting
    // them, the Back map, and the item's own events.
    virtual CPtrArray &ItemArray(sc::vocab::ItemKind kind) = 0;
    virtual CSS_ObjectItem *FindItem(sc::vocab::ItemKind kind, int id, INT_PTR *position = nullptr) = 0;
    virtual void ShowItem(const CtrlDataRow *param, int id, sc::vocab::ItemKind kind, bool show,
                          bool raiseEvent) = 0;
    virtual void LoadBackMap(int id, bool follow) = 0;
    virtual void UnloadBackMap(int id) = 0;
    virtual CSS_CharacterItem *LoadItem(int targetNode, const CSS_EventAnimation *action,
                                        const CtrlDataRow *param, bool actor, bool existing = false) = 0;
    virtual void DeleteItem(sc::vocab::ItemKind kind, int id) = 0;
    virtual void RemoveItem(sc::vocab::ItemKind kind, int id) = 0;
    virtual void DeleteSpecies(sc::vocab::ItemKind kind, const std::wstring &species) = 0;
    virtual bool RaiseItemEvent(const std::wstring &flag, const sc::vocab::ItemKindText &kind,
                                const std::wstring &species, int id) = 0;

    // Item animations, effects and sounds, and the renderer's moves of an item.
    virtual bool LoadItemAnimation(const SpaceEvent *definition, int id, const CSS_EventAnimation *action,
                                   const CtrlDataRow *param, sc::vocab::ItemKindText &kind, int &keyCount,
                                   int &duration) = 0;
    virtual void LoadBoneAnimation(const CtrlDataRow *param, int definitionId, int definitionSubId, int id,
                                   const CSS_EventAnimation *action) = 0;
    virtual void LoadItemParticle(int id, const std::wstring &kind, const std::wstring &path) = 0;
    virtual void LoadItemTextureAnimation(int id, const std::wstring &kind,
                                          TextureAnimationData *animation) = 0;
    virtual void PlaySound(sc::vocab::ItemKind kind, int id, const std::wstring &path) = 0;
    virtual bool IsItemMoving(const std::wstring &kind, int id) const = 0;
    // The renderer's generated move of the item to the transform's position and rotation.
    virtual void BuildItemMove(const std::wstring &kind, int id, int keyCount, int duration,
                               const EventTransform &move) = 0;
    virtual CSR_RenderItem *FindRenderItem(int id, const std::wstring &kind) const = 0;
    virtual CSR_RenderItem *FirstRenderItemOfKind(const wchar_t *kind) const = 0;

    // Item transforms, walks, turns and jumps, carried and worn items, attributes. The screen
    // scale converts a host placement to the space's units.
    virtual void SetItemPos(const CtrlDataRow *param, int id, CSS_EventAnimation *action, int amount) = 0;
    virtual void SetItemRotate(const CtrlDataRow *param, int id, CSS_EventAnimation *action, int amount) = 0;
    virtual void SetItemSize(const CtrlDataRow *param, int id, const CSS_EventAnimation *action) = 0;
    virtual void ActorJump(const CtrlDataRow *param, int id, const CSS_EventAnimation *action,
                           bool lastJump) = 0;
    virtual void SetJumpDirection(bool up) = 0;
    virtual bool IsCameraBlocked() const = 0;
    virtual float ScreenXScale() const = 0;
    virtual float ScreenYScale() const = 0;
    virtual bool ActorGetItem(int objectId, const CSS_EventAnimation *action, const CtrlDataRow *param,
                              CSS_ObjectItem *actor) = 0;
    virtual bool ActorReleaseItem(int objectId, const CSS_EventAnimation *action,
                                  const CtrlDataRow *param) = 0;
    virtual void ActorWearItem(const CSS_EventAnimation *action, int objectId, const CtrlDataRow *param,
                               bool wear) = 0;
    virtual void SetAttribute(int id, const CSS_EventAnimation *action) = 0;

    // The current character (null for none), and whether a character is still being placed. A
    // character that becomes the current one is still to be placed.
    virtual CSS_CharacterItem *CurrentCharacterItem() const = 0;
    virtual bool IsSyncPending() const = 0;
    virtual void BecomeCurrentCharacter(CSS_CharacterItem *item) = 0;
    virtual void ForgetCurrentCharacter() = 0;

    // Dialogs (owned SpaceDialog, in script order) and controls.
    virtual CPtrArray &DialogArray() = 0;
    virtual SpaceDialog *FindDialog(int id) const = 0;
    virtual void DeleteDialog(int dialogId) = 0;
    virtual void ShowCtrl(int controlId, int dialogId, bool visible) = 0;
    virtual void EnableCtrl(int controlId, int dialogId, bool enabled) = 0;
    virtual void DeleteCtrl(int controlId, int dialogId) = 0;
    virtual void SetCtrlImageInfo(int dialogId, int controlId, const CSS_EventAnimation *action) = 0;

    // Variables, parameter records and conditions.
    virtual void ApplySetVariableData(const CSS_EventAnimation *action) = 0;
    virtual bool GetParamValue(const SpaceEvent *definition, const CSS_EventAnimation *action,
                               CtrlDataRow &out) = 0;
    virtual bool CheckConditions(int selector, SpaceEvent *definition, int sourceId, CSS_ObjectItem *target,
                                 bool self) = 0;

    // Play: whether the App has started (the first start action marks it), input taken again,
    // and whether the movie at `url` holds the space.
    virtual bool AppStarted() const = 0;
    virtual void MarkAppStarted() = 0;
    virtual void TakeInput() = 0;
    virtual bool IsMovieShown(const std::wstring &url) const = 0;

    // The host's current explorer node: the request an action needs, and its sending.
    virtual bool RequestCurrentNode(const SpaceEvent *definition, int targetId,
                                    const CSS_EventAnimation *action, std::wstring &out) = 0;
    virtual void SendSpaceAction(const std::wstring &text) = 0;

protected:
    ~CSI_DispatchOwner() = default;
};
