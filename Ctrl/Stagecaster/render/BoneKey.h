// One key of a bone track: 32 bytes in an animation file, read as one block.
#pragma once

#include "base/types.h"
#include "d3dx/d3dx9math.h"

struct BoneKey {
    DWORD Time = 0; // milliseconds
    D3DXVECTOR3 Translation{0.0f, 0.0f, 0.0f};
    D3DXQUATERNION Rotation{0.0f, 0.0f, 0.0f, 0.0f}; // quaternion x y z w
};

static_assert(sizeof(BoneKey) == 32, "BoneKey is the 32-byte file record");
