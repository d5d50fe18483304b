// Switching play mode on a space without a window: the saved script and what leaving restores.
#include "events/SpaceEvent.h"
#include "events/CSS_EventAnimation.h"

#include "space/CSS_Space.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// The play flag has no assignment: only the space's own play steps change it.
static_assert(!std::is_assignable_v<CSR_PlayFlag &, bool>);
static_assert(!std::is_assignable_v<CSR_PlayFlag &, const CSR_PlayFlag &>);
static_assert(std::is_convertible_v<const CSR_PlayFlag &, bool>);

const wchar_t kSpace[] =
    L"<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1' MapType='BSP_VER3' FileUrl='a.bsp'/></Resource>"
    L"<ResourceEvent><Event Id='4' SubId='1' SourceStyle='App' SourceId='2' "
    L"Flag='ON_KEYDOWN'/></ResourceEvent>"
    L"</SpaceInfo>";

TEST(PlayMode, LeavingReadsTheScriptSavedWhenPlayBegan) {
    CSS_Space space{nullptr, nullptr};
    CSS_Space::ApplySpaceXml(nullptr, &space, kSpace);
    space.Play.TakeInput();
    space.Play.AppStartSent();

    CSS_Space::SetPlayMode(&space, true);
    EXPECT_TRUE(space.PlayMode);
    EXPECT_TRUE(space.Play.InputBlocked());
    EXPECT_FALSE(space.Play.AppStartPending()); // set, then taken by sending the App's start events
    EXPECT_TRUE(space.Render.SuppressSelection);
    std::wstring now;
    CSS_Space::BuildSpaceScript(&space, now);
    EXPECT_EQ(space.PlaySavedScript(), now);
    EXPECT_NE(space.PlaySavedScript().find(L"<Event Id='4' SubId='1'"), std::wstring::npos);

    // The game changes the definitions; leaving play mode throws that away.
    static_cast<SpaceEvent *>(space.Events[0])->Flag = L"ON_CLICK";
    space.Events.Add(new SpaceEvent);
    CSS_Space::SetPlayMode(&space, false);
    EXPECT_FALSE(space.PlayMode);
    EXPECT_FALSE(space.Render.SuppressSelection);
    ASSERT_GE(space.Events.GetSize(), 1);
    SpaceEvent *restored = space.FindEvent(4, 1);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Flag, L"ON_KEYDOWN");
    // The saved script's generated start-up definition (Id 5) came back with it.
    EXPECT_NE(space.FindEvent(5, 1), nullptr);
    EXPECT_EQ(space.Events.GetSize(), 2);
}

TEST(PlayMode, SwitchingOffWhenNeverOnSavesWithoutClearing) {
    CSS_Space space{nullptr, nullptr};
    CSS_Space::ApplySpaceXml(nullptr, &space, kSpace);
    CSS_Space::SetPlayMode(&space, false);
    EXPECT_FALSE(space.PlayMode);
    EXPECT_EQ(space.Events.GetSize(), 1);
    EXPECT_NE(space.PlaySavedScript().find(L"<Event Id='4' SubId='1'"), std::wstring::npos);
}

} // namespace

namespace {

// What the script for hosts cannot carry survives a play round trip: a space without a Back item,
// and the host-given sizes and rotations of actions.
TEST(PlayMode, ARoundTripRestoresWhatTheHostScriptLeavesOut) {
    const wchar_t kNoBack[] =
        L"<SpaceInfo><Resource StyleAlias='Sample'></Resource><ResourceEvent>"
        L"<Event Id='4' SubId='1' SourceStyle='App' SourceId='2' Flag='ON_KEYDOWN'>"
        L"<Animation AnimationId='1' TargetStyle='Character' Method='SetItemSize' SizeX='120' SizeY='80' "
        L"SizeZ='60' RotateX='10' RotateY='20' RotateZ='30'/></Event></ResourceEvent>"
        L"<VariableCluster><Variable Id='1' Alias='score'/></VariableCluster></SpaceInfo>";
    CSS_Space space{nullptr, nullptr};
    CSS_Space::ApplySpaceXml(nullptr, &space, kNoBack);
    ASSERT_EQ(space.Events.GetSize(), 1);
    std::wstring hostScript;
    CSS_Space::BuildSpaceScript(&space, hostScript);
    EXPECT_TRUE(hostScript.empty()) << "the script for hosts needs a Back item";

    CSS_Space::SetPlayMode(&space, true);
    auto *action = static_cast<CSS_EventAnimation *>(space.FindEvent(4, 1)->Animations[0]);
    action->SizeX = 1;
    action->RotateZ = 2;
    space.Events.Add(new SpaceEvent);
    CSS_Space::SetPlayMode(&space, false);

    ASSERT_EQ(space.Events.GetSize(), 1);
    SpaceEvent *restored = space.FindEvent(4, 1);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->Animations.GetSize(), 1);
    auto *a = static_cast<CSS_EventAnimation *>(restored->Animations[0]);
    EXPECT_EQ(a->Method, L"SetItemSize");
    EXPECT_FLOAT_EQ(a->SizeX, 120.0f);
    EXPECT_FLOAT_EQ(a->SizeY, 80.0f);
    EXPECT_FLOAT_EQ(a->SizeZ, 60.0f);
    EXPECT_FLOAT_EQ(a->RotateX, 10.0f);
    EXPECT_FLOAT_EQ(a->RotateY, 20.0f);
    EXPECT_FLOAT_EQ(a->RotateZ, 30.0f);
    EXPECT_EQ(space.Variables.GetSize(), 1);
}

} // namespace
