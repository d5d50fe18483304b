#include "WorldDrawing.h"

#include "BezierPatch.h"
#include "BspWorld.h"
#include "MapDevice.h"
#include "ShaderBackEnd.h"
#include "ShaderManager.h"
#include "WorldBatches.h"

#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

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

int32_t PointInLeaf(const BspWorld &world, const float point[3]) {
    if (world.Nodes.empty() || world.Leafs.empty())
        return -1;
    int32_t n = 0;
    while (n >= 0) {
        const BspNode &node = world.Nodes[static_cast<size_t>(n)];
        const BspPlane &plane = world.Planes[static_cast<size_t>(node.PlaneNum)];
        const float d =
            point[0] * plane.Normal[0] + point[1] * plane.Normal[1] + point[2] * plane.Normal[2] - plane.Dist;
        n = d >= 0 ? node.Children[0] : node.Children[1];
    }
    return world.Leafs[static_cast<size_t>(-n - 1)].Cluster;
}

void MarkVisibleSurfaces(BspWorld &world, const float point[3]) {
    if (!world.VisibilityOn)
        return;
    const int32_t c = PointInLeaf(world, point);
    const bool allVisible = world.Visibility.empty() || c < 0 || c >= world.NumClusters;
    // The marking depends on the viewer's cluster only: a viewer still in the cluster last marked
    // (every camera update of a walk, most frames) keeps the bits as they are.
    const int32_t key = allVisible ? BspWorld::kAllClustersMarked : c;
    if (key == world.MarkedCluster)
        return;
    world.MarkedCluster = key;
    std::fill(world.SurfaceDrawnBits.begin(), world.SurfaceDrawnBits.end(), 0u);
    const uint8_t *row =
        allVisible ? nullptr : world.Visibility.data() + static_cast<size_t>(c) * world.ClusterBytes;
    for (const BspLeaf &leaf : world.Leafs) {
        const int32_t k = leaf.Cluster;
        if (!allVisible && (k < 0 || !(row[k >> 3] & (1 << (k & 7)))))
            continue;
        for (int32_t i = 0; i < leaf.NumLeafSurfaces; ++i) {
            const int32_t s = world.LeafSurfaces[static_cast<size_t>(leaf.FirstLeafSurface + i)];
            const size_t word = static_cast<size_t>(s) >> 5;
            if (word < world.SurfaceDrawnBits.size())
                world.SurfaceDrawnBits[word] |= 1u << (s & 31);
        }
    }
}

// The marks are read a word at a time, so that a frame touches only the surfaces the view may show.
size_t NextVisibleSurface(const BspWorld &world, size_t s) {
    const size_t count = world.Surfaces.size();
    if (!world.VisibilityOn || s >= count)
        return std::min(s, count);
    const std::vector<uint32_t> &bits = world.SurfaceDrawnBits;
    size_t word = s >> 5;
    if (word >= bits.size())
        return count;
    uint32_t marks = bits[word] & (~0u << (s & 31));
    while (marks == 0) {
        if (++word >= bits.size())
            return count;
        marks = bits[word];
    }
    return std::min(count, (word << 5) + static_cast<size_t>(std::countr_zero(marks)));
}

