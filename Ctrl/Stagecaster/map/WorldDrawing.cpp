// A map frame: the sky, then the planar and soup surfaces and the patches, each phase gathering
// its draws into batches that are drawn when it ends.
#include "WorldDrawing.h"

#include "BezierPatch.h"
#include "BspWorld.h"
#include "MapDevice.h"
#include "MapFrame.h"
#include "ShaderBackEnd.h"
#include "ShaderManager.h"
#include "WorldBatches.h"
#include "WorldSteps.h"

#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>

#include <cstring>

namespace {

void DrawSky(BspWorld &world, float time, const MapRenderer *renderer) {
    if (!renderer || world.ShaderTextures.IsEmpty() || world.Sky.SkyShaderIndex < 0)
        return;
    if (!IsSkyRecord(world, world.Sky.SkyShaderIndex))
        return;
    MapShader *sky = world.ShaderScripts.SkyShader;
    world.ShaderScripts.CurrentShader = sky;
    if (!sky)
        return;
    IDirect3DDevice9 *device = renderer->Device;
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetFVF(BSP_VERTEX_FVF);
    TessBuffer &tess = ShaderTess(*sky);
    tess.ShaderTime = time;
    tess.NumVertexes = world.Sky.VertexCount;
    tess.NumIndexes = world.Sky.IndexCount;
    SetStageReferences(tess, *sky);
    ResetTextureStages(device);
    for (int i = 0; i < world.Sky.VertexCount && i < 6; ++i) {
        const float *p = world.Sky.Vertices[i].Position;
        tess.Xyz[i][0] = p[0];
        tess.Xyz[i][1] = p[1];
        tess.Xyz[i][2] = p[2];
        tess.Xyz[i][3] = 0;
        std::memset(tess.Normal[i], 0, sizeof(tess.Normal[i]));
        std::memset(tess.VertexColors[i], 255, sizeof(tess.VertexColors[i]));
        std::memset(tess.TexCoords[i], 0, sizeof(tess.TexCoords[i]));
    }
    std::memcpy(tess.Indexes, world.Sky.Indexes, sizeof(world.Sky.Indexes));
    IDirect3DTexture9 *bound = nullptr;
    BindSkyStage(world, world.Shaders[static_cast<size_t>(world.Sky.SkyShaderIndex)], bound, time, renderer);
    device->SetTexture(0, bound);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    GiveViewOrigin(world, *sky);
    if (sky->Batch)
        DrawSkyStage(tess, *sky->Batch, renderer);
    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
}

// The planar and soup surfaces of a frame in the map's order. A run of surfaces of one shader
// binds it once: a plain one its texture, a scripted one its stage 0 again for each surface (its
// later stages leave their texture and blend on the device); a sky shader's surfaces draw nothing.
class SurfacePass {
public:
    SurfacePass(const MapRenderer *renderer, MapFrame &frame, BspWorld &world, float time)
        : renderer_(renderer), frame_(frame), world_(world), device_(renderer->Device),
          placeholder_(renderer->Placeholder), time_(time) {}
    // The device states every surface draws with.
    void Begin();
    void Draw(int32_t s);
    // The pixel constant and stage state the plain drawing leaves.
    void End();

private:
    // What binding a surface's shader found.
    struct Binding {
        bool Scripted = false;
        bool OffView = false; // its stages' draws would all be left out
        IDirect3DTexture9 *Bound = nullptr;
    };
    bool LeavesOut(int32_t s, const BspSurface &surface);
    // False when the surface draws nothing (a sky shader's).
    bool BindShader(int32_t s, const BspSurface &surface, Binding &binding);
    bool BindNewShader(int32_t s, const BspSurface &surface, Binding &binding);
    void BeginRunSurface(int32_t s, Binding &binding);
    void BindPlainTexture();
    bool BindLightmap(const BspSurface &surface);
    void DrawScriptedStages(int32_t s, const BspSurface &surface, const Binding &binding);

