// Mesh-level services between the loaded model data and the draws: the bone-animation attach,
// the per-draw object transform, the vertex and index buffers and textures of a mesh, and the
// device helpers that set a mesh material and bind a face group's textures.
#pragma once

#include "DeviceObjectList.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <string>
#include <vector>

class CSR_CharacterRender;
class CSR_MeshData;
class CSR_MeshObject;
struct BoneAnimationSet;
struct IDirect3DDevice9;
struct IDirect3DTexture9;
struct IDirect3DVertexBuffer9;
struct IUnknown;
struct D3DMATERIAL9;

// The largest vertex count a mesh object may have: its indices are 16 bits wide.
constexpr DWORD kMaxMeshObjectVertices = 65535;

// Rescales the set's parented bone translations to the object's skeleton (the ratio of the
// summed bone lengths; 1 when the animation's bones have no length).
void ScaleBoneTracks(CSR_MeshObject *object, const BoneAnimationSet *set);

// Places the object for one draw and keeps the result in its ObjectMatrix; `view` becomes
// view x ObjectMatrix. The renderer is given only in the shadow pass. Returns the index of the
// object-animation key in force, or -1.
INT ComputeObjectMatrix(CSR_CharacterRender *render, D3DXMATRIX *view, CSR_MeshObject *object);

// The object's managed write-only vertex buffer filled from its arrays, or null when it cannot
// be made (also for an object too large for 16-bit indices).
IDirect3DVertexBuffer9 *CreateObjectVertexBuffer(IDirect3DDevice9 *device, const CSR_MeshObject &object);
// One managed write-only vertex buffer per object that has none yet, appended to the list.
// Returns the position of the first object served, or E_FAIL.
HRESULT CreateMeshVertexBuffers(CSR_MeshData *mesh, IDirect3DDevice9 *device, DeviceObjectList &list);
// One 16-bit index buffer per face group of the objects from `first` on. 0 or E_FAIL.
HRESULT CreateMeshIndexBuffers(CSR_MeshData *mesh, IDirect3DDevice9 *device, DeviceObjectList &list,
                               WORD first);
// One texture entry per material, then one per object that names a texture file; an entry is
// null when its file is missing, cannot be loaded or names a place outside the folder.
void LoadMeshTextures(CSR_MeshData *mesh, IDirect3DDevice9 *device, DeviceObjectList &list,
                      const std::wstring &folder);
// The texture of a material that names two files: the first file's colours with the second
// file's brightness as alpha, at the first file's size. A negative code when either file
// cannot be read.
HRESULT LoadTwoFileTexture(IDirect3DTexture9 **out, IDirect3DDevice9 *device, const std::wstring &first,
                           const std::wstring &second);
// One texture file in its own format.
HRESULT LoadTextureFile(IDirect3DDevice9 *device, const std::wstring &path, IDirect3DTexture9 **out);
// Converts material `index` of the mesh with `alpha` (the material's opacity when negative) and
// sets it on the device; all zero and nothing set when there is no such material.
D3DMATERIAL9 *SetMeshMaterial(D3DMATERIAL9 *out, const CSR_MeshData *mesh, IDirect3DDevice9 *device,
                              INT index, float alpha);
// Binds a face group's texture (entry `position`), the ramp on stage 2 and the fallback elsewhere.
void SetMeshTextures(IDirect3DDevice9 *device, const DeviceObjectList &list, IDirect3DTexture9 *ramp,
                     IDirect3DTexture9 *fallback, INT position);
// Unbinds and disables the texture stages.
void ClearMeshTextureStages(IDirect3DDevice9 *device);
// The x, y and z of (point, 1) x matrix, without division by w.
D3DXVECTOR3 TransformPosition(const D3DXVECTOR3 &point, const D3DXMATRIX &matrix);
