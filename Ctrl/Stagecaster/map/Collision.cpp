/*
 * Finds where a moving sphere is stopped by a BSP map, which leaves a point or box lies in, and
 * whether a resting box is inside a brush. Moves go from BspTraceMove down the tree in
 * BspTraceNode to BspClipToBrush, which shortens the Fraction of one shared state, so a move must
 * finish before the next begins. Box tests go from BoxTrace to TraceCore, which gathers leaves
 * with BoxLeafs or takes the brush list of a sub-model, and marks tested brushes with the world's
 * CheckCount. In the tree a negative child number stands for leaf -number - 1.
 */
#include "Collision.h"

#include "MapCommon.h"

#include <cmath>
#include <cstring>

// The single move record of the process: BspTraceMove fills it and BspClipToBrush reads and
// shortens it. It has no lock, so two moves at the same time would overwrite each other.
MoveTraceState &GetMoveTraceState() {
    static MoveTraceState state;
    return state;
}

namespace {

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// True when the brush has a side whose shader is solid; sides naming no shader count as not solid.
bool HasSolidSide(const BspWorld &world, const BspBrush &brush) {
    for (int32_t s = 0; s < brush.NumSides; ++s) {
        int32_t shader = brush.Sides[s].ShaderNum;
        if (shader >= 0 && shader < static_cast<int32_t>(world.Shaders.size()) &&
            (world.Shaders[shader].ContentFlags & CONTENTS_SOLID))
            return true;
    }
    return false;
}

} // namespace

// Narrows the span between the last entry and the first exit over the brush's sides. It clips the
// whole move from the shared state, not the piece a node was given, so meeting the same brush
// again in another leaf changes nothing. True means only that neither early exit was taken;
// Fraction may be unchanged.
bool BspClipToBrush(const BspBrush &brush, BspWorld &world) {
    MoveTraceState &t = GetMoveTraceState();
    if (brush.NumSides <= 0 || !brush.Sides)
        return false;
    float enter = -1.0f, leave = 1.0f;
    bool startOut = false, endOut = false;
    float candidate[3] = {};
    for (int32_t s = 0; s < brush.NumSides; ++s) {
        const BspPlane &plane = world.Planes[brush.Sides[s].PlaneNum];
        // Pushing the plane out by the radius lets the sphere be handled as a point: with Dist 100
        // and Radius 15 its centre is measured against 115.
        float dist = plane.Dist + t.Radius;
        float d1 = Dot(t.Start, plane.Normal) - dist;
        float d2 = Dot(t.End, plane.Normal) - dist;
        if (d1 > 0 && d2 > 0)
            return false;
        if (!(d1 <= 0 && d2 <= 0)) {
            if (d1 > d2) {
                // Stops 0.01 short of the side: d1 = 10 and d2 = -10 give 9.99 / 20 = 0.4995. The
                // largest value is kept, because the move is inside the brush only once it has
                // crossed every side it enters by.
                float f = (d1 - 0.01f) / (d1 - d2);
                if (f > enter) {
                    enter = f;
                    std::memcpy(candidate, plane.Normal, sizeof(candidate));
                }
            } else {
                // The exit is placed 0.01 before the crossing, and the earliest one is kept, since
                // passing a single side is enough to be outside.
                float f = (d1 + 0.01f) / (d1 - d2);
                if (f < leave)
                    leave = f;
            }
        }
        endOut |= d2 > 0;
        startOut |= d1 > 0;
    }
    if (!startOut && !endOut)
        return false;
    // A move that starts inside crosses no side inwards, so enter stays at -1 and the brush does
    // not stop it. The comparison with Fraction keeps the nearest hit over all brushes.
    if (leave > enter && enter > -1.0f && enter < t.Fraction) {
        // A start less than 0.01 in front of the side, such as d1 = 0.005, makes enter negative.
        // The move then stops at 0 and HitNormal keeps its earlier value.
        if (enter < 0)
            enter = 0;
        t.Fraction = enter;
        if (enter > 0)
            std::memcpy(t.HitNormal, candidate, sizeof(candidate));
    }
    return true;
}

