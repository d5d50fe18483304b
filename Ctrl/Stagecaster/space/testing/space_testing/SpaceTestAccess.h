// What tests set of a space directly, without the steps of play that set it in the engine.
#pragma once

#include "space/CSS_Space.h"

struct SpaceTestAccess {
    static void SetPlayFlag(CSS_Space &space, bool on) { space.SwitchPlayMode(on); }
    static void SetCurrentCharacter(CSS_Space &space, CSS_CharacterItem *item) {
        space.CurrentCharacter = item;
    }
    static void SetSyncPending(CSS_Space &space, bool on) { space.SyncPending = on; }
    static void SetLoaded(CSS_Space &space, bool on) { space.Loaded = on; }
    static void SetKeyLatch(CSS_Space &space, bool on) { space.KeyLatch = on; }
    static void SetSuspended(CSS_Space &space, bool on) { space.Suspended = on; }
    static void SetMoviePlaying(CSS_Space &space, bool on) { space.MoviePlaying = on ? 1 : 0; }
    static void SetVolume(CSS_Space &space, int32_t volume) { space.Volume = volume; }
    static void SetNodeRequestPending(CSS_Space &space, bool on) { space.NodeRequestPending = on; }
    static void SetWalkDirection(CSS_Space &space, int32_t direction) { space.WalkDirection = direction; }
    static void SetWrittenScriptLimit(CSS_Space &space, size_t limit) { space.MaxWrittenScript = limit; }
    static void SetStyleAlias(CSS_Space &space, const std::wstring &alias) { space.StyleAlias = alias; }
    static void SetFullScreenSize(CSS_Space &space, int32_t width, int32_t height) {
        space.FullScreenXSize = width;
        space.FullScreenYSize = height;
    }
    static void SetMiniMeShow(CSS_Space &space, bool on) { space.MiniMeShow = on; }
    static void SetMiniMePlacement(CSS_Space &space, const D3DXVECTOR3 &position, const D3DXVECTOR3 &size) {
        space.MiniMeX = position.x;
        space.MiniMeY = position.y;
        space.MiniMeZ = position.z;
        space.MiniMeXSize = size.x;
        space.MiniMeYSize = size.y;
        space.MiniMeZSize = size.z;
    }
    static void SetOwnerControl(CSS_Space &space, SpaceOwner *owner) { space.OwnerControl = owner; }
    static void SetSavedScript(CSS_Space &space, const std::wstring &script) { space.SavedScript = script; }
    static void SetSoundManager(CSS_Space &space, CSoundManager *manager) { space.SoundManager = manager; }
    static void ForgetCopiedPositions(CSS_Space &space) {
        for (CopiedPositions &mark : space.PositionsCopied)
            mark.Forget();
    }
};

// Tests that run actions or input as in play set the play flag alone, without the switch of
// SetPlayMode (which saves the script and sends the App's start events).
inline void SetPlayFlag(CSS_Space &space, bool on) {
    SpaceTestAccess::SetPlayFlag(space, on);
}
// The current character alone, leaving the pending placement as it is (BecomeCurrentCharacter
// also asks for the placement).
inline void SetCurrentCharacter(CSS_Space &space, CSS_CharacterItem *item) {
    SpaceTestAccess::SetCurrentCharacter(space, item);
}
// Whether a character is still to be placed, as a frame or a move leaves it.
inline void SetSyncPending(CSS_Space &space, bool on) {
    SpaceTestAccess::SetSyncPending(space, on);
}
// Whether the space counts as loaded, as InitSpace and ClearAll leave it.
inline void SetLoaded(CSS_Space &space, bool on) {
    SpaceTestAccess::SetLoaded(space, on);
}
// A key press latched, or taken, as the key events of play leave it.
inline void SetKeyLatch(CSS_Space &space, bool on) {
    SpaceTestAccess::SetKeyLatch(space, on);
}
// The frame pump held, or free, as a movie or a lost device leaves it.
inline void SetSuspended(CSS_Space &space, bool on) {
    SpaceTestAccess::SetSuspended(space, on);
}
// A movie playing, without one opened.
inline void SetMoviePlaying(CSS_Space &space, bool on) {
    SpaceTestAccess::SetMoviePlaying(space, on);
}
// The sound volume alone, not applied to the sounds playing (SetSoundVolume applies it).
inline void SetVolume(CSS_Space &space, int32_t volume) {
    SpaceTestAccess::SetVolume(space, volume);
}
// The host's answer to a node request awaited, or not.
inline void SetNodeRequestPending(CSS_Space &space, bool on) {
    SpaceTestAccess::SetNodeRequestPending(space, on);
}
// The current character's last move, as a walk leaves it (1 back, 2 forward).
inline void SetWalkDirection(CSS_Space &space, int32_t direction) {
    SpaceTestAccess::SetWalkDirection(space, direction);
}
// The limit on the written script, smaller to reach it with a small space, or larger.
inline void SetWrittenScriptLimit(CSS_Space &space, size_t limit) {
    SpaceTestAccess::SetWrittenScriptLimit(space, limit);
}
// The style alias alone, without the check of a script's Resource (its folder, the textures).
inline void SetStyleAlias(CSS_Space &space, const std::wstring &alias) {
    SpaceTestAccess::SetStyleAlias(space, alias);
}
// The full-screen size, as a script's FullScreen element gives it.
inline void SetFullScreenSize(CSS_Space &space, int32_t width, int32_t height) {
    SpaceTestAccess::SetFullScreenSize(space, width, height);
}
// Whether the mini view is shown, as a script's MiniMeInfo gives it.
inline void SetMiniMeShow(CSS_Space &space, bool on) {
    SpaceTestAccess::SetMiniMeShow(space, on);
}
// The mini view's placement, as a script's MiniMeInfo gives it.
inline void SetMiniMePlacement(CSS_Space &space, const D3DXVECTOR3 &position, const D3DXVECTOR3 &size) {
    SpaceTestAccess::SetMiniMePlacement(space, position, size);
}
// The control events are fired through, as the control that made the space gives it.
inline void SetOwnerControl(CSS_Space &space, SpaceOwner *owner) {
    SpaceTestAccess::SetOwnerControl(space, owner);
}
// The script kept when play began, as SetPlayMode keeps it.
inline void SetSavedScript(CSS_Space &space, const std::wstring &script) {
    SpaceTestAccess::SetSavedScript(space, script);
}
// The sound manager (the space owns it; null for none), as the device's start makes it.
inline void SetSoundManager(CSS_Space &space, CSoundManager *manager) {
    SpaceTestAccess::SetSoundManager(space, manager);
}
// The marks of the positions copied, forgotten: the next load copies every list from its start.
inline void ForgetCopiedPositions(CSS_Space &space) {
    SpaceTestAccess::ForgetCopiedPositions(space);
}
