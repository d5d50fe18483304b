// Meshes of one model file share one copy: the arrays read from the file, the normals computed
// from them, and on one device the vertex buffers, index buffers and textures. The copy goes with
// the last mesh that uses it, a mesh that changes an array gets one of its own, and the shared
// meshes draw the very frame that meshes of their own draw. A skin's bones, child lists and
// weights are shared too, until an animation attached to one mesh or its pose changes them, and
// so are the objects' names and root tracks and the lists of the shared device objects.
#include "AssetLoading.h"
#include "BoneAnimationSet.h"
#include "map_testing/BspTestMap.h"
#include "CSR_MeshData.h"
#include "MeshDeviceShare.h"
#include "MeshTemplate.h"
#include "RendererFixture.h"
#include "Skinning.h"
#include "TextureFileCache.h"
#include "render_testing/model_file_writer.h"
#include "base/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace modelfile;

namespace {

// The model's square with a skin of two bones, each weighting two corners: the root and its
// child; its object renamed `name` when one is given.
ChaFile SkinnedQuad(const char *name = nullptr) {
    ChaFile f;
    ChaObject o = QuadObject();
    if (name)
        o.name = name;
    ChaBone root, child;
    root.children = {1};
    root.weights = {{0, 1.0f}, {1, 1.0f}};
    child.parent = 0;
    child.bind = {0, 1, 0};
    child.weights = {{2, 1.0f}, {3, 1.0f}};
    o.bones = {root, child};
    f.objects = {o};
    return f;
}

class MeshSharing : public sc::test::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "sc-sharing-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "textures");
        std::ofstream(dir_ / "textures" / "skin.tga", std::ios::binary) << SolidTga(200, 120, 60);
        std::ofstream(dir_ / "textures" / "wood.tga", std::ios::binary) << SolidTga(30, 160, 90);
        folder_ = (dir_ / "textures").wstring();
        duck_ = Model("duck.cha", "skin.tga");
    }
    void TearDown() override {
        RendererTest::TearDown();
        fs::remove_all(dir_);
    }

    // A textured square of two faces, 40 units wide, whose file normals point away from the
    // camera (so that normals computed from its faces light it differently).
    std::wstring Model(const std::string &name, const std::string &texture) {
        ChaFile f;
        f.materials[0].hasTexture = 1;
        f.materials[0].texture = texture;
        ChaObject o = QuadObject();
        for (ChaVertex &v : o.vertices) {
            v.position = {v.position.x * 40 - 20, v.position.y * 40 - 20, 0};
            v.normal = {0, 0, -1};
        }
        o.groups = {ChaGroup{-1, {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}}}};
        o.centre = {0, 0, 0};
        f.objects = {o};
        return Write(name, WriteCha(f)).wstring();
    }
    fs::path Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A mesh as the item loader makes it: read, normals computed, device objects made.
    CSR_MeshData *Load(const std::wstring &path) {
        CSR_MeshData *mesh = LoadChaMesh(path, 1);
        EXPECT_NE(mesh, nullptr);
        if (!mesh)
            return nullptr;
        mesh->ComputeNormals();
        CreateMeshDeviceObjects(mesh, device_, folder_);
        return mesh;
    }
    // Gives the mesh arrays of its own (equal copies), as a mesh that has changed them holds.
    static void MakeOwn(CSR_MeshData &mesh) {
        for (auto &object : mesh.Objects) {
            object->Positions.Edit();
            object->Normals.Edit();
            object->UVs.Edit();
            for (auto &group : object->FaceGroups.Edit()) {
                group.Faces.Edit();
                group.FaceNormals.Edit();
            }
        }
    }
    // The frame of two Object items drawn from the two meshes.
    std::vector<D3DCOLOR> Frame(CSR_MeshData *a, CSR_MeshData *b) {
        CSR_RenderItem *first = render_.SetItem(a, 1, 1, L"Object", L"a");
        CSR_RenderItem *second = render_.SetItem(b, 2, 2, L"Object", L"b");
        first->Mesh->Objects[0]->Placement.Position = D3DXVECTOR3(-15, 0, 0);
        second->Mesh->Objects[0]->Placement.Position = D3DXVECTOR3(15, 5, 0);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101010, 1.0f, 0);
        render_.SetupCamera();
        render_.DrawObject(first, nullptr);
        render_.DrawObject(second, nullptr);
        std::vector<D3DCOLOR> pixels = BackBuffer();
        render_.SetItem(nullptr, 0, 1, L"Object", L"");
        render_.SetItem(nullptr, 0, 2, L"Object", L"");
        return pixels;
    }

    fs::path dir_;
    std::wstring folder_, duck_;
};

} // namespace

