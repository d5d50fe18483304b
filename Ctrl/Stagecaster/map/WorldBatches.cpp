#include "WorldBatches.h"

#include "MapDevice.h"

#include <algorithm>
#include <cmath>

namespace {

bool BoxesTouch(const DrawShape &a, const DrawShape &b, float margin) {
    for (int k = 0; k < 3; ++k)
        if (a.Mins[k] > b.Maxs[k] + margin || b.Mins[k] > a.Maxs[k] + margin)
            return false;
    return true;
}

bool RectsTouch(const DrawShape &a, const DrawShape &b) {
    return !(a.Rect[0] > b.Rect[2] || b.Rect[0] > a.Rect[2] || a.Rect[1] > b.Rect[3] ||
             b.Rect[1] > a.Rect[3]);
}

bool &Joining() {
    static bool joining = true;
    return joining;
}

// Distances from a triangle's edges below which a corner of another triangle counts as on its
// side: the rasteriser snaps corners to a fraction of a pixel, so that triangles apart by less
// may share a pixel centre. A corner that is one of the edge's own ends is on neither side (two
// triangles of one edge share none of its pixels).
constexpr float kApartPixels = 1.0f / 32.0f;

// Whether triangle b lies wholly on the far side of one of a's edges.
bool SeparatedByEdgeOf(const ScreenCorner *a, const ScreenCorner *b) {
    for (int e = 0; e < 3; ++e) {
        const ScreenCorner &p = a[e], &q = a[(e + 1) % 3], &r = a[(e + 2) % 3];
        const float ex = q.X - p.X, ey = q.Y - p.Y;
        const float length = std::sqrt(ex * ex + ey * ey);
        const float inside = ex * (r.Y - p.Y) - ey * (r.X - p.X);
        if (!(length > 0) || inside == 0)
            continue;
        const float sign = inside > 0 ? 1.0f : -1.0f;
        bool apart = true;
        for (int k = 0; k < 3 && apart; ++k) {
            if (b[k] == p || b[k] == q)
                continue;
            const float d = sign * (ex * (b[k].Y - p.Y) - ey * (b[k].X - p.X)) / length;
            apart = d <= -kApartPixels;
        }
        if (apart)
            return true;
    }
    return false;
}

void Merge(DrawShape &into, const DrawShape &shape) {
    into.DepthOrdered = into.DepthOrdered && shape.DepthOrdered;
    for (int k = 0; k < 3; ++k) {
        into.Mins[k] = std::min(into.Mins[k], shape.Mins[k]);
        into.Maxs[k] = std::max(into.Maxs[k], shape.Maxs[k]);
    }
    into.Rect[0] = std::min(into.Rect[0], shape.Rect[0]);
    into.Rect[1] = std::min(into.Rect[1], shape.Rect[1]);
    into.Rect[2] = std::max(into.Rect[2], shape.Rect[2]);
    into.Rect[3] = std::max(into.Rect[3], shape.Rect[3]);
    into.Opaque = into.Opaque && shape.Opaque;
}

} // namespace

size_t BatchKeyHash::operator()(const BatchKey &key) const {
    size_t h = std::hash<const void *>()(key.Texture);
    h = h * 31 + std::hash<const void *>()(key.Lightmap);
    h = h * 31 + static_cast<size_t>(key.Record);
    h = h * 31 + static_cast<size_t>(key.Stage);
    return h * 31 + static_cast<size_t>(key.Kind) * 2 + (key.LightmapUsed ? 1 : 0);
}

void SetBatchJoining(bool on) {
    Joining() = on;
}

// Whether the order of two draws can change a pixel.
bool FrameBatches::OrderMatters(const DrawShape &a, const DrawShape &b) const {
    if (a.DepthOrdered && b.DepthOrdered && !BoxesTouch(a, b, depthMargin_))
        return false;
    if (!RectsTouch(a, b))
        return false;
    if (!a.Screened || !b.Screened)
        return true;
    // Draws whose triangles share no pixel centre.
    const ScreenCorner *ta = corners_.data() + a.FirstCorner, *tb = corners_.data() + b.FirstCorner;
    for (uint32_t i = 0; i + 2 < a.Corners; i += 3)
        for (uint32_t j = 0; j + 2 < b.Corners; j += 3)
            if (!SeparatedByEdgeOf(ta + i, tb + j) && !SeparatedByEdgeOf(tb + j, ta + i))
                return true;
    return false;
}

void DrawShape::Add(const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        Mins[k] = std::min(Mins[k], p[k]);
        Maxs[k] = std::max(Maxs[k], p[k]);
    }
}

