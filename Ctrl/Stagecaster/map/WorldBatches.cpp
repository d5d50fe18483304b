#include "WorldBatches.h"

#include "MapDevice.h"
#include "WorldDrawing.h"
#include "WorldSteps.h"

#include <d3d9/d3d9.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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
    return h * 31 + static_cast<size_t>(key.Kind) * 4 + (key.LightmapUsed ? 1 : 0) + (key.Kept ? 2 : 0);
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

void FrameBatches::Clear(float depthMargin, bool joining) {
    depthMargin_ = depthMargin;
    joining_ = joining;
    corners_.clear();
    newest_.clear();
    for (size_t i = 0; i < used_; ++i) {
        batches_[i].Vertices.clear();
        batches_[i].Scripted.clear();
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
    const auto newest = joining_ ? newest_.find(key) : newest_.end();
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
    batch.Scripted.clear();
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
    // Scripted stages keep what their drawing reads of each vertex.
    const bool scripted = IsScriptedBatch(key.Kind);
    const auto base = static_cast<int32_t>(scripted ? batch.Scripted.size() : batch.Vertices.size());
    if (scripted) {
        const size_t at = batch.Scripted.size();
        batch.Scripted.resize(at + static_cast<size_t>(count));
        ScriptedVertex *out = batch.Scripted.data() + at;
        for (int32_t i = 0; i < count; ++i)
            out[i] = ToScriptedVertex(vertices[i]);
    } else {
        batch.Vertices.insert(batch.Vertices.end(), vertices, vertices + count);
    }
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
            if (ok && scripted) {
                out[k] = static_cast<int32_t>(batch.Scripted.size());
                batch.Scripted.push_back(
                    ToScriptedVertex(ToBspVertex(world->VertexCopy[static_cast<size_t>(at)])));
            } else if (ok) {
                out[k] = static_cast<int32_t>(batch.Vertices.size());
                batch.Vertices.push_back(ToBspVertex(world->VertexCopy[static_cast<size_t>(at)]));
            }
        }
        if (ok)
            batch.Indexes.insert(batch.Indexes.end(), out, out + 3);
    }
}

bool FrameBatches::AddKept(const BatchKey &key, const DrawShape &shape, uint32_t first, int32_t count,
                           const int32_t *indexes, int32_t indexCount) {
    if (count <= 0 || indexCount < 3)
        return true;
    const int32_t used = indexCount / 3 * 3;
    for (int32_t i = 0; i < used; ++i)
        if (indexes[i] < 0 || indexes[i] >= count)
            return false;
    StateBatch &batch = Find(key, shape);
    const size_t at = batch.Indexes.size();
    batch.Indexes.resize(at + static_cast<size_t>(used));
    int32_t *out = batch.Indexes.data() + at;
    for (int32_t i = 0; i < used; ++i)
        out[i] = static_cast<int32_t>(first) + indexes[i];
    return true;
}

// Gathering a phase: the batches of the frame, the phase's projection, the shape and the key of
// each draw.

namespace {

// Clip-space w below which a point cannot be projected onto the screen.
constexpr float kFrontW = 1e-6f;

} // namespace

void PhaseView::Projection(float projection[18]) const {
    std::memcpy(projection, &Matrix, 16 * sizeof(float));
    std::memcpy(projection + 16, HalfViewport, 2 * sizeof(float));
}