TEST_F(MeshSharing, TwoMeshesOfOneFileShareOneCopyReleasedWithTheLast) {
    const uint64_t read = MeshTemplate::FilesRead();
    const uint64_t loaded = TextureFileCache::Shared().FilesLoaded();
    const size_t textures = TextureFileCache::Shared().Size();
    std::unique_ptr<CSR_MeshData> a(Load(duck_)), b(Load(duck_));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(MeshTemplate::FilesRead(), read + 1) << "the file is read once";
    EXPECT_EQ(TextureFileCache::Shared().FilesLoaded(), loaded + 1) << "its texture is decoded once";
    const CSR_MeshObject &oa = *a->Objects[0], &ob = *b->Objects[0];
    EXPECT_TRUE(oa.Positions.SameAs(ob.Positions));
    EXPECT_TRUE(oa.Normals.SameAs(ob.Normals)) << "the computed normals are shared too";
    EXPECT_TRUE(oa.FaceGroups[0].Faces.SameAs(ob.FaceGroups[0].Faces));
    EXPECT_FALSE(oa.FaceGroups[0].FaceNormals.empty());
    EXPECT_TRUE(oa.FaceGroups[0].FaceNormals.SameAs(ob.FaceGroups[0].FaceNormals)) << "and the face normals";
    ASSERT_EQ(a->VertexBuffers.size(), 1u);
    ASSERT_EQ(a->IndexBuffers.size(), 1u);
    ASSERT_EQ(a->Textures.size(), 1u);
    EXPECT_EQ(a->VertexBuffers[0], b->VertexBuffers[0]);
    EXPECT_EQ(a->IndexBuffers[0], b->IndexBuffers[0]);
    EXPECT_NE(a->Textures[0], nullptr);
    EXPECT_EQ(a->Textures[0], b->Textures[0]);
    EXPECT_EQ(oa.FaceGroups[0].IndexBufferIndex, ob.FaceGroups[0].IndexBufferIndex);

    // What the two hold goes with the second of them, not the first.
    std::weak_ptr<const MeshTemplate> model = a->Template;
    std::weak_ptr<MeshDeviceShare> share = a->DeviceShare;
    IUnknown *buffer = a->VertexBuffers[0];
    IUnknown *texture = a->Textures[0];
    buffer->AddRef();
    texture->AddRef();
    a.reset();
    EXPECT_FALSE(model.expired());
    EXPECT_FALSE(share.expired());
    b.reset();
    EXPECT_TRUE(model.expired());
    EXPECT_TRUE(share.expired());
    EXPECT_EQ(buffer->Release(), 0u) << "the vertex buffer went with the last mesh";
    EXPECT_EQ(texture->Release(), 0u) << "the texture went with the last mesh";
    EXPECT_EQ(TextureFileCache::Shared().Size(), textures);

    // Read again once nothing holds it.
    std::unique_ptr<CSR_MeshData> c(Load(duck_));
    EXPECT_EQ(MeshTemplate::FilesRead(), read + 2);
}

