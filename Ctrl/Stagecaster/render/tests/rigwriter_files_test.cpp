// The readers on files written by the exporter's command-line host from Debian's Assimp test
// models: what one side writes, the other reads into consistent records.
#include "BoneAnimationSet.h"
#include "CSR_MeshData.h"
#include "CSR_ObjAnimation.h"
#include "MeshTemplate.h"
#include "ModelFileReader.h"
#include "Skinning.h"
#include "base/strings.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const fs::path kModels = "/usr/share/assimp/models";

class RigwriterFiles : public testing::Test {
protected:
    void SetUp() override {
        rigwriter_ = fs::path(SC_BINARY_DIR) / "bin" / "rigwriter";
        if (!fs::exists(rigwriter_))
            GTEST_SKIP() << "rigwriter is not built";
        if (!fs::exists(kModels))
            GTEST_SKIP() << "assimp-testmodels is not installed";
        std::string pattern = (fs::temp_directory_path() / "sc-rigwriter-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Runs rigwriter on a scene; the output lands in the private folder.
    fs::path Export(const fs::path &scene, const std::string &out,
                    const std::vector<std::string> &select = {}) {
        fs::path target = dir_ / out;
        std::vector<std::string> args = {rigwriter_.string()};
        for (const std::string &node : select) {
            args.push_back("--select");
            args.push_back(node);
        }
        args.push_back(scene.string());
        args.push_back(target.string());
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "rigwriter failed on " << scene;
        return target;
    }

    static std::wstring Wide(const fs::path &p) { return sc::Utf8ToWide(p.string()); }

    fs::path rigwriter_, dir_;
};

bool Finite(const D3DXVECTOR3 &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Checks that hold for every mesh the exporter writes.
void ExpectConsistentMesh(const CSR_MeshData &mesh) {
    ASSERT_FALSE(mesh.Materials.empty());
    ASSERT_FALSE(mesh.Objects.empty());
    EXPECT_EQ(mesh.DrawOrder.size(), mesh.Objects.size());
    for (const auto &object : mesh.Objects) {
        const CSR_MeshObject &o = *object;
        SCOPED_TRACE(sc::WideToUtf8(o.Name.str()));
        EXPECT_GT(o.VertexCount, 0u);
        EXPECT_EQ(o.Visible, 1);
        EXPECT_FALSE(o.FaceGroups.empty());
        // The bounds are those of the written vertices: after the reader's re-centring (or
        // without it, for a skinned object) every vertex lies inside them.
        const float eps =
            1e-3f * (1.0f + std::fabs(o.BoundsMax.x - o.BoundsMin.x) +
                     std::fabs(o.BoundsMax.y - o.BoundsMin.y) + std::fabs(o.BoundsMax.z - o.BoundsMin.z));
        for (size_t v = 0; v < o.VertexCount; ++v) {
            const D3DXVECTOR3 &p = o.Positions[v];
            ASSERT_TRUE(Finite(p));
            EXPECT_GE(p.x, o.BoundsMin.x - eps);
            EXPECT_LE(p.x, o.BoundsMax.x + eps);
            EXPECT_GE(p.y, o.BoundsMin.y - eps);
            EXPECT_LE(p.y, o.BoundsMax.y + eps);
            EXPECT_GE(p.z, o.BoundsMin.z - eps);
            EXPECT_LE(p.z, o.BoundsMax.z + eps);
        }
        if (o.SkinBones.empty()) {
            EXPECT_EQ(o.BoundsCentre.x, 0.0f);
            EXPECT_EQ(o.BoundsCentre.y, 0.0f);
            EXPECT_EQ(o.BoundsCentre.z, 0.0f);
        }
        for (const auto &group : o.FaceGroups) {
            EXPECT_GE(group->MaterialId, 0);
            EXPECT_LT(static_cast<size_t>(group->MaterialId), mesh.Materials.size());
        }
    }
}

} // namespace

TEST_F(RigwriterFiles, StaticMeshesRead) {
    for (const char *scene : {"X/test_cube_text.x", "Collada/cube_with_2UVs.DAE", "OBJ/box.obj"}) {
        SCOPED_TRACE(scene);
        if (!fs::exists(kModels / scene))
            continue;
        fs::path file = Export(kModels / scene, "static.cha");
        CSR_MeshData mesh;
        ModelFileReader reader;
        ASSERT_EQ(ReadChaFile(&mesh, &reader, Wide(file)), 1);
        ExpectConsistentMesh(mesh);
        mesh.ComputeNormals();
        for (const auto &o : mesh.Objects)
            for (const D3DXVECTOR3 &n : o->Normals) {
                float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                EXPECT_TRUE(length == 0.0f || std::fabs(length - 1.0f) < 1e-4f);
            }
    }
}

TEST_F(RigwriterFiles, SkinAndBoneAnimationAgree) {
    const fs::path scene = kModels / "X/BCN_Epileptic.X";
    if (!fs::exists(scene))
        GTEST_SKIP() << scene << " is missing";
    CSR_MeshData mesh;
    ModelFileReader reader;
    ASSERT_EQ(ReadChaFile(&mesh, &reader, Wide(Export(scene, "rig.cha"))), 1);
    ExpectConsistentMesh(mesh);
    const CSR_MeshObject &first = *mesh.Objects[0];
    ASSERT_FALSE(first.SkinBones.empty());
    size_t weighted = 0;
    for (const CSR_SkinBone &bone : first.SkinBones)
        weighted += bone.WeightCount;
    EXPECT_GT(weighted, 0u);

    BoneAnimationSet set;
    ASSERT_EQ(ReadAniFile(&set, Wide(Export(scene, "rig.ani")), &reader), 1);
    // Same bone count and order as the skin, so the attach accepts it.
    ASSERT_EQ(set.BoneCount, first.SkinBones.size());
    const DWORD frames = set.Bones[0].FrameCount;
    ASSERT_GT(frames, 1u);
    EXPECT_EQ(set.RootTrack.size(), size_t{frames} + 1);
    EXPECT_EQ(set.RootTrack[0].x, 0.0f); // root motion is relative to the first sample
    for (DWORD b = 0; b < set.BoneCount; ++b) {
        const CSR_BoneAnimation &track = set.Bones[b];
        ASSERT_EQ(track.FrameCount, frames);
        const std::span<const BoneKey> keys = set.KeysOf(track);
        ASSERT_EQ(keys.size(), size_t{frames} + 1);
        for (DWORD k = 1; k < frames; ++k)
            EXPECT_GT(keys[k].Time, keys[k - 1].Time);
        EXPECT_LE(keys[frames - 1].Time, set.LastKeyTime);
    }
    EXPECT_EQ(set.LastKeyTime, set.KeysOf(set.Bones[0])[frames - 1].Time);
}

TEST_F(RigwriterFiles, ObjectAnimationKeysAreEvenlySpaced) {
    const fs::path scene = kModels / "X/anim_test.x";
    if (!fs::exists(scene))
        GTEST_SKIP() << scene << " is missing";
    CSR_ObjAnimation anim;
    ModelFileReader reader;
    ASSERT_EQ(ReadObjFile(&anim, Wide(Export(scene, "spin.obj")), &reader), 1);
    ASSERT_GT(anim.KeyCount, 1u);
    const DWORD period = anim.Keys[1].Frame - anim.Keys[0].Frame;
    EXPECT_GT(period, 0u);
    for (DWORD k = 1; k < anim.KeyCount; ++k)
        EXPECT_EQ(anim.Keys[k].Frame - anim.Keys[k - 1].Frame, period);
    EXPECT_EQ(anim.LastKeyTime, anim.Keys[anim.KeyCount - 1].Frame);
    for (const TransformKey &key : anim.Keys) {
        EXPECT_EQ(key.Scale.x, 1.0f);
        const D3DXQUATERNION &q = key.Quaternion;
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-3f);
    }
}

// At the animation's first key (time 0, the bind pose) the engine's pose of every bone undoes
// its inverse bind matrix, so the skin stands as it was modelled.
TEST_F(RigwriterFiles, TheFirstKeyPosesEveryBoneAtItsBindPose) {
    for (const char *name : {"X/BCN_Epileptic.X", "X/Testwuson.X"}) {
        SCOPED_TRACE(name);
        const fs::path scene = kModels / name;
        if (!fs::exists(scene))
            continue;
        CSR_MeshData mesh;
        ModelFileReader reader;
        ASSERT_EQ(ReadChaFile(&mesh, &reader, Wide(Export(scene, "rig.cha"))), 1);
        BoneAnimationSet set;
        ASSERT_EQ(ReadAniFile(&set, Wide(Export(scene, "rig.ani")), &reader), 1);
        CSR_MeshObject &object = *mesh.Objects[0];
        ASSERT_EQ(set.BoneCount, object.SkinBones.size());
        for (size_t b = 0; b < object.SkinBones.size(); ++b) {
            CSR_SkinBone &bone = object.SkinBones[b];
            const std::span<const BoneKey> keys = set.KeysOf(set.Bones[b]);
            bone.Keys.assign(keys.begin(), keys.begin() + 2);
            bone.KeyCount = 2;
            ASSERT_EQ(PoseBone(&bone, 0), 1);
            D3DXMATRIX product;
            D3DXMatrixMultiply(&product, &bone.InverseBindMatrix, &bone.BoneMatrix);
            float error = 0.0f;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    error = std::max(error, std::fabs(product.m[i][j] - (i == j ? 1.0f : 0.0f)));
            EXPECT_LT(error, 1e-3f) << "bone " << b;
        }
    }
}

namespace {

// What a skinning pass leaves of a mesh: the normals computed from the blended positions, every
// bone's posed matrix and the root offsets, as bytes.
std::vector<uint8_t> SkinnedState(const CSR_MeshData &mesh) {
    std::vector<uint8_t> out;
    auto add = [&](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    };
    for (const auto &o : mesh.Objects) {
        add(o->Normals.data(), o->Normals.size() * sizeof(D3DXVECTOR3));
        add(&o->RootOffset, sizeof o->RootOffset);
        add(&o->RootStartOffset, sizeof o->RootStartOffset);
        for (const CSR_SkinBone &bone : o->SkinBones)
            add(&bone.BoneMatrix, sizeof bone.BoneMatrix);
    }
    return out;
}

void PoseAt(CSR_MeshData &mesh, INT time) {
    for (auto &o : mesh.Objects)
        o->BoneFrameTime = time;
    std::vector<IUnknown *> none;
    SkinMesh(&mesh, none);
}

} // namespace

// Meshes made from one read model share its weights but pose bones of their own: each, posed at
// its own time, ends as a mesh read alone and posed at that time does, whichever was posed last.
TEST_F(RigwriterFiles, MeshesOfOneModelPoseAsAMeshReadAlone) {
    for (const char *name : {"X/BCN_Epileptic.X", "X/Testwuson.X"}) {
        SCOPED_TRACE(name);
        const fs::path scene = kModels / name;
        if (!fs::exists(scene))
            continue;
        const std::wstring cha = Wide(Export(scene, "rig.cha")), ani = Wide(Export(scene, "rig.ani"));
        ModelFileReader reader;
        BoneAnimationSet set;
        ASSERT_EQ(ReadAniFile(&set, ani, &reader), 1);
        auto read = [&]() {
            auto mesh = std::make_unique<CSR_MeshData>();
            EXPECT_EQ(ReadChaFile(mesh.get(), &reader, cha), 1);
            return mesh;
        };
        auto model = std::make_shared<MeshTemplate>(read());
        std::unique_ptr<CSR_MeshData> a(MeshTemplate::NewMesh(model, 1)), b(MeshTemplate::NewMesh(model, 1));
        ASSERT_TRUE(a && b);
        ASSERT_FALSE(a->Objects[0]->SkinBones.empty());
        EXPECT_TRUE(a->Objects[0]->SkinBones.Weights.SameAs(b->Objects[0]->SkinBones.Weights));
        std::unique_ptr<CSR_MeshData> alone = read();
        for (CSR_MeshData *mesh : {a.get(), b.get(), alone.get()}) {
            mesh->ComputeNormals();
            ASSERT_EQ(CSR_MeshData::AttachBoneAnimation(mesh, &set), 1);
            mesh->ViewMatrix = std::make_unique<D3DXMATRIX>();
            D3DXMatrixIdentity(mesh->ViewMatrix.get());
        }
        const INT last = static_cast<INT>(set.LastKeyTime);
        PoseAt(*a, last / 3);
        PoseAt(*b, last / 2 + 17);
        PoseAt(*alone, last / 3);
        EXPECT_EQ(SkinnedState(*a), SkinnedState(*alone));
        PoseAt(*alone, last / 2 + 17);
        EXPECT_EQ(SkinnedState(*b), SkinnedState(*alone));
        EXPECT_NE(SkinnedState(*a), SkinnedState(*b));
    }
}
