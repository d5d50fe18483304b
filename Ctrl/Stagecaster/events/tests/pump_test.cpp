// The frame pump drives the event engine: each pumped frame runs the tick (frame move) and then
// advances the timed queue by the pump's step, 50 from the timer and 10 from a focus gain.
#include "events/CSI_EventManager.h"
#include "events/RunningEvent.h"

#include "control/tests/SpaceFixture.h"

namespace {

using spacetest::SpaceFixture;

const wchar_t kDelayed[] = L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='4' "
                           L"Flag='ON_KEYDOWN' StartTime='120'/></ResourceEvent></SpaceInfo>";

TEST_F(SpaceFixture, StartTimeCountsTimerAndFocusStepsAndRunsInTheNextFrame) {
    spacetest::TestControl *control = Create(kDelayed);
    CSS_Space *space = control->space;
    ASSERT_EQ(space->Events.GetSize(), 1);
    space->Visible = 1;
    CSS_Space::PumpFrame(space, 10.0f, 0); // the framework's first frame has no elapsed time
    CSI_EventManager &manager = space->EventManager;
    auto *entry = new RunningEvent;
    ASSERT_TRUE(manager.BindDefinition(entry, 0));
    entry->EventId = 1;
    entry->SubId = 1;
    manager.AddTimed(entry);

    const struct {
        float step;
        int pumpFlag;
        float elapsed;
    } frames[] = {{50.0f, 1, 50.0f}, {10.0f, 0, 60.0f}, {50.0f, 1, 110.0f}};
    for (const auto &f : frames) {
        CSS_Space::PumpFrame(space, f.step, f.pumpFlag);
        ASSERT_EQ(manager.TimedEvents.GetSize(), 1) << f.elapsed;
        EXPECT_FLOAT_EQ(entry->Elapsed, f.elapsed);
        EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
    }
    // 120 reached after this frame: the entry waits in the active queue for the next frame.
    CSS_Space::PumpFrame(space, 10.0f, 0);
    EXPECT_TRUE(manager.TimedEvents.IsEmpty());
    ASSERT_EQ(manager.ActiveEvents.GetSize(), 1);
    EXPECT_EQ(manager.ActiveEvents[0], entry);
    CSS_Space::PumpFrame(space, 50.0f, 1);
    EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
}

} // namespace
