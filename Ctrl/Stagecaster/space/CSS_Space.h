// The whole run-time state of one control instance: the script it was given, the records read
// from it, the framework state with the render window and device, and the frame pump. The
// control owns one; SpaceRegistry lists them all. Its operations are spread over the files named
// CSS_Space*.cpp by area (life cycle, script entry, frame and device callbacks).
#pragma once

#include "base/collections.h"
#include "base/compacttext.h"
#include "base/textappender.h"
#include "base/types.h"
#include "com/bstrroom.h"
#include "space/CD3DSettingsDlg.h"
#include "space/MoviePlayer.h"
#include "space/RecordIdIndex.h"
#include "space/SpacePlayState.h"
#include "space/CSI_DispatchOwner.h"
#include "events/CSI_EventManager.h"
#include "events/CSI_EventOwner.h"
#include "events/FiredEvent.h"
#include "space/CopiedPositions.h"
#include "space/ItemPositions.h"
#include "framework/framework.h"
#include "render/CSR_CharacterRender.h"
#include "ui/CUIDialogResourceManager.h"
#include "vocab/ItemKinds.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ID3DXFont;
struct ID3DXSprite;
class SpaceOwner;
class CSS_CharacterItem;
class CSS_ObjectItem;
class XmlReader;
class FireEventText;
struct SpaceVariable;
struct SpaceEvent;
struct FiredEvent;
struct TextureAnimationData;
struct SpeciesInfo;
class CSoundManager;
class CSound;
class CSS_EventAnimation;
struct CtrlDataRow;
struct RunningEvent;
struct BoneAnimationSet;
class CSR_ObjAnimation;
struct SpaceDialog;
struct SpaceCtrl;
class CUIControl;

// The item kinds, numbered as their KindCode; KindWord(kind) gives the word.
using sc::vocab::ItemKind;
// The kind word as a string made once, for the look-ups that take one.
const std::wstring &KindName(ItemKind kind);

// What the space may take. A script text longer than kMaxScriptCharacters is refused before it
// is copied or parsed; a script after which the space would hold more than kMaxSpaceItems items
// (Back, Character, NPC and Object records together, those it holds already included) is
// refused before any of it is applied. A refused script is reported in a message box and
// answered with a "SCRIPT TOO LARGE!" message and load 0; the space stays as it was. The
// figures are sized by memory: a space of kMaxSpaceItems items, its script written and read
// back, stays well under 2 GB.
inline constexpr size_t kMaxScriptCharacters = size_t{64} << 20;
inline constexpr size_t kMaxSpaceItems = 100000;
// The same holds for the script the space writes: a script, or an item an action makes, after
// which WriteSpaceScript would write more than kMaxScriptCharacters is refused the same way, so
// that what the space writes it can always read back.

class CSS_Space final : public CSR_RenderOwner, public CSI_EventOwner, public CSI_DispatchOwner {
public:
    CSS_Space(SpaceOwner *owner, HINSTANCE instance);
    ~CSS_Space();
    CSS_Space(const CSS_Space &) = delete;
    CSS_Space &operator=(const CSS_Space &) = delete;

    // First-time set-up of a space that SetView has just created: reads the script, then
    // makes the framework state, the render window and the device. Returns the load result
    // (1 loaded or empty, 0 not) and the load message.
    // The text is read where the caller keeps it (a host's string, read in place); ScriptText
    // keeps its own copy.
    static int InitSpace(CSS_Space *space, HWND controlWindow, std::wstring_view text, std::wstring &message);

    // Script entry: the space's script at set-up (the text ScriptText holds a copy of), and
    // fragments applied later. The texts are read where the caller keeps them, for the length of
    // the call. The load flag behind pIsLoad (may be null) is written as a 16-bit 1 or 0.
    int LoadSpaceXml(std::wstring_view text, std::wstring &message);
    static std::wstring ApplySpaceXml(short *pIsLoad, CSS_Space *space, std::wstring_view text);
    // The same, for a caller that hands the answer on at once: the answer's text, "SUCCESS!" as a
    // constant or else `message`, which holds it.
    static const wchar_t *ApplySpaceXml(short *pIsLoad, CSS_Space *space, std::wstring_view text,
                                        std::wstring &message);
    // A script that replaces the whole space: checked against the limits as if the space were
    // empty, then `clear` runs and the script is read. False, with `clear` not run and the space
    // as it was, when the script is too large.
    static bool ReplaceSpaceXml(CSS_Space *space, std::wstring_view text, const std::function<void()> &clear);
    // The engine's own whole-space script read again (the end of play mode): the limits of a
    // host's script are not applied to what the space itself wrote.
    static void RestoreSpaceXml(CSS_Space *space, std::wstring_view text);
    // The answer to a text the host gives that is longer than a script may be, or empty when it
    // is not; the refusal is reported in a message box. `length` may be counted before the text
    // is copied.
    static std::wstring RefuseLongScript(size_t length);
    // How many items the space holds, and how many it would hold once the parsed document were
    // read (as a replacement of the whole space when `replacing`): Ids it holds already and Ids
    // that repeat count once, as the item readers count them.
    size_t ItemCount() const;
    size_t ItemCountAfter(XmlReader &reader, bool replacing) const;
    // Whether one more item may be made (an action's new item); a refusal is reported.
    bool MayAddItem();

