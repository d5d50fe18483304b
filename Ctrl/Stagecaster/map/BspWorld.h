// One loaded BSP map: the lumps the engine uses, visibility, tessellated patches, the parsed shader
// scripts of the style, the area-navigation world and the collision links of the map entities.
#pragma once

#include "AreaWorld.h"
#include "BspFormat.h"
#include "ShaderManager.h"
#include "TransformKey.h"

#include <base/collections.h>
#include <base/cstring.h>
#include <d3dx/d3dx9math.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct BezierPatch;
struct MapEntity;
struct BspWorld;

// The vertex of all map drawing: position, normal, ARGB colour, texture and lightmap coordinates
// and three further coordinate pairs; 68 bytes.
struct BspVertex {
    float Position[3];
    float Normal[3];
    uint32_t Color;
    float Tex[2];
    float Lightmap[2];
    float Extra[6];
};
static_assert(sizeof(BspVertex) == 68);

// The vertex of a scripted stage's draw: what its fixed-function drawing reads of a BspVertex
// (position, colour, texture and lightmap coordinates); 32 bytes.
struct ScriptedVertex {
    float Position[3];
    uint32_t Color;
    float Tex[2];
    float Lightmap[2];
};
static_assert(sizeof(ScriptedVertex) == 32);

// Plane types: 0, 1, 2 axial on x, y, z; 3 any other.
struct BspPlane {
    float Normal[3];
    float Dist;
    uint8_t Type;
    uint8_t SignBits;
};

struct BspBrushSide {
    int32_t PlaneNum;
    int32_t ShaderNum;
    int32_t SurfaceFlags; // of the shader record, -1 when the number names none
};

struct BspBrush {
    int32_t FirstSide;
    int32_t NumSides;
    int32_t ShaderNum;
    int32_t Contents; // of the shader record, -1 when the number names none
    float Mins[3];
    float Maxs[3];
    int32_t SideCount;
    BspBrushSide *Sides;
    int32_t CheckCount;
};

struct BspModel {
    float Mins[3]; // the stored bounds widened by 1 on every side
    float Maxs[3];
    BspLeaf Leaf; // for sub-models: their own surface and brush lists
};

struct SkyMesh {
    int32_t VertexCount = 6;
    int32_t IndexCount = 24;
    int32_t SkyShaderIndex = -1;
    BspVertex Vertices[6] = {};
    int32_t Indexes[24] = {};
};

struct MapFileView {
    HANDLE File = nullptr;
    HANDLE Mapping = nullptr;
    const uint8_t *View = nullptr;
    size_t Size = 0;
};

// The world as the collision and entity code see it, and the last entity holding the map eye.
struct CollisionModel {
    BspWorld *World = nullptr;
    MapEntity *TouchedEntity = nullptr;
};

// A screen shape as last projected, kept for the draws after it (of another stage, or a later
// frame) while the projection stays: the map-to-clip matrix and half viewport it was projected
// with, its rectangle, and its triangles' corners (x, y pairs) when Screened.
struct KeptScreenShape {
    bool Projected = false;
    float ProjectedWith[18] = {};
    float Rect[4] = {};
    bool Screened = false;
    std::vector<float> Corners;
};

