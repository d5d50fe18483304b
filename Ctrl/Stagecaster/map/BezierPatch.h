// Curved patch surfaces of a map, tessellated once while the map loads.
#pragma once

#include "BspWorld.h"

#include <vector>

struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;

// Grid limits of a tessellated patch.
constexpr int32_t PATCH_MAX_VERTICES = 5000;
constexpr int32_t PATCH_MAX_INDEXES = 10000;
// Flatness tolerance of the subdivision, in map units.
constexpr float PATCH_TOLERANCE = 4.0f;
// Deepest subdivision of one curve: 256 segments per patch, far beyond what the tolerance asks of
// real curves; keeps bad control points (huge or not numbers) from recursing without end.
constexpr int32_t PATCH_MAX_DEPTH = 8;

struct BezierPatch {
    IDirect3DVertexBuffer9 *VertexBuffer = nullptr;
    IDirect3DIndexBuffer9 *IndexBuffer = nullptr;
    std::vector<BspDrawVert> VertexRecords;
    int32_t VertexCount = 0;
    int32_t IndexCount = 0;
    int32_t TriangleCount = 0;
    IDirect3DDevice9 *Device = nullptr;
    const BspDrawVert *ControlPoints = nullptr; // valid only while the map loads
    int32_t ControlWidth = 0;
    int32_t ControlHeight = 0;
    int32_t PatchesAcross = 0;
    int32_t PatchesDown = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
    // The tessellated grid in the drawing's vertex layout and its triangle-list indexes.
    std::vector<BspVertex> Vertices;
    std::vector<int32_t> Indexes;
    // Where its vertices start in the map's kept patch vertices (-1: not there).
    int64_t KeptFirst = -1;
    // What its draws found of its vertices, for the draws after (a stage of it, or a later frame):
    // the box of its first BoxOf vertices (-1: none yet), and its screen shape as last projected.
    int32_t BoxOf = -1;
    float Mins[3] = {}, Maxs[3] = {};
    KeptScreenShape Shape;
};

void BuildPatches(BspWorld &world, const MapFileView &view);
// True when the chosen grid keeps within the vertex and index limits.
bool ComputePatchSubdivision(BezierPatch &patch);
int32_t CurveSubdivisionDepth(float tolerance, const float a[3], const float b[3], const float c[3]);
void EvaluatePatchPoint(BspVertex &out, const BezierPatch &patch, int32_t column, int32_t row, float u,
                        float v);
bool BuildPatchVertices(BezierPatch &patch);
bool BuildPatchIndexes(BezierPatch &patch);
void FreeBezierPatch(BezierPatch *patch);