TEST_F(MeshSharing, MeshesOfOneModelShareItsFaceGroupsAndMaterialsUntilOneChangesThem) {
    // Two objects, three groups: the second object's group takes the third index buffer.
    ChaFile f;
    f.materials[0].hasTexture = 1;
    f.materials[0].texture = "skin.tga";
    ChaObject first = QuadObject(), second = QuadObject();
    second.name = "lid";
    first.subGroups = true;
    first.groups = {ChaGroup{-1, {{0, 1, 2}}}, ChaGroup{-1, {{0, 2, 3}}}};
    second.groups = {ChaGroup{-1, {{0, 1, 2}, {0, 2, 3}}}};
    f.objects = {first, second};
    const std::wstring path = Write("pair.cha", WriteCha(f)).wstring();
    std::unique_ptr<CSR_MeshData> a(Load(path)), b(Load(path)), c(Load(path));
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->Objects.size(), 2u);
    ASSERT_EQ(a->Objects[0]->FaceGroups.size(), 2u);
    ASSERT_EQ(a->Objects[1]->FaceGroups.size(), 1u);
    ASSERT_EQ(a->IndexBuffers.size(), 3u);
    ASSERT_NE(a->DeviceShare, nullptr);
    for (size_t g = 0; g < 2; ++g)
        EXPECT_EQ(a->Objects[0]->FaceGroups[g].IndexBufferIndex, static_cast<INT>(g));
    EXPECT_EQ(a->Objects[1]->FaceGroups[0].IndexBufferIndex, 2);
    // Normals computed and device objects made: the meshes still hold the same lists.
    for (CSR_MeshData *mesh : {b.get(), c.get()}) {
        EXPECT_EQ(mesh->DeviceShare, a->DeviceShare);
        EXPECT_TRUE(mesh->Materials.SameAs(a->Materials));
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(mesh->Objects[i]->FaceGroups.SameAs(a->Objects[i]->FaceGroups)) << "object " << i;
    }
    EXPECT_FALSE(a->Objects[0]->FaceGroups[0].FaceNormals.empty()) << "the shared groups have their face normals";

    // A change to one mesh's groups is its own.
    b->Objects[0]->FaceGroups.Edit()[1].DrawMaterialId = 5;
    EXPECT_FALSE(b->Objects[0]->FaceGroups.SameAs(a->Objects[0]->FaceGroups));
    EXPECT_EQ(a->Objects[0]->FaceGroups[1].DrawMaterialId, 0);
    EXPECT_EQ(c->Objects[0]->FaceGroups[1].DrawMaterialId, 0);
    EXPECT_TRUE(b->Objects[0]->FaceGroups[0].Faces.SameAs(a->Objects[0]->FaceGroups[0].Faces));
    EXPECT_TRUE(b->Objects[1]->FaceGroups.SameAs(a->Objects[1]->FaceGroups)) << "the other object's stay shared";
    // A mesh loaded after it still takes the model's.
    std::unique_ptr<CSR_MeshData> d(Load(path));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->Objects[0]->FaceGroups.SameAs(a->Objects[0]->FaceGroups));
    EXPECT_EQ(d->Objects[0]->FaceGroups[1].DrawMaterialId, 0);
}

TEST_F(MeshSharing, AModelsTextureFileIsSharedWithOtherModelsAndAChangedMeshKeepsItsOwnCopy) {
    const std::wstring other = Model("box.cha", "skin.tga");
    const std::wstring wooden = Model("crate.cha", "wood.tga");
    std::unique_ptr<CSR_MeshData> duck(Load(duck_)), box(Load(other)), crate(Load(wooden));
    ASSERT_TRUE(duck && box && crate);
    EXPECT_NE(duck->VertexBuffers[0], box->VertexBuffers[0]) << "two models, two buffers";
    EXPECT_EQ(duck->Textures[0], box->Textures[0]) << "one texture file, one texture";
    EXPECT_NE(duck->Textures[0], crate->Textures[0]);

    // A mesh whose arrays have changed no longer shares the model's buffers; the others still do.
    std::unique_ptr<CSR_MeshData> changed(LoadChaMesh(duck_, 1));
    ASSERT_TRUE(changed);
    changed->ComputeNormals();
    changed->Objects[0]->Positions.Edit()[0].x += 1.0f;
    CreateMeshDeviceObjects(changed.get(), device_, folder_);
    ASSERT_EQ(changed->VertexBuffers.size(), 1u);
    EXPECT_NE(changed->VertexBuffers[0], duck->VertexBuffers[0]);
    EXPECT_EQ(changed->DeviceShare, nullptr);
    EXPECT_NE(duck->Objects[0]->Positions[0].x, changed->Objects[0]->Positions[0].x)
        << "the change stays in the mesh that made it";
    std::unique_ptr<CSR_MeshData> later(Load(duck_));
    EXPECT_EQ(later->VertexBuffers[0], duck->VertexBuffers[0]);
}