struct BspWorld {
    IDirect3DDevice9 *Device = nullptr;
    CString StyleFolder;
    std::wstring LoadError; // why the last LoadBspWorld refused the file; empty after a load
    IDirect3DVertexBuffer9 *VertexBuffer = nullptr;
    IDirect3DIndexBuffer9 *IndexBuffer = nullptr;
    // The drawing's indexes of the plain surfaces of a frame, batch after batch (into the vertex
    // buffer), and a copy of what that buffer holds.
    IDirect3DIndexBuffer9 *GroupIndexBuffer = nullptr;
    std::vector<int32_t> GroupIndexes;
    // The vertices and indexes of the drawing's batches that have vertices of their own (scripted
    // stages, patches), written afresh for each phase of a frame: one upload instead of one a draw.
    IDirect3DVertexBuffer9 *StageVertexBuffer = nullptr;
    IDirect3DIndexBuffer9 *StageIndexBuffer = nullptr;
    IDirect3DVertexBuffer9 *ScriptedVertexBuffer = nullptr; // the scripted stages' vertices
    CollisionModel Collision;
    CPtrArray ShaderTextures;   // one per shader record, null without image
    CPtrArray LightmapTextures; // one per lightmap
    CPtrArray LightmapSurfaces; // top level of each lightmap
    // Placements of the map in the scene; 0 and 1 make its world transform.
    TransformKey Placements[4];
    // Matrices kept by the drawing for the renderer: yaw-pitch of placement 1, placement 0 alone,
    // placements 0 and 1.
    D3DXMATRIX Matrices[3];
    bool DrawFlag = true;
    SkyMesh Sky;
    std::vector<BspSurface> Surfaces;
    std::vector<BspPlane> Planes;
    std::vector<BspNode> Nodes;
    std::vector<BspLeaf> Leafs;
    std::vector<int32_t> LeafSurfaces;
    std::vector<BspBrush> Brushes;
    std::vector<BspBrushSide> BrushSides;
    std::vector<int32_t> LeafBrushes;
    std::vector<BspFog> Fogs;
    std::vector<BspShaderRecord> Shaders;
    std::vector<BspModel> Models;
    int32_t NumClusters = 0;
    int32_t ClusterBytes = 0;
    std::vector<uint8_t> Visibility;
    std::vector<uint32_t> SurfaceDrawnBits;
    // The cluster SurfaceDrawnBits were last marked for (kAllClustersMarked when every leaf was
    // marked, kNoClusterMarked when the bits are not a marking); whoever writes the bits otherwise
    // sets kNoClusterMarked.
    static constexpr int32_t kNoClusterMarked = INT32_MIN;
    static constexpr int32_t kAllClustersMarked = INT32_MIN + 1;
    int32_t MarkedCluster = kNoClusterMarked;
    ShaderManager ShaderScripts;
    AreaWorld Area;
    std::map<int32_t, BezierPatch *> Patches;
    bool TexturesOn = true;
    bool LightmapsOn = true;
    bool VisibilityOn = true;
    std::vector<BspDrawVert> VertexCopy;
    std::vector<int32_t> IndexCopy;
    int32_t CheckCount = 0;
    // Number of lightmaps of the lightmap lump.
    int32_t NumLightmaps = 0;
    // The entity text of the loaded file (a terminated copy of the entity lump).
    std::string EntityText;
    // Per shader record, the script shaders its name finds (filled by the drawing on first use):
    // the first plain one, and the one IsSkyShader takes.
    std::vector<struct MapShader *> PlainScriptOf;
    std::vector<struct MapShader *> NamedScriptOf;
    // And the sky ones the sky's stage binds, in file order: the first sky script of its name in
    // each file that has one.
    std::vector<std::vector<struct MapShader *>> SkyScriptsOf;
    std::vector<uint8_t> ScriptLooked;
    // The vertices of a surface's scripted stages that every frame writes alike (no deform, and
    // colours and coordinates that read neither the time nor the view): each stage as the drawing
    // first wrote it, and the box of their positions. One entry a surface, made by the drawing on
    // first use and dropped with the map.
    // Whether a box lay wholly outside the view when last tested, and what it was tested with: the
    // box, the map-to-clip matrix, the half viewport and whether the phase left draws out.
    struct ViewTest {
        bool Tested = false;
        bool Outside = false;
        float With[25] = {};
    };
    struct SteadyStages {
        const MapShader *Script = nullptr;
        uint32_t Written = 0; // bit k: Stages[k] holds stage k
        std::vector<BspVertex> Stages[MAX_SHADER_STAGES];
        float Mins[3] = {}, Maxs[3] = {};
        // The stages' screen shape as last projected (the same for each stage).
        KeptScreenShape Shape;
        // The last test of the stages' box against the view.
        ViewTest OutsideTest;
        // Whether the surface's indexes all name one of its first OwnIndexesOf vertices (-1: not
        // known yet).
        int32_t OwnIndexesOf = -1;
        bool OwnIndexes = false;
        // Bit k: stage k's vertices also stand in SteadyVertices from First[k] on.
        uint32_t Placed = 0;
        uint32_t First[MAX_SHADER_STAGES] = {};
    };
    std::vector<std::unique_ptr<SteadyStages>> Steady;
    // A surface's own vertices (those from its first on up to its count or the first past the
    // map's): how many, their box, whether its indexes name only them, and the last test of the
    // box against the view. One entry a surface (Count -1: not known yet), made by the drawing of
    // scripted surfaces on first use and dropped with the map.
    struct SurfaceExtent {
        int32_t Count = -1;
        bool OwnIndexes = false;
        float Mins[3] = {}, Maxs[3] = {};
        ViewTest OutsideTest;
    };
    std::vector<SurfaceExtent> Extents;
    // The kept stages' vertices as the scripted draws read them, one stage after another, so that
    // a batch of kept stages draws from the device's copy by indexes alone; written to the device
    // again only when a stage is added. SteadyLive counts the vertices a kept stage still names
    // (a surface that takes another script leaves its old ones unnamed).
    std::vector<ScriptedVertex> SteadyVertices;
    size_t SteadyLive = 0;
    bool SteadyWritten = false; // the device buffer holds SteadyVertices
    IDirect3DVertexBuffer9 *SteadyVertexBuffer = nullptr;
    // The plain patches' vertices, one patch after another from each patch's KeptFirst as they
    // are first drawn, for batches of patches that draw by indexes alone; PatchesWritten: the
    // device buffer holds them.
    std::vector<BspVertex> PatchVertices;
    bool PatchesWritten = false;
    IDirect3DVertexBuffer9 *PatchVertexBuffer = nullptr;
    // The view position of the frame being drawn, as the scripts' back ends read it: it goes into
    // a script's scene state where the drawing evaluates that script, so that a frame touches only
    // the scripts it draws.
    float ScriptViewOrigin[3] = {};
};

