// One loaded mesh model: cameras, lights, materials and mesh objects, plus the device
// resources the renderer makes for it.
#pragma once

#include "CSR_Camera.h"
#include "CSR_Light.h"
#include "CSR_Material.h"
#include "CSR_MeshObject.h"
#include "DeviceObjectList.h"
#include "SharedArray.h"
#include "base/types.h"
#include "base/unknown.h"
#include "d3dx/d3dx9math.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

struct BoneAnimationSet;
class MeshTemplate;
struct MeshDeviceShare;

class CSR_MeshData {
public:
    CSR_MeshData();
    virtual ~CSR_MeshData();
    CSR_MeshData(const CSR_MeshData &) = delete;
    CSR_MeshData &operator=(const CSR_MeshData &) = delete;

    // Gives the first object the set's bone tracks and root track, scaled to its skeleton, and
    // restarts its clock: 1, or 0 (nothing changed) for a null mesh, a first object without
    // skin bones, or a set whose bone count differs from the object's.
    static INT AttachBoneAnimation(CSR_MeshData *mesh, const BoneAnimationSet *set);

    // Releases every vertex buffer, index buffer and texture and empties the three lists.
    void ReleaseDeviceObjects();
    // A mesh like this one that shares its materials, and whose vertex, face and weight arrays
    // share this one's until either changes them; without device objects, view matrix or
    // scratch positions.
    std::unique_ptr<CSR_MeshData> CopySharingArrays() const;

    // Recomputes the vertex normals of every object from its positions.
    void ComputeNormals();
    // Sets every normal of the object at `object` to zero.
    void ClearNormals(size_t object);
    // Adds the unit normal of each face to its corners and normalises the sums.
    void ComputeObjectNormals(size_t object);
    // The same on SkinnedPositions, the scratch positions of a skinning pass.
    void ComputeSkinnedNormals(size_t object);

    std::unique_ptr<D3DXMATRIX> ViewMatrix; // the view of the last draw
    // The map matrix the last draw applied after each object's placed view (an item drawn on a
    // map); empty when it was drawn without one.
    std::optional<D3DXMATRIX> DrawnMapMatrix;
    // Device objects, each holding one reference, kept through their reference-counted root
    // (the renderer that makes them casts them back to their interfaces). Entries may be null.
    DeviceObjectList VertexBuffers; // one per object, in object order
    DeviceObjectList IndexBuffers;  // by face group IndexBufferIndex
    DeviceObjectList Textures;      // one per material, then object textures
    INT CurrentFrame = -1;
    // As read; shared by the meshes of one model file until one changes them.
    SharedList<CSR_Camera> Cameras;
    SharedArray<CSR_Light> Lights;
    // Not changed once read: the meshes made from one model file share them and their list.
    SharedList<std::shared_ptr<const CSR_Material>> Materials;
    std::vector<std::unique_ptr<CSR_MeshObject>> Objects;
    SharedArray<WORD> DrawOrder; // object indices, in the order they are drawn; shared like the vertex arrays
    DWORD LightCount = 0;
    DWORD CameraCount = 0;
    std::vector<D3DXVECTOR3> SkinnedPositions; // filled only during a skinning pass
    D3DXVECTOR3 Centre{0.0f, 0.0f, 0.0f};
    // The model file the mesh was made from, kept while the mesh lives; null for a mesh built
    // otherwise.
    std::shared_ptr<const MeshTemplate> Template;
    // The device objects the mesh shares with the other meshes of its model on one device (its
    // lists hold references of their own to them); null when they are the mesh's own.
    std::shared_ptr<MeshDeviceShare> DeviceShare;

private:
    void AccumulateNormals(CSR_MeshObject &object, std::span<const D3DXVECTOR3> positions);
};

// The unit normal of the face P0 P1 P2: (P2 - P1) x (P0 - P1), left zero when its length is 0.
D3DXVECTOR3 FaceNormal(const D3DXVECTOR3 &p0, const D3DXVECTOR3 &p1, const D3DXVECTOR3 &p2);
