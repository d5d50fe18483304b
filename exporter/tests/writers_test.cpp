// Byte-level tests of the four writers on tiny scenes built in the host directly.
#include "SceneConversion.h"
#include "test_support.h"

#include <bit>
#include <cmath>
#include <functional>

using namespace testing_support;
using sc::maxsdk::Scene;

namespace {

// These tests build a tiny scene in memory, run one writer of Rigwriter over it, and check the
// file that comes out. The flow repeats: the helpers create nodes, the test selects those it wants
// exported, Run writes and reads back a file, and ParseCha, ParseAni or a ByteReader takes the
// bytes apart. Creating a node does not select it, so a forgotten Select changes what is exported.
// The expected points rest on one axis change: host (x, y, z) becomes engine (x, -z, -y).
// GoogleTest makes a new fixture for each test, so scene and folder are not shared between tests.
class Writers : public ::testing::Test {
protected:
    // The host counts 4800 ticks to a second, so this range is exactly one second and a frame at
    // rate 30 is 160 ticks. The sample counts below depend on both values: frames 0 to 30 make 31
    // samples, spaced 1000 / 30 = 33 whole milliseconds apart.
    void SetUp() override {
        SetFrameRate(30);
        scene.SetAnimRange(Interval(0, 4800));
    }
    // The member pointer chooses the writer, so one helper serves all file kinds. A failed write
    // is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; the
    // test then goes on with whatever could be read. Exports that should fail therefore need
    // another route.
    std::vector<uint8_t> Run(const std::string &name, bool (Rigwriter::*fn)()) {
        std::string path = dir.File(name);
        EXPECT_TRUE(RunWriter(scene, path, [&](Rigwriter &w) { return (w.*fn)(); }));
        return ReadFile(path);
    }
    // Without uv both texture lists stay empty, which is what makes the mesh one without texture
    // coordinates. The three corners differ in x and y but share z 3, so in engine axes the
    // triangle lies flat at y -3.
    INode *Triangle(const std::string &name, bool uv = false) {
        std::vector<Point3> tv;
        std::vector<std::array<DWORD, 3>> tf;
        if (uv) {
            // Only the first corner has a fractional v, so that a change of sign on export shows:
            // 0.25 must come out as -0.25.
            tv = {Point3(0, 0.25f, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
            tf = {{0, 1, 2}};
        }
        return AddMeshNode(scene, name, {Point3(1, 2, 3), Point3(2, 2, 3), Point3(1, 3, 3)}, {{0, 1, 2}}, tv,
                           tf);
    }
    // The target is a node of its own, tied to the camera by SetTarget. Only the camera is
    // returned and selected by the tests, so messages that count the selection speak of one camera
    // and leave the target out.
    INode *TargetCamera(const std::string &name, const Point3 &pos, const Point3 &target) {
        INode *cam = scene.CreateNode(name);
        auto *obj = scene.Make<SimpleCamera>();
        obj->fov = 0.8f;
        cam->SetObjectRef(obj);
        cam->SetLocalTM(TransMatrix(pos));
        INode *t = scene.CreateNode(name + ".Target");
        t->SetObjectRef(scene.Make<TargetObject>());
        t->SetLocalTM(TransMatrix(target));
        cam->SetTarget(t);
        return cam;
    }
    TempDir dir;
    Scene scene;
};

} // namespace

TEST_F(Writers, HeaderIsLengthPrefixedTextWithVersion) {
    scene.Select(Triangle("T"));
    std::vector<uint8_t> bytes = Run("h.cha", &Rigwriter::ExportCha);
    ASSERT_GE(bytes.size(), 32u);
    // The length is a 32-bit little-endian number: 28 characters follow, so the header takes 32
    // bytes. Other tests use that total to recognise a file that holds nothing but its header.
    EXPECT_EQ(bytes[0], 28);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 32), "KERV CHA File Ver : 0.200000");
    for (auto [name, fn, text] :
         {std::tuple{"h.ani", &Rigwriter::ExportAni, "KERV ANI File Ver : 0.200000"},
          std::tuple{"h.obj", &Rigwriter::ExportObj, "KERV OBJ File Ver : 0.200000"}}) {
        ByteReader r(Run(name, fn));
        EXPECT_EQ(r.Str(), text);
    }
}

