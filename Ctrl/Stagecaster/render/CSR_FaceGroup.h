// A run of faces of a mesh object drawn with one material.
#pragma once

#include "SharedArray.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <cstddef>
#include <type_traits>
#include <vector>

// One triangle: three corner indices into the object's vertex arrays, 16 bits each as in the
// model file and the index buffers (an object has at most 65,535 vertices). A plain record laid
// out as the file's, so that a group's faces are copied from it whole: MeshFace{} has corners 0.
struct MeshFace {
    WORD Corners[3];
};
static_assert(std::is_trivial_v<MeshFace> && sizeof(MeshFace) == 6, "MeshFace is the 6-byte file record");

class CSR_FaceGroup {
public:
    D3DXVECTOR3 BoundsMin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 BoundsMax{0.0f, 0.0f, 0.0f};
    INT IndexBufferIndex = 0; // position of the group's index buffer in the mesh's IndexBuffers
    INT DrawMaterialId = 0;
    INT MaterialId = 0;
    INT GroupId = -1;
    SharedArray<MeshFace> Faces; // shared like the vertex arrays
    // The unit normal of each face (FaceNormal), by face index, set by the normal computation;
    // a face past its end has the zero normal (empty after reading). Shared like the faces.
    SharedArray<D3DXVECTOR3> FaceNormals;

    D3DXVECTOR3 FaceNormalOf(size_t face) const {
        return face < FaceNormals.size() ? FaceNormals[face] : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
};
