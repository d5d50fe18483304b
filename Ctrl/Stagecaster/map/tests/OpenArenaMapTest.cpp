// The maps and shader scripts of Debian's OpenArena packages.
#include "BezierPatch.h"
#include "BspWorld.h"
#include "Collision.h"
#include "MapEntity.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"

#include <base/strings.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Expected figures for one map. The patches are included in the surfaces, and the models include
// the world itself as model 0, so a map without brush entities still has 1.
struct MapCounts {
    const char *name;
    size_t surfaces;
    size_t patches;
    int32_t entities;
    size_t shaders;
    int32_t lightmaps;
    size_t models;
};

// Counted from the files with a separate reader.
const MapCounts kMaps[] = {
    {"am_underworks", 738, 56, 66, 32, 12, 5}, {"am_underworks2", 2808, 150, 144, 84, 84, 8},
    {"blitzkrieg3", 1351, 29, 70, 48, 34, 7},  {"ctf_compromise", 4628, 70, 237, 79, 102, 13},
    {"ctf_gate1", 1367, 0, 158, 36, 70, 7},    {"ctf_inyard", 4794, 135, 331, 83, 80, 19},
    {"hydronex2", 2236, 0, 240, 41, 94, 15},   {"oa_koth2", 1739, 2, 116, 75, 50, 14},
    {"oa_minia", 2555, 272, 124, 55, 114, 8},  {"oa_reptctf11", 663, 0, 118, 37, 10, 3},
    {"ps37ctf2", 436, 20, 157, 32, 10, 1},     {"ps9ctf", 1153, 124, 200, 26, 14, 3},
};

class OpenArenaMapTest : public MapStateTest, public ::testing::WithParamInterface<MapCounts> {
protected:
    // Closing leftover area files after the base set-up makes the count start from zero, so the
    // check in TearDown concerns this test alone.
    void SetUp() override {
        MapStateTest::SetUp();
        CloseAllAreaFiles();
    }
    void TearDown() override {
        // Holds only if the test destroyed its world first; a test that stops early at a failed
        // ASSERT may therefore report this as well.
        EXPECT_EQ(OpenAreaFileCount(), 0);
        MapStateTest::TearDown();
    }
};

TEST(OpenArenaMaps, TheTableNamesEveryMapOfThePackage) {
    std::vector<std::string> names;
    for (const MapCounts &m : kMaps)
        names.push_back(m.name);
    // Vectors compare element by element and PackageMaps returns sorted names, so the rows of
    // kMaps must stay in sorted order: a new row goes in its place, not at the end.
    EXPECT_EQ(oa::PackageMaps(oa::kMapPackage), names);
}

