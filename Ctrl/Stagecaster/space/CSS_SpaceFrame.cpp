// The frame pump, the framework callbacks into the current space and their bodies.
#include "space/CSS_Space.h"

#include "base/format.h"
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/FrameworkControl.h"
#include "space/ItemTextureAnimation.h"
#include "space/NameTagFont.h"
#include "space/RenderCache.h"
#include "events/TextureAnimationData.h"
#include "render/CParticleEmitter.h"
#include "render/CSR_MeshData.h"
#include "space/SpaceDialog.h"
#include "space/SpaceOwner.h"
#include "events/TextureAnimationData.h"
#include "d3dx/d3dx9.h"
#include "events/CSS_EventAnimation.h"
#include "events/SpaceEvent.h"
#include "win/window.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One message of the thread's queue, for any window; the render window's procedure sees it too,
// so that keys meant for the host also reach the engine. A message for the render window has
// reached that procedure when it was dispatched.
void PumpOneMessage() {
    HWND render = FWGetHWND();
    if (!render)
        return;
    MSG msg{};
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.hwnd != render)
            FWStaticWndProc(render, msg.message, msg.wParam, msg.lParam);
    }
}

} // namespace

void CSS_Space::PumpFrame(CSS_Space *space, float step, int pumpFlag) {
    if (pumpFlag)
        PumpOneMessage();
    if (space)
        space->DrawPending = false;
    FWRender3DEnvironment();
    FinishPump(space, step);
}

void CSS_Space::FinishPump(CSS_Space *space, float step) {
    if (space)
        space->MovieStep();
    if (space) {
        space->LastPumpStep = step;
        ++space->PumpCount;
        // The timed events count pump steps, not milliseconds.
        space->EventManager.AdvanceTimedEvents(step);
    }
}

void CSS_Space::PumpFrameDrawingLater(CSS_Space *space, float step) {
    FWMove3DEnvironment();
    if (space && !space->DrawPending) {
        space->DrawPending = true;
        if (space->ControlWindow)
            InvalidateRect(space->ControlWindow, nullptr, FALSE);
    }
    FinishPump(space, step);
}

void CSS_Space::DrawPendingFrame(CSS_Space *space) {
    if (!space || !space->DrawPending)
        return;
    space->DrawPending = false;
    space->DrawnSinceTick = true;
    FWDraw3DEnvironment();
}

void CSS_Space::PumpEditTick(CSS_Space *space, float step) {
    PumpOneMessage(); // which may be the paint that draws a waiting frame
    if (space && space->DrawnSinceTick) {
        space->DrawnSinceTick = false;
        FWMove3DEnvironment();
        FinishPump(space, step);
        return;
    }
    if (space) {
        // The frame drawn now shows whatever waited: the paint asked for has nothing left.
        if (space->DrawPending && space->ControlWindow)
            ValidateRect(space->ControlWindow, nullptr);
        space->DrawPending = false;
    }
    FWRender3DEnvironment();
    FinishPump(space, step);
}

// The movie state machine: -1 idle, 0 requested (framework paused, screen cleared), 1 ready to
// open, 2 playing; when the graph stops, the space resumes.
void CSS_Space::MovieStep() {
    if (!MediaUrl.empty() && MovieState == -1) {
        MovieState = 0;
        FWPause(true, true);
        if (IDirect3DDevice9 *device = FWGetD3DDevice())
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Render.ClearColour, 1.0f, 0);
    }
    if (FWGetPauseRenderingCount() <= 0 || FWGetPauseTimeCount() <= 0 || FWGetElapsedTime() > 0.0f)
        return;
    if (!MoviePlaying && MovieState == 0) {
        MoviePlaying = 1;
        Play.MarkStarted();
        ApplySoundVolume();
        MovieState = 1;
    } else if (MoviePlaying && MovieState == 1) {
        if (IsStyleFile(MediaUrl))
            OpenMovie(RenderWindow, MediaUrl.c_str(), &Movie);
        else
            Movie.State = 3; // a file outside the style folder is never opened
        SetMovieVolume(&Movie, Volume * 100L - 10000L);
        MediaUrl.clear();
        MovieState = 2;
    } else if (MoviePlaying && MovieState == 2) {
        PumpMovieEvents(&Movie);
        if (Movie.State != 2) {
            MovieState = -1;
            MoviePlaying = 0;
            Suspended = false;
            StopMovie(&Movie);
            FWPause(false, false);
        }
    }
}

