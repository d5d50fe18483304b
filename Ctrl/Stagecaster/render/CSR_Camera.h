// A camera of a mesh file: eye, target, up vector, field of view and clipping planes.
#pragma once

#include "TransformKey.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <vector>

struct CameraKey {
    DWORD Frame = 0;
    D3DXVECTOR3 Eye{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Target{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Up{0.0f, 0.0f, 0.0f};
};

class CSR_Camera {
public:
    D3DXVECTOR3 Eye{0.0f, 0.0f, 300.0f};
    D3DXVECTOR3 Target{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Up{0.0f, -1.0f, 0.0f};
    FLOAT Fov = 40.0f;
    FLOAT Near = 1.0f;
    FLOAT Far = 5000.0f;
    TransformKey Placement;
    INT CurrentKey = -1;
    DWORD KeyCount = 0;
    std::vector<CameraKey> Keys;
};