    // The written script's length. Reading a script or making an item must leave the space
    // writing at most MaxWrittenScript characters. A script found, once read, to make it write
    // more is undone: the space is read again from its own whole script as it was before (for
    // ReplaceSpaceXml: before `clear`, which has run, so the answer is true). ScriptBound is an upper bound of what it
    // writes, kept as the space changes (what a document read may add, see DocumentGrowth; what
    // actions may add, ScriptMayGrow; what the numbers actions change may add, ScriptDrift);
    // the exact length is counted only when the bound comes near the limit.
    // The exact length of the script WriteSpaceScript would write now, a Back or not, without
    // the writing's side effects (no item report, the scroll kept).
    static size_t CountSpaceScript(CSS_Space *space);
    // How much longer the written script may get, beyond its length now, through what actions
    // change without a script: every number written growing to its widest, and the species'
    // attributes an item has not taken yet.
    size_t ScriptDrift() const;
    // Counts the written script exactly and makes ScriptBound that length plus the drift.
    size_t RecountScript();
    // At most how much longer reading the parsed document may make the written script.
    size_t DocumentGrowth(XmlReader &reader) const;
    // True, with the bound raised, when the written script may grow by `growth` characters and
    // still be read back; otherwise the refusal is reported (`what` says what was not done).
    bool ScriptMayGrow(size_t growth, const wchar_t *what);
    // At most how much a text of that length adds where it is written (escaped).
    static constexpr size_t TextGrowth(size_t characters) { return characters * 6; }
    // At most how much a new item adds to the written script once it takes its species
    // (species kind 0 Character, 1 NPC, 2 Object).
    size_t ItemGrowth(const CSS_ObjectItem &item, int speciesKind) const;
    // True when the bound leaves room for `growth` more characters without a count.
    bool ScriptRoomFor(size_t growth) const {
        return ScriptBound <= MaxWrittenScript && growth <= MaxWrittenScript - ScriptBound;
    }
    static constexpr size_t kUnknownScriptBound = ~size_t{0};
    // Raises the bound by what a document read may add, once room for it has been found.
    void AddToScriptBound(size_t growth) { ScriptBound += growth; }
    // The limit on the written script (MaxWrittenScript, private: kMaxScriptCharacters, which
    // tests make smaller or larger through the test-only access).
    size_t WrittenScriptLimit() const { return MaxWrittenScript; }
    // The answer (and message box) for a space that would write `length` characters.
    std::wstring RefuseWrittenLength(const wchar_t *why, size_t length) const;
    // A refused script or item told to the user as a refused model is ("why (figures)."), and
    // the answer: "SCRIPT TOO LARGE! (figures)".
    static std::wstring RefuseScript(const wchar_t *why, const std::wstring &figures);
    // The whole script as play mode keeps it (BuildSpaceScript's complete one), appended to
    // `out` without the writing's side effects.
    static void SnapshotSpaceScript(CSS_Space *space, std::wstring &out);

    // Play mode on (events run, input raises events) or off (the script saved when play began is
    // read again). Entering saves the whole script and sends the App's start events.
    static void SetPlayMode(CSS_Space *space, bool on);
    // A refused script read is undone: the play flag and what reading depends on come back before
    // the space's own script is read again.
    void RestorePlayBeforeRead(bool playMode, const SpacePlayState &before);
    // The play flag changes only in SetPlayMode, in ReplaceByAction (an action replaces the whole
    // space: play stops, the host gets the space's dump, and the new space starts as a fresh one
    // does, with the variables kept) and in RestorePlayBeforeRead: SwitchPlayMode of the
    // renderer's owner record is protected. Tests reach it, the current character and the
    // pending placement through SpaceTestAccess.
    friend struct SpaceTestAccess;
    // Reads again the texture animation files of the event actions and of the items.
    static void ReloadTextureAnimations(CSS_Space *space);

    // Sounds: the Back, a Character, an NPC or an Object plays the sound of that item, any other
    // kind the background sound; then the volume is applied. Files must lie in the style folder
    // and hold at most 3,000,000 bytes; anything else plays nothing.
    void PlaySound(ItemKind kind, int id, const std::wstring &path) override;
    void PlayItemSound(int id, ItemKind kind, const std::wstring &path);
    void PlayBackgroundSound(const std::wstring &path);
    // Item sounds (not the Back item's) and the movie follow Volume; the background stays full.
    void ApplySoundVolume();
    static void StopAllSounds(CSS_Space *space);
    // One turn of the movie state machine, run by each pumped frame.
    void MovieStep();
    // What follows the framework frame of every pump: the movie steps and the timed events.
    static void FinishPump(CSS_Space *space, float step);
    // True for a relative path under "Resource\<StyleAlias>\" that does not climb out of it, and
    // whose file, when there is one, lies inside the style's folder once symbolic links are
    // followed.
    bool IsStyleFile(const std::wstring &path) const;
    // True when no file is at `path` or the one there lies inside the style's folder once
    // symbolic links are followed.
    bool StaysInStyleFolder(const std::wstring &path) const;
    // Tells the user of each dialog skin texture that could not be loaded since the last call.
    void ReportMissingSkinTextures();
    // True for a style alias that names a folder inside the resource folder (a script's alias
    // that would climb out of it, or is absolute, is refused and the current one kept).
    static bool IsStyleAliasContained(const std::wstring &alias);

    // Emptying.
    void ClearAll();
    void ClearItems();
    void ClearSpace(bool full);
    void ResetContent();
    // Everything a script gives the space: its items, dialogs, events, species, App attributes
    // and variables (the species lists stay, empty).
    void ClearScriptContent();
    void ClearAppSpecies();

    // One frame of the current control: step 50.0 with one pumped message from the timer,
    // 10.0 without from a focus message.
    static void PumpFrame(CSS_Space *space, float step, int pumpFlag);
    // One frame like a focus frame whose drawing waits for the control's next paint: the frame
    // move (the event tick), the movie steps and the timed events run now, and the control's
    // window is marked for painting. Many script fragments in a row (a space's start-up events
    // handed back one by one) so draw one frame, not one each.
    static void PumpFrameDrawingLater(CSS_Space *space, float step);
    // Draws the frame that PumpFrameDrawingLater left to draw, if there is one.
    static void DrawPendingFrame(CSS_Space *space);
    // The timer's step in edit mode: PumpFrame, except that a frame the host's paint drew since
    // the last step stands for this step's own, which then only moves the space on (the next
    // step draws). An edit shown by a paint is thus not drawn again by the tick that follows.
    static void PumpEditTick(CSS_Space *space, float step);