// The meshes of a scene without bones keep their places among each other: all are written around
// the middle of them all, which the engine puts at the item's place.
TEST_F(Writers, MeshesWithoutBonesShareOneMiddle) {
    INode *a = Triangle("A");
    a->SetLocalTM(TransMatrix(Point3(10, 0, 0)));
    INode *b = Triangle("B");
    b->SetLocalTM(TransMatrix(Point3(-20, 0, 4)));
    scene.Select(a);
    scene.Select(b);
    ChaFile f = ParseCha(Run("two.cha", &Rigwriter::ExportCha));
    ASSERT_EQ(f.meshes.size(), 2u);
    // Host x -19..12, y 2..3, z 3..7: engine x -19..12, y -7..-3, z -3..-2.
    const Point3 middle(-3.5f, -5, -2.5f);
    for (const ChaMesh &m : f.meshes) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.centre, middle);
        EXPECT_EQ(m.position, middle);
    }
    // Each keeps its own vertices and bounds.
    EXPECT_EQ(f.meshes[0].min, Point3(11, -3, -3));
    // Only centre and position are shared. The bounds stay per mesh: B's corners have host x -19
    // to -18, y 2 to 3 and z 7, so its largest engine point is (-18, -7, -2).
    EXPECT_EQ(f.meshes[1].max, Point3(-18, -7, -2));
}

TEST_F(Writers, MeshRecordInEngineAxesWithoutUV) {
    INode *node = Triangle("Tri");
    node->SetLocalTM(TransMatrix(Point3(10, 0, 0)));
    scene.Select(node);
    ChaFile f = ParseCha(Run("m.cha", &Rigwriter::ExportCha));
    ASSERT_EQ(f.meshes.size(), 1u);
    const ChaMesh &m = f.meshes[0];
    EXPECT_EQ(m.name, "Tri");
    EXPECT_EQ(m.hasUV, 0);
    EXPECT_EQ(m.hasUV2, 0);
    EXPECT_EQ(m.flagA, 0);
    EXPECT_EQ(m.flagB, 1);
    ASSERT_EQ(m.vertices.size(), 3u);
    // (11, 2, 3) in host axes is (11, -3, -2) in engine axes.
    EXPECT_FLOAT_EQ(m.vertices[0].x, 11);
    EXPECT_FLOAT_EQ(m.vertices[0].y, -3);
    EXPECT_FLOAT_EQ(m.vertices[0].z, -2);
    EXPECT_EQ(m.min, Point3(11, -3, -3));
    EXPECT_EQ(m.max, Point3(12, -3, -2));
    EXPECT_EQ(m.centre, Point3(11.5f, -3, -2.5f));
    // Without bones the node point is the middle the engine places the mesh by and turns it
    // about, not the node's own origin (10, 0, 0): else the mesh is drawn away from its item.
    EXPECT_EQ(m.position, m.centre);
    const float placement[9] = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.placement[i], placement[i]);
    // One group, corners reversed (the transform is not mirrored).
    ASSERT_EQ(m.groups.size(), 1u);
    EXPECT_EQ(m.groups[0].id, -1);
    EXPECT_EQ(m.groups[0].faces[0], (std::array<uint16_t, 3>{2, 1, 0}));
    // No bones in the scene: the skin section is a single 0.
    EXPECT_TRUE(m.bones.empty());
    ASSERT_EQ(f.materials.size(), 1u);
    EXPECT_EQ(f.materials[0].name, "TriMat");
    EXPECT_EQ(f.materials[0].fourth, 0x00B4B4B4u);
}