void ConstructBspWorld(BspWorld &world, IDirect3DDevice9 *device, bool useShaderScripts);
// Loads a BSP file. Every lump must lie inside the file and every number inside the lump it names;
// a file that breaks either is refused with false and leaves the world cleared.
bool LoadBspWorld(BspWorld &world, const std::wstring &path, const CString &styleFolder,
                  bool useShaderScripts);
void ClearBspWorld(BspWorld &world);
void DestroyBspWorld(BspWorld &world);

bool OpenMapFileView(MapFileView &view, const std::wstring &path);
void CloseMapFileView(MapFileView &view);

CString GetPathFolder(const CString &path);
CString FindMapImage(const BspWorld &world, const CString &name);
bool IsSkyShader(BspWorld &world, const BspShaderRecord &shader);
void ScanShaderScripts(BspWorld &world);
void LoadMapAreaFile(BspWorld &world, const std::wstring &path);
// The file of a script image: "Resource/<style>/Map/bsp/<name>" without its extension, with ".jpg"
// when that exists, else ".tga"; empty when neither exists or the name leaves the style's folder.
CString FindShaderImageFile(const BspWorld &world, const char *name);
// One texture per shader record from FindMapImage, null where there is no image or no device.
void ReadMapShaderTextures(BspWorld &world);
// Textures for the images of the parsed scripts' active stages and sky boxes; a missing or
// unreadable file leaves the image without one.
void LoadShaderImages(BspWorld &world);
// The image files ReadMapShaderTextures and then LoadShaderImages decode, in their order, each
// once (none without a device).
std::vector<std::wstring> MapImageFiles(BspWorld &world);
// Textures for the images of one parsed script (and a sky script's buffers) not made yet; an image
// whose file was sought since its last release is not sought again.
void LoadScriptShaderImages(BspWorld &world, struct MapShader &shader);
void ReleaseShaderImages(BspWorld &world);
// One texture and top-level surface per 128 x 128 lightmap of the lump (nulls where creation fails).
void ReadLightmaps(BspWorld &world, const uint8_t *lump, int32_t count);
void FindSkyShader(BspWorld &world);
void ComputeBrushBounds(BspWorld &world);

// Name of a shader or fog record: the bytes up to the first zero, at most 64.
std::string RecordName(const char (&name)[64]);
