// The .cha reader on small files made by the fixture writer.
#include "CSR_MeshData.h"
#include "ModelFileReader.h"
#include "render_testing/model_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace modelfile;

namespace {

int ReadCha(CSR_MeshData &mesh, const std::vector<uint8_t> &bytes) {
    ModelFileReader reader;
    reader.Attach(bytes.data(), bytes.size());
    return ReadChaContents(&mesh, &reader);
}

ChaFile OneQuad() {
    ChaFile f;
    f.objects.push_back(QuadObject());
    return f;
}

// A bone's run of entries, as a vector to compare.
std::vector<DWORD> Entries(std::span<const DWORD> run) {
    return std::vector<DWORD>(run.begin(), run.end());
}

void ExpectVec(const D3DXVECTOR3 &v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// The bounds of the corners of `g` that name positions of `o`, walked in face order with
// std::min and std::max (of two equal values the first one seen stays); false when none does.
bool BoundsInOrder(const CSR_MeshObject &o, const CSR_FaceGroup &g, D3DXVECTOR3 &low, D3DXVECTOR3 &high) {
    bool seeded = false;
    for (const MeshFace &f : g.Faces)
        for (DWORD c : f.Corners) {
            if (c >= o.Positions.size())
                continue;
            const D3DXVECTOR3 &p = o.Positions[c];
            if (!seeded) {
                low = high = p;
                seeded = true;
                continue;
            }
            low = D3DXVECTOR3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = D3DXVECTOR3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
    return seeded;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A repeatable run of numbers, and coordinates that are mostly zeros of either sign, so that
// ties decide the bounds.
struct MostlyZeros {
    uint32_t state;
    uint32_t Next() { return state = state * 1103515245u + 12345u, state >> 16; }
    float Pick() {
        static constexpr float kValues[] = {0.0f, -0.0f, 1.5f, -2.25f, 3.0f, -0.0f, 0.0f, 7.0f};
        return Next() % 3 ? kValues[Next() % 2 + (Next() % 2) * 5] : kValues[Next() % 8];
    }
};

// The bounds of every group of `o` are bit for bit those of its corners walked in order.
void ExpectBoundsInOrder(const CSR_MeshObject &o) {
    for (size_t g = 0; g < o.FaceGroups.size(); ++g) {
        SCOPED_TRACE(g);
        const CSR_FaceGroup &group = o.FaceGroups[g];
        D3DXVECTOR3 low(9.0f, 9.0f, 9.0f), high(9.0f, 9.0f, 9.0f);
        BoundsInOrder(o, group, low, high);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(Bits((&group.BoundsMin.x)[axis]), Bits((&low.x)[axis])) << "min axis " << axis;
            EXPECT_EQ(Bits((&group.BoundsMax.x)[axis]), Bits((&high.x)[axis])) << "max axis " << axis;
        }
    }
}

} // namespace

TEST(ChaReader, HeaderPrefixDecides) {
    struct Case {
        std::string header;
        int result;
    } cases[] = {
        {"KERV CHA File Ver : 0.200000", 1},
        {"KERV CHA File", 1},
        {"KERV CHA File and anything", 1},
        {"KERV CHA File\xC3\xA9 (UTF-8 after the prefix)", 1},
        {"KERV CHA File\xE9 (not UTF-8: a character a byte)", 1},
        {"KERV CHA Fil", 0},
        {"KERV CHA Fil\xC3\xA9", 0},
        {"KERV CHA Fil\xE9", 0},
        {std::string("KERV CHA\0File Ver : 0.200000", 28), 0}, // the text ends at the NUL
        {"KERV ANI File Ver : 0.200000", 0},
        {"kerv cha file Ver : 0.200000", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        ChaFile f = OneQuad();
        f.header = c.header;
        CSR_MeshData mesh;
        EXPECT_EQ(ReadCha(mesh, WriteCha(f)), c.result) << c.header;
    }
}

TEST(ChaReader, CamerasAndLightsLandInTheMesh) {
    ChaFile f = OneQuad();
    f.cameras.push_back({0.5f, {0, 0, 1}, {1, 2, 3}, {4, 5, 6}});
    f.cameras.push_back({0.25f, {0, -1, 0}, {7, 8, 9}, {0, 0, 0}});
    f.lights.push_back({1, {1, 2, 3}, {4, 5, 6}, 0x00332211, 2.0f, 0.5f, 0.75f});
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    ASSERT_EQ(mesh.CameraCount, 2u);
    ASSERT_EQ(mesh.Cameras.size(), 2u);
    const CSR_Camera &c = mesh.Cameras[0];
    EXPECT_FLOAT_EQ(c.Fov, 0.5f);
    ExpectVec(c.Up, 0, 0, 1);
    ExpectVec(c.Eye, 1, 2, 3);
    ExpectVec(c.Target, 4, 5, 6);
    for (const CSR_Camera &cam : mesh.Cameras) {
        EXPECT_FLOAT_EQ(cam.Near, 10.0f);
        EXPECT_FLOAT_EQ(cam.Far, 500.0f);
    }
    ExpectVec(mesh.Cameras[1].Eye, 7, 8, 9);

    ASSERT_EQ(mesh.LightCount, 1u);
    const CSR_Light &l = mesh.Lights[0];
    EXPECT_EQ(l.Type, 1);
    ExpectVec(l.Position, 1, 2, 3);
    ExpectVec(l.Target, 4, 5, 6);
    EXPECT_EQ(l.Red, 0x11);
    EXPECT_EQ(l.Green, 0x22);
    EXPECT_EQ(l.Blue, 0x33);
    EXPECT_FLOAT_EQ(l.Intensity, 2.0f);
    EXPECT_FLOAT_EQ(l.Hotspot, 0.5f);
    EXPECT_FLOAT_EQ(l.Falloff, 0.75f);
    EXPECT_FLOAT_EQ(l.Reserved, 0.0f);
}

TEST(ChaReader, MaterialFieldsAndTextureFlag) {
    ChaFile f = OneQuad();
    ChaMaterial a;
    a.name = "Skin";
    a.ambient = 0x00030201;
    a.diffuse = 0x00FF8040;
    a.specular = 0x01FFFFFF; // the top byte is not a channel
    a.colour4 = 0xB4B4B4;
    a.shininess = 40;
    a.opacity = 0.5f;
    a.hasTexture = 1;
    a.texture = "skin.png";
    ChaMaterial b;
    b.name = "Plain";
    b.hasTexture = 2;
    b.texture = "never.png"; // not written: only flag 1 carries a name
    ChaMaterial c;
    c.name = "Empty";
    c.hasTexture = 1;
    c.texture = "";
    f.materials = {a, b, c};
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    ASSERT_EQ(mesh.Materials.size(), 3u);
    const CSR_Material &m = *mesh.Materials[0];
    EXPECT_EQ(m.Name, L"Skin");
    EXPECT_EQ(m.Ambient.Red, 1);
    EXPECT_EQ(m.Ambient.Green, 2);
    EXPECT_EQ(m.Ambient.Blue, 3);
    EXPECT_EQ(m.Diffuse.Red, 0x40);
    EXPECT_EQ(m.Diffuse.Green, 0x80);
    EXPECT_EQ(m.Diffuse.Blue, 0xFF);
    EXPECT_EQ(m.Specular.Red, 0xFF);
    EXPECT_EQ(m.Specular.Blue, 0xFF);
    EXPECT_EQ(m.Colour4.Red, 0xB4);
    EXPECT_EQ(m.Shininess, 40);
    EXPECT_FLOAT_EQ(m.Opacity, 0.5f);
    EXPECT_EQ(m.HasTexture, 1);
    EXPECT_EQ(m.TextureName, L"skin.png");
    EXPECT_EQ(m.SubMaterialCount, 0u);
    EXPECT_EQ(mesh.Materials[1]->HasTexture, 2);
    EXPECT_EQ(mesh.Materials[1]->TextureName, L"-NOMAP-");
    EXPECT_EQ(mesh.Materials[2]->TextureName, L"");
}

TEST(ChaReader, ObjectVerticesAndPlacement) {
    ChaFile f;
    ChaObject o = QuadObject();
    o.placement = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    o.flagB = 0;
    o.bones.push_back({}); // skinned: positions stay as written
    f.objects.push_back(o);
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    ASSERT_EQ(mesh.Objects.size(), 1u);
    const CSR_MeshObject &m = *mesh.Objects[0];
    EXPECT_EQ(m.Name, L"Quad");
    EXPECT_EQ(m.Visible, 0);
    EXPECT_EQ(m.HasUV, 1);
    ASSERT_EQ(m.VertexCount, 4u);
    ASSERT_EQ(m.Positions.size(), 4u);
    ASSERT_EQ(m.UVs.size(), 4u);
    EXPECT_TRUE(m.UVs2.empty());
    ExpectVec(m.Positions[2], 1, 1, 0);
    ExpectVec(m.Normals[2], 0, 0, 1);
    EXPECT_FLOAT_EQ(m.UVs[2].x, 1);
    EXPECT_FLOAT_EQ(m.UVs[3].y, 1);
    ExpectVec(m.Placement.Position, 1, 2, 3);
    ExpectVec(m.Placement.Scale, 4, 5, 6);
    ExpectVec(m.Placement.Rotation, 7, 8, 9);
    ExpectVec(m.BoundsCentre, 0.5f, 0.5f, 0);
    ASSERT_EQ(mesh.DrawOrder.size(), 1u);
    EXPECT_EQ(mesh.DrawOrder[0], 0);
}

TEST(ChaReader, SecondUvSetAndMissingUvs) {
    ChaFile f;
    ChaObject two = QuadObject();
    two.hasUV2 = 1;
    two.vertices[1].u2 = 0.25f;
    two.vertices[1].v2 = 0.75f;
    ChaObject none = QuadObject();
    none.name = "NoUV";
    none.hasUV = 0;
    f.objects = {two, none};
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    ASSERT_EQ(mesh.Objects.size(), 2u);
    ASSERT_EQ(mesh.Objects[0]->UVs2.size(), 4u);
    EXPECT_FLOAT_EQ(mesh.Objects[0]->UVs2[1].x, 0.25f);
    EXPECT_FLOAT_EQ(mesh.Objects[0]->UVs2[1].y, 0.75f);
    EXPECT_FLOAT_EQ(mesh.Objects[0]->UVs[1].x, 1.0f);
    // Without UVs the vertices are 24 bytes and the UV pairs stay zero.
    const CSR_MeshObject &n = *mesh.Objects[1];
    EXPECT_EQ(n.Name, L"NoUV");
    ASSERT_EQ(n.UVs.size(), 4u);
    EXPECT_FLOAT_EQ(n.UVs[2].x, 0.0f);
    ExpectVec(n.Positions[2], 0.5f, 0.5f, 0); // re-centred by (0.5, 0.5, 0)
    EXPECT_EQ(mesh.DrawOrder, (std::vector<WORD>{0, 1}));
}

TEST(ChaReader, UnskinnedObjectIsRecentredSkinnedIsNot) {
    for (bool skinned : {false, true}) {
        ChaFile f;
        ChaObject o;
        o.vertices = {{{9, -1, -1}}, {{11, 1, -1}}, {{11, 1, 1}}};
        o.groups = {ChaGroup{-1, {{0, 1, 2}}}};
        o.centre = {10, 0, 0};
        o.node = {12, 3, 4};
        o.max = {11, 1, 1};
        o.min = {9, -1, -1};
        o.placement = {5, 5, 5, 1, 1, 1, 0, 0, 0};
        if (skinned)
            o.bones.push_back({});
        f.objects.push_back(o);
        CSR_MeshData mesh;
        ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
        const CSR_MeshObject &m = *mesh.Objects[0];
        const float dx = skinned ? 0.0f : 10.0f;
        ExpectVec(m.BoundsCentre, 10 - dx, 0, 0);
        ExpectVec(m.NodePosition, 12 - dx, 3, 4);
        ExpectVec(m.BoundsMax, 11 - dx, 1, 1);
        ExpectVec(m.BoundsMin, 9 - dx, -1, -1);
        ExpectVec(m.Positions[0], 9 - dx, -1, -1);
        ExpectVec(m.Positions[2], 11 - dx, 1, 1);
        ExpectVec(m.Placement.Position, 5, 5, 5); // placement is never shifted
        // Group bounds follow the positions as stored.
        ExpectVec(m.FaceGroups[0].BoundsMin, 9 - dx, -1, -1);
        ExpectVec(m.FaceGroups[0].BoundsMax, 11 - dx, 1, 1);
    }
}

TEST(ChaReader, SingleGroupTakesTheObjectMaterial) {
    ChaFile f = OneQuad();
    f.materials.resize(3);
    f.objects[0].material = 2;
    f.objects[0].groups[0].id = 7;
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    const auto &groups = mesh.Objects[0]->FaceGroups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].MaterialId, 2);
    EXPECT_EQ(groups[0].DrawMaterialId, 2);
    EXPECT_EQ(groups[0].GroupId, 7);
    ASSERT_EQ(groups[0].Faces.size(), 2u);
    EXPECT_EQ(groups[0].Faces[1].Corners[0], 0u);
    EXPECT_EQ(groups[0].Faces[1].Corners[1], 2u);
    EXPECT_EQ(groups[0].Faces[1].Corners[2], 3u);
    EXPECT_TRUE(groups[0].FaceNormals.empty()); // none until the normals are computed
}

TEST(ChaReader, SubMaterialGroupsSkipEmptyOnesButCountThem) {
    ChaFile f = OneQuad();
    // Material 0 holds sub-materials 1, 2 and 3 (records 1 to 3 follow it).
    f.materials.resize(4);
    f.materials[0].subIds = {1, 2, 3};
    ChaObject &o = f.objects[0];
    o.subGroups = true;
    o.groups = {ChaGroup{10, {}}, ChaGroup{11, {{0, 1, 2}}}, ChaGroup{12, {{0, 2, 3}}}};
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    ASSERT_EQ(mesh.Materials[0]->SubMaterialCount, 3u);
    EXPECT_EQ(mesh.Materials[0]->SubMaterialIds, (std::vector<DWORD>{1, 2, 3, 0}));
    const auto &groups = mesh.Objects[0]->FaceGroups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].GroupId, 11);
    EXPECT_EQ(groups[0].MaterialId, 2); // the entry at index 1: the empty group counts
    EXPECT_EQ(groups[0].DrawMaterialId, 2);
    EXPECT_EQ(groups[1].GroupId, 12);
    EXPECT_EQ(groups[1].MaterialId, 3);
    ASSERT_EQ(groups[1].Faces.size(), 1u);
    EXPECT_EQ(groups[1].Faces[0].Corners[2], 3u);
    // Group bounds cover only the group's own corners.
    ExpectVec(groups[0].BoundsMin, -0.5f, -0.5f, 0);
    ExpectVec(groups[0].BoundsMax, 0.5f, 0.5f, 0);
}