    // Device and frame bodies of the framework callbacks.
    bool IsDeviceAcceptable(D3DCAPS9 *caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            bool windowed);
    HRESULT OnCreateDevice(IDirect3DDevice9 *device);
    HRESULT OnResetDevice(IDirect3DDevice9 *device);
    void OnLostDevice();
    void OnDestroyDevice();
    void OnFrameMove(double time, float elapsed);
    void OnFrameRender(IDirect3DDevice9 *device, float elapsed);
    // The end of a rendered frame: the camera drop of a freshly placed character, the sensors
    // after a move, and the items' visibility.
    void FrameSync();
    // The frame-statistics font on the renderer's device (nothing when it exists already).
    void CreateStatusFont();
    // Section readers of the space script, run in this order for every document.
    void ReadResource(XmlReader &reader);
    void ReadAppCluster(XmlReader &reader);
    void ReadBackItem(XmlReader &reader);
    bool ReadSpeciesCluster(XmlReader &reader, int kind);
    // The species of one kind by alias (the first of each) while a species cluster is read, made
    // from the kind's list at the first look-up, so that n species read in linear time.
    struct SpeciesAliasIndex {
        std::unordered_map<std::wstring_view, SpeciesInfo *> first;
        bool made = false;
    };
    bool ReadSpecies(XmlReader &reader, int kind, SpeciesAliasIndex *index = nullptr);
    void ReadObjectFunctionAttr(XmlReader &reader, SpeciesAliasIndex *index = nullptr);
    // The item readers take an index of the kind's items by Id (the first item of each Id) when
    // a whole cluster is read, so that a script of n items reads in linear time. Given a list,
    // ReadItem adds the items it makes to it and leaves their name-tag fonts to the caller.
    using ItemIdIndex = RecordIdIndex<int, CSS_ObjectItem>;
    void ReadCharacterItem(XmlReader &reader, ItemIdIndex *index = nullptr);
    void ReadNpcItem(XmlReader &reader, ItemIdIndex *index = nullptr);
    void ReadObjectItem(XmlReader &reader, ItemIdIndex *index = nullptr);
    void ReadItem(XmlReader &reader, ItemKind kind, ItemIdIndex *index = nullptr,
                  std::vector<CSS_ObjectItem *> *made = nullptr);
    // A kind's species cluster, then its items, the species applied to them, and each new item
    // with one name-tag font: its species' or else its own tag's.
    void ReadItemCluster(XmlReader &reader, ItemKind kind);
    ItemIdIndex IndexItems(ItemKind kind);
    void ReadMiniMeInfo(XmlReader &reader);
    // In-scene dialogs: the Dialog element at the reader's position (Id 0 reads nothing), each
    // of its Ctrl children into the dialog at that index of Dialogs (0 when nothing is read),
    // and a Ctrl element's own attributes with its Attr child.
    static void ReadDialog(XmlReader &reader, CSS_Space *space);
    static int ReadCtrl(CSS_Space *space, XmlReader &reader, int dialogIndex);
    static void ReadCtrlAttr(XmlReader &reader, SpaceCtrl *control);
    // Every dialog and control at its design rectangle times the full-screen scale (1 while
    // the render window is embedded), and the control fonts at the scaled size.
    static void ScaleDialogs(CSS_Space *space);
    SpaceDialog *FindDialog(int id) const override;
    // Dialog and control actions. DeleteDialog removes the first dialog of that Id (the
    // selection cleared); the control operations act on the first record of the control Id in
    // every dialog of that Id, DeleteCtrl leaving the selection on the dialog.
    void DeleteDialog(int dialogId) override;
    void ShowCtrl(int controlId, int dialogId, bool visible) override;
    void EnableCtrl(int controlId, int dialogId, bool enabled) override;
    void DeleteCtrl(int controlId, int dialogId) override;
    // "SetImageInfo": the action's skin rectangle on the control's image (a static's skinned
    // element, the selected entry of a list or combo box) in every dialog of that Id.
    void SetCtrlImageInfo(int dialogId, int controlId, const CSS_EventAnimation *action) override;
    void ReadVariableCluster(XmlReader &reader);
    // Event definitions with their conditions and actions; the key rules of the script apply
    // (Id and SubId, SubId -n deletes, Condition Flag -1/-2 and empty Animation delete).
    void ReadResourceEvent(XmlReader &reader);
    // The definitions by Id and SubId (the first of each pair) while a whole event section is
    // read, remade from Events after a reader removed definitions; and the items of each actor
    // kind by Id, made when a definition first names one as its source.
    struct EventIdIndex {
        RecordIdIndex<uint64_t, SpaceEvent> first;
        bool stale = true;
        ItemIdIndex items[3];
        bool itemsMade[3] = {};
    };
    void ReadEvent(XmlReader &reader, EventIdIndex *index = nullptr);
    void ReadCondition(XmlReader &reader, SpaceEvent *event);
    void ReadAnimation(XmlReader &reader, SpaceEvent *event);
    // Reads a texture animation file (UTF-16 XML) into data; true when a texture loaded.
    bool LoadTextureAnimation(const std::wstring &path, TextureAnimationData *data);
    // The first Event of the document as an echoed raised event, handed to matching.
    void ReadFireEvent(XmlReader &reader);
    // The same for an echo read straight from its text.
    void ReadFireEvent(const FireEventText &echo);
    // Fills event from the document's first Event element; false when it has no ID.
    static bool ParseFireEvent(XmlReader &reader, FiredEvent &event);
    // The last FireEvent message sent, when the event its echo reads as is known without reading
    // it: one of plain values (printable ASCII needing no escape) and no transform, which the
    // direct reader takes and reads back as written. A start-up event comes back once per item.
    struct SentEcho {
        std::wstring text;
        FiredEvent event;
        bool known = false;
        bool taken = false; // the event is being read (TakeSentEcho, not yet released)
    };
    // Whether the message for the event is to be remembered (written into the remembered text);
    // forgets the one before either way. `species` and `alias` are the source's as written.
    bool MayRememberSentEcho(const FiredEvent &e, const std::wstring &species, const std::wstring &alias);
    // Notes the event of the message just written into the remembered text.
    void RememberSentEcho(const FiredEvent &e, const std::wstring &species);
    // The event text reads as, when text is the last message sent and that is known; null
    // otherwise. A second echo of the same text is read from it. The event is read where it is
    // remembered, neither copied nor moved (the next message is remembered in its texts' rooms):
    // until ReleaseSentEcho it stays as it is, and the messages sent meanwhile are not remembered.
    const FiredEvent *TakeSentEcho(std::wstring_view text);
    void ReleaseSentEcho();
    // Hands an echoed event to matching, as ReadFireEvent does once it is read.
    void RaiseEchoedEvent(const FiredEvent &event);
    // Puts the first Back item's position and rotation on its map or mesh.
    void ApplyBackTransform();
    void ApplySpeciesToItems(ItemKind kind);
    // kind 0 Character, 1 NPC, 2 Object.
    void ApplySpeciesToItem(int kind, CSS_ObjectItem *item);
    // Re-places every item from its Org position and sends the item report to the host.
    void ReportItemPositions();
    // The item indexes by Id learn of an item the space made and put in a list itself (the
    // count of items made was madeBefore just before), and of one it removed from its list.
    void ItemsMadeHere(uint64_t madeBefore);
    void ItemRemovedHere(ItemKind kind, INT_PTR at, int id);
    // Appends the whole space as one script (nothing without a Back item). A complete script,
    // kept only inside the engine, also holds what the script for hosts leaves out (a space
    // without a Back item, the host-given transforms of actions), so that reading it back
    // restores every record.
    static void BuildSpaceScript(CSS_Space *space, std::wstring &out, bool complete = false);
    // The script for hosts written into the space's working room (ScriptRoom), for a caller that
    // copies it out or hands the room on as a string (ScriptRoom.Hand) at once: the text lasts
    // until the next writing or TrimScriptRoom.
    static std::wstring_view WriteSpaceScript(CSS_Space *space);
    // Gives the working room back when it is larger than kKeptScriptRoom characters.
    void TrimScriptRoom() { ScriptRoom.Trim(kKeptScriptRoom); }
    static constexpr size_t kKeptScriptRoom = size_t{16} << 20;
    void FreeVariables();

