/*
 * Drives the dialog with the texts and mouse calls an engine would send and checks what comes of
 * them: texts handed back to the engine, lines in the event list, item records, undo entries and
 * the modified flag. Apart from the start-up test, which builds its own dialog, the tests share
 * the fixture's dialog and recording engine, whose resets list grows with each text handed over. A
 * test with several steps therefore empties that list before the step it wants to judge.
 * Notifications are handled inside the call that fires them, so the checks can follow directly,
 * and a hook on the engine can fire another one while the first is still being handled.
 */
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "WinMessages.h"
#include "base/strings.h"

using sc::vocab::ItemKind;

using ViewTest = DialogFixture;

namespace {
// SourceSpecies and SourceAlias are present but empty here, which is why the expected log line
// shows NONE for both. The echo is compared with this text character for character, so a change in
// spacing or quotes would have to survive the round trip as well.
const wchar_t kFireEvent[] =
    L"<FireEvent><Event ID='4' SubID='1' SourceType='Character' SourceID='2' SourceSpecies='' SourceAlias='' "
    L"ParentId='-1' EventFlag='ON_KEYDOWN' MainParam='A' SubParam='' Animation='0' TargetNode='' "
    L"AloneAnimation='' SelfEvent='' FirstEvent='' Delta='' SensorType='' SensorID=''/></FireEvent>";
}

// Checks the start-up traffic on a dialog made inside the test. The factory has to be in place
// before the dialog is created, or the first calls would go to an engine that does not write into
// this log.
TEST_F(ViewTest, FirstMessagesToTheEngine) {
    // Declared before the dialog so that it is destroyed after it: the engine made by the factory
    // keeps a pointer to this log.
    RecordingEngine::Log log;
    SetEngineControlFactory([&log] { return std::make_unique<RecordingEngine>(&log); });
    CRoomwrightDlg dlg;
    dlg.OnCreate();
    dlg.OnInitDialog();
    // Stops the start-up timer so that its timeout cannot run on this dialog and add to the log
    // being checked.
    dlg.StartupTimer()->stop();
    // The size checks are assertions because the lines after them index into the lists; a failure
    // ends the test instead of reading past the end.
    ASSERT_GE(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], L"ClearView");
    // The count is exact, and so is the order: the map shading first, then an empty text, then the
    // size of the space.
    ASSERT_EQ(log.resets.size(), 3u);
    EXPECT_EQ(log.resets[0], L"<SpaceInfo>\n<Resource MapShade='true' />\n</SpaceInfo>");
    EXPECT_EQ(log.resets[1], L"");
    EXPECT_EQ(log.resets[2],
              L"<SpaceInfo><Resource SpaceWidth='795' SpaceHeight='530'></Resource></SpaceInfo>");
    ASSERT_FALSE(log.posted.empty());
    EXPECT_EQ(log.posted[0], rw::kWmShowWindow);
}

// The hook notes how many lines the event list holds at the moment the echo arrives, which makes
// the order of echoing and logging visible from outside.
TEST_F(ViewTest, RaisedEventIsEchoedOnceThenLogged) {
    std::vector<size_t> linesAtEcho;
    engine_.onReset = [&](const std::wstring &) { linesAtEcho.push_back(dlg_->EventInfo().Lines().size()); };
    FireSpaceAction(kFireEvent);
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_EQ(engine_.resets[0], kFireEvent);
    // The braces build a vector of one element with the value 0, not a vector of length 0, so this
    // also proves that the hook ran exactly once.
    EXPECT_EQ(linesAtEcho, std::vector<size_t>{0}); // echoed before the line is added
    const QStringList lines = dlg_->EventInfo().Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0],
              QStringLiteral("Event : [ON_KEYDOWN],  SubEvent : [1],  Animation : [0],  SourceType : "
                             "[Character],  SourceSpecies : [NONE],  SourceAlias : [NONE]"));
}

