// Area files of the OpenArena maps.
#include "map_testing/AreaTestSupport.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"

namespace {

// Loads area files alone, without their maps, into an AreaWorld whose lumps live in the hunk.
// LoadMap re-creates the arenas each time, so pointers into an earlier load must not be used after
// it.
class AreaMapTest : public MapStateTest {
protected:
    void SetUp() override {
        MapStateTest::SetUp();
        // Starts from no open files, so the count checked in TearDown belongs to this test alone.
        CloseAllAreaFiles();
        maps = oa::PackageMaps(oa::kMapPackage);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // empty list.
        ASSERT_GE(maps.size(), 10u) << "the OpenArena 0.8.5 maps are missing";
    }
    void TearDown() override {
        EXPECT_EQ(OpenAreaFileCount(), 0);
        // Comes after the check, so that a file left open is reported first and then does not
        // disturb the next test.
        CloseAllAreaFiles();
        MapStateTest::TearDown();
    }

    // Fresh arenas as a map load makes them, then the map's area file.
    int32_t LoadMap(const std::string &name) {
        CreateSmallZone();
        CreateMainZone();
        CreateHunk();
        EXPECT_TRUE(tree.Extract("maps/" + name + ".aas")) << name;
        return world.LoadAreaFile((tree.BspFolder() + "/maps/" + name + ".aas").c_str());
    }

    // The deathmatch spawn points of the map's entity text.
    static std::vector<std::array<float, 3>> Spawns(const std::string &name) {
        // The map is read straight into memory; only its entity text is needed, so nothing is
        // unpacked.
        std::string bsp;
        EXPECT_TRUE(oa::ReadEntry("maps/" + name + ".bsp", bsp)) << name;
        return EntityOrigins(bsp, "info_player_deathmatch");
    }