TEST_F(Writers, MirroredMeshKeepsCornerOrderAndUVsAreWritten) {
    INode *node = Triangle("Tri", true);
    // The host to engine axis change is itself a reflection, which is why an unmirrored mesh has
    // its corners reversed. Scaling x by -1 adds a second reflection and the two cancel, so here
    // the corners must stay 0, 1, 2.
    node->SetLocalTM(ScaleMatrix(Point3(-1, 1, 1)));
    scene.Select(node);
    ChaFile f = ParseCha(Run("m.cha", &Rigwriter::ExportCha));
    ASSERT_EQ(f.meshes.size(), 1u);
    const ChaMesh &m = f.meshes[0];
    EXPECT_EQ(m.hasUV, 1);
    EXPECT_FLOAT_EQ(m.vertices[0].v, -0.25f);
    EXPECT_FLOAT_EQ(m.vertices[1].u, 1.0f);
    EXPECT_EQ(m.groups[0].faces[0], (std::array<uint16_t, 3>{0, 1, 2}));
}

TEST_F(Writers, CameraRecord) {
    scene.Select(TargetCamera("Cam", Point3(0, 0, 5), Point3(0, 0, 0)));
    scene.Select(Triangle("T")); // a model file needs a mesh
    ChaFile f = ParseCha(Run("c.cha", &Rigwriter::ExportCha));
    ASSERT_EQ(f.cameras.size(), 1u);
    EXPECT_TRUE(f.lights.empty());
    EXPECT_EQ(f.meshes.size(), 1u);
    EXPECT_FLOAT_EQ(f.cameras[0].fov, 0.8f);
    // Host (0, 0, 5) looks down at the origin: engine position (0, -5, 0), along engine Y.
    EXPECT_EQ(f.cameras[0].position, Point3(0, -5, 0));
    EXPECT_EQ(f.cameras[0].target, Point3(0, 0, 0));
    // This camera looks straight along the host's vertical, so that axis cannot serve as its up
    // direction. The expected vector is host +Y, which becomes engine -Z. A camera with a level
    // view, as in the camera path test, gets host +Z instead, engine (0, -1, 0).
    EXPECT_EQ(f.cameras[0].up, Point3(0, 0, -1));
}

TEST_F(Writers, LightRecord) {
    INode *spot = scene.CreateNode("Spot");
    auto *light = scene.Make<SimpleLight>();
    light->state.type = SPOT_LGT;
    light->state.color = Color(1.0f, 0.5f, 0.0f);
    light->state.intens = 2.0f;
    light->state.hotsize = 30;
    light->state.fallsize = 60;
    spot->SetObjectRef(light);
    spot->SetLocalTM(TransMatrix(Point3(1, 2, 3)));
    INode *target = scene.CreateNode("Spot.Target");
    target->SetObjectRef(scene.Make<TargetObject>());
    target->SetLocalTM(TransMatrix(Point3(4, 5, 6)));
    spot->SetTarget(target);
    scene.Select(spot);
    scene.Select(Triangle("T"));
    ChaFile f = ParseCha(Run("l.cha", &Rigwriter::ExportCha));
    ASSERT_EQ(f.lights.size(), 1u);
    const ChaLight &l = f.lights[0];
    EXPECT_EQ(l.type, 1);
    EXPECT_EQ(l.position, Point3(1, -3, -2));
    // Position and target of a light are written in different axes: (1, 2, 3) is converted to (1,
    // -3, -2), while the target keeps its host numbers. Converting both alike would change the
    // format.
    EXPECT_EQ(l.target, Point3(4, 5, 6)); // host axes
    // Red sits in the lowest byte. Green 0.5 * 255 = 127.5 is cut to 127, or 7F, and not rounded
    // up to 80. The intensity of 2 is a field of its own and does not scale the colour.
    EXPECT_EQ(l.colour, 0x00007FFFu);
    EXPECT_FLOAT_EQ(l.intensity, 2.0f);
    // The factor is given by its bits because the two products are compared exactly; a
    // neighbouring float could already change the last digit of the result.
    const float factor = std::bit_cast<float>(0x3C8EFA33u);
    EXPECT_EQ(l.hotspot, 30 * factor);
    EXPECT_EQ(l.falloff, 60 * factor);
}

