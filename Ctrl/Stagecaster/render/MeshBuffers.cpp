// The vertex and index buffers of a mesh.
#include "CSR_MeshData.h"
#include "MeshServices.h"
#include "MeshVertex.h"
#include "d3d9/d3d9.h"

#include <algorithm>
#include <cstring>

// Builds the Direct3D 9 buffers of a mesh from its arrays, one vertex buffer per object and one
// 16-bit index buffer per face group. CreateMeshVertexBuffers begins at the length of the list it
// is given and returns that position; passing it to CreateMeshIndexBuffers makes both serve the
// same objects. Each appended buffer carries the reference from its creation, so whoever drops the
// list must release its entries. IndexBufferIndex in a face group tells where its buffer stands in
// the index list.
IDirect3DVertexBuffer9 *CreateObjectVertexBuffer(IDirect3DDevice9 *device, const CSR_MeshObject &object) {
    // 16-bit indices address no more vertices than this.
    if (!device || object.VertexCount > kMaxMeshObjectVertices)
        return nullptr;
    IDirect3DVertexBuffer9 *buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(object.VertexCount * MESH_VERTEX_STRIDE, D3DUSAGE_WRITEONLY,
                                          MESH_VERTEX_FVF, D3DPOOL_MANAGED, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    void *data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        // The caller gets only null, so the buffer must be released here or it would leak.
        buffer->Release();
        return nullptr;
    }
    auto *vertices = static_cast<MeshVertex *>(data);
    const bool hasUVs = !object.UVs.empty();
    const bool hasUVs2 = !object.UVs2.empty();
    for (size_t v = 0; v < object.VertexCount; ++v) {
        MeshVertex &out = vertices[v];
        if (v < object.Positions.size())
            std::memcpy(out.Position, &object.Positions[v], sizeof out.Position);
        if (v < object.Normals.size())
            std::memcpy(out.Normal, &object.Normals[v], sizeof out.Normal);
        if (hasUVs && v < object.UVs.size()) {
            std::memcpy(out.Tex[0], &object.UVs[v], sizeof out.Tex[0]);
            // The second coordinate set falls back to the first, vertex by vertex, when UVs2 is
            // empty or shorter than UVs.
            const D3DXVECTOR2 &second = hasUVs2 && v < object.UVs2.size() ? object.UVs2[v] : object.UVs[v];
            std::memcpy(out.Tex[1], &second, sizeof out.Tex[1]);
        }
    }
    buffer->Unlock();
    return buffer;
}

HRESULT CreateMeshVertexBuffers(CSR_MeshData *mesh, IDirect3DDevice9 *device, DeviceObjectList &list) {
    const size_t first = list.size();
    if (!mesh || !device)
        return E_FAIL;
    // Stops at the first object that fails, so no object is skipped and, in a list started empty,
    // entry i belongs to object i.
    for (size_t i = first; i < mesh->Objects.size(); ++i) {
        IDirect3DVertexBuffer9 *buffer = CreateObjectVertexBuffer(device, *mesh->Objects[i]);
        if (!buffer)
            return E_FAIL;
        list.push_back(buffer);
    }
    // A position is zero or positive, so it passes SUCCEEDED, while E_FAIL is negative.
    return static_cast<HRESULT>(first);
}

HRESULT CreateMeshIndexBuffers(CSR_MeshData *mesh, IDirect3DDevice9 *device, DeviceObjectList &list,
                               WORD first) {
    if (!mesh || !device)
        return E_FAIL;
    // Numbering goes on after the groups of the objects before `first`: with first = 2 and objects
    // of 3 and 1 groups, the next group gets 4.
    INT n = 0;
    for (size_t i = 0; i < first && i < mesh->Objects.size(); ++i)
        n += static_cast<INT>(mesh->Objects[i]->FaceGroups.size());
    for (size_t i = first; i < mesh->Objects.size(); ++i) {
        CSR_MeshObject &object = *mesh->Objects[i];
        for (size_t g = 0; g < object.FaceGroups.size(); ++g) {
            const CSR_FaceGroup &group = object.FaceGroups[g];
            // Three corners of two bytes each: 12 faces take 72 bytes.
            const UINT bytes = static_cast<UINT>(group.Faces.size() * 6);
            IDirect3DIndexBuffer9 *buffer = nullptr;
            // The default pool, unlike the managed vertex buffers, is not restored by the runtime:
            // these buffers must be released before the device can be reset.
            if (FAILED(
                    device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &buffer, nullptr)) ||
                !buffer)
                continue;
            void *data = nullptr;
            if (FAILED(buffer->Lock(0, bytes, &data, 0)) || !data) {
                buffer->Release();
                return E_FAIL;
            }
            // A face is its three 16-bit corners: the faces are the index list as they are.
            if (bytes != 0)
                std::memcpy(data, group.Faces.data(), bytes);
            if (FAILED(buffer->Unlock())) {
                buffer->Release();
                return E_FAIL;
            }
            // Written only when it differs: the groups stay shared with the model's other meshes.
            if (group.IndexBufferIndex != n)
                object.FaceGroups.Edit()[g].IndexBufferIndex = n;
            ++n;
            list.push_back(buffer);
        }
    }
    return 0;
}
