// The steps of a map frame that its files share: the device states of the drawing, the script
// shaders a record finds, the stages of scripted surfaces written into their vertices (and kept
// where every frame writes them alike), and the draws gathered into the phase's batches.
#pragma once

#include "BspWorld.h"
#include "WorldBatches.h"
#include "WorldDrawing.h"

#include <cstdint>

struct MapFrame;
struct MapShader;
struct TessBuffer;
struct IDirect3DDevice9;
struct IDirect3DTexture9;

// Whether the marks of MarkVisibleSurfaces hold surface s (WorldVisibility.cpp).
bool SurfaceVisible(const BspWorld &world, int32_t s);

// Device states (WorldStates.cpp).
// The stage states that scripted stages change, as a new device has them, so that every frame
// starts the same whatever the last one left.
void StartStageStates(IDirect3DDevice9 *device);
// The world-view-projection constant of the renderer's vertex shader from the device's transforms.
void SetWorldViewProj(const MapRenderer *renderer);
// Stage 1 modulating by the lightmap four times, or passing stage 0 on; the pixel constants
// follow.
void SetLightmapStage(const MapRenderer *renderer, bool used);

// Script shaders of the map's records (StageBinding.cpp).
// The texture of number `index`, null for a number outside the array.
IDirect3DTexture9 *TextureAt(const CPtrArray &textures, int32_t index);
// Whether record `index` names a sky script (which then becomes the manager's sky shader).
bool IsSkyRecord(BspWorld &world, int32_t index);
// The frame's view position in the script's scene state, before its back end reads it.
void GiveViewOrigin(const BspWorld &world, MapShader &script);
void SetStageReferences(TessBuffer &tess, const MapShader &shader);

// Scripted surfaces (ScriptedSurfaces.cpp).
// The map's kept vertices made anew from the kept stages when most of them are no longer named.
void CompactSteadyVertices(BspWorld &world);
// Whether each draw of surface s's stages would be left out as wholly outside the view, and
// leaving out the writing of its stages changes nothing a later surface reads.
bool ScriptedSurfaceOffView(MapFrame &frame, BspWorld &world, int32_t s, const MapShader &script);
// Starts the stages of scripted surface s with the current shader: its stage 0 prepared, or, when
// its draws would all be left out, only the state that preparing it sets. True in that case.
bool BeginScriptedSurface(MapFrame &frame, BspWorld &world, int32_t s, float time);
// Stage k of surface s written into the stage vertices, or found kept.
void WriteScriptedStage(MapFrame &frame, BspWorld &world, int32_t s, int k, float time, MapShader &script);
// The kept stages of surface s when they stand for what is drawn.
BspWorld::SteadyStages *SteadyOfSurface(const MapFrame &frame, int32_t s);
// OutsideView of a box, tested again only when the box or the phase's view changed since `test`.
bool KeptOutsideView(PhaseView &phase, BspWorld::ViewTest &test, const DrawShape &shape);

// Draws gathered into the phase's batches (WorldDraws.cpp).
// A plain surface's draw goes to the batch of its textures.
void DrawSurface(const MapRenderer *renderer, MapFrame &frame, const BspWorld &world,
                 const BspSurface &surface, bool lightmapUsed);
// A scripted stage's draw of a surface: its vertices as the stage wrote them. `overOwnDepth`: an
// earlier stage of the surface laid its depth. Returns whether this draw lays it.
bool DrawScriptedSurface(const MapRenderer *renderer, MapFrame &frame, const BspWorld &world, int32_t s,
                         int k, bool overOwnDepth);
// A patch's draw, plain or of a scripted stage; a plain one draws from the map's kept patch
// vertices, where its vertices are put when it is first drawn.
void DeferPatch(const MapRenderer *renderer, MapFrame &frame, BspWorld &world, BezierPatch &patch,
                BatchKind kind, int32_t record, int k, bool lightmapUsed);
