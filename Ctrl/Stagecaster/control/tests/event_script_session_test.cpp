// Event definitions as a host sees them through the built control in the test container: the
// script's key rules applied by ResetView, definitions that travel out through GetSpaceScript
// and back in through ResetView, start times counted by the frame pump, and a host that echoes
// every raised event while the engine is still sending it.
#include "ContainerSession.h"

namespace {

using eventtest::ContainerSession;

class EventScriptSession : public ContainerSession {
protected:
    void Session(const std::string &commands) {
        ASSERT_EQ(Run("'" + Bin("sccontainer") + "'", commands), 0) << err << out;
    }
    // The ResourceEvent section of a written script, without the generated start-up definitions
    // (those with ParamType='APP_VARIABLE').
    static std::string Definitions(const std::string &script) {
        const size_t from = script.find("<ResourceEvent>");
        const size_t to = script.find("</ResourceEvent>");
        if (from == std::string::npos || to == std::string::npos)
            return "";
        std::string section = script.substr(from, to - from);
        std::string kept;
        for (size_t at = section.find("<Event "); at != std::string::npos;) {
            size_t next = section.find("<Event ", at + 1);
            std::string one = section.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (one.find("ParamType='APP_VARIABLE'") == std::string::npos)
                kept += one;
            at = next;
        }
        return kept;
    }

