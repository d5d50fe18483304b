// The one vertex layout of every mesh vertex buffer: position, normal, diffuse colour and five
// two-dimensional texture coordinate sets, 68 bytes, bound with a stride of 68.
#pragma once

#include "base/types.h"
#include "d3d9/d3d9types.h"

struct MeshVertex {
    float Position[3];
    float Normal[3];
    DWORD Diffuse;
    float Tex[5][2];
};
static_assert(sizeof(MeshVertex) == 68, "the mesh vertex is 68 bytes");

constexpr DWORD MESH_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX5;
constexpr UINT MESH_VERTEX_STRIDE = sizeof(MeshVertex);
