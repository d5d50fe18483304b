// Area data of whole maps: the BSP loader brings the area file along, the point-contents
// operation answers from the map's brushes, and the spawn points of the entity text are checked.
#include "map_testing/AreaTestSupport.h"
#include "BspWorld.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"

#include "base/strings.h"

#include <map>
#include <string>

namespace {

// Origins of the entities of one class, read from the loaded map's entity text with the map
// engine's own tokenizer.
std::vector<std::array<float, 3>> OriginsFromEntityText(const std::string &text,
                                                        const std::string &className) {
    std::vector<std::array<float, 3>> origins;
    const char *p = text.c_str();
    std::map<std::string, std::string> keys;
    // ParseToken sets p to null at the end of the text, which ends the loop here or at the check
    // below.
    while (p) {
        std::string token = ParseToken(p);
        if (!p)
            break;
        if (token == "{") {
            keys.clear();
        } else if (token == "}") {
            std::array<float, 3> o{};
            // An entity is judged only at its closing brace, because its keys may come in any
            // order. operator[] gives an empty string for a missing key, so an entity without
            // three readable numbers is left out.
            if (keys["classname"] == className &&
                std::sscanf(keys["origin"].c_str(), "%f %f %f", &o[0], &o[1], &o[2]) == 3)
                origins.push_back(o);
        } else {
            // Outside braces tokens come in pairs, so the value is taken here and is not mistaken
            // for the next key.
            const std::string value = ParseToken(p);
            keys[token] = value;
        }
    }
    return origins;
}

// Keeps one constructed world between SetUp and TearDown. The tests replace it for each map with
// clear, destroy and construct, in that order, so TearDown finds a constructed world to release.
class AreaBspTest : public MapStateTest {
protected:
    void SetUp() override {
        MapStateTest::SetUp();
        ConstructBspWorld(world, nullptr, false);
    }
    void TearDown() override {
        ClearBspWorld(world);
        DestroyBspWorld(world);
        // Checked after the world is gone: neither loading nor releasing a map may leave an area
        // file open.
        EXPECT_EQ(OpenAreaFileCount(), 0);
        MapStateTest::TearDown();
    }

    bool LoadMap(const std::string &name) {
        // Both files go into the same folder, as the load looks for the area file beside the map.
        // The path is relative and resolves because the tree's root is the current directory.
        EXPECT_TRUE(tree.Extract("maps/" + name + ".bsp")) << name;
        EXPECT_TRUE(tree.Extract("maps/" + name + ".aas")) << name;
        const std::wstring path = sc::Utf8ToWide(tree.BspFolder() + "/maps/" + name + ".bsp");
        return LoadBspWorld(world, path, CString(sc::Utf8ToWide(tree.Style()).c_str()), false);
    }

    oa::StyleTree tree;
    BspWorld world;
};

TEST_F(AreaBspTest, EveryMapBringsItsAreaFileAndItsSpawnsStandInOpenAreas) {
    const auto maps = oa::PackageMaps(oa::kMapPackage);
    // Without this a machine lacking the packages would run the loop zero times.
    ASSERT_GE(maps.size(), 10u);
    int spawnsChecked = 0;
    for (const std::string &name : maps) {
        ClearBspWorld(world);
        DestroyBspWorld(world);
        ConstructBspWorld(world, nullptr, false);
        ASSERT_TRUE(LoadMap(name)) << name;
        const AreaWorld &area = world.Area;
        ASSERT_TRUE(area.Usable()) << name << ": the map load reads the area file beside it";
        ASSERT_EQ(OpenAreaFileCount(), 0);

        std::string file;
        ASSERT_TRUE(oa::ReadEntry("maps/" + name + ".aas", file));
        std::array<int32_t, AREA_LUMP_COUNT> lengths{};
        int32_t version = 0;
        ASSERT_TRUE(ReadLumpLengths(file, lengths, version));
        // The expected count comes from the file's own header, independently of the loader: with
        // 48 bytes per area, a lump of 4800 bytes must give 100 areas.
        EXPECT_EQ(area.areas.count, lengths[AREALUMP_AREAS] / 48) << name;

        for (const auto &spawn : OriginsFromEntityText(world.EntityText, "info_player_deathmatch")) {
            ++spawnsChecked;
            const int32_t a = FindPointArea(area, spawn.data());
            // Area 0 means that the point lies in no area, so it must be ruled out before the
            // number indexes the settings.
            ASSERT_GT(a, 0) << name;
            EXPECT_GE(area.areaSettings.data[a].cluster, 0) << name;
            EXPECT_EQ(PointContents(spawn.data(), &world) & 1, 0)
                << name << ": a spawn is not inside a solid brush";
            // Starts at -1 so that the check for 0 below proves CheckLiquid wrote the value.
            int32_t kind = -1;
            EXPECT_EQ(CheckLiquid(area, spawn.data(), &world, &kind), 0) << name;
            EXPECT_EQ(kind, 0);
            // The trace needs a far end well below the floor; a fraction under 1 then shows that
            // something stopped it, and its end point must count as ground.
            const float below[3] = {spawn[0], spawn[1], spawn[2] - 1000.0f};
            const AreaTrace down = TraceAreaBox(area, spawn.data(), below, PRESENCE_NORMAL);
            ASSERT_LT(down.fraction, 1.0f) << name;
            EXPECT_EQ(IsOnGround(area, down.endPos, PRESENCE_NORMAL), 1) << name;
        }
    }
    EXPECT_GT(spawnsChecked, 50);
}

TEST_F(AreaBspTest, WaterAreasAreWaterInTheMapsBrushes) {
    int mapsWithWater = 0;
    for (const std::string &name : oa::PackageMaps(oa::kMapPackage)) {
        ClearBspWorld(world);
        DestroyBspWorld(world);
        ConstructBspWorld(world, nullptr, false);
        ASSERT_TRUE(LoadMap(name)) << name;
        const AreaWorld &area = world.Area;
        ASSERT_TRUE(area.Usable()) << name;
        int water = 0, agreeing = 0;
        // Numbering starts at 1, since 0 stands for no area.
        for (int32_t a = 1; a < area.areas.count; ++a) {
            if (!(area.areaSettings.data[a].contents & AREACONTENTS_WATER))
                continue;
            ++water;
            const float *centre = area.areas.data[a].center;
            // Areas hold player origins: an area is water when the player's box, reaching 24 units
            // below the origin, touches water. Ask at those feet (the test looks 2 units lower).
            const float feet[3] = {centre[0], centre[1], centre[2] - 22.0f};
            int32_t kind = 0;
            // Adds 1 only when the call reports liquid and the kind it wrote is water; &&
            // guarantees that kind is read after the call.
            agreeing += CheckLiquid(area, feet, &world, &kind) == 1 && kind == LIQUID_WATER;
        }
        if (water == 0)
            continue;
        ++mapsWithWater;
        // Not every centre has to agree. The bound is rounded down: 10 water areas need 10 * 3 / 4
        // = 7.
        EXPECT_GE(agreeing, water * 3 / 4) << name << ": " << agreeing << " of " << water;
    }
    // Maps without water are skipped above, so this keeps the test from passing with nothing
    // compared.
    EXPECT_GE(mapsWithWater, 4);
}

} // namespace