// The piece p1 to p2 serves only to choose children, and f1 and f2 are just handed down. Both
// children of a split are visited even after a hit, because the nearest hit is settled through
// Fraction and not by the order of the walk.
bool BspTraceNode(BspWorld &world, int32_t node, float f1, float f2, const float p1[3], const float p2[3]) {
    MoveTraceState &t = GetMoveTraceState();
    if (node < 0) {
        const BspLeaf &leaf = world.Leafs[-node - 1];
        bool hit = false;
        for (int32_t i = 0; i < leaf.NumLeafBrushes; ++i) {
            const BspBrush &brush = world.Brushes[world.LeafBrushes[leaf.FirstLeafBrush + i]];
            if (HasSolidSide(world, brush) && BspClipToBrush(brush, world))
                hit = true;
        }
        return hit;
    }
    const BspNode &n = world.Nodes[node];
    const BspPlane &plane = world.Planes[n.PlaneNum];
    float t1 = Dot(p1, plane.Normal) - plane.Dist;
    float t2 = Dot(p2, plane.Normal) - plane.Dist;
    float r = t.Radius;
    if (t1 >= r && t2 >= r)
        return BspTraceNode(world, n.Children[0], f1, f2, p1, p2);
    if (t1 < -r && t2 < -r)
        return BspTraceNode(world, n.Children[1], f1, f2, p1, p2);
    const float e = 0.01f;
    int side;
    float a, b;
    // The near child gets the piece up to a and the far child the piece from b. The two overlap
    // around the plane by the radius, so a brush reached across the plane is not missed. With t1 =
    // 10, t2 = -10 and r = 2, a is 12.01 / 20 = 0.6005 and b is 7.99 / 20 = 0.3995.
    if (t1 < t2) {
        side = 1;
        float i = 1.0f / (t1 - t2);
        a = (t1 - r + e) * i;
        b = (t1 + r + e) * i;
    } else if (t1 > t2) {
        side = 0;
        float i = 1.0f / (t1 - t2);
        a = (t1 + r + e) * i;
        b = (t1 - r - e) * i;
    } else {
        // A move parallel to the plane would divide by zero above; both children get the whole
        // piece instead.
        side = 0;
        a = 1.0f;
        b = 0.0f;
    }
    a = a < 0 ? 0 : (a > 1 ? 1 : a);
    b = b < 0 ? 0 : (b > 1 ? 1 : b);
    float mid[3];
    for (int k = 0; k < 3; ++k)
        mid[k] = p1[k] + a * (p2[k] - p1[k]);
    bool hit = BspTraceNode(world, n.Children[side], f1, f1 + (f2 - f1) * a, p1, mid);
    for (int k = 0; k < 3; ++k)
        mid[k] = p1[k] + b * (p2[k] - p1[k]);
    hit |= BspTraceNode(world, n.Children[1 - side], f1 + (f2 - f1) * b, f2, mid, p2);
    return hit;
}

// Fraction must be 1 before the walk, since brushes only lower it. The walk's own result is
// ignored because it can be true for a brush that stopped nothing; Fraction decides. HitNormal is
// not cleared here, so a caller that wants it must do so first.
bool BspTraceMove(BspWorld &world, const float start[3], const float end[3], float out[3], float radius) {
    MoveTraceState &t = GetMoveTraceState();
    t.Radius = radius;
    t.Fraction = 1.0f;
    std::memcpy(t.Start, start, sizeof(t.Start));
    std::memcpy(t.End, end, sizeof(t.End));
    if (!world.Nodes.empty())
        BspTraceNode(world, 0, 0.0f, 1.0f, start, end);
    if (t.Fraction == 1.0f) {
        std::memcpy(out, end, sizeof(float) * 3);
        return false;
    }
    t.Fraction = t.Fraction < 0 ? 0 : (t.Fraction > 1 ? 1 : t.Fraction);
    for (int k = 0; k < 3; ++k)
        out[k] = start[k] + t.Fraction * (end[k] - start[k]);
    return true;
}

