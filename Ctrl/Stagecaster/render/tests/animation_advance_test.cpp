// The per-frame advance of item animations and the end of a generated move.
#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"

#include <gtest/gtest.h>

namespace {

struct Raised {
    int eventId, subId, animationId;
};
// Outlives the fixture object that googletest builds anew for each test, so SetUp has to clear it;
// otherwise events raised in one test would count in the next.
std::vector<Raised> g_raised;

// One item holding a mesh of one object, its clock at 0 and its last key at 100, so an advance of
// more than 0.1 s runs past the end.
struct AdvanceFixture : ::testing::Test {
    CSR_CharacterRender render{nullptr, nullptr};
    CSR_RenderItem *record = nullptr;
    void SetUp() override {
        g_raised.clear();
        auto *mesh = new CSR_MeshData;
        auto object = std::make_unique<CSR_MeshObject>();
        // Zero is a running clock at its start; -1 marks a stopped one.
        object->BoneFrameTime = 0;
        object->BoneLastKeyTime = 100;
        mesh->Objects.push_back(std::move(object));
        record = render.SetItem(mesh, 1, 1, L"Character", L"c");
        render.RaiseLinkEvent = [](CSR_RenderOwner *, const std::wstring &, CSR_RenderItem *, int e, int s,
                                   int a, bool) {
            g_raised.push_back({e, s, a});
            return true;
        };
    }
    void TearDown() override { render.SetItem(nullptr, 0, 1, L"Character", L""); }
    CSR_MeshObject &Object() { return *record->Mesh->Objects[0]; }
};

} // namespace

TEST_F(AdvanceFixture, ClocksRunInMillisecondsAndThePlayClockOnlyInPlayMode) {
    render.AdvanceItemAnimations(nullptr, 0.016f);
    // Seconds come in and milliseconds are kept: 0.016 s gives 16.
    EXPECT_EQ(Object().BoneFrameTime, 16);
    EXPECT_EQ(render.PlayClock, 0.0f);
    Object().BoneFrameTime = -1;
    render.AdvanceItemAnimations(nullptr, 0.05f);
    EXPECT_EQ(Object().BoneFrameTime, -1);
    // The stopped clock gained nothing from the 0.05 s: BoneTime is still 16, not 66.
    EXPECT_NEAR(Object().BoneTime, 16.0f, 1e-3f);
}

TEST_F(AdvanceFixture, PendingZeroRepeatsAndAnEventStopsAndContinues) {
    record->PendingEventId = 0;
    render.AdvanceItemAnimations(nullptr, 0.15f);
    // 150 ms passes the end at 100, and the clock restarts at 0 rather than at the 50 left over.
    EXPECT_EQ(Object().BoneFrameTime, 0);
    EXPECT_TRUE(g_raised.empty());

    record->PendingEventId = 4;
    record->PendingSubId = 2;
    record->PendingSourceId = 3;
    render.AdvanceItemAnimations(nullptr, 0.15f);
    EXPECT_EQ(Object().BoneFrameTime, -1);
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0].eventId, 4);
    EXPECT_EQ(g_raised[0].animationId, 3);
    // Reset to -1 once raised, so the same end is not reported again.
    EXPECT_EQ(record->PendingEventId, -1);
}

TEST_F(AdvanceFixture, AHiddenObjectStopsWithoutRaising) {
    record->PendingEventId = 4;
    Object().Visible = 0;
    render.AdvanceItemAnimations(nullptr, 0.2f);
    EXPECT_EQ(Object().BoneFrameTime, -1);
    EXPECT_TRUE(g_raised.empty());
    // The event stays pending, as the hidden object's end did not consume it.
    EXPECT_EQ(record->PendingEventId, 4);
}

TEST_F(AdvanceFixture, AnEndedMoveLeavesTheItemAtItsEndWithoutKeys) {
    record->PendingEventId = 4;
    record->Moving = true;
    // The end of the move: it has to reach the placements before MoveKey is zeroed.
    record->MoveKey.Position = D3DXVECTOR3(100.0f, 0.0f, 0.0f);
    record->MoveKey.Rotation = D3DXVECTOR3(0.0f, 0.5f, 0.0f);
    Object().ObjKeys.resize(4);
    Object().ObjKeyCount = 4;
    render.AdvanceItemAnimations(nullptr, 0.2f);
    EXPECT_FALSE(record->Moving);
    EXPECT_FLOAT_EQ(Object().Placement.Position.x, 100.0f);
    EXPECT_FLOAT_EQ(Object().BasePlacement.Rotation.y, 0.5f);
    EXPECT_EQ(Object().ObjKeyCount, 0);
    EXPECT_EQ(record->MoveKey.Position.x, 0.0f);
}

TEST_F(AdvanceFixture, StopKeepsTheClock) {
    render.AdvanceItemAnimations(nullptr, 0.04f);
    // Any index other than -1 does here, so that the reset by the stop shows.
    Object().CurrentObjKey = 2;
    render.StopItemAnimation(1, L"Character");
    EXPECT_EQ(Object().BoneFrameTime, -1);
    EXPECT_EQ(Object().CurrentObjKey, -1);
    EXPECT_NEAR(Object().BoneTime, 40.0f, 1e-3f);
}