TEST(ChaReader, GroupsWithoutSubMaterialsUseTheObjectMaterial) {
    ChaFile f = OneQuad();
    f.materials.resize(2);
    ChaObject &o = f.objects[0];
    o.material = 1;
    o.subGroups = true;
    o.groups = {ChaGroup{-1, {{0, 1, 2}}}, ChaGroup{-1, {{0, 2, 3}}}};
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    const auto &groups = mesh.Objects[0]->FaceGroups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].MaterialId, 1);
    EXPECT_EQ(groups[1].MaterialId, 1);
}

TEST(ChaReader, SkinBonesWeightsAndHierarchy) {
    ChaFile f = OneQuad();
    ChaObject &o = f.objects[0];
    ChaBone root;
    root.parent = 0xFFFF;
    root.bind = {1, 2, 3};
    root.children = {1, 2};
    root.weights = {{0, 1.0f}, {1, 0.5f}};
    // A translation by (4, 5, 6) in the fourth row; its inverse moves by (-4, -5, -6).
    root.inverseBind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    ChaBone a;
    a.parent = 0;
    a.weights = {{1, 0.5f}, {2, 1.0f}, {3, 0.25f}};
    ChaBone b;
    b.parent = 0;
    b.inverseBind = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    o.bones = {root, a, b};
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    const auto &bones = mesh.Objects[0]->SkinBones;
    ASSERT_EQ(bones.size(), 3u);
    const CSR_Skin &skin = mesh.Objects[0]->SkinBones;
    const CSR_SkinBone &r = bones[0];
    EXPECT_EQ(r.Parent, -1);
    EXPECT_EQ(r.ChildCount, 2u);
    EXPECT_EQ(Entries(skin.ChildrenOf(r)), (std::vector<DWORD>{1, 2, 0}));
    ExpectVec(r.BindPosition, 1, 2, 3);
    ASSERT_EQ(r.WeightCount, 2u);
    const std::span<const SkinWeight> rootWeights = skin.WeightsOf(r);
    ASSERT_EQ(rootWeights.size(), 3u);
    EXPECT_EQ(rootWeights[1].Vertex, 1u);
    EXPECT_FLOAT_EQ(rootWeights[1].Weight, 0.5f);
    EXPECT_EQ(rootWeights[2].Vertex, 0u);
    EXPECT_FLOAT_EQ(rootWeights[2].Weight, 0.0f);
    EXPECT_FLOAT_EQ(r.InverseBindMatrix._41, 4.0f);
    EXPECT_FLOAT_EQ(r.InverseBindMatrix._43, 6.0f);
    EXPECT_FLOAT_EQ(r.BoneMatrix._41, -4.0f);
    EXPECT_FLOAT_EQ(r.BoneMatrix._42, -5.0f);
    EXPECT_FLOAT_EQ(r.BoneMatrix._43, -6.0f);
    EXPECT_FLOAT_EQ(r.BoneMatrix._11, 1.0f);
    EXPECT_EQ(bones[1].Parent, 0);
    EXPECT_EQ(bones[1].WeightCount, 3u);
    ASSERT_EQ(skin.WeightsOf(bones[1]).size(), 4u);
    EXPECT_EQ(skin.WeightsOf(bones[1])[2].Vertex, 3u);
    EXPECT_FLOAT_EQ(skin.WeightsOf(bones[1])[2].Weight, 0.25f);
    EXPECT_EQ(Entries(skin.ChildrenOf(bones[1])), (std::vector<DWORD>{0}));
    EXPECT_FLOAT_EQ(bones[2].BoneMatrix._11, 0.5f);
    EXPECT_FLOAT_EQ(bones[2].BoneMatrix._44, 1.0f);
    EXPECT_EQ(bones[2].KeyCount, 0u);
    EXPECT_TRUE(bones[2].Keys.empty());
}

