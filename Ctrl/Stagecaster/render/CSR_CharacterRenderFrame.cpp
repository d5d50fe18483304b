// One frame of the renderer: the volume and shadow passes into their targets in play mode, then
// the main pass into the back buffer, each drawing the Back item and then the other items.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "map/BspWorld.h"
#include "map/WorldDrawing.h"

#include <cmath>

namespace {

// Both clears leave alpha at 0. RenderPass uses this white for the offscreen targets whatever the
// mode, and the grey below only for the main pass outside play mode.
constexpr D3DCOLOR kTargetClear = 0x00FFFFFF;
constexpr D3DCOLOR kEditClear = 0x00B4B4B4;

} // namespace

// A missing constant table or a null handle makes this a no-op, so callers need not test the
// optional handles first.
void CSR_CharacterRender::SetPixelBool(const char *handle, bool value) {
    if (PixelConstants && handle)
        PixelConstants->SetBool(Device, handle, value ? TRUE : FALSE);
}

uint32_t CSR_CharacterRender::PlayTickCount() const {
    if (TickLength == 0)
        return 0;
    const double ticks = static_cast<double>(PlayClock) / TickLength * 1000.0;
    // The step through int64_t matters: converting a double beyond the uint32_t range directly is
    // undefined, while the integer conversion wraps.
    uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(ticks));
    // Keeps the count within int32_t, the type RenderFrame stores it in: 0x80000000 becomes 1.
    if (count > 0x7FFFFFFFu)
        count %= 0x7FFFFFFFu;
    return count;
}

// Makes the surface target 0 with its own depth buffer, remembering the ones in force.
void CSR_CharacterRender::BeginTargetPass(IDirect3DSurface9 *target, IDirect3DSurface9 *depth,
                                          IDirect3DSurface9 *&keptTarget, IDirect3DSurface9 *&keptDepth) {
    // Nulled first, so that a failed Get call, such as when no depth buffer is set, leaves nothing
    // for EndTargetPass to release.
    keptTarget = nullptr;
    keptDepth = nullptr;
    Device->GetRenderTarget(0, &keptTarget);
    Device->GetDepthStencilSurface(&keptDepth);
    Device->SetRenderTarget(0, target);
    // Without a depth surface of its own, the pass keeps the one already bound.
    if (depth)
        Device->SetDepthStencilSurface(depth);
}

// Pairs with BeginTargetPass: the Get calls there added a reference to each surface, and these
// must be released once the surfaces are bound again. A null keptDepth unbinds the depth buffer.
void CSR_CharacterRender::EndTargetPass(IDirect3DSurface9 *keptTarget, IDirect3DSurface9 *keptDepth) {
    Device->SetRenderTarget(0, keptTarget);
    Device->SetDepthStencilSurface(keptDepth);
    SAFE_RELEASE(keptTarget);
    SAFE_RELEASE(keptDepth);
}

