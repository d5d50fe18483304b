// Opening model files from a style's Mesh folder through the path layer.
#include "BoneAnimationSet.h"
#include "CSR_MeshData.h"
#include "CSR_ObjAnimation.h"
#include "ModelFileReader.h"
#include "base/strings.h"
#include "render_testing/model_file_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace modelfile;
namespace fs = std::filesystem;

namespace {

// Each test gets a temporary tree of its own holding Resource/Default/mesh. Write puts files there
// under one spelling and EnginePath asks for them under another, so every successful open also
// exercises the path lookup.
class ModelFileOpen : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sc-model-XXXXXX").string();
        // mkdtemp fills in the X's inside the string itself, so root_ can take the name only after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        mesh_ = root_ / "Resource" / "Default" / "mesh";
        fs::create_directories(mesh_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        // Binary mode keeps the bytes exact, and an empty vector still creates a file, of length
        // zero.
        std::ofstream out(mesh_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The path as the engine forms it: backslashes, the style's letter case.
    std::wstring EnginePath(const std::wstring &file) const {
        // The folders on disk are "Default" and "mesh", here "default" and "Mesh", so on a
        // case-sensitive file system the path opens only if the lookup ignores case and turns the
        // backslashes into separators.
        return sc::Utf8ToWide(root_.string()) + L"\\Resource\\default\\Mesh\\" + file;
    }

    fs::path root_, mesh_;
};

} // namespace

// One reader serves all three reads in turn, so each must leave it ready to open the next file.
TEST_F(ModelFileOpen, ReadsEachKindFromTheMeshFolderIgnoringCase) {
    ChaFile cha;
    cha.objects.push_back(QuadObject());
    Write("Hero.CHA", WriteCha(cha));
    Write("walk.ani", WriteAni(TwoBoneAni({0, 40})));
    ObjFile obj;
    obj.keys = {{0}, {33}};
    Write("Spin.obj", WriteObj(obj));

    ModelFileReader reader;
    CSR_MeshData mesh;
    EXPECT_EQ(ReadChaFile(&mesh, &reader, EnginePath(L"hero.cha")), 1);
    ASSERT_EQ(mesh.Objects.size(), 1u);
    EXPECT_EQ(mesh.Objects[0]->Name, L"Quad");
    EXPECT_EQ(reader.Remaining(), 0u); // closed after the read

    BoneAnimationSet set;
    EXPECT_EQ(ReadAniFile(&set, EnginePath(L"WALK.ANI"), &reader), 1);
    EXPECT_EQ(set.BoneCount, 2u);
    CSR_ObjAnimation anim;
    EXPECT_EQ(ReadObjFile(&anim, EnginePath(L"spin.OBJ"), &reader), 1);
    EXPECT_EQ(anim.KeyCount, 2u);
}

TEST_F(ModelFileOpen, MissingEmptyAndFolderPathsFail) {
    Write("empty.cha", {});
    // A folder bearing a model's extension: the name is found, yet there is no file content to
    // read.
    fs::create_directories(mesh_ / "folder.cha");
    for (const wchar_t *name : {L"missing.cha", L"empty.cha", L"folder.cha"}) {
        ModelFileReader reader;
        CSR_MeshData mesh;
        EXPECT_EQ(ReadChaFile(&mesh, &reader, EnginePath(name)), 0) << sc::WideToUtf8(name);
        BoneAnimationSet set;
        EXPECT_EQ(ReadAniFile(&set, EnginePath(name), &reader), 0);
        CSR_ObjAnimation anim;
        EXPECT_EQ(ReadObjFile(&anim, EnginePath(name), &reader), 0);
    }
    ModelFileReader reader;
    CSR_MeshData mesh;
    // Passed bare, since EnginePath would turn an empty name into the path of the mesh folder.
    EXPECT_EQ(ReadChaFile(&mesh, &reader, L""), 0);
}

// The file exists and has content, so these failures differ from those of a missing or empty one.
TEST_F(ModelFileOpen, AFileOfTheWrongKindFails) {
    Write("walk.ani", WriteAni(TwoBoneAni({0, 40})));
    ModelFileReader reader;
    CSR_MeshData mesh;
    EXPECT_EQ(ReadChaFile(&mesh, &reader, EnginePath(L"walk.ani")), 0);
    CSR_ObjAnimation anim;
    EXPECT_EQ(ReadObjFile(&anim, EnginePath(L"walk.ani"), &reader), 0);
}

TEST(ModelFileReaderFits, CountsOfRecordsAgainstTheBytesLeft) {
    const std::vector<uint8_t> bytes(100, 0);
    ModelFileReader reader;
    reader.Attach(bytes.data(), bytes.size());
    // Moves the position so that Fits has to count from there: 97 records of 1 byte would fit in
    // the whole 100, but not in the 96 left.
    ASSERT_NE(reader.Take(4), nullptr); // 96 bytes left
    struct Case {
        uint64_t count, size;
        bool fits;
    } cases[] = {
        {0, 0, true},
        {1u << 31, 0, true}, // empty records always fit
        {0, 1000, true},
        {12, 8, true},       // exactly the bytes left
        {13, 8, false},
        {96, 1, true},
        {97, 1, false},
        {1, 97, false},
        {uint64_t{1} << 33, uint64_t{1} << 31, false}, // the product wraps to zero in 64 bits
        {~uint64_t{0}, 2, false},
        {3, ~uint64_t{0} / 2, false},
    };
    // Of the overflowing rows, only 2^33 x 2^31 wraps to a small number; ~0 x 2 wraps to 2^64 - 2,
    // still far above 96. A check that divides by the size instead must first handle size zero.
    for (const Case &c : cases)
        EXPECT_EQ(reader.Fits(c.count, c.size), c.fits) << c.count << " x " << c.size;
}
