/*
 * Runs the sccontainer tool as a separate process, feeding it command scripts and comparing its
 * output, error text and exit status. Most sessions use the test control, whose state line from
 * getscript shows what reached it: ticks, focus, echoes, keys, characters and candidates. The
 * helpers at the top split output into lines and pull the command lists out of the usage text and
 * the README, so that the two can be compared.
 */
#include "harness.h"

#include <vector>

namespace {
// A final newline adds no empty entry, so sizes and back() refer to real output lines.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}
// Runs of white space as one space, none at the ends.
std::string Collapsed(const std::string &text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The command forms the usage lists: "NAME FORM" for each form of each command's arguments (the
// forms of one command stand between " | "), in the usage's order.
std::vector<std::string> UsageForms(const std::string &usage) {
    const std::string head = "commands (one a line, '#' starts a comment):";
    const size_t at = usage.find(head);
    if (at == std::string::npos)
        return {};
    // The usage may break its list over several lines; collapsing makes the separators below
    // reliable.
    const std::string list = Collapsed(usage.substr(at + head.size()));
    std::vector<std::string> out;
    for (size_t from = 0; from < list.size();) {
        size_t end = list.find(", ", from);
        // The last item has no ", " after it and runs to the end of the text.
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(from, end - from);
        // For a command without arguments find gives npos, and the name is then the whole item.
        const std::string name = item.substr(0, item.find(' '));
        size_t form = item.find(' ');
        // The first form already carries the name; the later ones get it put in front. "key down
        // KEY | up KEY" becomes "key down KEY" and "key up KEY".
        out.push_back(item.substr(0, item.find(" | ")));
        // If the item has no space, form is npos, the search finds nothing and the loop is
        // skipped.
        while ((form = item.find(" | ", form)) != std::string::npos) {
            form += 3;
            // For the last form the inner find gives npos, and the huge length that results takes
            // the rest of the item.
            out.push_back(name + " " + item.substr(form, item.find(" | ", form) - form));
        }
        // After the last item this lies beyond the end of the list, which ends the loop.
        from = end + 2;
    }
    return out;
}

// The command forms of the README's paragraph on sccontainer: its quoted texts between "standard
// input:" and "It prints" that start with a lowercase word.
std::vector<std::string> ReadmeForms(const std::string &readme) {
    const size_t tool = readme.find("- `sccontainer");
    // Each search starts where the one before it matched, so the same words elsewhere in the
    // README are not picked up. A failed search makes the next one start at npos and fail too.
    const size_t from = readme.find("standard input:", tool);
    const size_t to = readme.find("It prints", from);
    std::vector<std::string> out;
    if (tool == std::string::npos || from == std::string::npos || to == std::string::npos)
        return out;
    // Backquotes are taken in pairs, each search starting after the last closing one. npos is
    // greater than to, so running out of quotes also ends the loop.
    for (size_t open = readme.find('`', from); open < to; open = readme.find('`', open)) {
        const size_t close = readme.find('`', open + 1);
        if (close == std::string::npos || close > to)
            break;
        const std::string quoted = Collapsed(readme.substr(open + 1, close - open - 1));
        // Leaves out quoted options, placeholders and the like, which do not start with a
        // lowercase letter.
        if (!quoted.empty() && quoted[0] >= 'a' && quoted[0] <= 'z')
            out.push_back(quoted);
        open = close + 1;
    }
    return out;
}
} // namespace

// The README lists the commands the container's usage prints from its table of commands: the
// same commands with the same forms of their arguments, in the same order.
TEST_F(ToolTest, TheReadmeListsTheCommandsOfTheUsage) {
    RunResult r = Run("'" + Bin("sccontainer") + "' --help");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> usage = UsageForms(r.err);
    // Without this, two empty lists would compare equal and the test would pass having checked
    // nothing.
    ASSERT_FALSE(usage.empty()) << r.err;
    EXPECT_EQ(ReadmeForms(Slurp(fs::path(SC_SOURCE_DIR) / "README.md")), usage) << r.err;
}

TEST_F(ToolTest, ContainerRunsASessionAndPrintsResultsAndEvents) {
    RegisterTestControl();
    // The file starts with a UTF-8 byte order mark, which must be gone by the time the control
    // gets the text: the control accepts only text that begins with '<', and the expected state
    // has no mark.
    Write(dir_ / "space.xml", "\xEF\xBB\xBF<SpaceInfo><Resource RenderMethod='cartoon'/></SpaceInfo>");
    // The first setview is refused because creation already made a space; destroyview clears the
    // way for the second. The notification is sent before enableevent, and the two getscript
    // commands show the same state printed and saved.
    RunResult r = Container("# a comment and a blank line\n\n"
                            "create\n"
                            "show\n"
                            "setview space.xml\n"
                            "destroyview\n"
                            "setview space.xml\n"
                            "resetview-text <Notify/>\n"
                            "tick 3\n"
                            "enableevent 1\n"
                            "getscript\n"
                            "getscript saved.xml\n"
                            "saveimage shot.bmp\n"
                            "aboutbox\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string script = "<SpaceInfo><Resource RenderMethod='cartoon'/></SpaceInfo>";
    // The backslashes are doubled because the tool prints a line break as the visible characters
    // \r\n, keeping each result on one line. "<Notify/>" is there because ResetView appends it to
    // the script.
    std::string state = "<State ticks='3' focus='1' echoes='0' nested='0' play='1' keys='' chars=''>\\r\\n" +
                        script + "<Notify/>\\r\\n</State>";
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  "result:  load=0", // the control made its space when it was created
                  "result: SUCCESS! load=1",
                  "event SpaceAction <FromSpaceEvent EventTag='OnClick' SourceType='Back'></FromSpaceEvent>",
                  "result: SUCCESS! load=1",
                  "event SpaceAction <ItemReport/>",
                  "result: " + state,
                  "event SpaceAction <ItemReport/>",
                  "result: saved " + std::to_string(state.size() - 4) + " characters to saved.xml",
                  "messagebox About Test Control: Test Control, Version 1.0",
              }));
    // The saved file has real line breaks, unlike the printed result.
    EXPECT_NE(Slurp(dir_ / "saved.xml").find("\r\n" + script), std::string::npos);
    EXPECT_EQ(Slurp(dir_ / "shot.bmp"), "test image\n");
}

