// Spatial questions about a loaded map: movement traces of a point with a radius, the leaf of a
// point, the leaves a box touches, and box position tests against the world or one sub-model.
#pragma once

#include "BspWorld.h"

#include <cstdint>

// State of the movement trace in progress (one at a time).
struct MoveTraceState {
    float Radius = 0;
    float Start[3] = {};
    float End[3] = {};
    float Fraction = 1.0f;
    float HitNormal[3] = {};
};
MoveTraceState &GetMoveTraceState();

struct TraceResult {
    bool AllSolid = false;
    bool StartSolid = false;
    float Fraction = 0;
    float EndPos[3] = {};
    const BspPlane *Plane = nullptr;
    int32_t SurfaceFlags = 0;
    int32_t Contents = 0;
    int32_t EntityNum = 0;
};

struct TraceSphere {
    bool Use = false;
    float Radius = 0;
    float HalfHeight = 0;
    float Offset[3] = {};
};

struct TraceWork {
    float Start[3];
    float End[3];
    float Size[2][3];
    float Offsets[8][3];
    float MaxOffset;
    float Extents[3];
    float Bounds[2][3];
    float ModelOrigin[3];
    int32_t ContentsMask;
    bool IsPoint;
    TraceResult Trace;
    TraceSphere Sphere;
};

constexpr int LEAF_LIST_POSITION_TEST = 1024;
constexpr int LEAF_LIST_ENTITY_LINK = 128;

struct LeafList {
    int32_t Count = 0;
    int32_t MaxCount = 0;
    bool Overflowed = false;
    float Bounds[2][3] = {};
    int32_t LastLeaf = 0;
    int32_t *List = nullptr;
};

// Model numbers with a meaning of their own.
constexpr int32_t BOX_MODEL_CAPSULE = 254;
constexpr int32_t BOX_MODEL_NONE = 255;

bool BspTraceMove(BspWorld &world, const float start[3], const float end[3], float out[3], float radius);
bool BspCollideAndSlide(float outNormal[3], BspWorld &world, float radius, const float start[3],
                        const float end[3], float out[3], const float offset[3]);
// True when no BspTraceMove with a radius from 0 up to `radius`, starting and ending inside the
// box, can be stopped by the map: every solid brush near the box lies wholly beyond one of its
// sides. False whenever that is not certain.
bool BspBoxIsClear(const BspWorld &world, const float mins[3], const float maxs[3], float radius);
bool BspTraceNode(BspWorld &world, int32_t node, float f1, float f2, const float p1[3], const float p2[3]);
bool BspClipToBrush(const BspBrush &brush, BspWorld &world);
int32_t PointLeaf(const BspWorld &world, const float point[3]);
void BoxLeafs(CollisionModel &model, LeafList &list, int32_t node);
int32_t BoxOnPlaneSide(const float mins[3], const BspPlane &plane, const float maxs[3]);
float RadiusFromBounds(const float mins[3], const float maxs[3]);
void BoxTrace(TraceResult &out, const float angles[3], CollisionModel &model, const float start[3],
              const float end[3], const float *mins, const float *maxs, int32_t modelNum,
              const float origin[3]);
void TraceCore(TraceResult &out, CollisionModel &model, const float start[3], const float end[3],
               const float mins[3], const float maxs[3], int32_t modelNum, const float origin[3],
               const TraceSphere *sphere);
