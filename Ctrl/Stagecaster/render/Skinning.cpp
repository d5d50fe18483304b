/*
 * Poses a mesh's bones from their keys and deforms its vertices on the CPU. For each object with
 * bones and a non-negative clock, SkinMesh has PoseBoneTree fill the BoneMatrix of the bones under
 * a root, then BlendBoneTree add the weighted vertices into mesh->SkinnedPositions, then
 * WriteSkinnedVertices copy them with the normals into the vertex buffer. Blending reads the
 * matrices, so posing must come first. The scratch array serves one object at a time and must be
 * zeroed before its blending starts. The key index found for the first object finally sets the
 * root offsets and CurrentFrame.
 */
#include "Skinning.h"

#include "CSR_MeshData.h"
#include "MeshDeviceShare.h"
#include "MeshServices.h"
#include "MeshVertex.h"
#include "d3d9/d3d9.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The bone at `index` of the skin, or null when the index is outside it.
CSR_SkinBone *BoneAt(CSR_Skin &skin, DWORD index) {
    return index < skin.size() ? &skin[index] : nullptr;
}

// The first ChildCount entries of the bone's child list.
std::span<const DWORD> ChildList(const CSR_Skin &skin, const CSR_SkinBone &bone) {
    const std::span<const DWORD> children = skin.ChildrenOf(bone);
    // ChildCount is stored apart from the list and may exceed it; first() needs a count within the
    // span.
    return children.first(std::min<size_t>(bone.ChildCount, children.size()));
}

// Bone trees read from a file may loop; a walk never goes deeper than the number of bones.
void PoseTree(CSR_SkinBone *bone, DWORD time, CSR_Skin &skin, size_t depth) {
    // A bone that cannot be posed ends its branch. No parent matrix is multiplied in: the tree
    // only decides which bones are visited, and each matrix comes from the bone's own keys.
    if (!PoseBone(bone, time) || depth > skin.size())
        return;
    for (DWORD c : ChildList(skin, *bone))
        if (CSR_SkinBone *child = BoneAt(skin, c))
            PoseTree(child, time, skin, depth + 1);
}

// Adds into `out` without normalising, so a vertex needs weights that sum to 1. One placed at x =
// 4 by a bone of weight 0.75 and at x = 8 by a bone of weight 0.25 ends at 3 + 2 = 5.
void BlendTree(CSR_SkinBone *bone, CSR_MeshObject *object, std::vector<D3DXVECTOR3> &out, size_t depth) {
    CSR_Skin &skin = object->SkinBones;
    const std::span<const SkinWeight> all = skin.WeightsOf(*bone);
    const std::span<const SkinWeight> weights = all.first(std::min<size_t>(bone->WeightCount, all.size()));
    const size_t vertices = std::min(out.size(), object->Positions.size());
    const D3DXMATRIX &inverse = bone->InverseBindMatrix;
    const D3DXMATRIX &pose = bone->BoneMatrix;
    for (const SkinWeight &w : weights) {
        if (w.Vertex >= vertices)
            continue; // a weight naming no vertex of the object
        D3DXVECTOR3 a, b;
        // The inverse bind matrix takes the rest position into the bone's space, and the pose
        // brings it back out; swapping the two steps would turn the vertex about the wrong origin.
        TransformPoint(&a, inverse, object->Positions[w.Vertex]);
        TransformPoint(&b, pose, a);
        D3DXVECTOR3 &p = out[w.Vertex];
        p.x += w.Weight * b.x;
        p.y += w.Weight * b.y;
        p.z += w.Weight * b.z;
    }
    if (depth > skin.size())
        return;
    for (DWORD c : ChildList(skin, *bone))
        if (CSR_SkinBone *child = BoneAt(skin, c))
            BlendTree(child, object, out, depth + 1);
}

} // namespace

void TransformPoint(D3DXVECTOR3 *out, const D3DXMATRIX &m, const D3DXVECTOR3 &p) {
    // The inputs are copied first, so `out` may be the same vector as `p`.
    const float x = p.x, y = p.y, z = p.z;
    out->x = m._11 * x + m._21 * y + m._31 * z + m._41;
    out->y = m._12 * x + m._22 * y + m._32 * z + m._42;
    out->z = m._13 * x + m._23 * y + m._33 * z + m._43;
}

