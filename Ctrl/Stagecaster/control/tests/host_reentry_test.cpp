// A host that calls the control back from inside the control's own events, through its COM
// interfaces alone: it lets the space go (DestroyView), destroys the control, or calls any other
// method there. The control and its space stay alive until the call that raised the event
// returns, then stop; the later calls answer as after a DestroyView.
#include "ComHost.h"
#include "base/clock.h"
#include "base_testing/scratch_folder.h"
#include "base/collections.h"
#include "space/CSS_Space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using comhost::Answer;
using comhost::Host;

using comhost::WriteBytes;

// The answer test runs all of these against each row of Raisings, so an Answer left out here is
// not tried at all. A new one also needs a label in AnswerName and a place in Releases if it lets
// the space go.
const Answer kAnswers[] = {Answer::DestroyView, Answer::DestroyControl, Answer::ClearView, Answer::ResetView,
                           Answer::SetView,     Answer::EnableOn,       Answer::EnableOff, Answer::ReadScript};
const char *AnswerName(Answer a) {
    switch (a) {
    case Answer::DestroyView: return "DestroyView";
    case Answer::DestroyControl: return "destroy the control";
    case Answer::ClearView: return "ClearView";
    case Answer::ResetView: return "ResetView";
    case Answer::SetView: return "SetView";
    case Answer::EnableOn: return "EnableEvent(1)";
    case Answer::EnableOff: return "EnableEvent(0)";
    case Answer::ReadScript: return "GetSpaceScript";
    }
    return "";
}
// Splits the answers by what must hold afterwards. After these two no space may be left; after the
// others the control must still have a working one.
bool Releases(Answer a) { return a == Answer::DestroyView || a == Answer::DestroyControl; }

// The style T: a mesh map and a duck, loaded by the start-up events as the editor writes a space.
const wchar_t kItems[] =
    L"<Resource StyleAlias='T'><Back Id='1' FileUrl='Resource\\T\\Map\\room.cha'/><ObjectCluster>"
    L"<Object Id='1' Alias='duck' SpaceItem='true' FileUrl='Resource\\T\\Mesh\\duck.cha' XPosition='10' "
    L"YPosition='40' Show='true'/></ObjectCluster></Resource>";
// The TargetId values name the Back and the Object of kItems, both with Id 1, so the two strings
// have to change together.
const wchar_t kLoads[] =
    L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
    L"TargetStyle='Back' TargetId='1' AnimationId='-1'/></Event>"
    L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
    L"TargetStyle='Object' TargetId='1' AnimationId='-1'/></Event>";

// The space with one more start-up event whose action runs `method` in play mode (none: empty).
std::wstring SpaceScript(const std::wstring &method = std::wstring()) {
    // With an empty method the third event is left out entirely and the script only loads its
    // items. MainParam is written for any method, and SetUp puts a next.xml in the style's Lib
    // folder for LoadSpace to find.
    std::wstring play;
    if (!method.empty())
        play = L"<Event Id='3' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
               L"<Animation AnimationId='-1' TargetStyle='App' Method='" +
               method + L"' MainParam='next.xml'/></Event>";
    return std::wstring(L"<SpaceInfo>") + kItems + L"<ResourceEvent>" + kLoads + play +
           L"</ResourceEvent></SpaceInfo>";
}

bool Begins(const std::wstring &text, const wchar_t *prefix) {
    // Searching backwards from index 0 can match at the start alone, so a long script is not
    // scanned. A text shorter than the prefix gives npos and so false.
    return text.rfind(prefix, 0) == 0;
}
// The id is not enough to tell the reports apart: item reports, FireEvent and clicks all arrive as
// SPACEACTION, so the opening tags decide.
bool IsItemReport(DISPID id, const std::wstring &xml) {
    return id == DISPID_STAGECASTER_SPACEACTION && Begins(xml, L"<FromSpaceEvent><Resource>");
}
bool IsFireEvent(DISPID id, const std::wstring &xml) {
    return id == DISPID_STAGECASTER_SPACEACTION && Begins(xml, L"<FireEvent>");
}

