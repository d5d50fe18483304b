// One bone of a mesh object's skin: hierarchy, bind pose, vertex weights and attached keys.
#pragma once

#include "BoneKey.h"
#include "SharedArray.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <vector>

struct SkinWeight {
    DWORD Vertex = 0; // index into the object's vertex arrays
    FLOAT Weight = 0.0f;
};

class CSR_SkinBone {
public:
    CSR_SkinBone();

    DWORD ChildCount = 0;
    DWORD KeyCount = 0;
    INT Parent = -1; // index in the object's SkinBones, -1 for none
    D3DXVECTOR3 BindPosition{0.0f, 0.0f, 0.0f};
    D3DXMATRIX InverseBindMatrix;
    D3DXMATRIX BoneMatrix; // identity when made
    DWORD WeightCount = 0;
    std::vector<DWORD> Children;     // ChildCount bone indices and a spare 0
    SharedArray<SkinWeight> Weights; // WeightCount pairs and a spare zero pair; shared
    std::vector<BoneKey> Keys;       // from the attached bone animation
};