TEST_F(ToolTest, EchoHandsRaisedEventsBackFromInsideTheEvent) {
    RegisterTestControl();
    // With echo on, the tool answers each raised event by calling ResetView with the event's text
    // from inside the handler. The last command raises one more after echo is off, to show that it
    // is then only printed.
    RunResult r = Container("echo on\n"
                            "resetview-text <Raise n='2'/>\n"
                            "resetview-text <Notify/>\n"
                            "echo off\n"
                            "resetview-text <Raise n='1'/>\n"
                            "getscript\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    std::string fire1 =
        "event SpaceAction <FireEvent><Event ID='1' SubID='0' Animation='3' EventFlag='ON_KEYDOWN'>"
        "</Event></FireEvent>";
    std::string fire2 =
        "event SpaceAction <FireEvent><Event ID='2' SubID='0' Animation='3' EventFlag='ON_KEYDOWN'>"
        "</Event></FireEvent>";
    // Guards the iterator range below, which takes the first eight lines.
    ASSERT_GE(lines.size(), 9u) << r.out;
    // Each echo's result comes before the outer call returns: the control was re-entered.
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 8),
        (std::vector<std::string>{fire1, "result: SUCCESS! load=1", fire2, "result: SUCCESS! load=1",
                                  "result: SUCCESS! load=1",
                                  "event SpaceAction <FromSpaceEvent EventTag='OnClick' SourceType='Back'>"
                                  "</FromSpaceEvent>",
                                  "result: SUCCESS! load=1", fire1}))
        << r.out;
    // Both echoes ran at depth 2, one after the other: the depth falls back to 1 between them, so
    // nested is 2 and not 3.
    EXPECT_NE(lines.back().find("echoes='2' nested='2'"), std::string::npos)
        << "a notification is not echoed, and nothing is echoed once echo is off: " << lines.back();
}

