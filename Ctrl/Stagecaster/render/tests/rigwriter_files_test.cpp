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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The tests take their scenes from this folder by relative name. A machine without the folder
// skips the whole fixture; a single absent scene is passed over or skipped inside its own test.
const fs::path kModels = "/usr/share/assimp/models";

// Gives each test a temporary folder of its own and a way to run the exporter into it, so tests
// running side by side can't overwrite each other's output. The folder is made last in SetUp, once
// nothing is left to skip for.
class RigwriterFiles : public testing::Test {
protected:
    void SetUp() override {
        rigwriter_ = fs::path(SC_BINARY_DIR) / "bin" / "rigwriter";
        // A skip here returns from SetUp and the test body is not run, but TearDown still is; dir_
        // is then still empty.
        if (!fs::exists(rigwriter_))
            GTEST_SKIP() << "rigwriter is not built";
        if (!fs::exists(kModels))
            GTEST_SKIP() << "assimp-testmodels is not installed";
        // mkdtemp writes the unique name over the six X in the buffer it is given, so the pattern
        // must be a writable string, and afterwards it holds the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "sc-rigwriter-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // An empty dir_ means SetUp skipped or failed before the folder existed, so there is
        // nothing to remove.
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Runs rigwriter on a scene; the output lands in the private folder.
    fs::path Export(const fs::path &scene, const std::string &out,
                    const std::vector<std::string> &select = {}) {
        // The target is the one argument that differs between the .cha, .ani and .obj exports of a
        // scene, so its name is what selects the kind of output.
        fs::path target = dir_ / out;
        std::vector<std::string> args = {rigwriter_.string()};
        for (const std::string &node : select) {
            args.push_back("--select");
            args.push_back(node);
        }
        args.push_back(scene.string());
        args.push_back(target.string());
        // execv wants a null-terminated array of writable char pointers. They point into the
        // strings of args, so args must be complete first: a later push_back could move the
        // strings and leave the pointers dangling.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Parent and child both continue from here. The child has pid 0 and turns into rigwriter;
        // the parent gets the child's id and waits for it below.
        pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], argv.data());
            // Reached when execv could not start the program. _exit ends the child at once,
            // without running the test program's exit handlers or flushing its buffered output a
            // second time; 127 then shows up as a failed export.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status, so WIFEXITED is asked first. This is an
        // EXPECT because an ASSERT can't be used in a function that returns a value; the caller
        // gets the path even after a failure.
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
    // A failed ASSERT leaves this helper, not the test that called it; the caller goes on with its
    // next statement.
    ASSERT_FALSE(mesh.Materials.empty());
    ASSERT_FALSE(mesh.Objects.empty());
    EXPECT_EQ(mesh.DrawOrder.size(), mesh.Objects.size());
    for (const auto &object : mesh.Objects) {
        const CSR_MeshObject &o = *object;
        SCOPED_TRACE(sc::WideToUtf8(o.Name->str()));
        EXPECT_GT(o.VertexCount, 0u);
        EXPECT_EQ(o.Visible, 1);
        EXPECT_FALSE(o.FaceGroups.empty());
        // The bounds are those of the written vertices: after the reader's re-centring (or
        // without it, for a skinned object) every vertex lies inside them.
        const float eps =
            1e-3f * (1.0f + std::fabs(o.BoundsMax.x - o.BoundsMin.x) +
                     std::fabs(o.BoundsMax.y - o.BoundsMin.y) + std::fabs(o.BoundsMax.z - o.BoundsMin.z));
        // The slack grows with the object: 1e-3 times one plus the three extents of its box. A box
        // of 2 by 3 by 4 gives 1e-3 * 10 = 0.01, enough for rounding from the re-centring.
        for (size_t v = 0; v < o.VertexCount; ++v) {
            const D3DXVECTOR3 &p = o.Positions[v];
            // NaN or infinity stops the check at the first such vertex instead of reporting six
            // failed bounds for each one after it.
            ASSERT_TRUE(Finite(p));
            EXPECT_GE(p.x, o.BoundsMin.x - eps);
            EXPECT_LE(p.x, o.BoundsMax.x + eps);
            EXPECT_GE(p.y, o.BoundsMin.y - eps);
            EXPECT_LE(p.y, o.BoundsMax.y + eps);
            EXPECT_GE(p.z, o.BoundsMin.z - eps);
            EXPECT_LE(p.z, o.BoundsMax.z + eps);
        }
        // Re-centring moves an object without bones onto its own centre, so the centre left over
        // is exactly zero. A skinned object stays where its bones expect it, and its centre may be
        // anything.
        if (o.SkinBones.empty()) {
            EXPECT_EQ(o.BoundsCentre.x, 0.0f);
            EXPECT_EQ(o.BoundsCentre.y, 0.0f);
            EXPECT_EQ(o.BoundsCentre.z, 0.0f);
        }
        for (const auto &group : o.FaceGroups) {
            // The sign is checked before the cast: -1 as a size_t would be a huge number and make
            // the next message hard to read.
            EXPECT_GE(group.MaterialId, 0);
            EXPECT_LT(static_cast<size_t>(group.MaterialId), mesh.Materials.size());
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
        // Mesh and reader are new for each scene, so nothing of one file can show up in the checks
        // of the next.
        CSR_MeshData mesh;
        ModelFileReader reader;
        ASSERT_EQ(ReadChaFile(&mesh, &reader, Wide(file)), 1);
        ExpectConsistentMesh(mesh);
        mesh.ComputeNormals();
        for (const auto &o : mesh.Objects)
            for (const D3DXVECTOR3 &n : o->Normals) {
                // A zero normal is allowed for a vertex whose faces give it no direction; every
                // other normal must have length 1 to within 1e-4.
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
    // A single bone may move no vertex, so the weights are summed over the whole skin, and that
    // sum must not be zero.
    size_t weighted = 0;
    for (const CSR_SkinBone &bone : first.SkinBones)
        weighted += bone.WeightCount;
    EXPECT_GT(weighted, 0u);

    BoneAnimationSet set;
    ASSERT_EQ(ReadAniFile(&set, Wide(Export(scene, "rig.ani")), &reader), 1);
    // Same bone count and order as the skin, so the attach accepts it.
    ASSERT_EQ(set.BoneCount, first.SkinBones.size());
    // Bone 0 sets the frame count that the root track and the tracks of all bones are held to
    // below.
    const DWORD frames = set.Bones[0].FrameCount;
    ASSERT_GT(frames, 1u);
    // Tracks carry one entry more than they have frames, so 30 frames make 31 entries. The spare
    // one at the end is not a sample.
    EXPECT_EQ(set.RootTrack.size(), size_t{frames} + 1);
    EXPECT_EQ(set.RootTrack[0].x, 0.0f); // root motion is relative to the first sample
    for (DWORD b = 0; b < set.BoneCount; ++b) {
        const CSR_BoneAnimation &track = set.Bones[b];
        ASSERT_EQ(track.FrameCount, frames);
        const std::span<const BoneKey> keys = set.KeysOf(track);
        ASSERT_EQ(keys.size(), size_t{frames} + 1);
        // The loop stops before the spare entry, whose time need not follow the order. Times must
        // rise strictly, as two keys at one time would leave no interval to blend over.
        for (DWORD k = 1; k < frames; ++k)
            EXPECT_GT(keys[k].Time, keys[k - 1].Time);
        EXPECT_LE(keys[frames - 1].Time, set.LastKeyTime);
    }
    // The set's end is the last real key of bone 0, at index frames - 1; the loop above has
    // checked that no bone's last key lies beyond it.
    EXPECT_EQ(set.LastKeyTime, set.KeysOf(set.Bones[0])[frames - 1].Time);
}

TEST_F(RigwriterFiles, ObjectAnimationKeysAreEvenlySpaced) {
    const fs::path scene = kModels / "X/anim_test.x";
    if (!fs::exists(scene))
        GTEST_SKIP() << scene << " is missing";
    CSR_ObjAnimation anim;
    ModelFileReader reader;
    ASSERT_EQ(ReadObjFile(&anim, Wide(Export(scene, "spin.obj")), &reader), 1);
    // Two keys are the least that give a spacing, and Keys[1] is read next.
    ASSERT_GT(anim.KeyCount, 1u);
    // The first gap is the measure for all others: with keys at 0, 160 and 320 the period is 160,
    // and each later gap must be 160 too.
    const DWORD period = anim.Keys[1].Frame - anim.Keys[0].Frame;
    EXPECT_GT(period, 0u);
    for (DWORD k = 1; k < anim.KeyCount; ++k)
        EXPECT_EQ(anim.Keys[k].Frame - anim.Keys[k - 1].Frame, period);
    EXPECT_EQ(anim.LastKeyTime, anim.Keys[anim.KeyCount - 1].Frame);
    for (const TransformKey &key : anim.Keys) {
        EXPECT_EQ(key.Scale.x, 1.0f);
        // The sum of the four squares is the squared length, which is 1 for a quaternion that is a
        // pure rotation.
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
            // The keys are copied into the bone by hand, without attaching the set, so that
            // PoseBone can be tried alone. Two entries are there even for a track of one frame,
            // because of its spare entry, and KeyCount must agree with what was copied.
            bone.Keys.assign(keys.begin(), keys.begin() + 2);
            bone.KeyCount = 2;
            ASSERT_EQ(PoseBone(&bone, 0), 1);
            D3DXMATRIX product;
            // Vectors are rows here, so the left matrix acts first: it takes a vertex from the
            // model into the bone's space, and the pose brings it back. The product is the
            // identity when the vertex ends where it began.
            D3DXMatrixMultiply(&product, &bone.InverseBindMatrix, &bone.BoneMatrix);
            // Keeps the largest distance of any of the 16 entries from the identity. A diagonal
            // entry of 1.0005 with all else exact gives an error of 0.0005, which passes.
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
    // Appends raw bytes, so two states are equal only when their floats match bit for bit; even
    // 0.0 and -0.0 count as different.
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

// Sets one time on every object, then skins the whole mesh in one pass. Both tests that use it
// attach an animation and give the mesh a view matrix before the first call. The device list is
// empty, so the result is looked for in the mesh itself.
void PoseAt(CSR_MeshData &mesh, INT time) {
    for (auto &o : mesh.Objects)
        o->BoneFrameTime = time;
    DeviceObjectList none;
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
        // Each call reads the same file into a new mesh: one becomes the shared model, another
        // stays apart as the mesh to compare with.
        auto read = [&]() {
            auto mesh = std::make_unique<CSR_MeshData>();
            EXPECT_EQ(ReadChaFile(mesh.get(), &reader, cha), 1);
            return mesh;
        };
        // The template takes over the mesh it is given. NewMesh hands out raw pointers that the
        // caller owns, hence the unique_ptr around each.
        auto model = std::make_shared<MeshTemplate>(read());
        std::unique_ptr<CSR_MeshData> a(MeshTemplate::NewMesh(model, 1)), b(MeshTemplate::NewMesh(model, 1));
        ASSERT_TRUE(a && b);
        ASSERT_FALSE(a->Objects[0]->SkinBones.empty());
        // Sharing is checked as identity of the weight arrays; equal copies would make the poses
        // below agree as well and hide that nothing is shared.
        EXPECT_TRUE(a->Objects[0]->SkinBones.Weights.SameAs(b->Objects[0]->SkinBones.Weights));
        std::unique_ptr<CSR_MeshData> alone = read();
        // All three meshes go through the same preparation, so a later difference can come only
        // from the posing. Each gets a view matrix of its own, set to the identity.
        for (CSR_MeshData *mesh : {a.get(), b.get(), alone.get()}) {
            mesh->ComputeNormals();
            ASSERT_EQ(CSR_MeshData::AttachBoneAnimation(mesh, &set), 1);
            mesh->ViewMatrix = std::make_unique<D3DXMATRIX>();
            D3DXMatrixIdentity(mesh->ViewMatrix.get());
        }
        const INT last = static_cast<INT>(set.LastKeyTime);
        // Both meshes are posed before either is looked at. With bones in common, a would now show
        // b's pose. For a last key at 4800 the two times are 1600 and 2417.
        PoseAt(*a, last / 3);
        PoseAt(*b, last / 2 + 17);
        PoseAt(*alone, last / 3);
        EXPECT_EQ(SkinnedState(*a), SkinnedState(*alone));
        // The lone mesh is posed a second time, now at b's time, so this also shows that a pose
        // does not depend on the one before it.
        PoseAt(*alone, last / 2 + 17);
        EXPECT_EQ(SkinnedState(*b), SkinnedState(*alone));
        // Guards the two comparisons above: if both times gave the same state, equality would
        // prove nothing about separate bones.
        EXPECT_NE(SkinnedState(*a), SkinnedState(*b));
    }
}

namespace {

// The fields of a .cha file taken one after the other, as the format lays them out.
class PlainFields {
public:
    // Keeps a reference, so the bytes must outlive this object.
    explicit PlainFields(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == bytes_.size(); }
    // Takes n bytes, lowest first, as one number: 34 12 in hex reads as 0x1234. A read past the
    // end returns 0, stays where it is and clears ok_ for good, so callers can read a whole record
    // and ask Ok() afterwards. n is 4 at most, since the result has 32 bits.
    uint32_t U(size_t n) {
        uint32_t v = 0;
        if (at_ + n > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        for (size_t i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
        at_ += n;
        return v;
    }
    float F() {
        const uint32_t u = U(4);
        float f;
        // Copies the bit pattern; a cast from uint32_t would convert the number instead of
        // reinterpreting it.
        std::memcpy(&f, &u, 4);
        return f;
    }
    D3DXVECTOR3 V() {
        // Three declarators of one declaration are evaluated from left to right. Written as
        // constructor arguments, the three reads could happen in any order and swap the
        // components.
        const float x = F(), y = F(), z = F();
        return D3DXVECTOR3(x, y, z);
    }
    // A string is a four-byte count followed by that many bytes. ReadHeaderString reads the count
    // itself, so the field is rebuilt with the count in front: for a count of 10 it gets 14 bytes,
    // starting four before at_.
    std::wstring S() {
        const uint32_t n = U(4);
        std::vector<uint8_t> field(4 + size_t{n});
        // The second condition stops the copy at the end of the file when the count is too large;
        // the rest of the field stays zero, and the check below then fails the walk.
        for (size_t i = 0; i < field.size() && at_ - 4 + i < bytes_.size(); ++i)
            field[i] = bytes_[at_ - 4 + i];
        at_ += n;
        ModelFileReader reader;
        reader.Attach(field.data(), field.size());
        std::wstring text;
        // Once ok_ is false it stays so, and && keeps the string from being decoded at all; the
        // text is then empty.
        ok_ = ok_ && at_ <= bytes_.size() && ReadHeaderString(&reader, &text);
        return text;
    }

private:
    const std::vector<uint8_t> &bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The character a .cha file describes, built record by record from its fields with the reader's
// rules (camera range, colours, sub-material groups, spare child and weight entries, inverse
// bind matrices, group bounds walked over the corners).
std::unique_ptr<CSR_MeshData> PlainMesh(const std::vector<uint8_t> &bytes) {
    auto mesh = std::make_unique<CSR_MeshData>();
    PlainFields in(bytes);
    // The leading string is not kept, but it must be read to bring the walk to the camera count.
    in.S();
    mesh->CameraCount = in.U(4);
    mesh->Cameras.Edit().resize(mesh->CameraCount);
    for (CSR_Camera &c : mesh->Cameras.Edit()) {
        c.Fov = in.F();
        c.Up = in.V();
        c.Eye = in.V();
        c.Target = in.V();
        // The file holds no clipping range; every camera gets these two fixed values, and they
        // must equal the reader's for the byte comparison to hold.
        c.Near = 10.0f;
        c.Far = 500.0f;
    }
    mesh->LightCount = in.U(4);
    mesh->Lights.resize(mesh->LightCount);
    for (CSR_Light &l : mesh->Lights.Edit()) {
        l.Type = static_cast<WORD>(in.U(2));
        l.Position = in.V();
        l.Target = in.V();
        const uint32_t colour = in.U(4);
        // Red sits in the lowest byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33. The
        // top byte is dropped.
        l.Red = colour & 0xFF;
        l.Green = (colour >> 8) & 0xFF;
        l.Blue = (colour >> 16) & 0xFF;
        l.Intensity = in.F();
        l.Hotspot = in.F();
        l.Falloff = in.F();
    }
    const uint32_t materials = in.U(4);
    // Ok() in the condition ends the loop when the data runs out, so a wrong count can't go on
    // producing records made of zeros.
    for (uint32_t i = 0; i < materials && in.Ok(); ++i) {
        auto m = std::make_unique<CSR_Material>();
        m->Name = in.S();
        m->Ambient = UnpackColour(in.U(4));
        m->Diffuse = UnpackColour(in.U(4));
        m->Specular = UnpackColour(in.U(4));
        m->Colour4 = UnpackColour(in.U(4));
        m->Shininess = static_cast<BYTE>(in.U(1));
        m->Opacity = in.F();
        m->HasTexture = static_cast<INT>(in.U(2));
        // The name is in the file only when the flag is exactly 1. Reading it for another value
        // would shift every field after it.
        if (m->HasTexture == 1)
            m->TextureName = in.S();
        m->SubMaterialCount = in.U(4);
        for (uint32_t j = 0; j < m->SubMaterialCount; ++j)
            m->SubMaterialIds.push_back(in.U(4));
        // The spare entry is part of the array but not of the count: ids 3 and 5 are kept as 3, 5,
        // 0 with a count of 2. Contents writes the whole array, so leaving it out would show as a
        // difference.
        m->SubMaterialIds.push_back(0);
        mesh->Materials.push_back(std::move(m));
    }
    const uint32_t objects = in.U(4);
    for (uint32_t i = 0; i < objects && in.Ok(); ++i) {
        auto object = std::make_unique<CSR_MeshObject>();
        CSR_MeshObject &o = *object;
        o.Name = in.S();
        o.BoundsCentre = in.V();
        o.NodePosition = in.V();
        o.BoundsMax = in.V();
        o.BoundsMin = in.V();
        o.Placement.Position = in.V();
        o.Placement.Scale = in.V();
        o.Placement.Rotation = in.V();
        // Two bytes before the visibility are read and dropped to keep the walk in step.
        in.U(2);
        o.Visible = static_cast<INT>(in.U(2));
        o.VertexCount = in.U(4);
        o.HasUV = static_cast<BYTE>(in.U(1));
        const bool secondUV = in.U(1) != 0;
        std::vector<D3DXVECTOR3> positions, normals;
        std::vector<D3DXVECTOR2> uvs, uvs2;
        for (uint32_t v = 0; v < o.VertexCount && in.Ok(); ++v) {
            positions.push_back(in.V());
            normals.push_back(in.V());
            // Coordinates that are not in the file stay zero, and the entry is still added, so UVs
            // has one per vertex either way. The second pair is in the file only along with the
            // first, but its array is filled whenever its flag is set.
            D3DXVECTOR2 uv(0.0f, 0.0f), uv2(0.0f, 0.0f);
            if (o.HasUV == 1) {
                uv.x = in.F();
                uv.y = in.F();
                if (secondUV) {
                    uv2.x = in.F();
                    uv2.y = in.F();
                }
            }
            uvs.push_back(uv);
            if (secondUV)
                uvs2.push_back(uv2);
        }
        o.Positions = positions;
        o.Normals = normals;
        o.UVs = uvs;
        o.UVs2 = uvs2;
        // The object's own face count is used when it has no groups; otherwise each group brings
        // its count.
        const uint32_t faces = in.U(4);
        const uint32_t material = in.U(2);
        const uint32_t groups = in.U(4);
        auto readFaces = [&](CSR_FaceGroup &group, uint32_t n) {
            std::vector<MeshFace> list(n);
            for (MeshFace &f : list)
                for (WORD &c : f.Corners)
                    c = static_cast<WORD>(in.U(2));
            group.Faces = list;
        };
        // Objects name their material by its place in the list read above; at() throws on an index
        // outside it.
        const CSR_Material &m = *mesh->Materials.at(material);
        // An object with zero groups still has one group id and one run of faces in the file, so
        // the loop runs at least once.
        for (uint32_t j = 0; j < std::max<uint32_t>(groups, 1) && in.Ok(); ++j) {
            auto group = std::make_unique<CSR_FaceGroup>();
            group->GroupId = static_cast<INT>(in.U(4));
            const uint32_t n = groups == 0 ? faces : in.U(4);
            // An empty group is left out, but j still advances, so later groups keep their
            // sub-material. Counts of 4, 0 and 6 with sub-materials 7, 8 and 9 give two groups,
            // with materials 7 and 9.
            if (n == 0)
                continue;
            // The object's material serves when there are no groups or it has no sub-materials;
            // otherwise the group's position picks the sub-material.
            const uint32_t id = groups == 0 || m.SubMaterialCount == 0 ? material : m.SubMaterialIds.at(j);
            group->MaterialId = group->DrawMaterialId = static_cast<INT>(id);
            readFaces(*group, n);
            o.FaceGroups.push_back(std::move(*group));
        }
        const uint32_t bones = in.U(4);
        CSR_Skin &skin = o.SkinBones;
        std::vector<SkinWeight> weights;
        for (uint32_t b = 0; b < bones && in.Ok(); ++b) {
            CSR_SkinBone &s = skin.Bones.Edit().emplace_back();
            s.WeightCount = in.U(2);
            // The cast to a signed type matters: 0xFFFF in the file becomes -1, not 65535.
            s.Parent = static_cast<SHORT>(in.U(2));
            s.ChildCount = in.U(2);
            s.BindPosition = in.V();
            float matrix[16];
            for (float &f : matrix)
                f = in.F();
            s.InverseBindMatrix = D3DXMATRIX(matrix);
            // The file stores the inverse, so the bone's starting matrix is recovered by inverting
            // it again. The null argument means the determinant is not wanted.
            D3DXMatrixInverse(&s.BoneMatrix, nullptr, &s.InverseBindMatrix);
            // The children of all bones lie in one array, and each bone keeps its start and
            // length, spare entry included. The start must be taken before the pushes: a first
            // bone with two children covers entries 0 to 2, and the next begins at 3.
            s.Children = ArrayRange{static_cast<DWORD>(skin.Children.size()), s.ChildCount + 1};
            for (DWORD c = 0; c < s.ChildCount; ++c)
                skin.Children.push_back(in.U(4));
            skin.Children.push_back(0);
            s.Weights = ArrayRange{static_cast<DWORD>(weights.size()), s.WeightCount + 1};
            for (DWORD w = 0; w < s.WeightCount; ++w) {
                const DWORD vertex = in.U(4);
                weights.push_back(SkinWeight{vertex, in.F()});
            }
            weights.push_back(SkinWeight{});
        }
        // The weights of all bones are collected first and handed over once; the ranges stored in
        // the bones index this array.
        skin.Weights = weights;
        // The reader re-centres an object without bones; the characters walked here have them.
        EXPECT_FALSE(skin.empty()) << "the plain walk takes characters only";
        mesh->Objects.push_back(std::move(object));
        mesh->DrawOrder.push_back(static_cast<WORD>(i));
        // Works on the mesh by object number, so it has to follow the push_back that puts object i
        // there.
        ComputeGroupBounds(mesh.get(), i);
    }
    // Ok() catches a file that ends too early, AtEnd() one with bytes left over; either means that
    // the walk and the layout disagree.
    EXPECT_TRUE(in.Ok() && in.AtEnd()) << "the file's fields do not end with it";
    return mesh;
}

// Every value of a mesh as read (and after), as bytes: cameras, lights, materials, draw order
// and each object's fields, arrays, face groups (with their face normals) and skin.
std::vector<uint8_t> Contents(const CSR_MeshData &mesh) {
    std::vector<uint8_t> out;
    auto add = [&](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    };
    auto value = [&](const auto &v) { add(&v, sizeof v); };
    // The length goes in front, so that "ab" followed by "c" can't give the same bytes as "a"
    // followed by "bc".
    auto text = [&](const CString &s) {
        const std::wstring w = s.str();
        value(w.size());
        add(w.data(), w.size() * sizeof(wchar_t));
    };
    auto array = [&](const auto &a) {
        value(a.size());
        // sizeof does not evaluate a[0], so an empty array is fine here and adds its size alone.
        add(a.data(), a.size() * sizeof(a[0]));
    };
    value(mesh.CameraCount);
    value(mesh.LightCount);
    for (const CSR_Camera &c : mesh.Cameras) {
        value(c.Eye), value(c.Target), value(c.Up), value(c.Fov), value(c.Near), value(c.Far);
        value(c.Placement), value(c.CurrentKey), value(c.KeyCount);
    }
    for (const CSR_Light &l : mesh.Lights)
        value(l);
    for (const auto &m : mesh.Materials) {
        text(m->Name), value(m->HasTexture), value(m->Ambient), value(m->Diffuse), value(m->Specular);
        value(m->Colour4), value(m->Opacity), value(m->Shininess), text(m->TextureName), text(m->TextureName2);
        value(m->SubMaterialCount), array(m->SubMaterialIds);
    }
    array(mesh.DrawOrder);
    for (const auto &object : mesh.Objects) {
        const CSR_MeshObject &o = *object;
        text(o.Name), value(o.Visible), value(o.DrawKind), value(o.CurrentObjKey), value(o.BoundsCentre);
        value(o.NodePosition), value(o.RootStartOffset), value(o.RootOffset), value(o.BoundsMin);
        value(o.BoundsMax), value(o.Placement), value(o.HasUV), value(o.VertexCount);
        array(o.Positions), array(o.Normals), array(o.UVs), array(o.UVs2), text(o.TextureFile);
        array(o.RootTrack), value(o.Mode), value(o.BoneTime), value(o.BoneFrameTime), value(o.BoneLastKeyTime);
        value(o.FaceGroups.size());
        for (const auto &g : o.FaceGroups) {
            value(g.BoundsMin), value(g.BoundsMax), value(g.IndexBufferIndex), value(g.DrawMaterialId);
            value(g.MaterialId), value(g.GroupId), array(g.Faces);
            for (size_t k = 0; k < g.Faces.size(); ++k)
                value(g.FaceNormalOf(k));
        }
        const CSR_Skin &skin = o.SkinBones;
        value(skin.size());
        for (const CSR_SkinBone &b : skin) {
            value(b.ChildCount), value(b.KeyCount), value(b.Parent), value(b.BindPosition);
            value(b.InverseBindMatrix), value(b.BoneMatrix), value(b.WeightCount);
            // The spans are resolved through the skin and their entries written, not the ranges
            // themselves, so the comparison is about what each bone refers to.
            const std::span<const DWORD> children = skin.ChildrenOf(b);
            const std::span<const SkinWeight> weights = skin.WeightsOf(b);
            array(children), array(weights), array(b.Keys);
        }
    }
    return out;
}

void ExpectSameBytes(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    // The sizes must be equal before mismatch runs, because it reads b for as long as a lasts.
    // ASSERT leaves the function when they differ.
    ASSERT_EQ(a.size(), b.size());
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    EXPECT_TRUE(at.first == a.end()) << "first difference at byte " << (at.first - a.begin());
}

} // namespace

// The reader takes from each exported character exactly what a plain walk over the file's
// fields gives, and the two meshes, with normals computed and the walk attached, skin alike at
// eight times through the animation.
TEST_F(RigwriterFiles, ExportsReadAsAPlainWalkOverTheirFields) {
    for (const char *name : {"X/BCN_Epileptic.X", "X/Testwuson.X", "FBX/animation_with_skeleton.fbx"}) {
        SCOPED_TRACE(name);
        const fs::path scene = kModels / name;
        if (!fs::exists(scene))
            continue;
        const fs::path cha = Export(scene, "rig.cha");
        std::vector<uint8_t> bytes(fs::file_size(cha));
        std::FILE *file = std::fopen(cha.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        CSR_MeshData read;
        ModelFileReader reader;
        // The reader works on the same buffer that PlainMesh walks, so both sides see identical
        // bytes; the buffer has to live as long as the reader uses it.
        reader.Attach(bytes.data(), bytes.size());
        ASSERT_EQ(ReadChaContents(&read, &reader), 1);
        const std::unique_ptr<CSR_MeshData> plain = PlainMesh(bytes);
        ASSERT_FALSE(read.Objects[0]->SkinBones.empty());
        // Compared before normals are computed, since that step would overwrite the normals taken
        // from the file.
        ExpectSameBytes(Contents(read), Contents(*plain));

        BoneAnimationSet set;
        ASSERT_EQ(ReadAniFile(&set, Wide(Export(scene, "rig.ani")), &reader), 1);
        for (CSR_MeshData *mesh : {&read, plain.get()}) {
            mesh->ComputeNormals();
            ASSERT_EQ(CSR_MeshData::AttachBoneAnimation(mesh, &set), 1);
            mesh->ViewMatrix = std::make_unique<D3DXMATRIX>();
            D3DXMatrixIdentity(mesh->ViewMatrix.get());
        }
        // Checks the computed normals and the attached keys before any posing, so a difference
        // there is not mistaken for one in the skinning.
        ExpectSameBytes(Contents(read), Contents(*plain));
        for (int t = 0; t < 8; ++t) {
            SCOPED_TRACE(t);
            // Multiplying before dividing keeps the steps even, and 3 * t moves the times off a
            // regular grid. With a last key at 4800, t = 1 gives 685 + 3 = 688 and t = 7 gives
            // 4821, past the end, so that case is covered too.
            const INT time = static_cast<INT>(set.LastKeyTime) * t / 7 + 3 * t;
            PoseAt(read, time);
            PoseAt(*plain, time);
            ExpectSameBytes(SkinnedState(read), SkinnedState(*plain));
            // Beyond the skinned state, posing must leave every other field of the two meshes
            // alike, such as the bone times and the face normals.
            ExpectSameBytes(Contents(read), Contents(*plain));
        }
    }
}
