// Play mode: switching between editing and playing, and reloading the texture animations.
#include "space/CSS_Space.h"
#include "space/CSS_BackItem.h"
#include "space/ItemTextureAnimation.h"
#include "events/TextureAnimationData.h"
#include "events/CSS_EventAnimation.h"
#include "events/SpaceEvent.h"
#include "map/TransformKey.h"
#include "render/CParticleEmitter.h"
#include "win/window.h"

#include "d3dx/d3dx9.h"

bool CSS_Space::ReplaceByAction(std::wstring_view text) {
    // A script too large for the space is refused before anything of the space goes.
    const bool replaced = ReplaceSpaceXml(this, text, [this] {
        CurrentCharacter = nullptr;
        SwitchPlayMode(false);
        ReleaseMovie(&Movie);
        SendSpaceDump();
        Play.ReplacedByAction();
        EventManager.SpaceReplaced = true;
        // Clearing frees the definitions and the queues: a running entry and its definition are
        // gone.
        ClearSpace(false);
    });
    if (replaced)
        SyncPending = true;
    return replaced;
}

void CSS_Space::RestorePlayBeforeRead(bool playMode, const SpacePlayState &before) {
    SwitchPlayMode(playMode);
    Play.RestoreBeforeRead(before);
}

void CSS_Space::SetPlayMode(CSS_Space *space, bool on) {
    if (!space)
        return;
    CSS_Space &s = *space;
    s.CurrentCharacter = nullptr;
    s.MediaUrl.clear();
    s.Play.ClearStarted();
    s.MoviePlaying = 0;
    s.ShowFrameTime = 0;
    s.MovieState = -1;
    StopMovie(&s.Movie);
    s.Suspended = false;

    const bool wasOn = s.PlayMode;
    s.SwitchPlayMode(on);
    s.SyncPending = true;

    StopAllSounds(space);
    StopAllEmitters(space, true);

    CSR_CharacterRender &r = s.Render;
    r.CameraLift = r.CameraHeight = 0.0f;
    r.LightMap = true;
    s.SetVolumeLight(false);
    r.SuppressSelection = on;
    r.CameraBlocked = r.CameraMoved = 0;
    r.Myself = 0;
    s.Play.Restart();

    if (!r.Embedded)
        r.ToggleFullScreen();
    if (s.FrameworkState)
        FWPause(false, false);

    // Each report and start event goes to the host, which may let the space go from inside it:
    // then the switch stops there.
    if (on) {
        s.ReportItemPositions();
        if (s.Released)
            return;
        ReloadTextureAnimations(space);
        s.RaiseIdleEvents();
        s.SavedScript.clear();
        BuildSpaceScript(space, s.SavedScript, true);
        if (s.Released)
            return;
        s.StartAppEvents(); // which begins the game
    } else if (wasOn) {
        // Whatever the game changed is thrown away and the saved space read again.
        s.ResetContent();
        const std::wstring saved = s.SavedScript;
        RestoreSpaceXml(space, saved);
        if (!s.Released)
            s.ReportItemPositions();
    } else {
        s.SavedScript.clear();
        BuildSpaceScript(space, s.SavedScript, true);
        if (!s.Released)
            s.StartAppEvents();
    }
    if (s.Released)
        return;

    if (s.RenderWindow)
        SetFocus(s.RenderWindow);
    // The walking placement starts again at the map's origin.
    if (TransformKey *placement = r.GetMapPlacement1()) {
        placement->Position = {0.0f, 0.0f, 0.0f};
        placement->Rotation = {0.0f, 0.0f, 0.0f};
        if (TransformKey *second = r.GetMapPlacement2())
            *second = *placement;
        if (TransformKey *third = r.GetMapPlacement3())
            *third = *placement;
    }
    s.CameraUpdate(false);
}

void CSS_Space::ReloadTextureAnimations(CSS_Space *space) {
    if (!space)
        return;
    CSS_Space &s = *space;
    for (INT_PTR e = 0; e < s.Events.GetSize(); ++e) {
        auto *d = static_cast<SpaceEvent *>(s.Events[e]);
        for (INT_PTR a = 0; a < d->Animations.GetSize(); ++a) {
            auto *action = static_cast<CSS_EventAnimation *>(d->Animations[a]);
            // A texture animation an item took over is the item's to reload.
            if (!action->TextureAnimation || action->TextureAnimation->Shared)
                continue;
            action->FreeTextureAnimationData();
            auto *data = new TextureAnimationData;
            s.LoadTextureAnimation(action->TextureUrl, data);
            action->TextureAnimation = data;
        }
    }
    auto reloadItem = [&](CSS_ObjectItem *item) {
        if (!item->Sequence || !item->TextureAnimation || item->TextureAnimation->FileName.empty())
            return;
        const std::wstring file = item->TextureAnimation->FileName;
        FreeTextureAnimation(item->TextureAnimation);
        item->TextureAnimation = new TextureAnimationData;
        item->TextureAnimation->Shared = 1;
        s.LoadTextureAnimation(file, item->TextureAnimation);
        BuildAnimSequence(s.Render.Device, item, item->TextureAnimation);
    };
    if (!s.BackItems.IsEmpty())
        reloadItem(static_cast<CSS_ObjectItem *>(s.BackItems[0]));
    for (CPtrArray *items : {&s.CharacterItems, &s.NpcItems, &s.ObjectItems})
        for (INT_PTR i = 0; i < items->GetSize(); ++i)
            reloadItem(static_cast<CSS_ObjectItem *>(items->GetAt(i)));
}

void CSS_Space::StopAllEmitters(CSS_Space *space, bool forgetScripts) {
    if (!space)
        return;
    for (CPtrArray *items :
         {&space->BackItems, &space->CharacterItems, &space->NpcItems, &space->ObjectItems})
        for (INT_PTR i = 0; i < items->GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(items->GetAt(i));
            CParticleEmitter *emitter = item->Emitter;
            if (!emitter)
                continue;
            item->Emitter = nullptr;
            emitter->Stop();
            ResetEmitterSequences(emitter);
            delete emitter;
            if (forgetScripts)
                item->ParticleUrl.clear();
        }
}
