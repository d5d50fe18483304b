// Loading hand-made maps: what the map object keeps, and how malformed files are refused.
#include "BezierPatch.h"
#include "map_testing/BspTestMap.h"
#include "BspWorld.h"
#include "Collision.h"
#include "MapEntity.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"

#include <base/path.h>
#include <base/strings.h>

#include <functional>

namespace {

// Fixture with one world and one style tree on disk. Tests write a map's bytes into the tree and
// load them by path, so reading the file is tested along with parsing it. A test that needs other
// construction arguments calls DestroyBspWorld and ConstructBspWorld again on the same object.
class BspWorldTest : public MapStateTest {
protected:
    // Area files are closed first, so that the count of zero expected in TearDown measures only
    // what this test opened.
    void SetUp() override {
        MapStateTest::SetUp();
        CloseAllAreaFiles();
        ConstructBspWorld(world, nullptr, false);
    }
    // The two counts are checked between destroying the world and the base teardown. They show
    // that DestroyBspWorld itself gives back the area files and empties the global entity list,
    // also after a load that was refused.
    void TearDown() override {
        DestroyBspWorld(world);
        EXPECT_EQ(OpenAreaFileCount(), 0);
        EXPECT_EQ(GetMapEntityList().GetSize(), 0);
        MapStateTest::TearDown();
    }

    // Writes the bytes as maps/<name>.bsp in the tree and returns the loader's own result, so a
    // test can expect a refusal. Loads go into the same world without clearing it first; a
    // different name gives a separate file.
    bool Load(const std::string &bytes, bool scripts = false, const std::string &name = "test") {
        std::string relative = "maps/" + name + ".bsp";
        // EXPECT rather than ASSERT, because an ASSERT macro returns void and can't be used in a
        // function that returns bool.
        EXPECT_TRUE(tree.Write(relative, bytes));
        path = sc::Utf8ToWide(tree.BspFolder() + "/" + relative);
        return LoadBspWorld(world, path, CString(sc::Utf8ToWide(tree.Style()).c_str()), scripts);
    }

