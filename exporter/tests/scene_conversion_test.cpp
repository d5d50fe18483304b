/*
 * Checks the conversions from host scene data to engine data: axes, times, camera up vectors,
 * split vertices, bones, skin weights and the tests that pick nodes. Most cases build a tiny
 * scene, run one conversion and compare it with numbers worked out by hand or with a second route
 * to the same result. Mesh data goes from a render copy through the split count to the vertex
 * table and its split lists, which then say which extra vertices need a source vertex's weights.
 * Bone records are filled by index, and that index is the bone's place in a pre-order walk from
 * the root. The frame rate outlives a test, so a test that changes it must set it back.
 */
#include "SceneConversion.h"
#include "test_support.h"

#include <cmath>

using namespace testing_support;
using sc::maxsdk::Scene;

namespace {

// Builds the rotation through a quaternion of half the angle, in radians. The axis may have any
// length other than zero: it is normalized first, since the quaternion has to be of unit length to
// be a pure rotation.
Matrix3 RotationMatrix(const Point3 &axis, float angle) {
    Point3 a = axis.Normalize();
    float s = std::sin(angle / 2);
    Quat q(a.x * s, a.y * s, a.z * s, std::cos(angle / 2));
    Matrix3 m;
    q.MakeMatrix(m);
    return m;
}

void ExpectQuatNear(Quat a, Quat b) {
    // A quaternion and its negative are the same rotation. When the dot product is negative the
    // two lie on opposite sides, so one is negated before the components are compared.
    if (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0)
        b = Quat(-b.x, -b.y, -b.z, -b.w);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_NEAR(a.w, b.w, 1e-5f);
}

} // namespace

TEST(AxisConversion, PointBecomesXMinusZMinusY) {
    Point3 p(1, 2, 3);
    ConvertPoint(p);
    EXPECT_EQ(p, Point3(1, -3, -2));
    // The point conversion swaps two axes and negates both, which makes it a reflection and turns
    // the sense of rotations round. The vector part is therefore converted like a point and then
    // negated: (x, y, z) becomes (x, -z, -y) and then (-x, z, y), with w kept.
    Quat q(0.1f, 0.2f, 0.3f, 0.9f);
    ConvertQuat(q);
    EXPECT_EQ(q, Quat(-0.1f, 0.3f, 0.2f, 0.9f));
}

TEST(AxisConversion, MatrixEqualsPointConversionOnBothSides) {
    // Converting a transformed point equals transforming the converted point by the converted
    // matrix, translation included.
    Matrix3 m = RotationMatrix(Point3(1, 2, 0.5f), 0.7f) * TransMatrix(Point3(4, -5, 6));
    Matrix3 c = m;
    ConvertMatrix(c);
    // The origin tests the translation alone, the unit x vector adds one row of the rotation, and
    // the middle point mixes all three rows.
    for (const Point3 &p : {Point3(1, 0, 0), Point3(0.3f, -2, 7), Point3(0, 0, 0)}) {
        Point3 expected = p * m;
        ConvertPoint(expected);
        Point3 q = p;
        ConvertPoint(q);
        Point3 got = q * c;
        EXPECT_NEAR(got.x, expected.x, 1e-5f);
        EXPECT_NEAR(got.y, expected.y, 1e-5f);
        EXPECT_NEAR(got.z, expected.z, 1e-5f);
    }
}

TEST(AxisConversion, QuaternionConversionMatchesMatrixConversion) {
    for (const auto &[axis, angle] : std::vector<std::pair<Point3, float>>{{Point3(1, 0, 0), 0.5f},
                                                                           {Point3(0, 1, 0), 1.2f},
                                                                           {Point3(0, 0, 1), -2.0f},
                                                                           {Point3(1, -2, 3), 2.9f}}) {
        // Two routes from one rotation must meet: matrix to quaternion and then converted, or
        // matrix converted and then to quaternion. Bone keys hold quaternions and bind poses hold
        // matrices, so a difference here would turn the animation away from the skin.
        Matrix3 m = RotationMatrix(axis, angle);
        Quat q(m);
        ConvertQuat(q);
        Matrix3 c = m;
        ConvertMatrix(c);
        // Taking a quaternion from a matrix may give either sign, so the comparison has to be the
        // one that ignores it.
        ExpectQuatNear(q, Quat(c));
    }
}