namespace {

bool OutsideViewOf(const DrawShape &shape, const D3DXMATRIX &m, const float *half) {
    // Four pixels beyond the sides (far more than the rounding of two projections of a point, or a
    // rasteriser's shift of half a pixel), and a little beyond the depth range.
    const float marginX = 4.0f / std::max(half[0], 1.0f), marginY = 4.0f / std::max(half[1], 1.0f);
    constexpr float kDepthMargin = 1e-4f;
    unsigned outside = 0x3F; // the sides every corner so far lies beyond: -x, +x, -y, +y, near, far
    for (int c = 0; c < 8 && outside; ++c) {
        const float p[3] = {(c & 1) ? shape.Maxs[0] : shape.Mins[0], (c & 2) ? shape.Maxs[1] : shape.Mins[1],
                            (c & 4) ? shape.Maxs[2] : shape.Mins[2]};
        float clip[4];
        for (int k = 0; k < 4; ++k)
            clip[k] = p[0] * m.m[0][k] + p[1] * m.m[1][k] + p[2] * m.m[2][k] + m.m[3][k];
        const float x = clip[0], y = clip[1], z = clip[2], w = clip[3], aw = std::fabs(w);
        unsigned sides = 0;
        sides |= (-x - w > marginX * aw) ? 1u : 0u;
        sides |= (x - w > marginX * aw) ? 2u : 0u;
        sides |= (-y - w > marginY * aw) ? 4u : 0u;
        sides |= (y - w > marginY * aw) ? 8u : 0u;
        sides |= (-z > kDepthMargin * (std::fabs(z) + aw)) ? 16u : 0u;
        sides |= (z - w > kDepthMargin * (std::fabs(z) + aw)) ? 32u : 0u;
        outside &= sides;
    }
    return outside != 0;
}

} // namespace

bool OutsideView(PhaseView &phase, const DrawShape &shape) {
    if (!phase.Culls || shape.Mins[0] > shape.Maxs[0])
        return false;
    const D3DXMATRIX &m = phase.Matrix;
    const float *half = phase.HalfViewport;
    PhaseView::OutsideMemo &memo = phase.LastOutside;
    if (memo.Valid && std::memcmp(memo.Mins, shape.Mins, sizeof memo.Mins) == 0 &&
        std::memcmp(memo.Maxs, shape.Maxs, sizeof memo.Maxs) == 0 &&
        std::memcmp(memo.Half, half, sizeof memo.Half) == 0 &&
        std::memcmp(&memo.Matrix, &m, sizeof memo.Matrix) == 0)
        return memo.Outside;
    memo.Outside = OutsideViewOf(shape, m, half);
    std::memcpy(memo.Mins, shape.Mins, sizeof memo.Mins);
    std::memcpy(memo.Maxs, shape.Maxs, sizeof memo.Maxs);
    std::memcpy(memo.Half, half, sizeof memo.Half);
    memo.Matrix = m;
    memo.Valid = true;
    return memo.Outside;
}

// Map units within which two opaque draws may get the same depth value: four steps of the depth
// buffer at the far distance of the perspective projection (no projection of that kind: no draw
// passes another).
float DepthMargin(const MapRenderer *renderer) {
    const D3DXMATRIX &p = renderer->ProjectionMatrix;
    if (p._34 != 1.0f || p._44 != 0.0f || !(p._33 > 1.0f) || !(p._43 < 0.0f))
        return 1e30f;
    const float nearZ = -p._43 / p._33, farZ = p._33 * nearZ / (p._33 - 1.0f);
    int bits = 24;
    IDirect3DSurface9 *depth = nullptr;
    if (SUCCEEDED(renderer->Device->GetDepthStencilSurface(&depth)) && depth) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(depth->GetDesc(&desc)) &&
            (desc.Format == D3DFMT_D16 || desc.Format == D3DFMT_D16_LOCKABLE || desc.Format == D3DFMT_D15S1))
            bits = 16;
        depth->Release();
    }
    const float step = farZ * farZ / (nearZ * p._33 * std::ldexp(1.0f, bits));
    return std::max(2.0f, 4.0f * step);
}

void BeginPhase(const MapRenderer *renderer, bool joining, PhaseView &phase, FrameBatches &batches) {
    D3DXMATRIX world, view;
    renderer->Device->GetTransform(D3DTS_WORLD, &world);
    renderer->Device->GetTransform(D3DTS_VIEW, &view);
    phase.Matrix = world * view * renderer->ProjectionMatrix;
    // Scripted stages draw with the device's projection and the shader pair with the renderer's:
    // draws are left out only when the two are one.
    D3DXMATRIX projection;
    renderer->Device->GetTransform(D3DTS_PROJECTION, &projection);
    phase.Culls = joining && std::memcmp(&projection, &renderer->ProjectionMatrix, sizeof projection) == 0;
    D3DVIEWPORT9 viewport{};
    if (SUCCEEDED(renderer->Device->GetViewport(&viewport)) && viewport.Width && viewport.Height) {
        phase.HalfViewport[0] = 0.5f * static_cast<float>(viewport.Width);
        phase.HalfViewport[1] = 0.5f * static_cast<float>(viewport.Height);
    }
    batches.Clear(DepthMargin(renderer), joining);
}