    // Messages to the host (fired through the owner control; nothing without one). The host may
    // answer any of them synchronously with ResetView before the call returns.
    void SendFireEvent(const FiredEvent *event) override;
    void SendSpaceAction(const std::wstring &text) override;
    // Builds the request for the host's current explorer node that the action needs; true (with
    // the text, and NodeRequestPending set) when the host is to be asked.
    bool RequestCurrentNode(const SpaceEvent *definition, int targetId, const CSS_EventAnimation *action,
                            std::wstring &out) override;
    void SendExitApplication() override;
    // A left click in edit mode (client pixels): reports and selects what lies under it.
    void ReportEditClick(POINT point);
    // The outcome of an attribute action with the source's and the target's attributes.
    void ReportEventEnd(SpaceEvent *definition, const CSS_EventAnimation *action, int sourceId,
                        CSS_ObjectItem *target) override;
    void SendSpaceDump();
    // Continues the definition whose item action ended: itself at once, or its link through the
    // host. Always true.
    bool RaiseLinkEvent(const std::wstring &kind, CSR_RenderItem *render, int eventId, int subId,
                        int animationId, bool alone) override;
    // The parameter record of an action: a variable's row-shaped values; false when there is none.
    bool GetParamValue(const SpaceEvent *definition, const CSS_EventAnimation *action, CtrlDataRow &out) override;
    // False only for a Character, NPC or Object source (id not -1) that the space no longer holds.
    bool ItemExists(const std::wstring &kind, int id);
    // Loading and deleting items and maps. LoadBackMap loads the Back item's map file as a BSP
    // map (by its header) or else as a background mesh; LoadItem loads a script item's mesh
    // (the action's AnimationId -1, or `existing` set) or makes a new item from the action, and
    // returns the item when it is a Character. In play mode DeleteItem raises the item's EVENT_ACTOR_DELETE and
    // leaves the removal to the end of that event; RemoveItem removes at once.
    void LoadBackMap(int id, bool follow) override;
    void UnloadBackMap(int id) override;
    CSS_CharacterItem *LoadItem(int targetNode, const CSS_EventAnimation *action, const CtrlDataRow *param,
                                bool actor, bool existing = false) override;
    // Deleting and removing do nothing for a kind that does not act.
    void DeleteItem(ItemKind kind, int id) override;
    void RemoveItem(ItemKind kind, int id) override;
    void DeleteSpecies(ItemKind kind, const std::wstring &species) override;
    // Raises the item's own event (the first definition of that flag, kind and species) towards
    // the host; true when a definition matched.
    bool RaiseItemEvent(const std::wstring &flag, const sc::vocab::ItemKindText &kind,
                        const std::wstring &species, int id) override;
    // Runs a due delayed move (the frame pump's timed queue), a step of a jump-pad or teleporter
    // ride: on a BSP map, a move of the current character carries the map's placement 1 to the
    // move's position; another item is placed by its offset from the map.
    void RunDelayedMove(const RunningEvent &move) override;
    // After a device reset: the item's mesh and render item again.
    void ReloadItemMesh(CSS_ObjectItem *item, ItemKind kind);
    // True when `path` is a relative path inside the style's folder (Resource\<style>\...).
    bool IsStyleResourcePath(const std::wstring &path) const;
    // The mesh of an item's file (null for none): a file outside the style's folder is refused
    // and the user told so, as a missing or damaged one is.
    CSR_MeshData *LoadStyleMesh(const std::wstring &file);
    // True when the style file `path` (inFolder: it passed the caller's folder test) may be read:
    // with `askFile`, it is also a regular file that can be read. Otherwise the user is told why
    // the `what` ("animation"...) is not loaded, and false.
    static bool AcceptFile(const wchar_t *what, const std::wstring &path, bool inFolder, bool askFile = true);
    // The last path IsStyleResourcePath was asked about (every item of a model asks about the
    // same one), with the style it was asked for: whether its text lies in the style's folder,
    // which holds while both are the same, and whether it stays there on the file system, which
    // holds within the call of the host whose kept answers it came from.
    struct StylePathAnswer {
        bool known = false;
        std::wstring path, style;
        bool inFolder = false;
        bool kept = false; // within a call of the host that keeps path answers
        uint64_t generation = 0;
        bool stays = false;
    };
    // The part of IsStyleResourcePath read from the text alone: under the style's folder, by its
    // name in any case and with either separator, and not climbing out of it.
    bool IsInStyleFolderText(const std::wstring &path) const;
    // Pushes the item's stored size, position and rotation to the renderer (the MiniMe placement
    // first for a new actor); the position read from the script is used once, then Org.
    void PushItemTransform(int id, const std::wstring &kind, bool miniMe);
    // Shows or hides every item of the kind (the param's target type when a param is given) with
    // that Id and its render item; in play mode an item other than the Back raises EVENT_SHOW or
    // EVENT_HIDE when raiseEvent is set. Kinds other than the space's item kinds do nothing.
    void ShowItem(const CtrlDataRow *param, int id, ItemKind kind, bool show, bool raiseEvent) override;

