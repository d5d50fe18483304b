// Truncated and malformed model files: every read fails cleanly (result 0) without reading
// past the end or indexing outside an array (the sanitizers watch both).
#include "BoneAnimationSet.h"
#include "CSR_MeshData.h"
#include "CSR_ObjAnimation.h"
#include "ModelFileReader.h"
#include "render_testing/model_file_writer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace modelfile;

namespace {

// Returns the parser's result, 1 for success and 0 for failure. The reader is given a pointer and
// a size, so the bytes must outlive it; for an empty vector the pointer may be null with size 0.
// The mesh is new on each call, so a failed read leaves nothing for the next.
int ReadCha(const std::vector<uint8_t> &bytes) {
    CSR_MeshData mesh;
    ModelFileReader reader;
    reader.Attach(bytes.data(), bytes.size());
    return ReadChaContents(&mesh, &reader);
}

int ReadAni(const std::vector<uint8_t> &bytes) {
    BoneAnimationSet set;
    ModelFileReader reader;
    reader.Attach(bytes.data(), bytes.size());
    return ReadAniContents(&set, &reader);
}

int ReadObj(const std::vector<uint8_t> &bytes) {
    CSR_ObjAnimation anim;
    ModelFileReader reader;
    reader.Attach(bytes.data(), bytes.size());
    return ReadObjContents(&anim, &reader);
}

// A file with every section filled: cameras, lights, materials with texture and sub-materials,
// two objects (one with two UV sets and sub-material groups, one skinned).
ChaFile RichCha() {
    ChaFile f;
    f.cameras.push_back({});
    f.lights.push_back({1, {1, 2, 3}, {4, 5, 6}, 0x00112233, 1, 0.5f, 0.6f});
    // Three materials make 0 to 2 the valid indices, and the cases below use 3 as the first bad
    // one.
    f.materials.resize(3);
    f.materials[0].hasTexture = 1;
    f.materials[0].texture = "a.png";
    // Two sub-materials, matched by the two face groups of the first object. One more group is
    // already too many.
    f.materials[0].subIds = {1, 2};
    ChaObject a = QuadObject();
    a.hasUV2 = 1;
    a.subGroups = true;
    a.groups = {ChaGroup{-1, {{0, 1, 2}}}, ChaGroup{-1, {{0, 2, 3}}}};
    ChaObject b = QuadObject();
    b.name = "Skinned";
    // A link between bones is stored on both sides: the root lists bone 1 as its child and the
    // leaf names bone 0 as its parent. The reader refuses files where the two disagree.
    ChaBone root;
    root.children = {1};
    // Pairs of vertex index and weight. The quad's vertices run from 0 to 3, so 3 is the last
    // valid one.
    root.weights = {{0, 1.0f}, {3, 0.5f}};
    ChaBone leaf;
    leaf.parent = 0;
    leaf.weights = {{1, 1.0f}};
    b.bones = {root, leaf};
    f.objects = {a, b};
    return f;
}

AniFile RichAni() {
    return TwoBoneAni({0, 40, 80});
}

ObjFile RichObj() {
    ObjFile o;
    o.keys = {{0, {1, 2, 3}}, {33, {4, 5, 6}}};
    return o;
}

// A string is stored as a four-byte length followed by its characters, with no terminator: a
// header of 13 characters takes 17 bytes.
size_t HeaderBytes(const std::string &header) {
    return 4 + header.size();
}

// Writes the header and then whatever the body puts after it. The file writers derive counts from
// real lists, so a count that does not match its data has to be written by hand this way.
std::vector<uint8_t> Raw(const std::function<void(ByteWriter &)> &body, const char *header) {
    ByteWriter w;
    w.Str(header);
    body(w);
    return w.bytes;
}

} // namespace

// The control for the tests below: if the fixture files did not read, each failure expected there
// would come for the wrong reason.
TEST(HostileFiles, TheFixtureFilesThemselvesRead) {
    EXPECT_EQ(ReadCha(WriteCha(RichCha())), 1);
    EXPECT_EQ(ReadAni(WriteAni(RichAni())), 1);
    EXPECT_EQ(ReadObj(WriteObj(RichObj())), 1);
}

TEST(HostileFiles, EveryTruncationFails) {
    const std::vector<uint8_t> cha = WriteCha(RichCha());
    // The full length is left out, since the whole file reads with 1.
    for (size_t n = 0; n < cha.size(); ++n) {
        // Copied into a vector of just this length, so that a read past the cut leaves the
        // allocation and the sanitizers notice it. Passing a shorter size over the full buffer
        // would hide it.
        std::vector<uint8_t> cut(cha.begin(), cha.begin() + n);
        EXPECT_EQ(ReadCha(cut), 0) << "cha cut at " << n;
    }
    // A file that ends right after its header is the exporter's empty animation; any other cut fails.
    const std::vector<uint8_t> ani = WriteAni(RichAni());
    const size_t aniHeader = HeaderBytes(RichAni().header);
    for (size_t n = 0; n < ani.size(); ++n) {
        std::vector<uint8_t> cut(ani.begin(), ani.begin() + n);
        EXPECT_EQ(ReadAni(cut), n == aniHeader ? 1 : 0) << "ani cut at " << n;
    }
    const std::vector<uint8_t> obj = WriteObj(RichObj());
    // The same exception holds here: the header alone reads as 1, and one byte more or less fails.
    const size_t objHeader = HeaderBytes(RichObj().header);
    for (size_t n = 0; n < obj.size(); ++n) {
        std::vector<uint8_t> cut(obj.begin(), obj.begin() + n);
        EXPECT_EQ(ReadObj(cut), n == objHeader ? 1 : 0) << "obj cut at " << n;
    }
}