// A triangle in clip coordinates as far as it may show: wholly outside one side of the view, it is
// left out; otherwise its part on the near plane's far side (z >= 0, where the rasteriser keeps
// it) goes into the screen corners as one or two triangles. False when a corner of that part
// cannot be projected.
bool ScreenTriangle(std::vector<ScreenCorner> &corners, const D3DXVECTOR4 (&clip)[3], const float half[2]) {
    const auto outside = [&](auto test) { return test(clip[0]) && test(clip[1]) && test(clip[2]); };
    if (outside([](const D3DXVECTOR4 &c) { return c.x > c.w; }) ||
        outside([](const D3DXVECTOR4 &c) { return c.x < -c.w; }) ||
        outside([](const D3DXVECTOR4 &c) { return c.y > c.w; }) ||
        outside([](const D3DXVECTOR4 &c) { return c.y < -c.w; }) ||
        outside([](const D3DXVECTOR4 &c) { return c.z > c.w; }) ||
        outside([](const D3DXVECTOR4 &c) { return c.z < 0; }))
        return true;
    // The polygon cut by the near plane z = 0.
    D3DXVECTOR4 polygon[4];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        const D3DXVECTOR4 &p = clip[k], &q = clip[(k + 1) % 3];
        const bool pIn = p.z >= 0, qIn = q.z >= 0;
        if (pIn)
            polygon[n++] = p;
        if (pIn != qIn) {
            const float t = p.z / (p.z - q.z);
            polygon[n++] =
                D3DXVECTOR4(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 0.0f, p.w + (q.w - p.w) * t);
        }
    }
    ScreenCorner screen[4];
    for (int k = 0; k < n; ++k) {
        if (!(polygon[k].w > kFrontW))
            return false;
        screen[k] = {(polygon[k].x / polygon[k].w + 1.0f) * half[0],
                     (1.0f - polygon[k].y / polygon[k].w) * half[1]};
    }
    for (int k = 1; k + 1 < n; ++k) {
        corners.push_back(screen[0]);
        corners.push_back(screen[k]);
        corners.push_back(screen[k + 1]);
    }
    return true;
}

// The screen rectangle of the shape's box (all the screen when a corner is not in front of the
// eye), whether the device's states make the draw opaque with depth written, and whether its
// pixels pass or fail by depth alone (`overOwnDepth`: an earlier draw of the same triangles laid
// their depth, opaque and without an alpha test).
DrawShape &FinishShape(const PhaseView &phase, DrawShape &shape, IDirect3DDevice9 *device,
                       bool overOwnDepth) {
    ShapeRect(phase, shape);
    return ShapeStates(shape, device, overOwnDepth);
}

