// The loaders of .cha, .ani and .obj files into the renderer's assets, and the animation clock.
#include "AssetLoading.h"
#include "BoneAnimationSet.h"
#include "CParticleEmitter.h"
#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"
#include "CSR_ObjAnimation.h"
#include "ModelFileCache.h"
#include "render_testing/model_file_writer.h"
#include "win/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace modelfile;

namespace {

// Gives each test a new folder of its own under the system's temporary one and deletes it with its
// contents afterwards, so file names may repeat between tests.
class AssetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sc-assets-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, which is why it gets writable
        // data and why dir_ is set only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::wstring Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned. Writing to an existing name replaces the contents.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir_ / name).wstring();
    }
    // A mesh of two quads; the first has `bones` skin bones.
    std::wstring Mesh(const std::string &name, size_t bones) {
        ChaFile f;
        ChaObject a = QuadObject();
        for (size_t b = 0; b < bones; ++b) {
            ChaBone bone;
            // The bones form a chain: 0xFFFF marks the root, and each later bone has the one
            // before it as parent.
            bone.parent = b == 0 ? 0xFFFF : static_cast<uint16_t>(b - 1);
            bone.bind = {0, float(b), 0};
            bone.weights = {{0, 1.0f}};
            a.bones.push_back(bone);
        }
        f.objects = {a, QuadObject()};
        return Write(name, WriteCha(f));
    }
    fs::path dir_;
};

} // namespace

TEST_F(AssetFiles, MeshesAreMarkedByKindAndBadFilesGiveNothing) {
    const std::wstring path = Mesh("two.cha", 0);
    for (int kind : {0, 1}) {
        // The loader returns a plain pointer that the caller owns.
        std::unique_ptr<CSR_MeshData> mesh(LoadChaMesh(path, kind));
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->Objects.size(), 2u);
        for (auto &o : mesh->Objects)
            EXPECT_EQ(o->DrawKind, kind);
    }
    EXPECT_EQ(LoadChaMesh(L"", 1), nullptr);
    EXPECT_EQ(LoadChaMesh((dir_ / "none.cha").wstring(), 1), nullptr);
    EXPECT_EQ(LoadChaMesh(dir_.wstring(), 1), nullptr); // a folder
    std::vector<uint8_t> bytes = WriteCha(ChaFile{});
    bytes[5] = 'X'; // a wrong header
    EXPECT_EQ(LoadChaMesh(Write("bad.cha", bytes), 1), nullptr);
}

// Sixteen bits count up to 65535. The single face names only vertices 0 to 2, so it is the number
// of vertices that gets the object refused, not an index in use.
TEST_F(AssetFiles, AnObjectTooLargeForSixteenBitIndicesIsRefusedWithAMessage) {
    ChaFile f;
    ChaObject big;
    big.vertices.resize(70000);
    big.groups = {ChaGroup{-1, {{0, 1, 2}}}};
    f.objects = {big};
    // Taking the boxes also empties the list, so that those counted below come from this load
    // alone.
    sc::win::TakeMessageBoxes();
    EXPECT_EQ(LoadChaMesh(Write("big.cha", WriteCha(f)), 1), nullptr);
    const auto boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(L"70000"), std::wstring::npos);
}

TEST_F(AssetFiles, AMeshFileCutShortOrOfAnotherFormatIsRefusedWithAMessage) {
    ChaFile f;
    f.objects = {QuadObject(), QuadObject()};
    const std::vector<uint8_t> whole = WriteCha(f);
    std::vector<uint8_t> wrongHeader = whole;
    wrongHeader[5] = 'X';
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"header-only.cha", std::vector<uint8_t>(whole.begin(), whole.begin() + 16)},
        {"half.cha", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
        {"last-byte-missing.cha", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
        {"wrong-header.cha", wrongHeader},
        {"empty.cha", {}},
    };
    // Each case must give exactly one message with its own path in it. The cuts range from the
    // first 16 bytes to a single missing byte, so a mesh is never handed over in part.
    for (const auto &c : cases) {
        sc::win::TakeMessageBoxes();
        const std::wstring path = Write(c.name, c.bytes);
        EXPECT_EQ(LoadChaMesh(path, 1), nullptr) << c.name;
        const auto boxes = sc::win::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text,
                  L"The mesh " + path + L" is not loaded: the file is cut short, damaged or no CHA mesh.")
            << c.name;
    }
    // The whole file loads and tells nothing.
    sc::win::TakeMessageBoxes();
    std::unique_ptr<CSR_MeshData> mesh(LoadChaMesh(Write("whole.cha", whole), 1));
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(sc::win::TakeMessageBoxes().empty());
}

TEST_F(AssetFiles, OneMeshFileIsReadOnceWhileItStaysTheSame) {
    const std::wstring path = Mesh("shared.cha", 0);
    // The cache is shared by the whole process and other tests read through it too, so only the
    // difference from this count says anything.
    const uint64_t before = ModelFileCache::Shared().DiskReads();
    for (int i = 0; i < 200; ++i)
        delete LoadChaMesh(path, 1);
    EXPECT_EQ(ModelFileCache::Shared().DiskReads(), before + 1);
    // Rewritten with another size: read again, and the new contents count.
    ChaFile f;
    // One object in place of two makes the file smaller, which lets the cache notice the change
    // even if the time stamps were equal.
    f.objects = {QuadObject()};
    Write("shared.cha", WriteCha(f));
    std::unique_ptr<CSR_MeshData> mesh(LoadChaMesh(path, 1));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->Objects.size(), 1u);
    EXPECT_EQ(ModelFileCache::Shared().DiskReads(), before + 2);
}

