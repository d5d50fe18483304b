// Bone attach, the object transform, and the buffers, textures, material and texture stages of a
// mesh on a headless device.
#include "BoneAnimationSet.h"
#include "CSR_MeshData.h"
#include "MeshServices.h"
#include "MeshVertex.h"
#include "d3d9_testing/device_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A first object with `bones` skin bones in a chain along y, each `length` long.
std::unique_ptr<CSR_MeshData> SkinnedMesh(size_t bones, float length) {
    auto mesh = std::make_unique<CSR_MeshData>();
    auto object = std::make_unique<CSR_MeshObject>();
    for (size_t b = 0; b < bones; ++b) {
        CSR_SkinBone &bone = object->SkinBones.Bones.Edit().emplace_back();
        // Bone 0 is the root with parent -1, and each later bone hangs from the one before it.
        // Neighbouring bind positions are `length` apart, which is the bone length the scaling
        // test relies on.
        bone.Parent = b == 0 ? -1 : static_cast<INT>(b - 1);
        bone.BindPosition = D3DXVECTOR3(0.0f, length * static_cast<float>(b), 0.0f);
    }
    object->BoneFrameTime = -1;
    // A marker that differs from the set's mode 3, so a test can see whether the attach replaced
    // it.
    object->Mode = 7;
    mesh->Objects.push_back(std::move(object));
    return mesh;
}

// A set of `bones` tracks of keys at 0, 100, 200 whose translations are (1, 2, 3).
BoneAnimationSet Set(size_t bones, float length) {
    BoneAnimationSet set;
    set.BoneCount = static_cast<DWORD>(bones);
    set.LastKeyTime = 200;
    set.Mode = 3;
    // The list holds one entry more than BoneCount, so its size must not be taken for the number
    // of bones.
    set.Bones.resize(bones + 1);
    for (size_t b = 0; b < bones; ++b) {
        CSR_BoneAnimation &track = set.Bones[b];
        track.FrameCount = 3;
        track.BindPosition = D3DXVECTOR3(0.0f, length * static_cast<float>(b), 0.0f);
        // All tracks share one key array, and a track is a start and a length in it. The start is
        // the array's size before this bone's keys go in, so with 4 keys each, bone 0 starts at 0,
        // bone 1 at 4 and bone 2 at 8.
        track.Keys = ArrayRange{static_cast<DWORD>(set.Keys.size()), 4};
        for (DWORD t : {0u, 100u, 200u}) {
            BoneKey k;
            k.Time = t;
            k.Translation = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
            k.Rotation.w = 1.0f;
            set.Keys.push_back(k);
        }
        // The fourth key fills the range up to its length of 4 but is not counted in FrameCount,
        // which stays 3.
        set.Keys.push_back(BoneKey{});
    }
    // All four entries are 0.5, the last included, so a zero found there after an attach was
    // written by the attach and not copied.
    set.RootTrack.assign(4, D3DXVECTOR3(0.5f, 0.0f, 0.0f));
    return set;
}

} // namespace

TEST(BoneAttach, ABoneCountThatDiffersChangesNothing) {
    // 21 bones against 20 tracks: the call returns 0, and the marker values of the mesh must come
    // through unchanged, with no keys given to even the bones that have a track.
    auto mesh = SkinnedMesh(21, 1.0f);
    BoneAnimationSet set = Set(20, 1.0f);
    EXPECT_EQ(CSR_MeshData::AttachBoneAnimation(mesh.get(), &set), 0);
    const CSR_MeshObject &o = *mesh->Objects[0];
    EXPECT_EQ(o.BoneFrameTime, -1);
    EXPECT_EQ(o.Mode, 7);
    EXPECT_TRUE(o.RootTrack.empty());
    for (const CSR_SkinBone &bone : o.SkinBones)
        EXPECT_TRUE(bone.Keys.empty());
    // A null mesh and a mesh without objects have no skeleton to attach to; both give the same 0.
    EXPECT_EQ(CSR_MeshData::AttachBoneAnimation(nullptr, &set), 0);
    CSR_MeshData empty;
    EXPECT_EQ(CSR_MeshData::AttachBoneAnimation(&empty, &set), 0);
}

