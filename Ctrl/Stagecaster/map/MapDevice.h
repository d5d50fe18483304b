// The map's device objects: vertex buffers of BspVertex and 32-bit index buffers.
#pragma once

#include "BspWorld.h"

#include <cstdint>

// Position, normal, diffuse colour and five coordinate pairs: the 68-byte BspVertex.
constexpr uint32_t BSP_VERTEX_FVF = 0x002 | 0x010 | 0x040 | 0x500;

// A default-pool buffer filled with the vertices or indexes; null without a device, for an empty
// array, or when the device refuses the buffer or its lock.
IDirect3DVertexBuffer9* CreateMapVertexBuffer(IDirect3DDevice9* device, const BspVertex* vertices, size_t count);
IDirect3DIndexBuffer9* CreateMapIndexBuffer(IDirect3DDevice9* device, const int32_t* indexes, size_t count);
void ReleaseMapBuffer(IDirect3DVertexBuffer9*& buffer);
void ReleaseMapBuffer(IDirect3DIndexBuffer9*& buffer);
// The drawing vertex of a vertex-lump record: colour packed as A << 24 | R << 16 | G << 8 | B.
BspVertex ToBspVertex(const BspDrawVert& v);
