// Drawing a loaded map: visibility from the cluster rows, the map's placement matrices, the sky,
// the planar and soup surfaces and the curved patches, plainly through the renderer's shader pair
// or stage by stage through the fixed-function pipeline for surfaces with a shader script.
#pragma once

#include "WorldTransform.h"

#include <d3dx/d3dx9math.h>

#include <cstddef>
#include <cstdint>

struct BspWorld;
struct BspShaderRecord;
struct BezierPatch;
struct TransformKey;
struct TessBuffer;
struct ShaderBatch;
struct ShaderDef;
struct ShaderStage;
struct MapShader;
struct IDirect3DDevice9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DTexture9;
struct IDirect3DVertexBuffer9;
struct ID3DXConstantTable;
struct MapFrame;

// Counts of one map draw.
struct MapDrawStats {
    int32_t DrawCalls = 0;     // DrawIndexedPrimitive calls of surfaces and patches
    int32_t SurfacesDrawn = 0; // planar and soup surfaces drawn (plain or scripted)
    int32_t PatchesDrawn = 0;  // patches drawn
    int32_t SkyDraws = 0;      // sky stages drawn
    int32_t ShaderChanges = 0; // changes of the current shader number
};

// The renderer as the map drawing uses it: device, shader pair, pass flags, the placeholder
// texture (its flat ramp) and the pixel and vertex constants with their handles.
struct MapRenderer {
    IDirect3DDevice9 *Device = nullptr;
    IDirect3DVertexShader9 *VertexShader = nullptr;
    IDirect3DPixelShader9 *PixelShader = nullptr;
    D3DXMATRIX ProjectionMatrix;
    int32_t ShadowMethod = -1;
    int32_t ShadowStage = 3;
    IDirect3DTexture9 *ShadowTexture = nullptr;
    int32_t InShadowPass = 0;
    bool VolumeLight = false;
    bool InVolumePass = false;
    IDirect3DTexture9 *Placeholder = nullptr;
    ID3DXConstantTable *PixelConstants = nullptr;
    ID3DXConstantTable *VertexConstants = nullptr;
    const char *hModulateRatio0 = nullptr, *hModulateRatio1 = nullptr, *hAlphaBlend = nullptr;
    const char *hWorldViewProjMatrix = nullptr;
    float FarClip = 1536.0f;
    MapDrawStats *Stats = nullptr; // may be null
    // What the drawing keeps of a frame, owned by the renderer so that its arrays keep their room
    // from frame to frame (null: each draw of the map has a frame state of its own).
    MapFrame *Frame = nullptr;
    // The last values given to ModulateRatio0, ModulateRatio1 and AlphaBlend (-1: none yet), so
    // that the batched draws can leave them as the drawing's steps did, and the values the
    // constants hold. While held (a phase gathering its draws, when nothing is drawn), a value
    // given is only noted; GivePixelInts sets the constants that differ and ends the hold.
    mutable int32_t PixelIntValues[3] = {-1, -1, -1};
    mutable int32_t PixelIntsGiven[3] = {-1, -1, -1};
    mutable bool PixelIntsHeld = false;

    void SetPixelInt(const char *handle, int value) const;
    void HoldPixelInts() const;
    void GivePixelInts() const;
};

int32_t PointInLeaf(const BspWorld &world, const float point[3]);
void MarkVisibleSurfaces(BspWorld &world, const float point[3]);
// The first surface from `s` on that the marks of MarkVisibleSurfaces hold (any with visibility
// off), or the number of surfaces when none is left.
size_t NextVisibleSurface(const BspWorld &world, size_t s);
void DrawBspWorld(BspWorld &world, bool drawFlag, float scrollX, float scrollY, float scrollZ, float time,
                  float lightX, float lightY, float lightZ, int32_t skyFlag, MapRenderer *renderer);
// The blend, alpha-test and depth states of plain surfaces, and with ResetTextureStages also the
// stages' coordinate sets (0 for stage 0, 1 for the others). Nothing but ResetTextureStages sets
// those while a map is drawn, so its draws after the first need the states alone.
void ResetTextureStages(IDirect3DDevice9 *device);
void ResetStageStates(IDirect3DDevice9 *device);
// Device states shared by the plain and the batched drawing: the material of plain surfaces
// (white) and of scripted ones (black), the fixed-function state of scripted stages, and the
// count of draw calls.
void ApplyWhiteMaterial(IDirect3DDevice9 *device);
void ApplyBlackMaterial(IDirect3DDevice9 *device);
void ScriptedStageState(IDirect3DDevice9 *device);
void CountDraw(const MapRenderer *renderer);
void DrawPatch(const BezierPatch &patch, const MapRenderer *renderer);
// Binds stage k of the script shader named like the record; true when that stage is active.
bool BindShaderStage(const MapRenderer *renderer, BspWorld &world, const BspShaderRecord &shader, int k,
                     IDirect3DTexture9 *&bound, float time, bool fullState);
bool BindSkyStage(BspWorld &world, const BspShaderRecord &shader, IDirect3DTexture9 *&bound, float time,
                  const MapRenderer *renderer);
// The shader's vertex batch, made on its first use.
TessBuffer &ShaderTess(MapShader &shader);
void FillTessFromSurface(int32_t firstVertex, TessBuffer &tess, const BspWorld &world, int32_t firstIndex);
// The image of an animated bundle at a time: index (time / speed x 100) mod count.
int32_t AnimatedImageIndex(float time, float speed, int32_t count);

// The sky (ShaderSky.cpp).
void DrawSkyStage(TessBuffer &tess, ShaderBatch &batch, const MapRenderer *renderer);
void InitSkyTexCoords(ShaderBatch &batch, float cloudHeight);
void CreateBatchBuffers(ShaderBatch &batch);
void FreeShaderBatch(ShaderBatch &batch);
void IterateStages(ShaderBatch &batch, const MapRenderer *renderer);
void DrawBatch(ShaderBatch &batch, const ShaderStage &stage);
