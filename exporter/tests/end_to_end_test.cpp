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
