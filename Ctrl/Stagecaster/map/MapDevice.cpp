/*
 * Turns map data in memory into Direct3D 9 buffers and textures. The buffer and texel paths run
 * alike: create the object, lock it, copy the data in, unlock it, and release the object if a step
 * before the copy fails, so the caller gets a filled object or null. Lightmaps filter their own
 * mip levels in system memory, while the other textures leave that to D3DX. Buffers and lightmaps
 * lie in the default pool and must be released before a device reset; the managed textures outlive
 * one.
 */
#include "MapDevice.h"

#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>
#include <d3dx/prepared_images.h>

#include <cstring>
#include <limits>
#include <vector>

// The header spells the vertex format as plain numbers and does without the Direct3D headers; this
// ties those numbers to the real flags.
static_assert(BSP_VERTEX_FVF == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX5));

BspVertex ToBspVertex(const BspDrawVert &v) {
    BspVertex out{};
    std::memcpy(out.Position, v.Xyz, sizeof(out.Position));
    std::memcpy(out.Normal, v.Normal, sizeof(out.Normal));
    // The record holds R, G, B, A bytes while Direct3D wants ARGB: bytes 10 20 30 40 (hex) become
    // 0x40102030.
    out.Color = static_cast<uint32_t>(v.Color[3]) << 24 | static_cast<uint32_t>(v.Color[0]) << 16 |
                static_cast<uint32_t>(v.Color[1]) << 8 | v.Color[2];
    std::memcpy(out.Tex, v.St, sizeof(out.Tex));
    std::memcpy(out.Lightmap, v.Lightmap, sizeof(out.Lightmap));
    return out;
}

