// Switching play mode on a space without a window: the saved script and what leaving restores.
#include "events/SpaceEvent.h"

#include "control/CSS_Space.h"

#include <gtest/gtest.h>

namespace {

const wchar_t kSpace[] =
    L"<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1' MapType='BSP_VER3' FileUrl='a.bsp'/></Resource>"
    L"<ResourceEvent><Event Id='4' SubId='1' SourceStyle='App' SourceId='2' "
    L"Flag='ON_KEYDOWN'/></ResourceEvent>"
    L"</SpaceInfo>";

TEST(PlayMode, LeavingReadsTheScriptSavedWhenPlayBegan) {
    CSS_Space space{nullptr, nullptr};
    CSS_Space::ApplySpaceXml(nullptr, &space, kSpace);
    space.InputBlocked = false;
    space.AppStartPending = false;

    CSS_Space::SetPlayMode(&space, true);
    EXPECT_TRUE(space.PlayMode);
    EXPECT_TRUE(space.InputBlocked);
    EXPECT_FALSE(space.AppStartPending); // set, then taken by sending the App's start events
    EXPECT_TRUE(space.Render.SuppressSelection);
    std::wstring now;
    CSS_Space::BuildSpaceScript(&space, now);
    EXPECT_EQ(space.SavedScript, now);
    EXPECT_NE(space.SavedScript.find(L"<Event Id='4' SubId='1'"), std::wstring::npos);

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
    EXPECT_NE(space.SavedScript.find(L"<Event Id='4' SubId='1'"), std::wstring::npos);
}

} // namespace