TEST(ChaReader, BonesWithoutWeightsHoldOnlyTheSparePair) {
    ChaFile f = OneQuad();
    ChaBone root;
    root.parent = 0xFFFF;
    root.children = {1, 2};
    ChaBone weighted;
    weighted.parent = 0;
    weighted.weights = {{2, 0.5f}};
    ChaBone bare;
    bare.parent = 0;
    f.objects[0].bones = {root, weighted, bare};
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    auto &bones = mesh.Objects[0]->SkinBones;
    ASSERT_EQ(bones.size(), 3u);
    for (size_t b : {0u, 2u}) {
        EXPECT_EQ(bones[b].WeightCount, 0u);
        ASSERT_EQ(bones.WeightsOf(bones[b]).size(), 1u) << b;
        EXPECT_EQ(bones.WeightsOf(bones[b])[0].Vertex, 0u);
        EXPECT_EQ(bones.WeightsOf(bones[b])[0].Weight, 0.0f);
    }
    ASSERT_EQ(bones.WeightsOf(bones[1]).size(), 2u);
    EXPECT_EQ(bones.WeightsOf(bones[1])[0].Vertex, 2u);
    // A change to one bone's weights is its own.
    bones.EditWeightsOf(bones[0])[0] = SkinWeight{3, 1.0f};
    EXPECT_EQ(bones.WeightsOf(bones[0])[0].Vertex, 3u);
    EXPECT_EQ(bones.WeightsOf(bones[2])[0].Vertex, 0u);
    EXPECT_EQ(bones.WeightsOf(bones[2])[0].Weight, 0.0f);
    EXPECT_EQ(bones.WeightsOf(bones[1])[0].Vertex, 2u);
}