// Follows a nested notification. The first event is echoed, the hook fires the second from inside
// that echo, the second is echoed and logged, and then control returns to the first, which is
// logged last. Handling must therefore keep no state of the outer event where the inner one can
// overwrite it.
TEST_F(ViewTest, EchoReentersTheEngineWhichFiresAgain) {
    // The engine answers the echo of the first event by raising a second one from inside ResetView.
    const std::wstring second =
        L"<FireEvent><Event ID='5' SubID='2' SourceType='NPC' SourceSpecies='Orc' SourceAlias='Grunt' "
        L"EventFlag='EVENT_COLLISION' Animation='3'/></FireEvent>";
    // depth goes up on entry to the hook and down on exit, so deepest records how many echoes were
    // open at the same time.
    int depth = 0, deepest = 0;
    engine_.onReset = [&](const std::wstring &xml) {
        ++depth;
        deepest = std::max(deepest, depth);
        // Only the first text raises another event. Without this condition the echo of the second
        // would raise it again and the recursion would not end.
        if (xml == kFireEvent)
            FireSpaceAction(second);
        --depth;
    };
    FireSpaceAction(kFireEvent);
    ASSERT_EQ(engine_.resets.size(), 2u);
    EXPECT_EQ(engine_.resets[0], kFireEvent);
    EXPECT_EQ(engine_.resets[1], second);
    // A depth of 2 shows that the second event was handled within the echo of the first; had it
    // been queued until later, the value would be 1.
    EXPECT_EQ(deepest, 2);
    const QStringList lines = dlg_->EventInfo().Lines();
    ASSERT_EQ(lines.size(), 2);
    // The inner event comes first in the list although it was raised second, because the outer one
    // adds its line after its echo has returned.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("SourceSpecies : [Orc],  SourceAlias : [Grunt]")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Event : [ON_KEYDOWN]")));
}

// Each event text is read on its own, whatever was read before it at the same depth or
// around it: attributes an earlier event had are not taken for a later one's, and a long text
// (an item report) in between changes nothing.
TEST_F(ViewTest, EachRaisedEventIsReadOnItsOwn) {
    // Builds a report of at least 20000 characters by repeating one object element. It is not a
    // raised event, so it must add no line of its own to the expected list.
    std::wstring report = L"<SpaceInfo><FromSpaceEvent EventTag='SpaceAction'><Resource>";
    while (report.size() < 20000)
        report += L"<Object Id='1' XPosition='1.000000' YPosition='2.000000' ZPosition='0.000000' />";
    report += L"</Resource></FromSpaceEvent></SpaceInfo>";
    const std::wstring orc = L"<FireEvent><Event ID='5' SubID='2' SourceType='NPC' SourceSpecies='Orc' "
                             L"SourceAlias='Grunt' EventFlag='EVENT_COLLISION' Animation='3'/></FireEvent>";
    // This event has no SubID, SourceType, species or alias. Values left over from the event read
    // before it would show up in exactly these places.
    const std::wstring bare = L"<FireEvent><Event ID='6' EventFlag='ON_START' Animation='-1'/></FireEvent>";
    const std::wstring inner = L"<FireEvent><Event ID='7' SubID='4' SourceType='Object' SourceAlias='Duck' "
                               L"EventFlag='EVENT_SHOW' Animation='1'/></FireEvent>";
    // The echo of `bare` raises `inner` from inside it.
    engine_.onReset = [&](const std::wstring &xml) {
        // The condition ties the inner event to this one text, so each firing of it adds one
        // nested event and the other texts add none.
        if (xml == bare)
            FireSpaceAction(inner);
    };
    // The order puts the sparse event right after the full one, then the long report, then the
    // same pair again. Four raised events and two nested ones make six lines.
    for (const std::wstring *xml : std::vector<const std::wstring *>{&orc, &bare, &report, &orc, &bare})
        FireSpaceAction(*xml);
    const QString orcLine = QStringLiteral("Event : [EVENT_COLLISION],  SubEvent : [2],  Animation : [3],  "
                                           "SourceType : [NPC],  SourceSpecies : [Orc],  SourceAlias : [Grunt]");
    // A missing SubID or SourceType shows as empty brackets, while a missing species or alias
    // shows as NONE.
    const QString bareLine = QStringLiteral("Event : [ON_START],  SubEvent : [],  Animation : [-1],  "
                                            "SourceType : [],  SourceSpecies : [NONE],  SourceAlias : [NONE]");
    const QString innerLine = QStringLiteral("Event : [EVENT_SHOW],  SubEvent : [4],  Animation : [1],  "
                                             "SourceType : [Object],  SourceSpecies : [NONE],  SourceAlias : [Duck]");
    // In each round the nested line stands before the line of the event that raised it. The second
    // round must equal the first, which shows that neither the long report nor the earlier events
    // left anything behind.
    EXPECT_EQ(dlg_->EventInfo().Lines(),
              (QStringList{orcLine, innerLine, bareLine, orcLine, innerLine, bareLine}));
}

