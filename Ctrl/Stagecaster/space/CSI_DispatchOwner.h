// What the action dispatcher may change of the space whose actions it runs, for the actions that
// act on the space as a whole (the view switches, the sound volume, the frame time, a movie, the
// messages that end an event or the application, the replacement of the whole space) and for
// combat. The space implements it; the actions that load, move or delete items, carry them, and
// act on dialogs and controls still reach the space itself.
#pragma once

class CPtrArray;
class CSS_EventAnimation;
class CSS_ObjectItem;
struct SpaceEvent;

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
    virtual void ResolveAttack(CSS_ObjectItem *target, const SpaceEvent *definition,
                               const CSS_EventAnimation *action) = 0;
    virtual void DoDefense(CSS_ObjectItem *target, int targetId, const SpaceEvent *definition,
                           const CSS_EventAnimation *action) = 0;

protected:
    ~CSI_DispatchOwner() = default;
};
