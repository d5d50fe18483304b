// The counts of X files, looked at before the scene library reads them.
#include "base_testing/scratch_folder.h"

#include <maxsdk/scene.h>
#include <maxsdk/x_file_counts.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Writes `bytes` as the file `name` in the current folder; its path.
std::string Write(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
    return (std::filesystem::current_path() / name).string();
}

// A text mesh: `vertices` and `faces` as declared, with a triangle's data.
std::string TextMesh(const std::string &vertices, const std::string &faces, const std::string &more = "") {
    return "Mesh Tri {\n " + vertices + ";\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n " + faces +
           ";\n 3;0,1,2;;\n" + more + "}\n";
}

const std::string kTextHead = "xof 0303txt 0032\n";

// The pieces of a binary X file.
struct Binary {
    std::string bytes = "xof 0303bin 0032";
    Binary &Word(uint16_t w) {
        bytes += static_cast<char>(w & 0xff);
        bytes += static_cast<char>(w >> 8);
        return *this;
    }
    Binary &DWord(uint32_t d) {
        return Word(static_cast<uint16_t>(d & 0xffff)).Word(static_cast<uint16_t>(d >> 16));
    }
    Binary &Name(const std::string &name) {
        Word(1).DWord(static_cast<uint32_t>(name.size()));
        bytes += name;
        return *this;
    }
    Binary &Open() { return Word(0x0a); }
    Binary &Close() { return Word(0x0b); }
    Binary &Ints(std::vector<uint32_t> values, uint32_t declared = 0) {
        Word(6).DWord(declared ? declared : static_cast<uint32_t>(values.size()));
        for (uint32_t v : values)
            DWord(v);
        return *this;
    }
    Binary &Floats(std::vector<float> values) {
        Word(7).DWord(static_cast<uint32_t>(values.size()));
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            DWord(bits);
        }
        return *this;
    }
};

// A binary triangle mesh declaring `vertices` vertices, `faces` faces and `corners` corners in its
// face.
std::string BinaryMesh(uint32_t vertices, uint32_t faces, uint32_t corners) {
    Binary b;
    b.Name("Mesh").Name("Tri").Open().Ints({vertices});
    b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    b.Ints({faces, corners, 0, 1, 2});
    return b.Close().bytes;
}

// `text` compressed as the format keeps it: its size, then blocks of a raw deflate stream each
// (their size, the size of what follows "CK", "CK" and the data), and `empty` blocks that
// inflate to nothing before the data. What is compressed follows the header (it holds none).
std::string Compressed(const std::string &form, const std::string &text, int empty = 0) {
    std::string out = "xof 0303" + form + "0032";
    auto word = [&](uint32_t w) {
        out += static_cast<char>(w & 0xff);
        out += static_cast<char>((w >> 8) & 0xff);
    };
    word(static_cast<uint32_t>(text.size() & 0xffff));
    word(static_cast<uint32_t>(text.size() >> 16));
    for (int i = 0; i < empty; ++i) {
        word(0);
        word(4);
        out += "CK";
        out += std::string("\x03\x00", 2); // a final static block with no data
    }
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    word(static_cast<uint32_t>(text.size()));
    word(static_cast<uint32_t>(packed.size() + 2));
    out += "CK" + packed;
    return out;
}

} // namespace

