// The draws of one map frame gathered by their state: plain surfaces of one texture and lightmap
// pair become one draw from the map's vertex buffer, and the surfaces of one scripted stage and
// the patches of one state one draw each of their own vertices. A draw joins an earlier batch of
// its state only when nothing drawn between them could show in its pixels otherwise: two draws
// whose triangles cover no pixel in common on the screen pass each other whatever their states;
// two draws whose pixels pass or fail by depth alone (opaque with depth written, or a stage over
// the depth its own surface laid) pass each other when their boxes (widened by the depth buffer's
// resolution) do not touch, so that equal depths keep their order.
#pragma once

#include "BspWorld.h"

#include <d3dx/d3dx9.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct IDirect3DBaseTexture9;
struct IDirect3DDevice9;
struct MapRenderer;

enum class BatchKind : uint8_t { PlainSurface, ScriptedSurface, PlainPatch, ScriptedPatch };

// What a draw of the batch needs besides the states that the kind and the stage give.
struct BatchKey {
    BatchKind Kind = BatchKind::PlainSurface;
    int32_t Record = -1; // shader record of a scripted batch
    int32_t Stage = 0;
    IDirect3DBaseTexture9 *Texture = nullptr;  // stage 0
    IDirect3DBaseTexture9 *Lightmap = nullptr; // stage 1
    bool LightmapUsed = false;
    // Scripted stages kept from earlier frames: the batch's indexes name the map's kept vertices.
    bool Kept = false;
    bool operator==(const BatchKey &) const = default;
};

struct BatchKeyHash {
    size_t operator()(const BatchKey &key) const;
};

// Where a draw lies: its box in map coordinates, its screen rectangle (x0, y0, x1, y1 in clip
// units), whether it writes opaque pixels with depth, whether its pixels pass or fail by depth
// alone, and its triangles on the screen (none: it may cover any pixel of its rectangle).
struct DrawShape {
    float Mins[3] = {1e30f, 1e30f, 1e30f};
    float Maxs[3] = {-1e30f, -1e30f, -1e30f};
    float Rect[4] = {-1, -1, 1, 1};
    bool Opaque = true;
    // Opaque with depth written, a depth test for equal without a blend that could write another
    // depth, or a blended stage with the depth test less-or-equal over the depth its own surface's
    // opaque first stage laid: then against another such draw at other depths its order changes
    // no pixel, since at most one of the two passes where both lie and neither lowers what the
    // other is tested against without covering it.
    bool DepthOrdered = true;
    // Its triangles as far as they may show (clipped to the front of the eye, those wholly off
    // the view left out) in the phase's screen corners, three a triangle; unknown when not Screened.
    bool Screened = false;
    uint32_t FirstCorner = 0;
    uint32_t Corners = 0;
    void Add(const float p[3]);
};

// A triangle corner in pixels.
struct ScreenCorner {
    float X = 0, Y = 0;
    bool operator==(const ScreenCorner &) const = default;
};

struct StateBatch {
    BatchKey Key;
    DrawShape Shape;                      // of all its draws together
    std::vector<DrawShape> Shapes;        // of each draw
    std::vector<BspVertex> Vertices;      // the batch's own vertices (plain patches)
    std::vector<ScriptedVertex> Scripted; // the batch's own vertices (scripted stages)
    std::vector<int32_t> Indexes; // plain surfaces: into the map's vertex buffer; kept: its kept vertices
    // Where the indexes start in the map's group buffer (plain surfaces) or in its stage buffer
    // (the others, whose vertices start at FirstVertex of its stage or scripted vertex buffer
    // when Uploaded).
    size_t FirstIndex = 0;
    size_t FirstVertex = 0;
    bool Uploaded = false;
};

inline bool IsScriptedBatch(BatchKind kind) {
    return kind == BatchKind::ScriptedSurface || kind == BatchKind::ScriptedPatch;
}