TEST(HostileFiles, BadIndicesInAChaFileFail) {
    // Each change damages one relation in a file that otherwise reads. Parents are 16-bit values
    // in which 0xFFFF, or -1 when signed, means none; 0x8000 is negative too but is not that
    // value.
    struct Case {
        const char *name;
        std::function<void(ChaFile &)> change;
    } cases[] = {
        {"corner past the vertices", [](ChaFile &f) { f.objects[1].groups[0].faces[0][2] = 4; }},
        {"corner in a sub-material group", [](ChaFile &f) { f.objects[0].groups[1].faces[0][0] = 0xFFFF; }},
        {"material index past the list", [](ChaFile &f) { f.objects[1].material = 3; }},
        {"material index past the list, groups", [](ChaFile &f) { f.objects[0].material = 3; }},
        {"more groups than sub-materials",
         [](ChaFile &f) {
             // Now three groups stand against two sub-materials, though the new faces themselves
             // are valid.
             f.objects[0].groups.push_back(ChaGroup{-1, {{0, 1, 2}}});
         }},
        {"sub-material id past the list", [](ChaFile &f) { f.materials[0].subIds[1] = 3; }},
        {"weight on a missing vertex", [](ChaFile &f) { f.objects[1].bones[1].weights[0].first = 4; }},
        {"parent past the bones", [](ChaFile &f) { f.objects[1].bones[1].parent = 2; }},
        {"parent after the bone",
         [](ChaFile &f) {
             // Bone 2 becomes the parent of bone 1, and both sides of the link agree. Only the
             // order is wrong: a parent has to come before its children.
             auto &bones = f.objects[1].bones;
             bones.push_back({});
             bones[1].parent = 2;
             bones[0].children.clear();
             bones[2].children = {1};
         }},
        {"negative parent other than none", [](ChaFile &f) { f.objects[1].bones[1].parent = 0x8000; }},
        {"child past the bones", [](ChaFile &f) { f.objects[1].bones[0].children[0] = 2; }},
        {"child of another parent", [](ChaFile &f) { f.objects[1].bones[1].parent = 0xFFFF; }},
        {"bone its own child",
         [](ChaFile &f) {
             // Both sides of the link agree here too, so comparing parent with child is not enough
             // to catch the loop.
             f.objects[1].bones[1].children = {1};
             f.objects[1].bones[1].parent = 1;
             f.objects[1].bones[0].children.clear();
         }},
        {"child listed twice",
         [](ChaFile &f) {
             // Each entry is valid by itself; only the repetition is wrong, and following the list
             // would visit bone 1 twice.
             f.objects[1].bones[0].children = {1, 1};
         }},
        {"two bones parent of each other",
         [](ChaFile &f) {
             // With the links already there, bones 0 and 1 are now parent and child of each other
             // in both directions, which leaves no root to start from.
             auto &bones = f.objects[1].bones;
             bones[0].parent = 1;
             bones[1].children = {0};
         }},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so that one change does not carry over into the next.
        ChaFile f = RichCha();
        c.change(f);
        EXPECT_EQ(ReadCha(WriteCha(f)), 0) << c.name;
    }
}