TEST_F(Writers, MultiMaterialWithEmptySlotWritesGroupsForFilledSlots) {
    INode *node =
        AddMeshNode(scene, "Box", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)},
                    {{0, 1, 2}, {1, 3, 2}, {0, 2, 3}, {0, 1, 3}});
    auto *mesh = &static_cast<TriObject *>(node->GetObjectRef())->mesh;
    // The material IDs pick slots of the multi material: face 0 goes to slot 0, faces 1 and 3 to
    // slot 2, and face 2 to slot 1, which has no material.
    mesh->faces[0].setMatID(0);
    mesh->faces[1].setMatID(2);
    mesh->faces[2].setMatID(1); // the empty slot: written in no group
    mesh->faces[3].setMatID(2);
    auto *a = scene.Make<StdMat>();
    a->SetName("Red");
    a->diffuse = Color(1, 0, 0);
    a->shininess = 0.3f;
    a->transparency = 0.25f;
    auto *tex = scene.Make<BitmapTex>();
    tex->SetMapName("C:\\maps\\brick.png");
    a->maps[ID_DI] = tex;
    auto *c = scene.Make<StdMat>();
    c->SetName("Blue");
    auto *multi = scene.Make<MultiMtl>();
    multi->SetName("Multi");
    multi->slots = {a, nullptr, c};
    node->SetMtl(multi);
    scene.Select(node);
    ChaFile f = ParseCha(Run("g.cha", &Rigwriter::ExportCha));
    ASSERT_EQ(f.materials.size(), 3u);
    const ChaMaterial &m = f.materials[0];
    EXPECT_EQ(m.name, "Multi");
    EXPECT_EQ(m.diffuse, 0u); // a material with slots writes no colours of its own
    EXPECT_EQ(m.shininess, 100);
    EXPECT_FLOAT_EQ(m.opacity, 1.0f);
    EXPECT_EQ(m.subIndexes, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(f.materials[1].name, "Red");
    EXPECT_EQ(f.materials[1].diffuse, 0x000000FFu);
    // Shininess is turned round as well as scaled: 0.3 becomes 100 - 30 = 70, which fits the 100
    // written for the parent material. Transparency likewise becomes opacity, 1 - 0.25 = 0.75.
    EXPECT_EQ(f.materials[1].shininess, 70);
    EXPECT_FLOAT_EQ(f.materials[1].opacity, 0.75f);
    EXPECT_EQ(f.materials[1].hasTexture, 1);
    EXPECT_EQ(f.materials[1].texture, "brick.png");
    EXPECT_EQ(f.materials[2].name, "Blue");
    EXPECT_EQ(f.materials[2].hasTexture, 0);
    ASSERT_EQ(f.meshes.size(), 1u);
    const ChaMesh &mesh0 = f.meshes[0];
    EXPECT_EQ(mesh0.material, 0);
    // The count covers all four faces of the mesh, although the groups hold only 1 + 2 = 3 of
    // them, the face of the empty slot being left out. A reader cannot take the sum of the groups
    // for this number.
    EXPECT_EQ(mesh0.faceCount, 4u);
    EXPECT_EQ(mesh0.groupCount, 2u);
    ASSERT_EQ(mesh0.groups.size(), 2u);
    EXPECT_EQ(mesh0.groups[0].faces.size(), 1u);
    ASSERT_EQ(mesh0.groups[1].faces.size(), 2u);
    // Faces keep their mesh order inside a group, so face 1 comes before face 3. Its corners 1, 3,
    // 2 are reversed to 2, 3, 1.
    EXPECT_EQ(mesh0.groups[1].faces[0], (std::array<uint16_t, 3>{2, 3, 1}));
}

