// What the movement probe of an actor found: where its short predicted move ended and why.
#pragma once

#include "map/AreaWorld.h"

#include <cstdint>

struct ActorMoveProbe {
    float EndPosition[3] = {0, 0, 0};
    int32_t EndArea = 0;
    float Velocity[3] = {0, 0, 0};
    AreaTrace Trace;
    int32_t PresenceType = 0;
    int32_t StopEvent =
        0; // 4 water, 8 slime, 16 lava, 32 hard landing, 128 pad, 256 teleporter, 1024 no area
    int32_t EndContents = 0;
    float Time = 0.0f;
    int32_t Frames = 0;
};
