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

// Dialog 1 at (10, 10), 200 x 100, holding a button at (20, 20), 80 x 30, whose click runs an
// action that the host sees ("ExitApplication").
const char kButtonDialog[] =
    "resetview-text <SpaceInfo><Resource><Dialog Id='1' XPosition='10' YPosition='10' XSize='200' "
    "YSize='100'><Ctrl Id='5' Alias='Go' Style='Button' XPosition='20' YPosition='20' XSize='80' "
    "YSize='30'/></Dialog></Resource><ResourceEvent><Event Id='3' SubId='1' SourceStyle='Ctrl' SourceId='5' "
    "ParentId='1' Flag='EVENT_BUTTON_CLICKED'><Animation AnimationId='1' TargetStyle='App' "
    "Method='ExitApplication'/></Event></ResourceEvent></SpaceInfo>\n";

const char kClicked[] =
    "event SpaceAction <FireEvent><Event ID='3' SubID='-1' SourceType='Ctrl' SourceID='5' "
    "SourceSpecies='' SourceAlias='Go' ParentId='1' EventFlag='EVENT_BUTTON_CLICKED' ";
const char kExit[] = "event SpaceAction <FromSpaceEvent EventTag='ExitApplication' ";

TEST_F(ControlSessionTest, APlayModeClickOnAButtonRaisesItsEventOnlyWhenReleasedOnIt) {
    const std::string start = std::string("size 320 240\ncreate\nshow\necho on\nclearview\n") + kButtonDialog;
    // Pressed and released on the button: one click event, and its action runs after the echo.
    std::vector<std::string> lines =
        Session(start + "enableevent 1\ntick 3\nmouse down 35 35\nmouse up 35 35\ntick 3\n");
    EXPECT_EQ(Count(lines, kClicked), 1) << out;
    const int clicked = Find(lines, kClicked);
    EXPECT_GT(Find(lines, kExit), clicked) << out;
    // The press and the release on the control are raised as pointer events of the control.
    EXPECT_EQ(Count(lines,
                    "event SpaceAction <FireEvent><Event ID='0' SubID='-1' SourceType='Ctrl' SourceID='5' "
                    "SourceSpecies='' SourceAlias='Go' ParentId='1' EventFlag='EVENT_LBUTTONDOWN' "),
              1)
        << out;

    // Released outside the button (inside the dialog): no click.
    lines = Session(start + "enableevent 1\ntick 3\nmouse down 35 35\nmouse up 150 90\ntick 3\n");
    EXPECT_EQ(Count(lines, "event SpaceAction <FireEvent><Event ID='3' "), 0) << out;
    EXPECT_EQ(Find(lines, kExit), -1) << out;
    EXPECT_GE(Find(lines,
                   "event SpaceAction <FireEvent><Event ID='0' SubID='-1' SourceType='Dialog' SourceID='1' "),
              0)
        << out;

    // In edit mode the click is reported and selects the control; no control event is raised.
    lines = Session(start + "tick 3\nmouse down 35 35\nmouse up 35 35\ntick 3\n");
    EXPECT_EQ(Count(lines, "event SpaceAction <FireEvent>"), 0) << out;
    const int click =
        Find(lines, "event SpaceAction <FromSpaceEvent EventTag='OnClick' SourceType='Ctrl' "
                    "SourceId='5' SourceAlias='Go' ParentId='1' ParentType='Dialog' EventParam=''>");
    ASSERT_GE(click, 0) << out;
    EXPECT_EQ(Find(lines, "event OnMouseDown 35 35", click), click + 1) << out;
    EXPECT_GE(Find(lines, "event OnMouseUp 35 35", click), 0) << out;
    // A click on the dialog beside its controls reports the dialog.
    lines = Session(start + "tick 3\nmouse down 150 90\nmouse up 150 90\ntick 1\n");
    EXPECT_GE(Find(lines,
                   "event SpaceAction <FromSpaceEvent EventTag='OnClick' SourceType='Dialog' SourceId='1' "
                   "SourceAlias='' ParentId='0' ParentType=''"),
              0)
        << out;
}