TEST_F(Writers, SkinInBoneOrderWithWeightsOnSplitCopies) {
    INode *hips = AddBone(scene, "Hips", nullptr, Point3(0, 0, 2));
    // Bone positions are given relative to the parent: Leg stands at host z 2 - 1 = 1 and Spine at
    // 2 + 1 = 3.
    INode *leg = AddBone(scene, "Leg", hips, Point3(0, 0, -1));
    INode *spine = AddBone(scene, "Spine", hips, Point3(0, 0, 1));
    // Vertex 0 meets two texture vertices, so it is split into 0 and 3.
    INode *node = AddMeshNode(
        scene, "Body", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(-1, 0, 0)},
        {{0, 1, 2}, {0, 2, 3}}, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)},
        {{0, 1, 2}, {3, 2, 1}});
    auto *skin = scene.Make<sc::maxsdk::SkinModifier>(node, 4);
    // Links are added in the order Leg, Spine, Hips, which differs from the bone order expected in
    // the file. The test so shows that bones follow the hierarchy and not their first use in the
    // skin. The two weights of vertex 0 must reach both of its copies.
    skin->AddLink(0, leg, 0.25f);
    skin->AddLink(0, spine, 0.75f);
    skin->AddLink(1, hips, 1.0f);
    skin->AddLink(2, spine, 1.0f);
    skin->AddLink(3, leg, 1.0f);
    // The derived object wraps the node's present mesh object, so it has to be made before
    // SetObjectRef replaces that reference. The skin then sits as a modifier on top of the mesh.
    auto *derived = scene.Make<IDerivedObject>(node->GetObjectRef());
    derived->AddModifier(skin);
    node->SetObjectRef(derived);
    scene.Select(node);

    ChaFile f = ParseCha(Run("s.cha", &Rigwriter::ExportCha));
    ASSERT_EQ(f.meshes.size(), 1u);
    const ChaMesh &m = f.meshes[0];
    ASSERT_EQ(m.vertices.size(), 5u);
    ASSERT_EQ(m.bones.size(), 3u);
    // Bone order: Hips, Leg, Spine (children in the host's order).
    EXPECT_EQ(m.bones[0].parent, 0xFFFF);
    EXPECT_EQ(m.bones[0].children, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(m.bones[1].parent, 0);
    EXPECT_EQ(m.bones[2].parent, 0);
    // Bind positions relative to their mean: host z 2, 1, 3 -> engine y -2, -1, -3, mean -2.
    EXPECT_FLOAT_EQ(m.bones[0].bind.y, 0.0f);
    EXPECT_FLOAT_EQ(m.bones[1].bind.y, 1.0f);
    EXPECT_FLOAT_EQ(m.bones[2].bind.y, -1.0f);
    // The mesh and its skin are written around the skeleton's centre (engine y -2): the inverse
    // bind of Leg (engine y -1) takes a point written at y 1 - 2 = -1 to the bone's origin.
    EXPECT_FLOAT_EQ(m.bones[1].matrix[13], -1.0f);
    EXPECT_FLOAT_EQ(m.centre.y, 2.0f);   // the vertices. centre, engine y 0
    EXPECT_FLOAT_EQ(m.position.y, 2.0f); // the node at the origin
    // Every output vertex's weights sum to 1, the split copy 4 included.
    std::vector<float> sums(m.vertices.size());
    // Weights are stored per bone, so they are added up per vertex across all bones. The index is
    // checked before it is used, as a bad one would write outside the vector. A vertex that no
    // bone lists keeps the sum 0 and fails below.
    for (const ChaBone &b : m.bones)
        for (auto [v, w] : b.weights) {
            ASSERT_LT(v, sums.size());
            sums[v] += w;
        }
    for (size_t v = 0; v < sums.size(); ++v)
        EXPECT_FLOAT_EQ(sums[v], 1.0f) << v;
}

