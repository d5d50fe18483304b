// One model file as read, shared by every mesh made from it: the meshes share its vertex, face
// and weight arrays (each changes only a copy of its own), the normals computed from them once,
// and, per device, the vertex buffers, index buffers and textures made from them. It lives as
// long as a mesh made from it does.
#pragma once

#include "d3d9/d3d9.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class CSR_MeshData;
struct MeshDeviceShare;

class MeshTemplate {
public:
    // The model of the .cha file at `path` (backslash separated): the one already read while
    // the file is unchanged (same size and modification time) and a mesh made from it lives, or
    // the file read now. Null when the file is missing or unreadable (a message box names a file
    // whose contents are bad, once per attempt).
    static std::shared_ptr<MeshTemplate> Find(const std::wstring &path);
    // Model files read since the program started.
    static uint64_t FilesRead();

    explicit MeshTemplate(std::unique_ptr<CSR_MeshData> model);
    ~MeshTemplate();
    MeshTemplate(const MeshTemplate &) = delete;
    MeshTemplate &operator=(const MeshTemplate &) = delete;

    // A new mesh of this model, every object's DrawKind set to `drawKind`; the caller owns it.
    static CSR_MeshData *NewMesh(const std::shared_ptr<const MeshTemplate> &model, int drawKind);

    // Gives the mesh the normals computed from the model's positions, shared with every mesh of
    // the model; false (nothing changed) when the mesh's arrays are no longer the model's.
    bool ShareComputedNormals(CSR_MeshData &mesh) const;

    // The device objects made for an earlier mesh with the same arrays on `device`, textures
    // from `folder`, while a mesh still holds them; null otherwise.
    std::shared_ptr<MeshDeviceShare> FindDeviceShare(const CSR_MeshData &mesh, IDirect3DDevice9 *device,
                                                     const std::wstring &folder) const;
    // Keeps the device objects the mesh has just made as the ones that later meshes with the same
    // arrays share; null (nothing kept) when the mesh's arrays are no longer the model's.
    std::shared_ptr<MeshDeviceShare> KeepDeviceShare(const CSR_MeshData &mesh, IDirect3DDevice9 *device,
                                                     const std::wstring &folder) const;

private:
    enum class Normals { None, AsRead, Computed };
    Normals NormalsOf(const CSR_MeshData &mesh) const;
    void ComputeNormalsOnce() const;

    std::unique_ptr<CSR_MeshData> model_;            // as read
    mutable std::unique_ptr<CSR_MeshData> computed_; // the model with its normals computed
    using ShareKey = std::tuple<IDirect3DDevice9 *, bool, std::wstring>;
    // Found by a key that refers to the folder, without a copy of it.
    mutable std::map<ShareKey, std::weak_ptr<MeshDeviceShare>, std::less<>> shares_;
};