// One way of making the control raise an event: the set-up (unarmed), then the call that raises
// the event the host answers in.
struct Raising {
    // Shown in the failure trace and turned into the test's name, so it must stay unique once its
    // punctuation has become underscores.
    const char *name;
    std::wstring method; // the play-mode action of the space's third start-up event
    std::function<void(Host &)> setUp;
    // Sees the id and the text of an event and picks the one to answer. Rows about a mouse event
    // go by the id, the others by the text.
    std::function<bool(DISPID, const std::wstring &)> match;
    std::function<void(Host &)> raise;
};

// The table is built on the first call and then shared by reference. Its index is the test
// parameter, so a new row becomes a test of its own without further registration.
const std::vector<Raising> &Raisings() {
    static const std::vector<Raising> all = {
        {"a start-up FireEvent of ResetView", L"", [](Host &h) { h.Call(DISPID_STAGECASTER_CLEARVIEW); },
         IsFireEvent,
         [](Host &h) { h.ResetView(h.script); }},
        {"the item report of GetSpaceScript", L"", [](Host &h) { h.ResetView(h.script); }, IsItemReport,
         [](Host &h) { h.GetSpaceScript(); }},
        {"the item report of a scroll", L"", [](Host &h) { h.ResetView(h.script); }, IsItemReport,
         [](Host &h) { h.ResetView(L"<SpaceInfo><Resource SpaceScrollX='5'/></SpaceInfo>"); }},
        {"the item report of EnableEvent(1)", L"", [](Host &h) { h.ResetView(h.script); }, IsItemReport,
         [](Host &h) { h.EnableEvent(true); }},
        {"a start-up FireEvent of EnableEvent(1)", L"", [](Host &h) { h.ResetView(h.script); }, IsFireEvent,
         [](Host &h) { h.EnableEvent(true); }},
        {"the item report of EnableEvent(0)", L"",
         [](Host &h) {
             // Play mode is switched on while nothing is armed. That switch raises an item report
             // as well, as an earlier row shows, and if armed it would be answered in place of the
             // report of switching off.
             h.ResetView(h.script);
             h.EnableEvent(true);
         },
         IsItemReport, [](Host &h) { h.EnableEvent(false); }},
        {"the item report of GetSpaceScript in play mode", L"",
         [](Host &h) {
             // Same script as the edit-mode row for GetSpaceScript, but play mode is already on
             // when the report is raised, so the answer comes in the other mode.
             h.ResetView(h.script);
             h.EnableEvent(true);
         },
         IsItemReport, [](Host &h) { h.GetSpaceScript(); }},
        {"the click report of an edit-mode click", L"", [](Host &h) { h.ResetView(h.script); },
         [](DISPID id, const std::wstring &xml) {
             return id == DISPID_STAGECASTER_SPACEACTION && xml.find(L"EventTag='OnClick'") != std::wstring::npos;
         },
         [](Host &h) { h.Mouse(WM_LBUTTONDOWN, 80, 60); }},
        {"OnMouseDown", L"", [](Host &h) { h.ResetView(h.script); },
         [](DISPID id, const std::wstring &) { return id == DISPID_STAGECASTER_ONMOUSEDOWN; },
         [](Host &h) { h.Mouse(WM_LBUTTONDOWN, 80, 60); }},
        {"OnMouseUp", L"", [](Host &h) { h.ResetView(h.script); },
         [](DISPID id, const std::wstring &) { return id == DISPID_STAGECASTER_ONMOUSEUP; },
         [](Host &h) {
             // The host is already armed when the button goes down. The matcher takes the
             // ONMOUSEUP id alone, so the events of the press pass unanswered and the answer comes
             // at the release.
             h.Mouse(WM_LBUTTONDOWN, 80, 60);
             h.Mouse(WM_LBUTTONUP, 80, 60);
         }},
        {"OnMouseMove", L"", [](Host &h) { h.ResetView(h.script); },
         [](DISPID id, const std::wstring &) { return id == DISPID_STAGECASTER_ONMOUSEMOVE; },
         [](Host &h) { h.Mouse(WM_MOUSEMOVE, 70, 50); }},
        {"the SpaceEventEnd of an action", L"SetAttributeOnSucess", [](Host &h) { h.ResetView(h.script); },
         [](DISPID, const std::wstring &xml) { return Begins(xml, L"<SpaceEventEnd"); },
         [](Host &h) {
             // The action belongs to a start-up event, so it needs play mode, and the ticks let
             // play go on until its end is reported. The host is armed before both calls, so it
             // does not matter in which of them the event comes.
             h.EnableEvent(true);
             h.Tick(3);
         }},
        {"the ExitApplication report", L"ExitApplication", [](Host &h) { h.ResetView(h.script); },
         [](DISPID, const std::wstring &xml) { return xml.find(L"EventTag='ExitApplication'") != std::wstring::npos; },
         [](Host &h) {
             h.EnableEvent(true);
             h.Tick(3);
         }},
        {"the SpaceDump of LoadSpace", L"LoadSpace", [](Host &h) { h.ResetView(h.script); },
         [](DISPID, const std::wstring &xml) { return Begins(xml, L"<SpaceDump>"); },
         [](Host &h) {
             // The action reads the next.xml that SetUp wrote. It holds the same items without a
             // third event, so the loaded space does not ask for another load.
             h.EnableEvent(true);
             h.Tick(3);
         }},
    };
    return all;
}

