// Bone animation pose and CPU skinning of a mesh's objects, with the small quaternion and matrix
// helpers that the pose and the object transform share.
#pragma once

#include "DeviceObjectList.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <memory>
#include <vector>

class CSR_MeshData;
class CSR_MeshObject;
class CSR_Skin;
class CSR_SkinBone;
struct IUnknown;

// Poses every animated object of the mesh at its clock, blends its vertices by the bone weights,
// recomputes its normals and writes positions and normals into its vertex buffer. Returns the
// key index of the first object's root bone, or -1 (also when the mesh has not been drawn yet).
INT SkinMesh(CSR_MeshData *mesh, DeviceObjectList &vertexBuffers);

// The key index for time t of the bone's track; t is snapped down to a multiple of the key
// period and wrapped past the last key in place. A track of fewer than two keys, or whose key
// period is 0, gives key 0.
DWORD KeyAtTime(const CSR_SkinBone *bone, DWORD &time);
// Poses the bone at time t (a copy is snapped): 1 when posed, 0 when the key is out of range.
INT PoseBone(CSR_SkinBone *bone, DWORD time);
// Poses the bone and, when that worked, its children, each with the same unsnapped t.
// `bone` is one of `skin`'s bones; its children are found there.
void PoseBoneTree(CSR_SkinBone *bone, DWORD time, CSR_Skin &skin);
// Adds the weighted vertices of the bone, one of the object's skin bones, to the mesh's scratch
// positions, then its children's.
void BlendBoneTree(CSR_SkinBone *bone, CSR_MeshObject *object, CSR_MeshData *mesh);
// Writes the scratch positions and the object's normals into vertex buffer `index`.
void WriteSkinnedVertices(size_t index, DeviceObjectList &vertexBuffers, CSR_MeshObject *object,
                          CSR_MeshData *mesh);
// The root offsets of every object from the children of its first bone at key k (nothing for k < 0).
void SetRootOffsets(CSR_MeshData *mesh, INT key);

// p x M with w = 1; the fourth column is ignored.
void TransformPoint(D3DXVECTOR3 *out, const D3DXMATRIX &m, const D3DXVECTOR3 &p);
// Spherical interpolation computed in double precision; q1 is negated when the dot is negative,
// and nearly equal quaternions are blended linearly.
void QuatSlerp(const D3DXQUATERNION &q0, const D3DXQUATERNION &q1, float t, D3DXQUATERNION *out);
// The rotation matrix of (x, y, z, w): the transpose of D3DX's quaternion matrix.
void QuatToMatrix(const D3DXQUATERNION &q, D3DXMATRIX *out);