// The result is the wParam of the next queued message, or 0 if there is none; PM_NOREMOVE leaves
// that message for the message loop. With no device or no hDrawShadow handle, nothing is drawn.
WPARAM CSR_CharacterRender::RenderFrame(bool playMode, int currentCharacterId, int drawScene) {
    MSG peeked{};
    PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
    InShadowPass = 0;
    if (!Device || !hDrawShadow)
        return peeked.wParam;
    SetPixelBool(hDrawShadow, false);
    uint32_t tickCount = 0;
    // Runs before ShadowSurface is tested, so a surface made here can already be used in this
    // frame.
    if (playMode && ShadowTargetsDue && !Items.IsEmpty())
        CreateShadowTargets();
    if (playMode && ShadowSurface && !Items.IsEmpty()) {
        tickCount = PlayTickCount();
        UpdateSkinnedItems();
        const DWORD volumeStage = static_cast<DWORD>(VolumeStage);
        if (VolumeLight && VolumeSurface) {
            IDirect3DSurface9 *keptTarget = nullptr, *keptDepth = nullptr;
            BeginTargetPass(VolumeSurface, VolumeDepth, keptTarget, keptDepth);
            // The ramp holds the volume stage while the pass draws; VolumeTexture is bound only
            // after EndTargetPass has restored the earlier target.
            Device->SetTexture(volumeStage, FlatRamp);
            SetPixelBool(hGenerateVolume, true);
            InVolumePass = true;
            RenderPass(playMode, currentCharacterId, drawScene, true);
            InVolumePass = false;
            EndTargetPass(keptTarget, keptDepth);
            Device->SetTexture(volumeStage, VolumeTexture);
            SetPixelBool(hGenerateVolume, false);
        } else {
            Device->SetTexture(volumeStage, FlatRamp);
        }
        if (ShadowMethod == 0 || ShadowMethod == 1) {
            IDirect3DSurface9 *keptTarget = nullptr, *keptDepth = nullptr;
            BeginTargetPass(ShadowSurface, ShadowDepth, keptTarget, keptDepth);
            // Replaces the view and projection with the light's, so SetupCamera has to run again
            // before the main pass.
            SetupLightCamera();
            SetPixelBool(hGenerateShadow, true);
            InShadowPass = 1;
            const DWORD shadowStage = static_cast<DWORD>(ShadowStage);
            Device->SetTexture(shadowStage, FlatRamp);
            // With a texture factor of 0 selected for colour and alpha, the fixed-function stage
            // yields constant zero. A bound pixel shader ignores these stage operations, but the
            // sampler states below still apply to it.
            Device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
            Device->SetTextureStageState(shadowStage, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
            Device->SetTextureStageState(shadowStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            Device->SetTextureStageState(shadowStage, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            Device->SetTextureStageState(shadowStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            Device->SetSamplerState(shadowStage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            Device->SetSamplerState(shadowStage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            Device->SetSamplerState(shadowStage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            Device->SetSamplerState(shadowStage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            RenderPass(playMode, currentCharacterId, drawScene, true);
            EndTargetPass(keptTarget, keptDepth);
        }
        TickCount = static_cast<int32_t>(tickCount);
    }
    SetPixelBool(hGenerateShadow, false);
    InShadowPass = 0;
    SetupCamera();
    // tickCount stays 0 outside play mode, without a shadow surface, and during the first tick, so
    // the main pass then draws without shadows. With a tick length of 50, that lasts until
    // PlayClock reaches 0.05 s.
    if ((ShadowMethod == 0 || ShadowMethod == 1) && tickCount != 0)
        SetPixelBool(hDrawShadow, playMode);
    RenderPass(playMode, currentCharacterId, drawScene, false);
    return peeked.wParam;
}

void CSR_CharacterRender::RenderPass(bool playMode, int currentCharacterId, int drawScene, bool offscreen) {
    const D3DCOLOR clear = offscreen ? kTargetClear : playMode ? ClearColour : kEditClear;
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    Device->SetPixelShader(PixelShader);
    if (PixelConstants && hScreenLightPos) {
        const D3DXVECTOR4 light(ScreenLightPos.x, ScreenLightPos.y, ScreenLightPos.z, 0.0f);
        PixelConstants->SetVector(Device, hScreenLightPos, &light);
    }
    if (drawScene != 0) {
        DrawBack(playMode);
        DrawItems(currentCharacterId);
    }
    // Not tied to drawScene: emitters are called in the offscreen passes too, and while the shader
    // is still bound.
    if (Owner && RenderItemEmitters)
        RenderItemEmitters(Owner);
    Device->SetPixelShader(nullptr);
}

// Draws only the first Back item. A BSP item without a World, or a format not handled here, draws
// nothing and leaves BackFormat as it was.
void CSR_CharacterRender::DrawBack(bool playMode) {
    CSR_RenderItem *back = FindFirstOfKind(L"Back");
    if (!back)
        return;
    if (back->Format == MapFormat::BspVer3 && back->World) {
        BspWorld &world = *back->World;
        world.LightmapsOn = LightMap;
        // Read from the device, so in the shadow pass this is the light's view; the main pass
        // comes last and overwrites it.
        Device->GetTransform(D3DTS_VIEW, &back->DrawView);
        const auto draw = [&](D3DFILLMODE fill) {
            Device->SetRenderState(D3DRS_FILLMODE, fill);
            Device->SetVertexShader(nullptr);
            Device->SetVertexDeclaration(VertexDeclaration);
            MapRenderer renderer = MapRendererState();
            DrawBspWorld(world, world.DrawFlag, static_cast<float>(SpaceScrollX),
                         static_cast<float>(SpaceScrollY), static_cast<float>(SpaceScrollZ), PlayClock,
                         MapLightPosition.x, MapLightPosition.y, MapLightPosition.z, playMode ? 1 : 0,
                         &renderer);
        };
        // The map is drawn solid; selected, its wire frame is drawn over it, so that the
        // selection shows on the map instead of in its place.
        draw(D3DFILL_SOLID);
        if (!SelectedKind.empty() && SelectedKind == back->Kind.Word() && !SuppressSelection)
            draw(D3DFILL_WIREFRAME);
        // The fill mode is device state; left at wireframe, it would carry over to the items drawn
        // next.
        Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        BackFormat = L"BSP_VER3";
    } else if (back->Format == MapFormat::NormalVer1) {
        if (back->Mesh)
            DrawBackMesh(back);
        BackFormat = L"NORMAL_VER1";
    }
}

// Items are drawn in list order; those without a mesh or of another kind are skipped. The current
// character gets a null matrix where the others get GetMapMatrix0, and is drawn an extra time
// first when the mini view is shown.
int CSR_CharacterRender::DrawItems(int currentCharacterId) {
    const bool miniView = Owner && Owner->MiniViewShown();
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (!item->Mesh)
            continue;
        const sc::vocab::ItemKind kind = item->Kind.Kind();
        if (kind == sc::vocab::ItemKind::Character && item->Id == currentCharacterId) {
            if (miniView)
                DrawCharacter(item, 1, 1, nullptr);
            DrawCharacter(item, 0, Myself, nullptr);
        } else if (kind == sc::vocab::ItemKind::Character || kind == sc::vocab::ItemKind::NPC) {
            DrawCharacter(item, 0, 1, GetMapMatrix0());
        } else if (kind == sc::vocab::ItemKind::Object) {
            DrawObject(item, GetMapMatrix0());
        }
    }
    return 0;
}

// The field of view is 1.2217305 radians, or 70 degrees. An 800 by 600 window gives an aspect of
// 1.333 and an AspectPercent of 133; a zero height falls back to 1.
void CSR_CharacterRender::SetupLightCamera() {
    const float aspect = WindowHeight ? static_cast<float>(WindowWidth) / WindowHeight : 1.0f;
    D3DXMatrixPerspectiveFovLH(&ProjectionMatrix, 1.2217305f, aspect, Camera.Near, Camera.Far);
    AspectPercent = static_cast<int32_t>(aspect * 100.0f);
    Device->SetTransform(D3DTS_PROJECTION, &ProjectionMatrix);
    D3DXMatrixLookAtLH(&ViewMatrix, &LightPosition, &LightTarget, &Camera.Up);
    Device->SetTransform(D3DTS_VIEW, &ViewMatrix);
}

// The pass flags are copied by value, so the state must be built within the pass that uses it, as
// DrawBack does for each draw. Stats and Frame point into this object, which must outlive the
// result.
MapRenderer CSR_CharacterRender::MapRendererState() {
    MapRenderer r;
    r.Device = Device;
    r.VertexShader = VertexShader;
    r.PixelShader = PixelShader;
    r.ProjectionMatrix = ProjectionMatrix;
    r.ShadowMethod = ShadowMethod;
    r.ShadowStage = ShadowStage;
    r.ShadowTexture = ShadowTexture;
    r.InShadowPass = InShadowPass;
    r.VolumeLight = VolumeLight;
    r.InVolumePass = InVolumePass;
    r.Placeholder = FlatRamp;
    r.PixelConstants = PixelConstants;
    r.VertexConstants = VertexConstants;
    r.hModulateRatio0 = hModulateRatio0;
    r.hModulateRatio1 = hModulateRatio1;
    r.hAlphaBlend = hAlphaBlend;
    r.hWorldViewProjMatrix = hWorldViewProjMatrix;
    r.FarClip = Camera.Far;
    r.Stats = &MapStats;
    r.Frame = &MapDrawFrame;
    return r;
}
