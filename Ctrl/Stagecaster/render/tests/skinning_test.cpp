// The pose, the blend and the quaternion helpers of CPU skinning.
#include "CSR_MeshData.h"
#include "Skinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Each key's x translation equals its own time, so a pose's x offset in the tests below reads
// directly as the track time it was taken from.
CSR_SkinBone Track(std::initializer_list<DWORD> times) {
    CSR_SkinBone bone;
    for (DWORD t : times) {
        BoneKey k;
        k.Time = t;
        k.Translation = D3DXVECTOR3(static_cast<float>(t), 0.0f, 0.0f);
        k.Rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
        bone.Keys.push_back(k);
    }
    // Counted before the extra key goes in, so Keys holds one entry more than KeyCount and code
    // that walks the track must stop at KeyCount.
    bone.KeyCount = static_cast<DWORD>(bone.Keys.size());
    bone.Keys.push_back(BoneKey{}); // the zero key an attach leaves after the track
    return bone;
}

} // namespace

// The period is the last key's time over the gaps, here 300 / 3 = 100. Time 420 snaps to 400,
// which lies past 300 and wraps to 100, key 1. Time 350 snaps to 300, which is not past the end,
// yet gives key 2 rather than 3, so a following key is there to interpolate towards.
TEST(KeyAtTime, SnapsToThePeriodAndWrapsPastTheLastKey) {
    const CSR_SkinBone bone = Track({0, 100, 200, 300});
    struct Case {
        DWORD t, key, snapped;
    };
    for (const Case &c :
         {Case{0, 0, 0}, Case{150, 1, 100}, Case{250, 2, 200}, Case{350, 2, 300}, Case{420, 1, 100}}) {
        // KeyAtTime writes the snapped time back through its argument, so it gets a copy of the
        // case's time.
        DWORD t = c.t;
        EXPECT_EQ(KeyAtTime(&bone, t), c.key) << "t " << c.t;
        EXPECT_EQ(t, c.snapped) << "t " << c.t;
    }
}

TEST(KeyAtTime, ShortTracksAndAZeroPeriodGiveKeyZero) {
    // The last track has distinct times but still no period: 2 / 3 is 0 in whole numbers, and
    // dividing by it must be avoided.
    for (const CSR_SkinBone &bone : {Track({}), Track({40}), Track({0, 0, 0}), Track({0, 1, 2, 2})}) {
        DWORD t = 75;
        EXPECT_EQ(KeyAtTime(&bone, t), 0u);
    }
}

TEST(PoseBone, EvenKeysTakeTheKeyExactlyAndUnevenOnesInterpolate) {
    CSR_SkinBone even = Track({0, 100, 200});
    ASSERT_EQ(PoseBone(&even, 150), 1);
    EXPECT_FLOAT_EQ(even.BoneMatrix._41, 100.0f); // key 1's translation, f = 0

    CSR_SkinBone uneven = Track({0, 100, 300});
    // Period 150: t 160 snaps to 150, key 1 (150 * 1 / 100 = 1), f = (150 - 100) / 200.
    ASSERT_EQ(PoseBone(&uneven, 160), 1);
    // Halfway between the even and the next key would be 200; a quarter of the way gives 150, the
    // snapped time itself.
    EXPECT_FLOAT_EQ(uneven.BoneMatrix._41, 100.0f + 0.25f * 200.0f);

    CSR_SkinBone single = Track({40});
    EXPECT_EQ(PoseBone(&single, 500), 1);
    EXPECT_FLOAT_EQ(single.BoneMatrix._41, 40.0f);
}

TEST(Quaternions, SlerpAndMatrix) {
    const D3DXQUATERNION q(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f));
    const D3DXQUATERNION minus(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        D3DXQUATERNION r;
        // q and its negative are the same rotation, so the blend has to flip one of them and stay
        // at q for every t, even at 1, where the unflipped end would be minus.
        QuatSlerp(q, minus, t, &r);
        EXPECT_NEAR(r.y, q.y, 1e-6f);
        EXPECT_NEAR(r.w, q.w, 1e-6f);
    }
    // A dot of 1 - 1e-7 takes the linear weights.
    const double a = std::acos(1.0 - 1e-7);
    const D3DXQUATERNION near(0.0f, static_cast<float>(std::sin(a)), 0.0f, static_cast<float>(std::cos(a)));
    const D3DXQUATERNION one(0.0f, 0.0f, 0.0f, 1.0f);
    D3DXQUATERNION r;
    QuatSlerp(one, near, 0.5f, &r);
    EXPECT_FLOAT_EQ(r.y, 0.5f * near.y);
    EXPECT_FLOAT_EQ(r.w, 0.5f + 0.5f * near.w);
    // Far apart: the true spherical midpoint, of unit length.
    const D3DXQUATERNION quarter(0.0f, std::sin(0.7853982f), 0.0f, std::cos(0.7853982f));
    // The half angle goes from 0 to 45 degrees, so the midpoint has sin 22.5 = 0.3827; linear
    // weights would give 0.5 * 0.7071 = 0.3536 and fail.
    QuatSlerp(one, quarter, 0.5f, &r);
    EXPECT_NEAR(r.y, std::sin(0.3926991f), 1e-6f);

    D3DXMATRIX m;
    QuatToMatrix(one, &m);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Compared by bytes, so the fourth row and column must be written too, and a negative zero
    // would not pass.
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0);
    // Row 0 holds 2xy - 2zw: the transpose of D3DX's matrix of the same quaternion.
    QuatToMatrix(quarter, &m);
    D3DXMATRIX d3dx;
    D3DXMatrixRotationQuaternion(&d3dx, &quarter);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.m[i][j], d3dx.m[j][i], 1e-6f);
}

