// One object of a mesh: its vertices, face groups, skin, placements and animation state.
#pragma once

#include "CSR_FaceGroup.h"
#include "CSR_SkinBone.h"
#include "SharedArray.h"
#include "SharedValue.h"
#include "TransformKey.h"
#include "base/cstring.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <memory>
#include <vector>

class CSR_MeshObject {
public:
    CSR_MeshObject() = default;
    // A copy whose vertex, face and weight arrays and face groups share the original's until
    // either changes them; its skin bones, child lists and object matrix are copies of its own.
    CSR_MeshObject(const CSR_MeshObject &other);
    CSR_MeshObject &operator=(const CSR_MeshObject &) = delete;

    // As read; shared by the meshes made from one model file until one changes it.
    SharedValue<CString> Name;
    INT Visible = 1;  // 0: not drawn
    INT DrawKind = 1; // 0 background mesh, 1 item mesh
    INT CurrentObjKey = -1;
    D3DXVECTOR3 BoundsCentre{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 NodePosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 RootStartOffset{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 RootOffset{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 DrawnPosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 MapPosition{0.0f, 0.0f, 0.0f}; // foot point in map space, base of the ground search
    D3DXVECTOR3 BoundsMin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 BoundsMax{0.0f, 0.0f, 0.0f};
    TransformKey Placement;
    TransformKey BasePlacement;
    TransformKey PreviousPlacement;
    TransformKey SavedPlacement;
    DWORD VertexCount = 0;
    INT TextureIndex = -1;
    // The vertex arrays, shared by the meshes made from one model file until one changes them.
    SharedArray<D3DXVECTOR3> Positions;
    SharedArray<D3DXVECTOR3> Normals;
    SharedArray<D3DXVECTOR2> UVs;
    SharedArray<D3DXVECTOR2> UVs2; // empty when the object has no second set
    SharedValue<CString> TextureFile; // shared like the name
    // From the attached bone animation; shared by copies until one changes it.
    SharedArray<D3DXVECTOR3> RootTrack;
    std::unique_ptr<D3DXMATRIX> ObjectMatrix; // made by the first object transform
    CSR_Skin SkinBones;
    // As read; shared by the meshes made from one model file until one changes them.
    SharedList<CSR_FaceGroup> FaceGroups;
    FLOAT BoneTime = 0.0f;
    INT BoneFrameTime = -1; // -1 while the bone animation is stopped
    DWORD BoneLastKeyTime = 0;
    WORD ObjKeyCount = 0;
    // The small fields together, where they take no room of their own for alignment.
    WORD Mode = 0;
    BYTE HasUV = 0;
    SharedArray<TransformKey> ObjKeys; // the object animation; shared by copies until one changes it
};