// Weight lists of every length around the blocks of four and eight records the checks take at
// a time read as written, and one bad record, first, in the middle or last, refuses the file.
TEST(ChaReader, WeightListsOfEveryLengthReadWholeAndRefuseOneBadRecord) {
    const uint32_t vertices = static_cast<uint32_t>(QuadObject().vertices.size());
    for (size_t n = 1; n <= 19; ++n) {
        SCOPED_TRACE(n);
        ChaFile f = OneQuad();
        ChaBone bone;
        for (size_t w = 0; w < n; ++w)
            bone.weights.push_back({static_cast<uint32_t>(w % vertices), 0.125f * static_cast<float>(w + 1)});
        f.objects[0].bones = {bone};
        CSR_MeshData mesh;
        ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
        const CSR_Skin &skin = mesh.Objects[0]->SkinBones;
        const std::span<const SkinWeight> read = skin.WeightsOf(skin[0]);
        ASSERT_EQ(read.size(), n + 1);
        for (size_t w = 0; w < n; ++w) {
            EXPECT_EQ(read[w].Vertex, bone.weights[w].first) << w;
            EXPECT_EQ(read[w].Weight, bone.weights[w].second) << w;
        }
        EXPECT_EQ(read[n].Vertex, 0u);
        EXPECT_EQ(read[n].Weight, 0.0f);
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
            for (bool vertex : {true, false}) {
                SCOPED_TRACE(testing::Message() << (vertex ? "vertex" : "weight") << " at " << at);
                ChaFile spoilt = f;
                auto &record = spoilt.objects[0].bones[0].weights[at];
                if (vertex)
                    record.first = vertices;
                else
                    record.second = NAN;
                CSR_MeshData refused;
                EXPECT_EQ(ReadCha(refused, WriteCha(spoilt)), 0);
            }
        }
    }
}

TEST(ChaReader, SingularInverseBindLeavesIdentityBoneMatrix) {
    ChaFile f = OneQuad();
    ChaBone b;
    b.inverseBind.fill(0.0f);
    f.objects[0].bones = {b};
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    const CSR_SkinBone &s = mesh.Objects[0]->SkinBones[0];
    EXPECT_TRUE(D3DXMatrixIsIdentity(&s.BoneMatrix));
}

// Objects of one character often repeat the skeleton of the object before; a bone whose bind
// matrix differs from the one at its index there still gets the inverse of its own.
TEST(ChaReader, EveryBoneMatrixIsTheInverseOfItsOwnBindMatrix) {
    ChaFile f = OneQuad();
    ChaBone root;
    root.children = {1};
    root.inverseBind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    ChaBone child;
    child.parent = 0;
    child.inverseBind = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    f.objects[0].bones = {root, child};
    f.objects.push_back(f.objects[0]); // the same skeleton
    f.objects.push_back(f.objects[0]);
    f.objects[2].bones[1].inverseBind[14] = 3; // one matrix of its own
    f.objects.push_back(f.objects[0]);
    f.objects[3].bones.pop_back(); // fewer bones
    f.objects[3].bones[0].children.clear();
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    ASSERT_EQ(mesh.Objects.size(), 4u);
    for (size_t i = 0; i < mesh.Objects.size(); ++i)
        for (const CSR_SkinBone &bone : mesh.Objects[i]->SkinBones) {
            D3DXMATRIX inverse;
            ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &bone.InverseBindMatrix), nullptr);
            EXPECT_EQ(std::memcmp(&inverse, &bone.BoneMatrix, sizeof inverse), 0) << "object " << i;
        }
    EXPECT_FLOAT_EQ(mesh.Objects[2]->SkinBones[1].BoneMatrix._43, -1.5f);
    EXPECT_FLOAT_EQ(mesh.Objects[1]->SkinBones[1].BoneMatrix._43, 0.0f);
}

namespace {

// A skin of `bones` bones for the quad: bone b > 0 a child of bone (b - 1) / 3, listed in order;
// weight lists of the lengths around the blocks the checks take at a time and long ones, each
// weight its own; every bone a bind matrix of its own, now and then one without an inverse.
std::vector<ChaBone> ManyBones(uint32_t bones, uint32_t vertices) {
    static constexpr uint32_t kWeights[] = {0, 1, 3, 4, 7, 8, 9, 0, 15, 16, 17, 100, 0, 0, 250};
    std::vector<ChaBone> skin(bones);
    for (uint32_t b = 0; b < bones; ++b) {
        ChaBone &bone = skin[b];
        bone.parent = b == 0 ? 0xFFFF : static_cast<uint16_t>((b - 1) / 3);
        for (uint32_t c = 3 * b + 1; c <= 3 * b + 3 && c < bones; ++c)
            bone.children.push_back(c);
        const float f = static_cast<float>(b);
        bone.bind = {f, -f, 0.5f * f};
        D3DXMATRIX m, t;
        D3DXMatrixRotationYawPitchRoll(&m, 0.01f * f, 0.02f * f, -0.03f * f);
        D3DXMatrixTranslation(&t, f, 2 - f, 0.25f * f);
        m *= t;
        if (b % 50 == 49)
            m = D3DXMATRIX(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1); // singular
        std::memcpy(bone.inverseBind.data(), &m, sizeof m);
        for (uint32_t w = 0, n = kWeights[b % std::size(kWeights)]; w < n; ++w)
            bone.weights.push_back({(b + 3 * w) % vertices, 0.001f * static_cast<float>(w) + f});
    }
    return skin;
}

// The skin read for `in` holds its bones as written, each entry where its runs say.
void ExpectSkin(const CSR_Skin &skin, const std::vector<ChaBone> &in) {
    ASSERT_EQ(skin.size(), in.size());
    size_t children = 0, weights = 0;
    for (size_t b = 0; b < in.size(); ++b) {
        SCOPED_TRACE(b);
        const CSR_SkinBone &bone = skin[b];
        EXPECT_EQ(bone.Parent, in[b].parent == 0xFFFF ? -1 : INT{in[b].parent});
        EXPECT_EQ(bone.ChildCount, in[b].children.size());
        EXPECT_EQ(bone.WeightCount, in[b].weights.size());
        EXPECT_EQ(bone.KeyCount, 0u);
        EXPECT_EQ(Bits(bone.BindPosition.z), Bits(in[b].bind.z));
        EXPECT_EQ(std::memcmp(&bone.InverseBindMatrix, in[b].inverseBind.data(), 64), 0);
        D3DXMATRIX inverse;
        if (!D3DXMatrixInverse(&inverse, nullptr, &bone.InverseBindMatrix))
            D3DXMatrixIdentity(&inverse);
        EXPECT_EQ(std::memcmp(&inverse, &bone.BoneMatrix, sizeof inverse), 0);
        std::vector<DWORD> list(in[b].children.begin(), in[b].children.end());
        list.push_back(0);
        EXPECT_EQ(Entries(skin.ChildrenOf(bone)), list);
        const std::span<const SkinWeight> read = skin.WeightsOf(bone);
        ASSERT_EQ(read.size(), in[b].weights.size() + 1);
        for (size_t w = 0; w < in[b].weights.size(); ++w) {
            EXPECT_EQ(read[w].Vertex, in[b].weights[w].first) << w;
            EXPECT_EQ(Bits(read[w].Weight), Bits(in[b].weights[w].second)) << w;
        }
        EXPECT_EQ(read.back().Vertex, 0u);
        EXPECT_EQ(Bits(read.back().Weight), 0u);
        children += list.size();
        weights += read.size();
    }
    EXPECT_EQ(skin.Children.size(), children);
    EXPECT_EQ(skin.Weights.size(), weights);
}

} // namespace