// The engine's echoes are read from their text as it stands; the same text with a line end
// after it is read through its document. Either way the event is handed back, or dropped, and
// logged alike: decoded values, either quote, missing and empty attributes, a transform.
TEST_F(ViewTest, EchoesReadFromTheirTextAsFromTheirDocument) {
    const std::wstring head = L"<FireEvent><Event ID='3' SubID='1' SourceType='NPC' SourceID='2' ";
    // The first six texts name an action and are logged, the last three do not. The fourth has an
    // action that is not a number: it decodes to a single ampersand, which is not empty, so that
    // event is kept too.
    const std::wstring cases[] = {
        head + L"SourceSpecies='Orc' SourceAlias='it&apos;s &lt;Grunt&gt;' ParentId='-1' "
               L"EventFlag='A&amp;B' MainParam='' SubParam='' Animation='3' TargetNode='-1' "
               L"AloneAnimation='false' SelfEvent='true' FirstEvent='true' Delta='0' SensorType='' "
               L"SensorID='0'></Event></FireEvent>",
        head + L"SourceSpecies=\"Zo\u00eb's \u2713\" EventFlag=\"&quot;q&quot;\" Animation=\"-1\"/></FireEvent>",
        head + L"EventFlag='ON_KEYUP' Animation='2'><Tranform XPosition='1.500000'></Tranform></Event>"
               L"</FireEvent>",
        head + L"EventFlag='ON_KEYUP' Animation='&amp;'><Tranform/></Event></FireEvent>",
        L"<FireEvent><Event Animation='7'/></FireEvent>",
        head + L"SourceSpecies='' SourceAlias='' EventFlag='' Animation='0'/></FireEvent>",
        // Dropped: no action named.
        head + L"EventFlag='ON_START' Animation=''/></FireEvent>",
        head + L"EventFlag='ON_START'/></FireEvent>",
        L"<FireEvent><Event/></FireEvent>",
    };
    // Counts the texts that were not handed back, taken from the first pass of each text.
    size_t dropped = 0;
    for (const std::wstring &text : cases) {
        // The failure messages are narrow strings, so the text is turned into UTF-8 once for the
        // checks below.
        const std::string shown = sc::WideToUtf8(text);
        // Index 0 holds the results for the bare text, index 1 those for the text with the line
        // end.
        QStringList logged[2];
        std::vector<std::wstring> handed[2];
        for (int viaDocument = 0; viaDocument < 2; ++viaDocument) {
            const std::wstring xml = viaDocument ? text + L"\n" : text;
            engine_.resets.clear();
            // The event list keeps growing through all cases, unlike the resets, which are
            // emptied. The count taken here lets mid() cut out just the lines this firing adds.
            const qsizetype before = dlg_->EventInfo().Lines().size();
            FireSpaceAction(xml);
            logged[viaDocument] = dlg_->EventInfo().Lines().mid(before);
            // The two passes send texts that differ by the line end, so an unchanged echo is
            // replaced by a common marker. Otherwise the comparison of both passes would fail on
            // that character alone.
            for (const std::wstring &reset : engine_.resets)
                handed[viaDocument].push_back(reset == xml ? L"(the text)" : reset);
        }
        EXPECT_EQ(logged[0], logged[1]) << shown;
        EXPECT_EQ(handed[0], handed[1]) << shown;
        // Ties the two outcomes together: an event is handed back and logged, or neither.
        EXPECT_EQ(logged[0].size(), static_cast<qsizetype>(handed[0].size())) << shown;
        // The comparison adds 1 for a text without an echo and 0 otherwise.
        dropped += handed[0].empty();
    }
    EXPECT_EQ(dropped, 3u);
    // The values arrive decoded, and an empty species or alias shows as NONE.
    const QStringList lines = dlg_->EventInfo().Lines();
    // Searched by content, not by index, since every kept text is logged twice, once per pass.
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "Event : [A&B],  SubEvent : [1],  Animation : [3],  SourceType : [NPC],  SourceSpecies : [Orc],  "
        "SourceAlias : [it's <Grunt>]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Event : [\"q\"],  SubEvent : [1],  Animation : [-1],  SourceType : "
                                              "[NPC],  SourceSpecies : [Zo\u00eb's \u2713],  SourceAlias : [NONE]")));
    // Without an EventFlag the event is still logged, with empty brackets, because what decides is
    // the action, here 7.
    EXPECT_TRUE(lines.contains(QStringLiteral("Event : [],  SubEvent : [],  Animation : [7],  SourceType : [],  "
                                              "SourceSpecies : [NONE],  SourceAlias : [NONE]")));
}