TEST_P(OpenArenaMapTest, LoadsWithItsAreaFileScriptsPatchesAndEntities) {
    const MapCounts &expected = GetParam();
    // Must come before the load: the relative path from BspFolder resolves only while this tree's
    // root is the current directory. Its default style, "oa", is also the style name passed to
    // LoadBspWorld.
    oa::StyleTree tree;
    ASSERT_TRUE(tree.Extract(std::string("maps/") + expected.name + ".bsp"));
    ASSERT_TRUE(tree.Extract(std::string("maps/") + expected.name + ".aas"));
    // The scripts are unpacked before the world loads, since the load is expected to fill
    // ShaderScripts from them.
    ASSERT_GT(tree.ExtractAll("scripts/", ".shader"), 50);

    BspWorld world;
    ConstructBspWorld(world, nullptr, true);
    std::wstring path = sc::Utf8ToWide(tree.BspFolder() + "/maps/" + expected.name + ".bsp");
    ASSERT_TRUE(LoadBspWorld(world, path, CString(L"oa"), true));

    EXPECT_EQ(world.Area.loaded, 1);
    EXPECT_GT(world.Area.areas.count, 1);
    EXPECT_EQ(world.Surfaces.size(), expected.surfaces);
    EXPECT_EQ(world.Shaders.size(), expected.shaders);
    EXPECT_EQ(world.NumLightmaps, expected.lightmaps);
    EXPECT_EQ(world.Models.size(), expected.models);
    EXPECT_FALSE(world.ShaderScripts.Files.empty());

    // Every patch surface is tessellated within the limits, on whole-number positions.
    size_t patchSurfaces = 0;
    // The comparison adds 1 for each patch surface and 0 for others. The total must match both the
    // table and the number of tessellated patches, so none is skipped or built twice.
    for (const BspSurface &s : world.Surfaces)
        patchSurfaces += s.SurfaceType == MST_PATCH;
    EXPECT_EQ(patchSurfaces, expected.patches);
    EXPECT_EQ(world.Patches.size(), expected.patches);
    // Patches is keyed by surface index, so each key must lead back to a patch surface.
    for (const auto &[index, patch] : world.Patches) {
        EXPECT_EQ(world.Surfaces[index].SurfaceType, MST_PATCH);
        EXPECT_LT(patch->VertexCount, PATCH_MAX_VERTICES);
        EXPECT_LT(patch->IndexCount, PATCH_MAX_INDEXES);
        EXPECT_EQ(patch->Vertices.size(), static_cast<size_t>(patch->VertexCount));
        // An index equal to VertexCount would already point past the last vertex. ASSERT stops at
        // the first bad one instead of reporting thousands.
        for (int32_t i : patch->Indexes)
            ASSERT_LT(i, patch->VertexCount);
        // Samples one coordinate of the middle vertex; a value equal to its own floor has no
        // fraction.
        const BspVertex &v = patch->Vertices[patch->VertexCount / 2];
        EXPECT_EQ(v.Position[0], std::floor(v.Position[0]));
    }

    // Every entity block became a record; all but the world entity are linked.
    EXPECT_EQ(GetMapEntityCount(), expected.entities);
    // Entity numbers start at 1 here and the unlinked world entity has the last one: for oa_koth2
    // with 116 entities, 1 to 115 must be linked and 116 must not.
    for (int32_t i = 1; i < expected.entities; ++i)
        ASSERT_TRUE(GetMapEntity(i)->Linked) << i;
    EXPECT_FALSE(GetMapEntity(expected.entities)->Linked);
    int brushModels = 0;
    for (int32_t i = 1; i < expected.entities; ++i)
        brushModels += GetMapEntity(i)->BrushModel && GetMapEntity(i)->ModelIndex > 0;
    // Model 0 is the world, so at most models - 1 are left for entities: 13 for oa_koth2, none for
    // ps37ctf2. It is an upper bound because a model need not be used by an entity.
    EXPECT_LE(brushModels, static_cast<int>(expected.models) - 1);

    // Destroyed here rather than left to the end of the scope, so that the emptied entity list can
    // be checked and TearDown finds no area file open.
    DestroyBspWorld(world);
    EXPECT_EQ(GetMapEntityList().GetSize(), 0);
}

// The map name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores and requires each name to be unique.
INSTANTIATE_TEST_SUITE_P(Maps, OpenArenaMapTest, ::testing::ValuesIn(kMaps),
                         [](const auto &info) { return std::string(info.param.name); });

// Names of the shader bodies of a script, found by matching braces (comments skipped, quotes
// around a name taken off).
std::vector<std::string> BodyNames(const std::string &text) {
    std::vector<std::string> names;
    // The latest token seen at any depth. When a brace opens at depth 0, this is the word just
    // before it, which is the shader's name: in "a { map b { c } }" only "a" is recorded, as the
    // inner brace opens at depth 1.
    std::string last;
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Comments are recognised only where a token could start. The token loop below does not
        // look for them, so a name such as "textures//x" stays whole.
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i += 2;
            continue;
        }
        // The cast keeps bytes above 127 from turning negative where char is signed; the range
        // tests below rely on it.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '{') {
            if (depth == 0)
                names.push_back(last);
            ++depth;
            ++i;
        } else if (c == '}') {
            --depth;
            // A token is a run of printable ASCII without braces. Blanks, control characters and
            // bytes from 128 up separate tokens, and "name{" yields "name" and then the brace.
            ++i;
        } else if (c > 32 && c < 128) {
            size_t start = i;
            while (i < text.size() && static_cast<unsigned char>(text[i]) > 32 &&
                   static_cast<unsigned char>(text[i]) < 128 && text[i] != '{' && text[i] != '}')
                ++i;
            last = text.substr(start, i - start);
            // A quoted name is the text between its quotes.
            if (last.size() >= 2 && last.front() == '"' && last.back() == '"')
                last = last.substr(1, last.size() - 2);
        } else {
            ++i;
        }
    }
    return names;
}

