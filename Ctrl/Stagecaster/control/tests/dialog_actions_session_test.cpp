// In-scene dialogs and their controls as a host sees them through the built control in the test
// container: a script with every control kind comes back from GetSpaceScript as it went in, and
// the actions that delete dialogs and controls change what comes back.
#include "ContainerSession.h"

#include <string>

namespace {

using eventtest::ContainerSession;

// Runs the built container with a list of text commands, has it write its space script to a file,
// and compares the dialog part of that file with expected text. Input goes in through Write, a
// session reads it with resetview and saves it with getscript, and Read brings the result back, so
// files are the only state carried from one session to the next. Flag, Skin and Ctrl build the
// expected text for the round-trip test. The deletion tests instead look for the opening tags of
// elements that must be gone or must remain.
class DialogActionsSession : public ContainerSession {
protected:
    // Returns void because the fatal ASSERT macros of GoogleTest compile only in a void function.
    // Commands run in the order of their lines, so each one needs its closing newline.
    void Session(const std::string &commands) {
        ASSERT_EQ(Run("'" + Bin("sccontainer") + "'", commands), 0) << err << out;
    }
    // The dialogs of a written script: from the first Dialog element to the end of Resource.
    static std::string Dialogs(const std::string &script) {
        // The space after the name keeps the search from stopping at a longer element name that
        // also starts with Dialog. Anything written earlier in Resource, such as Back, is skipped.
        const size_t from = script.find("<Dialog ");
        const size_t to = script.find("</Resource>");
        // A missing marker gives an empty string, in which every find returns npos. A test that
        // expects something to be absent therefore also needs a check that something else is
        // present.
        return from == std::string::npos || to == std::string::npos ? "" : script.substr(from, to - from);
    }
};

std::string Flag(bool on) {
    return on ? "true" : "false";
}

// One control as the writer writes it.
struct Ctrl {
    // The controls table fills these fields by position, so a field added or moved here shifts
    // each later value in every row.
    int id;
    // Both strings go into the attributes unescaped, so they must already hold entities, as in
    // "&lt;Go&gt;".
    std::string style, alias;
    int x, y, w, h;
    bool show;
    std::string texture;
    bool enable, checked;
    int min, max, border, scrollBarWidth, textColor, caretColor, selectedTextColor, selectedBackColor, space;
    std::string fontName;
    int fontSize;
    bool bold, multiLine, multiSelect, vScroll, autoVScroll;
    int align;
    bool leftScroll;
    // Goes in unchanged between the Attr tags; it is empty for a control without skins, or several
    // Skin results joined together.
    std::string skins; // SkinMap elements