// Traces from start less offset to end and, after a hit, tries a second move bent off the surface.
// The return value speaks of the first trace alone, while a hit in the second can replace the
// normal handed out.
bool BspCollideAndSlide(float outNormal[3], BspWorld &world, float radius, const float start[3],
                        const float end[3], float out[3], const float offset[3]) {
    MoveTraceState &t = GetMoveTraceState();
    t.Radius = radius;
    // Clipping writes HitNormal only for a stop beyond fraction 0, so without this a free move
    // would return the normal of an earlier one.
    std::memset(t.HitNormal, 0, sizeof(t.HitNormal));
    float s[3], p1[3], result[3];
    for (int k = 0; k < 3; ++k)
        s[k] = start[k] - offset[k];
    bool hit = BspTraceMove(world, s, end, p1, radius);
    if (!hit) {
        std::memcpy(result, p1, sizeof(result));
    } else {
        float d[3], n[3];
        for (int k = 0; k < 3; ++k) {
            d[k] = end[k] - start[k];
            n[k] = t.HitNormal[k] * 1.5f;
        }
        // The factor 1.5 enters twice, so 2.25 times the part of d along the normal is taken off
        // and the direction turns away from the surface. For d = (10, 0, -10) and normal (0, 0,
        // 1), nd is -15 and d becomes (10, 0, 12.5).
        float nd = Dot(n, d);
        for (int k = 0; k < 3; ++k)
            d[k] -= n[k] * nd;
        // From here only the direction of d counts; the distance comes from how far p1 lies from
        // start.
        NormalizeVector(d);
        float diff[3] = {p1[0] - start[0], p1[1] - start[1], p1[2] - start[2]};
        float length = VectorLength(diff);
        float target[3];
        for (int k = 0; k < 3; ++k)
            target[k] = p1[k] + d[k] * length;
        float p2[3];
        // This trace begins at s again and not at p1, so the result is a point that one straight
        // move from s reaches.
        if (BspTraceMove(world, s, target, p2, radius))
            std::memcpy(result, p2, sizeof(result));
        else
            std::memcpy(result, target, sizeof(result));
    }
    std::memcpy(out, result, sizeof(result));
    std::memcpy(outNormal, t.HitNormal, sizeof(t.HitNormal));
    return hit;
}

namespace {

// BspBoxIsClear below one node. lo/hi: the box widened by the radius and a margin, which every
// node a trace inside the box visits also meets; mins/maxs: the box widened by the margin only.
bool BoxClearBelow(const BspWorld &world, int32_t node, const float lo[3], const float hi[3],
                   const float mins[3], const float maxs[3], float radius, int depth) {
    const auto planeCount = static_cast<int32_t>(world.Planes.size());
    while (node >= 0) {
        // A bad index or a path of more than 4096 nodes, as in a tree that loops, gives false
        // instead of a wild read or an endless walk.
        if (node >= static_cast<int32_t>(world.Nodes.size()) || ++depth > 4096)
            return false;
        const BspNode &n = world.Nodes[node];
        if (n.PlaneNum < 0 || n.PlaneNum >= planeCount)
            return false;
        const BspPlane &plane = world.Planes[n.PlaneNum];
        // Smallest and largest signed distance from the plane to the box, choosing the corner by
        // the sign of each normal component. Normal (1, 0, 0), Dist 5 and a box from 0 to 10 in x
        // give -5 and 5, so both children are searched.
        float least = -plane.Dist, most = -plane.Dist;
        for (int k = 0; k < 3; ++k) {
            least += plane.Normal[k] * (plane.Normal[k] < 0 ? hi[k] : lo[k]);
            most += plane.Normal[k] * (plane.Normal[k] < 0 ? lo[k] : hi[k]);
        }
        const bool front = !(most < 0.0f), back = least < 0.0f;
        if (front && back) {
            if (!BoxClearBelow(world, n.Children[0], lo, hi, mins, maxs, radius, depth))
                return false;
            node = n.Children[1];
        } else {
            node = front ? n.Children[0] : n.Children[1];
        }
    }
    const int32_t leafIndex = -node - 1;
    if (leafIndex < 0 || leafIndex >= static_cast<int32_t>(world.Leafs.size()))
        return false;
    const BspLeaf &leaf = world.Leafs[leafIndex];
    for (int32_t i = 0; i < leaf.NumLeafBrushes; ++i) {
        const int64_t at = static_cast<int64_t>(leaf.FirstLeafBrush) + i;
        if (at < 0 || at >= static_cast<int64_t>(world.LeafBrushes.size()))
            return false;
        const int32_t b = world.LeafBrushes[static_cast<size_t>(at)];
        if (b < 0 || b >= static_cast<int32_t>(world.Brushes.size()))
            return false;
        const BspBrush &brush = world.Brushes[b];
        if (brush.NumSides <= 0 || !brush.Sides || !HasSolidSide(world, brush))
            continue; // a trace clips nothing against it
        // Wholly beyond one of its sides by the radius: a trace starting and ending in the box
        // is out of that side at both ends, and the clip leaves the brush at once.
        bool beyond = false;
        for (int32_t s = 0; s < brush.NumSides && !beyond; ++s) {
            const int32_t p = brush.Sides[s].PlaneNum;
            if (p < 0 || p >= planeCount)
                return false;
            const BspPlane &side = world.Planes[p];
            // The box without the radius is used because the radius is already added to the side's
            // distance. A smaller radius only makes nearest larger, so the answer holds for it
            // too.
            float nearest = -(side.Dist + radius);
            for (int k = 0; k < 3; ++k)
                nearest += side.Normal[k] * (side.Normal[k] < 0 ? maxs[k] : mins[k]);
            beyond = nearest > 0.0f;
        }
        // This errs towards false: a brush off a corner of the box may touch no move and still lie
        // beyond no single side.
        if (!beyond)
            return false;
    }
    return true;
}

} // namespace

