#include "MeshDeviceShare.h"

#include "CSR_MeshData.h"
#include "MeshServices.h"
#include "MeshTemplate.h"
#include "TextureFileCache.h"

namespace {

// The list, sharing its elements, with one more reference taken to each object in it.
DeviceObjectList Referenced(const DeviceObjectList &list) {
    for (IUnknown *object : list)
        if (object)
            object->AddRef();
    return list;
}

void ReleaseAll(DeviceObjectList &list) {
    for (IUnknown *object : list)
        if (object)
            object->Release();
    list.clear();
}

DeviceObjectList ReferencedTextures(const DeviceObjectList &list) {
    for (IUnknown *texture : list)
        TextureFileCache::Shared().AddRef(texture);
    return list;
}

} // namespace

MeshDeviceShare::MeshDeviceShare(const CSR_MeshData &mesh)
    : VertexBuffers(Referenced(mesh.VertexBuffers)), IndexBuffers(Referenced(mesh.IndexBuffers)),
      Textures(ReferencedTextures(mesh.Textures)) {
    for (const auto &object : mesh.Objects) {
        ObjectTextures.push_back(object ? object->TextureIndex : -1);
        if (object)
            for (const auto &group : object->FaceGroups)
                GroupIndexBuffers.push_back(group.IndexBufferIndex);
    }
}

MeshDeviceShare::~MeshDeviceShare() {
    ReleaseAll(VertexBuffers);
    ReleaseAll(IndexBuffers);
    for (IUnknown *texture : Textures)
        TextureFileCache::Shared().Release(texture);
}

void MeshDeviceShare::AttachTo(CSR_MeshData &mesh) const {
    mesh.VertexBuffers = Referenced(VertexBuffers);
    mesh.IndexBuffers = Referenced(IndexBuffers);
    mesh.Textures = ReferencedTextures(Textures);
    size_t o = 0, g = 0;
    for (auto &object : mesh.Objects) {
        if (!object)
            continue;
        if (o < ObjectTextures.size())
            object->TextureIndex = ObjectTextures[o];
        ++o;
        // Written only where it differs: the groups stay shared with the model's other meshes.
        for (size_t k = 0; k < object->FaceGroups.size() && g < GroupIndexBuffers.size(); ++k, ++g)
            if (object->FaceGroups[k].IndexBufferIndex != GroupIndexBuffers[g])
                object->FaceGroups.Edit()[k].IndexBufferIndex = GroupIndexBuffers[g];
    }
}

void CreateMeshDeviceObjects(CSR_MeshData *mesh, IDirect3DDevice9 *device, const std::wstring &folder) {
    if (!mesh)
        return;
    // Only a mesh without device objects of its own takes shared ones, and only it can give its
    // new ones to later meshes.
    const bool fresh = device && mesh->Template && mesh->VertexBuffers.empty() && mesh->IndexBuffers.empty() &&
                       mesh->Textures.empty() && !mesh->DeviceShare;
    if (fresh)
        if (std::shared_ptr<MeshDeviceShare> share = mesh->Template->FindDeviceShare(*mesh, device, folder)) {
            share->AttachTo(*mesh);
            mesh->DeviceShare = std::move(share);
            return;
        }
    const HRESULT first = CreateMeshVertexBuffers(mesh, device, mesh->VertexBuffers);
    if (SUCCEEDED(first))
        CreateMeshIndexBuffers(mesh, device, mesh->IndexBuffers, static_cast<WORD>(first));
    LoadMeshTextures(mesh, device, mesh->Textures, folder);
    // What did not serve every object (a buffer that could not be made) is not handed on.
    if (fresh && SUCCEEDED(first) && mesh->VertexBuffers.size() == mesh->Objects.size())
        mesh->DeviceShare = mesh->Template->KeepDeviceShare(*mesh, device, folder);
}
