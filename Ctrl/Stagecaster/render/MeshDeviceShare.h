// The vertex buffers, index buffers and textures that the meshes of one model share on one
// device. The record holds a reference to each; every mesh that uses them holds references of
// its own in its lists, so the objects go with the last mesh and record that use them.
#pragma once

#include "DeviceObjectList.h"
#include "base/types.h"
#include "base/unknown.h"

#include <string>
#include <vector>

class CSR_MeshData;
struct IDirect3DDevice9;

struct MeshDeviceShare {
    MeshDeviceShare() = default;
    // Takes references to the device objects the mesh has made, and where its face groups and
    // objects found their buffers and textures.
    explicit MeshDeviceShare(const CSR_MeshData &mesh);
    ~MeshDeviceShare();
    MeshDeviceShare(const MeshDeviceShare &) = delete;
    MeshDeviceShare &operator=(const MeshDeviceShare &) = delete;

    // Gives a mesh of the same arrays (and no device objects yet) the shared objects.
    void AttachTo(CSR_MeshData &mesh) const;

    // Lists the meshes given the objects share until one changes its own.
    DeviceObjectList VertexBuffers;
    DeviceObjectList IndexBuffers;
    DeviceObjectList Textures;
    std::vector<INT> GroupIndexBuffers; // IndexBufferIndex of every face group, objects in order
    std::vector<INT> ObjectTextures;    // TextureIndex of every object
};

// Makes the mesh's vertex buffers, index buffers and textures (from `folder`) on the device,
// taking the ones an earlier mesh of the same model made there while they are in use.
void CreateMeshDeviceObjects(CSR_MeshData *mesh, IDirect3DDevice9 *device, const std::wstring &folder);