// The file has two tracks, so it fits the rig of two bones and not the one of three. A refused or
// missing file gives null, and the refusing mesh keeps its clock stopped at -1. On success the
// clock is at 0.
TEST_F(AssetFiles, AnAnimationIsHandedBackOnlyWhenTheMeshTakesIt) {
    std::unique_ptr<CSR_MeshData> mesh(LoadChaMesh(Mesh("rig.cha", 2), 1));
    ASSERT_TRUE(mesh);
    const std::wstring good = Write("two.ani", WriteAni(TwoBoneAni({0, 100, 200})));
    BoneAnimationSet *set = LoadAniAnimation(mesh.get(), good);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Mode, 0);
    EXPECT_EQ(mesh->Objects[0]->BoneFrameTime, 0);
    // Three keys and the spare one.
    EXPECT_EQ(mesh->Objects[0]->SkinBones[0].Keys.size(), 4u);
    // The caller gives the set back with this function, not with delete.
    FreeAniAnimation(set);

    std::unique_ptr<CSR_MeshData> other(LoadChaMesh(Mesh("rig3.cha", 3), 1));
    EXPECT_EQ(LoadAniAnimation(other.get(), good), nullptr);
    EXPECT_EQ(other->Objects[0]->BoneFrameTime, -1);
    EXPECT_EQ(LoadAniAnimation(mesh.get(), (dir_ / "none.ani").wstring()), nullptr);
}

TEST_F(AssetFiles, ObjectKeysBecomeOffsetsOfTheFirstObjectOnly) {
    std::unique_ptr<CSR_MeshData> mesh(LoadChaMesh(Mesh("two.cha", 0), 1));
    ASSERT_TRUE(mesh);
    ObjFile obj;
    // A start away from the origin, to show that it drops out. The third key is at (6, -5, 6) in
    // the file and comes out as the offset (2, 0, 0).
    const Vec3 p{4, -5, 6};
    for (int k = 0; k < 3; ++k)
        obj.keys.push_back({uint32_t(k * 100), {p.x + float(k), p.y, p.z}});
    CSR_CharacterRender render(nullptr, nullptr); // no device: the view is the identity
    CSR_MeshObject &first = *mesh->Objects[0];
    // Later than the last object key at 200, so the load must not shorten it.
    first.BoneLastKeyTime = 500;
    std::unique_ptr<CSR_ObjAnimation> anim(
        LoadObjAnimation(&render, mesh.get(), Write("move.obj", WriteObj(obj))));
    ASSERT_TRUE(anim);
    ASSERT_EQ(first.ObjKeyCount, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(first.ObjKeys[k].Position.x, float(k));
        EXPECT_FLOAT_EQ(first.ObjKeys[k].Position.y, 0.0f);
        EXPECT_FLOAT_EQ(first.ObjKeys[k].Position.z, 0.0f);
    }
    EXPECT_EQ(first.BoneLastKeyTime, 500u); // the longer bone track's end stays
    EXPECT_EQ(first.BoneFrameTime, 0);      // a stopped clock starts
    EXPECT_EQ(mesh->Objects[1]->ObjKeyCount, 0);

    // A successful load leaves the second object alone, but a failed one clears the keys of every
    // object. Keys are put here by hand, with the count kept equal to the array's size, to make
    // that visible; the first object still has those of the load above.
    mesh->Objects[1]->ObjKeys.resize(2);
    mesh->Objects[1]->ObjKeyCount = 2;
    std::vector<uint8_t> bad = WriteObj(obj);
    // Three bytes short, so the last key is incomplete.
    bad.resize(bad.size() - 3);
    EXPECT_EQ(LoadObjAnimation(&render, mesh.get(), Write("bad.obj", bad)), nullptr);
    for (auto &o : mesh->Objects) {
        EXPECT_EQ(o->ObjKeyCount, 0);
        EXPECT_TRUE(o->ObjKeys.empty());
    }
}

TEST_F(AssetFiles, ParticleFilesWithoutADeviceAreLeftAlone) {
    // Without a device nothing is read or compiled: the emitter stays empty.
    CSR_CharacterRender render(nullptr, nullptr);
    // The file does exist, so the empty emitter is not the result of a missing one.
    std::ofstream(dir_ / "fire.par") << "ParticleSystem \"fire\" 1 { EventSequence \"s\" { } }";
    CParticleEmitter emitter(L"style");
    // Without a device the call still reports success, so true does not mean that the emitter was
    // filled.
    EXPECT_TRUE(render.LoadParticleFile((dir_ / "fire.par").wstring(), &emitter));
    EXPECT_TRUE(emitter.Sequences.empty());
    EXPECT_TRUE(emitter.ErrorText.empty());
}