    std::vector<std::string> maps;
    oa::StyleTree tree;
    AreaWorld world;
};

TEST_F(AreaMapTest, EveryMapLoadsItsAreaFileWithTheCountsItHolds) {
    // Bytes per record for each lump, in the file's lump order. `counts` below must keep the same
    // order, as both are indexed by lump number: entry 7 is the areas, 48 bytes each.
    const int32_t sizes[AREA_LUMP_COUNT] = {32, 12, 20, 8, 4, 24, 4, 48, 28, 44, 12, 20, 4, 16};
    for (const std::string &name : maps) {
        ASSERT_EQ(LoadMap(name), AREA_LOAD_OK) << name;
        std::string file;
        ASSERT_TRUE(oa::ReadEntry("maps/" + name + ".aas", file));
        std::array<int32_t, AREA_LUMP_COUNT> lengths{};
        int32_t version = 0;
        ASSERT_TRUE(ReadLumpLengths(file, lengths, version)) << name;
        const int32_t counts[AREA_LUMP_COUNT] = {
            world.bboxes.count,       world.vertexes.count,     world.planes.count,    world.edges.count,
            world.edgeIndex.count,    world.faces.count,        world.faceIndex.count, world.areas.count,
            world.areaSettings.count, world.reachability.count, world.nodes.count,     world.portals.count,
            world.portalIndex.count,  world.clusters.count,
        };
        for (int i = 0; i < AREA_LUMP_COUNT; ++i)
            EXPECT_EQ(counts[i], lengths[static_cast<size_t>(i)] / sizes[i]) << name << " lump " << i;
        EXPECT_GT(world.areas.count, 100) << name;
        EXPECT_EQ(world.areaSettings.count, world.areas.count) << name;
        // Cluster 0 stands for no cluster, so two entries are the least that hold a real one.
        EXPECT_GE(world.clusters.count, 2) << name;

        // The centre of a convex area lies inside it: the tree descent must find it again.
        int found = 0;
        for (int32_t a = 1; a < world.areas.count; ++a)
            found += FindPointArea(world, world.areas.data[a].center) == a;
        // Area 0 is counted but not tried, so this allows two misses: with a count of 101, 100
        // areas are tried and 98 must be found.
        EXPECT_GE(found, world.areas.count - 3) << name;
    }
}

TEST_F(AreaMapTest, SpawnPointsLieInAClusteredAreaAboveGround) {
    int mapsWithSpawns = 0;
    for (const std::string &name : maps) {
        const auto spawns = Spawns(name);
        if (spawns.empty())
            continue;
        ++mapsWithSpawns;
        ASSERT_EQ(LoadMap(name), AREA_LOAD_OK) << name;
        for (const auto &spawn : spawns) {
            const float *origin = spawn.data();
            const int32_t area = FindPointArea(world, origin);
            ASSERT_GT(area, 0) << name << " spawn at " << origin[0] << " " << origin[1] << " " << origin[2];
            const AreaSettings &settings = world.areaSettings.data[area];
            EXPECT_LT(settings.cluster, world.clusters.count) << name;
            // A negative cluster is a negated portal number, so with 5 portals the lowest valid
            // value is -4.
            EXPECT_GT(settings.cluster, -world.portals.count) << name;
            EXPECT_TRUE(settings.presenceType & PRESENCE_NORMAL) << name;

            // Straight down to the floor: the trace leaves the walkable areas on an upward plane.
            const float below[3] = {origin[0], origin[1], origin[2] - 1000.0f};
            const AreaTrace down = TraceAreaBox(world, origin, below, PRESENCE_NORMAL);
            ASSERT_FALSE(down.startSolid) << name;
            ASSERT_LT(down.fraction, 1.0f) << name;
            // A normal with z above 0.7 is a slope of less than about 46 degrees, so the trace
            // ended on a floor and not on a wall.
            EXPECT_GT(world.planes.data[down.planeNum].normal[2], 0.7f) << name;
            ASSERT_NE(down.lastArea, 0) << name;
            // The area standing on the floor is one the routing knows: it belongs to a cluster.
            EXPECT_NE(world.areaSettings.data[down.lastArea].cluster, 0) << name;
            EXPECT_EQ(IsOnGround(world, down.endPos, PRESENCE_NORMAL), 1) << name;
            const float high[3] = {down.endPos[0], down.endPos[1], down.endPos[2] + 12.0f};
            // The raised point may lie in no area, for instance under a low ceiling, and then
            // there is nothing to check.
            if (FindPointArea(world, high) != 0) {
                EXPECT_EQ(IsOnGround(world, high, PRESENCE_NORMAL), 0)
                    << name << ": 12 units up is off the ground";
            }

            // The line from the spawn to the floor starts in the spawn's area.
            int32_t areas[AREA_LINE_MAX_AREAS];
            float points[AREA_LINE_MAX_AREAS][3];
            const int32_t crossed = TraceAreaLine(world, origin, down.endPos, areas, points);
            ASSERT_GE(crossed, 1) << name;
            EXPECT_EQ(areas[0], area) << name;
            // Exact comparison is meant: the first point is the start of the line itself, not a
            // computed crossing.
            EXPECT_EQ(points[0][2], origin[2]) << name;
        }
    }
    EXPECT_GE(mapsWithSpawns, 5);
}

TEST_F(AreaMapTest, LiquidAreasWhereTheMapsHaveLiquids) {
    struct Case {
        const char *map;
        int32_t contents;
    };
    // One map for each liquid, so that both content flags are tried on real data.
    const Case cases[] = {{"hydronex2", AREACONTENTS_WATER}, {"oa_koth2", AREACONTENTS_LAVA}};
    for (const Case &c : cases) {
        ASSERT_EQ(LoadMap(c.map), AREA_LOAD_OK) << c.map;
        int liquid = 0;
        for (int32_t a = 1; a < world.areas.count; ++a) {
            if (!(world.areaSettings.data[a].contents & c.contents))
                continue;
            ++liquid;
            const int32_t found = FindPointArea(world, world.areas.data[a].center);
            // The centre may be found in another area than `a`, or in none. What counts is that an
            // area found there carries the same liquid.
            if (found) {
                EXPECT_TRUE(world.areaSettings.data[found].contents & c.contents) << c.map << " area " << a;
            }
        }
        // Guards against a load that loses the content flags, which would leave the loop with
        // nothing to compare.
        EXPECT_GT(liquid, 10) << c.map;
    }
}

TEST_F(AreaMapTest, ALaterMapLoadLeavesTheEarlierAreaDataUnused) {
    ASSERT_EQ(LoadMap("ps37ctf2"), AREA_LOAD_OK);
    const float *c = world.areas.data[5].center;
    // Copied because c points into the hunk, which is re-created below while the point is still
    // needed.
    const float centre[3] = {c[0], c[1], c[2]};
    ASSERT_EQ(FindPointArea(world, centre), 5);

    // The next map load re-creates the arenas; the first world's lumps went with the old hunk.
    ASSERT_TRUE(tree.Extract("maps/ps9ctf.aas"));
    CreateSmallZone();
    CreateMainZone();
    CreateHunk();
    AreaWorld other;
    ASSERT_EQ(other.LoadAreaFile((tree.BspFolder() + "/maps/ps9ctf.aas").c_str()), AREA_LOAD_OK);
    // The flag stays set although the data is gone, so only Usable tells whether the lumps may be
    // read.
    EXPECT_EQ(world.loaded, 1);
    EXPECT_FALSE(world.Usable());
    EXPECT_EQ(FindPointArea(world, centre), 0) << "answers nothing instead of reading freed data";
    EXPECT_EQ(TraceAreaBox(world, centre, centre, PRESENCE_NORMAL).fraction, 0.0f);
    EXPECT_EQ(IsOnGround(world, centre, PRESENCE_NORMAL), 0);
    EXPECT_TRUE(other.Usable());

    // Reloading drops the stale lumps without touching them.
    ASSERT_EQ(world.LoadAreaFile((tree.BspFolder() + "/maps/ps37ctf2.aas").c_str()), AREA_LOAD_OK);
    EXPECT_EQ(FindPointArea(world, centre), 5);
    // Both worlds keep their lumps in the one hunk, so releasing it makes both unusable at once.
    ReleaseHunk();
    EXPECT_EQ(FindPointArea(world, centre), 0) << "destroying the map released the hunk";
    EXPECT_FALSE(other.Usable());
}

} // namespace