// The projection of the phase being gathered: its map-to-clip matrix (screen rectangles and
// triangles of the draws), half the viewport's size in pixels, whether the phase leaves out the
// draws that lie wholly outside the view (on when its matrix is the one every draw of the phase is
// projected with, and batches are joined), and the last box OutsideView tested with what it found
// (the stages of a scripted surface test one box one after the other).
struct PhaseView {
    D3DXMATRIX Matrix{};
    float HalfViewport[2] = {320, 240};
    bool Culls = false;
    struct OutsideMemo {
        bool Valid = false;
        bool Outside = false;
        float Mins[3], Maxs[3];
        D3DXMATRIX Matrix;
        float Half[2];
    } LastOutside;
    // The matrix and half viewport one after the other: what a kept screen shape was projected with.
    void Projection(float projection[18]) const;
};

// Most triangles of a draw that are set apart on the screen (more: the draw may cover any pixel of
// its rectangle), so that comparing two draws stays cheap.
constexpr int32_t kMostScreenTriangles = 256;

// The batches of one phase (surfaces or patches) in the order their first draw came; their arrays
// keep their room from frame to frame.
class FrameBatches {
public:
    // Clear also sets the map units by which opaque boxes are widened for the phase, and whether
    // a draw may join an earlier batch of its state (off: each draw is made in its place).
    void Clear(float depthMargin, bool joining);
    // The triangles of the shape being made: `Corners` takes their corners (three a triangle),
    // then `EndCorners` hands them to the shape; `DropCorners` forgets them (the shape may then
    // cover any pixel of its rectangle).
    std::vector<ScreenCorner> &Corners() { return corners_; }
    void EndCorners(DrawShape &shape, uint32_t first) const;
    void DropCorners(DrawShape &shape, uint32_t first);
    // The draw's triangles on the screen of the phase's view, from `indexes` (three a triangle)
    // into the positions that `position` gives (null: not a vertex of the draw, which then keeps
    // no triangles).
    template <class Position>
    void ProjectTriangles(const PhaseView &phase, DrawShape &shape, const int32_t *indexes,
                          int32_t indexCount, Position position);
    // The batch a draw of that state and shape joins, a new last one when no earlier can take it.
    StateBatch &Find(const BatchKey &key, const DrawShape &shape);
    // A plain surface's triangles as indexes into the map's vertex buffer.
    void AddPlainSurface(const BatchKey &key, const DrawShape &shape, const BspWorld &world,
                         const BspSurface &surface);
    // Vertices and triangles of their own (indexes relative to the vertices); `extra` gives the
    // vertex of an index outside them (surfaces whose indexes reach other vertices of the map).
    void AddVertices(const BatchKey &key, const DrawShape &shape, const BspVertex *vertices, int32_t count,
                     const int32_t *indexes, int32_t indexCount, const BspWorld *world, int32_t firstVertex);
    // A kept stage's triangles as indexes into the map's kept vertices, whose `count` from `first`
    // on are the stage's; false (nothing added) when an index is not one of them.
    bool AddKept(const BatchKey &key, const DrawShape &shape, uint32_t first, int32_t count,
                 const int32_t *indexes, int32_t indexCount);
    size_t Size() const { return used_; }
    StateBatch &At(size_t i) { return batches_[i]; }
    // The indexes of the plain-surface batches one after the other, as the map's group index
    // buffer is to hold them (made when the batches are drawn).
    std::vector<int32_t> &GroupIndexes() { return groupIndexes_; }

private:
    bool OrderMatters(const DrawShape &a, const DrawShape &b) const;
    std::vector<StateBatch> batches_;
    std::vector<ScreenCorner> corners_;
    std::unordered_map<BatchKey, size_t, BatchKeyHash> newest_; // the newest batch of each key
    size_t used_ = 0;
    float depthMargin_ = 0;
    bool joining_ = true;
    // What ProjectTriangles works in: each vertex's clip position, and whether it is made yet.
    std::vector<D3DXVECTOR4> clips_;
    std::vector<uint8_t> clipped_;
    std::vector<int32_t> groupIndexes_;
};