// The box is widened twice: with mins 0, maxs 10 and radius 15 on an axis, the brush sides are
// tested against -1 to 11 and the tree nodes against -16 to 26. Reversed or non-finite input gives
// false, as nothing can be promised for it.
bool BspBoxIsClear(const BspWorld &world, const float mins[3], const float maxs[3], float radius) {
    if (!std::isfinite(radius) || radius < 0.0f)
        return false;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(mins[k]) || !std::isfinite(maxs[k]) || mins[k] > maxs[k])
            return false;
    if (world.Nodes.empty())
        return true; // traces through no tree stop nowhere
    // The margin covers the rounding of the traces' own sums.
    constexpr float kMargin = 1.0f;
    float lo[3], hi[3], a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = mins[k] - kMargin;
        b[k] = maxs[k] + kMargin;
        lo[k] = a[k] - radius;
        hi[k] = b[k] + radius;
    }
    return BoxClearBelow(world, 0, lo, hi, a, b, radius, 0);
}

// A point exactly on a plane goes to the front child. The walk ends at the first negative number,
// so -3 gives leaf 2.
int32_t PointLeaf(const BspWorld &world, const float point[3]) {
    if (world.Nodes.empty())
        return 0;
    int32_t node = 0;
    while (node >= 0) {
        const BspNode &n = world.Nodes[node];
        const BspPlane &plane = world.Planes[n.PlaneNum];
        float d = Dot(point, plane.Normal) - plane.Dist;
        node = d >= 0 ? n.Children[0] : n.Children[1];
    }
    return -node - 1;
}

// Returns 1 for in front, 2 for behind and 3 for both. Types 0 to 2 serve as the axis index, which
// relies on a normal of +1 along that axis. With Dist 5, a box from 0 to 10 gives 3, and one from
// 5 to 10 gives 1.
int32_t BoxOnPlaneSide(const float mins[3], const BspPlane &plane, const float maxs[3]) {
    if (plane.Type < 3) {
        if (plane.Dist <= mins[plane.Type])
            return 1;
        if (plane.Dist >= maxs[plane.Type])
            return 2;
        return 3;
    }
    // SignBits has a bit for each negative normal component, so far is the corner furthest along
    // the normal and near the opposite one.
    float far[3], near[3];
    for (int k = 0; k < 3; ++k) {
        bool negative = plane.SignBits & (1 << k);
        far[k] = negative ? mins[k] : maxs[k];
        near[k] = negative ? maxs[k] : mins[k];
    }
    float dist1 = Dot(plane.Normal, far);
    float dist2 = Dot(plane.Normal, near);
    int32_t sides = 0;
    if (dist1 >= plane.Dist)
        sides = 1;
    if (dist2 < plane.Dist)
        sides |= 2;
    return sides;
}