// Skins of more bones than the reader keeps notes of on the stack, with empty, short and long
// weight lists, read whole: alone, and as the second object of a character whose first object
// has the same skeleton but for some bind matrices.
TEST(ChaReader, ManyBonesReadWithEveryEntryInItsPlace) {
    const uint32_t vertices = static_cast<uint32_t>(QuadObject().vertices.size());
    for (uint32_t bones : {1u, 9u, 255u, 256u, 257u, 300u}) {
        SCOPED_TRACE(bones);
        ChaFile f = OneQuad();
        f.objects[0].bones = ManyBones(bones, vertices);
        f.objects.push_back(f.objects[0]);
        for (uint32_t b = 0; b < bones; b += 7)
            f.objects[1].bones[b].inverseBind[13] += 1.0f;
        for (auto &bone : f.objects[1].bones)
            std::reverse(bone.weights.begin(), bone.weights.end());
        CSR_MeshData mesh;
        ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
        ASSERT_EQ(mesh.Objects.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ExpectSkin(mesh.Objects[i]->SkinBones, f.objects[i].bones);
        }
    }
}

// One fault, or two, in a skin of many bones refuses the file with the message of the first in
// the file's order that has one (faults in the hierarchy are found once every bone is read, a
// weight naming a vertex the object lacks has none), wherever the faults stand.
TEST(ChaReader, FaultsAmongManyBonesRefuseTheFileAsTheFirstSays) {
    const uint32_t vertices = static_cast<uint32_t>(QuadObject().vertices.size());
    static constexpr uint32_t kBones = 300;
    using Spoil = std::function<void(std::vector<ChaBone> &, uint32_t)>;
    // Bone b holds a weight list of 3 (b % 15 == 2), 100 (11) or none.
    const Spoil twice = [](auto &s, uint32_t b) { s[b].children.push_back(s[b].children.front()); };
    const Spoil elsewhere = [](auto &s, uint32_t b) { s[b].children.push_back(s[b + 3].children.front()); };
    const Spoil before = [](auto &s, uint32_t b) { s[b + 3].children.push_back(b); };
    const Spoil parent = [](auto &s, uint32_t b) { s[b].parent = static_cast<uint16_t>(b); };
    const Spoil outside = [](auto &s, uint32_t b) { s[b].children.push_back(kBones); };
    const Spoil vertex = [vertices](auto &s, uint32_t b) { s[b + 2 - b % 15].weights[1].first = vertices; };
    const Spoil weight = [](auto &s, uint32_t b) { s[b + 11 - b % 15].weights[99].second = NAN; };
    const Spoil matrix = [](auto &s, uint32_t b) { s[b].inverseBind[7] = INFINITY; };
    const Spoil position = [](auto &s, uint32_t b) { s[b].bind.x = NAN; };
    const std::wstring none, inWeight = L"a value that is not a finite number (bone weight)",
                             inMatrix = L"a value that is not a finite number (bone matrix)",
                             inPosition = L"a value that is not a finite number (bone position)";
    struct Case {
        const char *name;
        std::vector<std::pair<Spoil, uint32_t>> spoils;
        std::wstring error;
    };
    const Case cases[] = {
        {"child listed twice", {{twice, 15}}, none},
        {"child of another bone", {{elsewhere, 90}}, none},
        {"child listed after it", {{before, 40}}, none},
        {"parent not before its child", {{parent, 290}}, none},
        {"child past the bones", {{outside, 0}}, none},
        {"weight past the vertices", {{vertex, 255}}, none},
        {"weight not finite", {{weight, 30}}, inWeight},
        {"matrix not finite", {{matrix, 299}}, inMatrix},
        {"position not finite", {{position, 256}}, inPosition},
        {"weight, then matrix", {{weight, 15}, {matrix, 200}}, inWeight},
        {"matrix, then weight", {{matrix, 15}, {weight, 200}}, inMatrix},
        {"vertex, then matrix", {{vertex, 15}, {matrix, 200}}, none},
        {"hierarchy, then weight", {{twice, 15}, {weight, 200}}, inWeight},
        {"parent, then weight", {{parent, 15}, {weight, 200}}, none},
        {"position, then child past the bones", {{position, 100}, {outside, 200}}, inPosition},
        {"child past the bones, then matrix", {{outside, 100}, {matrix, 200}}, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChaFile f = OneQuad();
        f.objects[0].bones = ManyBones(kBones, vertices);
        for (const auto &[spoil, at] : c.spoils)
            spoil(f.objects[0].bones, at);
        const std::vector<uint8_t> bytes = WriteCha(f);
        ModelFileReader reader;
        reader.Attach(bytes.data(), bytes.size());
        CSR_MeshData mesh;
        EXPECT_EQ(ReadChaContents(&mesh, &reader), 0);
        EXPECT_EQ(reader.Error, c.error);
    }
    // The file cut anywhere in the skin is refused, the last bone's weights included.
    ChaFile f = OneQuad();
    f.objects[0].bones = ManyBones(kBones, vertices);
    const std::vector<uint8_t> whole = WriteCha(f);
    CSR_MeshData read;
    ASSERT_EQ(ReadCha(read, whole), 1);
    for (size_t cut : {size_t{1}, size_t{8}, size_t{9}, size_t{2000}, size_t{30000}}) {
        SCOPED_TRACE(cut);
        CSR_MeshData mesh;
        EXPECT_EQ(ReadCha(mesh, std::vector<uint8_t>(whole.begin(),
                                                     whole.end() - static_cast<std::ptrdiff_t>(cut))),
                  0);
    }
}

TEST(ChaReader, MultibyteNamesAreDecoded) {
    ChaFile f = OneQuad();
    f.materials[0].name = "K\xC3\xB6rper"; // UTF-8
    f.objects[0].name = "Bo\xEEte";        // a lone Latin-1 byte
    f.materials[0].hasTexture = 1;
    f.materials[0].texture = std::string("a\0b", 3); // text ends at the NUL
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    EXPECT_EQ(mesh.Materials[0]->Name, L"K\u00F6rper");
    EXPECT_EQ(mesh.Objects[0]->Name, L"Bo\u00EEte");
    EXPECT_EQ(mesh.Materials[0]->TextureName, L"a");
}

TEST(ChaReader, ZeroMaterialsOrObjectsFail) {
    ChaFile noMaterials = OneQuad();
    noMaterials.materials.clear();
    ChaFile noObjects;
    noObjects.cameras.push_back({});
    for (const ChaFile &f : {noMaterials, noObjects}) {
        CSR_MeshData mesh;
        EXPECT_EQ(ReadCha(mesh, WriteCha(f)), 0);
    }
}

// Every coordinate, direction, bone matrix and weight of a file must be a finite number: one that
// is not refuses the whole file with a message naming what held it.
TEST(ChaReader, ValuesThatAreNotFiniteNumbersRefuseTheFile) {
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char *name;
        std::function<void(ChaFile &)> spoil;
        const wchar_t *what;
    };
    auto skinned = [](ChaFile &f) {
        ChaBone b;
        b.weights = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}};
        f.objects[0].bones.push_back(b);
        return &f.objects[0].bones[0];
    };
    const Case cases[] = {
        {"vertex x", [&](ChaFile &f) { f.objects[0].vertices[2].position.x = nan; }, L"vertex position"},
        {"vertex z", [&](ChaFile &f) { f.objects[0].vertices[3].position.z = -inf; }, L"vertex position"},
        {"normal", [&](ChaFile &f) { f.objects[0].vertices[1].normal.y = inf; }, L"vertex normal"},
        {"texture coordinate", [&](ChaFile &f) { f.objects[0].vertices[0].v = nan; }, L"texture coordinate"},
        {"bounds", [&](ChaFile &f) { f.objects[0].max.x = inf; }, L"object bounds"},
        {"placement", [&](ChaFile &f) { f.objects[0].placement[4] = nan; }, L"object placement"},
        {"camera",
         [&](ChaFile &f) {
             f.cameras.push_back({0.7f, {0, -1, 0}, {0, nan, 300}, {}});
         },
         L"camera"},
        {"light",
         [&](ChaFile &f) {
             f.lights.push_back({0, {}, {}, 0, inf, 0, 0});
         },
         L"light"},
        {"bone matrix", [&](ChaFile &f) { skinned(f)->inverseBind[5] = nan; }, L"bone matrix"},
        {"bone position", [&](ChaFile &f) { skinned(f)->bind.y = -inf; }, L"bone position"},
        {"bone weight", [&](ChaFile &f) { skinned(f)->weights[2].second = nan; }, L"bone weight"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChaFile f = OneQuad();
        c.spoil(f);
        const std::vector<uint8_t> bytes = WriteCha(f);
        ModelFileReader reader;
        reader.Attach(bytes.data(), bytes.size());
        CSR_MeshData mesh;
        EXPECT_EQ(ReadChaContents(&mesh, &reader), 0);
        EXPECT_EQ(reader.Error, std::wstring(L"a value that is not a finite number (") + c.what + L")");
    }
    // The same files with finite values read.
    ChaFile f = OneQuad();
    skinned(f);
    f.cameras.push_back({});
    f.lights.push_back({});
    CSR_MeshData mesh;
    EXPECT_EQ(ReadCha(mesh, WriteCha(f)), 1);
}