void QuatSlerp(const D3DXQUATERNION &q0, const D3DXQUATERNION &q1, float t, D3DXQUATERNION *out) {
    double a[4] = {q0.x, q0.y, q0.z, q0.w};
    double b[4] = {q1.x, q1.y, q1.z, q1.w};
    double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation, so flipping one end takes the shorter way round. Written as
    // a negated test, it also takes a NaN dot.
    if (!(d >= 0.0)) {
        for (double &v : b)
            v = -v;
        d = -d;
    }
    double s0, s1;
    // Near d = 1 the sine tends to 0 and would be divided by. A dot rounded to just above 1 also
    // goes to the linear branch, so acos never sees it. At d = 0 and t = 0.5, theta is 90 degrees
    // and both factors are about 0.707.
    if (1.0 - d > 1e-6) {
        const double theta = std::acos(d);
        const double s = std::sin(theta);
        s0 = std::sin((1.0 - t) * theta) / s;
        s1 = std::sin(t * theta) / s;
    } else {
        s0 = 1.0 - t;
        s1 = t;
    }
    out->x = static_cast<float>(s0 * a[0] + s1 * b[0]);
    out->y = static_cast<float>(s0 * a[1] + s1 * b[1]);
    out->z = static_cast<float>(s0 * a[2] + s1 * b[2]);
    out->w = static_cast<float>(s0 * a[3] + s1 * b[3]);
}

void QuatToMatrix(const D3DXQUATERNION &q, D3DXMATRIX *out) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    *out = D3DXMATRIX(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w, 0,
                      2 * x * y + 2 * z * w, 1 - 2 * z * z - 2 * x * x, 2 * y * z - 2 * x * w, 0,
                      2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * y * y - 2 * x * x, 0, 0, 0, 0, 1);
}

// With keys at 0, 33, 66, 99 and 132 the period is 132 / 4 = 33. Time 70 snaps to 66 and gives 66
// * 3 / 99 = key 2; time 170 snaps to 165, wraps to 33 and gives key 1.
DWORD KeyAtTime(const CSR_SkinBone *bone, DWORD &t) {
    if (t == 0)
        return 0;
    const DWORD n = std::min<DWORD>(bone->KeyCount, static_cast<DWORD>(bone->Keys.size()));
    if (n < 2)
        return 0;
    const DWORD last = bone->Keys[n - 1].Time;
    const DWORD period = last / (n - 1);
    // Happens when the last time is smaller than n - 1; the next step divides by the period.
    if (period == 0)
        return 0;
    t = (t / period) * period;
    if (t > last)
        t %= last;
    // t < second also proves that second is not 0 before the division. The product is formed in 64
    // bits because time times key count can pass 32.
    const DWORD second = bone->Keys[n - 2].Time;
    if (t < second)
        return static_cast<DWORD>(static_cast<uint64_t>(t) * (n - 2) / second);
    // The last key is never returned here, so the caller has a following key to blend towards.
    return n - 2;
}

INT PoseBone(CSR_SkinBone *bone, DWORD t) {
    // t is snapped in place, and the fraction below uses the snapped value. In a track with keys
    // at 0, 33, 66, 99 and 132, time 140 becomes 132 with key 3, so f is 33 / 33 = 1 and the pose
    // is the last key's.
    const DWORD k = KeyAtTime(bone, t);
    // An empty track also gets key 0 from KeyAtTime, so this test is what rejects it.
    if (k >= bone->KeyCount || k >= bone->Keys.size())
        return 0;
    const BoneKey &k0 = bone->Keys[k];
    // A one-key track holds its only key.
    const BoneKey &k1 = k + 1 < bone->KeyCount && k + 1 < bone->Keys.size() ? bone->Keys[k + 1] : k0;
    const DWORD span = k1.Time - k0.Time;
    const float f = span ? static_cast<float>(t - k0.Time) / static_cast<float>(span) : 0.0f;
    const D3DXVECTOR3 translation = k0.Translation + f * (k1.Translation - k0.Translation);
    D3DXQUATERNION q;
    QuatSlerp(k0.Rotation, k1.Rotation, f, &q);
    D3DXMATRIX rotation, move;
    QuatToMatrix(q, &rotation);
    D3DXMatrixTranslation(&move, translation.x, translation.y, translation.z);
    // Vectors are rows here, so rotation times move rotates first and translates after.
    D3DXMatrixMultiply(&bone->BoneMatrix, &rotation, &move);
    return 1;
}

void PoseBoneTree(CSR_SkinBone *bone, DWORD time, CSR_Skin &skin) {
    PoseTree(bone, time, skin, 0);
}

void BlendBoneTree(CSR_SkinBone *bone, CSR_MeshObject *object, CSR_MeshData *mesh) {
    BlendTree(bone, object, mesh->SkinnedPositions, 0);
}

