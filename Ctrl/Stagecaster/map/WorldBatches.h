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

#include <cstdint>
#include <unordered_map>
#include <vector>

struct IDirect3DBaseTexture9;

enum class BatchKind : uint8_t { PlainSurface, ScriptedSurface, PlainPatch, ScriptedPatch };

// What a draw of the batch needs besides the states that the kind and the stage give.
struct BatchKey {
    BatchKind Kind = BatchKind::PlainSurface;
    int32_t Record = -1; // shader record of a scripted batch
    int32_t Stage = 0;
    IDirect3DBaseTexture9 *Texture = nullptr;  // stage 0
    IDirect3DBaseTexture9 *Lightmap = nullptr; // stage 1
    bool LightmapUsed = false;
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
    DrawShape Shape;                 // of all its draws together
    std::vector<DrawShape> Shapes;   // of each draw
    std::vector<BspVertex> Vertices; // the batch's own vertices (not for plain surfaces)
    std::vector<int32_t> Indexes;    // plain surfaces: into the map's vertex buffer
    // Where the indexes start in the map's group buffer (plain surfaces) or in its stage buffer
    // (the others, whose vertices start at FirstVertex of its stage vertex buffer when Uploaded).
    size_t FirstIndex = 0;
    size_t FirstVertex = 0;
    bool Uploaded = false;
};

// The batches of one phase (surfaces or patches) in the order their first draw came; their arrays
// keep their room from frame to frame.
class FrameBatches {
public:
    // Clear also sets the map units by which opaque boxes are widened for the phase.
    void Clear(float depthMargin);
    // The triangles of the shape being made: `Corners` takes their corners (three a triangle),
    // then `EndCorners` hands them to the shape; `DropCorners` forgets them (the shape may then
    // cover any pixel of its rectangle).
    std::vector<ScreenCorner> &Corners() { return corners_; }
    void EndCorners(DrawShape &shape, uint32_t first) const;
    void DropCorners(DrawShape &shape, uint32_t first);
    // The batch a draw of that state and shape joins, a new last one when no earlier can take it.
    StateBatch &Find(const BatchKey &key, const DrawShape &shape);
    // A plain surface's triangles as indexes into the map's vertex buffer.
    void AddPlainSurface(const BatchKey &key, const DrawShape &shape, const BspWorld &world,
                         const BspSurface &surface);
    // Vertices and triangles of their own (indexes relative to the vertices); `extra` gives the
    // vertex of an index outside them (surfaces whose indexes reach other vertices of the map).
    void AddVertices(const BatchKey &key, const DrawShape &shape, const BspVertex *vertices, int32_t count,
                     const int32_t *indexes, int32_t indexCount, const BspWorld *world, int32_t firstVertex);
    size_t Size() const { return used_; }
    StateBatch &At(size_t i) { return batches_[i]; }

private:
    bool OrderMatters(const DrawShape &a, const DrawShape &b) const;
    std::vector<StateBatch> batches_;
    std::vector<ScreenCorner> corners_;
    std::unordered_map<BatchKey, size_t, BatchKeyHash> newest_; // the newest batch of each key
    size_t used_ = 0;
    float depthMargin_ = 0;
};

// Off: each draw is made in its place, unbatched (the drawing the batched one must equal).
void SetBatchJoining(bool on);
