// Movement queries answered from the area data: point areas, box and line traces through the
// area tree, liquids, ground, and the friction and acceleration steps.
#include "AreaWorld.h"

#include "MapCommon.h"

namespace {

// A piece whose ends both lie within this distance of a plane, or on one side of it, is not split
// there.
constexpr float kOnEpsilon = 0.1f;
// Distance kept from a plane when a line is cut at it and when a trace stops in front of it.
constexpr float kTracePlaneEpsilon = 0.125f;

// A piece of the line still to be walked from nodeNum down. planeNum is the plane crossed at the
// piece's start, or 0 for a piece that begins where the whole line begins.
struct TraceEntry {
    float start[3];
    float end[3];
    int32_t planeNum;
    int32_t nodeNum;
};

float Dot(const float *a, const float *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Copy(const float *from, float *to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The tree can be walked: the root node and the plane pair of the start entry exist. The load
// has checked every node's plane and children against their arrays.
bool HasTree(const AreaWorld &world) {
    return world.Usable() && world.nodes.count >= 2 && world.planes.count >= 2;
}

} // namespace

// A positive child is another node, a negative one the negated area number, and 0 is solid: child
// -7 gives area 7. A point exactly on a plane goes to children[1]. The result 0 stands for solid
// as well as for a world without a tree.
int32_t FindPointArea(const AreaWorld &world, const float point[3]) {
    if (!HasTree(world))
        return 0;
    int32_t nodeNum = 1;
    while (nodeNum > 0) {
        const AreaNode &node = world.nodes.data[nodeNum];
        const AreaPlane &plane = world.planes.data[node.planeNum];
        const float d = Dot(plane.normal, point) - plane.dist;
        nodeNum = d > 0 ? node.children[0] : node.children[1];
    }
    return nodeNum == 0 ? 0 : -nodeNum;
}

// The pieces are walked in order from start to end, so the first one that is blocked gives the
// hit. No box size enters the calculation: an area lets the trace through if its presence type
// shares a bit with presenceType.
AreaTrace TraceAreaBox(const AreaWorld &world, const float start[3], const float end[3],
                       int32_t presenceType) {
    AreaTrace trace;
    if (!HasTree(world))
        return trace;

    TraceEntry stack[AREA_TRACE_STACK];
    int count = 0;
    Copy(start, stack[0].start);
    Copy(end, stack[0].end);
    stack[0].planeNum = 0;
    stack[0].nodeNum = 1;
    count = 1;

    for (;;) {
        // Every piece was passed, so the line is free over its whole length.
        if (count == 0) {
            trace.startSolid = false;
            trace.fraction = 1.0f;
            Copy(end, trace.endPos);
            trace.ent = 0;
            trace.area = 0;
            trace.planeNum = 0;
            return trace;
        }
        TraceEntry cur = stack[--count];

        if (cur.nodeNum < 0) {
            const int32_t areaNum = -cur.nodeNum;
            if (world.areaSettings.data[areaNum].presenceType & presenceType) {
                trace.lastArea = areaNum;
                continue;
            }
        }
        if (cur.nodeNum <= 0) {
            // Left the allowed areas (or entered solid): stop just before this piece.
            float v[3] = {0, 0, 0};
            // The exact comparison works because a near piece copies its start unchanged. Equal
            // coordinates mean that the trace is blocked at its very beginning.
            if (cur.start[0] == start[0] && cur.start[1] == start[1] && cur.start[2] == start[2]) {
                trace.startSolid = true;
                trace.fraction = 0.0f;
            } else {
                trace.startSolid = false;
                v[0] = end[0] - start[0];
                v[1] = end[1] - start[1];
                v[2] = end[2] - start[2];
                const float travelled[3] = {cur.start[0] - start[0], cur.start[1] - start[1],
                                            cur.start[2] - start[2]};
                // From here v is the unit direction. On a line of 100 units blocked at 40, the
                // fraction is 0.4 and the end position lies at 39.875, so the fraction does not
                // include the step back.
                const float length = NormalizeVector(v);
                trace.fraction = VectorLength(travelled) / length;
                for (int i = 0; i < 3; ++i)
                    cur.start[i] -= kTracePlaneEpsilon * v[i];
            }
            Copy(cur.start, trace.endPos);
            trace.ent = 0;
            // The number of the area that refused the presence type, or 0 for solid.
            trace.area = -cur.nodeNum;
            trace.planeNum = cur.planeNum;
            // Planes are stored in opposite pairs, and the flip picks the one whose normal faces
            // against the movement. With startSolid, v is zero and the plane stays as it was.
            if (Dot(v, world.planes.data[cur.planeNum].normal) > 0)
                trace.planeNum ^= 1;
            return trace;
        }

        const AreaNode &node = world.nodes.data[cur.nodeNum];
        const AreaPlane &plane = world.planes.data[node.planeNum];
        float front = Dot(plane.normal, cur.start) - plane.dist;
        const float back = Dot(plane.normal, cur.end) - plane.dist;
        // The tolerance makes a line that runs in the plane itself go to the front child instead
        // of being split.
        if (front >= -kOnEpsilon && back >= -kOnEpsilon) {
            cur.nodeNum = node.children[0];
            stack[count++] = cur;
        } else if (front < kOnEpsilon && back < kOnEpsilon) {
            cur.nodeNum = node.children[1];
            stack[count++] = cur;
        } else {
            if (front == back)
                front -= 0.001f;
            // The cut lies 0.125 before the plane on the side of the start. With front 10 and back
            // -10, f is 9.875 / 20 = 0.49375, which puts mid at distance 0.125.
            float f = front < 0 ? (front + kTracePlaneEpsilon) / (front - back)
                                : (front - kTracePlaneEpsilon) / (front - back);
            // A start closer to the plane than 0.125 gives a negative f: front 0.11 and back -5
            // give -0.015 / 5.11, which becomes 0.001.
            if (f < 0)
                f = 0.001f;
            else if (f > 1)
                f = 0.999f;
            float mid[3];
            for (int i = 0; i < 3; ++i)
                mid[i] = cur.start[i] + (cur.end[i] - cur.start[i]) * f;
            const int side = front < 0;

            // The far part is pushed first so that the near part is popped first. This order is
            // what makes the first blocked piece the nearest one.
            TraceEntry &far = stack[count++];
            Copy(mid, far.start);
            Copy(cur.end, far.end);
            far.planeNum = node.planeNum;
            far.nodeNum = node.children[!side];
            // The stack must have room for the near part. If it is full, the trace is given up and
            // returned without a hit position.
            if (count >= AREA_TRACE_STACK)
                return trace;

            TraceEntry &near = stack[count++];
            Copy(cur.start, near.start);
            Copy(mid, near.end);
            near.planeNum = cur.planeNum;
            near.nodeNum = node.children[side];
        }
        if (count >= AREA_TRACE_STACK)
            return trace;
    }
}

// Lists the areas along the line from start to end and returns their number. points may be null;
// otherwise it needs room for AREA_LINE_MAX_AREAS entries, and points[i] is where the line enters
// areas[i]. Entries beyond the returned number are not written, except that areas[0] is set to 0.
int32_t TraceAreaLine(const AreaWorld &world, const float start[3], const float end[3],
                      int32_t areas[AREA_LINE_MAX_AREAS], float (*points)[3]) {
    int32_t numAreas = 0;
    areas[0] = 0;
    if (!HasTree(world))
        return 0;

    TraceEntry stack[AREA_TRACE_STACK];
    int count = 1;
    Copy(start, stack[0].start);
    Copy(end, stack[0].end);
    stack[0].planeNum = 0;
    stack[0].nodeNum = 1;

    while (count > 0) {
        TraceEntry cur = stack[--count];
        if (cur.nodeNum < 0) {
            areas[numAreas] = -cur.nodeNum;
            if (points)
                Copy(cur.start, points[numAreas]);
            if (++numAreas >= AREA_LINE_MAX_AREAS)
                break;
            continue;
        }
        // Solid does not end the walk; areas behind it are still listed.
        if (cur.nodeNum == 0)
            continue;

        const AreaNode &node = world.nodes.data[cur.nodeNum];
        const AreaPlane &plane = world.planes.data[node.planeNum];
        const float front = Dot(plane.normal, cur.start) - plane.dist;
        const float back = Dot(plane.normal, cur.end) - plane.dist;
        if (front > 0 && back > 0) {
            cur.nodeNum = node.children[0];
            stack[count++] = cur;
        } else if (front <= 0 && back <= 0) {
            cur.nodeNum = node.children[1];
            stack[count++] = cur;
        } else {
            // Unlike the box trace, the cut lies on the plane itself: front 6 and back -2 give f =
            // 6 / 8 = 0.75.
            float f = front / (front - back);
            if (f < 0)
                f = 0;
            else if (f > 1)
                f = 1;
            float mid[3];
            for (int i = 0; i < 3; ++i)
                mid[i] = cur.start[i] + (cur.end[i] - cur.start[i]) * f;
            const int side = front < 0;

            TraceEntry &far = stack[count++];
            Copy(mid, far.start);
            Copy(cur.end, far.end);
            far.planeNum = node.planeNum;
            far.nodeNum = node.children[!side];
            // A full stack ends the walk, but the areas found so far are still returned.
            if (count >= AREA_TRACE_STACK)
                break;

            TraceEntry &near = stack[count++];
            Copy(cur.start, near.start);
            Copy(mid, near.end);
            near.planeNum = cur.planeNum;
            near.nodeNum = node.children[side];
        }
        if (count >= AREA_TRACE_STACK)
            break;
    }
    return numAreas;
}

int32_t CheckLiquid(const AreaWorld &world, const float point[3], BspWorld *bsp, int32_t *kind) {
    // The probe lies 2 units below the given point.
    const float test[3] = {point[0], point[1], point[2] - 2.0f};
    int32_t liquid = 0;
    if (world.import.pointContents) {
        const int32_t contents = world.import.pointContents(test, bsp);
        // The later tests overwrite the earlier ones, so lava wins over slime and slime over water
        // when several bits are set.
        if (contents & CONTENTS_WATER)
            liquid = LIQUID_WATER;
        if (contents & CONTENTS_SLIME)
            liquid = LIQUID_SLIME;
        if (contents & CONTENTS_LAVA)
            liquid = LIQUID_LAVA;
    }
    if (kind)
        *kind = liquid;
    return liquid != 0;
}

int32_t IsOnGround(const AreaWorld &world, const float origin[3], int32_t presenceType) {
    if (!world.Usable())
        return 0;
    // Ground is looked for up to 10 units below the origin. A trace that starts blocked or reaches
    // its end counts as no ground.
    const float end[3] = {origin[0], origin[1], origin[2] - 10.0f};
    const AreaTrace trace = TraceAreaBox(world, origin, end, presenceType);
    if (trace.startSolid || trace.fraction >= 1.0f)
        return 0;
    if (origin[2] - trace.endPos[2] > 10.0f)
        return 0;
    const float up[3] = {0, 0, 1};
    // The product with the up vector is the height part of the normal, so planes too steep to
    // stand on are refused.
    return Dot(world.planes.data[trace.planeNum].normal, up) >= AREA_GROUND_STEEPNESS ? 1 : 0;
}

// Slows the horizontal movement and leaves velocity[2] alone. With friction 6, stopSpeed 100 and
// frameTime 0.1, a speed of 200 loses 120 and is scaled by 0.4.
void ApplyFriction(float velocity[3], float friction, float stopSpeed, float frameTime) {
    const float speed = FloatSqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
    if (speed == 0.0f)
        return;
    // Below stopSpeed the loss no longer shrinks with the speed, so slow movement comes to a full
    // stop: with the same numbers, a speed of 50 would lose 60 and becomes 0.
    const float control = speed < stopSpeed ? stopSpeed : speed;
    float newSpeed = speed - frameTime * control * friction;
    if (newSpeed < 0)
        newSpeed = 0;
    newSpeed /= speed;
    velocity[0] *= newSpeed;
    velocity[1] *= newSpeed;
}

void Accelerate(float velocity[3], float frameTime, const float wishDirection[3], float wishSpeed,
                float acceleration) {
    // The limit applies to the speed along wishDirection, not to the whole speed, and
    // wishDirection should have length 1. With 280 of a wished 300 already reached, at most 20 is
    // added, however large the acceleration.
    const float addSpeed = wishSpeed - Dot(velocity, wishDirection);
    if (addSpeed <= 0)
        return;
    float step = acceleration * frameTime * wishSpeed;
    if (step > addSpeed)
        step = addSpeed;
    for (int i = 0; i < 3; ++i)
        velocity[i] += step * wishDirection[i];
}