// Framework callbacks. Each finds its space itself; without one it does nothing.

bool IsDeviceAcceptableCallback(D3DCAPS9 *caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                bool windowed, void *) {
    CSS_Space *space = FindCurrentSpace();
    if (!space || !space->IsLoaded())
        return false;
    return space->IsDeviceAcceptable(caps, adapterFormat, backBufferFormat, windowed);
}

bool ModifyDeviceSettingsCallback(FWDeviceSettings *settings, const D3DCAPS9 *caps, void *) {
    CSS_Space *space = FindCurrentSpace();
    if (!space || !space->IsLoaded())
        return false;
    if (!(caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) || caps->VertexShaderVersion < D3DVS_VERSION(1, 1))
        settings->BehaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    static bool firstReference = true;
    if (firstReference && settings->DeviceType == D3DDEVTYPE_REF) {
        firstReference = false;
        FWDisplaySwitchingToREFWarning();
    }
    return true;
}

HRESULT DeviceCreatedCallback(IDirect3DDevice9 *device, const D3DSURFACE_DESC *, void *) {
    CSS_Space *space = FindCurrentSpace();
    if (!space || !space->IsLoaded())
        return S_OK;
    return space->OnCreateDevice(device);
}

HRESULT DeviceResetCallback(IDirect3DDevice9 *device, const D3DSURFACE_DESC *, void *) {
    CSS_Space *space = FindCurrentSpace();
    if (!space || !space->IsLoaded())
        return S_OK;
    return space->OnResetDevice(device);
}

void DeviceLostCallback(void *) {
    CSS_Space *space = FindCurrentSpace();
    if (space && space->IsLoaded())
        space->OnLostDevice();
}

void DeviceDestroyedCallback(void *) {
    if (CSS_Space *space = FindCurrentSpace())
        space->OnDestroyDevice();
}

void FrameMoveCallback(IDirect3DDevice9 *, double time, float elapsed, void *) {
    CSS_Space *space = FindCurrentSpace();
    SpaceHold hold(space);
    if (space && space->IsShown() && !space->IsSuspended() && space->IsLoaded())
        space->OnFrameMove(time, elapsed);
}

void FrameRenderCallback(IDirect3DDevice9 *device, double, float elapsed, void *) {
    CSS_Space *space = FindCurrentSpace();
    if (!space)
        return;
    if (space->IsSuspended()) {
        if (!space->IsShown())
            ShowWindow(space->SceneWindow(), SW_HIDE);
        return;
    }
    SpaceHold hold(space);
    if (space->IsLoaded())
        space->OnFrameRender(device, elapsed);
}

LRESULT MsgProcCallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool *noFurtherProcessing,
                        void *) {
    CSS_Space *space = FindSpaceByWindow(window);
    if (!space || !space->IsShown())
        return 1;
    SpaceHold hold(space);
    // Escape in full screen returns to the window in the control. Only the key itself counts:
    // a mouse message whose button flags happen to read 27 must not.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE && !space->Render.Embedded)
        space->Render.ToggleFullScreen();
    if (!space->PlayMode) {
        short x = static_cast<short>(LOWORD(lParam));
        short y = static_cast<short>(HIWORD(lParam));
        // A click finds the items where the last frame drew them: a frame still waiting to be
        // drawn is drawn first.
        if (message == WM_LBUTTONDOWN && space->IsDrawPending() && space->HostWindow() == CurrentControlWindow) {
            CSS_Space::DrawPendingFrame(space);
            if (space->IsReleased())
                return 0;
        }
        switch (message) {
        case WM_MOUSEMOVE:
            if (space->ControlOwner())
                space->ControlOwner()->FireOnMouseMove(x, y);
            break;
        case WM_LBUTTONDOWN:
            if (space->HostWindow() != CurrentControlWindow) {
                // The control's focus handler makes it current (and runs one frame).
                SendMessageW(space->HostWindow(), WM_SETFOCUS, 0, 0);
                if (space->IsReleased())
                    return 0;
            }
            // The host may let the space go from inside the click's report.
            space->ReportEditClick(POINT{x, y});
            if (space->IsReleased())
                return 0;
            SetCapture(space->SceneWindow());
            if (space->ControlOwner())
                space->ControlOwner()->FireOnMouseDown(x, y);
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            ReleaseCapture();
            if (space->ControlOwner())
                space->ControlOwner()->FireOnMouseUp(x, y);
            break;
        default:
            break;
        }
        return 0;
    }
    if (message == WM_KEYDOWN)
        space->LatchKey();
    if (!space->IsLoaded())
        return 0;
    // A message a dialog consumed goes no further: the default handling of a committed
    // composition, for one, would type its characters a second time.
    return space->MouseEventSource(window, message, wParam, lParam, noFurtherProcessing);
}

