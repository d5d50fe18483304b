// A run of faces of a mesh object drawn with one material.
#pragma once

#include "SharedArray.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <vector>

// One triangle: three corner indices into the object's vertex arrays and its unit normal.
struct MeshFace {
    DWORD Corners[3] = {0, 0, 0};
    D3DXVECTOR3 FaceNormal{0.0f, 0.0f, 0.0f};
};

class CSR_FaceGroup {
public:
    D3DXVECTOR3 BoundsMin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 BoundsMax{0.0f, 0.0f, 0.0f};
    INT IndexBufferIndex = 0; // position of the group's index buffer in the mesh's IndexBuffers
    INT DrawMaterialId = 0;
    INT MaterialId = 0;
    INT GroupId = -1;
    SharedArray<MeshFace> Faces; // shared like the vertex arrays
};