// Covers an event with an empty action, two other kinds of element, text that is not XML and an
// empty text. All are fired in a row before the checks, so a failure shows that one of them got
// through but not which.
TEST_F(ViewTest, NotificationsThatAreNotRaisedEventsAreDropped) {
    for (const wchar_t *xml : {L"<FireEvent><Event ID='1' EventFlag='ON_START' Animation=''/></FireEvent>",
                               L"<SpaceDump><DumpMap EventID='1'></DumpMap></SpaceDump>",
                               L"<SpaceEventEnd EventID='1' SucessFlag='true'/>", L"not < xml", L""})
        FireSpaceAction(xml);
    EXPECT_TRUE(engine_.resets.empty());
    EXPECT_TRUE(dlg_->EventInfo().Lines().isEmpty());
}

// Runs requests for a target through the dialog. One candidate is enough for an attack or a walk
// to be answered at once, while two candidates open the dialog. A placement asks even with one
// candidate, and loading an item asks with none, since it names a new item.
TEST_F(ViewTest, CurrentNodeRequests) {
    struct Case {
        const wchar_t *method;
        // These elements are placed inside the request and are the candidates it offers.
        const wchar_t *children;
        const wchar_t *sent; // expected answer, or empty for none
        bool asks;           // the target selection dialog opens
    } cases[] = {
        {L"ActorWalkForward", L"<Species Id='4' Alias='Hero'/>",
         L"<SpaceInfo><Resource><Character Id='4'></Character></Resource><ResourceEvent><Event Id='9' "
         L"SubId='2'>"
         L"<Animation AnimationId='3' TargetStyle='Character' TargetId='4' GetID='4' TransformX='0.000000' "
         L"TransformY='0.000000' TransformZ='0.000000'></Animation></Event></ResourceEvent></SpaceInfo>",
         false},
        {L"DoAttack", L"<Species Id='6' Alias='Foe'/>",
         L"<SpaceInfo><ResourceEvent><Event Id='9' SubId='2'><Animation AnimationId='3' "
         L"TargetStyle='Character' "
         L"TargetId='6' GetID='6'></Animation></Event></ResourceEvent></SpaceInfo>",
         false},
        {L"SetItemPos", L"<Species Id='4' Alias='Hero'/>", L"", true},
        {L"DoAttack", L"<Species Id='4'/><Species Id='5'/>", L"", true},
        {L"DoAttack", L"", L"", false}, // nothing to offer
        {L"LoadItem", L"", L"", true},
    };
    // A walk answer carries a Resource part and a transform besides the target; the attack answer
    // has the target alone. The expected texts pin down both forms.
    for (const Case &c : cases) {
        engine_.resets.clear();
        // Dialogs that open are cancelled, so the test does not wait for a user, and their number
        // is returned for comparison with asks.
        const int asked = FireCancellingDialogs(
            std::wstring(L"<FromSpaceEvent EventTag='OnCurrentNode' EventId='9' SubID='2' "
                         L"SourceId='1' AnimationId='3' Method='") +
            c.method + L"' TagetType='Character' Species='Knight' Url=''>" + c.children +
            L"</FromSpaceEvent>");
        EXPECT_EQ(asked, c.asks ? 1 : 0) << c.method;
        // Looks at the first character: an empty expected text means that nothing may be sent,
        // which also covers a cancelled dialog.
        if (*c.sent) {
            ASSERT_EQ(engine_.resets.size(), 1u) << c.method;
            EXPECT_EQ(engine_.resets[0], c.sent);
        } else {
            EXPECT_TRUE(engine_.resets.empty()) << c.method;
        }
        // Requests are answered but not logged; the list is for raised events.
        EXPECT_TRUE(dlg_->EventInfo().Lines().isEmpty());
    }
}

