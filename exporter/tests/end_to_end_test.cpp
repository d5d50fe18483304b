// The rigwriter host program on Debian's Assimp test models.
#include "test_support.h"

#include <sys/wait.h>

#include <cmath>
#include <set>

using namespace testing_support;

namespace {

const std::string kModels = "/usr/share/assimp/models/";

struct Result {
    int exitCode;
    std::string errors;
};

std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class EndToEnd : public ::testing::Test {
protected:
    // With `noFileSpace` the tool may write no byte to any file (as on a full disk); its messages
    // then reach the test through a pipe.
    Result Run(const std::vector<std::string> &args, bool noFileSpace = false) {
        std::string cmd = Quote(RIGWRITER_HOST);
        if (timeLimit > 0)
            cmd = "timeout -s KILL " + std::to_string(timeLimit) + " " + cmd;
        for (const std::string &a : args)
            cmd += " " + Quote(a);
        std::string err = dir.File("stderr.txt");
        if (noFileSpace)
            cmd = "(trap '' XFSZ; ulimit -f 0; " + cmd + " 2>&1 >/dev/null; echo \"exit $?\") | cat >" +
                  Quote(err);
        else
            cmd += " >/dev/null 2>" + Quote(err);
        int status = std::system(cmd.c_str());
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (noFileSpace) {
            size_t at = text.rfind("exit ");
            if (at == std::string::npos)
                return {-1, text};
            int code = std::atoi(text.c_str() + at + 5);
            text.erase(at);
            return {code, text};
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }
    static bool Have(const std::string &model) { return std::filesystem::exists(kModels + model); }
    TempDir dir;
    int timeLimit = 0; // seconds a run may take before it is killed (0: no limit)
};

// Every output vertex that carries weights sums to 1; returns how many carry weights.
size_t CheckWeights(const ChaMesh &m) {
    std::vector<float> sums(m.vertices.size());
    std::vector<bool> any(m.vertices.size());
    for (const ChaBone &b : m.bones) {
        EXPECT_TRUE(b.parent == 0xFFFF || b.parent < m.bones.size());
        for (uint32_t c : b.children)
            EXPECT_EQ(m.bones[c].parent, &b - m.bones.data());
        for (auto [v, w] : b.weights) {
            EXPECT_LT(v, sums.size());
            if (v < sums.size())
                sums[v] += w, any[v] = true;
        }
    }
    size_t weighted = 0;
    for (size_t v = 0; v < sums.size(); ++v) {
        if (!any[v])
            continue;
        ++weighted;
        EXPECT_NEAR(sums[v], 1.0f, 1e-4f) << "vertex " << v;
    }
    return weighted;
}

} // namespace

TEST_F(EndToEnd, SkinnedXModelGivesMatchingChaAndAni) {
    if (!Have("X/Testwuson.X"))
        GTEST_SKIP() << "assimp-testmodels missing";
    std::string cha = dir.File("wuson.cha"), ani = dir.File("wuson.ani");
    Result r = Run({kModels + "X/Testwuson.X", cha});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ChaFile f = ParseCha(ReadFile(cha));
    ASSERT_EQ(f.meshes.size(), 1u);
    ASSERT_EQ(f.materials.size(), 1u);
    const ChaMesh &m = f.meshes[0];
    EXPECT_EQ(m.name, "Wuson");
    EXPECT_EQ(m.hasUV, 1);
    ASSERT_EQ(m.bones.size(), 37u);
    EXPECT_EQ(CheckWeights(m), m.vertices.size()); // every vertex is skinned
    size_t corners = 0;
    for (const ChaGroup &g : m.groups)
        for (const auto &face : g.faces)
            for (uint16_t c : face) {
                EXPECT_LT(c, m.vertices.size());
                ++corners;
            }
    EXPECT_EQ(corners, 3u * m.faceCount);

    r = Run({kModels + "X/Testwuson.X", ani});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    AniFile a = ParseAni(ReadFile(ani));
    EXPECT_EQ(a.header, "KERV ANI File Ver : 0.200000");
    EXPECT_EQ(a.boneCount, m.bones.size());
    EXPECT_EQ(a.frameRate, 30u);
    // The first animation runs 4640 ticks (966 ms): keys 0, 33, ..., 957 and 966.
    ASSERT_EQ(a.keyCount, 31u);
    bool moves = false;
    for (const AniFile::Bone &b : a.bones) {
        ASSERT_EQ(b.keys.size(), 31u);
        EXPECT_EQ(b.keys.back().time, 966u);
        for (size_t k = 1; k < b.keys.size(); ++k) {
            EXPECT_GT(b.keys[k].time, b.keys[k - 1].time);
            float len = std::sqrt(b.keys[k].qx * b.keys[k].qx + b.keys[k].qy * b.keys[k].qy +
                                  b.keys[k].qz * b.keys[k].qz + b.keys[k].qw * b.keys[k].qw);
            EXPECT_NEAR(len, 1.0f, 1e-4f);
            if (std::fabs(b.keys[k].qw - b.keys[0].qw) > 1e-3f)
                moves = true;
        }
    }
    EXPECT_TRUE(moves) << "no bone turns over the animation";
    EXPECT_EQ(a.rootTrack[0], Point3(0, 0, 0));
    // The skin's bind positions are the animation's (both relative to their mean).
    for (size_t b = 0; b < a.bones.size(); ++b)
        EXPECT_EQ(a.bones[b].bind, m.bones[b].bind) << b;
}

TEST_F(EndToEnd, FbxWithCameraLightAndSkeleton) {
    if (!Have("FBX/animation_with_skeleton.fbx"))
        GTEST_SKIP() << "assimp-testmodels missing";
    std::string cha = dir.File("rig.cha");
    Result r = Run({kModels + "FBX/animation_with_skeleton.fbx", cha});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ChaFile f = ParseCha(ReadFile(cha));
    ASSERT_EQ(f.cameras.size(), 1u);
    ASSERT_EQ(f.lights.size(), 1u);
    EXPECT_EQ(f.lights[0].type, 0); // a point light is an omni light
    EXPECT_GT(f.cameras[0].fov, 0.0f);
    EXPECT_FALSE(f.cameras[0].position == f.cameras[0].target);
    ASSERT_EQ(f.meshes.size(), 1u);
    EXPECT_EQ(f.meshes[0].bones.size(), 14u);
    EXPECT_GT(CheckWeights(f.meshes[0]), 0u);

    // The camera alone, by name.
    std::string cam = dir.File("rig.cam");
    r = Run({"--select", "Camera", kModels + "FBX/animation_with_skeleton.fbx", cam});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ByteReader c(ReadFile(cam));
    EXPECT_EQ(c.Str(), "KERV CAM File Ver : 0.200000");
    uint32_t n = c.U32();
    EXPECT_EQ(c.U32(), 33u);
    EXPECT_EQ(c.Remaining(), n * 40u);
}

TEST_F(EndToEnd, MeshWithoutItsOwnMaterialStillExports) {
    if (!Have("OFF/Cube.off"))
        GTEST_SKIP() << "assimp-testmodels missing";
    std::string cha = dir.File("cube.cha");
    Result r = Run({kModels + "OFF/Cube.off", cha});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ChaFile f = ParseCha(ReadFile(cha));
    ASSERT_EQ(f.materials.size(), 1u);
    ASSERT_EQ(f.meshes.size(), 1u);
    EXPECT_EQ(f.meshes[0].vertices.size(), 8u);
    EXPECT_EQ(f.meshes[0].faceCount, 12u);
    EXPECT_TRUE(f.meshes[0].bones.empty());
}

TEST_F(EndToEnd, AnimatedTargetCameraPath) {
    if (!Have("3DS/TargetCameraAnim.3ds"))
        GTEST_SKIP() << "assimp-testmodels missing";
    std::string cam = dir.File("path.cam");
    Result r = Run({kModels + "3DS/TargetCameraAnim.3ds", cam});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ByteReader c(ReadFile(cam));
    c.Str();
    uint32_t n = c.U32();
    c.U32();
    ASSERT_GT(n, 1u);
    std::set<std::tuple<float, float, float>> xs;
    for (uint32_t i = 0; i < n; ++i) {
        c.U32();
        Point3 p = c.P3();
        xs.insert({p.x, p.y, p.z});
        c.P3();
        c.P3();
    }
    EXPECT_EQ(c.Remaining(), 0u);
    EXPECT_GT(xs.size(), 1u) << "the camera does not move";
}

TEST_F(EndToEnd, FailuresExitNonZeroWithAMessage) {
    if (!Have("OFF/Cube.off"))
        GTEST_SKIP() << "assimp-testmodels missing";
    std::string model = kModels + "OFF/Cube.off";
    Result r = Run({model, dir.File("cube.xyz")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("no exporter writes"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.File("cube.xyz")));

    r = Run({"--select", "NoSuchNode", model, dir.File("cube.cha")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("NoSuchNode"), std::string::npos);

    r = Run({dir.File("missing.x"), dir.File("cube.cha")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("cannot read"), std::string::npos);

    r = Run({"--delay", "fast", model, dir.File("cube.cha")});
    EXPECT_EQ(r.exitCode, 2);

    {
        // A write error fails the export, and the file that was there stays whole.
        std::string full = dir.File("full.cha");
        std::ofstream(full) << "the last good export";
        r = Run({model, full}, true);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find("Couldn't write"), std::string::npos) << r.errors;
        std::ifstream in(full);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "the last good export");
    }

    // A scene without bones: the animation holds its header and a bone count of 0.
    r = Run({"--delay", "50", model, dir.File("cube.ani")});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ReadFile(dir.File("cube.ani")).size(), 36u); // header and a bone count of 0
}

namespace {

// Scenes written as DirectX text files, small enough to read: a closed tetrahedron (outward
// faces) on node Body under node Parent, whose transform the case chooses; with `selfSkin` Body's
// mesh is skinned to Body itself, with every vertex at weight 1.
std::string TetraScene(const std::string &parentMatrix, bool selfSkin, const std::string &corner = "1.0") {
    std::string skin = selfSkin ? "   XSkinMeshHeader { 1; 1; 1; }\n"
                                  "   SkinWeights { \"Body\"; 4; 0,1,2,3; 1.0,1.0,1.0,1.0;\n"
                                  "    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
                                : "";
    return "xof 0303txt 0032\n"
           "Frame Parent {\n"
           " FrameTransformMatrix { " +
           parentMatrix +
           ";; }\n"
           " Frame Body {\n"
           "  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
           "  Mesh {\n"
           "   4; 0.0;0.0;0.0;, " +
           corner +
           ";0.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;;\n"
           "   4; 3;0,2,1;, 3;0,1,3;, 3;0,3,2;, 3;1,2,3;;\n"
           "   MeshMaterialList { 1; 4; 0,0,0,0;; Material { 0.8;0.8;0.8;1.0;; 0.0; 0.0;0.0;0.0;; "
           "0.0;0.0;0.0;; } }\n" +
           skin +
           "  }\n"
           " }\n"
           "}\n";
}

const char kIdentity[] = "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0";
const char kMirrorX[] = "-1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0";

// Six times the signed volume enclosed by the mesh's faces as the file stores them.
double SignedVolume(const ChaMesh &m) {
    double v = 0;
    for (const ChaGroup &g : m.groups)
        for (const auto &f : g.faces) {
            const ExportVertex &a = m.vertices.at(f[0]), &b = m.vertices.at(f[1]), &c = m.vertices.at(f[2]);
            v +=
                a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
        }
    return v;
}

} // namespace

namespace {

// A scene of frames alone (joints or helpers, no mesh), and one whose animation moves a mesh node
// that no skin uses.
const char kFramesOnly[] =
    "xof 0303txt 0032\n"
    "Frame Hips { FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,"
    "0.0,0.0,0.0,1.0;; }\n"
    " Frame Knee { FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,"
    "0.0,1.0,0.0,1.0;; } }\n"
    "}\n";

std::string AnimatedUnskinned() {
    return TetraScene(kIdentity, false) +
           "AnimationSet Move {\n"
           " Animation { {Body}\n"
           "  AnimationKey { 2; 2; 0; 3; 0.0,0.0,0.0;;, 10; 3; 5.0,0.0,0.0;;; }\n"
           " }\n"
           "}\n";
}

} // namespace

// Scenes the Debian models do not cover, each exported through the host program.
TEST_F(EndToEnd, SceneFaultsTable) {
    struct Case {
        const char *name;
        std::string scene; // the file's text
        const char *file;  // the scene file's name (its extension picks Assimp's reader)
        const char *out;   // the output's name
        int exitCode;
        const char *message; // a part of what the program prints, "" for nothing
        int bones;           // for a .cha: the bones of the one mesh; for an .ani: the file's size
    };
    const Case cases[] = {
        {"tetrahedron", TetraScene(kIdentity, false), "a.x", "a.cha", 0, "", 0},
        {"mirrored tetrahedron", TetraScene(kMirrorX, false), "a.x", "a.cha", 0, "", 0},
        // A mesh skinned to its own node: the node is the skin's one bone, mirrored or not.
        {"own bone", TetraScene(kIdentity, true), "a.x", "a.cha", 0, "", 1},
        {"own bone under a mirror", TetraScene(kMirrorX, true), "a.x", "a.cha", 0, "", 1},
        // No mesh: refused, no file, and the message says what the scene holds.
        {"frames only", kFramesOnly, "a.x", "a.cha", 1, "No mesh to export: the selection holds 2 helpers.",
         0},
        // An animation that drives no skinned bone: the header-only file, with a warning.
        {"animation without bones", AnimatedUnskinned(), "a.x", "a.ani", 0,
         "Warning: The animation file holds no bone tracks: the scene has no bones", 36},
        {"no mesh for an animation", kFramesOnly, "a.x", "a.ani", 0,
         "Warning: The animation file holds no bone tracks: the selection holds no mesh (it holds 2 helpers)",
         32},
        // A coordinate beyond the float range becomes infinite: refused, no file.
        {"infinite coordinate", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n", "a.obj", "a.cha", 1,
         "whose coordinates are not finite numbers", 0},
    };
    double outward = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scene = dir.File(c.file), out = dir.File(c.out);
        std::filesystem::remove(out);
        std::ofstream(scene) << c.scene;
        Result r = Run({scene, out});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
        if (*c.message)
            EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        else
            EXPECT_EQ(r.errors, "");
        if (c.exitCode != 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        if (std::string(c.out).ends_with(".ani")) {
            EXPECT_EQ(ReadFile(out).size(), static_cast<size_t>(c.bones));
            continue;
        }
        ChaFile f = ParseCha(ReadFile(out));
        ASSERT_EQ(f.meshes.size(), 1u);
        const ChaMesh &m = f.meshes[0];
        // Outward faces, as the plain tetrahedron's, whatever transform the mesh went through.
        const double volume = SignedVolume(m);
        if (outward == 0)
            outward = volume;
        EXPECT_GT(volume * outward, 0) << volume;
        EXPECT_NEAR(std::fabs(volume), 1.0, 1e-4);
        ASSERT_EQ(m.bones.size(), static_cast<size_t>(c.bones));
        if (c.bones == 1) {
            EXPECT_EQ(m.bones[0].parent, 0xFFFF);
            ASSERT_EQ(m.bones[0].weights.size(), 4u);
            for (const auto &w : m.bones[0].weights)
                EXPECT_FLOAT_EQ(w.second, 1.0f);
            // At rest the engine's skinning gives back the written vertices: the inverse bind
            // times the bone's first animation key is the identity.
            const std::string ani = dir.File("own.ani");
            ASSERT_EQ(Run({scene, ani}).exitCode, 0);
            AniFile a = ParseAni(ReadFile(ani));
            ASSERT_EQ(a.bones.size(), 1u);
            ASSERT_FALSE(a.bones[0].keys.empty());
            const auto &k = a.bones[0].keys[0];
            const double x = k.qx, y = k.qy, z = k.qz, w = k.qw;
            // The key's pose as a row-vector matrix (a rotation by the quaternion, then the move).
            const double pose[4][4] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0},
                                       {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
                                       {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
                                       {k.tx, k.ty, k.tz, 1}};
            const float *inv = m.bones[0].matrix;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    double product = 0;
                    for (int n = 0; n < 4; ++n)
                        product += inv[i * 4 + n] * pose[n][j];
                    EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-4) << i << "," << j;
                }
        }
    }
}