void KeyboardCallback(UINT key, bool down, bool alt, void *) {
    CSS_Space *space = FindCurrentSpace();
    if (!space || !space->IsLoaded())
        return;
    SpaceHold hold(space);
    space->LatchKey();
    if (space->PlayMode)
        space->KeyEventSource(key, down, alt);
}

void GuiEventCallback(UINT event, int, CUIControl *control, void *) {
    CSS_Space *space = FindCurrentSpace();
    SpaceHold hold(space);
    if (space && space->IsLoaded())
        space->GuiEventSource(event, control);
}

// Bodies.

bool CSS_Space::IsDeviceAcceptable(D3DCAPS9 *caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                   bool) {
    IDirect3D9 *d3d = FWGetD3DObject();
    if (!d3d || !caps)
        return false;
    return SUCCEEDED(d3d->CheckDeviceFormat(caps->AdapterOrdinal, caps->DeviceType, adapterFormat,
                                            D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE,
                                            backBufferFormat));
}

HRESULT CSS_Space::OnCreateDevice(IDirect3DDevice9 *device) {
    if (!device)
        return E_INVALIDARG;
    // The dialogs' fonts, textures and sprite on the new device.
    if (HRESULT hr = DialogResourceManager.OnCreateDevice(device); FAILED(hr))
        return hr;
    ReportMissingSkinTextures();
    SettingsDialog.OnCreateDevice(device);
    Device = device;
    Render.Device = device;
    return S_OK;
}

namespace {

// The Character, NPC and Object items, in that order.
template <class F> void ForEachSceneItem(CSS_Space &space, F &&visit) {
    for (CPtrArray *items : {&space.CharacterItems, &space.NpcItems, &space.ObjectItems})
        for (INT_PTR i = 0; i < items->GetSize(); ++i)
            visit(static_cast<CSS_ObjectItem *>(items->GetAt(i)));
}

// Every action of every event definition that holds a texture animation.
template <class F> void ForEachActionTextureAnimation(CSS_Space &space, F &&visit) {
    for (INT_PTR e = 0; e < space.Events.GetSize(); ++e) {
        auto *definition = static_cast<SpaceEvent *>(space.Events[e]);
        for (INT_PTR a = 0; a < definition->Animations.GetSize(); ++a) {
            auto *action = static_cast<CSS_EventAnimation *>(definition->Animations[a]);
            if (action->TextureAnimation)
                visit(action);
        }
    }
}

CSS_ObjectItem *FirstBackItem(CSS_Space &space) {
    return space.BackItems.IsEmpty() ? nullptr : static_cast<CSS_ObjectItem *>(space.BackItems.GetAt(0));
}

} // namespace

