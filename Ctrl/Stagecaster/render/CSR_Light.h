// A light of a mesh file (type 0 omni, 1 spot); all zero when made.
#pragma once

#include "base/types.h"
#include "d3dx/d3dx9math.h"

class CSR_Light {
public:
    WORD Type = 0;
    WORD Red = 0;
    WORD Green = 0;
    WORD Blue = 0;
    D3DXVECTOR3 Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Target{0.0f, 0.0f, 0.0f};
    FLOAT Intensity = 0.0f;
    FLOAT Reserved = 0.0f; // never filled
    FLOAT Hotspot = 0.0f;  // radians
    FLOAT Falloff = 0.0f;  // radians
};
