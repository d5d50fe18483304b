// The draws of a map frame gathered into the batches of the phase: each with its box, its screen
// rectangle and triangles (a steady stage's and a patch's projected once for each projection)
// and the key of the device's states.
#include "BezierPatch.h"
#include "MapFrame.h"
#include "WorldSteps.h"

#include <d3d9/d3d9.h>

#include <algorithm>
#include <cstring>

namespace {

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

// Most vertices the map's kept patch vertices hold, so that their indexes stay within an int32_t.
constexpr size_t kMostPatchVertices = size_t{1} << 24;

} // namespace

void DrawSurface(const MapRenderer *renderer, MapFrame &frame, const BspWorld &world,
                 const BspSurface &surface, bool lightmapUsed) {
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
    if (OutsideView(frame.Phase, shape))
        return;
    const int32_t *indexes =
        shape.Mins[0] <= shape.Maxs[0] ? world.IndexCopy.data() + surface.FirstIndex : nullptr;
    FrameBatches &batches = frame.Surfaces;
    batches.ProjectTriangles(frame.Phase, shape, indexes, surface.NumIndexes,
                             [&](int32_t i) -> const float * {
                                 const int64_t at = static_cast<int64_t>(surface.FirstVert) + i;
                                 return at >= 0 && static_cast<size_t>(at) < world.VertexCopy.size()
                                            ? world.VertexCopy[static_cast<size_t>(at)].Xyz
                                            : nullptr;
                             });
    batches.AddPlainSurface(KeyOfDraw(renderer->Device, BatchKind::PlainSurface, -1, 0, lightmapUsed),
                            FinishShape(frame.Phase, shape, renderer->Device), world, surface);
}

bool DrawScriptedSurface(const MapRenderer *renderer, MapFrame &frame, const BspWorld &world, int32_t s,
                         int k, bool overOwnDepth) {
    const BspSurface &surface = world.Surfaces[static_cast<size_t>(s)];
    const std::vector<BspVertex> &vertices = *frame.StageSource;
    if (surface.FirstIndex < 0 ||
        static_cast<size_t>(surface.FirstIndex) + static_cast<size_t>(std::max(surface.NumIndexes, 0)) >
            world.IndexCopy.size())
        return false;
    DrawShape shape;
    BspWorld::SteadyStages *steady = SteadyOfSurface(frame, s);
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
        (steady ? KeptOutsideView(frame.Phase, steady->OutsideTest, shape) : OutsideView(frame.Phase, shape)))
        return false;
    // A steady surface's stages share their positions: their screen shape is projected once for
    // each projection.
    FrameBatches &batches = frame.Surfaces;
    float projection[18];
    frame.Phase.Projection(projection);
    if (steady && ReplayKeptShape(steady->Shape, projection, batches, shape)) {
        ShapeStates(shape, renderer->Device, overOwnDepth);
    } else {
        batches.ProjectTriangles(frame.Phase, shape, world.IndexCopy.data() + surface.FirstIndex,
                                 surface.NumIndexes, [&](int32_t i) -> const float * {
                                     if (i >= 0 && i < count)
                                         return vertices[static_cast<size_t>(i)].Position;
                                     const int64_t at = static_cast<int64_t>(surface.FirstVert) + i;
                                     return at >= 0 && static_cast<size_t>(at) < world.VertexCopy.size()
                                                ? world.VertexCopy[static_cast<size_t>(at)].Xyz
                                                : nullptr;
                                 });
        FinishShape(frame.Phase, shape, renderer->Device, overOwnDepth);
        if (steady)
            KeepShape(steady->Shape, projection, batches, shape);
    }
    BatchKey key = KeyOfDraw(renderer->Device, BatchKind::ScriptedSurface, surface.ShaderNum, k, false);
    // A kept stage draws from the map's kept vertices when its triangles name only its own.
    key.Kept =
        frame.Joining && steady && (steady->Placed >> k & 1u) && frame.StageSource == &steady->Stages[k];
    if (!key.Kept || !batches.AddKept(key, shape, steady->First[k], count, indexes, surface.NumIndexes)) {
        key.Kept = false;
        batches.AddVertices(key, shape, vertices.data(), count, indexes, surface.NumIndexes, &world,
                            surface.FirstVert);
    }
    return LaysOwnDepth(renderer->Device, shape);
}

void DeferPatch(const MapRenderer *renderer, MapFrame &frame, BspWorld &world, BezierPatch &patch,
                BatchKind kind, int32_t record, int k, bool lightmapUsed) {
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
    if (OutsideView(frame.Phase, shape))
        return;
    FrameBatches &batches = frame.Patches;
    float projection[18];
    frame.Phase.Projection(projection);
    if (ReplayKeptShape(patch.Shape, projection, batches, shape)) {
        ShapeStates(shape, renderer->Device);
    } else {
        batches.ProjectTriangles(
            frame.Phase, shape, patch.Indexes.data(), indexCount, [&](int32_t i) -> const float * {
                return i >= 0 && i < vertexCount ? patch.Vertices[static_cast<size_t>(i)].Position : nullptr;
            });
        FinishShape(frame.Phase, shape, renderer->Device);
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
    key.Kept = frame.Joining && kind == BatchKind::PlainPatch && patch.KeptFirst >= 0;
    if (!key.Kept || !batches.AddKept(key, shape, static_cast<uint32_t>(patch.KeptFirst), vertexCount,
                                      patch.Indexes.data(), indexCount)) {
        key.Kept = false;
        batches.AddVertices(key, shape, patch.Vertices.data(), vertexCount, patch.Indexes.data(), indexCount,
                            nullptr, 0);
    }
}