HRESULT CSS_Space::OnResetDevice(IDirect3DDevice9 *device) {
    if (!device)
        return E_INVALIDARG;
    if (HRESULT hr = DialogResourceManager.OnResetDevice(); FAILED(hr))
        return hr;
    if (HRESULT hr = SettingsDialog.OnResetDevice(); FAILED(hr))
        return hr;
    SettingsDialog.Init(&DialogResourceManager);
    // Name-tag fonts are made again on the reset device; an item whose tag is described as one
    // of the last few made shares that one's new font.
    constexpr size_t kKeptTags = 8;
    std::vector<const NameTagFont *> made;
    ForEachSceneItem(*this, [&](CSS_ObjectItem *item) {
        NameTagFont &tag = item->NameTag;
        SAFE_RELEASE(tag.Font);
        tag.MadeFrom = NameTagFont::Made{};
        const auto alike = std::find_if(made.begin(), made.end(),
                                        [&](const NameTagFont *other) { return SameTagFont(*other, tag); });
        if (SUCCEEDED(UpdateNameTagFont(&tag, device, alike != made.end() ? *alike : nullptr)) && tag.Font) {
            tag.Font->OnResetDevice();
            if (alike == made.end()) {
                if (made.size() == kKeptTags)
                    made.erase(made.begin());
                made.push_back(&tag);
            }
        }
    });
    // Fixed device state: modulated texture and diffuse colour, linear filtering, depth test,
    // lighting with a grey ambient, and one white directional light.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0x80808080);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse.r = light.Diffuse.g = light.Diffuse.b = light.Diffuse.a = 1.0f;
    D3DXVECTOR3 direction(10.0f, -10.0f, 10.0f);
    D3DXVec3Normalize(reinterpret_cast<D3DXVECTOR3 *>(&light.Direction), &direction);
    light.Position.x = 10.0f;
    light.Position.y = -10.0f;
    light.Position.z = 10.0f;
    light.Range = 1000.0f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    // The renderer's shaders, targets and ramps. A shader that does not compile fails the reset,
    // which the framework reports once.
    if (FAILED(Render.CreateShaders()))
        return E_FAIL;
    Render.SizeShadowTargets();
    Render.RestoreTextures();
    // The actions' texture animations read their files again on the new device.
    ForEachActionTextureAnimation(*this, [&](CSS_EventAnimation *action) {
        TextureAnimationData *data = action->TextureAnimation;
        const std::wstring file = data->FileName.empty() ? action->TextureUrl : data->FileName;
        LoadTextureAnimation(file, data);
    });

    // In play mode an item takes its particle effect and texture animation up again, the
    // animation from its start.
    auto restart = [&](CSS_ObjectItem *item, const wchar_t *kind) {
        if (!item->ParticleUrl.empty())
            LoadItemParticle(item->Id, kind, std::wstring(item->ParticleUrl));
        // The device loss released the animation's textures: its file is read again.
        if (TextureAnimationData *data = item->TextureAnimation;
            data && data->Textures.empty() && !data->FileName.empty())
            LoadTextureAnimation(std::wstring(data->FileName), data);
        if (item->TextureAnimation && !item->TextureAnimation->Textures.empty()) {
            BuildAnimSequence(device, item, item->TextureAnimation);
            item->Sprite.Timer.Time = 0.0f;
            item->Sprite.Timer.Running = true;
        }
    };

    // The map and the meshes are loaded again below; what the host had selected stays selected
    // (a map load would otherwise leave the Back selected, and drawn as a wire frame).
    const std::wstring selectedKind = Render.SelectedKind;
    const int selectedDialog = Render.SelectedDialogId, selectedId = Render.SelectedId;

    // The Back map again on the new device.
    if (CSS_ObjectItem *back = FirstBackItem(*this); back && back->SpaceItem) {
        UnloadBackMap(back->Id);
        DeviceReady = true;
        LoadBackMap(1, false);
        if (PlayMode && (back = FirstBackItem(*this)) && back->SpaceItem)
            restart(back, L"Back");
    }

    // The item meshes again, Characters, then NPCs, then Objects. The device loss dropped the
    // render records, so the actions they were running have ended: in play mode their links
    // continue now. A link may remove items, so each item is looked up again before use.
    std::vector<std::pair<CSS_ObjectItem *, ItemKind>> reload;
    for (ItemKind kind : {ItemKind::Character, ItemKind::NPC, ItemKind::Object}) {
        CPtrArray &items = ItemArray(kind);
        for (INT_PTR i = 0; i < items.GetSize(); ++i)
            reload.emplace_back(static_cast<CSS_ObjectItem *>(items[i]), kind);
    }
    auto present = [&](CSS_ObjectItem *item, ItemKind kind) {
        CPtrArray &items = ItemArray(kind);
        for (INT_PTR i = 0; i < items.GetSize(); ++i)
            if (items[i] == item)
                return true;
        return false;
    };
    for (const auto &[item, kind] : reload) {
        if (!present(item, kind) || !item->SpaceItem)
            continue;
        const wchar_t *word = KindWord(kind);
        ReloadItemMesh(item, kind);
        if (!PlayMode || !present(item, kind))
            continue;
        // The pending link is taken off the item before it is raised, so that it is raised once.
        const int eventId = item->PendingEventId, subId = item->PendingSubId,
                  animationId = item->PendingAnimationId;
        item->PendingEventId = item->PendingSubId = item->PendingAnimationId = -1;
        RaiseLinkEvent(word, Render.FindItem(item->Id, word), eventId, subId, animationId, true);
        if (present(item, kind))
            restart(item, word);
    }

    Render.SelectedKind = selectedKind;
    Render.SelectedDialogId = selectedDialog;
    Render.SelectedId = selectedId;
    ScaleDialogs(this);
    Suspended = false;
    RaiseIdleEvents();
    return S_OK;
}