class ReentryTest : public testing::Test {
protected:
    // The order matters: the scratch folder is entered before any file is written, because the
    // paths are relative to the current folder. The manual clock makes time pass by the test's
    // ticks rather than by the speed of the machine.
    void SetUp() override {
        comhost::RegisterSiteClass();
        sc::SetManualClock(true);
        sc::win::TakeMessageBoxes();
        scratch_.Enter("sc-reentry-");
        comhost::WriteDuckStyle();
        // The script LoadSpace reads: little-endian UTF-16.
        const std::wstring next = SpaceScript();
        std::vector<uint8_t> units;
        for (wchar_t c : next) {
            // Low byte first, without a byte-order mark: '<' is 0x3C and becomes 3C 00. Bits above
            // the sixteenth would be dropped, which loses nothing here because the script is plain
            // ASCII.
            units.push_back(static_cast<uint8_t>(c & 0xFF));
            units.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
        }
        WriteBytes("Resource/T/Lib/next.xml", units);
    }
    void TearDown() override {
        sc::SetManualClock(false);
        // Runs after the test body has returned and its local hosts are gone, so a space still
        // registered here was leaked by one of them.
        EXPECT_EQ(SpaceRegistry.GetSize(), 0);
    }
    sc::testing::ScratchFolder scratch_;
};

// The parameter is an index and not the Raising itself, which keeps it printable in the test
// output and avoids copying the functions.
class HostReentryTest : public ReentryTest, public testing::WithParamInterface<size_t> {};