    // The result is both fed in and compared character by character, so attribute order, single
    // quotes and the CRLF after the opening tags are part of the expectation.
    std::string Written() const {
        const auto n = [](int v) { return std::to_string(v); };
        return "<Ctrl Id='" + n(id) + "' Style='" + style + "' Alias='" + alias + "' XPosition='" + n(x) +
               "' YPosition='" + n(y) + "' XSize='" + n(w) + "' YSize='" + n(h) + "' Show='" + Flag(show) +
               "'>\r\n<Attr Texture='" + texture + "' Enable='" + Flag(enable) + "' Checked='" +
               Flag(checked) + "' Min='" + n(min) + "' Max='" + n(max) + "' Border='" + n(border) +
               "' ScrollBarWidth='" + n(scrollBarWidth) + "' TextColor='" + n(textColor) + "' CaretColor='" +
               n(caretColor) + "' SelectedTextColor='" + n(selectedTextColor) + "' SelectedBackColor='" +
               n(selectedBackColor) + "' Space='" + n(space) + "' FontName='" + fontName + "' FontSize='" +
               n(fontSize) + "' Bold='" + Flag(bold) + "' MultiLine='" + Flag(multiLine) + "' MultiSelect='" +
               Flag(multiSelect) + "' VScroll='" + Flag(vScroll) + "' AutoVScroll='" + Flag(autoVScroll) +
               "' Align='" + n(align) + "' LeftScroll='" + Flag(leftScroll) + "'>\r\n" + skins +
               "</Attr></Ctrl>";
    }
};

// Takes the edges in the order top, left, bottom, right: Skin(0, true, 1, 2, 3, 4) gives Top 1,
// Left 2, Bottom 3, Right 4. The closing CRLF lets two results be joined with a plus, as the
// combobox and listbox rows do.
std::string Skin(int id, bool use, int top, int left, int bottom, int right) {
    return "<SkinMap Id='" + std::to_string(id) + "' UseFlag='" + Flag(use) + "' Top='" +
           std::to_string(top) + "' Left='" + std::to_string(left) + "' Bottom='" + std::to_string(bottom) +
           "' Right='" + std::to_string(right) + "'></SkinMap>\r\n";
}

TEST_F(DialogActionsSession, EveryControlKindComesBackAsItWasRead) {
    const std::string texture = "Resource\\Sample\\Texture\\ui.png";
    // Values differ between rows so that a lost or defaulted attribute shows: Space is 2 in most
    // rows but 7 for the edit box and 9 for the list box, and the checkbox is disabled yet
    // checked.
    const Ctrl controls[] = {
        {1,     "button", "&lt;Go&gt;", 10,   20,    80,
         30,    true,     texture,      true, false, 0,
         100,   1,        20,           255,  0,     0,
         65280, 2,        "Arial",      16,   true,  false,
         false, false,    false,        2,    false, Skin(0, true, 1, 2, 3, 4)},
        {2,     "checkbox", "Sound &amp; music",
         10,    60,         120,
         20,    true,       "",
         false, true,       0,
         100,   1,          20,
         65535, 16777215,   0,
         65280, 2,          "Courier",
         12,    false,      false,
         false, false,      false,
         0,     false,      ""},
        {3,     "static", "it&apos;s", 10,   90,       200,
         20,    false,    texture,     true, true,     0,
         100,   1,        20,          0,    16777215, 0,
         65280, 2,        "Arial",     20,   false,    false,
         false, false,    false,       1,    false,    Skin(0, false, 0, 0, 64, 64)},
        {4, "slider", "", 10,    120, 150,     20, true,  "",    true,  true,  10,    20, 1,     20,
         0, 16777215, 0,  65280, 2,   "Arial", 16, false, false, false, false, false, 0,  false, ""},
        {5, "radiobutton", "One", 10,    150, 80,      20, true,  "",    true,  false, 0,     100, 1,     20,
         0, 16777215,      0,     65280, 2,   "Arial", 16, false, false, false, false, false, 0,   false, ""},
        {6,       "combobox", "",    100,      150,
         120,     24,         true,  texture,  true,
         true,    0,          100,   2,        14,
         128,     16777215,   255,   16711680, 2,
         "Arial", 16,         false, false,    false,
         false,   false,      2,     false,    Skin(4, true, 0, 0, 16, 16) + Skin(8, true, 16, 0, 32, 16)},
        {7, "editbox", "", 10,    180, 200,     60, true,  "",   true,  true,  0,     100, 3,     20,
         0, 255,       0,  65280, 7,   "Arial", 16, false, true, false, false, false, 0,   false, ""},
        {8,       "listbox", "",    220,      10,
         70,      150,       true,  texture,  true,
         true,    0,         100,   4,        12,
         0,       16777215,  65280, 16711680, 9,
         "Arial", 16,        false, false,    true,
         true,    true,      0,     true,     Skin(2, true, 0, 0, 8, 8) + Skin(6, false, 8, 8, 16, 16)},
    };
    std::string written;
    for (const Ctrl &c : controls)
        written += c.Written();
    // Serves as input and as expected output. The second dialog has no controls, an empty alias,
    // Show false and Alpha 0, so empty and zero values must survive as well.
    const std::string dialogs =
        "<Dialog Id='1' Alias='main' XPosition='10' YPosition='20' XSize='300' "
        "YSize='250' Show='true' ColorR='1' ColorG='2' ColorB='3' Alpha='200'>\r\n" +
        written +
        "</Dialog>\r\n<Dialog Id='2' Alias='' XPosition='0' YPosition='0' XSize='64' "
        "YSize='32' Show='false' ColorR='128' ColorG='128' ColorB='128' Alpha='0'>\r\n"
        "</Dialog>\r\n";
    Write("in.xml",
          "<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1'/>" + dialogs + "</Resource></SpaceInfo>");
    Session("create\nresetview in.xml\ngetscript out.xml\n");
    // The cut runs right up to the end tag of Resource, so extra text after the last dialog would
    // fail this too.
    EXPECT_EQ(Dialogs(Read("out.xml")), dialogs);
    // What was written reads back into the same resources.
    Session("create\nresetview out.xml\ngetscript again.xml\n");
    // Keeps everything before the end of Resource, including Back and the attributes of Resource,
    // which is more than Dialogs compares. The events after it are left out.
    const auto resource = [](const std::string &text) { return text.substr(0, text.find("</Resource>")); };
    EXPECT_EQ(resource(Read("again.xml")), resource(Read("out.xml")));
}

TEST_F(DialogActionsSession, DeletedDialogsAndControlsAreGoneFromTheScript) {
    // Event 3 names targets that exist, and its AddData aims at control 6, which has to stay.
    // Event 4 names dialog 9 and control 8, which are not defined.
    Write("in.xml",
          "<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1'/>"
          "<Dialog Id='1'><Ctrl Id='5' Style='button'/><Ctrl Id='6' Style='listbox'/>"
          "<Ctrl Id='7' Style='static'/></Dialog><Dialog Id='2'/></Resource><ResourceEvent>"
          "<Event Id='3' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
          "<Animation AnimationId='-1' TargetStyle='Dialog' Method='DeleteDialog' TargetId='2'/>"
          "<Animation AnimationId='1' TargetStyle='Ctrl' Method='DeleteCtrl' TargetId='7' ParentId='1'/>"
          "<Animation AnimationId='2' TargetStyle='Ctrl' Method='AddData' TargetId='6' ParentId='1'/>"
          "</Event><Event Id='4' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
          "<Animation AnimationId='-1' TargetStyle='Dialog' Method='DeleteDialog' TargetId='9'/>"
          "<Animation AnimationId='1' TargetStyle='Ctrl' Method='DeleteCtrl' TargetId='8' ParentId='1'/>"
          "</Event></ResourceEvent></SpaceInfo>");
    // Builds a raised event, whose attributes are spelled differently from those of a definition:
    // ID, SubID, SourceType and EventFlag against Id, SubId, SourceStyle and Flag. The two ticks
    // come before whatever command is appended next, so frames pass before the script is saved.
    const auto raise = [](int id) {
        return "resetview-text <SpaceInfo><FireEvent><Event ID='" + std::to_string(id) +
               "' SubID='1' SourceType='App' SourceID='1' EventFlag='ON_KEYDOWN' Animation='-1' "
               "TargetNode='-1' "
               "SelfEvent='true'/></FireEvent></SpaceInfo>\ntick 2\n";
    };
    // In edit mode, as the host hands the events over: a missing dialog and control change
    // nothing; then dialog 2 and control 7 go, and the other controls stay.
    Session("create\nshow\nresetview in.xml\ngetscript before.xml\n" + raise(4) + "getscript missing.xml\n" +
            raise(3) + "getscript after.xml\n");
    const std::string before = Dialogs(Read("before.xml"));
    // Dialog 2 and control 7 must be there at first, or their absence later would prove nothing.
    ASSERT_NE(before.find("<Dialog Id='2'"), std::string::npos) << before;
    ASSERT_NE(before.find("<Ctrl Id='7'"), std::string::npos) << before;
    // Compares the whole dialog text, so a changed attribute fails as well as a missing element.
    EXPECT_EQ(Dialogs(Read("missing.xml")), before);
    const std::string after = Dialogs(Read("after.xml"));
    EXPECT_EQ(after.find("<Dialog Id='2'"), std::string::npos) << after;
    EXPECT_EQ(after.find("<Ctrl Id='7'"), std::string::npos) << after;
    // These presence checks also rule out an empty cut, which would satisfy the two absence checks
    // above.
    EXPECT_NE(after.find("<Dialog Id='1'"), std::string::npos) << after;
    EXPECT_NE(after.find("<Ctrl Id='5'"), std::string::npos) << after;
    EXPECT_NE(after.find("<Ctrl Id='6'"), std::string::npos) << after;
}

TEST_F(DialogActionsSession, InPlayModeTheActionsAfterTheControlActionsGoOnThroughTheLink) {
    // The start event fills and edits controls, deletes one, then an App action and a dialog
    // deletion follow through its link to itself; an echoing host hands every raised event back.
    Write(
        "in.xml",
        "<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1'/><Dialog Id='1'><Ctrl Id='4' Style='listbox'/>"
        "<Ctrl Id='5' Style='combobox'/><Ctrl Id='8' Style='button'/></Dialog><Dialog Id='2'/></Resource>"
        "<ResourceEvent><Event Id='3' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_START' LinkEvent='3'>"
        "<Animation AnimationId='1' TargetStyle='Ctrl' Method='AddData' TargetId='4' ParentId='1' "
        "ParamType='SpaceItem' MainParam='a'/>"
        "<Animation AnimationId='2' TargetStyle='Ctrl' Method='SetCurrentCell' TargetId='4' ParentId='1' "
        "MainParam='-1'/>"
        "<Animation AnimationId='3' TargetStyle='Ctrl' Method='RemoveCell' TargetId='5' ParentId='1'/>"
        "<Animation AnimationId='4' TargetStyle='Ctrl' Method='DeleteCtrl' TargetId='8' ParentId='1'/>"
        "<Animation AnimationId='5' TargetStyle='App' Method='ShowFrameTime'/>"
        "<Animation AnimationId='6' TargetStyle='Dialog' Method='DeleteDialog' TargetId='2'/>"
        "</Event></ResourceEvent></SpaceInfo>");
    // Echoing is turned on and the script loaded before enableevent, so that both are in place
    // when play mode raises the start event.
    Session("create\nshow\necho on\nresetview in.xml\nenableevent 1\ntick 4\ngetscript play.xml\n");
    const std::string dialogs = Dialogs(Read("play.xml"));
    EXPECT_EQ(dialogs.find("<Ctrl Id='8'"), std::string::npos) << dialogs;
    // The dialog is deleted by the last of the six animations, after the App action, so its
    // absence shows that the sequence ran to its end.
    EXPECT_EQ(dialogs.find("<Dialog Id='2'"), std::string::npos) << dialogs;
    // Controls 4 and 5 are only edited, with a current cell of -1 and a RemoveCell on a combobox
    // that was given no data, and must outlive that.
    EXPECT_NE(dialogs.find("<Ctrl Id='4'"), std::string::npos) << dialogs;
    EXPECT_NE(dialogs.find("<Ctrl Id='5'"), std::string::npos) << dialogs;
}

} // namespace