// Checks the Id given to a new item: one more than that of the last candidate. With candidates 3
// and 7 it is 8, and with an empty list it is 1.
TEST_F(ViewTest, NewNodeIdFollowsTheLastCandidate) {
    // Loading opens the selection dialog, which is cancelled here. The candidates must outlast
    // that, because the selection is then sent by hand.
    FireCancellingDialogs(L"<FromSpaceEvent EventTag='OnCurrentNode' EventId='2' SubID='1' AnimationId='0' "
                          L"Method='LoadItem' TagetType='Object' Species='Box'><Species Id='3' Alias='a'/>"
                          L"<Species Id='7' Alias='b'/></FromSpaceEvent>");
    ASSERT_EQ(std::ssize(dlg_->View().Candidates()), 2);
    NodeSelection selection;
    selection.EventId = 2;
    selection.SubId = 1;
    selection.Method = L"LoadItem";
    selection.TargetType = L"Object";
    // One component of the transform is set; the others must come out as zeros, which shows that
    // an untouched selection starts at zero.
    selection.Position[0] = 1.5f;
    engine_.resets.clear();
    // The alias contains an ampersand, so the expected text also proves that it is escaped on the
    // way out.
    dlg_->View().SendNodeSelection(selection, 0, L"Box & Co");
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_EQ(
        engine_.resets[0],
        L"<SpaceInfo><ResourceEvent><Event Id='2' SubId='1'><Animation AnimationId='0' TargetStyle='Object' "
        L"TargetId='8' GetID='8' Alias='Box &amp; Co' TransformX='1.500000' TransformY='0.000000' "
        L"TransformZ='0.000000' SizeX='0.000000' SizeY='0.000000' SizeZ='0.000000' RotateX='0.000000' "
        L"RotateY='0.000000' RotateZ='0.000000'></Animation></Event></ResourceEvent></SpaceInfo>");
    dlg_->View().ClearList();
    engine_.resets.clear();
    // The index is out of range on purpose. For a new item it does not pick a candidate, so the
    // answer is still sent, with Id 1.
    dlg_->View().SendNodeSelection(selection, -3, L"x");
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_NE(engine_.resets[0].find(L"TargetId='1' GetID='1'"), std::wstring::npos);
    // Other methods need a candidate at the index.
    selection.Method = L"DoAttack";
    // With the list still empty, the same call for an attack has no candidate to name and must
    // send nothing.
    engine_.resets.clear();
    dlg_->View().SendNodeSelection(selection, 0, L"x");
    EXPECT_TRUE(engine_.resets.empty());
}