TEST(OpenArenaScripts, EveryScriptOfTheStyleParses) {
    // This test has no MapStateTest fixture around it, so it clears the image records itself, here
    // and again at the end, to keep its state apart from that of other tests.
    DeleteAllImageRecords();
    InitShaderTables(nullptr);
    oa::StyleTree tree;
    int extracted = tree.ExtractAll("scripts/", ".shader");
    ASSERT_GT(extracted, 50);
    int files = 0, shaders = 0, mismatched = 0;
    for (const auto &entry : std::filesystem::directory_iterator(tree.BspFolder() + "/scripts")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        // BodyNames serves as an independent second reading of the same text, against which the
        // parser's result is held.
        std::vector<std::string> expected = BodyNames(buffer.str());
        ShaderScriptFile file;
        ParseShaderFile(file, sc::Utf8ToWide(entry.path().string()), nullptr);
        std::vector<std::string> names;
        for (const auto &shader : file.Shaders)
            names.push_back(*shader->Name);
        ++files;
        shaders += static_cast<int>(names.size());
        // Compares order and repeats as well as content, so a shader that is lost, doubled or
        // split in two shows up, even when the totals over all files happen to agree.
        if (names != expected) {
            ++mismatched;
            ADD_FAILURE() << entry.path().filename() << ": " << names.size() << " parsed, " << expected.size()
                          << " bodies";
        }
        // A shader that was not explicitly defined must not have an active first stage.
        for (const auto &shader : file.Shaders)
            EXPECT_TRUE(shader->Def.ExplicitlyDefined || shader->Def.Stages[0].Active == false)
                << *shader->Name;
    }
    // directory_iterator does not descend into subfolders, so this also requires that every
    // unpacked script lies directly in the scripts folder.
    EXPECT_EQ(files, extracted);
    EXPECT_GT(shaders, 1000);
    EXPECT_EQ(mismatched, 0);
    DeleteAllImageRecords();
}

// Loads one small map for collision queries, with its area file but without unpacking shader
// scripts. The tree is a member, so its root is already the current directory when SetUp runs, and
// being declared before the world it is destroyed after it.
class RealMapCollision : public MapStateTest {
protected:
    void SetUp() override {
        MapStateTest::SetUp();
        CloseAllAreaFiles();
        ASSERT_TRUE(tree.Extract("maps/ps37ctf2.bsp"));
        ASSERT_TRUE(tree.Extract("maps/ps37ctf2.aas"));
        ConstructBspWorld(world, nullptr, false);
        ASSERT_TRUE(LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/maps/ps37ctf2.bsp"),
                                 CString(L"oa"), false));
    }
    void TearDown() override {
        DestroyBspWorld(world);
        MapStateTest::TearDown();
    }
    oa::StyleTree tree;
    BspWorld world;
};

TEST_F(RealMapCollision, ContentsBoxesGroundAndWater) {
    // Inside the metal block of brush 0 (704..1472, 576..1248, -480..-448), in open air above a
    // spawn point, and in the pool of brush 307.
    const float solid[3] = {1088, 912, -464};
    const float spawn[3] = {-176, 1056, -128};
    const float pool[3] = {272, -112, -417};
    // The solid point is the centre of the block: (704 + 1472) / 2 = 1088, (576 + 1248) / 2 = 912
    // and (-480 - 448) / 2 = -464. Masking allows further content bits there, while the spawn
    // point must have none at all.
    EXPECT_EQ(PointContents(solid, &world) & CONTENTS_SOLID, CONTENTS_SOLID);
    EXPECT_EQ(PointContents(spawn, &world), 0);
    EXPECT_EQ(PointContents(pool, &world) & CONTENTS_WATER, CONTENTS_WATER);
    int32_t kind = 0;
    EXPECT_EQ(CheckLiquid(world.Area, pool, &world, &kind), 1);
    EXPECT_EQ(kind, LIQUID_WATER);
    EXPECT_EQ(CheckLiquid(world.Area, spawn, &world, &kind), 0);

    static const float zero[3] = {0, 0, 0};
    const float mins[3] = {-15, -15, -24}, maxs[3] = {15, 15, 32};
    TraceResult r;
    // Start and end are the same, so the trace only asks whether a player-sized box fits at that
    // point. A fraction of 1 means nothing stopped it.
    BoxTrace(r, zero, world.Collision, spawn, spawn, mins, maxs, 0, zero);
    EXPECT_FALSE(r.AllSolid);
    EXPECT_EQ(r.Fraction, 1.0f);
    // A point box in the block is held by the block's brush (a player box there also touches
    // the brushes around it, the first of which answers).
    BoxTrace(r, zero, world.Collision, solid, solid, nullptr, nullptr, 0, zero);
    EXPECT_TRUE(r.AllSolid);
    EXPECT_EQ(r.Contents, CONTENTS_SOLID);
    BoxTrace(r, zero, world.Collision, solid, solid, mins, maxs, 0, zero);
    EXPECT_TRUE(r.AllSolid);

    // The ground below the spawn point: a trace straight down stops on a floor facing up.
    const float below[3] = {spawn[0], spawn[1], spawn[2] - 1000};
    float ground[3];
    // The function returns true when something stops the move, and ground then receives the
    // stopping point. Without a hit the checks below would mean nothing, hence ASSERT.
    ASSERT_TRUE(BspTraceMove(world, spawn, below, ground, 0.0f));
    EXPECT_LT(ground[2], spawn[2]);
    // The floor must lie between z = -328 and -128, within 200 units of the spawn point.
    EXPECT_GT(ground[2], spawn[2] - 200);
    // An upward component above 0.7 means a slope of less than about 46 degrees, so the hit is a
    // floor and not a wall.
    EXPECT_GT(GetMoveTraceState().HitNormal[2], 0.7f);
    // One unit to either side of the hit must differ, open above and solid below, which ties the
    // trace result to PointContents.
    const float justAbove[3] = {ground[0], ground[1], ground[2] + 1};
    const float justBelow[3] = {ground[0], ground[1], ground[2] - 1};
    EXPECT_EQ(PointContents(justAbove, &world) & CONTENTS_SOLID, 0);
    EXPECT_EQ(PointContents(justBelow, &world) & CONTENTS_SOLID, CONTENTS_SOLID);
    // The area data agrees that a player stands there.
    const float stand[3] = {ground[0], ground[1], ground[2] + 24};
    EXPECT_GT(FindPointArea(world.Area, stand), 0);
}

