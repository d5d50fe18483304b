#include "MapDevice.h"

#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>

#include <cstring>
#include <limits>

static_assert(BSP_VERTEX_FVF == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX5));

BspVertex ToBspVertex(const BspDrawVert &v) {
    BspVertex out{};
    std::memcpy(out.Position, v.Xyz, sizeof(out.Position));
    std::memcpy(out.Normal, v.Normal, sizeof(out.Normal));
    out.Color = static_cast<uint32_t>(v.Color[3]) << 24 | static_cast<uint32_t>(v.Color[0]) << 16 |
                static_cast<uint32_t>(v.Color[1]) << 8 | v.Color[2];
    std::memcpy(out.Tex, v.St, sizeof(out.Tex));
    std::memcpy(out.Lightmap, v.Lightmap, sizeof(out.Lightmap));
    return out;
}

IDirect3DVertexBuffer9 *CreateMapVertexBuffer(IDirect3DDevice9 *device, const BspVertex *vertices,
                                              size_t count) {
    if (!device || count == 0 || count > std::numeric_limits<UINT>::max() / sizeof(BspVertex))
        return nullptr;
    const UINT bytes = static_cast<UINT>(count * sizeof(BspVertex));
    IDirect3DVertexBuffer9 *buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(bytes, 0, BSP_VERTEX_FVF, D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    void *data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(data, vertices, bytes);
    buffer->Unlock();
    return buffer;
}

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

IDirect3DTexture9 *CreateMapImageTexture(IDirect3DDevice9 *device, const CString &path) {
    if (!device)
        return nullptr;
    IDirect3DTexture9 *texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileExW(
        device, path.GetString(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture);
    if (FAILED(hr))
        return nullptr;
    return texture;
}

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
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface ||
        FAILED(surface->LockRect(&locked, nullptr, 0))) {
        if (surface)
            surface->Release();
        texture->Release();
        texture = nullptr;
        surface = nullptr;
        return false;
    }
    for (int y = 0; y < BSP_LIGHTMAP_SIZE; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) +
                                                 static_cast<size_t>(y) * locked.Pitch);
        const uint8_t *src = rgb + static_cast<size_t>(y) * BSP_LIGHTMAP_SIZE * 3;
        for (int x = 0; x < BSP_LIGHTMAP_SIZE; ++x, src += 3)
            row[x] = 0xFF000000u | static_cast<uint32_t>(src[0]) << 16 | static_cast<uint32_t>(src[1]) << 8 |
                     src[2];
    }
    surface->UnlockRect();
    D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR);
    return true;
}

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
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width != static_cast<UINT>(width) ||
        desc.Height != static_cast<UINT>(height) || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    pixels + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    texture->UnlockRect(0);
    // The lower levels repeat the image, so that it reads the same when drawn small.
    D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT);
    return texture;
}
