// The event engine through the built control in the test container: raised events that travel
// through an echoing host, and the messages the host receives.
#include "ContainerSession.h"

namespace {

using eventtest::ContainerSession;

// Each test compares sessions that differ in as little as the `echo on` command, so a change in
// the output can be put down to the host's echo.
class SessionTest : public ContainerSession {
protected:
    // Runs a container session; the lines of its output.
    std::vector<std::string> Session(const std::string &commands) {
        // A failed run is recorded but does not stop the test: the lines printed so far are still
        // returned and checked.
        EXPECT_EQ(Run("'" + Bin("sccontainer") + "'", commands), 0) << err;
        return Lines();
    }
};

// SourceId -1 marks a definition that DeleteOneShotDefinitions removes once the active queue is
// empty. The closing newline lets further commands be appended directly.
const char kOnStart[] =
    "resetview-text <SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' "
    "ParentId='-1' Flag='ON_START' MainParam='it&apos;s'><Animation AnimationId='-1' TargetStyle='App' "
    "TargetId='1' "
    "Method='ExitApplication'/></Event></ResourceEvent></SpaceInfo>\n";

const char kExit[] =
    "event SpaceAction <FromSpaceEvent EventTag='ExitApplication' SourceType='App' SourceId='-1' "
    "SourceAlias='' ParentId='-1' ParentType='' EventParam=''></FromSpaceEvent>";

// Both sessions load the same script; only the second turns the echo on.
TEST_F(SessionTest, OnStartRunsOnlyAfterTheHostsEcho) {
    // The start event goes to the host; without the echo it never runs.
    std::vector<std::string> lines =
        Session(std::string("create\nshow\nclearview\n") + kOnStart + "tick 3\n");
    // This has to be an ASSERT: the next check indexes `lines` with the position found, and a
    // missing line would give -1.
    ASSERT_EQ(Count(lines, "event SpaceAction <FireEvent>"), 1) << out;
    // The whole line is compared, which pins the attribute order and the renaming on the way out:
    // Id becomes ID, SourceStyle becomes SourceType, Flag becomes EventFlag. Attributes the script
    // left out still appear, such as Delta='0', and the apostrophe must be escaped again.
    EXPECT_EQ(
        lines[Find(lines, "event SpaceAction <FireEvent>")],
        "event SpaceAction <FireEvent><Event ID='1' SubID='1' SourceType='App' SourceID='-1' "
        "SourceSpecies='' "
        "SourceAlias='' ParentId='-1' EventFlag='ON_START' MainParam='it&apos;s' SubParam='' Animation='-1' "
        "TargetNode='-1' AloneAnimation='false' SelfEvent='true' FirstEvent='true' Delta='0' SensorType='' "
        "SensorID='-1'></Event></FireEvent>");
    EXPECT_EQ(Find(lines, kExit), -1) << out;

    // With the echo (and an apostrophe in its parameter) it runs once, after the echo.
    lines = Session(std::string("create\nshow\necho on\nclearview\n") + kOnStart + "tick 3\n");
    // EventTick empties the active queue before it sends outgoing events, so an event handed back
    // during the send has to wait for a later tick. One tick would be too few here.
    int fired = Find(lines, "event SpaceAction <FireEvent>");
    ASSERT_GE(fired, 0) << out;
    EXPECT_EQ(Count(lines, "event SpaceAction <FireEvent>"), 1) << out;
    int exit = Find(lines, kExit);
    // Since `fired` is at least 0, this also fails when the exit line is missing and `exit` is -1.
    ASSERT_GT(exit, fired) << out;
    EXPECT_EQ(Count(lines, kExit), 1) << out; // the one-shot definition is gone afterwards
}

// SourceId is 1 here, not -1, so the one-shot cleanup leaves this definition in place.
TEST_F(SessionTest, PlayModeSendsTheStartEventsAndRunsThemAfterTheEcho) {
    // An action numbered 1 runs only in play mode; EnableEvent sends the App's start events.
    const std::string script =
        "resetview-text <SpaceInfo><ResourceEvent><Event Id='2' SubId='1' SourceStyle='App' SourceId='1' "
        "ParentId='-1' Flag='ON_START'><Animation AnimationId='1' TargetStyle='App' "
        "Method='ExitApplication'/>"
        "</Event></ResourceEvent></SpaceInfo>\n"
        "tick 2\nenableevent 1\ntick 3\n";
    std::vector<std::string> lines = Session("create\nshow\necho on\n" + script);
    int fired =
        Find(lines, "event SpaceAction <FireEvent><Event ID='2' SubID='1' SourceType='App' SourceID='1' ");
    ASSERT_GE(fired, 0) << out;
    // The search starts at the fired line, so an earlier exit cannot satisfy it.
    EXPECT_GT(Find(lines, kExit, fired), fired) << out;
    // The count covers the whole output: an exit during the ticks before `enableevent` as well as
    // one after it would make 2.
    EXPECT_EQ(Count(lines, kExit), 1) << out;

    lines = Session("create\nshow\n" + script);
    EXPECT_GE(Find(lines, "event SpaceAction <FireEvent><Event ID='2' SubID='1'"), 0) << out;
    EXPECT_EQ(Find(lines, kExit), -1) << out;
}

TEST_F(SessionTest, ASubEventChainTravelsThroughTheHost) {
    // The two definitions share Id 5 and differ in SubId. Only sub-event 1 is handed in, so
    // sub-event 2 can come only from the chain.
    const std::string script =
        "resetview-text <SpaceInfo><ResourceEvent>"
        "<Event Id='5' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
        "<Animation AnimationId='-1' TargetStyle='App' Method='SetAttributeOnSucess'/></Event>"
        "<Event Id='5' SubId='2' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
        "<Animation AnimationId='-1' TargetStyle='App' Method='ExitApplication'/></Event>"
        "</ResourceEvent></SpaceInfo>\n"
        // The host hands the raised event of sub-event 1 back.
        "resetview-text <SpaceInfo><FireEvent><Event ID='5' SubID='1' SourceType='App' SourceID='1' "
        "EventFlag='ON_KEYDOWN' Animation='-1' TargetNode='-1' SelfEvent='true'/></FireEvent></SpaceInfo>\n"
        "tick 3\n";
    std::vector<std::string> lines = Session("create\nshow\necho on\n" + script);
    int end =
        Find(lines,
             "event SpaceAction <SpaceEventEnd EventID='5' SourceType='App' SourceID='1' SucessFlag='true'>");
    ASSERT_GE(end, 0) << out;
    int second = Find(
        lines, "event SpaceAction <FireEvent><Event ID='5' SubID='2' SourceType='App' SourceID='1' ", end);
    // `second` is where the next search starts, so the test stops here if it was not found.
    ASSERT_GT(second, end) << out;
    EXPECT_GT(Find(lines, kExit, second), second) << out;
    // The text stops before EventID, so an end report for any event would be counted.
    EXPECT_EQ(Count(lines, "event SpaceAction <SpaceEventEnd"), 1) << out;
    EXPECT_EQ(Count(lines, kExit), 1) << out;

    // Without the echo the chain stops at the host.
    lines = Session("create\nshow\n" + script);
    // Sub-event 1 is handed in by the script and needs no echo, so sub-event 2 is still raised; it
    // just never comes back to run.
    EXPECT_GE(Find(lines, "event SpaceAction <FireEvent><Event ID='5' SubID='2'"), 0) << out;
    EXPECT_EQ(Find(lines, kExit), -1) << out;
}

TEST_F(SessionTest, EchoesThatMatchNothingAreDropped) {
    // No definitions are loaded. The first event names a source nothing matches; the second has an
    // empty SourceType and no SubID.
    std::vector<std::string> lines = Session(
        "create\nshow\necho on\n"
        "resetview-text <SpaceInfo><FireEvent><Event ID='9' SubID='1' SourceType='Character' SourceID='3' "
        "EventFlag='EVENT_COLLISION' Animation='2' TargetNode='7'/></FireEvent></SpaceInfo>\n"
        "resetview-text <SpaceInfo><FireEvent><Event ID='9' SourceType=''/></FireEvent></SpaceInfo>\n"
        "tick 2\n");
    EXPECT_EQ(Find(lines, "event "), -1) << out;
    // Dropping an event is not a load failure: each of the two `resetview-text` commands still
    // reports success.
    EXPECT_EQ(Count(lines, "result: SUCCESS! load=1"), 2) << out;
}

TEST_F(SessionTest, EditClicksAreReported) {
    std::vector<std::string> lines = Session(
        "create\nshow\n"
        "resetview-text <SpaceInfo><Resource><Back Id='3' Alias='Tom&apos;s room'/></Resource></SpaceInfo>\n"
        "mouse down 10 10\nmouse up 10 10\n");
    // The alias is written with an escaped apostrophe and must be reported escaped too.
    EXPECT_GE(
        Find(lines,
             "event SpaceAction <FromSpaceEvent EventTag='OnClick' SourceType='Back' SourceId='3' "
             "SourceAlias='Tom&apos;s room' ParentId='0' ParentType='' EventParam=''></FromSpaceEvent>"),
        0)
        << out;
    // The plain mouse event is still reported alongside the click.
    EXPECT_GE(Find(lines, "event OnMouseDown 10 10"), 0) << out;
}

} // namespace
