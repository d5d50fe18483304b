#include "WorldBatches.h"

#include "MapDevice.h"

#include <algorithm>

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

// Whether the order of two draws can change a pixel.
bool OrderMatters(const DrawShape &a, const DrawShape &b, float margin) {
    return a.Opaque && b.Opaque ? BoxesTouch(a, b, margin) : RectsTouch(a, b);
}

void Merge(DrawShape &into, const DrawShape &shape) {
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

void DrawShape::Add(const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        Mins[k] = std::min(Mins[k], p[k]);
        Maxs[k] = std::max(Maxs[k], p[k]);
    }
}

void FrameBatches::Clear(float depthMargin) {
    depthMargin_ = depthMargin;
    for (size_t i = 0; i < used_; ++i) {
        batches_[i].Vertices.clear();
        batches_[i].Indexes.clear();
        batches_[i].Shapes.clear();
    }
    used_ = 0;
}

StateBatch &FrameBatches::Find(const BatchKey &key, const DrawShape &shape) {
    // Back from the newest batch: the draw moves to an earlier batch of its state over the ones
    // in between only when its order against each of them changes no pixel.
    for (size_t i = used_; i-- > 0;) {
        StateBatch &batch = batches_[i];
        if (batch.Key == key) {
            Merge(batch.Shape, shape);
            batch.Shapes.push_back(shape);
            return batch;
        }
        if (OrderMatters(batch.Shape, shape, depthMargin_)) {
            // The whole batch is near: each of its draws decides.
            bool matters = false;
            for (const DrawShape &other : batch.Shapes)
                if ((matters = OrderMatters(other, shape, depthMargin_)))
                    break;
            if (matters)
                break;
        }
    }
    if (used_ == batches_.size())
        batches_.emplace_back();
    StateBatch &batch = batches_[used_++];
    batch.Key = key;
    batch.Shape = shape;
    batch.Shapes.assign(1, shape);
    batch.Vertices.clear();
    batch.Indexes.clear();
    batch.FirstIndex = 0;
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
