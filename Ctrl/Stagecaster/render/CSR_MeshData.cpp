#include "CSR_MeshData.h"

#include "MeshTemplate.h"
#include "TextureFileCache.h"

#include <cmath>

CSR_MeshData::CSR_MeshData() = default;

CSR_MeshData::~CSR_MeshData() {
    ReleaseDeviceObjects();
}

namespace {

void ReleaseAll(DeviceObjectList &list) {
    for (IUnknown *item : list)
        if (item)
            item->Release();
    list.clear();
}

void Normalise(D3DXVECTOR3 &v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length != 0.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
}

} // namespace

void CSR_MeshData::ReleaseDeviceObjects() {
    ReleaseAll(VertexBuffers);
    ReleaseAll(IndexBuffers);
    // Textures loaded from files are counted by their cache, which lets one go with its last user.
    for (IUnknown *texture : Textures)
        TextureFileCache::Shared().Release(texture);
    Textures.clear();
    DeviceShare.reset();
}

std::unique_ptr<CSR_MeshData> CSR_MeshData::CopySharingArrays() const {
    auto copy = std::make_unique<CSR_MeshData>();
    copy->CurrentFrame = CurrentFrame;
    copy->Cameras = Cameras;
    copy->Lights = Lights;
    copy->Materials = Materials;
    copy->Objects.reserve(Objects.size());
    for (const auto &object : Objects)
        copy->Objects.push_back(object ? std::make_unique<CSR_MeshObject>(*object) : nullptr);
    copy->DrawOrder = DrawOrder;
    copy->LightCount = LightCount;
    copy->CameraCount = CameraCount;
    copy->Centre = Centre;
    copy->Template = Template;
    return copy;
}

D3DXVECTOR3 FaceNormal(const D3DXVECTOR3 &p0, const D3DXVECTOR3 &p1, const D3DXVECTOR3 &p2) {
    D3DXVECTOR3 u{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    D3DXVECTOR3 v{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    D3DXVECTOR3 n{v.y * u.z - v.z * u.y, v.z * u.x - v.x * u.z, v.x * u.y - v.y * u.x};
    Normalise(n);
    return n;
}

void CSR_MeshData::ComputeNormals() {
    // A mesh made from a model file takes the normals its model computed once for every mesh
    // of that file; one whose arrays have changed since computes its own.
    if (Template && Template->ShareComputedNormals(*this))
        return;
    for (size_t i = 0; i < Objects.size(); ++i) {
        ClearNormals(i);
        ComputeObjectNormals(i);
    }
}

void CSR_MeshData::ClearNormals(size_t object) {
    if (object >= Objects.size())
        return;
    for (D3DXVECTOR3 &n : Objects[object]->Normals.Edit())
        n = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void CSR_MeshData::ComputeObjectNormals(size_t object) {
    if (object >= Objects.size())
        return;
    AccumulateNormals(*Objects[object], Objects[object]->Positions);
}

void CSR_MeshData::ComputeSkinnedNormals(size_t object) {
    if (object >= Objects.size())
        return;
    AccumulateNormals(*Objects[object], SkinnedPositions);
}

void CSR_MeshData::AccumulateNormals(CSR_MeshObject &object, std::span<const D3DXVECTOR3> positions) {
    const auto normals = object.Normals.Edit();
    for (CSR_FaceGroup &group : object.FaceGroups.Edit()) {
        // A face whose corners lie outside the arrays (data changed after reading) is skipped
        // rather than read out of bounds.
        auto inside = [&](const MeshFace &f) {
            for (DWORD c : f.Corners)
                if (c >= positions.size() || c >= normals.size())
                    return false;
            return true;
        };
        const SharedArray<MeshFace> &faces = group.Faces;
        // A face skipped keeps the normal it had (zero when it never had one).
        auto faceNormals = group.FaceNormals.Edit();
        faceNormals.resize(faces.size(), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        for (size_t k = 0; k < faces.size(); ++k) {
            const MeshFace &f = faces[k];
            if (inside(f))
                faceNormals[k] =
                    FaceNormal(positions[f.Corners[0]], positions[f.Corners[1]], positions[f.Corners[2]]);
        }
        for (size_t k = 0; k < faces.size(); ++k) {
            const MeshFace &f = faces[k];
            if (!inside(f))
                continue;
            const D3DXVECTOR3 &n = faceNormals[k];
            for (DWORD c : f.Corners) {
                normals[c].x += n.x;
                normals[c].y += n.y;
                normals[c].z += n.z;
            }
        }
    }
    for (D3DXVECTOR3 &n : normals)
        Normalise(n);
}