    // Item transforms: the position, rotation and size actions (walks pass through the position,
    // turns through the rotation); amount is the step or turn that replaces MainParam (-1 none).
    void SetItemPos(const CtrlDataRow *param, int id, CSS_EventAnimation *action, int amount) override;
    void SetItemRotate(const CtrlDataRow *param, int id, CSS_EventAnimation *action, int amount) override;
    void SetItemSize(const CtrlDataRow *param, int id, const CSS_EventAnimation *action) override;
    // Asks the renderer which items are in view; the last result.
    bool SyncItemTransforms();

    // Event sources of play mode: the pointer, keys, idle actors, colliding items and sensors.
    LRESULT MouseEventSource(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool *handled);
    // What lies under a client point: kind, Id (-1 for nothing) and parent Id.
    void PickAt(POINT point, std::wstring &kind, int &id, int &parentId);
    void KeyEventSource(UINT key, bool down, bool alt);
    // A control of an in-scene dialog sent the toolkit event `event` (0x0101-0x0703): the first
    // control definition of that control and a flag of that event is raised, in play mode.
    void GuiEventSource(UINT event, CUIControl *control);
    // True while the toolkit's keyboard focus is on an input-method edit box of this space.
    bool ImeEditBoxActive() const;
    void RaiseIdleEvents();
    bool CheckItemCollision(CSS_ObjectItem *item);
    bool RaiseCollisionEvents(const SpaceEvent *definition, ItemKind kind, const std::wstring &species,
                              int id, ItemKind otherKind);
    // kind 0 Character, 1 NPC, 2 Object.
    void SensorEvents(int kind);

    // Actor movement with map collision: the current character moves the map around itself.
    void ActorWalk(CSS_ObjectItem *item, const CSS_EventAnimation *action, int amount);
    void ActorTurn(CSS_ObjectItem *item, const CSS_EventAnimation *action, int amount, int sign);
    void ActorJump(const CtrlDataRow *param, int id, const CSS_EventAnimation *action, bool lastJump) override;
    bool HasEvent(std::wstring_view flag, const std::wstring &kind, const std::wstring &species) const;
    // The movement probe after a move of the current character and the contents events it gives.
    void RaiseContentsEvents(bool fellOut);
    bool SimulateActorMove(float frameTime);
    // The offset to the destination of a jump pad or teleporter; true when that is a pad again.
    bool GetActorMapPosition(D3DXVECTOR3 *offset);
    // Places the camera behind the current character (or the free map camera) against the map.
    void CameraUpdate(bool follow);

    // Attributes and combat.
    void SetAttribute(int id, const CSS_EventAnimation *action) override;
    bool ApplyAttack(const SpaceEvent *definition, const std::wstring &kind, const std::wstring &species,
                     int id);
    SpeciesInfo *FindHeldWeaponSpecies(const SpaceEvent *definition);
    void FindAttackTarget(const SpaceEvent *definition, const std::wstring &kind, const std::wstring &species,
                          int id, int *bonusId, int *bonus);
    void DoDefense(CSS_ObjectItem *target, int targetId, const SpaceEvent *definition,
                   const CSS_EventAnimation *action) override;

    // Carried and worn items.
    bool ActorGetItem(int objectId, const CSS_EventAnimation *action, const CtrlDataRow *param,
                      CSS_ObjectItem *actor) override;
    bool ActorReleaseItem(int objectId, const CSS_EventAnimation *action, const CtrlDataRow *param) override;
    void ActorWearItem(const CSS_EventAnimation *action, int objectId, const CtrlDataRow *param, bool wear) override;

    // Item animations and effects. LoadItemAnimation plays the action's bone animation file on
    // the item (kind and the key count and duration of the loaded set come back); false when
    // the item still moves, the file is "SKIP" or it did not load. LoadBoneAnimation loads the
    // action's ObjectAniUrl as the item's object animation.
    bool LoadItemAnimation(const SpaceEvent *definition, int id, const CSS_EventAnimation *action,
                           const CtrlDataRow *param, sc::vocab::ItemKindText &kind, int &keyCount,
                           int &duration) override;
    void StopItemAnimation(const CtrlDataRow *param, int id, const std::wstring &kind);
    void LoadBoneAnimation(const CtrlDataRow *param, int definitionId, int definitionSubId, int id,
                           const CSS_EventAnimation *action) override;
    // Replaces the item's particle effect by the script at path ("NONE" or a missing file: none,
    // the path is kept); "Back" takes the first Back item whatever its Id.
    void LoadItemParticle(int id, const std::wstring &kind, const std::wstring &path) override;
    // Replaces the item's texture animation (null: none) and starts it from the beginning.
    void LoadItemTextureAnimation(int id, const std::wstring &kind, TextureAnimationData *animation) override;
    // Every item emitter: detached, stopped, reset and deleted; forgetScripts also empties the
    // item's ParticleUrl so that a device reset does not attach it again.
    static void StopAllEmitters(CSS_Space *space, bool forgetScripts);
    // Frame move: every item emitter takes its item's anchor and advances.
    void UpdateEmitters(float elapsed, double time);
    // Inside a render pass: every running item emitter draws (an item's only while in view).
    void RenderItemEmitters();
    // Puts an item's emitter at the item as its last draw placed it; false while the item's mesh
    // has not been drawn, so that its particles have no place yet.
    bool PlaceItemEmitter(CSS_ObjectItem *item, const std::wstring &kind);