TEST_F(RealMapCollision, AClearBoxLetsEveryTraceInsideItRunFree) {
    // Open air above the spawn point is clear; a box reaching into the floor or the metal block
    // is not.
    const float spawn[3] = {-176, 1056, -128};
    const float below[3] = {spawn[0], spawn[1], spawn[2] - 1000};
    float ground[3];
    ASSERT_TRUE(BspTraceMove(world, spawn, below, ground, 0.0f));
    // Asks about a cube centred on the point, with sides of twice the span.
    auto clear = [&](const float at[3], float span, float radius) {
        const float mins[3] = {at[0] - span, at[1] - span, at[2] - span};
        const float maxs[3] = {at[0] + span, at[1] + span, at[2] + span};
        return BspBoxIsClear(world, mins, maxs, radius);
    };
    EXPECT_TRUE(clear(spawn, 1.0f, 0.5f));
    // This cube reaches one unit below the floor the trace just found, so it cannot be clear.
    EXPECT_FALSE(clear(ground, 1.0f, 0.5f));
    const float solid[3] = {1088, 912, -464};
    EXPECT_FALSE(clear(solid, 1.0f, 0.0f));
    EXPECT_FALSE(clear(spawn, 1.0f, -0.5f)); // no answer for a negative radius

    // Wherever a box is found clear, no trace between two of its points stops, with any radius
    // up to the one asked about.
    ASSERT_FALSE(world.Models.empty());
    const BspModel &all = world.Models[0];
    // A fixed seed repeats the same sequence on each run, so a failure can be traced by the n and
    // t it prints.
    std::mt19937 random(109);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    int clearBoxes = 0, blockedBoxes = 0;
    for (int n = 0; n < 3000; ++n) {
        float at[3];
        for (int k = 0; k < 3; ++k)
            at[k] = uniform(all.Mins[k], all.Maxs[k]);
        // Odd rounds ask with radius 0.5 and even ones with 0, so both the widened and the plain
        // query are covered.
        const float span = uniform(0.25f, 12.0f), radius = n % 2 ? 0.5f : 0.0f;
        // The property is tested in one direction only: a box reported as blocked is counted, but
        // not checked for a trace that really stops.
        if (!clear(at, span, radius)) {
            ++blockedBoxes;
            continue;
        }
        ++clearBoxes;
        for (int t = 0; t < 12; ++t) {
            float a[3], b[3], out[3];
            for (int k = 0; k < 3; ++k) {
                // Both ends lie within the cube, and since a cube is convex the whole segment
                // between them does too.
                a[k] = at[k] + uniform(-span, span);
                b[k] = at[k] + uniform(-span, span);
            }
            // With radius 0 the range shrinks to the single value 0, so those rounds trace a bare
            // point.
            EXPECT_FALSE(BspTraceMove(world, a, b, out, uniform(0.0f, radius))) << n << " " << t;
        }
    }
    // Guards against an empty success: if nearly all boxes fell on one side, the loop would prove
    // little. More than 100 clear boxes mean over 1200 traces.
    EXPECT_GT(clearBoxes, 100);
    EXPECT_GT(blockedBoxes, 100);
}

} // namespace