namespace {

// One object with two root bones at their bind pose (identity matrices) and one vertex at
// (2, 4, 6) weighted by both, or by the first only.
struct BlendFixture : ::testing::Test {
    CSR_MeshData mesh;
    CSR_MeshObject *object = nullptr;
    // Adds one bone per weight, each a root with no children.
    void Build(std::initializer_list<float> weights) {
        auto o = std::make_unique<CSR_MeshObject>();
        o->VertexCount = 1;
        o->Positions = {D3DXVECTOR3(2.0f, 4.0f, 6.0f)};
        o->Normals = {D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
        for (float w : weights) {
            CSR_SkinBone &bone = o->SkinBones.Bones.Edit().emplace_back();
            D3DXMatrixIdentity(&bone.InverseBindMatrix);
            // The second names no vertex.
            o->SkinBones.SetWeights(o->SkinBones.size() - 1, {SkinWeight{0, w}, SkinWeight{7, 1.0f}});
            // Both entries count, so the blend does meet the one for vertex 7 and has to pass over
            // it, as the mesh has a single vertex.
            bone.WeightCount = 2;
        }
        // Taken before the move: the mesh then owns the object, which stays at the same address.
        object = o.get();
        mesh.Objects.push_back(std::move(o));
        // Blending adds to what is here, so the sums must start from zero.
        mesh.SkinnedPositions.assign(1, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    }
};

} // namespace

TEST_F(BlendFixture, TwoHalvesAtTheBindPoseKeepTheVertex) {
    Build({0.5f, 0.5f});
    // Each call adds half the vertex: x is 1 after the first bone and 2 after the second.
    for (CSR_SkinBone &bone : object->SkinBones)
        BlendBoneTree(&bone, object, &mesh);
    EXPECT_FLOAT_EQ(mesh.SkinnedPositions[0].x, 2.0f);
    EXPECT_FLOAT_EQ(mesh.SkinnedPositions[0].y, 4.0f);
    EXPECT_FLOAT_EQ(mesh.SkinnedPositions[0].z, 6.0f);
}

TEST_F(BlendFixture, OneHalfHalvesIt) {
    Build({0.5f});
    // Weights are not scaled up to a sum of one, so a lone 0.5 leaves 0.5 * 2 = 1 in x.
    BlendBoneTree(&object->SkinBones[0], object, &mesh);
    EXPECT_FLOAT_EQ(mesh.SkinnedPositions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.SkinnedPositions[0].y, 2.0f);
    EXPECT_FLOAT_EQ(mesh.SkinnedPositions[0].z, 3.0f);
}

TEST_F(BlendFixture, ALoopOfChildrenEnds) {
    Build({0.5f, 0.5f});
    // Bone 0 has bone 1 as its child and bone 1 has bone 0. With ChildCount 1 only the first entry
    // of each list is in use.
    object->SkinBones.SetChildren(0, {1, 0});
    object->SkinBones[0].ChildCount = 1;
    object->SkinBones.SetChildren(1, {0, 0});
    object->SkinBones[1].ChildCount = 1;
    BlendBoneTree(&object->SkinBones[0], object, &mesh);
    EXPECT_TRUE(std::isfinite(mesh.SkinnedPositions[0].x));
    // A visit adds 0.5 * 2 = 1 to x, so one visit to each bone would give exactly 2.
    EXPECT_GT(mesh.SkinnedPositions[0].x, 2.0f); // visited more than once, but a bounded number of times
    CSR_SkinBone &root = object->SkinBones[0];
    root.Keys = Track({0, 100}).Keys;
    root.KeyCount = 2;
    object->SkinBones[1].Keys = root.Keys;
    object->SkinBones[1].KeyCount = 2;
    // Posing walks the same loop; the check is that this call returns at all.
    PoseBoneTree(&root, 50, object->SkinBones);
}

TEST(SkinMesh, NeedsADrawnMeshAndSetsTheRootOffsets) {
    CSR_MeshData mesh;
    auto o = std::make_unique<CSR_MeshObject>();
    o->VertexCount = 0;
    o->BoneFrameTime = 150;
    for (int b = 0; b < 2; ++b) {
        CSR_SkinBone &bone = o->SkinBones.Bones.Edit().emplace_back();
        bone.Parent = b == 0 ? -1 : 0;
        bone.Keys = Track({0, 100, 200, 300}).Keys;
        bone.KeyCount = 4;
        if (b == 0) {
            // Children are named by index, so bone 1 can be listed before the next pass adds it.
            o->SkinBones.SetChildren(0, {1, 0});
            bone.ChildCount = 1;
        }
    }
    mesh.Objects.push_back(std::move(o));
    DeviceObjectList none;
    // Without a view matrix nothing is skinned; giving the mesh one is all that turns the result
    // to 1 below.
    EXPECT_EQ(SkinMesh(&mesh, none), -1);
    mesh.ViewMatrix = std::make_unique<D3DXMATRIX>();
    EXPECT_EQ(SkinMesh(&mesh, none), 1);
    EXPECT_EQ(mesh.CurrentFrame, 1);
    EXPECT_FLOAT_EQ(mesh.Objects[0]->RootStartOffset.x, 0.0f);
    // Frame time 150 snaps to 100, key 1, whose x is 100; the start offset comes from key 0.
    EXPECT_FLOAT_EQ(mesh.Objects[0]->RootOffset.x, 100.0f);
    EXPECT_TRUE(mesh.SkinnedPositions.empty());
    // A negative frame time is refused even though the view matrix is now there.
    mesh.Objects[0]->BoneFrameTime = -1;
    EXPECT_EQ(SkinMesh(&mesh, none), -1);
}