    // The first item of that kind and Id remembers the item its event acts on.
    void SetItemTarget(const std::wstring &kind, int id, CSS_ObjectItem *acting);

    // Look-ups.
    CPtrArray &ItemArray(ItemKind kind) override;
    // The first item of that kind and Id (its position in ItemArray(kind) in *position), or null.
    CSS_ObjectItem *FindItem(ItemKind kind, int id, INT_PTR *position = nullptr) override;
    CPtrArray *SpeciesList(int kind) const; // 0 Character, 1 NPC, 2 Object
    SpeciesInfo *FindSpecies(int kind, const std::wstring &alias) const;
    SpeciesInfo *AppSpeciesInfo() const;
    SpaceVariable *FindVariable(int id) const;
    SpaceEvent *FindEvent(int id, int subId) const;
    bool IsNodeRequestPending() const { return NodeRequestPending; }
    // Takes the definition out of Events and destroys it.
    void RemoveEvent(SpaceEvent *definition);

    // The event engine's view of the space.
    CPtrArray &EventDefinitions() override { return Events; }
    bool IsMoviePlaying() const override { return MoviePlaying != 0; }
    const std::wstring &MovieUrl() const { return MediaUrl; }
    int32_t MovieStage() const { return MovieState; }
    int32_t SoundVolume() const { return Volume; }
    bool IsSuspended() const override { return Suspended; }
    void OnActiveEventsDone() override { Play.TakeInput(); }
    bool HasCurrentCharacter() const override { return CurrentCharacter != nullptr; }
    CSS_ObjectItem *FindSceneItem(const std::wstring &kind, int id) override;
    bool MatchCtrlEvent(const FiredEvent &event) override;
    DispatchResult DispatchAction(RunningEvent *entry) override;
    // (outside play mode only deleting, enabling and disabling controls; the item actions after a
    // control action go on as its link event)
    void DispatchCtrlAction(RunningEvent *entry, bool &nextSub, bool &continueFlag,
                            EventLinkRequest &link) override;

    // The dispatcher's view of the space, for the actions on the space as a whole.
    bool LightMapOn() const override { return Render.LightMap; }
    void SetLightMap(bool on) override { Render.LightMap = on; }
    bool VolumeLightOn() const override { return Render.VolumeLight; }
    void SetVolumeLight(bool on) override;
    bool MiniMeShown() const override { return MiniMeShow; }
    void ShowMiniMe(bool on) override { MiniMeShow = on; }
    void ToggleMyself() override { Render.Myself = Render.Myself == 0 ? 1 : 0; }
    void ToggleFullScreen() override { Render.ToggleFullScreen(); }
    void SetFrameTimeShown(bool on) override { ShowFrameTime = on ? 1 : 0; }
    bool FrameTimeShown() const { return ShowFrameTime != 0; }
    void SetSoundVolume(int volume) override;
    void SuspendForMovie(const std::wstring &url) override;
    const std::wstring &Style() const override { return StyleAlias; }
    bool AppStartPending() const override { return Play.AppStartPending(); }
    bool ReplaceByAction(std::wstring_view text) override;
    bool IsPlaying() const override { return PlayMode; }
    bool IsItemMoving(const std::wstring &kind, int id) const override { return Render.IsItemMoving(kind, id); }
    void BuildItemMove(const std::wstring &kind, int id, int keyCount, int duration,
                       const EventTransform &move) override;
    CSR_RenderItem *FindRenderItem(int id, const std::wstring &kind) const override {
        return Render.FindItem(id, kind);
    }
    CSR_RenderItem *FirstRenderItemOfKind(const wchar_t *kind) const override {
        return Render.FindFirstOfKind(kind);
    }
    void SetJumpDirection(bool up) override { WalkDirection = up ? 3 : 4; }
    int32_t MoveDirection() const { return WalkDirection; }
    bool IsCameraBlocked() const override { return Render.CameraBlocked != 0; }
    float ScreenXScale() const override { return Render.XScale; }
    float ScreenYScale() const override { return Render.YScale; }
    CSS_CharacterItem *CurrentCharacterItem() const override { return CurrentCharacter; }
    bool IsSyncPending() const override { return SyncPending; }
    void BecomeCurrentCharacter(CSS_CharacterItem *item) override {
        SyncPending = true;
        CurrentCharacter = item;
    }
    void ForgetCurrentCharacter() override { CurrentCharacter = nullptr; }
    bool AppStarted() const override { return Play.Started() != 0; }
    void MarkAppStarted() override { Play.MarkStarted(); }
    void TakeInput() override { Play.TakeInput(); }
    bool IsMovieShown(const std::wstring &url) const override { return Suspended && MediaUrl == url; }
    CPtrArray &DialogArray() override { return Dialogs; }

    // The control branch of matching: the first definition of the control whose flag and the
    // control's state fit the raised event becomes a running event. targetNode is the event's
    // TargetNode for an event that runs one action alone, else -1.
    void MapCtrlEvent(const SpaceCtrl *control, int dialogId, const FiredEvent &event, int targetNode);
    // Sends the App's ON_START events to the host while the start is pending, under the event
    // engine's hold flag.
    void StartAppEvents();
    // "SetVariableData": the value row of the action's control (in every dialog of its ParentId)
    // becomes the values of every variable with the action's VariableId.
    void ApplySetVariableData(const CSS_EventAnimation *action) override;
    // "DoAttack": the attacker's worn weapon strikes the target, or every visible item of the
    // kind for an area attack.
    void ResolveAttack(CSS_ObjectItem *target, const SpaceEvent *definition,
                       const CSS_EventAnimation *action) override;