// A group's bounds are those of its corners walked in face order, signed zeros included: of two
// equal values (0 and -0) the first one seen stays. Corners past the positions are skipped.
TEST(ChaReader, GroupBoundsFollowTheCornersInOrder) {
    MostlyZeros r{12345};
    auto next = [&] { return r.Next(); };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CSR_MeshData mesh;
        auto object = std::make_unique<CSR_MeshObject>();
        const size_t vertices = 1 + next() % 9;
        for (size_t v = 0; v < vertices; ++v) {
            const float x = r.Pick(), y = r.Pick(), z = r.Pick();
            object->Positions.emplace_back(x, y, z);
        }
        auto group = std::make_unique<CSR_FaceGroup>();
        group->BoundsMin = group->BoundsMax = D3DXVECTOR3(9.0f, 9.0f, 9.0f);
        const size_t faces = next() % 6;
        for (size_t f = 0; f < faces; ++f) {
            MeshFace face{};
            for (WORD &c : face.Corners)
                c = static_cast<WORD>(next() % (vertices + 2)); // now and then past the positions
            group->Faces.push_back(face);
        }
        object->FaceGroups.push_back(std::move(*group));
        mesh.Objects.push_back(std::move(object));
        ComputeGroupBounds(&mesh, 0);
        ExpectBoundsInOrder(*mesh.Objects[0]);
    }
}

namespace {

// Gives `o` from 17 to 96 vertices at positions that are mostly zeros, and from one to three
// groups: dense ones that name every position or leave some out, and sparse ones.
void TiedGroups(ChaObject &o, MostlyZeros &r) {
    auto next = [&] { return r.Next(); };
    const size_t vertices = 17 + next() % 80;
    o.vertices.clear();
    for (size_t v = 0; v < vertices; ++v) {
        ChaVertex vertex;
        vertex.position.x = r.Pick(), vertex.position.y = r.Pick(), vertex.position.z = r.Pick();
        o.vertices.push_back(vertex);
    }
    o.subGroups = true;
    o.groups.clear();
    for (int g = 0, groups = 1 + static_cast<int>(next() % 3); g < groups; ++g) {
        ChaGroup group{g, {}};
        const size_t faces = next() % 2 ? vertices + next() % vertices : next() % (vertices / 2);
        const bool every = next() % 2;
        for (size_t k = 0; k < faces; ++k) {
            Face face;
            for (size_t c = 0; c < 3; ++c)
                face[c] = static_cast<uint16_t>(every ? (3 * k + c) % vertices : next() % vertices);
            group.faces.push_back(face);
        }
        o.groups.push_back(group);
    }
}

// The file written and read gives its object's groups the bounds of their corners in order.
void ExpectReadBoundsInOrder(const ChaFile &f) {
    CSR_MeshData mesh;
    ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
    ExpectBoundsInOrder(*mesh.Objects[0]);
}

} // namespace