TEST(BoneAttach, SuccessStartsTheClockWithOneZeroKeyMore) {
    auto mesh = SkinnedMesh(3, 1.0f);
    // A running clock, so that the zero checked below shows the attach restarting it.
    mesh->Objects[0]->BoneTime = 55.0f;
    BoneAnimationSet set = Set(3, 1.0f);
    ASSERT_EQ(CSR_MeshData::AttachBoneAnimation(mesh.get(), &set), 1);
    const CSR_MeshObject &o = *mesh->Objects[0];
    EXPECT_EQ(o.BoneFrameTime, 0);
    EXPECT_EQ(o.BoneTime, 0.0f);
    EXPECT_EQ(o.BoneLastKeyTime, 200u);
    EXPECT_EQ(o.Mode, 3);
    ASSERT_EQ(o.RootTrack.size(), 4u);
    // The source holds 0.5 here, so the closing zero entry replaces the fourth value.
    EXPECT_EQ(o.RootTrack[3].x, 0.0f);
    for (const CSR_SkinBone &bone : o.SkinBones) {
        // KeyCount counts the real keys only, while the array is one longer. Code that walks the
        // keys by array size would also take in the closing zero key, whose time of 0 lies before
        // the 200 of its predecessor.
        EXPECT_EQ(bone.KeyCount, 3u);
        ASSERT_EQ(bone.Keys.size(), 4u);
        EXPECT_EQ(bone.Keys[2].Time, 200u);
        EXPECT_EQ(bone.Keys[3].Time, 0u);
        EXPECT_EQ(bone.Keys[3].Translation.x, 0.0f);
    }
}

TEST(BoneAttach, ATwiceLongerSkeletonDoublesParentedTranslations) {
    auto mesh = SkinnedMesh(3, 2.0f);
    BoneAnimationSet set = Set(3, 1.0f);
    // Mesh bones are 2 long and animation bones 1, so translations are scaled by 2 / 1: (1,2,3)
    // becomes (2,4,6). The root has no parent to measure a length from, so its y stays 2.
    ASSERT_EQ(CSR_MeshData::AttachBoneAnimation(mesh.get(), &set), 1);
    const auto &bones = mesh->Objects[0]->SkinBones;
    EXPECT_FLOAT_EQ(bones[0].Keys[1].Translation.y, 2.0f); // the root keeps its own
    for (size_t b = 1; b < 3; ++b)
        for (DWORD k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(bones[b].Keys[k].Translation.x, 2.0f);
            EXPECT_FLOAT_EQ(bones[b].Keys[k].Translation.z, 6.0f);
        }
    // Bones of no length in the animation: the translations stay.
    auto flat = SkinnedMesh(3, 2.0f);
    // All bind positions coincide, so the length to divide by is 0. The translations must then
    // stay as they are instead of becoming infinite.
    BoneAnimationSet still = Set(3, 0.0f);
    ASSERT_EQ(CSR_MeshData::AttachBoneAnimation(flat.get(), &still), 1);
    EXPECT_FLOAT_EQ(flat->Objects[0]->SkinBones[2].Keys[0].Translation.x, 1.0f);
}

namespace {

CSR_MeshObject NeutralObject() {
    CSR_MeshObject o;
    // The three coordinates differ and none is zero, so a turn about the origin instead of the
    // node would show.
    o.NodePosition = D3DXVECTOR3(3.0f, 5.0f, 7.0f);
    return o;
}

} // namespace

TEST(ObjectMatrix, ANeutralObjectTurnsHalfAboutItsNode) {
    CSR_MeshObject o = NeutralObject();
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    // The mesh may be null here. The result is the index of the key in force, and -1 says that the
    // object has no keys.
    EXPECT_EQ(ComputeObjectMatrix(nullptr, &view, &o), -1);
    ASSERT_TRUE(o.ObjectMatrix);
    // The point lies one unit above the node, at y 6 against 5, and ends one unit below it, at y
    // 4, while x and z stay put.
    const D3DXVECTOR3 above = TransformPosition(D3DXVECTOR3(3.0f, 6.0f, 7.0f), *o.ObjectMatrix);
    EXPECT_NEAR(above.x, 3.0f, 1e-5f);
    EXPECT_NEAR(above.y, 4.0f, 1e-5f);
    EXPECT_NEAR(above.z, 7.0f, 1e-5f);
    const D3DXVECTOR3 node = TransformPosition(o.NodePosition, view);
    EXPECT_NEAR(node.y, 5.0f, 1e-5f);
}