TEST(AxisConversion, EngineMatrixIsRowMajorWithTranslationLast) {
    Matrix3 m = TransMatrix(Point3(1, 2, 3));
    float out[16];
    MatrixToEngine4x4(m, out);
    // The identity rotation survives the conversion, which leaves the translation as the part that
    // changes: (1, 2, 3) becomes (1, -3, -2) in elements 12 to 14.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -3, -2, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(TimeBase, TicksAndMilliseconds) {
    struct Case {
        TimeValue ticks;
        uint32_t ms;
    };
    // There are 4800 ticks in a second and fractions are cut off, not rounded: 160 ticks are 33.3
    // ms and give 33, while 4799 ticks are 999.8 ms and give 999.
    for (const Case &c :
         {Case{0, 0}, Case{4800, 1000}, Case{160, 33}, Case{24, 5}, Case{4799, 999}, Case{48000, 10000}})
        EXPECT_EQ(MsFromTicks(c.ticks), c.ms) << c.ticks;
    EXPECT_EQ(TicksFromMs(1000), 4800);
    // 33 ms are 158.4 ticks, cut to 158. The way back gives 32 ms, since 158 ticks are 32.9 ms, so
    // a time should not be passed back and forth between the units.
    EXPECT_EQ(TicksFromMs(33), 158);
    EXPECT_EQ(TicksFromMs(1023), 4910);
    SetFrameRate(30);
    EXPECT_EQ(SamplePeriod(), 33u);
    SetFrameRate(25);
    EXPECT_EQ(SamplePeriod(), 40u);
    // A whole-number division of 1000 by 2000 would give a period of 0, and sampling by such a
    // step would never advance.
    SetFrameRate(2000); // more frames than milliseconds: the period stays at least 1 ms
    EXPECT_EQ(SamplePeriod(), 1u);
    // The rate is shared by the whole program, so it goes back to the value the other tests set.
    SetFrameRate(30);
}

TEST(CameraUp, LooksAlongEngineYGetZElseMinusY) {
    struct Case {
        Point3 pos, target, up;
    };
    // The usual up vector is -Y, the engine form of the host's +Z. It can't serve a camera looking
    // straight along Y, as it would be parallel to the view, so Z is used there with a sign that
    // follows the direction of view. An offset of 0.1 in 5 is already enough to return to -Y, and
    // a camera placed on its own target gets -Y as well.
    for (const Case &c : {Case{Point3(0, 5, 0), Point3(0, 0, 0), Point3(0, 0, 1)},
                          Case{Point3(0, -5, 0), Point3(0, 0, 0), Point3(0, 0, -1)},
                          Case{Point3(0, 5, 0.1f), Point3(0, 0, 0), Point3(0, -1, 0)},
                          Case{Point3(3, 0, 0), Point3(0, 0, 0), Point3(0, -1, 0)},
                          Case{Point3(0, 0, 3), Point3(0, 0, 0), Point3(0, -1, 0)},
                          Case{Point3(1, 1, 1), Point3(1, 1, 1), Point3(0, -1, 0)}})
        EXPECT_EQ(CameraUpVector(c.pos, c.target), c.up);
}

TEST(Mirroring, NegativeScaleIsMirrored) {
    EXPECT_FALSE(IsMirrored(Matrix3()));
    EXPECT_TRUE(IsMirrored(ScaleMatrix(Point3(-1, 1, 1))));
    // Two negative factors multiply to a positive one: this is half a turn about z, and faces keep
    // their winding. A single negative factor is a true mirror.
    EXPECT_FALSE(IsMirrored(ScaleMatrix(Point3(-1, -1, 1))));
}