    const MapRenderer *renderer_;
    MapFrame &frame_;
    BspWorld &world_;
    IDirect3DDevice9 *device_;
    IDirect3DTexture9 *placeholder_;
    float time_;
    int32_t currentShader_ = -1;
    bool currentIsSky_ = false, currentIsScripted_ = false;
    IDirect3DTexture9 *chosen_ = nullptr;
    bool wvpSet_ = false;
    // The script whose stages the run's last surface began (null: none, or the run is not one of
    // a script's surfaces).
    MapShader *runScript_ = nullptr;
};

void SurfacePass::Begin() {
    CompactSteadyVertices(world_);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetVertexDeclaration(nullptr);
    device_->SetFVF(BSP_VERTEX_FVF);
    device_->SetStreamSource(0, world_.VertexBuffer, 0, sizeof(BspVertex));
    device_->SetIndices(world_.IndexBuffer);
    for (DWORD stage = 0; stage < 3; ++stage)
        device_->SetTexture(stage, placeholder_);
    const bool receiveShadow = !renderer_->InShadowPass &&
                               (renderer_->ShadowMethod == 0 || renderer_->ShadowMethod == 1) &&
                               renderer_->ShadowTexture;
    device_->SetTexture(static_cast<DWORD>(renderer_->ShadowStage),
                        receiveShadow ? renderer_->ShadowTexture : placeholder_);
}

// A later surface of the run's script wholly outside the view draws nothing, and its steps would
// set each state the run's last surface set to the same value (a value of the script and the frame
// alone): it leaves the device and the script as they are.
bool SurfacePass::LeavesOut(int32_t s, const BspSurface &surface) {
    return world_.TexturesOn && currentIsScripted_ && runScript_ && surface.ShaderNum == currentShader_ &&
           ScriptedSurfaceOffView(frame_, world_, s, *runScript_);
}

void SurfacePass::Draw(int32_t s) {
    const BspSurface &surface = world_.Surfaces[static_cast<size_t>(s)];
    if (surface.SurfaceType != MST_PLANAR && surface.SurfaceType != MST_TRIANGLE_SOUP)
        return;
    if (LeavesOut(s, surface)) {
        if (renderer_->Stats)
            ++renderer_->Stats->SurfacesDrawn;
        return;
    }
    ResetStageStates(device_);
    Binding binding;
    if (!BindShader(s, surface, binding))
        return;
    const bool lightmapUsed = !binding.Scripted && BindLightmap(surface);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetLightmapStage(renderer_, lightmapUsed);
    if (!wvpSet_) {
        // The world and view transforms stay the same for the whole map.
        SetWorldViewProj(renderer_);
        wvpSet_ = true;
    }
    if (renderer_->Stats)
        ++renderer_->Stats->SurfacesDrawn;
    if (binding.Scripted) {
        DrawScriptedStages(s, surface, binding);
    } else {
        device_->SetVertexShader(renderer_->VertexShader);
        device_->SetPixelShader(renderer_->PixelShader);
        ApplyWhiteMaterial(device_);
        DrawSurface(renderer_, frame_, world_, surface, lightmapUsed);
    }
}

bool SurfacePass::BindShader(int32_t s, const BspSurface &surface, Binding &binding) {
    if (!world_.TexturesOn) {
        for (DWORD stage = 0; stage < 3; ++stage)
            device_->SetTexture(stage, placeholder_);
        renderer_->SetPixelInt(renderer_->hModulateRatio0, 1);
        renderer_->SetPixelInt(renderer_->hAlphaBlend, 0);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        return true;
    }
    if (surface.ShaderNum != currentShader_)
        return BindNewShader(s, surface, binding);
    if (currentIsSky_)
        return false;
    if (currentIsScripted_) {
        // The previous surface's later stages left their texture and blend on the device: bind
        // stage 0 again, as the first surface of the run did.
        binding.Scripted =
            BindShaderStage(renderer_, world_, world_.Shaders[static_cast<size_t>(currentShader_)], 0,
                            binding.Bound, time_, true);
        BeginRunSurface(s, binding);
    }
    return true;
}

bool SurfacePass::BindNewShader(int32_t s, const BspSurface &surface, Binding &binding) {
    runScript_ = nullptr;
    renderer_->SetPixelInt(renderer_->hModulateRatio0, 1);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    renderer_->SetPixelInt(renderer_->hAlphaBlend, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    currentShader_ = surface.ShaderNum;
    if (renderer_->Stats)
        ++renderer_->Stats->ShaderChanges;
    const bool validRecord =
        currentShader_ >= 0 && static_cast<size_t>(currentShader_) < world_.Shaders.size();
    if (world_.ShaderTextures.IsEmpty() || !validRecord) {
        device_->SetTexture(0, placeholder_);
    } else {
        const BspShaderRecord &record = world_.Shaders[static_cast<size_t>(currentShader_)];
        binding.Scripted = BindShaderStage(renderer_, world_, record, 0, binding.Bound, time_, true);
        if (!binding.Scripted) {
            currentIsSky_ = IsSkyRecord(world_, currentShader_);
            if (currentIsSky_) {
                currentIsScripted_ = false;
                return false;
            }
        }
    }
    currentIsSky_ = false;
    currentIsScripted_ = binding.Scripted;
    if (binding.Scripted)
        BeginRunSurface(s, binding);
    else
        BindPlainTexture();
    return true;
}

// The stages of a scripted surface of the run begin with the script stage 0 bound.
void SurfacePass::BeginRunSurface(int32_t s, Binding &binding) {
    runScript_ = world_.ShaderScripts.CurrentShader;
    if (world_.ShaderScripts.CurrentShader)
        binding.OffView = BeginScriptedSurface(frame_, world_, s, time_);
}

// The record's own texture (the placeholder without one), alone or lit by the lightmap.
void SurfacePass::BindPlainTexture() {
    if (world_.LightmapsOn) {
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    } else {
        renderer_->SetPixelInt(renderer_->hModulateRatio0, 1);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }
    IDirect3DTexture9 *texture = TextureAt(world_.ShaderTextures, currentShader_);
    chosen_ = texture ? texture : placeholder_;
    device_->SetTexture(0, chosen_);
}

// The lightmap of a plain surface on stage 1; true when it modulates the surface (the placeholder
// goes there while no texture of the map has been chosen, or for another negative number than -1,
// a vertex-lit face's: no lightmap, which an unbound stage times four would saturate).
bool SurfacePass::BindLightmap(const BspSurface &surface) {
    if (!world_.LightmapsOn || surface.LightmapNum == -1)
        return false;
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    IDirect3DTexture9 *lightmap = TextureAt(world_.LightmapTextures, surface.LightmapNum);
    const bool used = chosen_ != nullptr && surface.LightmapNum >= 0;
    device_->SetTexture(1, used ? lightmap : placeholder_);
    return used;
}

// Off the view, the stages set the states that later surfaces see and draw nothing.
void SurfacePass::DrawScriptedStages(int32_t s, const BspSurface &surface, const Binding &binding) {
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
    ScriptedStageState(device_);
    bool depthLaid = false;
    if (binding.Bound) {
        ApplyBlackMaterial(device_);
        if (!binding.OffView)
            depthLaid = DrawScriptedSurface(renderer_, frame_, world_, s, 0, false);
    }
    const BspShaderRecord &record = world_.Shaders[static_cast<size_t>(surface.ShaderNum)];
    for (int k = 1; k < MAX_SHADER_STAGES; ++k) {
        IDirect3DTexture9 *stageTexture = nullptr;
        if (!BindShaderStage(renderer_, world_, record, k, stageTexture, time_, true))
            break;
        ScriptedStageState(device_);
        ApplyBlackMaterial(device_);
        if (binding.OffView)
            continue;
        if (MapShader *current = world_.ShaderScripts.CurrentShader)
            WriteScriptedStage(frame_, world_, s, k, time_, *current);
        if (stageTexture)
            depthLaid = DrawScriptedSurface(renderer_, frame_, world_, s, k, depthLaid) || depthLaid;
    }
    device_->SetTexture(0, placeholder_);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void SurfacePass::End() {
    renderer_->SetPixelInt(renderer_->hModulateRatio0, 1);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void DrawWorldSurfaces(const MapRenderer *renderer, MapFrame &frame, BspWorld &world, float time) {
    SurfacePass pass(renderer, frame, world, time);
    pass.Begin();
    for (size_t si = NextVisibleSurface(world, 0); si < world.Surfaces.size();
         si = NextVisibleSurface(world, si + 1))
        pass.Draw(static_cast<int32_t>(si));
    pass.End();
}

void DrawPatches(const MapRenderer *renderer, MapFrame &frame, BspWorld &world, float time) {
    IDirect3DDevice9 *device = renderer->Device;
    IDirect3DTexture9 *placeholder = renderer->Placeholder;
    for (DWORD stage : {0u, 1u, 2u, static_cast<DWORD>(renderer->ShadowStage)})
        device->SetTexture(stage, placeholder);
    renderer->SetPixelInt(renderer->hModulateRatio1, 1);
    renderer->SetPixelInt(renderer->hAlphaBlend, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetWorldViewProj(renderer);
    for (auto &[s, patch] : world.Patches) {
        if (!patch || s < 0 || static_cast<size_t>(s) >= world.Surfaces.size())
            continue;
        if (!SurfaceVisible(world, s))
            continue;
        const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
        bool scripted = false;
        IDirect3DTexture9 *bound = nullptr;
        const bool validRecord =
            surface.ShaderNum >= 0 && static_cast<size_t>(surface.ShaderNum) < world.Shaders.size();
        if (world.TexturesOn && surface.ShaderNum != -1) {
            renderer->SetPixelInt(renderer->hAlphaBlend, 0);
            renderer->SetPixelInt(renderer->hModulateRatio1, 1);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            if (!world.ShaderTextures.IsEmpty()) {
                IDirect3DTexture9 *texture = TextureAt(world.ShaderTextures, surface.ShaderNum);
                if (texture) {
                    device->SetTexture(0, texture);
                } else if (validRecord) {
                    scripted = BindShaderStage(renderer, world,
                                               world.Shaders[static_cast<size_t>(surface.ShaderNum)], 0,
                                               bound, 0.0f, false);
                    if (scripted && world.ShaderScripts.CurrentShader)
                        ShaderTess(*world.ShaderScripts.CurrentShader).ShaderTime = time;
                } else {
                    device->SetTexture(0, placeholder);
                }
            } else {
                device->SetTexture(0, placeholder);
            }
        }
        device->SetTexture(1, placeholder);
        bool used = false;
        if (world.LightmapsOn && surface.LightmapNum != -1) {
            IDirect3DTexture9 *lightmap = TextureAt(world.LightmapTextures, surface.LightmapNum);
            used = lightmap != nullptr;
            device->SetTexture(1, used ? lightmap : placeholder);
        }
        SetLightmapStage(renderer, used);
        if (renderer->Stats)
            ++renderer->Stats->PatchesDrawn;
        if (scripted) {
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            ScriptedStageState(device);
            if (bound)
                DeferPatch(renderer, frame, world, *patch, BatchKind::ScriptedPatch, surface.ShaderNum, 0,
                           used);
            const BspShaderRecord &record = world.Shaders[static_cast<size_t>(surface.ShaderNum)];
            for (int k = 1; k < MAX_SHADER_STAGES; ++k) {
                IDirect3DTexture9 *stageTexture = nullptr;
                if (!BindShaderStage(renderer, world, record, k, stageTexture, 0.0f, false) ||
                    !world.ShaderScripts.CurrentShader)
                    break;
                if (stageTexture)
                    DeferPatch(renderer, frame, world, *patch, BatchKind::ScriptedPatch, surface.ShaderNum, k,
                               used);
            }
            device->SetRenderState(D3DRS_LIGHTING, TRUE);
        } else {
            device->SetVertexShader(renderer->VertexShader);
            device->SetPixelShader(renderer->PixelShader);
            DeferPatch(renderer, frame, world, *patch, BatchKind::PlainPatch, -1, 0, used);
        }
    }
    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

} // namespace

void DrawPatch(const BezierPatch &patch, const MapRenderer *renderer) {
    if (!renderer || !patch.VertexBuffer || !patch.IndexBuffer)
        return;
    IDirect3DDevice9 *device = renderer->Device;
    device->SetFVF(BSP_VERTEX_FVF);
    device->SetStreamSource(0, patch.VertexBuffer, 0, sizeof(BspVertex));
    device->SetIndices(patch.IndexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(patch.VertexCount), 0,
                                 static_cast<UINT>(patch.TriangleCount));
    CountDraw(renderer);
}

void DrawBspWorld(BspWorld &world, bool drawFlag, float scrollX, float scrollY, float scrollZ, float time,
                  float lightX, float lightY, float lightZ, int32_t skyFlag, MapRenderer *renderer) {
    if (!renderer || !renderer->Device)
        return;
    if (renderer->Stats)
        *renderer->Stats = MapDrawStats{};
    IDirect3DDevice9 *device = renderer->Device;
    world.ScriptViewOrigin[0] = lightX;
    world.ScriptViewOrigin[1] = lightY;
    world.ScriptViewOrigin[2] = lightZ;
    D3DXMATRIX view, saved;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_VIEW, &saved);
    world.Matrices[0] = BuildYawPitchMatrix(world.Placements[1]);
    D3DXMATRIX scroll;
    D3DXMatrixTranslation(&scroll, -scrollX, scrollY, scrollZ);
    const D3DXMATRIX placement = BuildPlacementMatrix(world.Placements[0], world.Placements[1]) * scroll;
    view = view * placement;
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ResetTextureStages(device);
    StartStageStates(device);
    if (drawFlag && !renderer->InShadowPass && !(renderer->VolumeLight && renderer->InVolumePass)) {
        if (skyFlag != 0)
            DrawSky(world, time, renderer);
        // A renderer that keeps no frame state draws with a frame of its own.
        MapFrame own;
        MapFrame &frame = renderer->Frame ? *renderer->Frame : own;
        frame.BeginFrame();
        device->BeginScene();
        // The steps of each phase gather their draws by state; the batches are drawn when it ends.
        // Nothing is drawn while a phase gathers its draws: the pixel constants its steps set
        // take their last values when its batches are drawn.
        BeginPhase(renderer, frame.Joining, frame.Phase, frame.Surfaces);
        renderer->HoldPixelInts();
        DrawWorldSurfaces(renderer, frame, world, time);
        renderer->GivePixelInts();
        FlushBatches(renderer, world, frame.Surfaces, time);
        BeginPhase(renderer, frame.Joining, frame.Phase, frame.Patches);
        renderer->HoldPixelInts();
        DrawPatches(renderer, frame, world, time);
        renderer->GivePixelInts();
        FlushBatches(renderer, world, frame.Patches, time);
        device->EndScene();
        ResetTextureStages(device);
    }
    device->SetTransform(D3DTS_VIEW, &saved);
    ApplyWorldTransform(world);
}
