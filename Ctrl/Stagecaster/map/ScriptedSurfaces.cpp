// The stages of scripted surfaces: each stage's colours and coordinates written into the surface's
// vertices as its draw reads them, kept from frame to frame where every frame writes them alike
// (steady scripts), and surfaces whose draws would all be left out found before they are written.
#include "MapDevice.h"
#include "MapFrame.h"
#include "ShaderBackEnd.h"
#include "ShaderManager.h"
#include "WorldSteps.h"

#include <d3d9/d3d9.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Whether a script deforms its vertices (so that their positions are not the surface's own).
bool Deforms(const ShaderDef &def) {
    for (int d = 0; d < def.NumDeforms && d < MAX_SHADER_DEFORMS; ++d)
        if (def.Deforms[d].Deformation != DEFORM_NONE)
            return true;
    return false;
}

// Whether every coordinate set a stage's draw reads comes from a generator that `made` accepts
// (a lightmap stage reads the surface's own). The back end stops at the first bundle without a
// generator: a later bundle with one would keep what an earlier surface left.
template <class Made> bool TexCoordsMadeBy(const ShaderStage &stage, Made made) {
    if (stage.Bundle[0].IsLightmap)
        return true;
    for (int b = 0; b < 2; ++b) {
        const TextureBundle &bundle = stage.Bundle[b];
        if (bundle.TcGen == TCGEN_BAD)
            return b == 1 || stage.Bundle[1].TcGen == TCGEN_BAD;
        if (!made(bundle))
            return false;
    }
    return true;
}

// Coordinates that read neither the time nor the view.
bool SteadyTexCoords(const ShaderStage &stage) {
    return TexCoordsMadeBy(stage, [](const TextureBundle &bundle) {
        if (bundle.TcGen != TCGEN_IDENTITY && bundle.TcGen != TCGEN_LIGHTMAP &&
            bundle.TcGen != TCGEN_TEXTURE && bundle.TcGen != TCGEN_VECTOR)
            return false;
        for (const TexModInfo &mod : bundle.TexMods) {
            if (mod.Type == TMOD_NONE)
                break;
            if (mod.Type == TMOD_TURBULENT || mod.Type == TMOD_SCROLL || mod.Type == TMOD_STRETCH ||
                mod.Type == TMOD_ROTATE)
                return false;
        }
        return true;
    });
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
    if (Deforms(def))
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

// Stage k's vertices of a kept surface are no longer named in the map's kept vertices.
void UnplaceSteadyStage(BspWorld &world, BspWorld::SteadyStages &steady, int k) {
    if (steady.Placed >> k & 1u) {
        world.SteadyLive -= std::min(world.SteadyLive, steady.Stages[k].size());
        steady.Placed &= ~(1u << k);
    }
}

BspWorld::SteadyStages *SteadyStagesOf(MapFrame &frame, BspWorld &world, int32_t s, const MapShader &script) {
    if (!frame.SteadyScripts.Of(script, SteadyScript))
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

} // namespace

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

namespace {

// Keeps stage k's vertices as written, for the frames after; what the stage reads is then the
// kept copy.
void KeepSteadyStage(MapFrame &frame, BspWorld &world, BspWorld::SteadyStages *steady, int k,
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
    frame.StageSource = &steady->Stages[k];
}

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
    return TexCoordsMadeBy(stage, [](const TextureBundle &bundle) {
        return bundle.TcGen == TCGEN_IDENTITY || bundle.TcGen == TCGEN_LIGHTMAP ||
               bundle.TcGen == TCGEN_TEXTURE || bundle.TcGen == TCGEN_ENVIRONMENT ||
               bundle.TcGen == TCGEN_VECTOR;
    });
}

// A script without deforms (so that the positions are the surface's own) whose stages write all
// they read.
bool OwnPositionsScript(const MapShader &script) {
    const ShaderDef &def = script.Def;
    if (Deforms(def))
        return false;
    for (int k = 0; k < MAX_SHADER_STAGES && def.Stages[k].Active; ++k)
        if (!StageWritesWhatItReads(def.Stages[k]))
            return false;
    return true;
}

void PrepareScriptedSurface(MapFrame &frame, BspWorld &world, int32_t s, float time) {
    MapShader *current = world.ShaderScripts.CurrentShader;
    if (!current)
        return;
    ScriptedSurfaceState &at = frame.Scripted;
    at = ScriptedSurfaceState{};
    at.Surface = s;
    at.Steady = SteadyStagesOf(frame, world, s, *current);
    if (at.Steady && (at.Steady->Written & 1u)) {
        frame.StageSource = &at.Steady->Stages[0];
        ApplyBlackMaterial(world.Device);
        return;
    }
    const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
    FillSurfaceTess(world, s, time, *current);
    at.TessFilled = true;
    TessBuffer &tess = ShaderTess(*current);
    // The surface's vertices start as the map's vertex buffer holds them.
    std::vector<BspVertex> &vertices = frame.StageVertices;
    frame.StageSource = &vertices;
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
    KeepSteadyStage(frame, world, at.Steady, 0, vertices);
    ApplyBlackMaterial(world.Device);
}

} // namespace

