// The matrix and colour helpers that the device's parts share.
#pragma once

#include "d3d9/d3d9.h"

namespace sc::d3d9 {

// Builds identity matrices, multiplies 4x4 matrices row by column, and unpacks colours for the
// uniform and raster code.
inline D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

inline D3DMATRIX Multiply(const D3DMATRIX &a, const D3DMATRIX &b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Packed ARGB comes out in RGBA order, scaled to 0..1: 0x80FF0000 gives {1, 0, 0, 0.502}.
inline void ColorToFloats(D3DCOLOR c, float *out) {
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

} // namespace sc::d3d9