// The same for the bounds the reader gives groups of larger objects: dense groups that name
// every position or leave some out, and sparse ones, over positions that are mostly zeros.
TEST(ChaReader, ReadGroupBoundsFollowTheCornersInOrder) {
    MostlyZeros r{777};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        ChaFile f = OneQuad();
        ChaObject &o = f.objects[0];
        o.centre = {}; // the positions stay as written
        TiedGroups(o, r);
        CSR_MeshData mesh;
        ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
        ExpectBoundsInOrder(*mesh.Objects[0]);
        // Computed again from the faces alone.
        for (auto &group : mesh.Objects[0]->FaceGroups.Edit())
            group.BoundsMin = group.BoundsMax = D3DXVECTOR3(9.0f, 9.0f, 9.0f);
        ComputeGroupBounds(&mesh, 0);
        ExpectBoundsInOrder(*mesh.Objects[0]);
    }
}

// The same for objects of several runs of vertices whose one group names every vertex, the
// bounds held by many of them: positions mostly zeros, re-centred or kept as written.
TEST(ChaReader, ReadBoundsOfLargeTiedObjectsFollowTheCornersInOrder) {
    MostlyZeros r{99};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ChaFile f = OneQuad();
        ChaObject &o = f.objects[0];
        o.centre = round % 2 ? Vec3{r.Pick(), r.Pick(), r.Pick()} : Vec3{};
        const size_t vertices = 1100 + r.Next() % 600;
        o.vertices.clear();
        for (size_t v = 0; v < vertices; ++v) {
            ChaVertex vertex;
            vertex.position = {r.Pick(), r.Pick(), r.Pick()};
            o.vertices.push_back(vertex);
        }
        // The faces name the vertices in about the order they are listed, or the other way
        // round, so that the vertices holding the bounds are named far from where their index
        // would have them.
        o.groups[0].faces.clear();
        for (size_t k = 0; k < vertices; ++k)
            o.groups[0].faces.push_back({static_cast<uint16_t>(round % 4 < 2 ? k : vertices - 1 - k),
                                         static_cast<uint16_t>(r.Next() % vertices),
                                         static_cast<uint16_t>(r.Next() % vertices)});
        ExpectReadBoundsInOrder(f);
    }
}

// The same for objects re-centred as they are read, unskinned or with a skin that keeps them
// as written: the centre is one of the coordinates the positions take, so that re-centring
// makes new zeros and ties.
TEST(ChaReader, ReadGroupBoundsOfRecentredObjectsFollowTheCornersInOrder) {
    MostlyZeros r{4242};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        ChaFile f = OneQuad();
        ChaObject &o = f.objects[0];
        o.centre = {r.Pick(), r.Pick(), r.Pick()};
        if (round % 4 == 0)
            o.bones.push_back({});
        TiedGroups(o, r);
        ExpectReadBoundsInOrder(f);
    }
}

namespace {

// An object of many vertices, faces and weights, each with its own values: 1,300 vertices named
// three at a time by 1,400 faces, which name every one, and one bone of 1,400 weights.
ChaObject LargeObject(uint8_t hasUV, uint8_t hasUV2) {
    ChaObject o;
    o.hasUV = hasUV;
    o.hasUV2 = hasUV2;
    constexpr uint32_t kVertices = 1300, kFaces = 1400;
    for (uint32_t v = 0; v < kVertices; ++v) {
        const float f = static_cast<float>(v);
        o.vertices.push_back({{f, 0.5f * f + 1, -f}, {0.25f * f, 1, 2 - f}, f / 1000, f / 3, -f / 7, f * 3});
    }
    for (uint32_t k = 0; k < kFaces; ++k)
        o.groups[0].faces.push_back({static_cast<uint16_t>(k % kVertices),
                                     static_cast<uint16_t>((k + 1) % kVertices),
                                     static_cast<uint16_t>((3 * k + 2) % kVertices)});
    ChaBone bone;
    for (uint32_t w = 0; w < kFaces; ++w)
        bone.weights.push_back({(7 * w) % kVertices, 0.001f * static_cast<float>(w)});
    o.bones.push_back(bone);
    return o;
}

} // namespace

// Objects of every vertex count up to and around the blocks of records the reader takes at a
// time read every record as written, in each vertex layout, with their bounds.
TEST(ChaReader, VertexCountsAroundTheBlocksReadEveryRecord) {
    const uint8_t layouts[][2] = {{0, 0}, {1, 0}, {1, 1}};
    std::vector<uint32_t> counts;
    for (uint32_t n = 1; n <= 9; ++n)
        counts.push_back(n);
    for (uint32_t n : {63u, 64u, 65u, 66u, 67u, 130u, 511u, 513u, 515u})
        counts.push_back(n);
    for (const auto &layout : layouts)
        for (uint32_t n : counts) {
            SCOPED_TRACE(testing::Message() << "UV " << int(layout[0]) << " UV2 " << int(layout[1]) << " vertices "
                                            << n);
            ChaFile f;
            ChaObject &o = f.objects.emplace_back();
            o.hasUV = layout[0];
            o.hasUV2 = layout[1];
            for (uint32_t v = 0; v < n; ++v) {
                // Values that differ in every field, and bounds held by vertices in the middle.
                const float x = static_cast<float>((v * 37) % 101) - 50;
                o.vertices.push_back({{x, 0.5f * x + 1, -x * x}, {0.25f * x, 1 + x, 2 - x}, x / 1000, x / 3, -x / 7,
                                      x * 3});
            }
            // As many faces as vertices, naming every vertex: the group's bounds are taken from
            // the bounds of the runs the vertices were read in.
            for (uint32_t k = 0; k < n; ++k)
                o.groups[0].faces.push_back({static_cast<uint16_t>(k), static_cast<uint16_t>((k + 1) % n),
                                             static_cast<uint16_t>((7 * k + 3) % n)});
            ChaBone bone;
            bone.weights.push_back({n - 1, 1.0f});
            o.bones.push_back(bone);
            CSR_MeshData mesh;
            ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
            const CSR_MeshObject &m = *mesh.Objects[0];
            ASSERT_EQ(m.Positions.size(), n);
            ASSERT_EQ(m.UVs2.size(), layout[1] ? n : 0u);
            const bool uv = layout[0] == 1;
            for (uint32_t v = 0; v < n; ++v) {
                const ChaVertex &w = o.vertices[v];
                ASSERT_EQ(m.Positions[v], D3DXVECTOR3(w.position.x, w.position.y, w.position.z)) << v;
                ASSERT_EQ(m.Normals[v], D3DXVECTOR3(w.normal.x, w.normal.y, w.normal.z)) << v;
                ASSERT_EQ(m.UVs[v], uv ? D3DXVECTOR2(w.u, w.v) : D3DXVECTOR2(0, 0)) << v;
                if (layout[1]) {
                    ASSERT_EQ(m.UVs2[v], uv ? D3DXVECTOR2(w.u2, w.v2) : D3DXVECTOR2(0, 0)) << v;
                }
            }
            ExpectBoundsInOrder(m);
        }
}

