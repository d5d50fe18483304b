#include "MeshTemplate.h"
#include "AssetLoading.h"

#include "CSR_MeshData.h"
#include "MeshDeviceShare.h"
#include "ModelFileCache.h"
#include "ModelFileReader.h"
#include "base/format.h"
#include "base/path.h"
#include "win/window.h"

#include <unordered_map>

namespace {

struct Known {
    sc::FileStamp stamp;
    std::weak_ptr<MeshTemplate> model;
};

// The models in use, by resolved path. An entry whose model went with its last mesh is dropped
// when its path is looked up again, or when the table has doubled since the last sweep.
struct ModelTable {
    std::unordered_map<std::string, Known> entries;
    size_t sweepAt = 64;
    uint64_t filesRead = 0;
    uint64_t changes = 0; // entries kept or dropped
    // The path of the last look-up that found or kept its model, within the call of the host
    // whose kept answers (resolved path and stamp) led to it: the same path in the same call
    // finds the same entry while no entry has changed and its model lives.
    std::wstring lastPath;
    uint64_t lastGeneration = 0, lastChanges = 0;
    std::weak_ptr<MeshTemplate> lastModel;

    void Sweep() {
        if (entries.size() < sweepAt)
            return;
        ++changes;
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.model.expired() ? entries.erase(it) : std::next(it);
        sweepAt = std::max<size_t>(64, entries.size() * 2);
    }
};

ModelTable &Models() {
    static ModelTable table;
    return table;
}

// The arrays of two objects are the very same ones (not equal copies), the normals aside.
bool SameGeometry(const CSR_MeshObject &a, const CSR_MeshObject &b) {
    if (!a.Positions.SameAs(b.Positions) || !a.UVs.SameAs(b.UVs) || !a.UVs2.SameAs(b.UVs2) ||
        a.VertexCount != b.VertexCount || a.FaceGroups.size() != b.FaceGroups.size() ||
        a.TextureFile != b.TextureFile)
        return false;
    return true;
}

// The normals, faces and face normals of the object are those of `b`.
bool SameNormals(const CSR_MeshObject &a, const CSR_MeshObject &b) {
    if (!a.Normals.SameAs(b.Normals))
        return false;
    for (size_t g = 0; g < a.FaceGroups.size(); ++g)
        if (!a.FaceGroups[g].Faces.SameAs(b.FaceGroups[g].Faces) ||
            !a.FaceGroups[g].FaceNormals.SameAs(b.FaceGroups[g].FaceNormals))
            return false;
    return true;
}

} // namespace

MeshTemplate::MeshTemplate(std::unique_ptr<CSR_MeshData> model) : model_(std::move(model)) {
    // The groups are numbered as their index buffers are made, so that meshes given those
    // buffers keep the model's groups rather than copies of their own.
    INT n = 0;
    if (model_)
        for (auto &object : model_->Objects)
            if (object)
                for (CSR_FaceGroup &group : object->FaceGroups.Edit())
                    group.IndexBufferIndex = n++;
}

MeshTemplate::~MeshTemplate() = default;

uint64_t MeshTemplate::FilesRead() {
    return Models().filesRead;
}

std::shared_ptr<MeshTemplate> MeshTemplate::Find(const std::wstring &path) {
    if (path.empty())
        return nullptr;
    ModelTable &table = Models();
    const bool kept = sc::KeptPathAnswers::Active();
    if (kept && table.lastGeneration == sc::KeptPathAnswers::Generation() && table.lastChanges == table.changes &&
        path == table.lastPath)
        if (std::shared_ptr<MeshTemplate> model = table.lastModel.lock())
            return model;
    auto remember = [&](const std::shared_ptr<MeshTemplate> &model) {
        if (!kept)
            return;
        table.lastPath = path;
        table.lastGeneration = sc::KeptPathAnswers::Generation();
        table.lastChanges = table.changes;
        table.lastModel = model;
    };
    // Every item of a model asks for it: within one call of the host, the resolved path and the
    // file's stamp are asked of the file system once.
    std::string native;
    sc::KeptResolvePath(path, native);
    sc::FileStamp stamp;
    if (!sc::KeptFileStamp(path, stamp)) {
        const std::wstring why = WhyNotAFile(path);
        ReportRefusedFile(L"mesh", path, why.empty() ? L"the file cannot be read" : why);
        return nullptr;
    }
    auto it = table.entries.find(native);
    if (it != table.entries.end()) {
        if (it->second.stamp == stamp)
            if (std::shared_ptr<MeshTemplate> model = it->second.model.lock()) {
                remember(model);
                return model;
            }
        table.entries.erase(it);
        ++table.changes;
    }
    std::shared_ptr<const std::vector<uint8_t>> bytes = ModelFileCache::Shared().Read(path);
    if (!bytes) {
        ReportRefusedFile(L"mesh", path, L"the file cannot be read");
        return nullptr;
    }
    ++table.filesRead;
    auto mesh = std::make_unique<CSR_MeshData>();
    ModelFileReader reader;
    reader.Attach(bytes->data(), bytes->size());
    if (ReadChaContents(mesh.get(), &reader) != 1) {
        // Every refused file is told, also one the reader gave no particular reason for (a file
        // cut short, another format, damaged data).
        ReportRefusedFile(L"mesh", path,
                          reader.Error.empty() ? L"the file is cut short, damaged or no CHA mesh"
                                               : reader.Error);
        return nullptr;
    }
    auto model = std::make_shared<MeshTemplate>(std::move(mesh));
    // A file that changed while it was read is used once but not kept.
    sc::FileStamp after;
    if (sc::FileStampOf(native, after) && after == stamp && bytes->size() == stamp.size) {
        table.Sweep();
        table.entries[native] = Known{stamp, model};
        ++table.changes;
        remember(model);
    }
    return model;
}