TEST_F(MeshSharing, SharedMeshesDrawTheFrameOfMeshesOfTheirOwnAlsoAfterADeviceReset) {
    // Meshes of their own: equal copies of every array, and buffers and textures of their own.
    CSR_MeshData *ownA = LoadChaMesh(duck_, 1), *ownB = LoadChaMesh(duck_, 1);
    ASSERT_TRUE(ownA && ownB);
    for (CSR_MeshData *mesh : {ownA, ownB}) {
        mesh->ComputeNormals();
        MakeOwn(*mesh);
        CreateMeshDeviceObjects(mesh, device_, folder_);
        ASSERT_EQ(mesh->DeviceShare, nullptr);
    }
    ASSERT_NE(ownA->VertexBuffers[0], ownB->VertexBuffers[0]);
    const std::vector<D3DCOLOR> own = Frame(ownA, ownB);
    ASSERT_NE(std::count(own.begin(), own.end(), 0xFF101010u), static_cast<long>(own.size()))
        << "the squares are drawn";

    CSR_MeshData *a = Load(duck_), *b = Load(duck_);
    ASSERT_EQ(a->VertexBuffers[0], b->VertexBuffers[0]);
    EXPECT_EQ(Frame(a, b), own);

    // A lost device takes every device object; the meshes made again share new ones and draw the
    // same frame.
    a = Load(duck_);
    b = Load(duck_);
    std::weak_ptr<MeshDeviceShare> before = a->DeviceShare;
    for (CSR_MeshData *mesh : {a, b})
        mesh->ReleaseDeviceObjects();
    EXPECT_TRUE(before.expired());
    for (CSR_MeshData *mesh : {a, b})
        CreateMeshDeviceObjects(mesh, device_, folder_);
    ASSERT_NE(a->DeviceShare, nullptr);
    EXPECT_EQ(a->DeviceShare, b->DeviceShare);
    EXPECT_EQ(Frame(a, b), own);
}

TEST_F(MeshSharing, APosedMeshWritesABufferOfItsOwn) {
    std::unique_ptr<CSR_MeshData> a(Load(duck_)), b(Load(duck_));
    ASSERT_EQ(a->VertexBuffers[0], b->VertexBuffers[0]);
    IUnknown *shared = b->VertexBuffers[0];
    // A one-bone skin with a track, posed as the skinning of an animated item does.
    for (CSR_MeshData *mesh : {a.get()}) {
        CSR_MeshObject &o = *mesh->Objects[0];
        CSR_SkinBone &bone = o.SkinBones.Bones.Edit().emplace_back();
        D3DXMatrixIdentity(&bone.InverseBindMatrix);
        o.SkinBones.SetWeights(
            0, {SkinWeight{0, 1.0f}, SkinWeight{1, 1.0f}, SkinWeight{2, 1.0f}, SkinWeight{3, 1.0f}});
        bone.WeightCount = 4;
        BoneKey key;
        key.Translation = D3DXVECTOR3(5, 0, 0);
        key.Rotation = D3DXQUATERNION(0, 0, 0, 1);
        bone.Keys = {key, key};
        bone.KeyCount = 2;
        o.BoneFrameTime = 0;
        mesh->ViewMatrix = std::make_unique<D3DXMATRIX>();
        D3DXMatrixIdentity(mesh->ViewMatrix.get());
    }
    SkinMesh(a.get(), a->VertexBuffers);
    EXPECT_NE(a->VertexBuffers[0], shared) << "the posed mesh draws from a buffer of its own";
    EXPECT_EQ(b->VertexBuffers[0], shared);
    EXPECT_FALSE(a->Objects[0]->Normals.SameAs(b->Objects[0]->Normals));
    EXPECT_EQ(a->IndexBuffers[0], b->IndexBuffers[0]) << "the faces stay shared on the device";
}