// Objects larger than the runs the reader takes at a time read every record as written, in each
// vertex layout, and refuse a file for one bad value wherever in its block it stands.
TEST(ChaReader, LargeObjectsReadEveryRecordAndRefuseABadOneAnywhere) {
    const uint8_t layouts[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &layout : layouts) {
        SCOPED_TRACE(testing::Message() << "UV " << int(layout[0]) << " UV2 " << int(layout[1]));
        ChaFile f;
        f.objects.push_back(LargeObject(layout[0], layout[1]));
        const ChaObject &in = f.objects[0];
        CSR_MeshData mesh;
        ASSERT_EQ(ReadCha(mesh, WriteCha(f)), 1);
        const CSR_MeshObject &o = *mesh.Objects[0];
        ASSERT_EQ(o.Positions.size(), in.vertices.size());
        ASSERT_EQ(o.Normals.size(), in.vertices.size());
        ASSERT_EQ(o.UVs.size(), in.vertices.size());
        ASSERT_EQ(o.UVs2.size(), layout[1] ? in.vertices.size() : 0u);
        for (size_t v = 0; v < in.vertices.size(); ++v) {
            const ChaVertex &w = in.vertices[v];
            const bool uv = layout[0] == 1, uv2 = uv && layout[1];
            ASSERT_EQ(o.Positions[v], D3DXVECTOR3(w.position.x, w.position.y, w.position.z)) << v;
            ASSERT_EQ(o.Normals[v], D3DXVECTOR3(w.normal.x, w.normal.y, w.normal.z)) << v;
            ASSERT_EQ(o.UVs[v].x, uv ? w.u : 0.0f) << v;
            ASSERT_EQ(o.UVs[v].y, uv ? w.v : 0.0f) << v;
            if (layout[1]) {
                ASSERT_EQ(o.UVs2[v].x, uv2 ? w.u2 : 0.0f) << v;
                ASSERT_EQ(o.UVs2[v].y, uv2 ? w.v2 : 0.0f) << v;
            }
        }
        const SharedArray<MeshFace> &faces = o.FaceGroups[0].Faces;
        ASSERT_EQ(faces.size(), in.groups[0].faces.size());
        for (size_t k = 0; k < faces.size(); ++k) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(faces[k].Corners[c], in.groups[0].faces[k][c]) << k;
        }
        ASSERT_TRUE(o.FaceGroups[0].FaceNormals.empty());
        const std::span<const SkinWeight> weights = o.SkinBones.WeightsOf(o.SkinBones[0]);
        ASSERT_EQ(weights.size(), in.bones[0].weights.size() + 1);
        for (size_t w = 0; w < in.bones[0].weights.size(); ++w) {
            ASSERT_EQ(weights[w].Vertex, in.bones[0].weights[w].first) << w;
            ASSERT_EQ(weights[w].Weight, in.bones[0].weights[w].second) << w;
        }
        EXPECT_EQ(weights.back().Vertex, 0u);
        EXPECT_EQ(weights.back().Weight, 0.0f);
        ExpectBoundsInOrder(o);
    }

    const float nan = NAN, inf = INFINITY;
    const uint16_t past = 1300; // one past the last vertex
    struct Case {
        const char *name;
        std::function<void(ChaObject &)> spoil;
        const wchar_t *what; // null: refused without a message
    };
    const Case cases[] = {
        {"first position", [&](ChaObject &o) { o.vertices[0].position.x = nan; }, L"vertex position"},
        {"position in a later run", [&](ChaObject &o) { o.vertices[777].position.z = inf; },
         L"vertex position"},
        {"last normal", [&](ChaObject &o) { o.vertices[1299].normal.z = -inf; }, L"vertex normal"},
        {"normal past a run", [&](ChaObject &o) { o.vertices[512].normal.x = nan; }, L"vertex normal"},
        {"last second UV", [&](ChaObject &o) { o.vertices[1299].v2 = nan; }, L"texture coordinate"},
        {"first UV of a run", [&](ChaObject &o) { o.vertices[1024].u = inf; }, L"texture coordinate"},
        {"normal of a third record", [&](ChaObject &o) { o.vertices[642].normal.y = nan; }, L"vertex normal"},
        {"second UV of a third record", [&](ChaObject &o) { o.vertices[1030].u2 = -inf; },
         L"texture coordinate"},
        {"first corner", [&](ChaObject &o) { o.groups[0].faces[0][0] = past; }, nullptr},
        {"corner in a later run", [&](ChaObject &o) { o.groups[0].faces[1050][2] = past; }, nullptr},
        {"corner of the face after", [&](ChaObject &o) { o.groups[0].faces[1051][1] = past; }, nullptr},
        {"last corner", [&](ChaObject &o) { o.groups[0].faces.back()[2] = 0xFFFF; }, nullptr},
        {"weight vertex in a later run", [&](ChaObject &o) { o.bones[0].weights[600].first = past; },
         nullptr},
        {"last weight vertex", [&](ChaObject &o) { o.bones[0].weights.back().first = 0x80000000u; }, nullptr},
        {"weight at a run's end", [&](ChaObject &o) { o.bones[0].weights[511].second = nan; },
         L"bone weight"},
        {"last weight", [&](ChaObject &o) { o.bones[0].weights.back().second = -inf; }, L"bone weight"},
    };
    // Weights are tested four at a time: a bad one in each place of a four.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (size_t w : {601, 602, 603}) {
        all.push_back({"weight vertex", [w](ChaObject &o) { o.bones[0].weights[w].first = 1300; }, nullptr});
        all.push_back(
            {"weight", [w](ChaObject &o) { o.bones[0].weights[w + 4].second = NAN; }, L"bone weight"});
    }
    for (const Case &c : all) {
        SCOPED_TRACE(c.name);
        ChaFile f;
        f.objects.push_back(LargeObject(1, 1));
        c.spoil(f.objects[0]);
        const std::vector<uint8_t> bytes = WriteCha(f);
        ModelFileReader reader;
        reader.Attach(bytes.data(), bytes.size());
        CSR_MeshData mesh;
        EXPECT_EQ(ReadChaContents(&mesh, &reader), 0);
        EXPECT_EQ(reader.Error, c.what
                                    ? std::wstring(L"a value that is not a finite number (") + c.what + L")"
                                    : std::wstring());
    }
}