void ShapeRect(const PhaseView &phase, DrawShape &shape) {
    float rect[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    bool behind = shape.Mins[0] > shape.Maxs[0];
    // Each corner's x, y and w as D3DXVec3Transform sums them, from the products of the box's
    // extremes made once.
    const D3DXMATRIX &m = phase.Matrix;
    float product[3][2][3]; // axis, min or max, clip x y w
    for (int k = 0; k < 3; ++k)
        for (int e = 0; e < 2; ++e) {
            const float v = e ? shape.Maxs[k] : shape.Mins[k];
            product[k][e][0] = v * m.m[k][0];
            product[k][e][1] = v * m.m[k][1];
            product[k][e][2] = v * m.m[k][3];
        }
    for (int c = 0; c < 8 && !behind; ++c) {
        const float(&px)[3] = product[0][c & 1], (&py)[3] = product[1][(c >> 1) & 1],
              (&pz)[3] = product[2][(c >> 2) & 1];
        const float w = px[2] + py[2] + pz[2] + m.m[3][3];
        if (w <= 1e-3f) {
            behind = true;
            break;
        }
        const float x = (px[0] + py[0] + pz[0] + m.m[3][0]) / w, y = (px[1] + py[1] + pz[1] + m.m[3][1]) / w;
        rect[0] = std::min(rect[0], x);
        rect[1] = std::min(rect[1], y);
        rect[2] = std::max(rect[2], x);
        rect[3] = std::max(rect[3], y);
    }
    if (behind) {
        rect[0] = rect[1] = -1e30f;
        rect[2] = rect[3] = 1e30f;
    }
    std::copy(rect, rect + 4, shape.Rect);
}

DrawShape &ShapeStates(DrawShape &shape, IDirect3DDevice9 *device, bool overOwnDepth) {
    DWORD blend = TRUE, zwrite = FALSE, zfunc = 0, zenable = FALSE;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
    device->GetRenderState(D3DRS_ZFUNC, &zfunc);
    device->GetRenderState(D3DRS_ZENABLE, &zenable);
    shape.Opaque = !blend && zwrite && zenable && (zfunc == D3DCMP_LESSEQUAL || zfunc == D3DCMP_LESS);
    shape.DepthOrdered =
        shape.Opaque || (zenable && (zfunc == D3DCMP_EQUAL || (zfunc == D3DCMP_LESSEQUAL && overOwnDepth)));
    return shape;
}

// Whether the device's states make a draw lay its triangles' depth wherever they pass it: opaque
// with depth written and no alpha test.
bool LaysOwnDepth(IDirect3DDevice9 *device, const DrawShape &shape) {
    DWORD alphaTest = TRUE;
    device->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
    return shape.Opaque && !alphaTest;
}

// The key of a draw made now: the textures of stages 0 and 1 as the device holds them.
BatchKey KeyOfDraw(IDirect3DDevice9 *device, BatchKind kind, int32_t record, int32_t stage,
                   bool lightmapUsed) {
    BatchKey key;
    key.Kind = kind;
    key.Record = record;
    key.Stage = stage;
    key.LightmapUsed = lightmapUsed;
    IDirect3DBaseTexture9 *texture = nullptr;
    if (SUCCEEDED(device->GetTexture(0, &texture)) && texture) {
        key.Texture = texture;
        texture->Release();
    }
    texture = nullptr;
    if (SUCCEEDED(device->GetTexture(1, &texture)) && texture) {
        key.Lightmap = texture;
        texture->Release();
    }
    return key;
}

DrawShape ShapeOf(const BspVertex *vertices, size_t count) {
    DrawShape shape;
    for (size_t i = 0; i < count; ++i)
        shape.Add(vertices[i].Position);
    return shape;
}

// Drawing a phase's batches: their indexes and vertices uploaded, each batch drawn with the states
// of its draws.

namespace {

// The indexes of the plain-surface batches, one after the other, in the map's group index buffer;
// the buffer is written only when they differ from what it holds (the view moved to other
// clusters), so that a still view uploads nothing.
void UploadGroupIndexes(BspWorld &world, FrameBatches &batches) {
    std::vector<int32_t> &all = batches.GroupIndexes();
    all.clear();
    for (size_t i = 0; i < batches.Size(); ++i) {
        StateBatch &batch = batches.At(i);
        if (batch.Key.Kind != BatchKind::PlainSurface)
            continue;
        batch.FirstIndex = all.size();
        all.insert(all.end(), batch.Indexes.begin(), batch.Indexes.end());
    }
    if (all.empty() || !world.Device)
        return;
    UINT capacity = 0;
    if (world.GroupIndexBuffer) {
        D3DINDEXBUFFER_DESC desc{};
        world.GroupIndexBuffer->GetDesc(&desc);
        capacity = desc.Size / sizeof(int32_t);
    }
    if (capacity < all.size()) {
        ReleaseMapBuffer(world.GroupIndexBuffer);
        world.GroupIndexes.clear();
        const size_t count = std::max(all.size(), world.IndexCopy.size());
        // Managed, so that it outlives a device reset.
        if (count > UINT_MAX / sizeof(int32_t) ||
            FAILED(world.Device->CreateIndexBuffer(static_cast<UINT>(count * sizeof(int32_t)),
                                                   D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                                   &world.GroupIndexBuffer, nullptr)))
            world.GroupIndexBuffer = nullptr;
    }
    if (!world.GroupIndexBuffer || all == world.GroupIndexes)
        return;
    void *data = nullptr;
    if (FAILED(world.GroupIndexBuffer->Lock(0, static_cast<UINT>(all.size() * sizeof(int32_t)), &data, 0)) ||
        !data) {
        world.GroupIndexes.clear();
        return;
    }
    std::memcpy(data, all.data(), all.size() * sizeof(int32_t));
    world.GroupIndexBuffer->Unlock();
    world.GroupIndexes.assign(all.begin(), all.end());
}

// A dynamic buffer of at least `bytes` (half as much again when made, so that a view a little
// larger does not make it again); false when the device refuses it.
bool EnsureStageBuffer(IDirect3DDevice9 *device, IDirect3DVertexBuffer9 *&buffer, UINT bytes, DWORD fvf) {
    D3DVERTEXBUFFER_DESC desc{};
    if (buffer && (FAILED(buffer->GetDesc(&desc)) || desc.Size < bytes))
        ReleaseMapBuffer(buffer);
    if (!buffer && FAILED(device->CreateVertexBuffer(bytes + bytes / 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                     fvf, D3DPOOL_DEFAULT, &buffer, nullptr)))
        buffer = nullptr;
    return buffer != nullptr;
}

bool EnsureStageBuffer(IDirect3DDevice9 *device, IDirect3DIndexBuffer9 *&buffer, UINT bytes) {
    D3DINDEXBUFFER_DESC desc{};
    if (buffer && (FAILED(buffer->GetDesc(&desc)) || desc.Size < bytes))
        ReleaseMapBuffer(buffer);
    if (!buffer && FAILED(device->CreateIndexBuffer(bytes + bytes / 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                    D3DFMT_INDEX32, D3DPOOL_DEFAULT, &buffer, nullptr)))
        buffer = nullptr;
    return buffer != nullptr;
}

template <class Buffer> void *LockWhole(Buffer *buffer) {
    void *data = nullptr;
    return buffer && SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) ? data : nullptr;
}

// The vertices and indexes of the batches that have their own, one after the other, in the map's
// stage buffers (scripted stages' vertices in their own buffer of their own vertex, plain
// patches' in the stage vertex buffer; made larger when they do not fit); each is written whole
// with a discard, so that no draw of an earlier phase waits. A batch not uploaded is drawn from
// its arrays.
void UploadStageVertices(BspWorld &world, FrameBatches &batches) {
    size_t plainCount = 0, scriptedCount = 0, indexCount = 0;
    for (size_t i = 0; i < batches.Size(); ++i) {
        StateBatch &batch = batches.At(i);
        batch.Uploaded = false;
        if (batch.Key.Kind == BatchKind::PlainSurface || batch.Indexes.size() < 3)
            continue;
        size_t &count = IsScriptedBatch(batch.Key.Kind) ? scriptedCount : plainCount;
        batch.FirstVertex = batch.Key.Kept ? 0 : count;
        batch.FirstIndex = indexCount;
        if (!batch.Key.Kept)
            count += IsScriptedBatch(batch.Key.Kind) ? batch.Scripted.size() : batch.Vertices.size();
        indexCount += batch.Indexes.size();
    }
    if (indexCount == 0 || !world.Device || plainCount > UINT_MAX / sizeof(BspVertex) / 2 ||
        scriptedCount > UINT_MAX / sizeof(ScriptedVertex) / 2 || indexCount > UINT_MAX / sizeof(int32_t) / 2)
        return;
    if ((plainCount &&
         !EnsureStageBuffer(world.Device, world.StageVertexBuffer,
                            static_cast<UINT>(plainCount * sizeof(BspVertex)), BSP_VERTEX_FVF)) ||
        (scriptedCount && !EnsureStageBuffer(world.Device, world.ScriptedVertexBuffer,
                                             static_cast<UINT>(scriptedCount * sizeof(ScriptedVertex)),
                                             SCRIPTED_VERTEX_FVF)) ||
        !EnsureStageBuffer(world.Device, world.StageIndexBuffer,
                           static_cast<UINT>(indexCount * sizeof(int32_t))))
        return;
    void *plain = plainCount ? LockWhole(world.StageVertexBuffer) : nullptr;
    void *scripted = scriptedCount ? LockWhole(world.ScriptedVertexBuffer) : nullptr;
    void *indexes = LockWhole(world.StageIndexBuffer);
    if ((plain || !plainCount) && (scripted || !scriptedCount) && indexes)
        for (size_t i = 0; i < batches.Size(); ++i) {
            StateBatch &batch = batches.At(i);
            if (batch.Key.Kind == BatchKind::PlainSurface || batch.Indexes.size() < 3)
                continue;
            if (batch.Key.Kept)
                ; // its vertices are the map's kept ones
            else if (IsScriptedBatch(batch.Key.Kind))
                std::memcpy(static_cast<ScriptedVertex *>(scripted) + batch.FirstVertex,
                            batch.Scripted.data(), batch.Scripted.size() * sizeof(ScriptedVertex));
            else
                std::memcpy(static_cast<BspVertex *>(plain) + batch.FirstVertex, batch.Vertices.data(),
                            batch.Vertices.size() * sizeof(BspVertex));
            std::memcpy(static_cast<int32_t *>(indexes) + batch.FirstIndex, batch.Indexes.data(),
                        batch.Indexes.size() * sizeof(int32_t));
            batch.Uploaded = !batch.Key.Kept ||
                             (IsScriptedBatch(batch.Key.Kind) ? world.SteadyWritten : world.PatchesWritten);
        }
    if (plain)
        world.StageVertexBuffer->Unlock();
    if (scripted)
        world.ScriptedVertexBuffer->Unlock();
    if (indexes)
        world.StageIndexBuffer->Unlock();
}

// Kept vertices (of steady stages or of plain patches) into their device buffer when some were
// added since they were last written there (whole, with a discard, so that no draw of an earlier
// frame waits).
template <class Vertex>
void UploadKeptVertices(IDirect3DDevice9 *device, const std::vector<Vertex> &vertices,
                        IDirect3DVertexBuffer9 *&buffer, DWORD fvf, bool &written) {
    if (written || vertices.empty() || !device)
        return;
    const size_t bytes = vertices.size() * sizeof(Vertex);
    if (bytes > UINT_MAX / 2 || !EnsureStageBuffer(device, buffer, static_cast<UINT>(bytes), fvf))
        return;
    void *data = LockWhole(buffer);
    if (!data)
        return;
    std::memcpy(data, vertices.data(), bytes);
    written = SUCCEEDED(buffer->Unlock());
}

void DrawOwnVertices(IDirect3DDevice9 *device, const BspWorld &world, const StateBatch &batch) {
    const bool scripted = IsScriptedBatch(batch.Key.Kind);
    const UINT stride = scripted ? sizeof(ScriptedVertex) : sizeof(BspVertex);
    const bool kept = batch.Key.Kept;
    const auto count =
        static_cast<UINT>(kept       ? (scripted ? world.SteadyVertices.size() : world.PatchVertices.size())
                          : scripted ? batch.Scripted.size()
                                     : batch.Vertices.size());
    device->SetFVF(scripted ? SCRIPTED_VERTEX_FVF : BSP_VERTEX_FVF);
    if (kept && !batch.Uploaded) {
        const void *vertices = scripted ? static_cast<const void *>(world.SteadyVertices.data())
                                        : static_cast<const void *>(world.PatchVertices.data());
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, count,
                                       static_cast<UINT>(batch.Indexes.size() / 3), batch.Indexes.data(),
                                       D3DFMT_INDEX32, vertices, stride);
        return;
    }
    if (batch.Uploaded) {
        IDirect3DVertexBuffer9 *buffer = scripted ? world.ScriptedVertexBuffer : world.StageVertexBuffer;
        if (kept)
            buffer = scripted ? world.SteadyVertexBuffer : world.PatchVertexBuffer;
        device->SetStreamSource(0, buffer, 0, stride);
        device->SetIndices(world.StageIndexBuffer);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(batch.FirstVertex), 0, count,
                                     static_cast<UINT>(batch.FirstIndex),
                                     static_cast<UINT>(batch.Indexes.size() / 3));
        return;
    }
    const void *vertices = scripted ? static_cast<const void *>(batch.Scripted.data())
                                    : static_cast<const void *>(batch.Vertices.data());
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, count, static_cast<UINT>(batch.Indexes.size() / 3),
                                   batch.Indexes.data(), D3DFMT_INDEX32, vertices, stride);
}