TEST_F(Writers, AniKeysAndRootTrack) {
    INode *hips = AddBone(scene, "Hips", nullptr, Point3());
    hips->SetLocalTMTrack(
        [](TimeValue t) { return TransMatrix(Point3(0, 0, static_cast<float>(t) / 4800)); });
    AddBone(scene, "Leg", hips, Point3(1, 0, 0));
    // Only the mesh is selected; the two bones are exported all the same, since they are taken
    // from the scene and not from the selection.
    scene.Select(Triangle("T"));
    AniFile a = ParseAni(Run("a.ani", &Rigwriter::ExportAni));
    EXPECT_EQ(a.boneCount, 2u);
    // There are 31 keys at steps of 33 ms, the last of them at 990, and one more closes the range
    // at exactly 1000 ms. Without it the final 10 ms would be lost.
    EXPECT_EQ(a.keyCount, 32u);
    EXPECT_EQ(a.frameRate, 30u);
    ASSERT_EQ(a.bones.size(), 2u);
    for (uint32_t k = 0; k < 31; ++k)
        EXPECT_EQ(a.bones[1].keys[k].time, k * 33);
    EXPECT_EQ(a.bones[1].keys[31].time, 1000u);
    ASSERT_EQ(a.rootTrack.size(), 32u);
    EXPECT_EQ(a.rootTrack[0], Point3(0, 0, 0));
    // Host z rises by 1 per second: engine y falls.
    EXPECT_NEAR(a.rootTrack[30].y, -(30 * 33) / 1000.0f, 1e-3f);
    EXPECT_FLOAT_EQ(a.bones[0].keys[0].qw, 1.0f);

    // A range starting at 500 ms: keys from 500, the root track still from time 0.
    scene.SetAnimRange(Interval(2400, 4800));
    AniFile late = ParseAni(Run("b.ani", &Rigwriter::ExportAni));
    EXPECT_EQ(late.bones[0].keys[0].time, 500u);
    EXPECT_NEAR(late.bones[0].keys[0].ty, -0.5f, 1e-4f);
    EXPECT_EQ(late.rootTrack[0], Point3(0, 0, 0));
    // 33 ms is 158.4 ticks, so a sample at whole tick 158 gives 0.03292 and not 0.033. The
    // tolerance of 1e-4 leaves room for that difference.
    EXPECT_NEAR(late.rootTrack[1].y, -0.033f, 1e-4f);
}

TEST_F(Writers, AniWithoutBonesOrWithoutMesh) {
    std::vector<std::string> messages;
    sc::maxsdk::SetMessageSink([&](const std::string &text, const std::string &caption) {
        messages.push_back(caption + ": " + text);
    });
    scene.Select(Triangle("T"));
    std::vector<uint8_t> bytes = Run("a.ani", &Rigwriter::ExportAni);
    ByteReader r(bytes);
    r.Str();
    // Without bones the file still carries a bone count of 0 after the header, 36 bytes in all.
    // Without a mesh even the count is absent and the file ends after its 32-byte header.
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.Remaining(), 0u);
    // The files are written as the format has them, each with a warning that says why it holds
    // no bone tracks.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Warning: The animation file holds no bone tracks: the scene has no bones (no skin "
              "names a node), so its animation drives none. No selected mesh moves over the animation "
              "range either; changes of shape (morph targets) are held by none of the exporter's files.");
    // The triangle stays in the scene but is no longer selected, so the warning must describe the
    // selection and not the scene.
    scene.ClearSelection();
    scene.Select(TargetCamera("Cam", Point3(1, 0, 0), Point3()));
    EXPECT_EQ(Run("b.ani", &Rigwriter::ExportAni).size(), 32u); // header only
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1],
              "Warning: The animation file holds no bone tracks: the selection holds no mesh (it "
              "holds 1 camera).");
    // The sink refers to the local list of messages and must not be used once the test has
    // returned.
    sc::maxsdk::SetMessageSink(nullptr);
}