namespace {

bool SurfaceVisible(const BspWorld &world, int32_t s) {
    if (!world.VisibilityOn)
        return true;
    const size_t word = static_cast<size_t>(s) >> 5;
    return word < world.SurfaceDrawnBits.size() && (world.SurfaceDrawnBits[word] & (1u << (s & 31)));
}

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

namespace {

IDirect3DTexture9 *TextureAt(const CPtrArray &textures, int32_t index) {
    // A number outside the array draws with the placeholder (or no lightmap) instead of failing
    // every frame.
    if (index < 0 || index >= textures.GetSize())
        return nullptr;
    return static_cast<IDirect3DTexture9 *>(textures.GetAt(index));
}

} // namespace

void CountDraw(const MapRenderer *renderer) {
    if (renderer->Stats)
        ++renderer->Stats->DrawCalls;
}

namespace {

// The script shaders that the name of shader record `index` finds, looked up once per map.
void LookUpScripts(BspWorld &world, int32_t index) {
    const size_t count = world.Shaders.size();
    if (world.ScriptLooked.size() != count) {
        world.ScriptLooked.assign(count, 0);
        world.PlainScriptOf.assign(count, nullptr);
        world.NamedScriptOf.assign(count, nullptr);
        world.SkyScriptsOf.assign(count, {});
    }
    if (index < 0 || static_cast<size_t>(index) >= count || world.ScriptLooked[index])
        return;
    world.ScriptLooked[index] = 1;
    const std::string name = RecordName(world.Shaders[index].Shader);
    MapShader *plain = nullptr, *named = nullptr;
    std::vector<MapShader *> &skies = world.SkyScriptsOf[index];
    for (auto &file : world.ShaderScripts.Files) {
        bool namedInFile = false, skyInFile = false;
        for (auto &script : file->Shaders) {
            if (!script->Name || *script->Name != name)
                continue;
            if (!namedInFile) {
                named = script.get(); // a later file overrides an earlier one
                namedInFile = true;
            }
            if (!skyInFile && script->Def.IsSky) {
                skies.push_back(script.get());
                skyInFile = true;
            }
            if (!plain && !script->Def.IsSky)
                plain = script.get();
            if (plain && namedInFile && skyInFile)
                break;
        }
    }
    world.PlainScriptOf[index] = plain;
    world.NamedScriptOf[index] = named;
    // A script first used here gets its textures (those the map names got them at load).
    for (MapShader *script : {plain, named})
        if (script)
            LoadScriptShaderImages(world, *script);
}

int32_t ShaderIndex(const BspWorld &world, const BspShaderRecord &shader) {
    if (world.Shaders.empty())
        return -1;
    const ptrdiff_t i = &shader - world.Shaders.data();
    return i >= 0 && static_cast<size_t>(i) < world.Shaders.size() ? static_cast<int32_t>(i) : -1;
}

// The sky test of a record through the cache: the first script of its name in the last file that
// has one; a sky one becomes the manager's sky shader.
bool IsSkyRecord(BspWorld &world, int32_t index) {
    LookUpScripts(world, index);
    if (index < 0 || static_cast<size_t>(index) >= world.NamedScriptOf.size())
        return false;
    MapShader *named = world.NamedScriptOf[index];
    if (!named || !named->Def.IsSky)
        return false;
    world.ShaderScripts.SkyShader = named;
    return true;
}

void BindBundleTexture(const MapRenderer *renderer, IDirect3DTexture9 *texture) {
    renderer->Device->SetTexture(0, texture ? texture : renderer->Placeholder);
}

// The vertices of the scripted surface being prepared (its range of the map's vertex buffer as
// the stage sees it).
std::vector<BspVertex> &StageVertices() {
    static std::vector<BspVertex> vertices;
    return vertices;
}

// What the stage being drawn reads: StageVertices(), or a kept steady stage that holds what
// StageVertices() would.
const std::vector<BspVertex> *&StageSource() {
    static const std::vector<BspVertex> *source = &StageVertices();
    return source;
}

// StageVertices() holding what the stage source holds, for a stage to write into.
std::vector<BspVertex> &WritableStageVertices() {
    std::vector<BspVertex> &vertices = StageVertices();
    if (StageSource() != &vertices) {
        vertices = *StageSource();
        StageSource() = &vertices;
    }
    return vertices;
}

bool SteadyTexCoords(const ShaderStage &stage) {
    if (stage.Bundle[0].IsLightmap)
        return true; // the stage's coordinates are the surface's own
    for (int b = 0; b < 2; ++b) {
        const TextureBundle &bundle = stage.Bundle[b];
        switch (bundle.TcGen) {
        case TCGEN_BAD:
            // The back end stops at a bundle without a generator: a second bundle with one would
            // keep what an earlier surface left.
            return b == 1 || stage.Bundle[1].TcGen == TCGEN_BAD;
        case TCGEN_IDENTITY:
        case TCGEN_LIGHTMAP:
        case TCGEN_TEXTURE:
        case TCGEN_VECTOR:
            break;
        default:
            return false;
        }
        for (const TexModInfo &mod : bundle.TexMods) {
            if (mod.Type == TMOD_NONE)
                break;
            if (mod.Type == TMOD_TURBULENT || mod.Type == TMOD_SCROLL || mod.Type == TMOD_STRETCH ||
                mod.Type == TMOD_ROTATE)
                return false;
        }
    }
    return true;
}

bool SteadyColours(const ShaderStage &stage) {
    const bool alphaWritten = stage.AlphaGen == AGEN_IDENTITY || stage.AlphaGen == AGEN_VERTEX ||
                              stage.AlphaGen == AGEN_ONE_MINUS_VERTEX || stage.AlphaGen == AGEN_CONST;
    const bool alphaSteady = alphaWritten || stage.AlphaGen == AGEN_SKIP || stage.AlphaGen == AGEN_ENTITY ||
                             stage.AlphaGen == AGEN_ONE_MINUS_ENTITY;
    switch (stage.RgbGen) {
    case CGEN_BAD:
    case CGEN_IDENTITY_LIGHTING:
    case CGEN_IDENTITY:
    case CGEN_EXACT_VERTEX:
    case CGEN_VERTEX:
    case CGEN_CONST:
        return alphaSteady; // these write the alpha too
    case CGEN_ONE_MINUS_VERTEX:
        return alphaWritten || stage.AlphaGen == AGEN_SKIP;
    default:
        return false; // the time, or what an earlier surface left
    }
}

// Whether every frame writes a script's stage vertices alike: no deform, colours and coordinates
// that read neither the time nor the view nor what an earlier surface left, and every image of an
// animated stage present (so that each stage binds its script).
bool SteadyScript(const MapShader &script) {
    const ShaderDef &def = script.Def;
    for (int d = 0; d < def.NumDeforms && d < MAX_SHADER_DEFORMS; ++d)
        if (def.Deforms[d].Deformation != DEFORM_NONE)
            return false;
    for (int k = 0; k < MAX_SHADER_STAGES && def.Stages[k].Active; ++k) {
        const ShaderStage &stage = def.Stages[k];
        const TextureBundle &bundle = stage.Bundle[0];
        for (int i = 0; i < std::min(bundle.NumImageAnimations, MAX_IMAGE_ANIMATIONS); ++i)
            if (!bundle.Images[i])
                return false;
        if (!SteadyColours(stage) || !SteadyTexCoords(stage))
            return false;
    }
    return true;
}

// The scripted surface being drawn: its kept stages (null: its script is not steady) and whether
// the script's batch holds it.
struct ScriptedSurfaceState {
    int32_t Surface = -1;
    BspWorld::SteadyStages *Steady = nullptr;
    bool TessFilled = false;
};

ScriptedSurfaceState &CurrentScripted() {
    static ScriptedSurfaceState state;
    return state;
}

// Stage k's vertices of a kept surface are no longer named in the map's kept vertices.
void UnplaceSteadyStage(BspWorld &world, BspWorld::SteadyStages &steady, int k) {
    if (steady.Placed >> k & 1u) {
        world.SteadyLive -= std::min(world.SteadyLive, steady.Stages[k].size());
        steady.Placed &= ~(1u << k);
    }
}

// SteadyScript of the script last asked about in the frame being drawn: the surfaces of one
// script come one after another, and a script's stages stay as they are for the frame.
struct SteadyMemo {
    const MapShader *Script = nullptr;
    bool Steady = false;
    // ask(script), asked again only for another script.
    bool Of(const MapShader &script, bool (*ask)(const MapShader &)) {
        if (Script != &script) {
            Steady = ask(script);
            Script = &script;
        }
        return Steady;
    }
};

SteadyMemo &FrameSteadyMemo() {
    static SteadyMemo memo;
    return memo;
}

bool SteadyScriptInFrame(const MapShader &script) {
    return FrameSteadyMemo().Of(script, SteadyScript);
}

BspWorld::SteadyStages *SteadyStagesOf(BspWorld &world, int32_t s, const MapShader &script) {
    if (!SteadyScriptInFrame(script))
        return nullptr;
    if (world.Steady.size() != world.Surfaces.size())
        world.Steady.resize(world.Surfaces.size());
    std::unique_ptr<BspWorld::SteadyStages> &entry = world.Steady[static_cast<size_t>(s)];
    if (!entry || entry->Script != &script) {
        if (entry)
            for (int k = 0; k < MAX_SHADER_STAGES; ++k)
                UnplaceSteadyStage(world, *entry, k);
        entry = std::make_unique<BspWorld::SteadyStages>();
        entry->Script = &script;
    }
    return entry.get();
}

// Most vertices the map's kept vertices hold, so that their indexes stay within an int32_t.
constexpr size_t kMostSteadyVertices = size_t{1} << 24;

// Stage k's kept vertices appended to the map's kept vertices (none past the most they hold).
void PlaceSteadyStage(BspWorld &world, BspWorld::SteadyStages &steady, int k) {
    UnplaceSteadyStage(world, steady, k);
    const std::vector<BspVertex> &vertices = steady.Stages[k];
    if (world.SteadyVertices.size() + vertices.size() > kMostSteadyVertices)
        return;
    steady.First[k] = static_cast<uint32_t>(world.SteadyVertices.size());
    for (const BspVertex &v : vertices)
        world.SteadyVertices.push_back(ToScriptedVertex(v));
    world.SteadyLive += vertices.size();
    world.SteadyWritten = false;
    steady.Placed |= 1u << k;
}

// The map's kept vertices made anew from the kept stages when most of them are no longer named.
void CompactSteadyVertices(BspWorld &world) {
    if (world.SteadyVertices.size() <= 2 * world.SteadyLive + 65536)
        return;
    world.SteadyVertices.clear();
    world.SteadyLive = 0;
    world.SteadyWritten = false;
    for (auto &entry : world.Steady) {
        if (!entry)
            continue;
        const uint32_t placed = entry->Placed;
        entry->Placed = 0;
        for (int k = 0; k < MAX_SHADER_STAGES; ++k)
            if (placed >> k & 1u)
                PlaceSteadyStage(world, *entry, k);
    }
}

// Keeps stage k's vertices as written, for the frames after; what the stage reads is then the
// kept copy.
void KeepSteadyStage(BspWorld &world, BspWorld::SteadyStages *steady, int k,
                     const std::vector<BspVertex> &vertices) {
    if (!steady || k < 0 || k >= MAX_SHADER_STAGES)
        return;
    if (steady->Written == 0) {
        const DrawShape box = ShapeOf(vertices.data(), vertices.size());
        std::copy(box.Mins, box.Mins + 3, steady->Mins);
        std::copy(box.Maxs, box.Maxs + 3, steady->Maxs);
    }
    UnplaceSteadyStage(world, *steady, k);
    steady->Stages[k] = vertices;
    steady->Written |= 1u << k;
    PlaceSteadyStage(world, *steady, k);
    StageSource() = &steady->Stages[k];
}

// The kept stages of surface s when they stand for what is drawn.
BspWorld::SteadyStages *SteadyOfSurface(int32_t s) {
    const ScriptedSurfaceState &at = CurrentScripted();
    return at.Surface == s && at.Steady && at.Steady->Written ? at.Steady : nullptr;
}

// OutsideView of a box, tested again only when the box or the phase's view changed since `test`.
bool KeptOutsideView(BspWorld::ViewTest &test, const DrawShape &shape) {
    float with[25];
    std::memcpy(with, shape.Mins, 3 * sizeof(float));
    std::memcpy(with + 3, shape.Maxs, 3 * sizeof(float));
    std::memcpy(with + 6, &PhaseMatrix(), 16 * sizeof(float));
    std::memcpy(with + 22, PhaseHalfViewport(), 2 * sizeof(float));
    with[24] = PhaseCulls() ? 1.0f : 0.0f;
    if (test.Tested && std::memcmp(with, test.With, sizeof with) == 0)
        return test.Outside;
    test.Outside = OutsideView(shape);
    std::memcpy(test.With, with, sizeof with);
    test.Tested = true;
    return test.Outside;
}

// A plain surface's draw goes to the batch of its textures.
void DrawSurface(const MapRenderer *renderer, const BspWorld &world, const BspSurface &surface,
                 bool lightmapUsed) {
    DrawShape shape;
    if (surface.FirstIndex >= 0 &&
        static_cast<size_t>(surface.FirstIndex) + static_cast<size_t>(std::max(surface.NumIndexes, 0)) <=
            world.IndexCopy.size())
        for (int32_t i = 0; i < surface.NumIndexes; ++i) {
            const int64_t at = static_cast<int64_t>(surface.FirstVert) +
                               world.IndexCopy[static_cast<size_t>(surface.FirstIndex + i)];
            if (at >= 0 && static_cast<size_t>(at) < world.VertexCopy.size())
                shape.Add(world.VertexCopy[static_cast<size_t>(at)].Xyz);
        }
    // Its box holds every vertex its triangles name: outside the view, it draws nothing.
    if (OutsideView(shape))
        return;
    const int32_t *indexes =
        shape.Mins[0] <= shape.Maxs[0] ? world.IndexCopy.data() + surface.FirstIndex : nullptr;
    ProjectTriangles(SurfaceBatches(), shape, indexes, surface.NumIndexes, [&](int32_t i) -> const float * {
        const int64_t at = static_cast<int64_t>(surface.FirstVert) + i;
        return at >= 0 && static_cast<size_t>(at) < world.VertexCopy.size()
                   ? world.VertexCopy[static_cast<size_t>(at)].Xyz
                   : nullptr;
    });
    SurfaceBatches().AddPlainSurface(
        KeyOfDraw(renderer->Device, BatchKind::PlainSurface, -1, 0, lightmapUsed),
        FinishShape(shape, renderer->Device), world, surface);
}

// The phase's map-to-clip matrix and half viewport: what a kept screen shape was projected with.
void PhaseProjection(float projection[18]) {
    std::memcpy(projection, &PhaseMatrix(), 16 * sizeof(float));
    std::memcpy(projection + 16, PhaseHalfViewport(), 2 * sizeof(float));
}

// When `kept` was projected with `projection`: its corners go to the batches' corners as the draw's
// and its rectangle to `shape`, and true is returned.
bool ReplayKeptShape(const KeptScreenShape &kept, const float projection[18], FrameBatches &batches,
                     DrawShape &shape) {
    if (!kept.Projected || std::memcmp(projection, kept.ProjectedWith, sizeof kept.ProjectedWith) != 0)
        return false;
    std::vector<ScreenCorner> &corners = batches.Corners();
    const auto first = static_cast<uint32_t>(corners.size());
    corners.reserve(corners.size() + kept.Corners.size() / 2);
    for (size_t i = 0; i + 1 < kept.Corners.size(); i += 2)
        corners.push_back({kept.Corners[i], kept.Corners[i + 1]});
    if (kept.Screened)
        batches.EndCorners(shape, first);
    else
        batches.DropCorners(shape, first);
    std::copy(kept.Rect, kept.Rect + 4, shape.Rect);
    return true;
}

// Keeps the screen shape just projected with `projection` for the draws after.
void KeepShape(KeptScreenShape &kept, const float projection[18], FrameBatches &batches,
               const DrawShape &shape) {
    kept.Projected = true;
    std::memcpy(kept.ProjectedWith, projection, sizeof kept.ProjectedWith);
    std::copy(shape.Rect, shape.Rect + 4, kept.Rect);
    kept.Screened = shape.Screened;
    kept.Corners.clear();
    const ScreenCorner *corners = batches.Corners().data() + shape.FirstCorner;
    for (uint32_t i = 0; i < shape.Corners; ++i) {
        kept.Corners.push_back(corners[i].X);
        kept.Corners.push_back(corners[i].Y);
    }
}

// A scripted stage's draw of a surface: its vertices as the stage wrote them. `overOwnDepth`: an
// earlier stage of the surface laid its depth. Returns whether this draw lays it.
bool DrawScriptedSurface(const MapRenderer *renderer, const BspWorld &world, int32_t s, int k,
                         bool overOwnDepth) {
    const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
    const std::vector<BspVertex> &vertices = *StageSource();
    if (surface.FirstIndex < 0 ||
        static_cast<size_t>(surface.FirstIndex) + static_cast<size_t>(std::max(surface.NumIndexes, 0)) >
            world.IndexCopy.size())
        return false;
    DrawShape shape;
    BspWorld::SteadyStages *steady = SteadyOfSurface(s);
    if (steady) {
        std::copy(steady->Mins, steady->Mins + 3, shape.Mins);
        std::copy(steady->Maxs, steady->Maxs + 3, shape.Maxs);
    } else {
        shape = ShapeOf(vertices.data(), vertices.size());
    }
    const auto count = static_cast<int32_t>(vertices.size());
    // Outside the view with triangles of its own vertices only, the draw shows nothing, nor do the
    // surface's later stages (of the same positions).
    const int32_t *indexes = world.IndexCopy.data() + surface.FirstIndex;
    const auto ownIndexes = [&] {
        return std::all_of(indexes, indexes + std::max(surface.NumIndexes, 0),
                           [count](int32_t i) { return i >= 0 && i < count; });
    };
    if (steady && steady->OwnIndexesOf != count) {
        steady->OwnIndexes = ownIndexes();
        steady->OwnIndexesOf = count;
    }
    if ((steady ? steady->OwnIndexes : ownIndexes()) &&
        (steady ? KeptOutsideView(steady->OutsideTest, shape) : OutsideView(shape)))
        return false;
    // A steady surface's stages share their positions: their screen shape is projected once for
    // each projection.
    FrameBatches &batches = SurfaceBatches();
    float projection[18];
    PhaseProjection(projection);
    if (steady && ReplayKeptShape(steady->Shape, projection, batches, shape)) {
        ShapeStates(shape, renderer->Device, overOwnDepth);
    } else {
        ProjectTriangles(batches, shape, world.IndexCopy.data() + surface.FirstIndex, surface.NumIndexes,
                         [&](int32_t i) -> const float * {
                             if (i >= 0 && i < count)
                                 return vertices[static_cast<size_t>(i)].Position;
                             const int64_t at = static_cast<int64_t>(surface.FirstVert) + i;
                             return at >= 0 && static_cast<size_t>(at) < world.VertexCopy.size()
                                        ? world.VertexCopy[static_cast<size_t>(at)].Xyz
                                        : nullptr;
                         });
        FinishShape(shape, renderer->Device, overOwnDepth);
        if (steady)
            KeepShape(steady->Shape, projection, batches, shape);
    }
    BatchKey key = KeyOfDraw(renderer->Device, BatchKind::ScriptedSurface, surface.ShaderNum, k, false);
    // A kept stage draws from the map's kept vertices when its triangles name only its own.
    key.Kept = BatchJoining() && steady && (steady->Placed >> k & 1u) && StageSource() == &steady->Stages[k];
    if (!key.Kept || !batches.AddKept(key, shape, steady->First[k], count, indexes, surface.NumIndexes)) {
        key.Kept = false;
        batches.AddVertices(key, shape, vertices.data(), count, indexes, surface.NumIndexes, &world,
                            surface.FirstVert);
    }
    return LaysOwnDepth(renderer->Device, shape);
}

// Most vertices the map's kept patch vertices hold, so that their indexes stay within an int32_t.
constexpr size_t kMostPatchVertices = size_t{1} << 24;

// A patch's draw, plain or of a scripted stage; a plain one draws from the map's kept patch
// vertices, where its vertices are put when it is first drawn.
void DeferPatch(const MapRenderer *renderer, BspWorld &world, BezierPatch &patch, BatchKind kind,
                int32_t record, int k, bool lightmapUsed) {
    if (!patch.VertexBuffer || !patch.IndexBuffer)
        return;
    const int32_t indexCount =
        std::min<int32_t>(patch.TriangleCount * 3, static_cast<int32_t>(patch.Indexes.size()));
    const int32_t vertexCount =
        std::min<int32_t>(patch.VertexCount, static_cast<int32_t>(patch.Vertices.size()));
    // Its vertices stay as tessellated: their box is found once, and their screen shape once for
    // each projection.
    if (patch.BoxOf != vertexCount) {
        const DrawShape box = ShapeOf(patch.Vertices.data(), static_cast<size_t>(std::max(vertexCount, 0)));
        std::copy(box.Mins, box.Mins + 3, patch.Mins);
        std::copy(box.Maxs, box.Maxs + 3, patch.Maxs);
        patch.BoxOf = vertexCount;
        patch.Shape.Projected = false;
    }
    DrawShape shape;
    std::copy(patch.Mins, patch.Mins + 3, shape.Mins);
    std::copy(patch.Maxs, patch.Maxs + 3, shape.Maxs);
    // Triangles past its vertices are left out: its box holds all it draws.
    if (OutsideView(shape))
        return;
    FrameBatches &batches = PatchBatches();
    float projection[18];
    PhaseProjection(projection);
    if (ReplayKeptShape(patch.Shape, projection, batches, shape)) {
        ShapeStates(shape, renderer->Device);
    } else {
        ProjectTriangles(batches, shape, patch.Indexes.data(), indexCount, [&](int32_t i) -> const float * {
            return i >= 0 && i < vertexCount ? patch.Vertices[static_cast<size_t>(i)].Position : nullptr;
        });
        FinishShape(shape, renderer->Device);
        KeepShape(patch.Shape, projection, batches, shape);
    }
    BatchKey key = KeyOfDraw(renderer->Device, kind, record, k, lightmapUsed);
    if (kind == BatchKind::PlainPatch && patch.KeptFirst < 0 && vertexCount > 0 &&
        world.PatchVertices.size() + static_cast<size_t>(vertexCount) <= kMostPatchVertices) {
        patch.KeptFirst = static_cast<int64_t>(world.PatchVertices.size());
        world.PatchVertices.insert(world.PatchVertices.end(), patch.Vertices.begin(),
                                   patch.Vertices.begin() + vertexCount);
        world.PatchesWritten = false;
    }
    key.Kept = BatchJoining() && kind == BatchKind::PlainPatch && patch.KeptFirst >= 0;
    if (!key.Kept || !PatchBatches().AddKept(key, shape, static_cast<uint32_t>(patch.KeptFirst), vertexCount,
                                             patch.Indexes.data(), indexCount)) {
        key.Kept = false;
        PatchBatches().AddVertices(key, shape, patch.Vertices.data(), vertexCount, patch.Indexes.data(),
                                   indexCount, nullptr, 0);
    }
}

} // namespace

// Scripted stages draw through the fixed-function pipeline: the stage's texture modulated by the
// colours the back end wrote into the vertices, unlit.
void ScriptedStageState(IDirect3DDevice9 *device) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

namespace {

void WriteDeformedPositions(std::vector<BspVertex> &v, const TessBuffer &tess) {
    if (tess.NumVertexes < 1 || v.empty() || !tess.Shader)
        return;
    bool deformed = false;
    for (int i = 0; i < tess.Shader->NumDeforms && i < MAX_SHADER_DEFORMS; ++i)
        deformed = deformed || tess.Shader->Deforms[i].Deformation != DEFORM_NONE;
    if (!deformed)
        return;
    const int32_t n = std::min({tess.NumVertexes, SHADER_MAX_VERTEXES, static_cast<int32_t>(v.size())});
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(v[i].Position, tess.Xyz[i], sizeof(v[i].Position));
}

// The stage's colours and coordinates go into the surface's vertices as its draw will read them.
void WriteStageToVertexBuffer(std::vector<BspVertex> &v, int k, const TessBuffer &tess) {
    const ShaderStage *stage = k >= 0 && k < MAX_SHADER_STAGES ? tess.Stages[k] : nullptr;
    if (tess.NumVertexes < 1 || v.empty() || !stage)
        return;
    const int32_t n = std::min({tess.NumVertexes, SHADER_MAX_VERTEXES, static_cast<int32_t>(v.size())});
    // What a stage does not generate is written from the surface's own vertices, so that the
    // buffer never keeps what an earlier stage or frame wrote there.
    const uint32_t keptAlpha = stage->RgbGen != CGEN_BAD ? tess.VertexColors[0][3] : 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *c = stage->RgbGen != CGEN_BAD ? tess.StageColors[i] : tess.VertexColors[i];
        const uint32_t a = stage->RgbGen != CGEN_BAD && stage->AlphaGen == AGEN_SKIP ? keptAlpha : c[3];
        v[i].Color = a << 24 | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
    }
    const bool lightmapBundle = stage->Bundle[0].IsLightmap;
    for (int32_t i = 0; i < n; ++i) {
        const bool tex = !lightmapBundle && stage->Bundle[0].TcGen != TCGEN_BAD;
        const bool lm = !lightmapBundle && stage->Bundle[1].TcGen != TCGEN_BAD;
        std::memcpy(v[i].Tex, tex ? tess.StageTexCoords[0][i] : tess.TexCoords[i][0], sizeof(v[i].Tex));
        std::memcpy(v[i].Lightmap, lm ? tess.StageTexCoords[1][i] : tess.TexCoords[i][1],
                    sizeof(v[i].Lightmap));
    }
}

// The frame's view position in the script's scene state, before its back end reads it.
void GiveViewOrigin(const BspWorld &world, MapShader &script) {
    std::copy(world.ScriptViewOrigin, world.ScriptViewOrigin + 3, script.Def.Back.ViewOrigin);
}

void SetStageReferences(TessBuffer &tess, const MapShader &shader) {
    tess.Shader = &shader.Def;
    for (int i = 0; i < MAX_SHADER_STAGES; ++i)
        tess.Stages[i] = &shader.Def.Stages[i];
    tess.Stages[MAX_SHADER_STAGES] = nullptr;
}

// The script's batch filled from surface s.
void FillSurfaceTess(BspWorld &world, int32_t s, float time, MapShader &script) {
    const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
    TessBuffer &tess = ShaderTess(script);
    tess.ShaderTime = time;
    tess.NumVertexes = std::min(surface.NumVerts, SHADER_MAX_VERTEXES);
    tess.NumIndexes = std::min(surface.NumIndexes, SHADER_MAX_INDEXES);
    SetStageReferences(tess, script);
    FillTessFromSurface(surface.FirstVert, tess, world, surface.FirstIndex);
    GiveViewOrigin(world, script);
    ApplyDeforms(tess, script.Def.Back);
}

// Whether every colour and coordinate that a stage's draw reads is one the stage writes itself,
// none being what an earlier surface of the script left in the script's batch.
bool StageWritesWhatItReads(const ShaderStage &stage) {
    if (stage.RgbGen != CGEN_BAD) { // CGEN_BAD: the draw reads the surface's own colours
        if (stage.RgbGen == CGEN_ENTITY || stage.RgbGen == CGEN_ONE_MINUS_ENTITY ||
            stage.RgbGen == CGEN_LIGHTING_DIFFUSE)
            return false;
        const bool alphaWritten = stage.RgbGen != CGEN_ONE_MINUS_VERTEX || stage.AlphaGen == AGEN_IDENTITY ||
                                  stage.AlphaGen == AGEN_VERTEX || stage.AlphaGen == AGEN_ONE_MINUS_VERTEX ||
                                  stage.AlphaGen == AGEN_LIGHTING_SPECULAR ||
                                  stage.AlphaGen == AGEN_WAVEFORM || stage.AlphaGen == AGEN_PORTAL ||
                                  stage.AlphaGen == AGEN_CONST;
        if (!alphaWritten && stage.AlphaGen != AGEN_SKIP) // a skipped alpha is the surface's own
            return false;
    }
    if (stage.Bundle[0].IsLightmap)
        return true; // the draw reads the surface's own coordinates
    // The back end stops at the first bundle whose generator it does not make.
    bool generated = true;
    for (const TextureBundle &bundle : stage.Bundle) {
        generated = generated && (bundle.TcGen == TCGEN_IDENTITY || bundle.TcGen == TCGEN_LIGHTMAP ||
                                  bundle.TcGen == TCGEN_TEXTURE || bundle.TcGen == TCGEN_ENVIRONMENT ||
                                  bundle.TcGen == TCGEN_VECTOR);
        if (bundle.TcGen != TCGEN_BAD && !generated)
            return false;
    }
    return true;
}

// A script without deforms (so that the positions are the surface's own) whose stages write all
// they read.
bool OwnPositionsScript(const MapShader &script) {
    const ShaderDef &def = script.Def;
    for (int d = 0; d < def.NumDeforms && d < MAX_SHADER_DEFORMS; ++d)
        if (def.Deforms[d].Deformation != DEFORM_NONE)
            return false;
    for (int k = 0; k < MAX_SHADER_STAGES && def.Stages[k].Active; ++k)
        if (!StageWritesWhatItReads(def.Stages[k]))
            return false;
    return true;
}

// OwnPositionsScript of the frame's last script asked about: a run of its surfaces asks of one.
SteadyMemo &FrameOwnPositionsMemo() {
    static SteadyMemo memo;
    return memo;
}

bool OwnPositionsScriptInFrame(const MapShader &script) {
    return FrameOwnPositionsMemo().Of(script, OwnPositionsScript);
}

// Whether each draw of surface s's stages would be left out as wholly outside the view, and leaving
// out the writing of its stages changes nothing a later surface reads: a script without deforms
// (so that the positions are the surface's own) whose stages write all they read, and triangles
// of the surface's own vertices only.
bool ScriptedSurfaceOffView(BspWorld &world, int32_t s, const MapShader &script) {
    if (!PhaseCulls() || !OwnPositionsScriptInFrame(script))
        return false;
    const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
    if (surface.FirstIndex < 0 || surface.NumIndexes < 0 ||
        static_cast<size_t>(surface.FirstIndex) + static_cast<size_t>(surface.NumIndexes) >
            world.IndexCopy.size())
        return false;
    if (world.Extents.size() != world.Surfaces.size())
        world.Extents.assign(world.Surfaces.size(), BspWorld::SurfaceExtent{});
    BspWorld::SurfaceExtent &extent = world.Extents[static_cast<size_t>(s)];
    DrawShape shape;
    if (extent.Count < 0) {
        // The vertices the stages would write: those from FirstVert on up to the first outside the
        // map's.
        int32_t count = 0;
        for (; count < surface.NumVerts; ++count) {
            const int64_t at = static_cast<int64_t>(surface.FirstVert) + count;
            if (at < 0 || static_cast<size_t>(at) >= world.VertexCopy.size())
                break;
            shape.Add(world.VertexCopy[static_cast<size_t>(at)].Xyz);
        }
        const int32_t *indexes = world.IndexCopy.data() + surface.FirstIndex;
        extent.Count = count;
        extent.OwnIndexes = std::all_of(indexes, indexes + surface.NumIndexes,
                                        [count](int32_t i) { return i >= 0 && i < count; });
        std::copy(shape.Mins, shape.Mins + 3, extent.Mins);
        std::copy(shape.Maxs, shape.Maxs + 3, extent.Maxs);
    } else {
        std::copy(extent.Mins, extent.Mins + 3, shape.Mins);
        std::copy(extent.Maxs, extent.Maxs + 3, shape.Maxs);
    }
    return extent.Count > 0 && extent.OwnIndexes && KeptOutsideView(extent.OutsideTest, shape);
}

void PrepareScriptedSurface(BspWorld &world, int32_t s, float time) {
    MapShader *current = world.ShaderScripts.CurrentShader;
    if (!current)
        return;
    ScriptedSurfaceState &at = CurrentScripted();
    at = ScriptedSurfaceState{};
    at.Surface = s;
    at.Steady = SteadyStagesOf(world, s, *current);
    if (at.Steady && (at.Steady->Written & 1u)) {
        StageSource() = &at.Steady->Stages[0];
        ApplyBlackMaterial(world.Device);
        return;
    }
    const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
    FillSurfaceTess(world, s, time, *current);
    at.TessFilled = true;
    TessBuffer &tess = ShaderTess(*current);
    // The surface's vertices start as the map's vertex buffer holds them.
    std::vector<BspVertex> &vertices = StageVertices();
    StageSource() = &vertices;
    vertices.clear();
    for (int32_t i = 0; i < surface.NumVerts; ++i) {
        const int64_t at = static_cast<int64_t>(surface.FirstVert) + i;
        if (at < 0 || static_cast<size_t>(at) >= world.VertexCopy.size())
            break;
        vertices.push_back(ToBspVertex(world.VertexCopy[static_cast<size_t>(at)]));
    }
    WriteDeformedPositions(vertices, tess);
    GiveViewOrigin(world, *current);
    if (tess.Stages[0]) {
        ComputeStageColors(tess, current->Def.Back, *tess.Stages[0]);
        ComputeStageTexCoords(tess, current->Def.Back, *tess.Stages[0]);
        WriteStageToVertexBuffer(vertices, 0, tess);
    }
    KeepSteadyStage(world, at.Steady, 0, vertices);
    ApplyBlackMaterial(world.Device);
}

// Stage k of surface s written into the stage vertices, or found kept.
void WriteScriptedStage(BspWorld &world, int32_t s, int k, float time, MapShader &script) {
    ScriptedSurfaceState &at = CurrentScripted();
    BspWorld::SteadyStages *steady =
        at.Surface == s && at.Steady && at.Steady->Script == &script ? at.Steady : nullptr;
    if (steady && (steady->Written >> k & 1u)) {
        StageSource() = &steady->Stages[k];
        return;
    }
    if (steady && !at.TessFilled) {
        // The surface's first stage was a kept one: the batch holds another surface.
        FillSurfaceTess(world, s, time, script);
        at.TessFilled = true;
    }
    const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
    TessBuffer &tess = ShaderTess(script);
    tess.NumVertexes = std::min(surface.NumVerts, SHADER_MAX_VERTEXES);
    tess.NumIndexes = std::min(surface.NumIndexes, SHADER_MAX_INDEXES);
    tess.Shader = &script.Def;
    tess.Stages[k] = &script.Def.Stages[k];
    GiveViewOrigin(world, script);
    if (tess.Stages[k]) {
        ComputeStageColors(tess, script.Def.Back, *tess.Stages[k]);
        ComputeStageTexCoords(tess, script.Def.Back, *tess.Stages[k]);
    }
    std::vector<BspVertex> &vertices = WritableStageVertices();
    WriteStageToVertexBuffer(vertices, k, tess);
    KeepSteadyStage(world, steady, k, vertices);
}

// Starts the stages of scripted surface s with the current shader: its stage 0 prepared, or, when
// its draws would all be left out, only the state that preparing it sets. True in that case.
bool BeginScriptedSurface(BspWorld &world, int32_t s, float time) {
    if (!ScriptedSurfaceOffView(world, s, *world.ShaderScripts.CurrentShader)) {
        PrepareScriptedSurface(world, s, time);
        return false;
    }
    ApplyBlackMaterial(world.Device);
    return true;
}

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

void SetWorldViewProj(const MapRenderer *renderer) {
    if (!renderer->VertexConstants || !renderer->hWorldViewProjMatrix)
        return;
    D3DXMATRIX world, view;
    renderer->Device->GetTransform(D3DTS_WORLD, &world);
    renderer->Device->GetTransform(D3DTS_VIEW, &view);
    const D3DXMATRIX wvp = world * view * renderer->ProjectionMatrix;
    renderer->VertexConstants->SetMatrix(renderer->Device, renderer->hWorldViewProjMatrix, &wvp);
}

void DrawWorldSurfaces(const MapRenderer *renderer, BspWorld &world, float time) {
    if (!renderer)
        return;
    IDirect3DDevice9 *device = renderer->Device;
    IDirect3DTexture9 *placeholder = renderer->Placeholder;
    CurrentScripted() = ScriptedSurfaceState{};
    FrameSteadyMemo() = SteadyMemo{};
    FrameOwnPositionsMemo() = SteadyMemo{};
    CompactSteadyVertices(world);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetVertexDeclaration(nullptr);
    device->SetFVF(BSP_VERTEX_FVF);
    device->SetStreamSource(0, world.VertexBuffer, 0, sizeof(BspVertex));
    device->SetIndices(world.IndexBuffer);
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTexture(stage, placeholder);
    const bool receiveShadow = !renderer->InShadowPass &&
                               (renderer->ShadowMethod == 0 || renderer->ShadowMethod == 1) &&
                               renderer->ShadowTexture;
    device->SetTexture(static_cast<DWORD>(renderer->ShadowStage),
                       receiveShadow ? renderer->ShadowTexture : placeholder);

    int32_t currentShader = -1;
    bool currentIsSky = false, currentIsScripted = false;
    IDirect3DTexture9 *chosen = nullptr;
    bool wvpSet = false;
    // The script whose stages the run's last surface began (null: none, or the run is not one of
    // a script's surfaces).
    MapShader *runScript = nullptr;
    for (size_t si = NextVisibleSurface(world, 0); si < world.Surfaces.size();
         si = NextVisibleSurface(world, si + 1)) {
        const int32_t s = static_cast<int32_t>(si);
        const BspSurface &surface = world.Surfaces[si];
        if (surface.SurfaceType != MST_PLANAR && surface.SurfaceType != MST_TRIANGLE_SOUP)
            continue;
        // A later surface of the run's script wholly outside the view draws nothing, and its steps
        // would set each state the run's last surface set to the same value (a value of the script
        // and the frame alone): it leaves the device and the script as they are.
        if (world.TexturesOn && currentIsScripted && runScript && surface.ShaderNum == currentShader &&
            ScriptedSurfaceOffView(world, s, *runScript)) {
            if (renderer->Stats)
                ++renderer->Stats->SurfacesDrawn;
            continue;
        }
        ResetStageStates(device);
        bool scripted = false, offView = false;
        IDirect3DTexture9 *bound = nullptr;
        if (!world.TexturesOn) {
            for (DWORD stage = 0; stage < 3; ++stage)
                device->SetTexture(stage, placeholder);
            renderer->SetPixelInt(renderer->hModulateRatio0, 1);
            renderer->SetPixelInt(renderer->hAlphaBlend, 0);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        } else if (surface.ShaderNum == currentShader) {
            if (currentIsSky)
                continue;
            if (currentIsScripted) {
                // The previous surface's later stages left their texture and blend on the
                // device: bind stage 0 again, as the first surface of the run did.
                scripted = BindShaderStage(renderer, world, world.Shaders[static_cast<size_t>(currentShader)],
                                           0, bound, time, true);
                runScript = world.ShaderScripts.CurrentShader;
                if (world.ShaderScripts.CurrentShader)
                    offView = BeginScriptedSurface(world, s, time);
            }
        } else {
            runScript = nullptr;
            renderer->SetPixelInt(renderer->hModulateRatio0, 1);
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
            renderer->SetPixelInt(renderer->hAlphaBlend, 0);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            currentShader = surface.ShaderNum;
            if (renderer->Stats)
                ++renderer->Stats->ShaderChanges;
            const bool validRecord =
                currentShader >= 0 && static_cast<size_t>(currentShader) < world.Shaders.size();
            if (world.ShaderTextures.IsEmpty() || !validRecord) {
                device->SetTexture(0, placeholder);
            } else {
                const BspShaderRecord &record = world.Shaders[static_cast<size_t>(currentShader)];
                scripted = BindShaderStage(renderer, world, record, 0, bound, time, true);
                if (!scripted) {
                    currentIsSky = IsSkyRecord(world, currentShader);
                    if (currentIsSky) {
                        currentIsScripted = false;
                        continue;
                    }
                }
            }
            currentIsSky = false;
            currentIsScripted = scripted;
            if (scripted) {
                runScript = world.ShaderScripts.CurrentShader;
                if (world.ShaderScripts.CurrentShader)
                    offView = BeginScriptedSurface(world, s, time);
            } else {
                if (world.LightmapsOn) {
                    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                } else {
                    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
                    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                }
                IDirect3DTexture9 *texture = TextureAt(world.ShaderTextures, currentShader);
                chosen = texture ? texture : placeholder;
                device->SetTexture(0, chosen);
            }
        }

        // The lightmap of a plain surface.
        bool lightmapUsed = false;
        if (!scripted) {
            if (world.LightmapsOn && surface.LightmapNum != -1) {
                device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
                IDirect3DTexture9 *lightmap = TextureAt(world.LightmapTextures, surface.LightmapNum);
                if (!chosen) {
                    lightmap = placeholder;
                } else {
                    lightmapUsed = true;
                }
                device->SetTexture(1, lightmap);
            }
        }
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        if (lightmapUsed) {
            renderer->SetPixelInt(renderer->hAlphaBlend, 1);
            renderer->SetPixelInt(renderer->hModulateRatio1, 4);
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
        } else {
            renderer->SetPixelInt(renderer->hAlphaBlend, 0);
            renderer->SetPixelInt(renderer->hModulateRatio1, 1);
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        }
        if (!wvpSet) {
            // The world and view transforms stay the same for the whole map.
            SetWorldViewProj(renderer);
            wvpSet = true;
        }
        if (renderer->Stats)
            ++renderer->Stats->SurfacesDrawn;

        if (scripted) {
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            ScriptedStageState(device);
            // Off the view, the stages set the states that later surfaces see and draw nothing.
            bool depthLaid = false;
            if (bound) {
                ApplyBlackMaterial(device);
                if (!offView)
                    depthLaid = DrawScriptedSurface(renderer, world, s, 0, false);
            }
            const BspShaderRecord &record = world.Shaders[static_cast<size_t>(surface.ShaderNum)];
            for (int k = 1; k < MAX_SHADER_STAGES; ++k) {
                IDirect3DTexture9 *stageTexture = nullptr;
                if (!BindShaderStage(renderer, world, record, k, stageTexture, time, true))
                    break;
                ScriptedStageState(device);
                ApplyBlackMaterial(device);
                if (offView)
                    continue;
                if (MapShader *current = world.ShaderScripts.CurrentShader)
                    WriteScriptedStage(world, s, k, time, *current);
                if (stageTexture)
                    depthLaid = DrawScriptedSurface(renderer, world, s, k, depthLaid) || depthLaid;
            }
            device->SetTexture(0, placeholder);
            device->SetRenderState(D3DRS_LIGHTING, TRUE);
        } else {
            device->SetVertexShader(renderer->VertexShader);
            device->SetPixelShader(renderer->PixelShader);
            ApplyWhiteMaterial(device);
            DrawSurface(renderer, world, surface, lightmapUsed);
        }
    }
    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void DrawPatches(const MapRenderer *renderer, BspWorld &world, float time) {
    if (!renderer)
        return;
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
        renderer->SetPixelInt(renderer->hAlphaBlend, used ? 1 : 0);
        renderer->SetPixelInt(renderer->hModulateRatio1, used ? 4 : 1);
        device->SetTextureStageState(1, D3DTSS_COLOROP, used ? D3DTOP_MODULATE4X : D3DTOP_MODULATE);
        if (renderer->Stats)
            ++renderer->Stats->PatchesDrawn;
        if (scripted) {
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            ScriptedStageState(device);
            if (bound)
                DeferPatch(renderer, world, *patch, BatchKind::ScriptedPatch, surface.ShaderNum, 0, used);
            const BspShaderRecord &record = world.Shaders[static_cast<size_t>(surface.ShaderNum)];
            for (int k = 1; k < MAX_SHADER_STAGES; ++k) {
                IDirect3DTexture9 *stageTexture = nullptr;
                if (!BindShaderStage(renderer, world, record, k, stageTexture, 0.0f, false) ||
                    !world.ShaderScripts.CurrentShader)
                    break;
                if (stageTexture)
                    DeferPatch(renderer, world, *patch, BatchKind::ScriptedPatch, surface.ShaderNum, k, used);
            }
            device->SetRenderState(D3DRS_LIGHTING, TRUE);
        } else {
            device->SetVertexShader(renderer->VertexShader);
            device->SetPixelShader(renderer->PixelShader);
            DeferPatch(renderer, world, *patch, BatchKind::PlainPatch, -1, 0, used);
        }
    }
    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

// The stage states that scripted stages change, as a new device has them, so that every frame
// starts the same whatever the last one left.
void StartStageStates(IDirect3DDevice9 *device) {
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

} // namespace

TessBuffer &ShaderTess(MapShader &shader) {
    if (!shader.Tess)
        shader.Tess = std::make_unique<TessBuffer>();
    return *shader.Tess;
}

void FillTessFromSurface(int32_t firstVertex, TessBuffer &tess, const BspWorld &world, int32_t firstIndex) {
    if (tess.NumVertexes <= 0 || world.VertexCopy.empty())
        return;
    const int32_t n = std::min(tess.NumVertexes, SHADER_MAX_VERTEXES);
    for (int32_t i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(firstVertex + i);
        if (at >= world.VertexCopy.size())
            break;
        const BspDrawVert &v = world.VertexCopy[at];
        tess.Xyz[i][0] = v.Xyz[0];
        tess.Xyz[i][1] = v.Xyz[1];
        tess.Xyz[i][2] = v.Xyz[2];
        tess.Xyz[i][3] = 0;
        tess.Normal[i][0] = v.Normal[0];
        tess.Normal[i][1] = v.Normal[1];
        tess.Normal[i][2] = v.Normal[2];
        tess.Normal[i][3] = 0;
        std::memcpy(tess.VertexColors[i], v.Color, 4);
        tess.TexCoords[i][0][0] = v.St[0];
        tess.TexCoords[i][0][1] = v.St[1];
        tess.TexCoords[i][1][0] = v.Lightmap[0];
        tess.TexCoords[i][1][1] = v.Lightmap[1];
    }
    for (int32_t i = 0; i < tess.NumIndexes && i < SHADER_MAX_INDEXES; ++i) {
        const size_t at = static_cast<size_t>(firstIndex + i);
        tess.Indexes[i] = at < world.IndexCopy.size() ? world.IndexCopy[at] : 0;
    }
}

int32_t AnimatedImageIndex(float time, float speed, int32_t count) {
    const float f = speed != 0.0f ? time / speed : 0.0f;
    int32_t index = static_cast<int32_t>(f * 100.0f);
    if (count > 0 && index >= count)
        index %= count;
    if (index < 0)
        index = 0;
    return index;
}

bool BindShaderStage(const MapRenderer *renderer, BspWorld &world, const BspShaderRecord &shader, int k,
                     IDirect3DTexture9 *&bound, float time, bool fullState) {
    if (!renderer)
        return false;
    IDirect3DDevice9 *device = renderer->Device;
    world.ShaderScripts.CurrentShader = nullptr;
    // Stage 0's texture is given once, at the end: none when the stage binds no image.
    IDirect3DTexture9 *texture = nullptr;
    const int32_t index = ShaderIndex(world, shader);
    LookUpScripts(world, index);
    MapShader *match = index >= 0 && static_cast<size_t>(index) < world.PlainScriptOf.size()
                           ? world.PlainScriptOf[index]
                           : nullptr;
    bool result = false;
    if (match && k >= 0 && k < MAX_SHADER_STAGES) {
        const ShaderStage &stage = match->Def.Stages[k];
        result = stage.Active;
        const TextureBundle &bundle = stage.Bundle[0];
        if (bundle.NumImageAnimations > 0) {
            const int32_t count = std::min(bundle.NumImageAnimations, MAX_IMAGE_ANIMATIONS);
            const int32_t i = AnimatedImageIndex(time, bundle.ImageAnimationSpeed, count);
            if (ImageRecord *image = bundle.Images[i]) {
                if (fullState) {
                    ApplyBlendState(device, renderer, stage);
                } else {
                    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
                    renderer->SetPixelInt(renderer->hAlphaBlend, 0);
                }
                texture = image->Texture ? image->Texture : renderer->Placeholder;
                device->SetTexture(1, renderer->Placeholder);
                bound = image->Texture;
                world.ShaderScripts.CurrentShader = match;
            }
        } else {
            if (bundle.Images[0] && bundle.Images[0]->Texture) {
                if (fullState) {
                    ApplyBlendState(device, renderer, stage);
                    device->SetTexture(1, renderer->Placeholder);
                } else {
                    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
                    renderer->SetPixelInt(renderer->hAlphaBlend, 1);
                }
                texture = bundle.Images[0]->Texture;
                bound = bundle.Images[0]->Texture;
            }
            world.ShaderScripts.CurrentShader = match;
        }
    }
    device->SetTexture(0, texture);
    if (!result) {
        renderer->SetPixelInt(renderer->hAlphaBlend, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    return result;
}

bool BindSkyStage(BspWorld &world, const BspShaderRecord &shader, IDirect3DTexture9 *&bound, float time,
                  const MapRenderer *renderer) {
    if (!renderer)
        return false;
    IDirect3DDevice9 *device = renderer->Device;
    world.ShaderScripts.CurrentShader = nullptr;
    device->SetTexture(0, nullptr);
    // The first match of each file in file order (a later file's match wins), looked up once for
    // a record of the map.
    const int32_t index = ShaderIndex(world, shader);
    LookUpScripts(world, index);
    std::vector<MapShader *> found;
    const std::vector<MapShader *> *matches = &found;
    if (index >= 0 && static_cast<size_t>(index) < world.SkyScriptsOf.size()) {
        matches = &world.SkyScriptsOf[index];
    } else {
        const std::string name = RecordName(shader.Shader);
        for (auto &file : world.ShaderScripts.Files)
            for (auto &script : file->Shaders)
                if (script->Def.IsSky && script->Name && *script->Name == name) {
                    found.push_back(script.get());
                    break;
                }
    }
    bool result = false;
    for (MapShader *script : *matches) {
        const ShaderStage &stage = script->Def.Stages[0];
        result = stage.Active;
        const TextureBundle &bundle = stage.Bundle[0];
        if (bundle.NumImageAnimations > 0) {
            const int32_t count = std::min(bundle.NumImageAnimations, MAX_IMAGE_ANIMATIONS);
            if (ImageRecord *image =
                    bundle.Images[AnimatedImageIndex(time, bundle.ImageAnimationSpeed, count)]) {
                ApplyBlendState(device, renderer, stage);
                BindBundleTexture(renderer, image->Texture);
                device->SetTexture(1, renderer->Placeholder);
                bound = image->Texture;
                world.ShaderScripts.CurrentShader = script;
            }
        } else {
            if (bundle.Images[0] && bundle.Images[0]->Texture) {
                ApplyBlendState(device, renderer, stage);
                device->SetTexture(1, renderer->Placeholder);
                device->SetTexture(0, bundle.Images[0]->Texture);
                bound = bundle.Images[0]->Texture;
            }
            world.ShaderScripts.CurrentShader = script;
        }
    }
    return result;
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
        device->BeginScene();
        // The steps of each phase gather their draws by state; the batches are drawn when it ends.
        // Nothing is drawn while a phase gathers its draws: the pixel constants its steps set
        // take their last values when its batches are drawn.
        BeginPhase(renderer, SurfaceBatches());
        renderer->HoldPixelInts();
        DrawWorldSurfaces(renderer, world, time);
        renderer->GivePixelInts();
        FlushBatches(renderer, world, SurfaceBatches(), time);
        BeginPhase(renderer, PatchBatches());
        renderer->HoldPixelInts();
        DrawPatches(renderer, world, time);
        renderer->GivePixelInts();
        FlushBatches(renderer, world, PatchBatches(), time);
        device->EndScene();
        ResetTextureStages(device);
    }
    device->SetTransform(D3DTS_VIEW, &saved);
    ApplyWorldTransform(world);
}