TEST(VertexSplit, WithoutTextureVerticesNothingIsSplit) {
    Scene scene;
    INode *node = AddMeshNode(scene, "M", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}});
    Mesh mesh;
    ASSERT_TRUE(GetRenderMeshCopy(node, mesh));
    // The vertex table takes its normals from the mesh, so they are built before the table is.
    mesh.buildNormals();
    EXPECT_EQ(CountSplitVertices(mesh), 3u);
    std::vector<ExportVertex> v;
    std::vector<SplitVertexList> lists;
    std::vector<FaceCorners> faces;
    // The count from CountSplitVertices is passed on as the size of the table, so both calls must
    // see the same mesh.
    BuildVertexTable(mesh, TransMatrix(Point3(10, 0, 0)), 3, v, lists, faces);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(lists.empty());
    EXPECT_FLOAT_EQ(v[1].x, 11.0f); // transformed by the object transform
    // The face normal (0, 0, 1) in engine axes is (0, -1, 0); normals ignore the transform.
    EXPECT_FLOAT_EQ(v[0].ny, -1.0f);
    EXPECT_FLOAT_EQ(v[0].nz, 0.0f);
    EXPECT_EQ(faces[0], (FaceCorners{0, 1, 2}));
}

TEST(VertexSplit, VertexWithThreeTextureVerticesGetsTwoCopies) {
    // Vertex 0 is shared by three faces, each with its own texture vertex at that corner.
    Scene scene;
    std::vector<Point3> verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(-1, 0, 0)};
    std::vector<Point3> tverts = {Point3(0.1f, 0.25f, 0), Point3(0.2f, 0.5f, 0), Point3(0.3f, 0.75f, 0),
                                  Point3(1, 1, 0),        Point3(0, 1, 0),       Point3(1, 0, 0)};
    // By corner, vertex 0 is paired with texture vertices 0, 1 and 2, vertex 1 with 3 both times,
    // vertex 2 with 4 and vertex 3 with 5. Six different pairs make six output vertices.
    INode *node = AddMeshNode(scene, "M", verts, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}}, tverts,
                              {{0, 3, 4}, {1, 4, 5}, {2, 5, 3}});
    Mesh mesh;
    ASSERT_TRUE(GetRenderMeshCopy(node, mesh));
    // Vertices 1, 2 and 3 keep one texture vertex each: 4 + 2.
    uint32_t n = CountSplitVertices(mesh);
    EXPECT_EQ(n, 6u);
    std::vector<ExportVertex> v;
    std::vector<SplitVertexList> lists;
    std::vector<FaceCorners> faces;
    BuildVertexTable(mesh, Matrix3(), n, v, lists, faces);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(lists.size(), 6u);
    // The three faces point at three different output vertices for source vertex 0.
    uint32_t a = faces[0][0], b = faces[1][0], c = faces[2][0];
    // The first texture vertex met keeps the source vertex's own index; the other two get vertices
    // of their own.
    EXPECT_EQ(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    for (uint32_t out : {a, b, c}) {
        EXPECT_FLOAT_EQ(v[out].x, 0.0f);
        EXPECT_FLOAT_EQ(v[out].y, 0.0f);
    }
    // u kept, v negated, each copy with its own texture vertex.
    EXPECT_FLOAT_EQ(v[a].u, 0.1f);
    // The engine's v is the negative of the host's, so 0.25 becomes -0.25, not 0.75.
    EXPECT_FLOAT_EQ(v[a].v, -0.25f);
    EXPECT_FLOAT_EQ(v[b].v, -0.5f);
    EXPECT_FLOAT_EQ(v[c].v, -0.75f);

    std::vector<std::vector<uint32_t>> copies;
    // Turns the lists round: for each of the 4 source vertices, the extra output vertices made
    // from it. The one that kept the source index is not among them, so vertex 0 has two entries
    // for its three outputs and vertex 1 has none.
    MapSplitCopies(4, lists, copies);
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[0].size(), 2u);
    EXPECT_TRUE(copies[1].empty());
    // Faces keep pointing at the shared output vertices of 1, 2 and 3.
    EXPECT_EQ(faces[0][1], 1u);
    EXPECT_EQ(faces[2][2], 1u);
}