void CSS_Space::OnLostDevice() {
    Suspended = true;
    StopAllEmitters(this, false);
    Render.ReleaseShaders();
    Render.ClearScene();
    DialogResourceManager.OnLostDevice();
    SettingsDialog.OnLostDevice();
    // The status font is made again when a Back map loads.
    if (StatusFont) {
        StatusFont->OnLostDevice();
        SAFE_RELEASE(StatusFont);
    }
    SAFE_RELEASE(NameTagSprite);
    auto lose = [](CSS_ObjectItem *item) {
        StopItemTextureAnimation(item);
        if (item->NameTag.Font)
            item->NameTag.Font->OnLostDevice();
    };
    if (CSS_ObjectItem *back = FirstBackItem(*this); back && back->SpaceItem)
        lose(back);
    ForEachSceneItem(*this, [&](CSS_ObjectItem *item) {
        if (item->SpaceItem)
            lose(item);
    });
    // The actions' texture animations hold device textures too.
    ForEachActionTextureAnimation(
        *this, [](CSS_EventAnimation *action) { ReleaseAnimationTextures(action->TextureAnimation); });
}

void CSS_Space::OnDestroyDevice() {
    EmptyRenderCache(Render);
    DialogResourceManager.OnDestroyDevice();
    // The shutdown's lost call finds the space no longer loaded: the settings dialog's state
    // block goes here, or it would keep the device alive.
    SettingsDialog.OnDestroyDevice();
    // Nothing of the renderer outlives its device: what is still bound goes too (a texture bound
    // to a stage, such as a font's glyph page, would keep the device alive).
    if (Render.Device) {
        for (DWORD stage = 0; stage < 8; ++stage)
            Render.Device->SetTexture(stage, nullptr);
        Render.Device->SetStreamSource(0, nullptr, 0, 0);
        Render.Device->SetIndices(nullptr);
        Render.Device->SetVertexShader(nullptr);
        Render.Device->SetPixelShader(nullptr);
        Render.Device->SetVertexDeclaration(nullptr);
    }
    Render.ReleaseShaders();
    Render.ReleaseRamps();
    Render.ReleaseTargets();
    SAFE_RELEASE(StatusFont);
    SAFE_RELEASE(NameTagSprite);
    Device = nullptr;
    Render.Device = nullptr;
}

void CSS_Space::CreateStatusFont() {
    if (StatusFont || !Render.Device)
        return;
    // The point size at the screen's pixels per inch, as a character height (negative).
    const int height = -(NameTagPixelsPerInch() * StatusFontSize) / 72;
    ID3DXFont *font = nullptr;
    if (FAILED(D3DXCreateFontW(Render.Device, height, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               StatusFontFace, &font)) ||
        !font)
        return;
    StatusFont = font;
    StatusFont->OnResetDevice();
}

void CSS_Space::OnFrameMove(double time, float elapsed) {
    if (!MoviePlaying)
        EventManager.EventTick(elapsed);
    UpdateEmitters(elapsed, time);
}

void CSS_Space::UpdateEmitters(float elapsed, double) {
    if (!ItemEmittersMade)
        return;
    for (ItemKind kind : {ItemKind::Back, ItemKind::Character, ItemKind::NPC, ItemKind::Object}) {
        CPtrArray &items = ItemArray(kind);
        const std::wstring word = KindWord(kind);
        for (INT_PTR i = 0; i < items.GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(items[i]);
            if (!item->Emitter)
                continue;
            if (kind != ItemKind::Back) // the Back's particles stay in the camera's frame
                PlaceItemEmitter(item, word);
            item->Emitter->Update(elapsed);
        }
    }
}

bool CSS_Space::PlaceItemEmitter(CSS_ObjectItem *item, const std::wstring &kind) {
    CParticleEmitter *emitter = item->Emitter;
    if (!emitter)
        return false;
    // The particles sit at the item's anchor and turn with the map's walking placement, looked
    // up afresh each time: the map may have been unloaded or loaded again since the last frame.
    // Their own positions stay those of the script, relative to the item.
    emitter->RotationSource = Render.GetMapPlacement1();
    Render.UpdateItemAnchor(item->Id, kind);
    const CSR_RenderItem *record = Render.FindItem(item->Id, kind);
    if (!record || !record->Mesh || record->Mesh->Objects.empty()) {
        emitter->Anchor = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return true;
    }
    emitter->Anchor = record->EmitterAnchor;
    return record->EmitterAnchorDrawn;
}