// Recurses into front children and loops on back ones. The caller sets Bounds, List and MaxCount
// beforehand; leaves are appended after the existing Count.
void BoxLeafs(CollisionModel &model, LeafList &list, int32_t node) {
    const BspWorld &world = *model.World;
    if (world.Nodes.empty())
        return;
    while (node >= 0) {
        const BspNode &n = world.Nodes[node];
        int32_t s = BoxOnPlaneSide(list.Bounds[0], world.Planes[n.PlaneNum], list.Bounds[1]);
        if (s == 1) {
            node = n.Children[0];
        } else if (s == 2) {
            node = n.Children[1];
        } else {
            BoxLeafs(model, list, n.Children[0]);
            node = n.Children[1];
        }
    }
    int32_t leaf = -node - 1;
    // Recorded even when List is full, so LastLeaf may be a leaf that List does not hold.
    if (world.Leafs[leaf].Cluster != -1)
        list.LastLeaf = leaf;
    if (list.Count < list.MaxCount)
        list.List[list.Count++] = leaf;
    else
        list.Overflowed = true;
}

// Length to the furthest corner possible around the origin: mins (-3, -1, 0) and maxs (2, 4, 12)
// give corner (3, 4, 12) and radius 13.
float RadiusFromBounds(const float mins[3], const float maxs[3]) {
    float corner[3];
    for (int k = 0; k < 3; ++k) {
        float a = std::fabs(mins[k]), b = std::fabs(maxs[k]);
        corner[k] = a > b ? a : b;
    }
    return VectorLength(corner);
}

