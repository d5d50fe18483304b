// Traces, point contents, box position tests and entity touching on the hand-made map.
#include "map_testing/BspTestMap.h"
#include "BspWorld.h"
#include "Collision.h"
#include "MapEntity.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"

#include <base/strings.h>

#include <cmath>

namespace {

class CollisionTest : public MapStateTest {
protected:
    void SetUp() override {
        MapStateTest::SetUp();
        CloseAllAreaFiles();
        ConstructBspWorld(world, nullptr, false);
    }
    void TearDown() override {
        DestroyBspWorld(world);
        MapStateTest::TearDown();
    }
    void Load(const BspTestMap &map) {
        ASSERT_TRUE(tree.Write("maps/c.bsp", map.Build()));
        ASSERT_TRUE(
            LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/maps/c.bsp"), CString(L"oa"), false));
    }
    TraceResult Box(float x, float y, float z, float half, int32_t model = 0, const float *origin = nullptr) {
        static const float zero[3] = {0, 0, 0};
        float p[3] = {x, y, z}, mins[3] = {-half, -half, -half}, maxs[3] = {half, half, half};
        TraceResult r;
        BoxTrace(r, zero, world.Collision, p, p, mins, maxs, model, origin ? origin : zero);
        return r;
    }

    oa::StyleTree tree;
    BspWorld world;
};

TEST_F(CollisionTest, PointContentsAndLeaves) {
    Load(BspTestMap());
    const float floor[3] = {0, 0, -8}, water[3] = {100, 100, 32}, air[3] = {0, 0, 32};
    EXPECT_EQ(PointContents(floor, &world), 1);
    EXPECT_EQ(PointContents(water, &world), 0x20);
    EXPECT_EQ(PointContents(air, &world), 0);
    EXPECT_EQ(PointLeaf(world, air), 0);
    EXPECT_EQ(PointLeaf(world, floor), 1);
    const float onPlane[3] = {0, 0, 0};
    EXPECT_EQ(PointLeaf(world, onPlane), 0); // d = 0 takes the first child
    int32_t kind = -1;
    const float aboveWater[3] = {100, 100, 33};
    EXPECT_EQ(CheckLiquid(world.Area, aboveWater, &world, &kind), 1);
    EXPECT_EQ(kind, LIQUID_WATER);
    EXPECT_EQ(CheckLiquid(world.Area, air, &world, &kind), 0);
}

TEST_F(CollisionTest, MoveTraceStopsAtTheFloorWithinItsRadius) {
    Load(BspTestMap());
    const float start[3] = {0, 0, 64}, end[3] = {0, 0, -64};
    float out[3];
    EXPECT_TRUE(BspTraceMove(world, start, end, out, 0.0f));
    EXPECT_NEAR(out[2], 0.01f, 1e-3f);
    EXPECT_FLOAT_EQ(GetMoveTraceState().HitNormal[2], 1.0f);
    EXPECT_TRUE(BspTraceMove(world, start, end, out, 8.0f));
    EXPECT_NEAR(out[2], 8.01f, 1e-3f);

    // Missing the floor: the end comes back and nothing stops the trace.
    const float high[3] = {0, 0, 200}, over[3] = {50, 0, 100};
    EXPECT_FALSE(BspTraceMove(world, high, over, out, 4.0f));
    EXPECT_FLOAT_EQ(out[0], 50.0f);

    // A segment wholly inside the floor brush is not stopped by it.
    const float in1[3] = {0, 0, -4}, in2[3] = {10, 0, -8};
    EXPECT_FALSE(BspTraceMove(world, in1, in2, out, 0.0f));

    // Starting within the epsilon of the face: fraction 0 and the hit normal left as it was.
    GetMoveTraceState().HitNormal[0] = 7.0f;
    const float skin[3] = {0, 0, 0.005f}, down[3] = {0, 0, -32};
    EXPECT_TRUE(BspTraceMove(world, skin, down, out, 0.0f));
    EXPECT_FLOAT_EQ(GetMoveTraceState().Fraction, 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.005f);
    EXPECT_FLOAT_EQ(GetMoveTraceState().HitNormal[0], 7.0f);

    // Start equal to end: both ends lie on the same side of every face, so no brush clips the
    // trace, even with a face within the radius; the out point is the start.
    const float near[3] = {0, 0, 3};
    EXPECT_FALSE(BspTraceMove(world, near, near, out, 4.0f));
    EXPECT_FLOAT_EQ(out[2], 3.0f);
    const float air[3] = {0, 0, 32};
    EXPECT_FALSE(BspTraceMove(world, air, air, out, 4.0f));
}

TEST_F(CollisionTest, CollideAndSlideHeadOnTurnsBack) {
    Load(BspTestMap());
    const float start[3] = {0, 0, 64}, end[3] = {0, 0, -64}, offset[3] = {0, 0, 0};
    float out[3], normal[3];
    EXPECT_TRUE(BspCollideAndSlide(normal, world, 0.0f, start, end, out, offset));
    EXPECT_FLOAT_EQ(normal[2], 1.0f);
    // p1 is 0.01 above the floor; the slide reverses the movement by |p1 - start|.
    EXPECT_NEAR(out[2], 64.0f, 1e-3f);

    const float free1[3] = {0, 0, 64}, free2[3] = {32, 0, 64};
    EXPECT_FALSE(BspCollideAndSlide(normal, world, 1.0f, free1, free2, out, offset));
    EXPECT_FLOAT_EQ(out[0], 32.0f);
    EXPECT_FLOAT_EQ(normal[0] + normal[1] + normal[2], 0.0f);
}

TEST_F(CollisionTest, BoxPositionTests) {
    BspTestMap map;
    // Cut the door's top corner off: x + z <= 0 on the seventh side.
    map.brushSides.push_back({static_cast<int32_t>(map.planes.size()), 0});
    map.planes.push_back({{0.70710678f, 0, 0.70710678f}, 0});
    // The door's sides must stay together: move them to the end and point the brush there.
    int32_t first = static_cast<int32_t>(map.brushSides.size());
    for (int s = 0; s < 6; ++s)
        map.brushSides.push_back(map.brushSides[12 + s]);
    map.brushSides.push_back(map.brushSides[18]);
    map.brushes[2] = {first, 7, 0};
    Load(map);

    TraceResult r = Box(0, 0, -8, 4);
    EXPECT_TRUE(r.AllSolid);
    EXPECT_TRUE(r.StartSolid);
    EXPECT_EQ(r.Fraction, 0.0f);
    EXPECT_EQ(r.Contents, 1);
    r = Box(0, 0, 3, 4); // reaches 1 unit into the floor
    EXPECT_TRUE(r.AllSolid);
    r = Box(0, 0, 32, 4);
    EXPECT_FALSE(r.AllSolid);
    EXPECT_EQ(r.Fraction, 1.0f);
    EXPECT_EQ(r.Contents, 0);
    EXPECT_FLOAT_EQ(r.EndPos[2], 32.0f);
    r = Box(100, 100, 32, 0);
    EXPECT_EQ(r.Contents, 0x20);

    // Sub-model 1 with its seventh side; the box's nearest corner decides.
    EXPECT_EQ(Box(-100, 0, 50, 0, 1).Contents, 1);
    EXPECT_EQ(Box(-70, 0, 72, 0, 1).Contents, 0);
    EXPECT_EQ(Box(-70, 0, 72, 4, 1).Contents, 1);
    const float moved[3] = {64, 0, 0};
    EXPECT_EQ(Box(-32, 0, 64, 0, 1, moved).Contents, 1);
    EXPECT_EQ(Box(-100, 0, 64, 0, 1, moved).Contents, 0);
    // A model number naming no model tests nothing.
    EXPECT_EQ(Box(0, 0, -8, 0, 200).Contents, 0);
    EXPECT_EQ(Box(0, 0, -8, 0, BOX_MODEL_NONE).Contents, 0);
}

TEST_F(CollisionTest, TouchedEntityIsTheLastBrushModelHoldingTheEye) {
    BspTestMap map;
    map.entities += "{\n\"classname\" \"info_null\"\n\"origin\" \"0 0 8\"\n}\n";
    Load(map);
    const float eye[3] = {-32, 0, 64};
    FindTouchedEntity(world, eye);
    EXPECT_EQ(world.Collision.TouchedEntity, GetMapEntity(2));
    const float away[3] = {0, 0, 64};
    FindTouchedEntity(world, away);
    EXPECT_EQ(world.Collision.TouchedEntity, GetMapEntity(2)); // kept when none is found
}

TEST_F(CollisionTest, BoxHelpers) {
    BspPlane axial{{0, 0, 1}, 10, 2, 0};
    const float lo[3] = {0, 0, 0}, hi[3] = {5, 5, 5}, mid[3] = {0, 0, 8}, top[3] = {5, 5, 12};
    EXPECT_EQ(BoxOnPlaneSide(lo, axial, hi), 2);
    EXPECT_EQ(BoxOnPlaneSide(mid, axial, top), 3);
    const float above[3] = {0, 0, 10};
    EXPECT_EQ(BoxOnPlaneSide(above, axial, top), 1);
    BspPlane slanted{{0.6f, -0.8f, 0}, 1, 3, 2};
    const float a[3] = {2, -2, 0}, b[3] = {3, -1, 1};
    EXPECT_EQ(BoxOnPlaneSide(a, slanted, b), 1); // 0.6 x - 0.8 y >= 2 over the box
    const float c[3] = {-3, 0, 0}, d[3] = {3, 1, 1};
    EXPECT_EQ(BoxOnPlaneSide(c, slanted, d), 3);
    const float mins[3] = {-1, -2, -3}, maxs[3] = {3, 1, 2};
    EXPECT_FLOAT_EQ(RadiusFromBounds(mins, maxs), std::sqrt(22.0f));

    Load(BspTestMap());
    int32_t leafs[1];
    LeafList list;
    list.MaxCount = 1;
    list.List = leafs;
    list.Bounds[0][2] = -4;
    list.Bounds[1][2] = 4;
    BoxLeafs(world.Collision, list, 0);
    EXPECT_EQ(list.Count, 1);
    EXPECT_TRUE(list.Overflowed);
    EXPECT_EQ(list.LastLeaf, 0);
}

} // namespace