// Declared counts the data after them could not hold are refused, whichever array they size and
// in each form of the file; the same declarations over data that holds them are followed to the
// end and read.
TEST(XFileCounts, ACountTheDataCannotHoldIsRefused) {
    sc::testing::ScratchFolder folder;
    folder.Enter("x-counts-test-");
    const std::string normals = " MeshNormals {\n 1;\n 0.0;0.0;1.0;;\n 1;\n 3;0,0,0;;\n }\n";
    const std::string uv = " MeshTextureCoords {\n 3;\n 0.0;0.0;,\n 1.0;0.0;,\n 0.0;1.0;;\n }\n";
    const std::string colours = " MeshVertexColors {\n 3;\n 0;1.0;0.0;0.0;1.0;;,\n 1;0.0;1.0;0.0;1.0;;,\n"
                                " 2;0.0;0.0;1.0;1.0;;;\n }\n";
    const std::string skin = " SkinWeights {\n \"Bone\";\n 1;\n 0;\n 1.0;\n"
                             " 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n";
    const std::string frame = "Frame Root {\n FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,"
                              "0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n ";
    auto damaged = [](const std::string &what) {
        return "the file is damaged: its X " + what + " than the file holds";
    };
    struct Case {
        const char *what;
        std::string file;
        std::string refusal; // empty: the file is followed to its end and reads
    } cases[] = {
        {"text", kTextHead + TextMesh("3", "1"), ""},
        {"text, with every array", kTextHead + TextMesh("3", "1", normals + uv + colours + skin), ""},
        {"text, in a frame", kTextHead + frame + TextMesh("3", "1") + "}\n", ""},
        {"text, 344444444 vertices", kTextHead + TextMesh("344444444", "1"),
         damaged("Mesh declares more vertices")},
        {"text, in a frame, 344444444 vertices", kTextHead + frame + TextMesh("344444444", "1") + "}\n",
         damaged("Mesh declares more vertices")},
        {"text, a count past 32 bits", kTextHead + TextMesh("4294967299", "1"), ""}, // read as 3
        {"text, 344444444 faces", kTextHead + TextMesh("3", "344444444"),
         damaged("Mesh declares more faces")},
        {"text, 344444444 normals",
         kTextHead + TextMesh("3", "1", " MeshNormals {\n 344444444;\n 0.0;0.0;1.0;;\n 1;\n 3;0,0,0;;\n }\n"),
         damaged("MeshNormals declares more normals")},
        {"text, 344444444 normal corners",
         kTextHead + TextMesh("3", "1", " MeshNormals {\n 1;\n 0.0;0.0;1.0;;\n 1;\n 344444444;0,0,0;;\n }\n"),
         damaged("MeshNormals declares a face with more corners")},
        {"text, 344444444 skin weights",
         kTextHead + TextMesh("3", "1", " SkinWeights {\n \"Bone\";\n 344444444;\n 0;\n 1.0;\n }\n"),
         damaged("SkinWeights declares more weights")},
        // Neither a template nor an object the library passes over is read as a mesh.
        {"text, after a template and an unknown object",
         kTextHead +
             "template Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n DWORD nVertices;\n}\n"
             "Unknown Mesh { 344444444; }\n" +
             TextMesh("3", "1"),
         ""},
        // A key's time is a value, not a count: no room is set aside for it.
        {"text, an animation key at a time of four billion",
         kTextHead + "Frame Root {\n" + TextMesh("3", "1") +
             "}\nAnimationSet Walk {\n Animation {\n  { Root }\n  AnimationKey {\n   2;\n   2;\n"
             "   0;3;0.0,0.0,0.0;;,\n   4000000000;3;1.0,0.0,0.0;;;\n  }\n }\n}\n",
         ""},
        {"binary", BinaryMesh(3, 1, 3), ""},
        {"binary, 344444444 vertices", BinaryMesh(344444444, 1, 3), damaged("Mesh declares more vertices")},
        {"binary, 10 vertices", BinaryMesh(10, 1, 3), damaged("Mesh declares more vertices")},
        {"binary, 344444444 faces", BinaryMesh(3, 344444444, 3), damaged("Mesh declares more faces")},
        {"binary, a face of 4000000000 corners", BinaryMesh(3, 1, 4000000000u),
         damaged("Mesh declares a face with more corners")},
        {"text compressed", Compressed("tzip", TextMesh("3", "1", normals)), ""},
        {"text compressed, 344444444 vertices", Compressed("tzip", TextMesh("344444444", "1")),
         damaged("Mesh declares more vertices")},
        {"binary compressed", Compressed("bzip", BinaryMesh(3, 1, 3).substr(16)), ""},
        {"binary compressed, 344444444 faces", Compressed("bzip", BinaryMesh(3, 344444444, 3).substr(16)),
         damaged("Mesh declares more faces")},
        {"compressed, with empty blocks", Compressed("tzip", TextMesh("3", "1"), 64),
         "the file is damaged: its compressed X data is split into more blocks than it fills"},
        {"compressed, data that does not inflate",
         std::string("xof 0303tzip0032\0\0\0\0\0\0\x08\0CKnot deflate", 30),
         "the file is damaged: its compressed X data does not inflate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("model.x", c.file);
        const sc::maxsdk::XFileCounts counts = sc::maxsdk::CheckXFileCounts(path);
        EXPECT_TRUE(counts.x);
        EXPECT_EQ(counts.refusal, c.refusal);
        std::string error;
        auto scene = sc::maxsdk::LoadScene(path, &error);
        if (c.refusal.empty()) {
            EXPECT_TRUE(counts.followed);
            EXPECT_TRUE(scene) << error;
        } else {
            EXPECT_FALSE(scene);
            EXPECT_EQ(error, c.refusal);
        }
    }
}

// A file is an X file by its header, of a form and float size the library reads; one with a
// UTF-8 byte order mark before it is read as the library reads it, without the mark.
TEST(XFileCounts, AnXFileIsKnownByItsHeader) {
    sc::testing::ScratchFolder folder;
    folder.Enter("x-counts-test-");
    const std::string huge = TextMesh("344444444", "1");
    struct Case {
        const char *what;
        std::string file;
        bool x, refused;
    } cases[] = {
        {"empty", "", false, false},
        {"two bytes", "xo", false, false},
        {"the header cut short", "xof 0303txt 003", false, false},
        {"text", kTextHead + huge, true, true},
        {"a byte order mark and text", "\xEF\xBB\xBF" + kTextHead + huge, true, true},
        {"another format", "xof 0303xml 0032\n" + huge, false, false},
        {"another float size", "xof 0303txt 0016\n" + huge, false, false},
        {"not an X file", "ply\n" + huge, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const sc::maxsdk::XFileCounts counts = sc::maxsdk::CheckXFileCounts(Write("model.x", c.file));
        EXPECT_EQ(counts.x, c.x);
        EXPECT_EQ(!counts.refusal.empty(), c.refused) << counts.refusal;
    }
}

// Every X file of the scene library's test models and of this tree's seed scenes that the library
// reads is followed to its end as the library reads it, and none is refused.
TEST(XFileCounts, EveryTestModelIsFollowedAndNoneRefused) {
    std::vector<std::filesystem::path> models;
    for (const char *folder : {"/usr/share/assimp/models/X", "/usr/share/assimp/models-nonbsd/X"})
        if (std::filesystem::exists(folder))
            for (const auto &entry : std::filesystem::directory_iterator(folder))
                models.push_back(entry.path());
    if (models.empty())
        GTEST_SKIP() << "assimp-testmodels missing";
    sc::testing::ScratchFolder folder;
    folder.Enter("x-counts-test-");
    // The seeds keep the extension they are read by in their first byte.
    for (const char *seed : {"skinned.x", "textured_coloured_triangle.x"}) {
        std::ifstream in(std::string(SC_SOURCE_DIR) + "/fuzz/rigwriter/corpus/" + seed, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << seed;
        models.push_back(Write(seed, bytes.substr(1)));
    }
    int xFiles = 0;
    for (const auto &model : models) {
        SCOPED_TRACE(model.string());
        const sc::maxsdk::XFileCounts counts = sc::maxsdk::CheckXFileCounts(model.string());
        EXPECT_TRUE(counts.x || (model.extension() != ".x" && model.extension() != ".X"));
        if (!counts.x)
            continue;
        ++xFiles;
        EXPECT_EQ(counts.refusal, "");
        // One of the library's files is a damaged one it does not read (for its own test).
        std::string error;
        if (sc::maxsdk::LoadScene(model.string(), &error)) {
            EXPECT_TRUE(counts.followed);
        } else {
            EXPECT_EQ(error.find("the file is damaged"), std::string::npos) << error;
        }
    }
    EXPECT_GT(xFiles, 2) << "none of the library's own";
}