// The lists alone are those of the whole split, on a mesh whose vertices take one, two or
// three texture vertices and whose corners repeat a pair, and empty without texture vertices.
TEST(VertexSplit, ListsAloneAreThoseOfTheWholeSplit) {
    Scene scene;
    std::vector<Point3> verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(-1, 0, 0),
                                 Point3(0, -1, 0)};
    std::vector<Point3> tverts = {Point3(0.1f, 0.25f, 0), Point3(0.2f, 0.5f, 0), Point3(0.3f, 0.75f, 0),
                                  Point3(1, 1, 0),        Point3(0, 1, 0),       Point3(1, 0, 0),
                                  Point3(0.5f, 0.5f, 0)};
    const std::vector<std::array<DWORD, 3>> corners = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {4, 1, 3}, {4, 3, 2}};
    // Vertex 4 meets texture vertex 6 in two faces, and that repeated pair must not make another
    // copy. The outputs are the 5 source vertices and two extra ones for vertex 0, 7 in all.
    INode *textured = AddMeshNode(scene, "T", verts, corners, tverts,
                                  {{0, 3, 4}, {1, 4, 5}, {2, 5, 3}, {6, 3, 5}, {6, 5, 4}});
    INode *plain = AddMeshNode(scene, "P", verts, corners);
    for (INode *node : {textured, plain}) {
        SCOPED_TRACE(node->GetName());
        Mesh mesh;
        ASSERT_TRUE(GetRenderMeshCopy(node, mesh));
        std::vector<ExportVertex> v;
        // The second vector starts with a stale entry, so BuildSplitLists has to drop what it is
        // given. On the plain mesh nothing is split, and an entry left over would show as a
        // difference in size.
        std::vector<SplitVertexList> whole, alone = {SplitVertexList{}};
        std::vector<FaceCorners> faces;
        BuildVertexTable(mesh, Matrix3(), CountSplitVertices(mesh), v, whole, faces);
        BuildSplitLists(mesh, alone);
        ASSERT_EQ(alone.size(), whole.size());
        for (size_t t = 0; t < whole.size(); ++t) {
            EXPECT_EQ(alone[t].count, whole[t].count) << t;
            EXPECT_EQ(alone[t].source, whole[t].source) << t;
            EXPECT_EQ(alone[t].output, whole[t].output) << t;
        }
    }
}

TEST(Bones, OrderIsPreOrderAndSkipsNonBones) {
    Scene scene;
    INode *hips = AddBone(scene, "Hips", nullptr, Point3(0, 0, 1));
    INode *spine = AddBone(scene, "Spine", hips, Point3(0, 0, 1));
    INode *leg = AddBone(scene, "Leg", hips, Point3(1, 0, 0));
    INode *dummy = scene.CreateNode("Dummy", spine);
    dummy->SetObjectRef(scene.Make<DummyObject>());
    // Hand hangs below the dummy. The walk must go through a node that is no bone to reach it, yet
    // give that node no index.
    INode *hand = AddBone(scene, "Hand", dummy, Point3(0, 1, 0));
    INode *biped = scene.CreateNode("Biped", nullptr);
    biped->SetObjectRef(scene.Make<DummyObject>());
    INode *bipedChild = scene.CreateNode("BipedPelvis", nullptr);
    // The object is an ordinary target; what makes this node a bone is the class of its transform
    // controller, set on the next line.
    bipedChild->SetObjectRef(scene.Make<TargetObject>());
    bipedChild->SetTMController(scene.Make<Control>(BIPSLAVE_CONTROL_CLASS_ID));

    INode *root = scene.Root();
    EXPECT_EQ(CountBones(root), 5);
    // Only direct children count: Spine and Leg. Spine itself has 0, since its one child is the
    // dummy and Hand is a level further down.
    EXPECT_EQ(CountBoneChildren(hips), 2);
    EXPECT_EQ(CountBoneChildren(spine), 0);
    EXPECT_FALSE(IsBoneNode(biped)); // a dummy is no bone even with a biped controller
    EXPECT_TRUE(IsBoneNode(bipedChild));
    // Pre-order takes a whole branch before the next sibling, so Hand at 2 comes before Leg at 3.
    std::vector<INode *> expected = {hips, spine, hand, leg, bipedChild};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GetBoneByIndex(root, i), expected[i]) << i;
        EXPECT_EQ(GetBoneIndex(root, expected[i]), i);
    }
    // An index past the last bone gives null, and a node that is no bone gives -1, so callers must
    // test for both.
    EXPECT_EQ(GetBoneByIndex(root, 5), nullptr);
    EXPECT_EQ(GetBoneIndex(root, dummy), -1);

    // The records are sized beforehand, one for each of the 5 bones counted above, and are filled
    // by bone index. The -1 passed below stands for no parent.
    std::vector<BoneRecord> bones(5);
    BuildBoneHierarchy(root, root, -1, bones);
    EXPECT_EQ(bones[0].parent, -1);
    // Children are bone indexes, not positions among siblings: 1 is Spine and 3 is Leg, with
    // Hand's 2 between them.
    EXPECT_EQ(bones[0].children, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(bones[1].parent, 0);
    // A bone below a dummy that is no bone starts a hierarchy of its own.
    EXPECT_EQ(bones[2].parent, -1);
    EXPECT_FLOAT_EQ(bones[2].inverseBind[15], 1.0f); // its record is filled too
    EXPECT_TRUE(bones[1].children.empty());
    EXPECT_EQ(bones[3].parent, 0);
    // Inverse bind of Hips (at host (0, 0, 1)): engine translation (0, 1, 0).
    EXPECT_FLOAT_EQ(bones[0].inverseBind[13], 1.0f);
    EXPECT_FLOAT_EQ(bones[0].inverseBind[15], 1.0f);
}