// Within one call of the host the meshes of a path find its model without asking again, as long
// as one of them lives and the table is as it was; once all are gone, or in the next call after
// the file changed, the file is read again. The materials, which no mesh changes, are shared.
TEST_F(MeshSharing, AModelFoundInACallIsFoundAgainWhileAMeshOfItLives) {
    const uint64_t read = MeshTemplate::FilesRead();
    {
        sc::KeptPathAnswers call;
        std::unique_ptr<CSR_MeshData> a(Load(duck_)), b(Load(duck_));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(MeshTemplate::FilesRead(), read + 1);
        EXPECT_EQ(a->Template, b->Template);
        ASSERT_EQ(a->Materials.size(), b->Materials.size());
        for (size_t m = 0; m < a->Materials.size(); ++m)
            EXPECT_EQ(a->Materials[m], b->Materials[m]) << "material " << m;
        // Another model between two finds of the first.
        const std::wstring wood = Model("wood.cha", "wood.tga");
        std::unique_ptr<CSR_MeshData> w(Load(wood)), c(Load(duck_));
        EXPECT_EQ(MeshTemplate::FilesRead(), read + 2);
        EXPECT_NE(w->Template, c->Template);
        EXPECT_EQ(c->Template, a->Template);
        a.reset();
        b.reset();
        c.reset();
        // Every mesh of it gone: read again, in the same call.
        std::unique_ptr<CSR_MeshData> d(Load(duck_));
        EXPECT_EQ(MeshTemplate::FilesRead(), read + 3);
    }
    std::unique_ptr<CSR_MeshData> kept(Load(duck_));
    EXPECT_EQ(MeshTemplate::FilesRead(), read + 4);
    // The file changes between two calls: the second reads it again.
    Model("duck.cha", "wood.tga");
    fs::last_write_time(dir_ / "duck.cha", fs::last_write_time(dir_ / "duck.cha") + std::chrono::seconds(5));
    sc::KeptPathAnswers next;
    std::unique_ptr<CSR_MeshData> e(Load(duck_)), f(Load(duck_));
    EXPECT_EQ(MeshTemplate::FilesRead(), read + 5);
    EXPECT_NE(e->Template, kept->Template);
    EXPECT_EQ(e->Template, f->Template);
}

// Items of a skinned model share its bones until one is animated.
TEST_F(MeshSharing, ItemsOfASkinnedModelShareTheirBonesUntilOneIsAnimated) {
    const fs::path model = Write("skinned.cha", WriteCha(SkinnedQuad()));
    const fs::path walk = Write("walk.ani", WriteAni(TwoBoneAni({0, 100, 200})));

    std::unique_ptr<CSR_MeshData> a(Load(model.wstring())), b(Load(model.wstring())), c(Load(model.wstring()));
    ASSERT_TRUE(a && b && c);
    const CSR_Skin &sa = a->Objects[0]->SkinBones, &sb = b->Objects[0]->SkinBones, &sc = c->Objects[0]->SkinBones;
    ASSERT_EQ(sa.size(), 2u);
    EXPECT_TRUE(sa.Bones.SameAs(sb.Bones)) << "the bones are the model's";
    EXPECT_TRUE(sa.Children.SameAs(sb.Children));
    EXPECT_TRUE(sa.Weights.SameAs(sb.Weights));
    const D3DXMATRIX bind = sb[1].BoneMatrix;

    // Drawn unanimated, a mesh keeps sharing its bones.
    for (CSR_MeshData *mesh : {a.get(), b.get()}) {
        mesh->ViewMatrix = std::make_unique<D3DXMATRIX>();
        D3DXMatrixIdentity(mesh->ViewMatrix.get());
        SkinMesh(mesh, mesh->VertexBuffers);
        SetRootOffsets(mesh, 0);
    }
    EXPECT_TRUE(sa.Bones.SameAs(sb.Bones));

    // An animation attached to one mesh and its pose give that mesh bones of its own; the
    // others keep the model's, without keys and in the bind pose.
    std::unique_ptr<BoneAnimationSet> set(LoadAniAnimation(a.get(), walk.wstring()));
    ASSERT_TRUE(set);
    a->Objects[0]->BoneFrameTime = 150;
    SkinMesh(a.get(), a->VertexBuffers);
    EXPECT_FALSE(sa.Bones.SameAs(sb.Bones));
    EXPECT_EQ(sa[1].KeyCount, 3u);
    EXPECT_FALSE(std::equal(&bind._11, &bind._11 + 16, &sa[1].BoneMatrix._11)) << "the pose moved the child";
    EXPECT_TRUE(sb.Bones.SameAs(sc.Bones));
    for (const CSR_Skin *skin : {&sb, &sc}) {
        EXPECT_TRUE(skin->Bones[1].Keys.empty());
        EXPECT_EQ(skin->Bones[1].KeyCount, 0u);
        EXPECT_TRUE(std::equal(&bind._11, &bind._11 + 16, &skin->Bones[1].BoneMatrix._11));
    }
    EXPECT_TRUE(sa.Children.SameAs(sb.Children)) << "the child lists are never changed";
    EXPECT_TRUE(sa.Weights.SameAs(sb.Weights));
}