    // Condition tests. Selector 0 tests the definition's start conditions, 1 its success
    // conditions; any other selector, or no definition, passes. The success tests of the
    // engine's own events (self) also require a target within the definition's Radius of the
    // current character.
    bool CheckConditions(int selector, SpaceEvent *definition, int sourceId, CSS_ObjectItem *target,
                         bool self) override;
    // The first item of the list with that Id must satisfy every source comparison.
    static bool CheckSourceConditions(int sourceId, const CPtrArray *items, const CPtrArray &conditions);
    // A control definition whose first action reads a variable: the target's attribute named by
    // the variable's value must satisfy every condition.
    void CheckCtrlConditions(bool &result, const CPtrArray &conditions, const SpaceEvent *definition,
                             const CSS_ObjectItem *target);
    static void CheckTargetConditions(bool &result, const CPtrArray &conditions,
                                      const CSS_ObjectItem *target);

    // The control's steps: its window shown or hidden, a key pressed while the render window is
    // embedded, and the script written last handed to the host as the string it owns
    // (WriteSpaceScript's room itself).
    bool IsLoaded() const { return Loaded; }
    bool IsShown() const { return Visible != 0; }
    void SetShown(bool shown) { Visible = shown ? 1 : 0; }
    bool IsKeyLatched() const { return KeyLatch; }
    void LatchKey() { KeyLatch = true; }
    BSTR HandWrittenScript() { return ScriptRoom.Hand(); }
    const sc::com::BstrRoom &WrittenScriptRoom() const { return ScriptRoom; }

    // Readers of the fields below that only the space's own steps change.
    HWND SceneWindow() const { return RenderWindow; }
    HWND HostWindow() const { return ControlWindow; }
    struct FrameworkState *Framework() const { return FrameworkState; }
    SpaceOwner *ControlOwner() const { return OwnerControl; }
    bool IsReleased() const { return Released; }
    bool IsSensorPending() const { return SensorPending; }
    const std::wstring &PlaySavedScript() const { return SavedScript; }
    D3DXVECTOR3 MiniMePosition() const { return {MiniMeX, MiniMeY, MiniMeZ}; }
    D3DXVECTOR3 MiniMeSize() const { return {MiniMeXSize, MiniMeYSize, MiniMeZSize}; }
    POINT LastMouse() const { return {LastMouseX, LastMouseY}; }
    CSoundManager *Sounds() const { return SoundManager; }
    CSound *BackSound() const { return BackgroundSound; }
    const MoviePlayer &MoviePlayback() const { return Movie; }
    ID3DXFont *FrameStatusFont() const { return StatusFont; }
    const wchar_t *FrameStatusFace() const { return StatusFontFace; }
    bool IsDeviceReady() const { return DeviceReady; }
    const ItemPositions &ItemPositionsOf(ItemKind kind) const { return ItemsById[static_cast<int>(kind)]; }
    const BoneAnimationSet *KeptBoneAnimation() const { return ScratchBoneAnimation; }
    IDirect3DDevice9 *LastDevice() const { return Device; }
    float PumpStep() const { return LastPumpStep; }
    uint32_t PumpedFrames() const { return PumpCount; }
    bool IsDrawPending() const { return DrawPending; }
    const CPtrArray &AppSpeciesList() const { return AppSpecies; }

private:
    friend class SpaceHold;
    // Deletes a space that no hold keeps, taking it out of the registry.
    static void DeleteNow(CSS_Space *space);

    // Members, in the order of the space record; the style, full-screen mode, play and view-test
    // flags and the mini view flag are the renderer's owner record (CSR_RenderOwner).
    HWND RenderWindow = nullptr;

public:
    // The last script text given, copied whole; kept compact (a byte a character for most
    // scripts), since nothing reads it while the space runs.
    sc::CompactText ScriptText;

private:
    // Set once InitSpace has read the script and made the device; the frames, keys and paints of
    // the control run only on a loaded space. Read through IsLoaded.
    bool Loaded = false;

    // The frame pump holds the space (a lost device until its reset, or a movie): set by
    // SuspendForMovie and the device steps, cleared when the movie ends, the device is reset or
    // play switches. Read through IsSuspended.
    bool Suspended = false;

public:
    SpacePlayState Play; // input, the App's start and the variables kept, as play goes

private:
    // The host was asked for its current explorer node (RequestCurrentNode, the dispatcher's
    // step) and its answer has not been read yet. Read through IsNodeRequestPending.
    bool NodeRequestPending = false;

    // A character is still to be placed: set when play switches, the space is cleared or replaced,
    // a character becomes the current one, and in each frame of play until the camera finds
    // ground; cleared once the frame (or a delayed move) has placed it. Read through IsSyncPending.
    bool SyncPending = true;

    // A key went down while the render window is embedded: set by the control's key step
    // (LatchKey) and the render window's key messages, taken by the key events of play.
    bool KeyLatch = false;

    bool SensorPending = false;
    struct FrameworkState *FrameworkState = nullptr; // owned
    HWND ControlWindow = nullptr;

private:
    // Whether the control's window is shown: frames are drawn only then. Set by the control
    // (SetShown) as its window is shown or hidden; read through IsShown.
    int32_t Visible = 0;

    SpaceOwner *OwnerControl = nullptr; // the control through which events are fired
    // A host may let the space go from inside an event the space raised (DestroyView, or the
    // control destroyed), while the call that raised it still runs on the space. The space is
    // then Released: no longer its control's, it raises nothing more, the look-ups pass over it,
    // what raised the event stops, and it is deleted when the last SpaceHold on it ends.
    bool Released = false;
    int32_t Holds = 0; // the SpaceHolds on the space
    // The item report goes out to the host: a script read from inside it does not send another.
    bool ReportingItems = false;

public:
    // Lets the space go: at once, or while a SpaceHold is on it when the last one ends.
    static void Discard(CSS_Space *space);
    CPtrArray Events;                   // owned SpaceEvent: the event definitions
    CPtrArray Dialogs;                  // owned SpaceDialog: the in-scene dialogs

private:
    std::wstring SavedScript;

public:
    CPtrArray BackItems, CharacterItems, NpcItems, ObjectItems; // owned items of the four kinds
    CPtrArray Variables;                                        // owned SpaceVariable

private:
    // Null for none. Read through CurrentCharacterItem; only the space's own steps change it
    // (BecomeCurrentCharacter, ForgetCurrentCharacter, the removal of the item, the clearing of
    // the space and the switch of play).
    CSS_CharacterItem *CurrentCharacter = nullptr;