IDirect3DVertexBuffer9 *CreateMapVertexBuffer(IDirect3DDevice9 *device, const BspVertex *vertices,
                                              size_t count) {
    // The byte size must fit a UINT. At 68 bytes a vertex the largest count is 63161283; one more
    // would wrap the product and create a buffer far too small for the copy.
    if (!device || count == 0 || count > std::numeric_limits<UINT>::max() / sizeof(BspVertex))
        return nullptr;
    const UINT bytes = static_cast<UINT>(count * sizeof(BspVertex));
    IDirect3DVertexBuffer9 *buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(bytes, 0, BSP_VERTEX_FVF, D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    void *data = nullptr;
    // Offset and size 0 lock the whole buffer.
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(data, vertices, bytes);
    buffer->Unlock();
    return buffer;
}

// Works like CreateMapVertexBuffer, with four bytes an index to match D3DFMT_INDEX32.
IDirect3DIndexBuffer9 *CreateMapIndexBuffer(IDirect3DDevice9 *device, const int32_t *indexes, size_t count) {
    if (!device || count == 0 || count > std::numeric_limits<UINT>::max() / sizeof(int32_t))
        return nullptr;
    const UINT bytes = static_cast<UINT>(count * sizeof(int32_t));
    IDirect3DIndexBuffer9 *buffer = nullptr;
    if (FAILED(device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    void *data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(data, indexes, bytes);
    buffer->Unlock();
    return buffer;
}

// Drops one reference and nulls the caller's pointer, so a second call on it does nothing.
void ReleaseMapBuffer(IDirect3DVertexBuffer9 *&buffer) {
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

void ReleaseMapBuffer(IDirect3DIndexBuffer9 *&buffer) {
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

// One shared set of arguments, so that an image decoded ahead matches what CreateMapImageTexture
// asks for; a change here reaches both.
const sc::d3dx::TextureLoad &MapImageLoad() {
    static const sc::d3dx::TextureLoad load{D3DX_DEFAULT,     D3DX_DEFAULT,     D3DX_DEFAULT,
                                            D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0};
    return load;
}

IDirect3DTexture9 *CreateMapImageTexture(IDirect3DDevice9 *device, const CString &path) {
    if (!device)
        return nullptr;
    const sc::d3dx::TextureLoad &load = MapImageLoad();
    IDirect3DTexture9 *texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileExW(device, path.GetString(), load.width, load.height,
                                              load.mipLevels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, load.filter,
                                              load.mipFilter, load.colorKey, nullptr, nullptr, &texture);
    if (FAILED(hr))
        return nullptr;
    return texture;
}

namespace {

// Writes `texels` (rows of `width`, no padding) into one level of the texture; false when the level
// cannot be locked.
bool WriteTexels(IDirect3DTexture9 *texture, UINT level, const uint32_t *texels, int width, int height) {
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0)) || !locked.pBits)
        return false;
    // The copy goes row by row because the driver may pad rows, making Pitch larger than width *
    // 4.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    texels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    texture->UnlockRect(level);
    return true;
}

// Halves a square level of an even size in place: each texel the rounded mean of its 2 x 2 block,
// channel by channel (the box filter of the mip chain).
void HalveInPlace(uint32_t *texels, int size) {
    const int half = size / 2;
    for (int y = 0; y < half; ++y) {
        const uint32_t *row0 = texels + static_cast<size_t>(2 * y) * size;
        const uint32_t *row1 = row0 + size;
        uint32_t *out = texels + static_cast<size_t>(y) * half;
        for (int x = 0; x < half; ++x) {
            const uint32_t a = row0[2 * x], b = row0[2 * x + 1], c = row1[2 * x], d = row1[2 * x + 1];
            uint32_t texel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
                                     ((d >> shift) & 0xFF);
                // Adding 2 rounds to nearest: 10, 11, 12 and 14 sum to 47, and 49 / 4 gives 12.
                // Four times 255 gives 1022 / 4 = 255, so no channel spills into the next.
                texel |= ((sum + 2) / 4) << shift;
            }
            out[x] = texel;
        }
    }
}

} // namespace

// `rgb` must hold 128 * 128 * 3 = 49152 bytes. Pointers passed in are overwritten without a
// release, so the caller releases an old lightmap first.
bool CreateLightmapTexture(IDirect3DDevice9 *device, const uint8_t *rgb, IDirect3DTexture9 *&texture,
                           IDirect3DSurface9 *&surface) {
    texture = nullptr;
    surface = nullptr;
    if (!device)
        return false;
    if (FAILED(D3DXCreateTexture(device, BSP_LIGHTMAP_SIZE, BSP_LIGHTMAP_SIZE, 0, D3DUSAGE_DYNAMIC,
                                 D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture)) ||
        !texture) {
        texture = nullptr;
        return false;
    }
    // The texels of the level being written; the lower levels are filtered from it in place, so
    // that nothing is read back from the texture.
    static thread_local std::vector<uint32_t> texels;
    texels.resize(static_cast<size_t>(BSP_LIGHTMAP_SIZE) * BSP_LIGHTMAP_SIZE);
    const uint8_t *src = rgb;
    for (uint32_t &texel : texels) {
        texel =
            0xFF000000u | static_cast<uint32_t>(src[0]) << 16 | static_cast<uint32_t>(src[1]) << 8 | src[2];
        src += 3;
    }
    D3DSURFACE_DESC desc{};
    // D3DX may adjust the size or format to what the device supports, so both are checked before
    // texels are written on the assumption of 128 x 128 and four bytes each.
    bool ok = SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && surface &&
              SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Width == BSP_LIGHTMAP_SIZE &&
              desc.Height == BSP_LIGHTMAP_SIZE && desc.Format == D3DFMT_X8R8G8B8 &&
              WriteTexels(texture, 0, texels.data(), BSP_LIGHTMAP_SIZE, BSP_LIGHTMAP_SIZE);
    const UINT levels = ok ? texture->GetLevelCount() : 0;
    // Each round halves the previous level's texels, so levels must be written in order: 64, 32
    // and so on down to 1, seven rounds for a full chain. Stopping at size 1 keeps HalveInPlace on
    // even sizes.
    for (UINT level = 1, size = BSP_LIGHTMAP_SIZE; ok && level < levels && size > 1; ++level) {
        HalveInPlace(texels.data(), static_cast<int>(size));
        size /= 2;
        ok = WriteTexels(texture, level, texels.data(), static_cast<int>(size), static_cast<int>(size));
    }
    if (!ok) {
        // The chain of checks may have failed before or after the surface was obtained, so only
        // the texture is certain to need a release.
        if (surface)
            surface->Release();
        texture->Release();
        texture = nullptr;
        surface = nullptr;
        return false;
    }
    return true;
}

// A8R8G8B8 lies in memory as B, G, R, A on a little-endian machine, so `pixels` must come in that
// byte order, width * height * 4 bytes in all.
IDirect3DTexture9 *CreatePixelTexture(IDirect3DDevice9 *device, const uint8_t *pixels, int width,
                                      int height) {
    if (!device || width <= 0 || height <= 0)
        return nullptr;
    IDirect3DTexture9 *texture = nullptr;
    if (FAILED(D3DXCreateTexture(device, static_cast<UINT>(width), static_cast<UINT>(height), 0, 0,
                                 D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)) ||
        !texture)
        return nullptr;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // The rows are copied unconverted, so a texture that D3DX gave another size or format is
    // refused.
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width != static_cast<UINT>(width) ||
        desc.Height != static_cast<UINT>(height) || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    pixels + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    // Level 0 must be unlocked before the filter call, which locks it to read it.
    texture->UnlockRect(0);
    // The lower levels repeat the image, so that it reads the same when drawn small.
    D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT);
    return texture;
}