// Model exports the engine could not load are refused: nothing is written (an older file stays)
// and the message says why.
TEST_F(Writers, RefusedModelExportsWriteNothingAndSayWhy) {
    // Each case keeps its scene building in a function, so its nodes are made only when its turn
    // comes and not while the table is set up.
    struct Case {
        const char *name;
        std::function<void()> build;
        const char *message;
    };
    auto light = [&] {
        INode *node = scene.CreateNode("Lamp");
        auto *obj = scene.Make<SimpleLight>();
        obj->state.type = OMNI_LGT;
        node->SetObjectRef(obj);
        return node;
    };
    auto helper = [&] {
        INode *node = scene.CreateNode("Dummy");
        node->SetObjectRef(scene.Make<DummyObject>());
        return node;
    };
    const Case cases[] = {
        {"camera only", [&] { scene.Select(TargetCamera("Cam", Point3(0, 0, 5), Point3())); },
         "No mesh to export: the selection holds 1 camera."},
        {"light only", [&] { scene.Select(light()); }, "No mesh to export: the selection holds 1 light."},
        {"joints only",
         [&] {
             INode *hip = AddBone(scene, "Hip", nullptr, Point3());
             scene.Select(hip);
             scene.Select(AddBone(scene, "Knee", hip, Point3(0, 0, -1)));
         },
         "No mesh to export: the selection holds 2 bones."},
        {"a bit of everything",
         [&] {
             scene.Select(AddBone(scene, "Hip", nullptr, Point3()));
             scene.Select(light());
             scene.Select(light());
             scene.Select(TargetCamera("Cam", Point3(0, 0, 5), Point3()));
             scene.Select(helper());
             scene.Select(scene.CreateNode("Empty"));
         },
         "No mesh to export: the selection holds 1 bone, 2 lights, 1 camera, 1 helper and 1 node without an "
         "object."},
        {"infinite vertex",
         [&] {
             // The number in the message is the vertex index counted from 0: the bad point is the
             // second in the list and is reported as 1.
             scene.Select(AddMeshNode(
                 scene, "Spike", {Point3(0, 0, 0), Point3(INFINITY, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}}));
         },
         "Mesh \"Spike\" has a vertex (1) whose coordinates are not finite numbers; nothing was written."},
        {"vertex not a number",
         [&] {
             scene.Select(AddMeshNode(scene, "Hole", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, NAN, 0)},
                                      {{0, 1, 2}}));
         },
         "Mesh \"Hole\" has a vertex (2) whose coordinates are not finite numbers; nothing was written."},
        {"camera not a number",
         [&] {
             // The good triangle gets this case past the check for a mesh, so the refusal can come
             // only from the camera's position.
             scene.Select(Triangle("T"));
             scene.Select(TargetCamera("Cam", Point3(0, NAN, 5), Point3()));
         },
         "A camera, light, bone or key of the scene holds a value that is not a finite number; nothing was "
         "written."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Since broken meshes of earlier cases remain in the scene, this also shows that an
        // unselected mesh with bad vertices does not stop or alter a later export's message.
        scene.ClearSelection(); // the nodes of earlier cases stay, unselected
        c.build();
        std::vector<std::string> messages;
        sc::maxsdk::SetMessageSink(
            [&](const std::string &text, const std::string &) { messages.push_back(text); });
        const std::string path = dir.File("refused.cha");
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the export starts. That text is what a refused export must leave untouched.
        std::ofstream(path) << "the last good export";
        Rigwriter w;
        ExpInterface ei;
        sc::maxsdk::SetDialogAnswers({});
        EXPECT_EQ(w.DoExport(path.c_str(), &ei, &scene, FALSE, 0), 0);
        // The sink is cleared before the ASSERT below, because a failed ASSERT leaves the test at
        // once and the sink would then refer to a list that no longer exists.
        sc::maxsdk::SetMessageSink(nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        std::vector<uint8_t> kept = ReadFile(path);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the last good export");
    }
}

TEST_F(Writers, ObjSamplesOnlyTheFirstMesh) {
    INode *first = Triangle("First");
    first->SetLocalTMTrack(
        [](TimeValue t) { return TransMatrix(Point3(static_cast<float>(t) / 4800, 0, 0)); });
    INode *second = Triangle("Second");
    scene.Select(scene.Root()->GetChildNode(0) == first ? first : second);
    scene.Select(second);
    ByteReader r(Run("o.obj", &Rigwriter::ExportObj));
    r.Str();
    uint32_t n = r.U32();
    EXPECT_EQ(n, 31u);
    EXPECT_EQ(r.U32(), 33u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(r.U32(), i * 33);
        Point3 p = r.P3();
        // The expected x goes through TicksFromMs because host time is in whole ticks. At 33 ms
        // the lost 0.4 tick shifts x by about 8e-5, more than the 1e-5 allowed here, so plain
        // milliseconds would not do.
        EXPECT_NEAR(p.x, TicksFromMs(i * 33) / 4800.0f, 1e-5f);
        float qx = r.F32(), qy = r.F32(), qz = r.F32(), qw = r.F32();
        EXPECT_FLOAT_EQ(qw, 1.0f);
        EXPECT_FLOAT_EQ(qx + qy + qz, 0.0f);
        // Each sample is a time, a point, four quaternion floats and a second point, 44 bytes. The
        // last point is not checked but has to be read, or the next sample would start 12 bytes
        // early.
        r.P3();
    }
    EXPECT_EQ(r.Remaining(), 0u); // the second mesh is not written
}