namespace {

void TestBoxInLeaf(TraceWork &tw, CollisionModel &model, const BspLeaf &leaf) {
    BspWorld &world = *model.World;
    for (int32_t i = 0; i < leaf.NumLeafBrushes; ++i) {
        BspBrush &brush = world.Brushes[world.LeafBrushes[leaf.FirstLeafBrush + i]];
        // A brush can be listed in several leaves; the stamp lets it be tested once for each
        // CheckCount value.
        if (brush.CheckCount == world.CheckCount)
            continue;
        brush.CheckCount = world.CheckCount;
        if (!(brush.Contents & tw.ContentsMask))
            continue;
        if (brush.NumSides <= 0 || !brush.Sides)
            continue;
        bool overlap = true;
        for (int k = 0; k < 3; ++k)
            if (brush.Maxs[k] < tw.Bounds[0][k] || brush.Mins[k] > tw.Bounds[1][k])
                overlap = false;
        if (!overlap)
            continue;
        bool inside = true;
        // Sides 0 to 5 are skipped, which relies on them being the faces that Mins and Maxs have
        // just covered. A brush with six sides is thus decided by its bounds alone.
        for (int32_t s = 6; s < brush.NumSides && inside; ++s) {
            const BspPlane &plane = world.Planes[brush.Sides[s].PlaneNum];
            float d;
            if (tw.Sphere.Use) {
                // Picks the capsule end that reaches deepest behind the plane: offset (0, 0, 20)
                // and an upward normal give the lower end, 20 below Start.
                float sign = Dot(tw.Sphere.Offset, plane.Normal) > 0 ? -1.0f : 1.0f;
                float p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = tw.Start[k] + sign * tw.Sphere.Offset[k];
                d = Dot(p, plane.Normal) - (plane.Dist + tw.Sphere.Radius);
            } else {
                // Offsets[SignBits] is the box corner deepest behind the plane. For normal (1, 0,
                // 0), Dist 100 and a half width of 16, the centre is measured against 116.
                d = Dot(tw.Start, plane.Normal) -
                    (plane.Dist - Dot(tw.Offsets[plane.SignBits], plane.Normal));
            }
            if (d > 0)
                inside = false;
        }
        if (inside) {
            tw.Trace.AllSolid = tw.Trace.StartSolid = true;
            tw.Trace.Fraction = 0;
            tw.Trace.Contents = brush.Contents;
            return;
        }
    }
}

void TestBoxInWorld(TraceWork &tw, CollisionModel &model) {
    BspWorld &world = *model.World;
    int32_t leafs[LEAF_LIST_POSITION_TEST];
    LeafList list;
    list.MaxCount = LEAF_LIST_POSITION_TEST;
    list.List = leafs;
    for (int k = 0; k < 3; ++k) {
        // One unit of slack on each side keeps leaves that the box only just touches.
        list.Bounds[0][k] = tw.Start[k] + tw.Size[0][k] - 1;
        list.Bounds[1][k] = tw.Start[k] + tw.Size[1][k] + 1;
    }
    ++world.CheckCount;
    BoxLeafs(model, list, 0);
    // A fresh number makes all earlier stamps stale, so no brush is skipped because of a previous
    // test.
    ++world.CheckCount;
    for (int32_t i = 0; i < list.Count && !tw.Trace.AllSolid; ++i)
        TestBoxInLeaf(tw, model, world.Leafs[list.List[i]]);
}

// The box against a capsule made from a model's bounds: the point of the box nearest the
// capsule's axis segment must lie within the capsule's radius.
void TestBoxInCapsule(TraceWork &tw, const BspModel &capsuleModel) {
    float size[2][3], offset[3];
    for (int k = 0; k < 3; ++k) {
        offset[k] = (capsuleModel.Mins[k] + capsuleModel.Maxs[k]) * 0.5f;
        size[0][k] = capsuleModel.Mins[k] - offset[k];
        size[1][k] = capsuleModel.Maxs[k] - offset[k];
    }
    // Bounds (-16, -16, 0) to (16, 16, 72) give radius 16, half height 36 and offs 20, so the axis
    // runs from z 16 to z 56.
    float radius = size[1][0] > size[1][2] ? size[1][2] : size[1][0];
    float halfHeight = size[1][2];
    float offs = halfHeight - radius;
    // The capsule's axis in the frame of the trace (the model origin was taken off the start).
    float top[3] = {offset[0], offset[1], offset[2] + offs};
    float bottom[3] = {offset[0], offset[1], offset[2] - offs};
    float r = radius + tw.Sphere.Radius;
    float p1[3], p2[3];
    for (int k = 0; k < 3; ++k) {
        p1[k] = tw.Start[k] + tw.Sphere.Offset[k];
        p2[k] = tw.Start[k] - tw.Sphere.Offset[k];
    }
    auto hitsSphere = [&](const float p[3], const float centre[3]) {
        float d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        return Dot(d, d) < r * r;
    };
    bool hit = p1[2] > top[2] ? hitsSphere(p1, top) : false;
    hit = hit || (p2[2] < bottom[2] && hitsSphere(p2, bottom));
    // When the two axes overlap in height, the horizontal distance alone decides. Exact contact at
    // r is not a hit.
    if (!hit && p1[2] >= bottom[2] && p2[2] <= top[2]) {
        float dx = tw.Start[0] - offset[0], dy = tw.Start[1] - offset[1];
        hit = dx * dx + dy * dy < r * r;
    }
    if (hit) {
        tw.Trace.AllSolid = tw.Trace.StartSolid = true;
        tw.Trace.Fraction = 0;
    }
}

// Expects half sizes around a centre. Halves of 16, 16 and 36 give radius 16 and an offset of 20
// up and down; since the radius is at most the half height, the offset is not negative. Use stays
// false, so brush tests take the box, while the capsule test reads Radius and Offset regardless.
void MakeSphere(TraceSphere &sphere, const float size[2][3]) {
    sphere.Use = false;
    sphere.Radius = size[1][0] > size[1][2] ? size[1][2] : size[1][0];
    sphere.HalfHeight = size[1][2];
    sphere.Offset[0] = sphere.Offset[1] = 0;
    sphere.Offset[2] = sphere.HalfHeight - sphere.Radius;
}

} // namespace

