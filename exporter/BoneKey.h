// One sampled pose of a bone: time in milliseconds, translation and rotation in engine axes.
#pragma once

#include <cstdint>

struct BoneKey {
    uint32_t time = 0;
    float tx = 0, ty = 0, tz = 0;
    float qx = 0, qy = 0, qz = 0, qw = 1;
};