TEST_P(HostReentryTest, EveryAnswerFromInsideTheEventLeavesTheControlSound) {
    const Raising &r = Raisings()[GetParam()];
    for (Answer answer : kAnswers) {
        SCOPED_TRACE(std::string(r.name) + ", answered with " + AnswerName(answer));
        Host h;
        h.script = SpaceScript(r.method);
        // A new host for each answer, so a control released or destroyed in one round cannot
        // influence the next.
        h.Show();
        r.setUp(h);
        // Armed only after the set-up, whose own calls can raise events that this matcher would
        // accept.
        h.Arm(r.match, answer);
        r.raise(h);
        // Without this a row whose event no longer comes would pass without testing anything. It
        // ends the whole test, so the remaining answers of that row are not tried.
        ASSERT_TRUE(h.Answered()) << "the event was raised";
        if (Releases(answer)) {
            // The control stopped where the host let it go, and holds no space.
            EXPECT_EQ(h.heardAfter, 0) << "no event after the release";
            EXPECT_EQ(SpaceRegistry.GetSize(), 0);
            // DestroyView takes the space and leaves the control, while destroying takes both. A
            // destroyed control has nothing left to call, so the loop goes on to the next answer.
            EXPECT_EQ(h.Alive(), answer == Answer::DestroyView);
            if (!h.Alive())
                continue;
            // As after a DestroyView: nothing to read, clear or switch; a script makes a new space.
            EXPECT_EQ(h.GetSpaceScript(), L"");
            // These calls reach a control without a space. The registry check after them shows
            // that none of them made one along the way.
            h.Call(DISPID_STAGECASTER_CLEARVIEW);
            h.EnableEvent(true);
            h.EnableEvent(false);
            EXPECT_EQ(SpaceRegistry.GetSize(), 0);
        }
        // The control goes on answering: the space given again reads and writes back.
        h.EnableEvent(false);
        // Takes away the row's matcher before the script is given again. ResetView can raise the
        // very event that was armed, as in the first row, and the host would then answer a second
        // time.
        h.Arm(nullptr, Answer::ReadScript);
        EXPECT_EQ(h.ResetView(h.script), L"SUCCESS!");
        EXPECT_EQ(h.load, 1);
        EXPECT_NE(h.GetSpaceScript().find(L"FileUrl='Resource\\T\\Mesh\\duck.cha'"), std::wstring::npos);
        // Exactly one in both cases: a released control went from none to one, and a control that
        // kept its space did not leave the old one behind.
        EXPECT_EQ(SpaceRegistry.GetSize(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, HostReentryTest, testing::Range<size_t>(0, Raisings().size()),
                         [](const testing::TestParamInfo<size_t> &info) {
                             std::string name = Raisings()[info.param].name;
                             // Test names may hold letters, digits and underscores only:
                             // "EnableEvent(1)" becomes "EnableEvent_1_" and still differs from
                             // "EnableEvent_0_". The cast is needed because isalnum is undefined
                             // for a negative char.
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A host that answers every item report by reading the script: each read answers with the
// positions reported, and no read raises a report of its own.
TEST_F(ReentryTest, ReadingTheScriptFromInsideEveryItemReportEnds) {
    {
        // Takes the item reports before Host sees them and passes everything else on, so calls
        // such as ResetView work as in a plain host.
        struct Reader : Host {
            int reports = 0, depth = 0, deepest = 0;
            std::vector<std::wstring> scripts;
            HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *p, VARIANT *v, EXCEPINFO *e,
                           UINT *u) override {
                // The type and the pointer are both checked before the text is used, because
                // building a wstring from a null pointer is undefined.
                const VARIANT *text = sc::com::ArgAt(p, 0);
                if (id == DISPID_STAGECASTER_SPACEACTION && text && text->vt == VT_BSTR && text->bstrVal &&
                    IsItemReport(id, text->bstrVal)) {
                    ++reports;
                    ++depth;
                    deepest = std::max(deepest, depth);
                    // A report raised by this read would enter Invoke again before depth is
                    // lowered, giving depth 2, and deepest keeps that after the calls have
                    // returned. The script is stored once the read is complete.
                    scripts.push_back(GetSpaceScript());
                    --depth;
                    return S_OK;
                }
                return Host::Invoke(id, riid, lcid, flags, p, v, e, u);
            }
        } h;
        h.script = SpaceScript();
        h.Show();
        ASSERT_EQ(h.ResetView(h.script), L"SUCCESS!");
        // Loading the script may have raised reports already, so the check below counts from here.
        const int before = h.reports;
        const std::wstring outer = h.GetSpaceScript();
        EXPECT_EQ(h.reports, before + 1) << "the writing's report, and none of the reads inside it";
        EXPECT_EQ(h.deepest, 1);
        ASSERT_FALSE(h.scripts.empty());
        // The last stored script was read while the outer writing was still in progress, so
        // equality shows that the inner read neither saw a half-changed space nor disturbed the
        // outer one.
        EXPECT_EQ(h.scripts.back(), outer) << "the read inside the report writes the same script";
        EXPECT_NE(outer.find(L"Id='1'"), std::wstring::npos);
        // Both switches raise item reports too, so the depth is checked again for reads made from
        // inside them.
        h.EnableEvent(true);
        h.EnableEvent(false);
        EXPECT_EQ(h.deepest, 1);
    }
}

} // namespace
