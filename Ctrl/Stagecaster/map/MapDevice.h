// The map's device objects: vertex buffers of BspVertex, 32-bit index buffers, image textures
// and lightmaps.
#pragma once

#include "BspWorld.h"

#include <cstdint>

struct IDirect3DTexture9;
struct IDirect3DSurface9;
namespace sc::d3dx {
struct TextureLoad;
}

// Position, normal, diffuse colour and five coordinate pairs: the 68-byte BspVertex.
constexpr uint32_t BSP_VERTEX_FVF = 0x002 | 0x010 | 0x040 | 0x500;
// Position, diffuse colour and two coordinate pairs: the 32-byte ScriptedVertex.
constexpr uint32_t SCRIPTED_VERTEX_FVF = 0x002 | 0x040 | 0x200;

inline ScriptedVertex ToScriptedVertex(const BspVertex &v) {
    return {{v.Position[0], v.Position[1], v.Position[2]}, v.Color, {v.Tex[0], v.Tex[1]}, {v.Lightmap[0], v.Lightmap[1]}};
}

// A default-pool buffer filled with the vertices or indexes; null without a device, for an empty
// array, or when the device refuses the buffer or its lock.
IDirect3DVertexBuffer9 *CreateMapVertexBuffer(IDirect3DDevice9 *device, const BspVertex *vertices,
                                              size_t count);
IDirect3DIndexBuffer9 *CreateMapIndexBuffer(IDirect3DDevice9 *device, const int32_t *indexes, size_t count);
void ReleaseMapBuffer(IDirect3DVertexBuffer9 *&buffer);
void ReleaseMapBuffer(IDirect3DIndexBuffer9 *&buffer);
// The drawing vertex of a vertex-lump record: colour packed as A << 24 | R << 16 | G << 8 | B.
BspVertex ToBspVertex(const BspDrawVert &v);

// A managed texture made from an image file at the file's size rounded up to powers of two, in
// the file's format, with a full mip chain; null without a device or when the file cannot be read.
IDirect3DTexture9 *CreateMapImageTexture(IDirect3DDevice9 *device, const CString &path);
// The load arguments CreateMapImageTexture passes, for files decoded ahead of it.
const sc::d3dx::TextureLoad &MapImageLoad();
// A 128 x 128 lightmap from the lump's R, G, B bytes: a dynamic default-pool X8R8G8B8 texture
// whose top level holds (R, G, B, 255) and whose lower levels are filtered from it. Gives the
// texture and its top-level surface (one reference each), or false and nulls.
bool CreateLightmapTexture(IDirect3DDevice9 *device, const uint8_t *rgb, IDirect3DTexture9 *&texture,
                           IDirect3DSurface9 *&surface);
// A managed A8R8G8B8 texture with a full mip chain whose top level holds `pixels` byte for byte
// (4 bytes a texel, rows top to bottom) and whose lower levels are filtered from it; null on failure.
IDirect3DTexture9 *CreatePixelTexture(IDirect3DDevice9 *device, const uint8_t *pixels, int width, int height);