// Gathering a phase.
// Whether every point of the shape's box lies outside one side of the phase's view, so far that no
// pixel centre of the viewport can take it (never when the phase leaves no draw out).
bool OutsideView(PhaseView &phase, const DrawShape &shape);
// Map units within which two opaque draws may get the same depth value.
float DepthMargin(const MapRenderer *renderer);
// Starts gathering a phase with the device's transforms and viewport as they stand.
void BeginPhase(const MapRenderer *renderer, bool joining, PhaseView &phase, FrameBatches &batches);
// A triangle in clip coordinates into the screen corners as far as it may show on a viewport of
// that half size; false when a corner of it cannot be projected.
bool ScreenTriangle(std::vector<ScreenCorner> &corners, const D3DXVECTOR4 (&clip)[3], const float half[2]);

template <class Position>
void FrameBatches::ProjectTriangles(const PhaseView &phase, DrawShape &shape, const int32_t *indexes,
                                    int32_t indexCount, Position position) {
    const auto first = static_cast<uint32_t>(corners_.size());
    if (!indexes || indexCount < 3 || indexCount / 3 > kMostScreenTriangles) {
        DropCorners(shape, first);
        return;
    }
    // Each vertex transformed once: the indexes of a draw name a short range of vertices.
    const auto [low, high] = std::minmax_element(indexes, indexes + indexCount);
    if (static_cast<int64_t>(*high) - *low >= static_cast<int64_t>(indexCount) * 4) {
        DropCorners(shape, first);
        return;
    }
    const size_t range = static_cast<size_t>(static_cast<int64_t>(*high) - *low) + 1;
    clips_.resize(range);
    clipped_.assign(range, 0);
    const D3DXMATRIX &m = phase.Matrix;
    for (int32_t i = 0; i + 2 < indexCount; i += 3) {
        D3DXVECTOR4 clip[3];
        for (int k = 0; k < 3; ++k) {
            const size_t at = static_cast<size_t>(static_cast<int64_t>(indexes[i + k]) - *low);
            if (!clipped_[at]) {
                const float *p = position(indexes[i + k]);
                if (!p) {
                    DropCorners(shape, first);
                    return;
                }
                clips_[at] = D3DXVECTOR4(p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41,
                                         p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42,
                                         p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43,
                                         p[0] * m._14 + p[1] * m._24 + p[2] * m._34 + m._44);
                clipped_[at] = 1;
            }
            clip[k] = clips_[at];
        }
        if (!ScreenTriangle(corners_, clip, phase.HalfViewport)) {
            DropCorners(shape, first);
            return;
        }
    }
    EndCorners(shape, first);
}
// The screen rectangle and depth behaviour of a draw made with the device's states now.
DrawShape &FinishShape(const PhaseView &phase, DrawShape &shape, IDirect3DDevice9 *device,
                       bool overOwnDepth = false);
// Its two parts: the screen rectangle of the box, and the depth behaviour of the device's states.
void ShapeRect(const PhaseView &phase, DrawShape &shape);
DrawShape &ShapeStates(DrawShape &shape, IDirect3DDevice9 *device, bool overOwnDepth = false);
// Whether the device's states make a draw lay its triangles' depth wherever they pass it.
bool LaysOwnDepth(IDirect3DDevice9 *device, const DrawShape &shape);
// The key of a draw made now: the textures of stages 0 and 1 as the device holds them.
BatchKey KeyOfDraw(IDirect3DDevice9 *device, BatchKind kind, int32_t record, int32_t stage,
                   bool lightmapUsed);
DrawShape ShapeOf(const BspVertex *vertices, size_t count);

// Drawing a phase: what it gathered, then the device states and pixel constants its own steps
// left put back, as if each draw had been made in its place.
void FlushBatches(const MapRenderer *renderer, BspWorld &world, FrameBatches &batches, float time);