void CSS_Space::RenderItemEmitters() {
    if (!ItemEmittersMade)
        return;
    for (ItemKind kind : {ItemKind::Back, ItemKind::Character, ItemKind::NPC, ItemKind::Object}) {
        CPtrArray &items = ItemArray(kind);
        for (INT_PTR i = 0; i < items.GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(items[i]);
            CParticleEmitter *emitter = item->Emitter;
            if (!emitter || !emitter->IsRunning())
                continue;
            if (kind == ItemKind::Back) {
                emitter->Render(true);
                continue;
            }
            // Drawn at the item as this pass placed it; an item whose mesh has not been drawn
            // yet has no place, and its particles wait for its first draw.
            if (!PlaceItemEmitter(item, KindWord(kind)))
                continue;
            emitter->Render(item->InView != 0);
        }
    }
}

void CSS_Space::OnFrameRender(IDirect3DDevice9 *device, float elapsed) {
    if (!Visible) {
        ShowWindow(RenderWindow, SW_HIDE);
        return;
    }
    if (MoviePlaying)
        return;
    ShowWindow(RenderWindow, SW_SHOW);
    Render.AdvanceItemAnimations(this, elapsed);
    Render.RenderFrame(PlayMode, CurrentCharacter ? CurrentCharacter->Id : -1, Play.Started());
    if (Render.InShadowPass)
        return; // the shadow pass of the frame did not finish

    // Overlays, once the App has started.
    if (Play.Started() && device) {
        // Each dialog in a scene of its own.
        for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
            if (FAILED(device->BeginScene()))
                continue;
            static_cast<SpaceDialog *>(Dialogs.GetAt(i))->Dialog.OnRender(elapsed);
            device->EndScene();
        }
        if (StatusFont && ShowFrameTime) {
            std::wstring text = sc::Format(L"%f fps", 1.0 / elapsed);
            RECT rect{20, 20, 300, 50};
            StatusFont->DrawTextW(nullptr, text.c_str(), -1, &rect, 0, 0xFF969696);
        }
        TransformKey *placement = Render.GetMapPlacement0();
        if (CSS_ObjectItem *back = FirstBackItem(*this))
            DrawItemTextureAnimation(placement, device, back, D3DXVECTOR3(0.0f, 0.0f, 100.0f), true);
        // The tags go in one batch until an item's texture animation draws between them.
        if (!NameTagSprite && FAILED(D3DXCreateSprite(device, &NameTagSprite)))
            NameTagSprite = nullptr;
        NameTagBatch tags(NameTagSprite);
        for (ItemKind kind : {ItemKind::Character, ItemKind::NPC, ItemKind::Object}) {
            CPtrArray &items = ItemArray(kind);
            const std::wstring word = KindWord(kind);
            for (INT_PTR i = 0; i < items.GetSize(); ++i) {
                auto *item = static_cast<CSS_ObjectItem *>(items[i]);
                if (item == static_cast<CSS_ObjectItem *>(CurrentCharacter))
                    continue;
                if (item->Show && item->InView) {
                    int x = 0, y = 0;
                    Render.GetItemScreenPos(item->Id, word, &x, &y);
                    tags.Draw(&item->NameTag, item->Alias, x, y);
                }
                D3DXVECTOR3 position;
                D3DXMATRIX *mapMatrix = Render.GetMapMatrix0();
                if (placement && mapMatrix && Render.GetItemPosition(item->Id, word, &position)) {
                    position.z += 100.0f;
                    D3DXVECTOR4 product;
                    D3DXVec3Transform(&product, &position, mapMatrix);
                    const D3DXVECTOR3 at(product.x, product.y, product.z);
                    const bool shown = kind == ItemKind::Character ? item->Show != 0 : item->InView != 0;
                    if (item->Sequence)
                        tags.End();
                    DrawItemTextureAnimation(placement, device, item, at, shown);
                }
            }
        }
    }
    FrameSync();
}

void CSS_Space::FrameSync() {
    // A freshly placed character drops onto the map; after a move the sensors look around.
    if (SyncPending) {
        Render.UpdateMapCamera();
        CameraUpdate(false);
        SyncItemTransforms();
        SyncPending = false;
    }
    if (SensorPending) {
        SensorEvents(0);
        SensorEvents(1);
        SensorEvents(2);
        SensorPending = false;
    }
    SyncItemTransforms();
    // Play mode synchronises every frame until the camera has found ground.
    if (PlayMode && !Render.CameraBlocked)
        SyncPending = true;
}