TEST(Bones, KeysAreStampedByPeriodWithTheLastAtTheEnd) {
    Scene scene;
    INode *bone = AddBone(scene, "B", nullptr, Point3());
    // The x position equals the time in ticks, so each key's tx tells at which tick its pose was
    // taken.
    bone->SetLocalTMTrack([](TimeValue t) { return TransMatrix(Point3(static_cast<float>(t), 0, 0)); });
    std::vector<BoneRecord> bones(1);
    uint32_t k = SampleBoneKeys(scene.Root(), 0, 4800, 33, bones);
    // 1000 ms hold 30 whole periods of 33 ms, which gives keys at 0, 33 and so on to 990, 31 of
    // them. The one at the end makes 32.
    ASSERT_EQ(k, 32u);
    for (uint32_t i = 0; i < 31; ++i)
        EXPECT_EQ(bones[0].keys[i].time, i * 33);
    EXPECT_EQ(bones[0].keys[31].time, 1000u);
    // The last pose is taken at 1023 ms, past the end.
    EXPECT_FLOAT_EQ(bones[0].keys[31].tx, static_cast<float>(TicksFromMs(1023)));
    EXPECT_FLOAT_EQ(bones[0].keys[1].tx, static_cast<float>(TicksFromMs(33)));
    EXPECT_FLOAT_EQ(bones[0].keys[0].qw, 1.0f);
    // A range starting at 500 ms starts the keys there.
    std::vector<BoneRecord> later(1);
    // From 500 to 1000 ms there are 15 whole periods, so 16 keys up to 995 and one at 1000 make
    // 17. The stamps keep the scene's time and don't start again at 0.
    EXPECT_EQ(SampleBoneKeys(scene.Root(), TicksFromMs(500), 4800, 33, later), 17u);
    EXPECT_EQ(later[0].keys[0].time, 500u);
}

