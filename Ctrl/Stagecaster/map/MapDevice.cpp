#include "MapDevice.h"

#include <d3d9/d3d9.h>

#include <cstring>
#include <limits>

static_assert(BSP_VERTEX_FVF == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX5));

BspVertex ToBspVertex(const BspDrawVert& v) {
    BspVertex out{};
    std::memcpy(out.Position, v.Xyz, sizeof(out.Position));
    std::memcpy(out.Normal, v.Normal, sizeof(out.Normal));
    out.Color = static_cast<uint32_t>(v.Color[3]) << 24 | static_cast<uint32_t>(v.Color[0]) << 16 |
                static_cast<uint32_t>(v.Color[1]) << 8 | v.Color[2];
    std::memcpy(out.Tex, v.St, sizeof(out.Tex));
    std::memcpy(out.Lightmap, v.Lightmap, sizeof(out.Lightmap));
    return out;
}

IDirect3DVertexBuffer9* CreateMapVertexBuffer(IDirect3DDevice9* device, const BspVertex* vertices, size_t count) {
    if (!device || count == 0 || count > std::numeric_limits<UINT>::max() / sizeof(BspVertex))
        return nullptr;
    const UINT bytes = static_cast<UINT>(count * sizeof(BspVertex));
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(bytes, 0, BSP_VERTEX_FVF, D3DPOOL_DEFAULT, &buffer, nullptr)) || !buffer)
        return nullptr;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(data, vertices, bytes);
    buffer->Unlock();
    return buffer;
}

IDirect3DIndexBuffer9* CreateMapIndexBuffer(IDirect3DDevice9* device, const int32_t* indexes, size_t count) {
    if (!device || count == 0 || count > std::numeric_limits<UINT>::max() / sizeof(int32_t))
        return nullptr;
    const UINT bytes = static_cast<UINT>(count * sizeof(int32_t));
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (FAILED(device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &buffer, nullptr)) || !buffer)
        return nullptr;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(data, indexes, bytes);
    buffer->Unlock();
    return buffer;
}

void ReleaseMapBuffer(IDirect3DVertexBuffer9*& buffer) {
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

void ReleaseMapBuffer(IDirect3DIndexBuffer9*& buffer) {
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}