namespace {

TEST_F(AreaMapTest, ACutOfARealTreeLoadsAndAgreesWithTheWholeFile) {
    ASSERT_EQ(LoadMap("ps37ctf2"), AREA_LOAD_OK);
    std::vector<int32_t> areaMap;
    // Fills areaMap so that its index is an area number in the cut and its value the number of
    // that area in the whole world. Entry 0 is no area, which is why the loops start at 1.
    const AreaFileBuilder cut = CutAreaWorld(world, 40, &areaMap);
    ASSERT_GT(areaMap.size(), 10u);
    std::vector<std::array<float, 3>> centres;
    for (size_t a = 1; a < areaMap.size(); ++a) {
        const float *c = world.areas.data[areaMap[a]].center;
        // Centres are stored without a place for area 0, so area a is found at centres[a - 1].
        centres.push_back({c[0], c[1], c[2]});
    }
    ASSERT_TRUE(tree.Write("maps/cut.aas", cut.Build()));
    AreaWorld small;
    // The arenas are not re-created here, so `world` stays usable beside `small` and both can be
    // asked about the same point.
    ASSERT_EQ(small.LoadAreaFile((tree.BspFolder() + "/maps/cut.aas").c_str()), AREA_LOAD_OK);
    int agreeing = 0;
    for (size_t a = 1; a < areaMap.size(); ++a) {
        const int32_t inCut = FindPointArea(small, centres[a - 1].data());
        agreeing += inCut == static_cast<int32_t>(a);
        if (inCut != 0) {
            // Whatever area the cut answers with, translated back, must be the one the whole tree
            // gives for that point.
            EXPECT_EQ(areaMap[static_cast<size_t>(inCut)], FindPointArea(world, centres[a - 1].data()));
        }
    }
    // In a cut tree some centres may find no area, so a majority is enough: with 21 entries, 20
    // areas are tried and 11 must agree.
    EXPECT_GT(agreeing, static_cast<int>(areaMap.size()) / 2);
}

} // namespace