void TraceCore(TraceResult &out, CollisionModel &model, const float start[3], const float end[3],
               const float mins[3], const float maxs[3], int32_t modelNum, const float origin[3],
               const TraceSphere *sphere) {
    BspWorld &world = *model.World;
    const BspModel *cmodel = modelNum >= 0 && modelNum < static_cast<int32_t>(world.Models.size())
                                 ? &world.Models[modelNum]
                                 : nullptr;
    ++world.CheckCount;
    TraceWork tw{};
    // The default of 0 would mean stopped at once; 1 means nothing was hit.
    tw.Trace.Fraction = 1.0f;
    std::memcpy(tw.ModelOrigin, origin, sizeof(tw.ModelOrigin));
    tw.ContentsMask = -1;
    if (world.Nodes.empty()) {
        out = tw.Trace;
        return;
    }
    // Centring makes Size symmetric and moves the difference into Start and End: z from 0 to 72
    // becomes -36 to 36 with both points raised by 36.
    float centre[3];
    for (int k = 0; k < 3; ++k) {
        centre[k] = (mins[k] + maxs[k]) * 0.5f;
        tw.Size[0][k] = mins[k] - centre[k];
        tw.Size[1][k] = maxs[k] - centre[k];
        tw.Start[k] = start[k] + centre[k];
        tw.End[k] = end[k] + centre[k];
        tw.Extents[k] = tw.Size[1][k];
    }
    if (sphere)
        tw.Sphere = *sphere;
    else
        MakeSphere(tw.Sphere, tw.Size);
    // Bit k set picks the maximum on axis k, so corner 5 is maximum x, minimum y, maximum z. This
    // must match the layout of SignBits, which indexes the table.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            tw.Offsets[i][k] = (i & (1 << k)) ? tw.Size[1][k] : tw.Size[0][k];
    tw.MaxOffset = tw.Size[1][0] + tw.Size[1][1] + tw.Size[1][2];
    for (int k = 0; k < 3; ++k) {
        float lo = tw.Start[k] < tw.End[k] ? tw.Start[k] : tw.End[k];
        float hi = tw.Start[k] < tw.End[k] ? tw.End[k] : tw.Start[k];
        if (tw.Sphere.Use) {
            float extra = std::fabs(tw.Sphere.Offset[k]) + tw.Sphere.Radius;
            tw.Bounds[0][k] = lo - extra;
            tw.Bounds[1][k] = hi + extra;
        } else {
            tw.Bounds[0][k] = lo + tw.Size[0][k];
            tw.Bounds[1][k] = hi + tw.Size[1][k];
        }
    }
    tw.IsPoint = tw.Size[0][0] == 0 && tw.Size[0][1] == 0 && tw.Size[0][2] == 0;
    bool position = start[0] == end[0] && start[1] == end[1] && start[2] == end[2];
    // Model 0 searches the whole tree, BOX_MODEL_CAPSULE reads its bounds from that entry of
    // Models, and other valid numbers test the model's own brush list.
    if (position) {
        if (modelNum == 0) {
            TestBoxInWorld(tw, model);
        } else if (modelNum == BOX_MODEL_CAPSULE) {
            if (cmodel)
                TestBoxInCapsule(tw, *cmodel);
        } else if (cmodel) {
            TestBoxInLeaf(tw, model, cmodel->Leaf);
        }
    }
    // Sweeps are not asked for by this system: a moving box reports no hit.
    if (tw.Trace.Fraction == 1.0f)
        std::memcpy(tw.Trace.EndPos, tw.End, sizeof(tw.Trace.EndPos));
    else
        for (int k = 0; k < 3; ++k)
            tw.Trace.EndPos[k] = tw.Start[k] + tw.Trace.Fraction * (tw.End[k] - tw.Start[k]);
    out = tw.Trace;
}

// Moves the box into the model's frame by taking origin off both points, and treats null mins or
// maxs as zeros. With start z 100, a box from 0 to 72 and origin z 40, the centre is tested at 96.
void BoxTrace(TraceResult &out, const float angles[3], CollisionModel &model, const float start[3],
              const float end[3], const float *mins, const float *maxs, int32_t modelNum,
              const float origin[3]) {
    (void)angles; // map entities never turn in this system
    static const float zero[3] = {0, 0, 0};
    if (!mins)
        mins = zero;
    if (!maxs)
        maxs = zero;
    float centre[3], size[2][3], s[3], e[3];
    for (int k = 0; k < 3; ++k) {
        centre[k] = (mins[k] + maxs[k]) * 0.5f;
        size[0][k] = mins[k] - centre[k];
        size[1][k] = maxs[k] - centre[k];
        s[k] = start[k] + centre[k] - origin[k];
        e[k] = end[k] + centre[k] - origin[k];
    }
    TraceSphere sphere;
    MakeSphere(sphere, size);
    TraceResult result;
    TraceCore(result, model, s, e, size[0], size[1], modelNum, origin, &sphere);
    // TraceCore's EndPos is centred and relative to the model, so it is worked out again from the
    // caller's own points.
    for (int k = 0; k < 3; ++k)
        result.EndPos[k] = start[k] + result.Fraction * (end[k] - start[k]);
    out = result;
}