// The bind positions alone are those the sampling gives, and no keys are taken for them.
TEST(Bones, BindPositionsAloneMatchTheSampledOnes) {
    Scene scene;
    INode *hips = AddBone(scene, "Hips", nullptr, Point3(0, 0, 1));
    INode *spine = AddBone(scene, "Spine", hips, Point3(0.5f, 0.25f, 2));
    AddBone(scene, "Hand", spine, Point3(-1, 3, 0.125f));
    // Spine moves along x, from 0.5 at tick 0 to 5.3 at tick 4800, so a bind position taken at a
    // wrong time would differ from the expected 0.5.
    spine->SetLocalTMTrack(
        [](TimeValue t) { return TransMatrix(Point3(0.5f + 0.001f * static_cast<float>(t), 0.25f, 2)); });
    // There are three bones. Two records are too few for them and five are too many: both
    // functions must stay within the records given and leave the spare ones alike.
    for (size_t records : {3u, 2u, 5u}) {
        SCOPED_TRACE(records);
        std::vector<BoneRecord> sampled(records), alone(records);
        SampleBoneKeys(scene.Root(), 0, 4800, 33, sampled);
        SampleBindPositions(scene.Root(), alone);
        for (size_t b = 0; b < records; ++b) {
            EXPECT_TRUE(alone[b].keys.empty());
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(alone[b].bindPosition[axis], sampled[b].bindPosition[axis]) << b << " " << axis;
        }
    }
    std::vector<BoneRecord> bones(3);
    SampleBindPositions(scene.Root(), bones);
    // Spine at host (0.5, 0.25, 3) is (0.5, -3, -0.25) in engine axes.
    EXPECT_FLOAT_EQ(bones[1].bindPosition[0], 0.5f);
    EXPECT_FLOAT_EQ(bones[1].bindPosition[1], -3.0f);
    EXPECT_FLOAT_EQ(bones[1].bindPosition[2], -0.25f);
}

// A triangle skinned to the bones A and B (0 and 1) by `links`: vertex, bone, weight. The skin
// modifier made goes to `made` when given.
struct SkinLink {
    int vertex;
    int bone;
    float weight;
};
INode *SkinnedTriangle(Scene &scene, std::initializer_list<SkinLink> links,
                       sc::maxsdk::SkinModifier **made = nullptr) {
    INode *bones[2];
    bones[0] = AddBone(scene, "A", nullptr, Point3());
    // B is made a child of A, so the pre-order walk gives A index 0 and B index 1, the numbers the
    // links use.
    bones[1] = AddBone(scene, "B", bones[0], Point3(1, 0, 0));
    INode *node = AddMeshNode(scene, "M", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}});
    auto *skin = scene.Make<sc::maxsdk::SkinModifier>(node, 3);
    for (const SkinLink &link : links)
        skin->AddLink(link.vertex, bones[link.bone], link.weight);
    // The derived object wraps the mesh the node already has and carries the modifier. It must
    // then become the node's object, or a search starting from the node would not meet the skin.
    auto *derived = scene.Make<IDerivedObject>(node->GetObjectRef());
    derived->AddModifier(skin);
    node->SetObjectRef(derived);
    if (made)
        *made = skin;
    return node;
}

TEST(Skin, BlendedVertexWithOneBoneTwiceSumsItsWeights) {
    Scene scene;
    // Vertex 2 has no links.
    sc::maxsdk::SkinModifier *skin = nullptr;
    // Vertex 0 names A twice, 0.25 + 0.25, and B once with 0.5; vertex 1 hangs on B alone. A must
    // end with one pair and B with two.
    INode *node = SkinnedTriangle(scene, {{0, 0, 0.25f}, {0, 0, 0.25f}, {0, 1, 0.5f}, {1, 1, 1.0f}}, &skin);
    ASSERT_EQ(FindPhysiqueModifier(node), skin);

    std::vector<BoneRecord> bones(2);
    ReadSkinWeights(node, scene.Root(), bones);
    ASSERT_EQ(bones[0].weights.size(), 1u);
    EXPECT_EQ(bones[0].weights[0].vertex, 0u);
    EXPECT_FLOAT_EQ(bones[0].weights[0].weight, 0.5f);
    ASSERT_EQ(bones[1].weights.size(), 2u);
    EXPECT_FLOAT_EQ(bones[1].weights[1].weight, 1.0f); // rigid vertex
    EXPECT_EQ(bones[1].weightCount, 2);

    // The copies are given by hand, as the triangle has no texture vertices to split: outputs 5
    // and 7 repeat source vertex 0.
    std::vector<std::vector<uint32_t>> copies = {{5, 7}, {}, {}};
    SpreadWeightsToCopies(2, bones, copies);
    // A's single pair is repeated for each copy with its full weight, not a share of it, because a
    // copy lies at the same place and must move with its source. That makes 1 + 2 pairs, added
    // after the existing one.
    ASSERT_EQ(bones[0].weights.size(), 3u);
    EXPECT_EQ(bones[0].weights[1].vertex, 5u);
    EXPECT_EQ(bones[0].weights[2].vertex, 7u);
    EXPECT_FLOAT_EQ(bones[0].weights[2].weight, 0.5f);
    // The count is kept beside the list, so a function that adds pairs has to bring it up to date
    // too.
    EXPECT_EQ(bones[0].weightCount, 3);
}

