// Mesh records: defaults that later code relies on, and the vertex-normal computation.
#include "BoneAnimationSet.h"
#include "CSR_MeshData.h"
#include "CSR_ObjAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Components are compared within an absolute 1e-6, which suits unit normals and small whole
// numbers. A mismatch is reported at the lines below, not at the caller's line.
void ExpectVec(const D3DXVECTOR3 &v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

// A mesh of one object with the given positions and one face group of the given faces.
std::unique_ptr<CSR_MeshData> MeshOf(std::vector<D3DXVECTOR3> positions,
                                     std::vector<std::array<DWORD, 3>> faces) {
    auto mesh = std::make_unique<CSR_MeshData>();
    auto object = std::make_unique<CSR_MeshObject>();
    object->VertexCount = static_cast<DWORD>(positions.size());
    // Sized before the move below, after which the parameter's size can no longer be relied on.
    // The nines make a computation that adds to old normals without clearing them give wrong
    // results.
    object->Normals.assign(positions.size(), D3DXVECTOR3(9.0f, 9.0f, 9.0f)); // stale values
    object->Positions = std::move(positions);
    auto group = std::make_unique<CSR_FaceGroup>();
    for (const auto &f : faces) {
        // The braces zero whatever the loop does not set. Corners are narrowed to 16 bits, so an
        // index above 65535 would wrap.
        MeshFace face{};
        for (int c = 0; c < 3; ++c)
            face.Corners[c] = static_cast<WORD>(f[c]);
        group->Faces.push_back(face);
    }
    object->FaceGroups.push_back(std::move(*group));
    mesh->Objects.push_back(std::move(object));
    return mesh;
}

} // namespace

TEST(MeshRecords, Defaults) {
    TransformKey key;
    ExpectVec(key.Scale, 1, 1, 1);
    ExpectVec(key.Position, 0, 0, 0);
    // A default key's quaternion has w 0, while the identity rotation has w 1, so a key needs its
    // quaternion set before it can serve as a rotation.
    EXPECT_EQ(key.Quaternion.w, 0.0f);

    CSR_Camera camera;
    ExpectVec(camera.Eye, 0, 0, 300);
    ExpectVec(camera.Up, 0, -1, 0);
    EXPECT_FLOAT_EQ(camera.Fov, 40.0f);
    EXPECT_FLOAT_EQ(camera.Near, 1.0f);
    EXPECT_FLOAT_EQ(camera.Far, 5000.0f);
    // An index default of -1 cannot be mistaken for the first entry, which is 0; the records below
    // use the same convention.
    EXPECT_EQ(camera.CurrentKey, -1);

    CSR_Material material;
    EXPECT_EQ(material.Name, L"default");
    EXPECT_EQ(material.TextureName, L"-NOMAP-");
    EXPECT_FLOAT_EQ(material.Opacity, 1.0f);

    CSR_SkinBone bone;
    EXPECT_EQ(bone.Parent, -1);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&bone.BoneMatrix));

    CSR_MeshObject object;
    EXPECT_EQ(object.Visible, 1);
    EXPECT_EQ(object.DrawKind, 1);
    EXPECT_EQ(object.CurrentObjKey, -1);
    EXPECT_EQ(object.TextureIndex, -1);
    EXPECT_EQ(object.BoneFrameTime, -1);
    ExpectVec(object.Placement.Scale, 1, 1, 1);
    ExpectVec(object.SavedPlacement.Scale, 1, 1, 1);
    EXPECT_EQ(object.ObjectMatrix, nullptr);

    CSR_FaceGroup group;
    EXPECT_EQ(group.GroupId, -1);
    EXPECT_EQ(group.IndexBufferIndex, 0);

    CSR_MeshData mesh;
    EXPECT_EQ(mesh.CurrentFrame, -1);
    EXPECT_EQ(mesh.ViewMatrix, nullptr);

    CSR_ObjAnimation anim;
    EXPECT_EQ(anim.CurrentKey, -1);
    BoneAnimationSet set;
    EXPECT_EQ(set.BoneCount, 0u);
}

