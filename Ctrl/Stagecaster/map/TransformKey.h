// One timed placement: position, scale, Euler rotation and quaternion at a time in milliseconds.
#pragma once

#include "base/types.h"
#include "d3dx/d3dx9math.h"

struct TransformKey {
    DWORD Frame = 0; // time in milliseconds
    D3DXVECTOR3 Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Scale{1.0f, 1.0f, 1.0f};
    D3DXVECTOR3 Rotation{0.0f, 0.0f, 0.0f};            // Euler angles in radians
    D3DXQUATERNION Quaternion{0.0f, 0.0f, 0.0f, 0.0f}; // x y z w
};

// Fourteen 32-bit words, copied as a block by CopyTransformKey.
static_assert(sizeof(TransformKey) == 14 * 4, "TransformKey is fourteen words");

// Copies every field of `source` into `destination`.
void CopyTransformKey(TransformKey *destination, const TransformKey *source);