    int Count(const std::string &prefix) const { return ContainerSession::Count(Lines(), prefix); }
    int Find(const std::string &prefix) const { return ContainerSession::Find(Lines(), prefix); }
};

const char kExit[] = "event SpaceAction <FromSpaceEvent EventTag='ExitApplication'";

const char kBack[] = "<Resource StyleAlias='Sample'><Back Id='1' MapType='BSP_VER3' FileUrl='a.bsp'/>"
                     "<NpcCluster><NPC Id='2' Species='Guard'/></NpcCluster></Resource>";

TEST_F(EventScriptSession, KeyRulesUpdateAppendAndDelete) {
    Write("base.xml", std::string("<SpaceInfo>") + kBack +
                          "<ResourceEvent>"
                          "<Event Id='5' SubId='1' SourceStyle='NPC' SourceId='2' Flag='EVENT_COLLISION'>"
                          "<Condition Flag='1' Id='1' SourceValue='1'/><Condition Flag='1' Id='2'/>"
                          "<Animation AnimationId='1' TargetStyle='NPC' Method='ActorWalkForward'/>"
                          "<Animation AnimationId='2' TargetStyle='NPC' Method='ActorTurnLeft'/></Event>"
                          "<Event Id='5' SubId='2' SourceStyle='NPC' SourceId='2' Flag='EVENT_COLLISION'/>"
                          "<Event Id='5' SubId='3' SourceStyle='NPC' SourceId='2' Flag='EVENT_COLLISION'/>"
                          "<Event Id='6' SubId='1' SourceStyle='App' SourceId='3' Flag='ON_KEYDOWN'/>"
                          "</ResourceEvent></SpaceInfo>");
    Write("patch.xml",
          "<SpaceInfo><ResourceEvent>"
          "<Event Id='5' SubId='1' MainParam='a&apos;b'>"
          "<Condition Flag='-1' Id='2'/><Animation AnimationId='2' TargetStyle='' Method=''/>"
          "<Animation AnimationId='3' TargetStyle='Back' Method='ShowItem'/></Event>"
          "<Event Id='5' SubId='-2'/>"
          "<Event Id='6' SubId='1' SourceStyle='' SourceId='3'/>"
          "<Event Id='7' SubId='1' SourceStyle='Object' SourceId='9' Flag='EVENT_SENSOR_RADIUS'/>"
          "</ResourceEvent></SpaceInfo>");
    Session("create\nresetview base.xml\nresetview patch.xml\ngetscript patched.xml\n");
    const std::string events = Definitions(Read("patched.xml"));
    EXPECT_NE(events.find("<Event Id='5' SubId='1' SourceStyle='NPC' SourceId='2' ParentId='0' "
                          "Flag='EVENT_COLLISION' MainParam='a&apos;b'"),
              std::string::npos)
        << events;
    EXPECT_EQ(events.find("<Event Id='5' SubId='2'"), std::string::npos);
    EXPECT_EQ(events.find("<Event Id='5' SubId='3'"), std::string::npos);
    EXPECT_EQ(events.find("<Event Id='6'"), std::string::npos);
    EXPECT_NE(events.find("<Event Id='7' SubId='1' SourceStyle='Object' SourceId='9'"), std::string::npos);
    // One start condition left, the turn deleted, the ShowItem appended after the walk.
    EXPECT_NE(events.find("<Condition Flag='1' Id='1' SourceAttr='' SourceAttrID='-1' SourceFlag='&lt;' "
                          "SourceValue='1'"),
              std::string::npos);
    EXPECT_EQ(events.find("<Condition Flag='1' Id='2'"), std::string::npos);
    const size_t walk = events.find("Method='ActorWalkForward'");
    const size_t show = events.find("Method='ShowItem'");
    EXPECT_NE(walk, std::string::npos);
    EXPECT_NE(show, std::string::npos);
    EXPECT_LT(walk, show);
    EXPECT_EQ(events.find("ActorTurnLeft"), std::string::npos);
}

TEST_F(EventScriptSession, DefinitionsTravelThroughGetScriptAndResetView) {
    Write(
        "space.xml",
        std::string("<SpaceInfo>") + kBack +
            "<ResourceEvent>"
            "<Event Id='3' SubId='1' SourceStyle='NPC' SourceId='2' ParentId='-1' Flag='EVENT_COLLISION' "
            "MainParam='&lt;it&apos;s&gt;' SubParam='&amp;' StartTime='120' LinkEvent='3' Radius='2.5'>"
            "<Condition Flag='1' Id='1' SourceAttr='HP' SourceAttrID='1' SourceFlag='&gt;=' SourceValue='5'/>"
            "<Condition Flag='2' Id='1' TargetAttr='A&amp;B' TargetAttrID='2' TargetFlag='NONE'/>"
            "<Animation AnimationId='1' TargetStyle='NPC' TargetId='2' Method='ActorWalkForward' "
            "ParamSource='SpaceItem' MainParam='&quot;fast&quot;' MediaUrl='a b.wav' TransformX='1.5' "
            "SelectType='true' SkinLeft='3'/>"
            "<Animation AnimationId='-1' TargetStyle='Back' Method='ShowItem'/></Event>"
            "<Event Id='4' SubId='2' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' MainParam='65'/>"
            "</ResourceEvent></SpaceInfo>");
    Session("create\nresetview space.xml\ngetscript first.xml\n");
    const std::string first = Read("first.xml");
    ASSERT_FALSE(Definitions(first).empty());
    EXPECT_NE(
        first.find("MainParam='&lt;it&apos;s&gt;' SubParam='&amp;' StartTime='120.000000' LinkEvent='3' "
                   "Radius='2.500000'>"),
        std::string::npos);

    // A new control reads the written script; its first tick drops the one-shot start-up
    // definitions, and what it writes holds the same definitions.
    Session("create\nshow\nresetview first.xml\ntick 1\ngetscript second.xml\n");
    const std::string second = Read("second.xml");
    EXPECT_EQ(Definitions(second), Definitions(first));
    EXPECT_EQ(second, first);
}

TEST_F(EventScriptSession, AStartTimeCountsFiftyPerTimerTickAndTenPerFocusFrame) {
    // Played with an echoing host: the start event comes back at once and waits in the timed
    // queue. The echo's focus frame and the switch's focus frame count 10 each, every timer tick
    // 50: 20, 70, 120 after the second tick, so it runs in the frame of the third, not before.
    // The definition is a one-shot one: it stays while its entry waits.
    const std::string setup =
        "create\nshow\necho on\nresetview-text <SpaceInfo><ResourceEvent><Event Id='1' SubId='1' "
        "SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' StartTime='120'><Animation "
        "AnimationId='-1' TargetStyle='App' Method='ExitApplication'/></Event></ResourceEvent></SpaceInfo>\n"
        "enableevent 1\n";
    for (int ticks = 0; ticks <= 4; ++ticks) {
        Session(setup + "tick " + std::to_string(ticks) + "\n");
        EXPECT_EQ(
            Count("event SpaceAction <FireEvent><Event ID='1' SubID='1' SourceType='App' SourceID='-1' "), 1)
            << out;
        EXPECT_EQ(Count(kExit), ticks >= 3 ? 1 : 0) << ticks << " ticks\n" << out;
    }
}

TEST_F(EventScriptSession, AHostThatEchoesInsideTheSendRunsEachStartEventOnceInOrder) {
    // Each start event is echoed inside its send and matched before the next is sent; the
    // nested focus frames of the echoes run nothing here (the container's clock stands still
    // between timer ticks, so their frame time is 0) and the next timer tick runs the queue.
    // Every entry runs once, in definition order, and the one-shot definitions go.
    Session("create\nshow\necho on\nresetview-text <SpaceInfo><Resource StyleAlias='Sample'><Back Id='1' "
            "MapType='BSP_VER3' FileUrl='a.bsp'/></Resource><ResourceEvent>"
            "<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
            "<Animation AnimationId='-1' TargetStyle='App' Method='SetAttributeOnSucess'/></Event>"
            "<Event Id='2' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
            "<Animation AnimationId='-1' TargetStyle='App' Method='ExitApplication'/></Event>"
            "</ResourceEvent></SpaceInfo>\nenableevent 1\ntick 3\nenableevent 1\ntick 3\n"
            "getscript after.xml\n");
    const int first = Find("event SpaceAction <FireEvent><Event ID='1' SubID='1' ");
    const int end = Find("event SpaceAction <SpaceEventEnd EventID='1' ");
    const int second = Find("event SpaceAction <FireEvent><Event ID='2' SubID='1' ");
    const int exit = Find(kExit);
    ASSERT_GE(first, 0) << out;
    EXPECT_LT(first, second) << out;
    EXPECT_LT(second, end) << out;
    EXPECT_LT(end, exit) << out;
    // The second switch to play mode finds the one-shot definitions gone: nothing more runs.
    EXPECT_EQ(Count("event SpaceAction <FireEvent>"), 2) << out;
    EXPECT_EQ(Count("event SpaceAction <SpaceEventEnd "), 1) << out;
    EXPECT_EQ(Count(kExit), 1) << out;
    const std::string after = Read("after.xml");
    ASSERT_NE(after.find("<ResourceEvent>"), std::string::npos) << after;
    EXPECT_EQ(Definitions(after), "");
}

} // namespace