TEST(MeshRecords, CopyTransformKeyCopiesEveryWord) {
    TransformKey a;
    // The numbers all differ, so a vector copied into the wrong field fails a check. The
    // destination is the first argument of the copy.
    a.Frame = 7;
    a.Position = D3DXVECTOR3(1, 2, 3);
    a.Scale = D3DXVECTOR3(4, 5, 6);
    a.Rotation = D3DXVECTOR3(7, 8, 9);
    a.Quaternion = D3DXQUATERNION(10, 11, 12, 13);
    TransformKey b;
    CopyTransformKey(&b, &a);
    EXPECT_EQ(b.Frame, 7u);
    ExpectVec(b.Position, 1, 2, 3);
    ExpectVec(b.Scale, 4, 5, 6);
    ExpectVec(b.Rotation, 7, 8, 9);
    EXPECT_EQ(b.Quaternion.w, 13.0f);
}

// Face normal u = P0 - P1, v = P2 - P1, n = v x u. For (0,0,0), (1,0,0), (0,1,0) that is
// (-1,1,0) x (-1,0,0) = (0, 0, 1).
TEST(Normals, FaceNormalFollowsTheCrossProduct) {
    // The expected normals have unit length, or are zero where the cross product vanishes. In the
    // third case u = (0,0,-5) and v = (0,3,-5), so v x u = (-15,0,0), which becomes (-1,0,0).
    // Swapping two corners flips the sign, as the first two cases show.
    struct Case {
        D3DXVECTOR3 p0, p1, p2, n;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 5}, {0, 3, 0}, {-1, 0, 0}},
        {{1, 1, 1}, {1, 1, 1}, {2, 0, 0}, {0, 0, 0}}, // two equal corners
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}}, // collinear
    };
    for (const Case &c : cases) {
        D3DXVECTOR3 n = FaceNormal(c.p0, c.p1, c.p2);
        ExpectVec(n, c.n.x, c.n.y, c.n.z);
    }
}

TEST(Normals, SingleTriangleGivesItsFaceNormalAtEveryCorner) {
    auto mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh->ComputeNormals();
    const CSR_MeshObject &o = *mesh->Objects[0];
    ExpectVec(o.FaceGroups[0].FaceNormalOf(0), 0, 0, 1);
    for (const D3DXVECTOR3 &n : o.Normals)
        ExpectVec(n, 0, 0, 1);
}

TEST(Normals, DegenerateFacesLeaveZeroNormals) {
    // Vertex 3 is used only by the degenerate face; vertex 0 by both.
    auto mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 3, 3}});
    // The second face has P1 = P2, so v and the cross product are zero. Vertex 3 receives nothing
    // else, and its zero sum must not be divided by its own length; vertex 0 keeps the (0,0,1) of
    // the sound face.
    mesh->ComputeNormals();
    const CSR_MeshObject &o = *mesh->Objects[0];
    ExpectVec(o.FaceGroups[0].FaceNormalOf(1), 0, 0, 0);
    ExpectVec(o.Normals[3], 0, 0, 0);
    ExpectVec(o.Normals[0], 0, 0, 1);
}

TEST(Normals, SharedVertexAveragesUnitNormalsWhateverTheArea) {
    // A small face in the x-y plane (normal +z) and a large one in the y-z plane (normal +x),
    // sharing vertex 0.
    auto mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 100, 0}, {0, 0, 100}}, {{0, 1, 2}, {0, 3, 4}});
    // The cross products have lengths 1 and 10000. Adding them as they are would tip vertex 0
    // almost wholly to +x; adding the unit normals gives (1,0,1), which normalises to about
    // (0.707, 0, 0.707).
    mesh->ComputeNormals();
    const CSR_MeshObject &o = *mesh->Objects[0];
    ExpectVec(o.FaceGroups[0].FaceNormalOf(1), 1, 0, 0);
    const float h = 1.0f / std::sqrt(2.0f);
    ExpectVec(o.Normals[0], h, 0, h);
    ExpectVec(o.Normals[1], 0, 0, 1);
    ExpectVec(o.Normals[4], 1, 0, 0);
}