    CPtrArray AppSpecies; // one owned array of owned SpeciesInfo: the App's attribute set
    CPtrArray Species;    // three owned arrays of owned SpeciesInfo: Character, NPC, Object
    float MiniMeX = 0.0f, MiniMeY = 0.0f, MiniMeZ = -101.5f;
    float MiniMeXSize = 1.0f, MiniMeYSize = 1.0f, MiniMeZSize = 1.0f;
    HINSTANCE Instance = nullptr;

public:
    CSR_CharacterRender Render;

private:
    // The current character's last move: 0 none, 1 a step back, 2 a step forward (the walks),
    // 3 up and 4 down (the dispatcher's SetJumpDirection before a jump); the camera's update
    // after the move clears it. Read through MoveDirection.
    int32_t WalkDirection = 0;

    int32_t LastMouseX = 0, LastMouseY = 0;
    CSoundManager *SoundManager = nullptr; // owned; null when the audio device did not start
    CSound *BackgroundSound = nullptr;     // owned

private:
    // The movie's turn: MediaUrl is the movie asked for (SuspendForMovie) until it opens;
    // MovieState goes -1 none, 0 asked, 1 to open, 2 playing, and back to -1 at its end, with
    // MoviePlaying 1 from the turn that starts it to its end (MovieStep). Read through
    // IsMoviePlaying, MovieUrl and MovieStage.
    int32_t MoviePlaying = 0;

    MoviePlayer Movie;
    std::wstring MediaUrl;
    int32_t MovieState = -1;
    // The frame statistics are drawn (1) or not (0): set by the dispatcher's SetFrameTimeShown
    // and cleared as play switches; read through FrameTimeShown.
    int32_t ShowFrameTime = 0;

public:
    // Fonts, textures and the focus ring of this space's dialogs.
    CUIDialogResourceManager DialogResourceManager;
    // The framework's device settings dialog on that manager, never shown; declared after the
    // manager so that it goes first.
    CD3DSettingsDlg SettingsDialog;

private:
    ID3DXFont *StatusFont = nullptr;
    // The sprite the frame's name tags are drawn through together; made at the first frame that
    // draws one, released with the device's objects.
    ID3DXSprite *NameTagSprite = nullptr;
    wchar_t StatusFontFace[32] = {};
    int32_t StatusFontSize = 10;
    bool DeviceReady = false;
    int64_t LastMouseMoveClock = -1; // process milliseconds of the last accepted move; -1 none
    bool MapShade = false;
    // The sound volume 0..100: set by the dispatcher's SetSoundVolume, which applies it at once;
    // read through SoundVolume.
    int32_t Volume = 100;

public:
    CSI_EventManager EventManager; // the event engine, with a back pointer to this space

private:
    // Where the items of each kind (ItemKind) stand by Id: the walk and collision look-ups.
    ItemPositions ItemsById[4];
    // How far the script items' loads have copied each list's positions into the previous
    // positions (ItemKind): whatever changes an item's position, previous position or
    // PositionSet flag outside that copy tells the mark of its list.
    CopiedPositions PositionsCopied[4];
    // CSS_ObjectItem::ReferencesGiven() when a removal last found no item with a carrier or a
    // target: while the count stays there, a removal has no reference to clear.
    uint64_t ReferencesNoneAt = 0;
    // Set once an item of the space has been given a particle effect: until then the frame's
    // walks over the items for their effects find none and are skipped.
    bool ItemEmittersMade = false;
    // The one bone-animation set and the one object animation that the space keeps (owned);
    // loading another frees the previous one. The meshes keep their own copies.
    BoneAnimationSet *ScratchBoneAnimation = nullptr;
    CSR_ObjAnimation *ScratchAnimationHolder = nullptr;

    // The device the space last received (the renderer's device until the renderer holds it).
    IDirect3DDevice9 *Device = nullptr;
    // The step and the number of the frames pumped; the timed events advance by the step.
    float LastPumpStep = 0.0f;
    uint32_t PumpCount = 0;
    bool DrawPending = false; // a frame has moved and waits to be drawn
    bool DrawnSinceTick = false; // DrawPendingFrame drew since the timer's last step
    size_t ScriptBound = kUnknownScriptBound;
    mutable StylePathAnswer lastStylePath_;
    SentEcho lastSentEcho_;
    size_t MaxWrittenScript = kMaxScriptCharacters;
    // The room WriteSpaceScript writes into, kept from one reading of the script to the next
    // (up to kKeptScriptRoom characters) so that a long script is not mapped afresh each time.
    // The control returns the room itself as the script's string; it comes back when the host
    // frees the string.
    sc::com::BstrRoom ScriptRoom{kKeptScriptRoom};
};

// Keeps a space alive while a call into it runs: every entry from the control or the window
// system that may raise an event holds one (a null space holds nothing).
class SpaceHold {
public:
    explicit SpaceHold(CSS_Space *space) : space_(space) {
        if (space_)
            ++space_->Holds;
    }
    ~SpaceHold();
    SpaceHold(const SpaceHold &) = delete;
    SpaceHold &operator=(const SpaceHold &) = delete;

private:
    CSS_Space *space_;
};

// The spaces of all controls, in order of creation (not owned), and the control that receives
// frames and keyboard input and whose framework state the framework uses.
class CPtrArray;
extern CPtrArray SpaceRegistry;
extern HWND CurrentControlWindow;

CSS_Space *FindCurrentSpace();
CSS_Space *FindSpaceByWindow(HWND window);
// The framework state of the first space whose control window is CurrentControlWindow.
FrameworkState *GetControlFrameworkState();
