// Keys and in-scene controls in play mode, through the built control in the test container with
// an echoing host: what the host is sent for each press, click and typed character.
#include "ContainerSession.h"

namespace {

using eventtest::ContainerSession;

class ControlSessionTest : public ContainerSession {
protected:
    std::vector<std::string> Session(const std::string &commands) {
        EXPECT_EQ(Run("'" + Bin("sccontainer") + "'", commands), 0) << err;
        return Lines();
    }
};

// One ON_KEYDOWN definition per key name, each with an action that runs in play mode.
std::string KeyDefinitions(const std::vector<std::pair<int, std::string>> &keys) {
    std::string events;
    for (const auto &[id, name] : keys)
        events += "<Event Id='" + std::to_string(id) +
                  "' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_KEYDOWN' MainParam='" +
                  name + "'><Animation AnimationId='1' TargetStyle='App' Method='ShowFrameTime'/></Event>";
    return "resetview-text <SpaceInfo><ResourceEvent>" + events + "</ResourceEvent></SpaceInfo>\n";
}

TEST_F(ControlSessionTest, EachKeyPressReachesTheKeySourceOnce) {
    const std::vector<std::pair<int, std::string>> keys = {
        {2, "F"}, {3, "VK_UP"}, {4, "VK_RETURN"}, {5, "VK_LEFT"}, {6, "VK_SPACE"}};
    // With the control window focused, and with the render window focused by a click in it.
    for (const char *focus : {"", "mouse down 5 5\nmouse up 5 5\n"}) {
        SCOPED_TRACE(*focus ? "render window focused" : "control focused");
        std::string session =
            "create\nshow\necho on\nclearview\n" + KeyDefinitions(keys) + "enableevent 1\ntick 3\n" + focus;
        for (const auto &[id, name] : keys)
            session += "key down " + name + "\nkey up " + name + "\ntick 1\n";
        const std::vector<std::string> lines = Session(session + "tick 2\n");
        for (const auto &[id, name] : keys)
            EXPECT_EQ(Count(lines, "event SpaceAction <FireEvent><Event ID='" + std::to_string(id) + "' "), 1)
                << name << "\n"
                << out;
    }
}

} // namespace