void WriteSkinnedVertices(size_t index, DeviceObjectList &vertexBuffers, CSR_MeshObject *object,
                          CSR_MeshData *mesh) {
    if (index >= vertexBuffers.size() || !vertexBuffers[index])
        return;
    auto *buffer = static_cast<IDirect3DVertexBuffer9 *>(vertexBuffers[index]);
    // A buffer shared with the other meshes of the model is not written: the posed mesh takes a
    // buffer of its own first.
    const MeshDeviceShare *share = mesh->DeviceShare.get();
    if (share && &vertexBuffers == &mesh->VertexBuffers && index < share->VertexBuffers.size() &&
        share->VertexBuffers[index] == vertexBuffers[index]) {
        IDirect3DDevice9 *device = nullptr;
        // GetDevice adds a reference to the device, given back once the new buffer has been
        // requested.
        if (FAILED(buffer->GetDevice(&device)) || !device)
            return;
        IDirect3DVertexBuffer9 *own = CreateObjectVertexBuffer(device, *object);
        device->Release();
        if (!own)
            return;
        buffer->Release();
        // The list is taken as the mesh's own first: the other meshes keep the shared buffer.
        vertexBuffers.Edit()[index] = own;
        buffer = own;
    }
    D3DVERTEXBUFFER_DESC desc{};
    if (FAILED(buffer->GetDesc(&desc)))
        return;
    void *data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data)
        return;
    // The smallest of the four sizes keeps the copy inside the locked buffer and both source
    // arrays.
    const size_t count = std::min({static_cast<size_t>(desc.Size / MESH_VERTEX_STRIDE),
                                   static_cast<size_t>(object->VertexCount), mesh->SkinnedPositions.size(),
                                   object->Normals.size()});
    auto *bytes = static_cast<uint8_t *>(data);
    for (size_t v = 0; v < count; ++v) {
        uint8_t *vertex = bytes + v * MESH_VERTEX_STRIDE;
        // Only the first 24 bytes of a vertex, position then normal, are replaced; the rest of the
        // stride keeps its contents.
        std::memcpy(vertex, &mesh->SkinnedPositions[v], 12);
        std::memcpy(vertex + 12, &object->Normals[v], 12);
    }
    buffer->Unlock();
}

void SetRootOffsets(CSR_MeshData *mesh, INT key) {
    if (!mesh || key < 0)
        return;
    for (auto &object : mesh->Objects)
        for (const CSR_SkinBone &bone : std::as_const(object->SkinBones)) {
            // Picks bones whose parent is bone 0, not the roots, which have parent -1. If several
            // qualify, the last one's offsets stay.
            if (bone.Parent != 0 || static_cast<size_t>(key) >= bone.Keys.size())
                continue;
            object->RootStartOffset = bone.Keys[0].Translation;
            object->RootOffset = bone.Keys[key].Translation;
        }
}

INT SkinMesh(CSR_MeshData *mesh, DeviceObjectList &vertexBuffers) {
    if (!mesh || !mesh->ViewMatrix)
        return -1;
    INT result = -1;
    for (size_t i = 0; i < mesh->Objects.size(); ++i) {
        CSR_MeshObject *object = mesh->Objects[i].get();
        // A negative clock must be skipped before the cast to DWORD, where -1 would become
        // 4294967295.
        if (object->SkinBones.empty() || object->BoneFrameTime < 0)
            continue;
        // The scratch array keeps its capacity between frames: no allocation once warm.
        mesh->SkinnedPositions.assign(object->VertexCount, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        bool allAnimated = true;
        const DWORD time = static_cast<DWORD>(object->BoneFrameTime);
        for (CSR_SkinBone &owned : object->SkinBones) {
            CSR_SkinBone *bone = &owned;
            // One bone without keys keeps the whole object's buffer from being written, though its
            // keyed roots are still posed and can still set the result.
            if (bone->Keys.empty()) {
                allAnimated = false;
                continue;
            }
            if (bone->Parent != -1)
                continue;
            PoseBoneTree(bone, time, object->SkinBones);
            BlendBoneTree(bone, object, mesh);
            if (i == 0) {
                // KeyAtTime changes its argument, and the other roots need the unsnapped time.
                DWORD copy = time;
                result = static_cast<INT>(KeyAtTime(bone, copy));
            }
        }
        if (allAnimated) {
            mesh->ClearNormals(i);
            mesh->ComputeSkinnedNormals(i);
            WriteSkinnedVertices(i, vertexBuffers, object, mesh);
        }
        mesh->SkinnedPositions.clear();
    }
    SetRootOffsets(mesh, result);
    mesh->CurrentFrame = result;
    return result;
}
