// Working record of one bone during an export: hierarchy, inverse bind matrix, skin weights
// and sampled keys. Records of one export are indexed by bone order.
#pragma once

#include "BoneKey.h"

#include <cstdint>
#include <vector>

struct BoneWeight {
    uint32_t vertex = 0;
    float weight = 0;
};

struct BoneRecord {
    int32_t weightCount = 0;
    int32_t parent = 0;
    int32_t childCount = 0;
    float inverseBind[16] = {};
    std::vector<uint32_t> children;
    std::vector<BoneWeight> weights;
    std::vector<BoneKey> keys;
    float bindPosition[3] = {};
};