TEST(Normals, FacesOfEveryGroupAddUp) {
    auto mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
    auto second = std::make_unique<CSR_FaceGroup>();
    MeshFace f{};
    f.Corners[0] = 0;
    f.Corners[1] = 3;
    f.Corners[2] = 1; // in the x-z plane: ((1,0,0)-(0,0,1)) x ((0,0,0)-(0,0,1)) = (0,1,0)
    second->Faces.push_back(f);
    mesh->Objects[0]->FaceGroups.push_back(std::move(*second));
    // Vertex 0 is in both groups, so it sums (0,0,1) and (0,1,0). Vertex 2 belongs to the first
    // group only and vertex 3 to the second only, so each keeps one face's normal.
    mesh->ComputeNormals();
    const CSR_MeshObject &o = *mesh->Objects[0];
    ExpectVec(o.FaceGroups[1].FaceNormalOf(0), 0, 1, 0);
    const float h = 1.0f / std::sqrt(2.0f);
    ExpectVec(o.Normals[0], 0, h, h);
    ExpectVec(o.Normals[2], 0, 0, 1);
    ExpectVec(o.Normals[3], 0, 1, 0);
}

TEST(Normals, SkinnedNormalsUseTheScratchPositions) {
    auto mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // The skinned triangle lies in the x-z plane.
    mesh->SkinnedPositions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // With the scratch positions u = (-1,0,0) and v = (-1,0,1), so v x u = (0,-1,0). The object's
    // own positions would give (0,0,1), so the result tells which array was read.
    mesh->ClearNormals(0);
    mesh->ComputeSkinnedNormals(0);
    for (const D3DXVECTOR3 &n : mesh->Objects[0]->Normals)
        ExpectVec(n, 0, -1, 0);
    // Scratch positions shorter than the faces need are not read past their end.
    mesh->SkinnedPositions.resize(2);
    // This clear removes the (0,-1,0) left by the first pass. The zeros checked afterwards then
    // show that a face with a corner past the scratch array adds nothing.
    mesh->ClearNormals(0);
    mesh->ComputeSkinnedNormals(0);
    for (const D3DXVECTOR3 &n : mesh->Objects[0]->Normals)
        ExpectVec(n, 0, 0, 0);
}

TEST(Normals, ClearNormalsZeroesOneObject) {
    auto mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh->ClearNormals(0);
    for (const D3DXVECTOR3 &n : mesh->Objects[0]->Normals)
        ExpectVec(n, 0, 0, 0);
    mesh->ClearNormals(5); // no such object: nothing happens
}

namespace {

// A device object that counts the references released on it.
struct CountedObject : IUnknown {
    HRESULT QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // The object lives on the stack, so reaching zero destroys nothing and the count can still be
    // read. One release too many would wrap the unsigned count to a huge value and fail the checks
    // for 0.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

} // namespace

TEST(MeshRecords, ReleaseDeviceObjectsReleasesEachOnceAndEmptiesTheLists) {
    // Declared outside the inner scope so that they outlive the mesh, whose destructor releases
    // what its lists still hold.
    CountedObject vb, ib, tex;
    {
        CSR_MeshData mesh;
        mesh.VertexBuffers = {&vb};
        mesh.IndexBuffers = {&ib, nullptr};
        mesh.Textures = {nullptr, &tex}; // missing textures are null entries
        mesh.ReleaseDeviceObjects();
        EXPECT_EQ(vb.refs, 0u);
        EXPECT_EQ(ib.refs, 0u);
        EXPECT_EQ(tex.refs, 0u);
        EXPECT_TRUE(mesh.VertexBuffers.empty());
        EXPECT_TRUE(mesh.IndexBuffers.empty());
        EXPECT_TRUE(mesh.Textures.empty());
        mesh.ReleaseDeviceObjects(); // harmless the second time
        mesh.VertexBuffers = {&vb};
        // The count is back at one before the destructor runs, so its release ends at exactly 0.
        // The index buffer is not listed again and must stay at 0.
        vb.refs = 1;
    } // the destructor releases what is left
    EXPECT_EQ(vb.refs, 0u);
    EXPECT_EQ(ib.refs, 0u);
}
