// A rigid transform animation of one mesh object.
#pragma once

#include "CSR_BaseAnimation.h"
#include "TransformKey.h"
#include "base/types.h"

#include <vector>

class CSR_ObjAnimation : public CSR_BaseAnimation {
public:
    ~CSR_ObjAnimation() override;

    INT CurrentKey = -1;
    DWORD KeyCount = 0;
    DWORD LastKeyTime = 0; // milliseconds
    std::vector<TransformKey> Keys;
};