// Each batch drawn with the states its draws had when they were gathered.
void DrawBatches(const MapRenderer *renderer, BspWorld &world, FrameBatches &batches, float time) {
    IDirect3DDevice9 *device = renderer->Device;
    for (size_t i = 0; i < batches.Size(); ++i) {
        const StateBatch &batch = batches.At(i);
        const BatchKey &key = batch.Key;
        if (batch.Indexes.size() < 3)
            continue;
        switch (key.Kind) {
        case BatchKind::PlainSurface:
            if (!world.GroupIndexBuffer || !world.VertexBuffer)
                continue;
            ResetStageStates(device);
            device->SetVertexShader(renderer->VertexShader);
            device->SetPixelShader(renderer->PixelShader);
            device->SetTexture(0, key.Texture);
            device->SetTexture(1, key.Lightmap);
            renderer->SetPixelInt(renderer->hModulateRatio0, 1);
            SetLightmapStage(renderer, key.LightmapUsed);
            ApplyWhiteMaterial(device);
            device->SetFVF(BSP_VERTEX_FVF);
            device->SetStreamSource(0, world.VertexBuffer, 0, sizeof(BspVertex));
            device->SetIndices(world.GroupIndexBuffer);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(world.VertexCopy.size()),
                                         static_cast<UINT>(batch.FirstIndex),
                                         static_cast<UINT>(batch.Indexes.size() / 3));
            break;
        case BatchKind::ScriptedSurface:
        case BatchKind::ScriptedPatch: {
            if (key.Record < 0 || static_cast<size_t>(key.Record) >= world.Shaders.size())
                continue;
            const bool surface = key.Kind == BatchKind::ScriptedSurface;
            if (surface)
                ResetStageStates(device);
            IDirect3DTexture9 *bound = nullptr;
            BindShaderStage(renderer, world, world.Shaders[static_cast<size_t>(key.Record)], key.Stage, bound,
                            surface ? time : 0.0f, surface);
            device->SetTexture(0, key.Texture);
            device->SetTexture(1, key.Lightmap);
            if (surface) {
                device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
                SetLightmapStage(renderer, false);
                ApplyBlackMaterial(device);
            } else {
                SetLightmapStage(renderer, key.LightmapUsed);
            }
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            ScriptedStageState(device);
            DrawOwnVertices(device, world, batch);
            break;
        }
        case BatchKind::PlainPatch:
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            device->SetVertexShader(renderer->VertexShader);
            device->SetPixelShader(renderer->PixelShader);
            device->SetTexture(0, key.Texture);
            device->SetTexture(1, key.Lightmap);
            SetLightmapStage(renderer, key.LightmapUsed);
            DrawOwnVertices(device, world, batch);
            break;
        }
        CountDraw(renderer);
    }
}

} // namespace