BspWorld::SteadyStages *SteadyOfSurface(const MapFrame &frame, int32_t s) {
    const ScriptedSurfaceState &at = frame.Scripted;
    return at.Surface == s && at.Steady && at.Steady->Written ? at.Steady : nullptr;
}

bool KeptOutsideView(PhaseView &phase, BspWorld::ViewTest &test, const DrawShape &shape) {
    float with[25];
    std::memcpy(with, shape.Mins, 3 * sizeof(float));
    std::memcpy(with + 3, shape.Maxs, 3 * sizeof(float));
    std::memcpy(with + 6, &phase.Matrix, 16 * sizeof(float));
    std::memcpy(with + 22, phase.HalfViewport, 2 * sizeof(float));
    with[24] = phase.Culls ? 1.0f : 0.0f;
    if (test.Tested && std::memcmp(with, test.With, sizeof with) == 0)
        return test.Outside;
    test.Outside = OutsideView(phase, shape);
    std::memcpy(test.With, with, sizeof with);
    test.Tested = true;
    return test.Outside;
}

void WriteScriptedStage(MapFrame &frame, BspWorld &world, int32_t s, int k, float time, MapShader &script) {
    ScriptedSurfaceState &at = frame.Scripted;
    BspWorld::SteadyStages *steady =
        at.Surface == s && at.Steady && at.Steady->Script == &script ? at.Steady : nullptr;
    if (steady && (steady->Written >> k & 1u)) {
        frame.StageSource = &steady->Stages[k];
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
    std::vector<BspVertex> &vertices = frame.WritableStageVertices();
    WriteStageToVertexBuffer(vertices, k, tess);
    KeepSteadyStage(frame, world, steady, k, vertices);
}

// Whether each draw of surface s's stages would be left out as wholly outside the view, and leaving
// out the writing of its stages changes nothing a later surface reads: a script without deforms
// (so that the positions are the surface's own) whose stages write all they read, and triangles
// of the surface's own vertices only.
bool ScriptedSurfaceOffView(MapFrame &frame, BspWorld &world, int32_t s, const MapShader &script) {
    if (!frame.Phase.Culls || !frame.OwnPositionScripts.Of(script, OwnPositionsScript))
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
    return extent.Count > 0 && extent.OwnIndexes && KeptOutsideView(frame.Phase, extent.OutsideTest, shape);
}

bool BeginScriptedSurface(MapFrame &frame, BspWorld &world, int32_t s, float time) {
    if (!ScriptedSurfaceOffView(frame, world, s, *world.ShaderScripts.CurrentShader)) {
        PrepareScriptedSurface(frame, world, s, time);
        return false;
    }
    ApplyBlackMaterial(world.Device);
    return true;
}