TEST(ObjectMatrix, TheKeyInForceFollowsTheClock) {
    CSR_MeshObject o = NeutralObject();
    for (DWORD t : {0u, 100u, 200u}) {
        TransformKey k;
        k.Frame = t;
        k.Position = D3DXVECTOR3(static_cast<float>(t), 0.0f, 0.0f);
        o.ObjKeys.push_back(k);
    }
    // The count is a field of its own, apart from the array's size, and has to be set to match the
    // keys added above.
    o.ObjKeyCount = 3;
    struct Case {
        INT clock, key;
    };
    // The key in force is the first one whose frame is not before the clock, and the last one once
    // the clock is past them all. Clock 150 lies between 100 and 200 and gives key 2, 100 gives
    // key 1 exactly, and 250 stays at key 2. A clock of -1 means no key.
    for (const Case &c : {Case{150, 2}, Case{250, 2}, Case{0, 0}, Case{100, 1}, Case{-1, -1}}) {
        o.BoneFrameTime = c.clock;
        // A fresh identity in each round, so nothing written to this matrix by one call can reach
        // the next.
        D3DXMATRIX view;
        D3DXMatrixIdentity(&view);
        EXPECT_EQ(ComputeObjectMatrix(nullptr, &view, &o), c.key) << c.clock;
        // The key's position moves the object.
        const float x = c.key < 0 ? 0.0f : static_cast<float>(o.ObjKeys[c.key].Frame);
        // There is no blending between keys: clock 150 gives the full 200 of key 2, so the node
        // lands at 203 and not at 153.
        EXPECT_NEAR(TransformPosition(o.NodePosition, *o.ObjectMatrix).x, 3.0f + x, 1e-3f) << c.clock;
    }
}

class MeshDevice : public sc::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // mkdtemp needs a writable string ending in six X's and replaces them in place, which is
        // why the directory is read back from the same string.
        std::string pattern = (fs::temp_directory_path() / "sc-meshtex-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The buffers and textures go before the base class gives up the device. The mesh is a
        // member and is destroyed later, when its lists are already empty.
        mesh_.ReleaseDeviceObjects();
        fs::remove_all(dir_);
        DeviceTest::TearDown();
    }
    // A 2 x 2 24-bit BMP of one colour.
    void WriteBmp(const std::string &name, uint8_t r, uint8_t g, uint8_t b) {
        // 54 bytes of headers, then two rows of pixels. A row is 2 x 3 = 6 bytes, padded to 8
        // because BMP rows are a multiple of four bytes long.
        std::vector<uint8_t> f(54 + 16, 0);
        // Writes a number at a byte offset with its lowest byte first, as BMP requires, whatever
        // the byte order of the machine.
        auto u32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                f[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        f[0] = 'B';
        f[1] = 'M';
        u32(2, static_cast<uint32_t>(f.size()));
        // Where the pixels start, straight after the 14-byte file header and the 40-byte info
        // header whose size comes next; width and height follow.
        u32(10, 54);
        u32(14, 40);
        u32(18, 2);
        u32(22, 2);
        f[26] = 1;
        f[28] = 24;
        for (size_t row = 0; row < 2; ++row)
            for (size_t x = 0; x < 2; ++x) {
                // Rows are 8 bytes apart and pixels 3, so the second pixel of the second row is at
                // 54 + 8 + 3 = 65. Its bytes are stored blue, green, red.
                const size_t at = 54 + row * 8 + x * 3;
                f[at] = b;
                f[at + 1] = g;
                f[at + 2] = r;
            }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be loaded by the next.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(f.data()), f.size());
    }
    std::wstring Folder() const { return dir_.wstring(); }

    CSR_MeshData mesh_;
    fs::path dir_;
};

TEST_F(MeshDevice, TexturesKeepOnePlacePerMaterialAndRefuseNamesOutsideTheFolder) {
    WriteBmp("a.bmp", 255, 0, 0);
    WriteBmp("c.bmp", 0, 0, 255);
    for (const wchar_t *name : {L"a.bmp", L"missing.bmp", L"c.bmp", L"../a.bmp"}) {
        auto m = std::make_unique<CSR_Material>();
        m->TextureName = name;
        mesh_.Materials.push_back(std::move(m));
    }
    auto object = std::make_unique<CSR_MeshObject>();
    // The object names a file that material 2 already uses, yet it still gets a place of its own
    // after the four materials, at index 4.
    object->TextureFile = L"c.bmp";
    mesh_.Objects.push_back(std::move(object));
    LoadMeshTextures(&mesh_, device_, mesh_.Textures, Folder());
    ASSERT_EQ(mesh_.Textures.size(), 5u);
    EXPECT_NE(mesh_.Textures[0], nullptr);
    // A texture that fails to load leaves a null entry. Dropping it would shift the later ones,
    // and a material's index would no longer find its texture.
    EXPECT_EQ(mesh_.Textures[1], nullptr);
    EXPECT_NE(mesh_.Textures[2], nullptr);
    EXPECT_EQ(mesh_.Textures[3], nullptr); // leaves the folder
    EXPECT_NE(mesh_.Textures[4], nullptr);
    EXPECT_EQ(mesh_.Objects[0]->TextureIndex, 4);
}