// Draws what a phase gathered, then puts back the device states and pixel constants the phase's
// own steps left, as if each draw had been made in its place.
void FlushBatches(const MapRenderer *renderer, BspWorld &world, FrameBatches &batches, float time) {
    if (batches.Size() == 0)
        return;
    IDirect3DDevice9 *device = renderer->Device;
    IDirect3DStateBlock9 *kept = nullptr;
    if (FAILED(device->CreateStateBlock(D3DSBT_ALL, &kept)))
        kept = nullptr;
    int32_t constants[3];
    std::copy(renderer->PixelIntValues, renderer->PixelIntValues + 3, constants);
    MapShader *current = world.ShaderScripts.CurrentShader;
    UploadGroupIndexes(world, batches);
    UploadKeptVertices(world.Device, world.SteadyVertices, world.SteadyVertexBuffer, SCRIPTED_VERTEX_FVF,
                       world.SteadyWritten);
    UploadKeptVertices(world.Device, world.PatchVertices, world.PatchVertexBuffer, BSP_VERTEX_FVF,
                       world.PatchesWritten);
    UploadStageVertices(world, batches);
    DrawBatches(renderer, world, batches, time);
    world.ShaderScripts.CurrentShader = current;
    if (kept) {
        kept->Apply();
        kept->Release();
    }
    const char *handles[3] = {renderer->hModulateRatio0, renderer->hModulateRatio1, renderer->hAlphaBlend};
    for (int i = 0; i < 3; ++i)
        if (constants[i] >= 0)
            renderer->SetPixelInt(handles[i], constants[i]);
}
