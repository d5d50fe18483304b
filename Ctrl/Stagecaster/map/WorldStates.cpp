// The device states of the map drawing: the pixel constants as the renderer last gave them, the
// materials of plain and scripted surfaces, the fixed-function state of scripted stages, the
// lightmap stage and the stage states every frame starts from.
#include "WorldSteps.h"

#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>

void MapRenderer::SetPixelInt(const char *handle, int value) const {
    if (!PixelConstants || !handle)
        return;
    // The map drawing alone sets these constants while it has a renderer, so a value it last
    // gave is still the constant's.
    const char *handles[3] = {hModulateRatio0, hModulateRatio1, hAlphaBlend};
    int slot = -1;
    for (int i = 0; i < 3 && slot < 0; ++i)
        if (handle == handles[i])
            slot = i;
    if (slot >= 0 && value >= 0 && (PixelIntsHeld || PixelIntsGiven[slot] == value)) {
        PixelIntValues[slot] = value;
        return;
    }
    PixelConstants->SetInt(Device, handle, value);
    if (slot >= 0)
        PixelIntValues[slot] = PixelIntsGiven[slot] = value;
}

void MapRenderer::HoldPixelInts() const {
    PixelIntsHeld = PixelConstants != nullptr;
}

void MapRenderer::GivePixelInts() const {
    PixelIntsHeld = false;
    const char *handles[3] = {hModulateRatio0, hModulateRatio1, hAlphaBlend};
    for (int i = 0; i < 3; ++i)
        if (PixelIntValues[i] >= 0 && PixelIntValues[i] != PixelIntsGiven[i])
            SetPixelInt(handles[i], PixelIntValues[i]);
}

namespace {

void SetMaterial(IDirect3DDevice9 *device, float value) {
    D3DMATERIAL9 m{};
    m.Ambient = m.Diffuse = m.Specular = m.Emissive = {value, value, value, 1.0f};
    m.Power = 0;
    device->SetMaterial(&m);
}

} // namespace

void ApplyWhiteMaterial(IDirect3DDevice9 *device) {
    SetMaterial(device, 1.0f);
}

void ApplyBlackMaterial(IDirect3DDevice9 *device) {
    SetMaterial(device, 0.0f);
}

void CountDraw(const MapRenderer *renderer) {
    if (renderer->Stats)
        ++renderer->Stats->DrawCalls;
}

// Scripted stages draw through the fixed-function pipeline: the stage's texture modulated by the
// colours the back end wrote into the vertices, unlit.
void ScriptedStageState(IDirect3DDevice9 *device) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void SetWorldViewProj(const MapRenderer *renderer) {
    if (!renderer->VertexConstants || !renderer->hWorldViewProjMatrix)
        return;
    D3DXMATRIX world, view;
    renderer->Device->GetTransform(D3DTS_WORLD, &world);
    renderer->Device->GetTransform(D3DTS_VIEW, &view);
    const D3DXMATRIX wvp = world * view * renderer->ProjectionMatrix;
    renderer->VertexConstants->SetMatrix(renderer->Device, renderer->hWorldViewProjMatrix, &wvp);
}

void SetLightmapStage(const MapRenderer *renderer, bool used) {
    renderer->SetPixelInt(renderer->hAlphaBlend, used ? 1 : 0);
    renderer->SetPixelInt(renderer->hModulateRatio1, used ? 4 : 1);
    renderer->Device->SetTextureStageState(1, D3DTSS_COLOROP, used ? D3DTOP_MODULATE4X : D3DTOP_MODULATE);
}

void StartStageStates(IDirect3DDevice9 *device) {
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

void ResetStageStates(IDirect3DDevice9 *device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The depth and alpha-test states that scripted stages set go back to the plain ones.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

void ResetTextureStages(IDirect3DDevice9 *device) {
    ResetStageStates(device);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    for (DWORD stage = 1; stage < 8; ++stage)
        device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 1);
}
