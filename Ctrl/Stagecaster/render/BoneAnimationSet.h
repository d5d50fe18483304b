// A loaded bone animation: one track per skin bone plus the root-motion track.
#pragma once

#include "ArrayRange.h"
#include "CSR_BoneAnimation.h"
#include "SharedArray.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <span>
#include <vector>

struct BoneAnimationSet {
    WORD Mode = 0;
    DWORD BoneCount = 0;
    DWORD LastKeyTime = 0;                // milliseconds
    std::vector<CSR_BoneAnimation> Bones; // BoneCount tracks and a spare one
    SharedArray<BoneKey> Keys;            // every track's keys, each where its Keys range says
    SharedArray<D3DXVECTOR3> RootTrack;   // frame count vectors and a spare zero one

    // The track's keys (its spare zero key included), cut to the array.
    std::span<const BoneKey> KeysOf(const CSR_BoneAnimation &track) const {
        return EntriesOf(Keys.data(), Keys.size(), track.Keys);
    }
};