TEST_F(ToolTest, InputReachesTheControlThroughItsWindow) {
    RegisterTestControl();
    // The second char command sends a space. The mouse move after enableevent 1 must stay silent,
    // as the control fires mouse events only outside play mode.
    RunResult r = Container("size 320 200\n"
                            "show\n"
                            "key down A\n"
                            "key up A\n"
                            "key down VK_ESCAPE\n"
                            "key down 0x25\n"
                            "char \xC3\xA9\n"
                            "char  \n"
                            "mouse move 10 20\n"
                            "mouse down 300 190\n"
                            "mouse up 5 6\n"
                            "mouse rup 7 8\n"
                            "wheel 120 1 1\n"
                            "enableevent 1\n"
                            "mouse move 1 1\n"
                            "getscript\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    // Four mouse events, then getscript's "<ItemReport/>" event and its result. Key, character and
    // wheel commands print nothing.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "event OnMouseMove 10 20");
    EXPECT_EQ(lines[1], "event OnMouseDown 300 190");
    EXPECT_EQ(lines[2], "event OnMouseUp 5 6");
    EXPECT_EQ(lines[3], "event OnMouseUp 7 8");
    // 'A' is 65 and 0x25 is 37. The key up adds nothing, since the control records only keys going
    // down.
    EXPECT_NE(lines[5].find("keys='65 37 '"), std::string::npos)
        << "escape is swallowed before the window: " << lines[5];
    EXPECT_NE(lines[5].find("chars='\xC3\xA9 '"), std::string::npos) << lines[5];
    EXPECT_NE(lines[5].find("play='1'"), std::string::npos);
}

TEST_F(ToolTest, CandidateListsReachTheFocusedWindowThroughTheInputMethod) {
    RegisterTestControl();
    // The second list replaces one that is still open, so it must arrive as a change. The second
    // close finds no open list and must send nothing.
    RunResult r =
        Container("show\n"
                  "ime-candidates 4 3 \xE6\x97\xA5 \xE7\x81\xAB \xE6\xB0\xB4 \xE6\x9C\xA8 \xE9\x87\x91\n"
                  "ime-candidates 0 3 \xE6\x97\xA5 \xE7\x81\xAB\n"
                  "ime-candidates close\n"
                  "ime-candidates close\n"
                  "getscript\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty()) << r.out;
    // The entries, the selection, the page that holds it and the page size, as the input context
    // gives them back; one close for an open list.
    EXPECT_NE(lines.back().find("candidates='open:4/3/3:\xE6\x97\xA5 \xE7\x81\xAB \xE6\xB0\xB4 "
                                "\xE6\x9C\xA8 \xE9\x87\x91;change:0/0/3:\xE6\x97\xA5 \xE7\x81\xAB;close;'"),
              std::string::npos)
        << lines.back();
}

TEST_F(ToolTest, MalformedCommandsStopWithTheLineNamed) {
    RegisterTestControl();
    // The second member is a part of the expected message, not the whole of it.
    struct Case {
        const char *line;
        const char *why;
    } cases[] = {
        {"frobnicate", "unknown command 'frobnicate'"},
        {"tick many", "bad tick count 'many'"},
        {"tick -1", "bad tick count"},
        {"key sideways 65", "key takes down or up"},
        {"key down NOSUCHKEY", "bad virtual key 'NOSUCHKEY'"},
        {"char ab", "char takes one character"},
        {"ime", "ime needs the text to compose"},
        {"ime-candidates 0 9", "ime-candidates takes SELECTION PAGE-SIZE CANDIDATE... or close"},
        {"ime-candidates 2 9 a b", "ime-candidates: the selection is not one of the candidates"},
        {"ime-candidates 0 0 a", "page size"},
        {"mouse fly 1 2", "mouse takes move"},
        {"mouse move 1", "mouse takes 3 arguments"},
        {"wheel x 1 1", "bad wheel delta"},
        {"enableevent 2", "enableevent takes 0 or 1"},
        {"echo maybe", "echo takes on or off"},
        {"setview", "setview takes 1 argument"},
        {"size 0 100", "bad width '0'"},
        {"getscript a b", "getscript takes at most 1 argument"},
        {"resetview-text", "resetview-text needs the XML text"},
        {"show now", "show takes 0 arguments"},
    };
    for (const Case &c : cases) {
        RunResult r = Container(std::string("resetview-text <A/>\n") + c.line + "\nresetview-text <B/>\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find("line 2: "), std::string::npos) << c.line << ": " << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.line << ": " << r.err;
        EXPECT_EQ(Lines(r.out).size(), 1u) << "the line before ran, the line after did not: " << c.line;
    }
}

TEST_F(ToolTest, MissingControlOrFileIsReported) {
    // No ProgID is given, so the tool falls back on its default, which the private registry does
    // not hold.
    RunResult r = Run("'" + Bin("sccontainer") + "'", "create\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot create STAGECASTER.StagecasterCtrl.1: 0x80040154 (class not registered)"),
              std::string::npos)
        << r.err;
    RegisterTestControl();
    r = Container("setview nothing.xml\ngetscript\n");
    // Status 1 means that a command failed and the session went on; status 2, as above and below,
    // means that it could not run or was stopped.
    EXPECT_EQ(r.status, 1) << "a missing script file is an error, the session goes on";
    EXPECT_NE(r.err.find("cannot read nothing.xml"), std::string::npos);
    // Both lines come from getscript, its event and its result; the failed setview writes only to
    // the error output.
    EXPECT_EQ(Lines(r.out).size(), 2u);
    r = Run("'" + Bin("sccontainer") + "' no-such-commands.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot open no-such-commands.txt"), std::string::npos);
}

TEST_F(ToolTest, TheBundledSampleSessionRuns) {
    RegisterTestControl();
    // The session writes its results next to its commands, so it runs in a copy and leaves the
    // source folder alone.
    fs::copy(fs::path(SC_SOURCE_DIR) / "samples", dir_ / "sample", fs::copy_options::recursive);
    RunResult r = Run("cd sample && '" + Bin("sccontainer") + "' --progid SCTEST.TestCtrl.1 commands.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result: SUCCESS! load=1"), std::string::npos) << r.out;
    EXPECT_NE(Slurp(dir_ / "sample/script.xml").find("<Back Id='1'"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "sample/shot.bmp"));
}

TEST_F(ToolTest, GetScriptToAFileThatCannotBeWrittenIsReported) {
    RegisterTestControl();
    Write(dir_ / "kept.xml", "the last good script");
    fs::create_directories(dir_ / "folder.xml");
    // Two ways for a write to fail: a parent folder that does not exist, and a name already taken
    // by a folder.
    for (const char *target : {"missing/dir/out.xml", "folder.xml"}) {
        RunResult r = Container(std::string("resetview-text <Notify/>\ngetscript ") + target +
                                "\ngetscript kept.xml\n");
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find(std::string("getscript: cannot write ") + target), std::string::npos) << r.err;
        // The "saved ... to" line must not appear for a file that was not written.
        EXPECT_EQ(r.out.find("to " + std::string(target)), std::string::npos) << r.out;
        // The session goes on: the next command writes its file.
        EXPECT_NE(r.out.find("characters to kept.xml"), std::string::npos) << r.out;
    }
    // The new script has replaced the old text, which shows that the command after the failure
    // really wrote its file.
    EXPECT_NE(Slurp(dir_ / "kept.xml").find("<Notify/>"), std::string::npos);
    // The failed write must not have created the missing folders on its way.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}