TEST_F(MeshDevice, TwoFilesGiveColourAndAlphaOrFail) {
    WriteBmp("colour.bmp", 10, 200, 30);
    WriteBmp("mask.bmp", 255, 255, 255);
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(
        LoadTwoFileTexture(&texture, device_, (dir_ / "colour.bmp").wstring(), (dir_ / "mask.bmp").wstring()),
        D3D_OK);
    ASSERT_NE(texture, nullptr);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Read as a 32-bit texel with alpha in the top byte and green in bits 8 to 15. The 200 comes
    // from the colour file and the 255 from the white mask.
    const DWORD texel = *static_cast<const DWORD *>(lr.pBits);
    texture->UnlockRect(0);
    texture->Release();
    EXPECT_EQ(texel >> 24, 255u);
    EXPECT_EQ((texel >> 8) & 0xFF, 200u);
    EXPECT_LT(
        LoadTwoFileTexture(&texture, device_, (dir_ / "colour.bmp").wstring(), (dir_ / "none.bmp").wstring()),
        0);
    // The pointer still held the address of the texture released above, so null shows that the
    // failing call cleared it and left the caller nothing stale to use.
    EXPECT_EQ(texture, nullptr);
}

TEST_F(MeshDevice, BuffersHoldTheVerticesAndSixteenBitCorners) {
    auto object = std::make_unique<CSR_MeshObject>();
    object->VertexCount = 3;
    object->Positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    object->Normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    object->UVs = {{0.25f, 0.5f}, {1, 1}, {0, 0}};
    auto group = std::make_unique<CSR_FaceGroup>();
    MeshFace face{};
    face.Corners[0] = 2;
    face.Corners[1] = 1;
    face.Corners[2] = 0;
    group->Faces = {face};
    // A wrong number on purpose: creating the index buffers must overwrite it with the buffer's
    // real place, 0.
    group->IndexBufferIndex = 9;
    object->FaceGroups.push_back(std::move(*group));
    mesh_.Objects.push_back(std::move(object));
    // The result is the index of the first new buffer and is passed on to the index buffers as
    // their starting number. It doubles as an error code, so it has to be checked before the cast
    // to WORD.
    const HRESULT first = CreateMeshVertexBuffers(&mesh_, device_, mesh_.VertexBuffers);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(CreateMeshIndexBuffers(&mesh_, device_, mesh_.IndexBuffers, static_cast<WORD>(first)), 0);
    ASSERT_EQ(mesh_.VertexBuffers.size(), 1u);
    ASSERT_EQ(mesh_.IndexBuffers.size(), 1u);
    EXPECT_EQ(mesh_.Objects[0]->FaceGroups[0].IndexBufferIndex, 0);
    auto *vb = static_cast<IDirect3DVertexBuffer9 *>(mesh_.VertexBuffers[0]);
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    // One vertex takes 68 bytes, so three take 204. A change to the layout of MeshVertex has to
    // keep this size or change it here too.
    EXPECT_EQ(desc.Size, 3u * 68u);
    void *data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto *v = static_cast<const MeshVertex *>(data);
    EXPECT_EQ(v[1].Position[1], 5.0f);
    EXPECT_EQ(v[1].Normal[1], 1.0f);
    EXPECT_EQ(v[0].Tex[0][0], 0.25f);
    EXPECT_EQ(v[0].Tex[1][1], 0.5f); // no second set: the first again
    vb->Unlock();
    auto *ib = static_cast<IDirect3DIndexBuffer9 *>(mesh_.IndexBuffers[0]);
    ASSERT_EQ(ib->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const WORD *>(data)[0], 2);
    ib->Unlock();
    // A second call serves only objects that have no buffer yet.
    EXPECT_EQ(CreateMeshVertexBuffers(&mesh_, device_, mesh_.VertexBuffers), 1);
    EXPECT_EQ(mesh_.VertexBuffers.size(), 1u);
    // An object too large for 16-bit indices gets no buffer.
    auto big = std::make_unique<CSR_MeshObject>();
    // One vertex above the limit, and without any position data, so the object has to be refused
    // on its count alone. The failure also leaves the existing buffer in the list.
    big->VertexCount = kMaxMeshObjectVertices + 1;
    mesh_.Objects.push_back(std::move(big));
    EXPECT_EQ(CreateMeshVertexBuffers(&mesh_, device_, mesh_.VertexBuffers), E_FAIL);
    EXPECT_EQ(mesh_.VertexBuffers.size(), 1u);
}