// Dialog 1 at (10, 10): a check box (hot key F), a static, a multi-line edit box and a slider
// from 10 to 20; definitions 7 to 10 take the check box's change, the edit box's change and
// string, and the slider's change.
const char kInputDialog[] =
    "resetview-text <SpaceInfo><Resource><Dialog Id='1' XPosition='10' YPosition='10' XSize='300' "
    "YSize='200'><Ctrl Id='2' Alias='Fly' Style='CheckBox' XPosition='10' YPosition='10' XSize='80' "
    "YSize='20'/><Ctrl Id='3' Alias='Label' Style='Static' XPosition='10' YPosition='40' XSize='80' "
    "YSize='20'/><Ctrl Id='4' Style='EditBox' XPosition='10' YPosition='70' XSize='200' YSize='60'><Attr "
    "MultiLine='true'/></Ctrl><Ctrl Id='5' Style='Slider' XPosition='10' YPosition='140' XSize='200' "
    "YSize='20'><Attr Min='10' Max='20'/></Ctrl></Dialog></Resource><ResourceEvent>"
    "<Event Id='7' SubId='1' SourceStyle='Ctrl' SourceId='2' ParentId='1' "
    "Flag='EVENT_CHECKBOX_CHANGED_STRING'><Animation AnimationId='1' TargetStyle='App' "
    "Method='ShowFrameTime'/></Event>"
    "<Event Id='8' SubId='1' SourceStyle='Ctrl' SourceId='4' ParentId='1' Flag='EVENT_EDITBOX_CHANGE_STRING'>"
    "<Animation AnimationId='1' TargetStyle='App' Method='ShowFrameTime'/></Event>"
    "<Event Id='9' SubId='1' SourceStyle='Ctrl' SourceId='4' ParentId='1' Flag='EVENT_EDITBOX_STRING_STRING'>"
    "<Animation AnimationId='1' TargetStyle='App' Method='ShowFrameTime'/></Event>"
    "<Event Id='10' SubId='1' SourceStyle='Ctrl' SourceId='5' ParentId='1' "
    "Flag='EVENT_SLIDER_VALUE_CHANGED_STRING'><Animation AnimationId='1' TargetStyle='App' "
    "Method='ShowFrameTime'/></Event></ResourceEvent></SpaceInfo>\n";

TEST_F(ControlSessionTest, KeysTypedCharactersAndCompositionsReachTheFocusedControls) {
    const std::string session =
        std::string("size 320 240\ncreate\nshow\necho on\nclearview\n") + kInputDialog +
        "enableevent 1\ntick 3\n"
        // A press on the static gives the dialog the keys: F is the check box's hot key.
        "mouse down 30 60\nmouse up 30 60\nkey down F\nkey up F\ntick 1\n"
        // The edit box focused: F is typed; then "ab" and Enter.
        "mouse down 50 100\nmouse up 50 100\nkey down F\nchar F\nkey up F\ntick 1\n"
        "char a\nchar b\nkey down RETURN\nkey up RETURN\ntick 1\n"
        // A composition committed as two characters.
        "ime \xE6\x97\xA5\xE6\x9C\xAC\ntick 1\n"
        // The slider's button pressed and released (the release reports it), then Page Up.
        "mouse down 25 160\nmouse up 25 160\ntick 1\nkey down PRIOR\nkey up PRIOR\ntick 2\n";
    const std::vector<std::string> lines = Session(session);
    // The control events raised, in order, each once.
    std::vector<std::string> raised;
    const std::string prefix = "event SpaceAction <FireEvent><Event ID='";
    for (const std::string &l : lines)
        if (l.rfind(prefix, 0) == 0 && l.compare(prefix.size(), 2, "0'") != 0)
            raised.push_back(l.substr(prefix.size(), l.find('\'', prefix.size()) - prefix.size()));
    EXPECT_EQ(raised, (std::vector<std::string>{"7", "8", "8", "8", "9", "8", "8", "8", "10", "10"})) << out;
    EXPECT_EQ(Count(lines,
                    "event SpaceAction <FireEvent><Event ID='7' SubID='-1' SourceType='Ctrl' SourceID='2' "
                    "SourceSpecies='' SourceAlias='Fly' ParentId='1' "
                    "EventFlag='EVENT_CHECKBOX_CHANGED_STRING' "),
              1)
        << out;
}

} // namespace
