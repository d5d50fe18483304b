// One bone's track of a bone animation.
#pragma once

#include "ArrayRange.h"
#include "BoneKey.h"
#include "CSR_BaseAnimation.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

class CSR_BoneAnimation : public CSR_BaseAnimation {
public:
    ~CSR_BoneAnimation() override = default;

    DWORD FrameCount = 0;
    D3DXVECTOR3 BindPosition{0.0f, 0.0f, 0.0f};
    ArrayRange Keys; // in the set's Keys: FrameCount keys and a spare zero key
};