void FrameBatches::Clear(float depthMargin) {
    depthMargin_ = depthMargin;
    corners_.clear();
    newest_.clear();
    for (size_t i = 0; i < used_; ++i) {
        batches_[i].Vertices.clear();
        batches_[i].Indexes.clear();
        batches_[i].Shapes.clear();
    }
    used_ = 0;
}

void FrameBatches::EndCorners(DrawShape &shape, uint32_t first) const {
    shape.Screened = true;
    shape.FirstCorner = first;
    shape.Corners = static_cast<uint32_t>(corners_.size()) - first;
}

void FrameBatches::DropCorners(DrawShape &shape, uint32_t first) {
    corners_.resize(first);
    shape.Screened = false;
    shape.FirstCorner = first;
    shape.Corners = 0;
}

StateBatch &FrameBatches::Find(const BatchKey &key, const DrawShape &shape) {
    // The newest batch of the draw's state takes it when its order against each batch after
    // that one changes no pixel.
    const auto newest = Joining() ? newest_.find(key) : newest_.end();
    if (newest != newest_.end()) {
        bool matters = false;
        for (size_t i = used_; !matters && i-- > newest->second + 1;) {
            const StateBatch &between = batches_[i];
            if (!OrderMatters(between.Shape, shape))
                continue;
            // The whole batch is near: each of its draws decides.
            for (const DrawShape &other : between.Shapes)
                if ((matters = OrderMatters(other, shape)))
                    break;
        }
        if (!matters) {
            StateBatch &batch = batches_[newest->second];
            Merge(batch.Shape, shape);
            batch.Shapes.push_back(shape);
            return batch;
        }
    }
    newest_[key] = used_;
    if (used_ == batches_.size())
        batches_.emplace_back();
    StateBatch &batch = batches_[used_++];
    batch.Key = key;
    batch.Shape = shape;
    batch.Shape.Screened = false; // the batch as a whole: its box and rectangle
    batch.Shapes.assign(1, shape);
    batch.Vertices.clear();
    batch.Indexes.clear();
    batch.FirstIndex = 0;
    batch.FirstVertex = 0;
    batch.Uploaded = false;
    return batch;
}

void FrameBatches::AddPlainSurface(const BatchKey &key, const DrawShape &shape, const BspWorld &world,
                                   const BspSurface &surface) {
    if (surface.NumIndexes < 3 || surface.FirstIndex < 0 ||
        static_cast<size_t>(surface.FirstIndex) + static_cast<size_t>(surface.NumIndexes) >
            world.IndexCopy.size())
        return;
    StateBatch &batch = Find(key, shape);
    const size_t vertexCount = world.VertexCopy.size();
    const int32_t *in = world.IndexCopy.data() + surface.FirstIndex;
    for (int32_t t = 0; t + 2 < surface.NumIndexes; t += 3) {
        // A triangle that names a vertex outside the map's vertices is left out.
        const int64_t a = static_cast<int64_t>(surface.FirstVert) + in[t];
        const int64_t b = static_cast<int64_t>(surface.FirstVert) + in[t + 1];
        const int64_t c = static_cast<int64_t>(surface.FirstVert) + in[t + 2];
        if (a < 0 || b < 0 || c < 0 || static_cast<uint64_t>(a) >= vertexCount ||
            static_cast<uint64_t>(b) >= vertexCount || static_cast<uint64_t>(c) >= vertexCount)
            continue;
        batch.Indexes.push_back(static_cast<int32_t>(a));
        batch.Indexes.push_back(static_cast<int32_t>(b));
        batch.Indexes.push_back(static_cast<int32_t>(c));
    }
}

void FrameBatches::AddVertices(const BatchKey &key, const DrawShape &shape, const BspVertex *vertices,
                               int32_t count, const int32_t *indexes, int32_t indexCount,
                               const BspWorld *world, int32_t firstVertex) {
    if (count <= 0 || indexCount < 3)
        return;
    StateBatch &batch = Find(key, shape);
    const auto base = static_cast<int32_t>(batch.Vertices.size());
    batch.Vertices.insert(batch.Vertices.end(), vertices, vertices + count);
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        int32_t out[3];
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            const int32_t i = indexes[t + k];
            if (i >= 0 && i < count) {
                out[k] = base + i;
                continue;
            }
            // An index past the own vertices reads the map's vertex of that number.
            const int64_t at = static_cast<int64_t>(firstVertex) + i;
            ok = world && at >= 0 && static_cast<uint64_t>(at) < world->VertexCopy.size();
            if (ok) {
                out[k] = static_cast<int32_t>(batch.Vertices.size());
                batch.Vertices.push_back(ToBspVertex(world->VertexCopy[static_cast<size_t>(at)]));
            }
        }
        if (ok)
            batch.Indexes.insert(batch.Indexes.end(), out, out + 3);
    }
}