    oa::StyleTree tree;
    BspWorld world;
    std::wstring path;
};

// Every number here follows from the default BspTestMap, so a change to that map has to be carried
// over to this test.
TEST_F(BspWorldTest, KeepsTheLumpsAndBuildsTheDerivedArrays) {
    BspTestMap map;
    ASSERT_TRUE(Load(map.Build()));
    EXPECT_EQ(world.StyleFolder.str(), L"oa");
    EXPECT_EQ(world.Collision.World, &world);
    EXPECT_EQ(world.Surfaces.size(), 3u);
    // Nine of the 17 vertices are the control points of the 3 x 3 patch, which leaves eight for
    // the other two surfaces.
    EXPECT_EQ(world.VertexCopy.size(), 17u);
    EXPECT_EQ(world.IndexCopy.size(), 12u);
    EXPECT_EQ(world.Shaders.size(), 3u);
    EXPECT_EQ(world.NumLightmaps, 1);
    EXPECT_EQ(world.ShaderTextures.GetSize(), 3);
    EXPECT_EQ(world.LightmapTextures.GetSize(), 1);
    EXPECT_EQ(world.LightmapSurfaces.GetSize(), 1);
    EXPECT_EQ(world.Nodes.size(), 1u);
    EXPECT_EQ(world.Leafs.size(), 2u);

    // Planes: type and sign bits.
    ASSERT_EQ(world.Planes.size(), 19u);
    // Types 0 to 2 name the axis of a normal that points along +x, +y or +z. A normal along a
    // negative axis does not count as axial and gets type 3, like a slanted one.
    EXPECT_EQ(world.Planes[0].Type, 3); // (-1, 0, 0)
    EXPECT_EQ(world.Planes[0].SignBits, 1);
    EXPECT_EQ(world.Planes[1].Type, 0);
    EXPECT_EQ(world.Planes[5].Type, 2);
    // One sign bit is set per negative component: x gives 1, y gives 2 and z gives 4, so this
    // normal is negative in z only.
    EXPECT_EQ(world.Planes[4].SignBits, 4);

    // Brushes: contents from the shader lump, bounds from the six axial sides.
    ASSERT_EQ(world.Brushes.size(), 3u);
    // The brush record holds a shader number, not contents. Brush 0 is the solid floor, and 0x20
    // on brush 1 is water.
    EXPECT_EQ(world.Brushes[0].Contents, 1);
    EXPECT_EQ(world.Brushes[1].Contents, 0x20);
    EXPECT_FLOAT_EQ(world.Brushes[0].Mins[0], -256.0f);
    EXPECT_FLOAT_EQ(world.Brushes[0].Maxs[2], 0.0f);
    EXPECT_FLOAT_EQ(world.Brushes[1].Mins[1], 64.0f);
    // A brush points into the shared side array instead of owning its sides, so that array must
    // not move once the brushes are set up. Two six-sided brushes come first, which puts the third
    // at side 12.
    EXPECT_EQ(world.Brushes[2].Sides, &world.BrushSides[12]);
    EXPECT_EQ(world.BrushSides[3].SurfaceFlags, 0);

    // Models: widened bounds; the sub-model's lists follow the lumps' own entries.
    ASSERT_EQ(world.Models.size(), 2u);
    EXPECT_FLOAT_EQ(world.Models[1].Mins[0], -129.0f);
    EXPECT_FLOAT_EQ(world.Models[1].Maxs[2], 129.0f);
    // The world model keeps empty lists because its surfaces and brushes are reached through the
    // node tree. A sub-model is not in that tree and needs lists of its own.
    EXPECT_EQ(world.Models[0].Leaf.NumLeafSurfaces, 0);
    EXPECT_EQ(world.Models[0].Leaf.NumLeafBrushes, 0);
    EXPECT_EQ(world.Models[1].Leaf.FirstLeafSurface, 2);
    EXPECT_EQ(world.Models[1].Leaf.NumLeafSurfaces, 1);
    // The lump supplies entries 0 and 1. The loader appends one entry per sub-model surface, so
    // model 1 starts at entry 2, and that entry names surface 2. Brushes are handled in the same
    // way.
    EXPECT_EQ(world.LeafSurfaces.size(), 3u);
    EXPECT_EQ(world.LeafSurfaces[2], 2);
    EXPECT_EQ(world.Models[1].Leaf.FirstLeafBrush, 2);
    EXPECT_EQ(world.LeafBrushes[2], 2);

    EXPECT_EQ(world.NumClusters, 1);
    EXPECT_EQ(world.ClusterBytes, 1);
    // One cluster with a row of one byte gives 1 x 1 bytes; the two counts at the head of the lump
    // are not stored here.
    EXPECT_EQ(world.Visibility.size(), 1u);
    EXPECT_EQ(world.SurfaceDrawnBits.size(), 1u);

    // The flat 3 x 3 patch: depth 1 both ways.
    ASSERT_EQ(world.Patches.size(), 1u);
    // Patches are keyed by surface number, so the only patch is found at 1, the number of the
    // patch surface, and not at 0.
    const BezierPatch &patch = *world.Patches.at(1);
    EXPECT_EQ(patch.Columns, 3);
    EXPECT_EQ(patch.Rows, 3);
    EXPECT_EQ(patch.VertexCount, 9);
    // A grid of 3 x 3 vertices has 2 x 2 cells of two triangles each: 8 triangles, 24 indexes.
    EXPECT_EQ(patch.IndexCount, 24);
    EXPECT_EQ(patch.TriangleCount, 8);

    // The sky mesh is placed whether or not the map has a sky shader.
    EXPECT_EQ(world.Sky.SkyShaderIndex, -1);
    EXPECT_FLOAT_EQ(world.Sky.Vertices[0].Position[2], 1.0f);
    EXPECT_FLOAT_EQ(world.Sky.Vertices[5].Position[2], -1.0f);
    EXPECT_EQ(world.Sky.Indexes[23], 5);

    // No area file beside the map: it loads without area navigation.
    EXPECT_EQ(world.Area.loaded, 0);

    // Entities: 1024 records, the world entity not linked, the others linked.
    CPtrArray &list = GetMapEntityList();
    ASSERT_EQ(list.GetSize(), MAX_MAP_ENTITIES);
    EXPECT_FALSE(GetMapEntity(0)->Linked);
    MapEntity *spawn = GetMapEntity(1);
    EXPECT_TRUE(spawn->Linked);
    EXPECT_FLOAT_EQ(spawn->CurrentOrigin[2], 24.0f);
    EXPECT_FALSE(spawn->BrushModel);
    MapEntity *door = GetMapEntity(2);
    EXPECT_TRUE(door->BrushModel);
    EXPECT_EQ(door->ModelIndex, 1);
    // A brush model can mix brushes of different contents, so the entity gets all bits set and
    // passes any contents mask; the brushes themselves decide later.
    EXPECT_EQ(door->Contents, -1);
    EXPECT_EQ(door->Solid, 0xFFFFFF);
    // 64 is the entity's origin, -129 the model's minimum after widening, and the last 1 a further
    // margin added when the entity is linked.
    EXPECT_FLOAT_EQ(door->AbsMin[0], 64 - 129 - 1.0f);
    EXPECT_TRUE(door->Linked);
    // The link records run parallel to the entity list: record 2 belongs to entity 2.
    EXPECT_EQ(GetEntityLinks()[2].Area1, 0);
    EXPECT_EQ(GetEntityLinks()[2].NumClusters, 1);
    // The text defines entities 0 to 2 only. Record 3 exists because the list is always filled to
    // its maximum, but it stays unlinked.
    EXPECT_FALSE(GetMapEntity(3)->Linked);
}

TEST_F(BspWorldTest, HeaderChecks) {
    BspTestMap map;
    // Only the low 16 bits of the version count: 46 + 3 * 65536 still reads as 46, while 46 + 256
    // below reads as 302 and is refused.
    map.version = 46 + 65536 * 3;
    EXPECT_TRUE(Load(map.Build()));
    map.version = 47;
    EXPECT_FALSE(Load(map.Build()));
    map.version = 46 + 256;
    EXPECT_FALSE(Load(map.Build()));
    // The right version is put back, so that the changed identifier is the only reason left for a
    // refusal.
    map.version = 46;
    map.ident[3] = 'X';
    EXPECT_FALSE(Load(map.Build()));
    // The character '.' is 46, so these eight bytes hold a correct identifier and version, and
    // only the length can cause the refusal. The explicit 8 is needed because the literal contains
    // zero bytes.
    EXPECT_FALSE(Load(std::string("IBSP.\0\0\0", 8))); // shorter than a header
    EXPECT_FALSE(Load(std::string()));                 // empty file
    EXPECT_FALSE(LoadBspWorld(world, L"no/such/map.bsp", CString(L"oa"), false));
    // The first load in this test succeeded, so this also shows that a later refusal drops the
    // earlier map's data.
    EXPECT_TRUE(world.Surfaces.empty());
}

TEST_F(BspWorldTest, RemaindersOfLumpsAreIgnoredAndVisibilityIsOptional) {
    BspTestMap map;
    map.extra[LUMP_PLANES] = "abc";
    // A surface record takes 104 bytes, so 103 more is the largest remainder that adds no record.
    // The 0x7f filler would give out-of-range numbers if it were ever read as one.
    map.extra[LUMP_SURFACES] = std::string(103, '\x7f');
    map.visibility.clear();
    ASSERT_TRUE(Load(map.Build()));
    EXPECT_EQ(world.Planes.size(), 19u);
    EXPECT_EQ(world.Surfaces.size(), 3u);
    EXPECT_EQ(world.NumClusters, 0);
    EXPECT_TRUE(world.Visibility.empty());
    // The drawn bits are sized by the number of surfaces, not clusters, so they exist without
    // visibility data too.
    EXPECT_EQ(world.SurfaceDrawnBits.size(), 1u);
}

// Maps the game ships name fogs they do not hold: such a surface loads without a fog.
TEST_F(BspWorldTest, AFogNumberOfNoFogLoadsWithoutAFog) {
    BspTestMap map;
    // The map has no fogs at all, so even 0, normally the first valid number, is out of range.
    // Both it and 7 must become -1, the value for no fog.
    map.surfaces[0].FogNum = 0;
    map.surfaces[2].FogNum = 7;
    ASSERT_TRUE(Load(map.Build())) << sc::WideToUtf8(world.LoadError);
    ASSERT_EQ(world.Surfaces.size(), 3u);
    EXPECT_TRUE(world.Fogs.empty());
    EXPECT_EQ(world.Surfaces[0].FogNum, -1);
    EXPECT_EQ(world.Surfaces[2].FogNum, -1);
}

TEST_F(BspWorldTest, ClearingResetsWhatALoadMade) {
    // Construction gives placements a scale of 1; clearing gives slot 1 a different one, as
    // checked below.
    EXPECT_FLOAT_EQ(world.Placements[0].Scale.x, 1.0f);
    BspTestMap map;
    ASSERT_TRUE(Load(map.Build()));
    world.Placements[1].Position = D3DXVECTOR3(1, 2, 3);
    world.Placements[1].Frame = 77;
    world.Placements[3].Position = D3DXVECTOR3(4, 5, 6);
    ClearBspWorld(world);
    EXPECT_FLOAT_EQ(world.Placements[1].Position.y, 0.0f);
    // Clearing touches slot 1 only in part: the position goes to zero and the scale to 100, but
    // Frame survives. Slot 3 is left entirely alone.
    EXPECT_FLOAT_EQ(world.Placements[1].Scale.z, 100.0f);
    EXPECT_EQ(world.Placements[1].Frame, 77u);
    EXPECT_FLOAT_EQ(world.Placements[3].Position.x, 4.0f);
    EXPECT_FLOAT_EQ(world.Placements[3].Scale.x, 1.0f);
    EXPECT_TRUE(world.Surfaces.empty());
    EXPECT_TRUE(world.Patches.empty());
    EXPECT_TRUE(world.VertexCopy.empty());
    EXPECT_EQ(GetMapEntityList().GetSize(), 0);
    // Unlike the other arrays, the drawn bits keep their size when the world is cleared, and are
    // set to zero.
    EXPECT_EQ(world.SurfaceDrawnBits.size(), 1u);
    EXPECT_EQ(world.SurfaceDrawnBits[0], 0u);
    // A second load of another map into a fresh object works on fresh arenas.
    DestroyBspWorld(world);
    ConstructBspWorld(world, nullptr, false);
    ASSERT_TRUE(Load(map.Build(), false, "again"));
    EXPECT_EQ(world.Surfaces.size(), 3u);
}

// One way to damage the default map. Each case changes one thing, so a load that wrongly succeeds
// points straight at the check that let it through.
struct Corruption {
    const char *what;
    std::function<void(BspTestMap &)> change;
};

// WithParamInterface is used instead of TestWithParam because BspWorldTest already derives from
// the test base class, and a second copy of that base would make its members ambiguous.
class MalformedMapTest : public BspWorldTest, public ::testing::WithParamInterface<Corruption> {};

TEST_P(MalformedMapTest, IsRefusedAndLeavesTheWorldCleared) {
    BspTestMap map;
    GetParam().change(map);
    EXPECT_FALSE(Load(map.Build())) << GetParam().what;
    EXPECT_TRUE(world.Surfaces.empty());
    EXPECT_TRUE(world.Brushes.empty());
    EXPECT_TRUE(world.Nodes.empty());
    EXPECT_TRUE(world.Patches.empty());
    EXPECT_TRUE(world.VertexCopy.empty());
    EXPECT_TRUE(world.EntityText.empty());
    EXPECT_EQ(GetMapEntityList().GetSize(), 0);
    EXPECT_EQ(world.Area.loaded, 0);
    // Queries on the refused world answer "nothing" without touching freed data.
    float p[3] = {0, 0, -8}, out[3];
    // In the undamaged map this point lies inside the floor brush, where the contents would be 1.
    // A zero therefore shows that no brush was left behind.
    EXPECT_FALSE(BspTraceMove(world, p, p, out, 1.0f));
    EXPECT_EQ(PointContents(p, &world), 0);
}

// Lump-table damage is applied to the built file; these change the records.
const Corruption kRecordCorruptions[] = {
    {"surface shader", [](BspTestMap &m) { m.surfaces[0].ShaderNum = 3; }},
    {"negative surface shader", [](BspTestMap &m) { m.surfaces[0].ShaderNum = -1; }},
    {"lightmap number", [](BspTestMap &m) { m.surfaces[0].LightmapNum = 1; }},
    {"surface vertices", [](BspTestMap &m) { m.surfaces[2].NumVerts = 5; }},
    {"surface first vertex", [](BspTestMap &m) { m.surfaces[0].FirstVert = -4; }},
    {"surface indexes", [](BspTestMap &m) { m.surfaces[2].FirstIndex = 7; }},
    {"index value", [](BspTestMap &m) { m.indexes[2] = 4; }},
    {"negative index value", [](BspTestMap &m) { m.indexes[0] = -1; }},
    {"patch size", [](BspTestMap &m) { m.surfaces[1].PatchWidth = 5; }},
    {"huge patch size",
     [](BspTestMap &m) { m.surfaces[1].PatchWidth = m.surfaces[1].PatchHeight = 0x10000; }},
    {"node plane", [](BspTestMap &m) { m.nodes[0].PlaneNum = 19; }},
    {"node child leaf", [](BspTestMap &m) { m.nodes[0].Children[1] = -3; }},
    {"node child loop", [](BspTestMap &m) { m.nodes[0].Children[0] = 0; }},
    {"leaf surfaces", [](BspTestMap &m) { m.leafs[0].NumLeafSurfaces = 3; }},
    {"leaf brushes", [](BspTestMap &m) { m.leafs[1].FirstLeafBrush = -1; }},
    {"leaf cluster", [](BspTestMap &m) { m.leafs[0].Cluster = 1; }},
    {"leaf-surface value", [](BspTestMap &m) { m.leafSurfaces[1] = 3; }},
    {"leaf-brush value", [](BspTestMap &m) { m.leafBrushes[0] = 3; }},
    {"brush sides", [](BspTestMap &m) { m.brushes[2].NumSides = 7; }},
    {"brush first side", [](BspTestMap &m) { m.brushes[0].FirstSide = -6; }},
    {"side plane", [](BspTestMap &m) { m.brushSides[4].PlaneNum = 1000; }},
    {"model surfaces", [](BspTestMap &m) { m.models[1].NumSurfaces = 2; }},
    {"model brushes", [](BspTestMap &m) { m.models[1].FirstBrush = 3; }},
    {"sub-models claiming more than every brush",
     [](BspTestMap &m) {
         // Each added model claims surfaces 0 to 2 and brushes 0 to 2, a legal range by itself. It
         // is the sum that is refused: these four claim 12 brushes in a map that has three.
         for (int i = 0; i < 4; ++i)
             m.models.push_back({{0, 0, 0}, {0, 0, 0}, 0, 3, 0, 3});
     }},
    {"visibility header", [](BspTestMap &m) { m.visibility.resize(5); }},
    {"visibility bytes", [](BspTestMap &m) { m.visibility[0] = 2; }},
    {"negative cluster count", [](BspTestMap &m) { m.visibility[3] = '\x80'; }},
    {"too many entities",
     [](BspTestMap &m) {
         // The default text already holds entities, so 1024 more are certain to pass the limit.
         for (int i = 0; i < MAX_MAP_ENTITIES; ++i)
             m.entities += "{\n\"classname\" \"info_null\"\n}\n";
     }},
};

// The tests are named by position in the array, so an entry inserted in the middle renumbers those
// after it. The text in "what" shows up only in the failure message.
INSTANTIATE_TEST_SUITE_P(Records, MalformedMapTest, ::testing::ValuesIn(kRecordCorruptions));

TEST_F(BspWorldTest, LumpsOutsideTheFileAreRefused) {
    BspTestMap map;
    BspHeader header;
    std::string good = map.Build(&header);
    // The unchanged file has to load first; otherwise the refusals below would prove nothing about
    // the damaged lump.
    ASSERT_TRUE(Load(good));
    for (int lump = 0; lump < BSP_HEADER_LUMPS; ++lump) {
        for (int kind = 0; kind < 4; ++kind) {
            BspHeader h = header;
            switch (kind) {
            case 0:
                // The lump now ends one byte past the file: with 1000 bytes and a length of 100
                // the offset is 901 and the end 1001. An empty lump gets an offset of size + 1 and
                // is refused although it holds no data.
                h.Lumps[lump].Offset = static_cast<int32_t>(good.size()) - h.Lumps[lump].Length + 1;
                break;
            case 1:
                h.Lumps[lump].Length = -4;
                break;
            case 2:
                h.Lumps[lump].Offset = -8;
                break;
            case 3:
                // Added to an offset of 16 or more, this length overflows a signed 32-bit integer.
                // A check that added the two in 32 bits would see a negative end and accept it.
                h.Lumps[lump].Length = 0x7FFFFFF0;
                break;
            }
            if (kind == 0 && h.Lumps[lump].Length == 0)
                h.Lumps[lump].Offset = static_cast<int32_t>(good.size()) + 1;
            std::string bad = good;
            // The header is at the start of the file, so copying it over the front changes the
            // lump table and leaves the lump data as it was.
            std::memcpy(bad.data(), &h, sizeof(h));
            EXPECT_FALSE(Load(bad)) << "lump " << lump << " kind " << kind;
            EXPECT_TRUE(world.Surfaces.empty());
        }
    }
}

TEST_F(BspWorldTest, EntityTextWithoutTerminatorStaysInsideItsLump) {
    BspTestMap map;
    BspHeader header;
    std::string bytes = map.Build(&header);
    // Drop the terminating zero from the lump's length: the text ends with the lump.
    header.Lumps[LUMP_ENTITIES].Length -= 1;
    std::memcpy(bytes.data(), &header, sizeof(header));
    ASSERT_TRUE(Load(bytes));
    // Entity 2 is the last one in the text, so it would be the one to suffer if the end were
    // misjudged.
    EXPECT_TRUE(GetMapEntity(2)->BrushModel);
}

TEST_F(BspWorldTest, ShaderOutOfRangeGivesMinusOneFlagsAndIsNotSolidToTraces) {
    BspTestMap map;
    // Unlike a surface's shader number, a bad one on a brush or a side does not refuse the map.
    // Brush and sides are looked up separately, so all six sides are changed too.
    map.brushes[0].ShaderNum = 9;
    for (int s = 0; s < 6; ++s)
        map.brushSides[s].ShaderNum = -2;
    ASSERT_TRUE(Load(map.Build()));
    EXPECT_EQ(world.Brushes[0].Contents, -1);
    EXPECT_EQ(world.BrushSides[0].SurfaceFlags, -1);
    float start[3] = {0, 0, 32}, end[3] = {0, 0, -8}, out[3];
    // This segment crosses the floor's top at z = 0 and would be stopped there in the default map.
    EXPECT_FALSE(BspTraceMove(world, start, end, out, 0.0f));
}

TEST_F(BspWorldTest, PathFolderAndImageLookup) {
    EXPECT_EQ(GetPathFolder(CString(L"Resource/oa/Map/bsp/maps/x.bsp")).str(), L"Resource/oa/Map/bsp/maps/x");
    // The dot belongs to a folder, so nothing is cut from the end, but the drive prefix is
    // dropped.
    EXPECT_EQ(GetPathFolder(CString(L"C:\\maps.d\\x")).str(), L"\\maps.d\\x");
    // Only the last extension of the file name is removed: d.e.f becomes d.e.
    EXPECT_EQ(GetPathFolder(CString(L"a/b.c/d.e.f")).str(), L"a/b.c/d.e");

    // No map is loaded here, so the style folder that the image lookup builds its paths from is
    // set by hand.
    world.StyleFolder = CString(L"oa");
    ASSERT_TRUE(tree.Write("textures/t/both.jpg", "j"));
    ASSERT_TRUE(tree.Write("textures/t/both.tga", "t"));
    ASSERT_TRUE(tree.Write("textures/t/only.tga", "t"));
    // With both formats present, the jpg is chosen; the tga is the fallback.
    EXPECT_EQ(FindMapImage(world, CString(L"textures/t/both")).str(),
              L"Resource\\oa\\Map\\bsp\\textures/t/both.jpg");
    EXPECT_EQ(FindMapImage(world, CString(L"textures/t/only")).str(),
              L"Resource\\oa\\Map\\bsp\\textures/t/only.tga");
    EXPECT_TRUE(FindMapImage(world, CString(L"textures/t/none")).IsEmpty());
    // Names from a map file never reach outside the style's folder.
    ASSERT_TRUE(tree.Write("../../../secret.jpg", "s"));
    // The file must really exist, or the empty results below could simply mean that nothing was
    // found.
    ASSERT_TRUE(sc::PathExists(L"Resource/secret.jpg"));
    EXPECT_TRUE(FindMapImage(world, CString(L"../../../secret")).IsEmpty());
    // One folder down and four up is three up in total, so a look at the start of the name alone
    // would not catch it.
    EXPECT_TRUE(FindMapImage(world, CString(L"textures/../../../../secret")).IsEmpty());
    EXPECT_TRUE(FindMapImage(world, CString(L"/etc/passwd")).IsEmpty());
    EXPECT_TRUE(FindMapImage(world, CString(L"")).IsEmpty());
}

TEST_F(BspWorldTest, SkyShaderComesFromTheStyleScriptsWhenEnabled) {
    BspTestMap map;
    // Added after the map's three shaders, so its index is 3.
    map.shaders.push_back(BspTestMap::Shader("textures/test/sky", 0x4, 0));
    ASSERT_TRUE(tree.Write("scripts/a.shader", "textures/test/sky\n{\nskyparms - 512 -\n}\n"
                                               "textures/test/solid\n{\n{\nmap $whiteimage\n}\n}\n"));
    ASSERT_TRUE(
        tree.Write("scripts/b.shader", "textures/test/water\n{\nsurfaceparm water\n{\nmap w.tga\n}\n}\n"));
    // Only files ending in .shader are read. This one would raise the file count to three.
    ASSERT_TRUE(tree.Write("scripts/notes.txt", "textures/test/curve\n{\nskyparms - 512 -\n}\n"));
    // SetUp built the world with scripts off. Scripts are switched on here both at construction
    // and in the load call.
    DestroyBspWorld(world);
    ConstructBspWorld(world, nullptr, true);
    ASSERT_TRUE(Load(map.Build(), true));
    ASSERT_EQ(world.ShaderScripts.Files.size(), 2u);
    EXPECT_EQ(world.Sky.SkyShaderIndex, 3);
    ASSERT_NE(world.ShaderScripts.SkyShader, nullptr);
    EXPECT_EQ(*world.ShaderScripts.SkyShader->Name, "textures/test/sky");
    EXPECT_FALSE(IsSkyShader(world, world.Shaders[2]));

    // The same map without scripts has no sky.
    DestroyBspWorld(world);
    ConstructBspWorld(world, nullptr, false);
    ASSERT_TRUE(Load(map.Build(), false, "noscripts"));
    EXPECT_TRUE(world.ShaderScripts.Files.empty());
    // The shader still carries its flags in the map file, so those alone do not make it the sky;
    // the script's skyparms line does.
    EXPECT_EQ(world.Sky.SkyShaderIndex, -1);
}

TEST_F(BspWorldTest, EntityTextVariants) {
    struct Case {
        std::string text;
        int linked;      // entities linked
        int brushModels; // entities with a brush model
        float originY;   // origin y of entity 1
    };
    // In the second case "10" sets only x, so y stays 0. In the third, "*7" names no model in a
    // map with two: the entity is linked, but without a brush model.
    const Case cases[] = {
        {"{\n\"classname\" \"worldspawn\"\n}\n", 0, 0, 0},
        {"{ \"classname\" \"worldspawn\" }\n{ \"origin\" \"10\" \"model\" \"models/a.md3\" }", 1, 1, 0},
        {"{ \"classname\" \"worldspawn\" }\n{ \"origin\" \"1 2 3\" \"model\" \"*7\" }", 1, 0, 2},
        {"", 0, 0, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        BspTestMap map;
        map.entities = c.text;
        ASSERT_TRUE(Load(map.Build(), false, "ents" + std::to_string(n++))) << c.text;
        int linked = 0, brushModels = 0;
        // The loop covers every record, since unused ones exist too and must add nothing to either
        // sum.
        for (int i = 0; i < MAX_MAP_ENTITIES; ++i) {
            linked += GetMapEntity(i)->Linked;
            brushModels += GetMapEntity(i)->BrushModel;
        }
        EXPECT_EQ(linked, c.linked) << c.text;
        EXPECT_EQ(brushModels, c.brushModels) << c.text;
        EXPECT_FLOAT_EQ(GetMapEntity(1)->CurrentOrigin[1], c.originY) << c.text;
    }
    // A file path as model value names model 0: the world's bounds.
    EXPECT_EQ(GetMapEntityList().GetSize(), MAX_MAP_ENTITIES);
}

TEST_F(BspWorldTest, ModelPathValueGivesTheWorldModel) {
    BspTestMap map;
    map.entities = "{ \"classname\" \"worldspawn\" }\n{ \"model\" \"models/a.md3\" \"origin\" \"0 0 8\" }";
    ASSERT_TRUE(Load(map.Build()));
    MapEntity *e = GetMapEntity(1);
    EXPECT_TRUE(e->BrushModel);
    EXPECT_EQ(e->ModelIndex, 0);
    // Maxs stays relative to the entity: it is the world model's 129, not 137, although the origin
    // is at z = 8.
    EXPECT_FLOAT_EQ(e->Maxs[2], 129.0f);
}

} // namespace