CSR_MeshData *MeshTemplate::NewMesh(const std::shared_ptr<const MeshTemplate> &model, int drawKind) {
    if (!model)
        return nullptr;
    std::unique_ptr<CSR_MeshData> mesh = model->model_->CopySharingArrays();
    mesh->Template = model;
    for (auto &object : mesh->Objects)
        if (object)
            object->DrawKind = drawKind;
    return mesh.release();
}

MeshTemplate::Normals MeshTemplate::NormalsOf(const CSR_MeshData &mesh) const {
    const auto &objects = mesh.Objects;
    if (objects.size() != model_->Objects.size() || mesh.Materials.size() != model_->Materials.size())
        return Normals::None;
    // The textures follow the materials' file names.
    for (size_t m = 0; m < mesh.Materials.size(); ++m) {
        const CSR_Material *a = mesh.Materials[m].get();
        const CSR_Material *b = model_->Materials[m].get();
        if (!a || !b || (a != b && (a->TextureName != b->TextureName || a->TextureName2 != b->TextureName2)))
            return Normals::None;
    }
    bool asRead = true, computed = computed_ != nullptr;
    for (size_t i = 0; i < objects.size(); ++i) {
        const CSR_MeshObject *object = objects[i].get();
        const CSR_MeshObject *read = model_->Objects[i].get();
        if (!object || !read || !SameGeometry(*object, *read))
            return Normals::None;
        asRead = asRead && SameNormals(*object, *read);
        computed = computed && SameNormals(*object, *computed_->Objects[i]);
    }
    return asRead ? Normals::AsRead : computed ? Normals::Computed : Normals::None;
}

void MeshTemplate::ComputeNormalsOnce() const {
    if (computed_)
        return;
    computed_ = model_->CopySharingArrays();
    computed_->Template.reset();
    for (size_t i = 0; i < computed_->Objects.size(); ++i) {
        computed_->ClearNormals(i);
        computed_->ComputeObjectNormals(i);
    }
}

bool MeshTemplate::ShareComputedNormals(CSR_MeshData &mesh) const {
    if (NormalsOf(mesh) == Normals::None)
        return false;
    ComputeNormalsOnce();
    for (size_t i = 0; i < mesh.Objects.size(); ++i) {
        CSR_MeshObject &object = *mesh.Objects[i];
        const CSR_MeshObject &from = *computed_->Objects[i];
        object.Normals = from.Normals;
        // Groups still the model's take the computed model's groups, which differ from them in
        // their face normals only; others take its faces and face normals into their own.
        if (object.FaceGroups.SameAs(model_->Objects[i]->FaceGroups)) {
            object.FaceGroups = from.FaceGroups;
            continue;
        }
        if (object.FaceGroups.SameAs(from.FaceGroups))
            continue;
        for (size_t g = 0; g < object.FaceGroups.size(); ++g) {
            const CSR_FaceGroup &source = from.FaceGroups[g];
            const CSR_FaceGroup &group = object.FaceGroups[g];
            if (group.Faces.SameAs(source.Faces) && group.FaceNormals.SameAs(source.FaceNormals))
                continue;
            CSR_FaceGroup &edited = object.FaceGroups.Edit()[g];
            edited.Faces = source.Faces;
            edited.FaceNormals = source.FaceNormals;
        }
    }
    return true;
}

std::shared_ptr<MeshDeviceShare> MeshTemplate::FindDeviceShare(const CSR_MeshData &mesh, IDirect3DDevice9 *device,
                                                               const std::wstring &folder) const {
    const Normals normals = NormalsOf(mesh);
    if (normals == Normals::None)
        return nullptr;
    const bool computed = normals == Normals::Computed;
    auto it = shares_.find(std::tie(device, computed, folder));
    if (it == shares_.end())
        return nullptr;
    std::shared_ptr<MeshDeviceShare> share = it->second.lock();
    if (!share)
        shares_.erase(it);
    return share;
}

std::shared_ptr<MeshDeviceShare> MeshTemplate::KeepDeviceShare(const CSR_MeshData &mesh, IDirect3DDevice9 *device,
                                                               const std::wstring &folder) const {
    const Normals normals = NormalsOf(mesh);
    if (normals == Normals::None)
        return nullptr;
    // Shares that went with their last mesh (a device reset, say) are dropped on the way.
    for (auto it = shares_.begin(); it != shares_.end();)
        it = it->second.expired() ? shares_.erase(it) : std::next(it);
    auto share = std::make_shared<MeshDeviceShare>(mesh);
    shares_[ShareKey{device, normals == Normals::Computed, folder}] = share;
    return share;
}
