// Records of the BSP file format (ident "IBSP", version 46, 17 lumps), little-endian.
#pragma once

#include <cstdint>

// Lays out the map file's records so that whole lumps can be copied from the file view straight
// into arrays of them. The header locates each lump by byte range, and the records refer to one
// another by index into other lumps. Field order and sizes must therefore match the file, and the
// asserts stop the build when a checked size changes.
constexpr int BSP_HEADER_LUMPS = 17;
constexpr int BSP_LIGHTMAP_SIZE = 128;
constexpr int BSP_LIGHTMAP_BYTES = BSP_LIGHTMAP_SIZE * BSP_LIGHTMAP_SIZE * 3;

enum BspLumpIndex {
    LUMP_ENTITIES = 0,
    LUMP_SHADERS = 1,
    LUMP_PLANES = 2,
    LUMP_NODES = 3,
    LUMP_LEAFS = 4,
    LUMP_LEAFSURFACES = 5,
    LUMP_LEAFBRUSHES = 6,
    LUMP_MODELS = 7,
    LUMP_BRUSHES = 8,
    LUMP_BRUSHSIDES = 9,
    LUMP_DRAWVERTS = 10,
    LUMP_DRAWINDEXES = 11,
    LUMP_FOGS = 12,
    LUMP_SURFACES = 13,
    LUMP_LIGHTMAPS = 14,
    LUMP_LIGHTGRID = 15,
    LUMP_VISIBILITY = 16,
};

// Surface types.
enum : int32_t { MST_BAD = 0, MST_PLANAR = 1, MST_PATCH = 2, MST_TRIANGLE_SOUP = 3, MST_FLARE = 4 };

struct BspLump {
    int32_t Offset;
    int32_t Length;
};

struct BspHeader {
    char Ident[4];
    int32_t Version;
    BspLump Lumps[BSP_HEADER_LUMPS];
};
static_assert(sizeof(BspHeader) == 144);

struct BspShaderRecord {
    // A name may fill all 64 bytes without a terminator, so read it through RecordName.
    char Shader[64];
    int32_t SurfaceFlags;
    int32_t ContentFlags;
};
static_assert(sizeof(BspShaderRecord) == 72);

struct BspFilePlane {
    float Normal[3];
    float Dist;
};

struct BspNode {
    int32_t PlaneNum;
    // For example, -1 is leaf 0 and -5 is leaf 4.
    int32_t Children[2]; // negative numbers are -(leaf + 1)
    int32_t Mins[3];
    int32_t Maxs[3];
};
static_assert(sizeof(BspNode) == 36);

struct BspLeaf {
    int32_t Cluster;
    int32_t Area;
    int32_t Mins[3];
    int32_t Maxs[3];
    int32_t FirstLeafSurface;
    int32_t NumLeafSurfaces;
    int32_t FirstLeafBrush;
    int32_t NumLeafBrushes;
};
static_assert(sizeof(BspLeaf) == 48);

struct BspFileModel {
    float Mins[3];
    float Maxs[3];
    int32_t FirstSurface;
    int32_t NumSurfaces;
    int32_t FirstBrush;
    int32_t NumBrushes;
};
static_assert(sizeof(BspFileModel) == 40);

struct BspFileBrush {
    // ComputeBrushBounds takes the first six sides as the box, in the order min x, max x, min y
    // and so on, with the minimums as negated plane distances.
    int32_t FirstSide;
    int32_t NumSides;
    int32_t ShaderNum;
};

struct BspFileBrushSide {
    int32_t PlaneNum;
    int32_t ShaderNum;
};

struct BspDrawVert {
    float Xyz[3];
    float St[2];
    float Lightmap[2];
    float Normal[3];
    uint8_t Color[4]; // R, G, B, A
};
static_assert(sizeof(BspDrawVert) == 44);

struct BspFog {
    char Shader[64];
    int32_t BrushNum;
    int32_t VisibleSide;
};
static_assert(sizeof(BspFog) == 72);

struct BspSurface {
    int32_t ShaderNum;
    // -1 means no fog; the loader also sets it for numbers outside the fog lump.
    int32_t FogNum;
    int32_t SurfaceType;
    int32_t FirstVert;
    int32_t NumVerts;
    // The indexes in this range count from FirstVert, so each must be below NumVerts.
    int32_t FirstIndex;
    int32_t NumIndexes;
    int32_t LightmapNum;
    int32_t LightmapX, LightmapY;
    int32_t LightmapWidth, LightmapHeight;
    float LightmapOrigin[3];
    float LightmapVecs[3][3];
    int32_t PatchWidth;
    int32_t PatchHeight;
};
static_assert(sizeof(BspSurface) == 104);