TEST_F(MeshDevice, MaterialAndTextureStages) {
    auto m = std::make_unique<CSR_Material>();
    m->Ambient = {255, 0, 0};
    m->Diffuse = {0, 255, 0};
    m->Specular = {0, 0, 51};
    m->Colour4 = {255, 255, 255};
    m->Opacity = 0.25f;
    mesh_.Materials.push_back(std::move(m));
    D3DMATERIAL9 out;
    // Colours are divided by 255, so the specular blue of 51 becomes 0.2. The opacity of 0.25 goes
    // into the alpha of ambient and diffuse, but the emissive alpha stays 0.
    SetMeshMaterial(&out, &mesh_, device_, 0, -1.0f);
    EXPECT_FLOAT_EQ(out.Ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(out.Ambient.a, 0.25f);
    EXPECT_FLOAT_EQ(out.Diffuse.a, 0.25f);
    EXPECT_FLOAT_EQ(out.Specular.b, 0.2f);
    EXPECT_FLOAT_EQ(out.Emissive.a, 0.0f);
    EXPECT_FLOAT_EQ(out.Power, 0.0f);
    D3DMATERIAL9 onDevice;
    device_->GetMaterial(&onDevice);
    EXPECT_FLOAT_EQ(onDevice.Diffuse.g, 1.0f);
    // The structure still holds the values of the first call, so the zero below shows that it was
    // overwritten, while the material set on the device was left alone.
    SetMeshMaterial(&out, &mesh_, device_, 1, 1.0f);
    EXPECT_FLOAT_EQ(out.Diffuse.g, 0.0f); // no such material: all zero, the device keeps its own
    device_->GetMaterial(&onDevice);
    EXPECT_FLOAT_EQ(onDevice.Diffuse.g, 1.0f);

    IDirect3DTexture9 *ramp = SolidTexture(0xFF808080), *fallback = SolidTexture(0xFFFFFFFF);
    IDirect3DTexture9 *own = SolidTexture(0xFF0000FF);
    DeviceObjectList list = {own, nullptr};
    // Gives back the reference that GetTexture adds, so the pointer is only good for comparing
    // with the textures held below.
    auto bound = [&](DWORD stage) {
        IDirect3DBaseTexture9 *t = nullptr;
        device_->GetTexture(stage, &t);
        if (t)
            t->Release();
        return t;
    };
    // A known starting value for stage 1: the call past the end must leave it at DISABLE, and only
    // the call that finds a texture may turn it to MODULATE.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Index 2 is one past the two entries. Stage 2 then gets the fallback as well, not the ramp it
    // gets for index 0.
    SetMeshTextures(device_, list, ramp, fallback, 2); // past the end: the fallback everywhere
    EXPECT_EQ(bound(0), fallback);
    EXPECT_EQ(bound(2), fallback);
    DWORD op = 0;
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE));
    SetMeshTextures(device_, list, ramp, fallback, 0);
    EXPECT_EQ(bound(0), own);
    EXPECT_EQ(bound(1), fallback);
    EXPECT_EQ(bound(2), ramp);
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_MODULATE));
    SetMeshTextures(device_, list, ramp, fallback, 1); // a null entry binds the fallback
    EXPECT_EQ(bound(0), fallback);
    ClearMeshTextureStages(device_);
    EXPECT_EQ(bound(0), nullptr);
    for (DWORD stage = 0; stage < 4; ++stage)
        device_->SetTexture(stage, nullptr);
    // The stages were emptied first because the device holds a reference to each bound texture;
    // these calls then give up the test's own.
    ramp->Release();
    fallback->Release();
    own->Release();
}