TEST_F(Writers, ObjRotationIsRelativeToTimeZero) {
    INode *node = Triangle("Spin");
    // The node turns by one radian over the range. The offset is multiplied on after the rotation,
    // so the node spins about its own origin at (5, 0, 0) instead of circling the world's.
    node->SetLocalTMTrack([](TimeValue t) {
        float angle = static_cast<float>(t) / 4800;
        Quat q(0, 0, std::sin(angle / 2), std::cos(angle / 2));
        Matrix3 m;
        q.MakeMatrix(m);
        return m * TransMatrix(Point3(5, 0, 0));
    });
    scene.Select(node);
    ByteReader r(Run("o.obj", &Rigwriter::ExportObj));
    r.Str();
    uint32_t n = r.U32();
    r.U32();
    ASSERT_EQ(n, 31u);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t t = r.U32();
        r.P3();
        float qx = r.F32(), qy = r.F32(), qz = r.F32(), qw = r.F32();
        float angle = TicksFromMs(t) / 4800.0f;
        // A host rotation about Z is a rotation about engine Y (host z -> engine -y).
        EXPECT_NEAR(qx, 0.0f, 1e-5f);
        EXPECT_NEAR(qz, 0.0f, 1e-5f);
        // A quaternion and its negative describe the same rotation, so absolute values are
        // compared. The half angle runs from 0 to 0.5, where sine and cosine are not negative, so
        // the expected side needs no such step.
        EXPECT_NEAR(std::fabs(qy), std::sin(angle / 2), 1e-5f);
        EXPECT_NEAR(std::fabs(qw), std::cos(angle / 2), 1e-5f);
        r.P3();
    }
}

TEST_F(Writers, CamPathFollowsTheCameraAndSkipsCamerasWithoutTarget) {
    INode *cam = TargetCamera("Cam", Point3(0, -10, 0), Point3());
    cam->SetLocalTMTrack(
        [](TimeValue t) { return TransMatrix(Point3(static_cast<float>(t) / 4800, -10, 0)); });
    INode *free = scene.CreateNode("Free");
    free->SetObjectRef(scene.Make<SimpleCamera>());
    scene.Select(free);
    EXPECT_EQ(Run("free.cam", &Rigwriter::ExportCam).size(), 32u); // header only
    // The camera without a target is still selected, so this export has both cameras before it and
    // must pass over the first to reach the second.
    scene.Select(cam);
    ByteReader r(Run("c.cam", &Rigwriter::ExportCam));
    EXPECT_EQ(r.Str(), "KERV CAM File Ver : 0.200000");
    uint32_t n = r.U32();
    EXPECT_EQ(n, 31u);
    EXPECT_EQ(r.U32(), 33u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(r.U32(), i * 33);
        Point3 pos = r.P3();
        EXPECT_NEAR(pos.x, TicksFromMs(i * 33) / 4800.0f, 1e-5f);
        EXPECT_FLOAT_EQ(pos.z, 10.0f); // host y -10 -> engine z 10
        EXPECT_EQ(r.P3(), Point3(0, 0, 0));
        // Camera and target both stay at host height 0 while x changes, so the view remains level
        // and the up vector is the same in every sample.
        EXPECT_EQ(r.P3(), Point3(0, -1, 0));
    }
    EXPECT_EQ(r.Remaining(), 0u);
}