// Checks that positions reported by the engine go into the matching record, here NPC 3. The report
// also holds an object without an Id, which must not disturb the NPC's values.
TEST_F(ViewTest, ReportedPositionsReachTheDocumentOutsideRunMode) {
    ItemRecord *npc = AddSpaceItem(ItemKind::NPC, 3, 0, 0);
    const std::wstring report = L"<FromSpaceEvent><Resource><NPC Id='3' XPosition='1.5' YPosition='-2' "
                                L"ZPosition='7.25'/><Object XPosition='9'/></Resource></FromSpaceEvent>";
    FireSpaceAction(report);
    EXPECT_FLOAT_EQ(npc->XPosition, 1.5f);
    EXPECT_FLOAT_EQ(npc->YPosition, -2.0f);
    EXPECT_FLOAT_EQ(npc->ZPosition, 7.25f);
    // Taking over a position sends nothing back, so a report does not answer itself with another
    // reset.
    EXPECT_TRUE(engine_.resets.empty());

    // Put back to 0 first, so that a report wrongly applied in run mode would show as 1.5.
    npc->XPosition = 0;
    dlg_->ControlAs<QPushButton>(1200)->setChecked(true); // run mode
    FireSpaceAction(report);
    EXPECT_FLOAT_EQ(npc->XPosition, 0.0f);
}

// Adds a helper for whole mouse drags to the fixture, for tests on how a drag changes records, the
// undo stack and the panel.
class DragTest : public DialogFixture {
protected:
    // Click (reported by the engine on button down), then drag through the given moves.
    void Drag(int kind, int id, std::initializer_list<QPoint> moves) {
        // The click report comes before the button press, as the item must be selected before it
        // can be dragged. Kind 0 stands for the back, other values for a character.
        FireSpaceAction(L"<FromSpaceEvent EventTag='OnClick' SourceType='" +
                        std::wstring(kind == 0 ? L"Back" : L"Character") + L"' SourceId='" +
                        std::to_wstring(id) + L"' ParentId='-1'/>");
        engine_.events->MouseDown(100, 100);
        for (const QPoint &p : moves)
            engine_.events->MouseMove(static_cast<short>(p.x()), static_cast<short>(p.y()));
        // Releases the button at the last move. The list must not be empty; an initializer list
        // has no back(), hence the step back from its end.
        engine_.events->MouseUp(static_cast<short>(moves.end()[-1].x()),
                                static_cast<short>(moves.end()[-1].y()));
    }
};

// The button goes down at 100, yet the record moves by 10 and not by 20: the first move just gives
// the starting point, and the change is the way from there to the next, 120 - 110 and 80 - 90.
// From 5 and 5 this gives 15 and -5.
TEST_F(DragTest, MoveDragChangesTheRecordAndRecordsUndo) {
    ItemRecord *hero = AddSpaceItem(ItemKind::Character, 2, 5.0f, 5.0f);
    Drag(1, 2, {{110, 90}, {120, 80}});
    EXPECT_EQ(dlg_->SelectedItem(), hero);
    EXPECT_FLOAT_EQ(hero->XPosition, 15.0f); // dx 10
    EXPECT_FLOAT_EQ(hero->YPosition, -5.0f); // dy -10: dragging up lowers Y
    // One entry, holding the place from before the click.
    ASSERT_EQ(std::ssize(dlg_->UndoStack()), 1);
    EXPECT_EQ(dlg_->UndoStack()[0]->Command, L"SetItem");
    EXPECT_FLOAT_EQ(dlg_->UndoStack()[0]->Item->XPosition, 5.0f);
    EXPECT_FLOAT_EQ(dlg_->UndoStack()[0]->Item->YPosition, 5.0f);
    EXPECT_TRUE(dlg_->Modified);
    ASSERT_FALSE(engine_.resets.empty());
    // A reference into the list, so nothing may be sent to the engine while it is in use.
    const std::wstring &placement = engine_.resets.back();
    EXPECT_NE(placement.find(L"Method='SetItemPos' TargetStyle='Character' TargetId='2'"),
              std::wstring::npos);
    EXPECT_NE(placement.find(L"TransformX='15.000000' TransformY='-5.000000'"), std::wstring::npos);
    // The panel shows the value without trailing zeros, unlike the six decimals in the script.
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(1033)->text(), QStringLiteral("15"));
}