// Each count is far larger than the data behind it, or above a fixed limit. The reader must refuse
// it by comparing it with what is left, not by trying to allocate or loop that far.
TEST(HostileFiles, CountsBeyondTheFileFail) {
    const char *cha = "KERV CHA File Ver : 0.200000";
    // Zero bytes after the count give the reader something to begin on, so a case does not fail
    // merely because the file ends at once.
    std::vector<uint8_t> padding(4096, 0);
    auto pad = [&](ByteWriter &w) { w.bytes.insert(w.bytes.end(), padding.begin(), padding.end()); };
    // A material of 32 bytes without sub-materials. The last value is their count, which the
    // sub-materials case below replaces with a huge one.
    auto material = [](ByteWriter &w) {
        w.Str("m");
        for (int i = 0; i < 4; ++i)
            w.U32(0);
        w.U8(0);
        w.F32(1);
        w.U16(0);
        w.U32(0);
    };
    // Writes an object up to the point where its vertices begin. With 0 vertices the next value is
    // the face count, so the caller goes straight on with that.
    auto objectHead = [](ByteWriter &w, uint32_t vertices) {
        w.Str("o");
        for (int i = 0; i < 21; ++i)
            w.F32(0);
        w.U16(0);
        w.U16(1);
        w.U32(vertices);
        w.U8(1);
        w.U8(1);
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::function<int(const std::vector<uint8_t> &)> read;
    } cases[] = {
        {"header string longer than the file", Raw([&](ByteWriter &) {}, "x"), ReadCha},
        {"cameras",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0xFFFFFFFF);
                 pad(w);
             },
             cha),
         ReadCha},
        {"lights",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 // Multiplied by a record size divisible by four, this count gives 0 in 32 bits,
                 // so a size check in 32-bit arithmetic would let it through.
                 w.U32(0x40000000);
                 pad(w);
             },
             cha),
         ReadCha},
        {"materials",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 // The largest positive signed 32-bit value: a test for negative counts alone does
                 // not stop it.
                 w.U32(0x7FFFFFFF);
                 pad(w);
             },
             cha),
         ReadCha},
        {"more than 65535 materials",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 // One more than 65535. More than enough complete materials follow, so the file is
                 // not too short and the limit itself has to refuse the count.
                 w.U32(0x10000);
                 for (int i = 0; i < 0x10001; ++i)
                     material(w);
             },
             cha),
         ReadCha},
        {"sub-materials",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 w.U32(1);
                 w.Str("m");
                 for (int i = 0; i < 4; ++i)
                     w.U32(0);
                 w.U8(0);
                 w.F32(1);
                 w.U16(0);
                 w.U32(0xFFFFFFFF);
                 pad(w);
             },
             cha),
         ReadCha},
        {"objects",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 w.U32(1);
                 material(w);
                 // 65536 objects against 4096 bytes of padding, less than one byte for each.
                 w.U32(0x10000);
                 pad(w);
             },
             cha),
         ReadCha},
        {"vertices",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 w.U32(1);
                 material(w);
                 w.U32(1);
                 // 4000 is within the limit of 65535, so here the size of the file must decide:
                 // the padding leaves about one byte for a vertex.
                 objectHead(w, 4000);
                 pad(w);
             },
             cha),
         ReadCha},
        {"more than 65535 vertices",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 w.U32(1);
                 material(w);
                 w.U32(1);
                 objectHead(w, 0x10000);
                 // Forty bytes for each of the 65536 vertices and 64 more, so that the limit is
                 // tested and not the end of the file.
                 w.bytes.resize(w.bytes.size() + 0x10000 * 40 + 64, 0);
             },
             cha),
         ReadCha},
        {"faces",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 w.U32(1);
                 material(w);
                 w.U32(1);
                 objectHead(w, 0);
                 // The face count stands before the group and bone counts, which are written as 0
                 // and, in the padding, read as 0.
                 w.U32(0xFFFFFFFF);
                 w.U16(0);
                 w.U32(0);
                 w.I32(-1);
                 pad(w);
             },
             cha),
         ReadCha},
        {"groups",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 w.U32(1);
                 material(w);
                 w.U32(1);
                 objectHead(w, 0);
                 w.U32(0);
                 w.U16(0);
                 w.U32(0xFFFFFFFF);
                 pad(w);
             },
             cha),
         ReadCha},
        {"bones",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0);
                 w.U32(0);
                 w.U32(1);
                 material(w);
                 w.U32(1);
                 objectHead(w, 0);
                 w.U32(0);
                 w.U16(0);
                 w.U32(0);
                 w.I32(-1);
                 // Faces and groups are 0, so the reader gets as far as the bone count before
                 // anything is wrong.
                 w.U32(0xFFFFFFFF);
                 pad(w);
             },
             cha),
         ReadCha},
        {"ani bones",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0xFFFFFFFF);
                 w.U32(1);
                 w.U32(30);
                 pad(w);
             },
             "KERV ANI File"),
         ReadAni},
        {"ani bones without frames",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0xFFFFFFFF);
                 // With 0 frames the product of bones and frames is 0 and fits into any file, so
                 // the bone count must be checked by itself.
                 w.U32(0);
                 w.U32(30);
                 pad(w);
             },
             "KERV ANI File"),
         ReadAni},
        {"ani frames",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(1);
                 w.U32(0xFFFFFFFF);
                 w.U32(30);
                 pad(w);
             },
             "KERV ANI File"),
         ReadAni},
        {"ani bones times frames",
         Raw(
             [&](ByteWriter &w) {
                 // 65536 times 65536 is 2 to the power 32, which becomes 0 in 32 bits; the product
                 // has to be formed in a wider type or tested by division.
                 w.U32(0x10000);
                 w.U32(0x10000);
                 w.U32(30);
                 pad(w);
             },
             "KERV ANI File"),
         ReadAni},
        {"obj keys",
         Raw(
             [&](ByteWriter &w) {
                 w.U32(0xFFFFFFFF);
                 w.U32(33);
                 pad(w);
             },
             "KERV OBJ File"),
         ReadObj},
        {"obj count without period", Raw([&](ByteWriter &w) { w.U32(0); }, "KERV OBJ File"), ReadObj},
    };
    // The last case holds a count of 0 and then ends. It fails even though there are no keys to
    // read, because the period must follow the count.
    for (const Case &c : cases)
        EXPECT_EQ(c.read(c.bytes), 0) << c.name;
}