// Model files cut short or overwritten in the middle: each is refused with a message and exit 1
// (no abort, crash or endless loop inside the scene library), and no file is written.
TEST_F(EndToEnd, DamagedScenesFailWithAMessage) {
    struct Case {
        const char *model; // under the test models
        double at;         // where the damage starts, as a share of the file's size
        bool overwrite;    // bytes overwritten there (else the file ends there)
    };
    const Case cases[] = {
        {"PLY/Wuson.ply", 0.5, false},   // faces without corners
        {"PLY/cube_uv.ply", 0.5, false}, // the same in a small text file
        {"PLY/cube_uv.ply", 0.9, false},
        {"PLY/cube.ply", 0.1, false}, // the header never ends
        {"PLY/cube_binary.ply", 0.25, false},
        {"PLY/cube_binary.ply", 0.5, false}, // corners that name no vertex
        {"PLY/cube_binary.ply", 0.8, true},
        {"AC/Wuson.ac", 0.5, false}, // a surface without its vertex list
        {"AC/Wuson.ac", 0.75, false},
        {"AC/Wuson.ac", 0.5, true},
    };
    timeLimit = 60;
    for (const Case &c : cases) {
        if (!Have(c.model))
            GTEST_SKIP() << "assimp-testmodels missing";
        SCOPED_TRACE(std::string(c.model) + (c.overwrite ? " overwritten at " : " cut at ") +
                     std::to_string(c.at));
        std::vector<uint8_t> bytes = ReadFile(kModels + c.model);
        const size_t at = static_cast<size_t>(static_cast<double>(bytes.size()) * c.at);
        if (c.overwrite) {
            const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 'j', 'u', 'n', 'k'};
            for (size_t i = 0; i < sizeof junk && at + i < bytes.size(); ++i)
                bytes[at + i] = junk[i];
        } else {
            bytes.resize(at);
        }
        const std::string scene = dir.File("damaged" + std::filesystem::path(c.model).extension().string());
        const std::string out = dir.File("damaged.cha");
        std::ofstream(scene, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        Result r = Run({scene, out});
        EXPECT_EQ(r.exitCode, 1) << r.errors;
        EXPECT_NE(r.errors.find("rigwriter: cannot read " + scene + ": "), std::string::npos) << r.errors;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

namespace {

// The texture names of a model file's materials.
std::set<std::string> TextureNames(const ChaFile &f) {
    std::set<std::string> names;
    for (const ChaMaterial &m : f.materials)
        if (m.hasTexture == 1)
            names.insert(m.texture);
    return names;
}

std::string Slurp(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

// Every texture a model file names is beside it after the export (in the textures folder of a
// style's Mesh folder): skins beside a model file that lists none, files named
// relative to the scene, images held inside the scene file or its archive.
TEST_F(EndToEnd, EveryTextureTheModelNamesIsBesideIt) {
    struct Case {
        const char *model;
        std::set<std::string> textures; // the names written
        const char *source;             // a file the first texture is a copy of ("" when held inside)
    };
    const Case cases[] = {
        {"MD2/sydney.md2", {"sydney.bmp"}, "MD2/sydney.bmp"},
        {"MD2/faerie.md2", {"faerie2.bmp"}, "MD2/faerie2.bmp"},
        {"Collada/duck.dae", {"duckCM.tga"}, "Collada/duckCM.tga"},
        {"OBJ/spider.obj",
         {"wal67ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg"},
         "OBJ/wal67ar_small.jpg"},
        {"Collada/duck.zae", {"model-0.png"}, ""},
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", {"model-0.png"}, ""},
        {"FBX/embedded_ascii/box_embedded_texture_fragmented.fbx", {"model-0.png"}, ""},
    };
    for (const bool styleFolder : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.model) + (styleFolder ? " into a style's Mesh folder" : ""));
            if (!Have(c.model))
                GTEST_SKIP() << "assimp-testmodels missing";
            const std::filesystem::path out = dir.File(styleFolder ? "Mesh" : std::string("out") + c.model[0]);
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            // A style's Mesh folder gets the textures folder the engine reads when it has none.
            const std::filesystem::path textures = styleFolder ? out / "textures" : out;
            const std::string cha = (out / "model.cha").string();
            Result r = Run({kModels + c.model, cha});
            ASSERT_EQ(r.exitCode, 0) << r.errors;
            EXPECT_EQ(r.errors.find("texture"), std::string::npos) << r.errors;
            const ChaFile f = ParseCha(ReadFile(cha));
            EXPECT_EQ(TextureNames(f), c.textures);
            for (const std::string &name : TextureNames(f)) {
                const std::string image = Slurp(textures / name);
                EXPECT_GT(image.size(), 16u) << name;
                // What the scene holds is written as the image file it is.
                if (!*c.source && !image.empty()) {
                    EXPECT_EQ(image.compare(0, 4, "\x89PNG"), 0) << name;
                }
            }
            if (*c.source) {
                EXPECT_EQ(Slurp(textures / std::filesystem::path(c.source).filename()), Slurp(kModels + c.source));
            }
            // A second export names and writes the same files.
            ASSERT_EQ(Run({kModels + c.model, cha}).exitCode, 0);
            EXPECT_EQ(TextureNames(ParseCha(ReadFile(cha))), c.textures);
        }
    }
}

// What the export cannot keep is said on the exporter's output, and the export still succeeds:
// textures that are nowhere to be found (named by another machine's paths, or outside the scene's
// folder), vertex colours, and animations an .ani file cannot hold (with the file that can).
TEST_F(EndToEnd, WarningsNameWhatTheExportCannotKeep) {
    struct Case {
        const char *model;
        const char *out;
        std::vector<std::string> said; // parts of what the program prints
        const char *unsaid;            // a part it does not print ("" for none)
    };
    const Case cases[] = {
        {"FBX/spider.fbx",
         "spider.cha",
         {"Warning: The texture \"D:\\projects\\assimp_int\\test\\models\\OBJ\\drkwood2.jpg\" of material "
          "\"BeinTex\" was not found",
          "until an image named \"SpiderTex.jpg\" is put in the model's textures folder"},
         "vertex colours"},
        {"Collada/kwxport_test_vcolors.dae",
         "box.cha",
         {"Warning: The texture \"./../X/bottom.tga\" of material \"bottom\" was not found",
          "has vertex colours, which a CHA file does not hold"},
         ""},
        {"ASE/anim.ASE",
         "anim.ani",
         {"The animation file holds no bone tracks: the scene has no bones, and its animation moves meshes",
          "to an .obj file (object transform animation)"},
         "morph"},
        {"3DS/CameraRollAnimWithChildObject.3ds",
         "roll.ani",
         {"its animation moves meshes by their own transforms", "to an .obj file"},
         ""},
        {"glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",
         "morph.ani",
         {"No selected mesh moves over the animation range either; changes of shape (morph targets)"},
         ".obj file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        if (!Have(c.model))
            GTEST_SKIP() << "assimp-testmodels missing";
        Result r = Run({kModels + c.model, dir.File(c.out)});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        for (const std::string &part : c.said)
            EXPECT_NE(r.errors.find(part), std::string::npos) << part << "\n" << r.errors;
        if (*c.unsaid) {
            EXPECT_EQ(r.errors.find(c.unsaid), std::string::npos) << r.errors;
        }
        EXPECT_TRUE(std::filesystem::exists(dir.File(c.out)));
    }
}

// The file the animation warning points to holds the movement: an .obj file of a node-animated
// scene's moving mesh, selected alone as the warning of an .obj file of the whole scene says, has
// samples that move it.
TEST_F(EndToEnd, NodeAnimationGoesToAnObjFile) {
    if (!Have("ASE/anim.ASE"))
        GTEST_SKIP() << "assimp-testmodels missing";
    const std::string obj = dir.File("anim.obj");
    Result r = Run({kModels + "ASE/anim.ASE", obj});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.errors.find("Warning: The .obj file holds the mesh \"Box01\", which does not move; \"Box02\" "
                            "moves too"),
              std::string::npos)
        << r.errors;
    r = Run({"--select", "Box02", kModels + "ASE/anim.ASE", obj});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    ByteReader o(ReadFile(obj));
    EXPECT_EQ(o.Str(), "KERV OBJ File Ver : 0.200000");
    const uint32_t n = o.U32();
    o.U32();
    ASSERT_GT(n, 1u);
    ASSERT_EQ(o.Remaining(), n * 44u);
    std::set<std::tuple<float, float, float, float>> poses;
    for (uint32_t i = 0; i < n; ++i) {
        o.U32();
        const Point3 p = o.P3();
        const float qx = o.F32();
        o.F32(), o.F32(), o.F32();
        o.P3();
        poses.insert({p.x, p.y, p.z, qx});
    }
    EXPECT_GT(poses.size(), 1u) << "the mesh does not move";
}