TEST_F(DragTest, BackMovesTheOtherWayAndRotationsWrap) {
    ItemRecord *back = AddSpaceItem(ItemKind::Back, 1, 0.0f, 0.0f);
    // Close enough to a full turn that the rotation below passes 360.
    back->XRotate = 350.0f;
    Drag(0, 1, {{110, 110}, {100, 90}}); // dy -20 upward
    // The move from 110 up to 90 is subtracted for the back, giving 0 + 20. The same move would
    // lower the Y of a character.
    EXPECT_FLOAT_EQ(back->YPosition, 20.0f);

    dlg_->OnRotateMode();
    Drag(0, 1, {{100, 100}, {100, 80}}); // RotateX -= dy: 350 + 20 wraps to 10
    EXPECT_FLOAT_EQ(back->XRotate, 10.0f);
}

TEST_F(DragTest, SizeNeverGoesBelowZeroAndLockKeepsThePanel) {
    ItemRecord *hero = AddSpaceItem(ItemKind::Character, 2, 0.0f, 0.0f);
    hero->XSize = 30.0f;
    dlg_->OnSizeMode();
    // The change is 50 - 100 = -50, which would take the size from 30 to -20; the result is held
    // at 0.
    Drag(1, 2, {{100, 100}, {50, 100}});
    EXPECT_FLOAT_EQ(hero->XSize, 0.0f);

    dlg_->ControlAs<QCheckBox>(1249)->setChecked(true);
    // The size drag above may have left an entry and the modified flag behind, so the count is
    // taken and the flag cleared before the locked drag.
    const int undoBefore = std::ssize(dlg_->UndoStack());
    dlg_->Modified = false;
    engine_.resets.clear();
    // Back in move mode, so that the position would change if the lock did not hold it.
    dlg_->OnMoveMode();
    Drag(1, 2, {{100, 100}, {140, 140}, {150, 150}});
    EXPECT_FLOAT_EQ(hero->XPosition, 0.0f);
    // The button-up still applies the panel once, but a click that changes nothing records
    // nothing and leaves the space unmodified.
    EXPECT_NE(std::find_if(engine_.resets.begin(), engine_.resets.end(),
                           [](const std::wstring &x) { return x.find(L"SetItemPos") != std::wstring::npos; }),
              engine_.resets.end());
    EXPECT_EQ(std::ssize(dlg_->UndoStack()), undoBefore);
    EXPECT_FALSE(dlg_->Modified);
}

// The press and the moves are sent by hand because the button must still be down when the second
// click report arrives; the helper would have released it.
TEST_F(DragTest, ClickDuringADragChangesNothing) {
    AddSpaceItem(ItemKind::Character, 2, 0.0f, 0.0f);
    ItemRecord *other = AddSpaceItem(ItemKind::Character, 3, 0.0f, 0.0f);
    FireSpaceAction(L"<FromSpaceEvent EventTag='OnClick' SourceType='Character' SourceId='2'/>");
    engine_.events->MouseDown(100, 100);
    engine_.events->MouseMove(110, 110);
    engine_.events->MouseMove(120, 120);
    // Makes sure that a drag is really under way, or the check below would prove nothing about a
    // click during one.
    ASSERT_EQ(dlg_->View().DragPhase, 1);
    FireSpaceAction(L"<FromSpaceEvent EventTag='OnClick' SourceType='Character' SourceId='3'/>");
    EXPECT_NE(dlg_->SelectedItem(), other);
}
