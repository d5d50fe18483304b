#include "CSR_SkinBone.h"

#include <cstring>

CSR_SkinBone::CSR_SkinBone() {
    std::memset(static_cast<void *>(&InverseBindMatrix), 0, sizeof(InverseBindMatrix));
    D3DXMatrixIdentity(&BoneMatrix);
}