// Later vertices naming one bone twice merge into their own pair, not an earlier vertex's; a list
// that already held pairs before the walk has its pair for the vertex found among them.
TEST(Skin, RepeatedBoneMergesIntoTheVertexsOwnPair) {
    Scene scene;
    // For vertex 1 a link to B stands between the two links to A, so the sum 0.125 + 0.375 has to
    // find A's pair again. The weights are exact binary fractions, which lets the sums be compared
    // for equality below.
    INode *node = SkinnedTriangle(scene, {{0, 0, 0.5f},
                                          {0, 1, 0.5f},
                                          {1, 0, 0.125f},
                                          {1, 1, 0.5f},
                                          {1, 0, 0.375f},
                                          {2, 1, 0.25f},
                                          {2, 0, 0.5f},
                                          {2, 1, 0.25f}});

    std::vector<BoneRecord> bones(2);
    ReadSkinWeights(node, scene.Root(), bones);
    auto pairs = [](const BoneRecord &bone) {
        std::vector<std::pair<uint32_t, float>> out;
        for (const BoneWeight &w : bone.weights)
            out.emplace_back(w.vertex, w.weight);
        return out;
    };
    using Pairs = std::vector<std::pair<uint32_t, float>>;
    EXPECT_EQ(pairs(bones[0]), (Pairs{{0, 0.5f}, {1, 0.5f}, {2, 0.5f}}));
    EXPECT_EQ(pairs(bones[1]), (Pairs{{0, 0.5f}, {1, 0.5f}, {2, 0.5f}}));

    // Read again into the same records: each vertex's weight is added to the pair it has.
    ReadSkinWeights(node, scene.Root(), bones);
    EXPECT_EQ(pairs(bones[0]), (Pairs{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}));
    EXPECT_EQ(pairs(bones[1]), (Pairs{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}));
    EXPECT_EQ(bones[1].weightCount, 3);
}

TEST(NodeTests, NullAndIncompleteNodesAnswerFalse) {
    Scene scene;
    INode *bare = scene.CreateNode("Bare");
    // The cast gives both entries one type, which the list needs. The bare node exists but has no
    // object, the second way a node can be incomplete.
    for (INode *n : {static_cast<INode *>(nullptr), bare}) {
        EXPECT_FALSE(IsTargetCamera(n));
        EXPECT_FALSE(IsExportableMesh(n));
        EXPECT_FALSE(IsLightNode(n));
        EXPECT_FALSE(IsBoneNode(n));
    }
    // A mesh without a material, or without vertices, is not exported.
    INode *noMat = AddMeshNode(scene, "NoMat", {Point3()}, {});
    // AddMeshNode always gives a material, so it is taken away here. The node keeps its one
    // vertex, which leaves the material as the sole reason for the refusal.
    noMat->SetMtl(nullptr);
    EXPECT_FALSE(IsExportableMesh(noMat));
    INode *empty = AddMeshNode(scene, "Empty", {}, {});
    EXPECT_FALSE(IsExportableMesh(empty));
    // A camera needs a target; a directional light is not exported.
    INode *cam = scene.CreateNode("Cam");
    cam->SetObjectRef(scene.Make<SimpleCamera>());
    EXPECT_FALSE(IsTargetCamera(cam));
    // Any node will do as the target, even this one without an object.
    cam->SetTarget(bare);
    EXPECT_TRUE(IsTargetCamera(cam));
    INode *sun = scene.CreateNode("Sun");
    auto *light = scene.Make<SimpleLight>();
    light->state.type = DIRECT_LGT;
    sun->SetObjectRef(light);
    EXPECT_FALSE(IsLightNode(sun));
    // The same node is accepted once its light is a spot, so the refusal before came from the type
    // alone.
    light->state.type = SPOT_LGT;
    EXPECT_TRUE(IsLightNode(sun));
}