// Loaded and drawn, the items of one model share its objects' names, root tracks and the lists of
// their device objects. An animation attached to one item gives it a root track of its own, its
// pose a vertex buffer (and list) of its own, a new name a name of its own; the other items keep
// the model's, still shared among them.
TEST_F(MeshSharing, ItemsOfOneModelShareItsObjectRecordsUntilOneChangesThem) {
    const fs::path model = Write("named.cha", WriteCha(SkinnedQuad("Body")));
    const fs::path walk = Write("walk.ani", WriteAni(TwoBoneAni({0, 100, 200})));

    CSR_MeshData *meshes[3];
    for (int i = 0; i < 3; ++i) {
        meshes[i] = Load(model.wstring());
        ASSERT_NE(meshes[i], nullptr);
        CSR_RenderItem *item = render_.SetItem(meshes[i], i + 1, i + 1, L"Object", L"item");
        ASSERT_NE(item, nullptr);
        item->Mesh->ViewMatrix = std::make_unique<D3DXMATRIX>();
        D3DXMatrixIdentity(item->Mesh->ViewMatrix.get());
    }
    CSR_MeshData &a = *meshes[0], &b = *meshes[1], &c = *meshes[2];
    render_.SetupCamera();
    for (int i = 0; i < 3; ++i) {
        SkinMesh(meshes[i], meshes[i]->VertexBuffers);
        render_.DrawObject(render_.FindItem(i + 1, L"Object"), nullptr);
    }
    // What each pair of meshes shares: the object's name and root track and the device lists.
    auto shared = [](const CSR_MeshData &x, const CSR_MeshData &y) {
        const CSR_MeshObject &p = *x.Objects[0], &q = *y.Objects[0];
        return std::vector<bool>{p.Name.SameAs(q.Name), p.RootTrack.SameAs(q.RootTrack),
                                 x.VertexBuffers.SameAs(y.VertexBuffers), x.IndexBuffers.SameAs(y.IndexBuffers),
                                 x.Textures.SameAs(y.Textures)};
    };
    const std::vector<bool> all(5, true);
    ASSERT_NE(a.DeviceShare, nullptr);
    EXPECT_EQ(a.Objects[0]->Name, L"Body");
    EXPECT_EQ(shared(a, b), all);
    EXPECT_EQ(shared(b, c), all);
    EXPECT_TRUE(a.VertexBuffers.SameAs(a.DeviceShare->VertexBuffers)) << "the list is the share's";
    IUnknown *const buffer = b.VertexBuffers[0];

    // The writers: an attached animation, the pose it gives, a new name.
    std::unique_ptr<BoneAnimationSet> set(LoadAniAnimation(&a, walk.wstring()));
    ASSERT_TRUE(set);
    a.Objects[0]->BoneFrameTime = 150;
    SkinMesh(&a, a.VertexBuffers);
    a.Objects[0]->Name = L"Renamed";
    EXPECT_EQ(shared(a, b), (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(shared(b, c), all);
    EXPECT_FALSE(a.Objects[0]->RootTrack.empty());
    EXPECT_TRUE(b.Objects[0]->RootTrack.empty());
    EXPECT_EQ(b.Objects[0]->Name, L"Body");
    EXPECT_NE(a.VertexBuffers[0], buffer) << "the posed mesh draws from a buffer of its own";
    EXPECT_EQ(b.VertexBuffers[0], buffer);
    EXPECT_EQ(b.DeviceShare->VertexBuffers[0], buffer) << "the share's list is unchanged";
    EXPECT_TRUE(b.VertexBuffers.SameAs(b.DeviceShare->VertexBuffers));
    for (int i = 0; i < 3; ++i)
        render_.SetItem(nullptr, 0, i + 1, L"Object", L"");
}
