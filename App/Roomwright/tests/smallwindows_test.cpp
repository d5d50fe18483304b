// Run mode, the small windows, the target selection dialog and the event and attribute
// messages of the main window, over a recording engine.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>

#include "CNodeSelect.h"
#include "CShockwaveflash_help.h"
#include "DialogFixture.h"
#include "EventScript.h"
#include "base/clock.h"
#include "win/host.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

// A plain substring test, for messages where only one part matters and the rest may vary. An empty
// part would match every text.
bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// Adds two helpers to the shared dialog fixture: counting the engine's recorded calls and saving
// pictures of the windows.
class SmallWindowsTest : public DialogFixture {
protected:
    // Compares the whole recorded text, argument included, so "EnableEvent 1" and "EnableEvent 0"
    // are counted apart.
    int Calls(const std::wstring &call) const {
        int n = 0;
        for (const std::wstring &c : engine_.calls)
            n += c == call ? 1 : 0;
        return n;
    }
    // Saves a picture only when the environment variable RW_SHOTS names a folder. Without it
    // nothing is written, and a failed save is not reported, so the pictures never decide a test.
    void SaveShot(QWidget &w, const QString &name) {
        const QString dir = QString::fromUtf8(qgetenv("RW_SHOTS"));
        if (!dir.isEmpty())
            w.grab().save(QDir(dir).filePath(name));
    }
};

} // namespace

// Walks the execute switch through three clicks: refused without a back item, then on, then off
// again, checking the engine calls and the enabled state of the controls after each change.
TEST_F(SmallWindowsTest, ExecuteNeedsABackItemAndLocksTheEditingControls) {
    dlg_->EnableMenu(ID_NEW_SPACE_STYLE, false); // a space is open
    auto *execute = dlg_->ControlAs<QAbstractButton>(IDC_EXECUTE);
    // There is no back item yet, so the button must spring back to unchecked and the engine must
    // not be told to enable events.
    execute->click();
    EXPECT_FALSE(execute->isChecked());
    EXPECT_EQ(Calls(L"EnableEvent 1"), 0);

    AddSpaceItem(ItemKind::Back, 1, 0, 0);
    // A line from before run mode; it has to be gone once run mode starts, because the switch
    // clears the log.
    dlg_->EventInfo().AddLine(L"old line");
    execute->click();
    EXPECT_TRUE(execute->isChecked());
    EXPECT_EQ(execute->text(), QStringLiteral("Action Enabled"));
    EXPECT_EQ(Calls(L"EnableEvent 1"), 1);
    EXPECT_TRUE(dlg_->EventInfo().Lines().isEmpty());
    // Pins the length of the list that the loops below run over. Otherwise a control dropped from
    // the list would go unnoticed, since the loops would simply skip it.
    ASSERT_EQ(CRoomwrightDlg::RunModeLockedControls().size(), 22u);
    for (int id : CRoomwrightDlg::RunModeLockedControls())
        EXPECT_FALSE(dlg_->Control(id)->isEnabled()) << id;
    for (int id : {ID_SAVE_SPACE, ID_SAVE_SPACE_AS, ID_MINI_ME, ID_FULL_SCREEN, ID_RESOURCE_WINDOW})
        EXPECT_FALSE(dlg_->MenuItem(id)->isEnabled()) << id;
    // The explorer, the event list and the execute switch itself stay usable.
    for (int id : {IDC_ITEM_TREE, IDC_EVENT_LIST, IDC_EXECUTE, IDC_LOCK_ITEM_MOVE})
        EXPECT_TRUE(dlg_->Control(id)->isEnabled()) << id;

    // Switching off must give back everything that was locked, the menu items as well as the
    // controls.
    execute->click();
    EXPECT_FALSE(execute->isChecked());
    EXPECT_EQ(execute->text(), QStringLiteral("Action Disabled"));
    EXPECT_EQ(Calls(L"EnableEvent 0"), 1);
    for (int id : CRoomwrightDlg::RunModeLockedControls())
        EXPECT_TRUE(dlg_->Control(id)->isEnabled()) << id;
    for (int id : {ID_SAVE_SPACE, ID_SAVE_SPACE_AS, ID_MINI_ME, ID_FULL_SCREEN, ID_RESOURCE_WINDOW})
        EXPECT_TRUE(dlg_->MenuItem(id)->isEnabled()) << id;
}

// FireSpaceAction plays the engine's part and hands a message to the main window. The first
// message is an ordinary event, the second one asks to leave run mode.
TEST_F(SmallWindowsTest, RaisedEventsAreEchoedOnceAndLoggedAndTheSpaceCanEndRunMode) {
    AddSpaceItem(ItemKind::Back, 1, 0, 0);
    dlg_->ControlAs<QAbstractButton>(IDC_EXECUTE)->click();
    // Forgets what was sent while run mode was being switched on, so that the count below covers
    // the echo alone.
    engine_.resets.clear();
    const std::wstring fired =
        L"<SpaceInfo><FireEvent><Event EventFlag='ON_START' SubID='1' Animation='1' "
        L"SourceType='App' SourceSpecies='' SourceAlias=''></Event></FireEvent></SpaceInfo>";
    FireSpaceAction(fired);
    ASSERT_EQ(engine_.resets.size(), 1u);
    // The message goes back to the engine exactly as it came, and once only.
    EXPECT_EQ(engine_.resets[0], fired);
    ASSERT_EQ(dlg_->EventInfo().Lines().size(), 1);
    // The empty SourceSpecies and SourceAlias attributes are written to the log as NONE.
    EXPECT_EQ(dlg_->EventInfo().Lines()[0],
              QStringLiteral("Event : [ON_START],  SubEvent : [1],  Animation : [1],  SourceType : [App],  "
                             "SourceSpecies : [NONE],  SourceAlias : [NONE]"));
    FireSpaceAction(L"<SpaceInfo><FromSpaceEvent EventTag='ExitApplication'/></SpaceInfo>");
    // ExitApplication has the same effect as a click on the execute switch: the engine gets
    // "EnableEvent 0" once and the log is emptied.
    EXPECT_FALSE(dlg_->IsRunMode());
    EXPECT_EQ(Calls(L"EnableEvent 0"), 1);
    EXPECT_TRUE(dlg_->EventInfo().Lines().isEmpty());
}

TEST_F(SmallWindowsTest, MiniMeShowsFreshSettingsAndSendsTheFixedDepth) {
    // Triggering a disabled action does nothing in Qt, so the menu item is enabled first.
    dlg_->MenuItem(ID_MINI_ME)->setEnabled(true);
    dlg_->MenuItem(ID_MINI_ME)->trigger();
    CAvatarInfoDlg &w = dlg_->MiniMeWindow();
    ASSERT_TRUE(w.isVisible());
    SaveShot(w, QStringLiteral("minime.png"));
    // The expected texts pair up with the ids below by position; the edits are found by their
    // control number, which serves as object name.
    const char *const expected[5] = {"0", "0", "1", "1", "1"};
    const char *const ids[5] = {"1311", "1104", "1119", "1126", "1131"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.findChild<QLineEdit *>(QString::fromLatin1(ids[i]))->text(),
                  QString::fromLatin1(expected[i]));
    EXPECT_TRUE(w.findChild<QCheckBox *>(QStringLiteral("1261"))->isChecked());
    engine_.resets.clear();
    // Letters give 0; Enter sets, sends and hides.
    auto *x = w.findChild<QLineEdit *>(QStringLiteral("1311"));
    // Text that is not a number is not refused: "abc" goes out as XPosition 0.000000, while "12.5"
    // in the other edit goes out as YPosition 12.500000.
    x->setText(QStringLiteral("abc"));
    w.findChild<QLineEdit *>(QStringLiteral("1104"))->setText(QStringLiteral("12.5"));
    QTest::keyClick(x, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(engine_.resets.size(), 1u);
    // ZPosition is -99 although the test entered no depth. The numbers carry six decimals, and the
    // untouched sizes go out as 1.
    EXPECT_EQ(engine_.resets[0],
              L"<SpaceInfo><MiniMeInfo Show='true' XPosition='0.000000' YPosition='12.500000' "
              L"ZPosition='-99.000000' XSize='1.000000' YSize='1.000000' ZSize='1.000000'>"
              L"</MiniMeInfo></SpaceInfo>");
    // The value is stored in the main window's own settings as well as being sent.
    EXPECT_FLOAT_EQ(dlg_->MiniMe.YPosition, 12.5f);
}

TEST_F(SmallWindowsTest, FullScreenStartsOnTheDefaultsAndSetKeepsTheWindowOpen) {
    dlg_->OnFullScreen();
    CFullScreenInfo &w = dlg_->FullScreenWindow();
    ASSERT_TRUE(w.isVisible());
    SaveShot(w, QStringLiteral("fullscreen.png"));
    EXPECT_EQ(w.ScreenSize()->currentText(), QStringLiteral("1024*768 screen"));
    EXPECT_EQ(w.PixelColor()->currentText(), QStringLiteral("32 pixel color"));
    // Row 1 of the sizes stands for 960 by 600 and row 0 of the colours for 16 bits, as the
    // message below shows.
    w.ScreenSize()->setCurrentIndex(1);
    w.PixelColor()->setCurrentIndex(0);
    engine_.resets.clear();
    // This button sends the settings but leaves the window open, unlike Enter in the mini me
    // window, which also hides it.
    w.findChild<QAbstractButton *>(QStringLiteral("1413"))->click();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_TRUE(Has(engine_.resets[0], L"<FullScreen XSize='960' YSize='600' ColorBit='16'>"));
    // An unknown width keeps the size list as it was.
    dlg_->FullScreen.Width = 640;
    // No row matches a width of 640, so the selection stays on row 1 from before and does not jump
    // to the first or to none.
    w.SetInfo(&dlg_->FullScreen);
    EXPECT_EQ(w.ScreenSize()->currentIndex(), 1);
    // The other button closes the window.
    w.findChild<QAbstractButton *>(QStringLiteral("1324"))->click();
    EXPECT_FALSE(w.isVisible());
}

// The log keeps the width of its widest line so far. A shorter line must not shrink it, and
// clearing takes it back to 0.
TEST_F(SmallWindowsTest, TheEventLogsExtentGrowsOnlyAndResetsWhenCleared) {
    CEventInfoDlg &log = dlg_->EventInfo();
    dlg_->OnEventInformation();
    log.AddLine(L"a much longer line of the event information window");
    // Kept for comparison after the short line; only its being above 0 is checked, because the
    // exact width depends on the font.
    const int wide = log.WidestWidth();
    EXPECT_GT(wide, 0);
    log.AddLine(L"short");
    EXPECT_EQ(log.WidestWidth(), wide);
    SaveShot(log, QStringLiteral("eventinfo.png"));
    log.Clear();
    EXPECT_EQ(log.WidestWidth(), 0);
    EXPECT_TRUE(log.Lines().isEmpty());
}

TEST_F(SmallWindowsTest, TheEventLogShowsEveryLineInOrderWhetherLoggedHiddenOrShown) {
    CEventInfoDlg &log = dlg_->EventInfo();
    // The list widget is read directly, because it can lag behind the lines the log has stored.
    auto *list = log.findChild<QListWidget *>(QStringLiteral("1254"));
    ASSERT_NE(list, nullptr);
    // Collects the texts in row order, so that the comparisons below also catch lines that arrive
    // out of order.
    const auto shown = [list] {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    };
    // Logged while the window is hidden, then shown.
    for (int i = 0; i < 3; ++i)
        log.AddLine(L"hidden " + std::to_wstring(i));
    // Opening the window puts the waiting lines on the list at once; no turn of the event loop is
    // needed before the check.
    dlg_->OnEventInformation();
    ASSERT_TRUE(log.isVisible());
    EXPECT_EQ(shown(), (QStringList{"hidden 0", "hidden 1", "hidden 2"}));
    // Logged while it is shown: on the list once the event loop turns, after the earlier ones.
    log.AddLine(L"shown 0");
    log.AddLine(L"shown 1");
    // Lines logged while the window is visible reach the list through the event loop, so without
    // this call the check could run too early.
    QApplication::processEvents();
    EXPECT_EQ(shown(), (QStringList{"hidden 0", "hidden 1", "hidden 2", "shown 0", "shown 1"}));
    // Hidden again: a line logged then, and one cleared before it reached the list.
    log.hide();
    // This line is still waiting when Clear runs. If Clear emptied only the visible list, the line
    // would turn up later in front of the next one.
    log.AddLine(L"dropped");
    log.Clear();
    log.AddLine(L"after clearing");
    // Lines() is right immediately, even while the window is hidden and the list has not caught
    // up.
    EXPECT_EQ(log.Lines(), QStringList{"after clearing"});
    dlg_->OnEventInformation();
    QApplication::processEvents();
    EXPECT_EQ(shown(), QStringList{"after clearing"});
    log.Clear();
}

TEST_F(SmallWindowsTest, HelpShowsTheDocumentBesideTheHelpMovie) {
    // The function adds its own backslash before Help, so a folder that already ends in one gives
    // a doubled separator in the result.
    EXPECT_EQ(CHelpDlg::HelpMoviePath(L"C:\\A\\"), L"C:\\A\\\\Help\\Help.swf");
    const std::wstring dir = CHelpDlg::GetProgramDirectory();
    ASSERT_FALSE(dir.empty());
    // Either kind of separator is accepted at the end, since the folder's form differs between
    // platforms.
    EXPECT_TRUE(dir.back() == L'/' || dir.back() == L'\\');
    dlg_->OnHelp();
    CHelpDlg &help = dlg_->HelpWindow();
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.size(), QSize(809, 740));
    EXPECT_EQ(help.MoviePath(), CHelpDlg::HelpMoviePath(dir));
    // Rejecting only hides the window; the same object is used again below.
    help.reject();
    EXPECT_FALSE(help.isVisible());
    // The document beside the movie is shown; without one the player stays empty.
    QDir().mkpath(QStringLiteral("Help"));
    // A relative path, so the page lands in the current folder, the one that LoadMovie is pointed
    // at further down.
    QFile page(QStringLiteral("Help/Help.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Stagecaster</h1><p>Build a space.</p></body></html>");
    // Closing flushes the text to disk before LoadMovie reads it.
    page.close();
    // Only the movie's path is passed in. The movie does not exist, and the page is found next to
    // where it would be.
    help.LoadMovie(CHelpDlg::HelpMoviePath(QDir::currentPath().toStdWString() + L"/"));
    EXPECT_FALSE(help.MoviePlays()) << "there is no movie";
    EXPECT_TRUE(help.Page()->toPlainText().contains(QStringLiteral("Build a space.")));
    help.show();
    // Just one of the two views is visible: the page here, and the player when a movie plays.
    EXPECT_TRUE(help.Page()->isVisible());
    EXPECT_FALSE(help.Flash()->isVisible());
    SaveShot(help, QStringLiteral("help.png"));
    // With neither a movie nor a page at the new path, the earlier page must not stay on show.
    help.LoadMovie(L"Nowhere\\Help\\Help.swf");
    EXPECT_TRUE(help.Page()->toPlainText().isEmpty());
}

// Makes a real movie and checks that it takes the place of the document and moves on with the
// clock. The page exists too, so the movie has to win over it.
TEST_F(SmallWindowsTest, HelpPlaysASwfMovieWithAVideoStream) {
    QDir().mkpath(QStringLiteral("Help"));
    // ffmpeg has to be on the path. It writes two seconds of a test pattern at ten frames a second
    // as a Help.swf with FLV1 video; a non-zero exit ends the test here.
    ASSERT_EQ(std::system("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 2 -c:v flv1 "
                          "Help/Help.swf"),
              0);
    QFile page(QStringLiteral("Help/Help.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>Build a space.</p></body></html>");
    page.close();
    // Set before the movie loads, so that its time advances by the steps given in the shot helper
    // and not by how fast the test runs.
    sc::SetManualClock(true);
    CHelpDlg &help = dlg_->HelpWindow();
    help.LoadMovie(CHelpDlg::HelpMoviePath(QDir::currentPath().toStdWString() + L"/"));
    ASSERT_TRUE(help.MoviePlays());
    dlg_->OnHelp();
    EXPECT_TRUE(help.Flash()->isVisible());
    EXPECT_FALSE(help.Page()->isVisible()) << "the movie, not the document";
    // The window as the user sees it, a little apart in the movie's time.
    auto shot = [&](int ms) {
        // Time is moved first and the events are processed after that, so the window can react to
        // the new time before the picture is taken.
        sc::win::AdvanceTime(static_cast<uint64_t>(ms));
        QApplication::processEvents();
        return help.grab().toImage();
    };
    // The pictures are taken in this order, after 150 and after 650 milliseconds in total. That is
    // about five frames apart and well inside the two seconds of the movie.
    const QImage first = shot(150), second = shot(500);
    SaveShot(help, QStringLiteral("help-movie.png"));
    // Both pictures are taken, so the clock can run by itself again.
    sc::SetManualClock(false);
    ASSERT_FALSE(first.isNull());
    // The picture (160 by 120 fitted into 804 by 710: 804 by 603, centred) shows the pattern.
    const QPoint middle(402, 355);
    // The mask strips the alpha byte, leaving the colour alone; black would mean that no picture
    // was drawn.
    EXPECT_NE(first.pixel(middle) & 0xFFFFFFu, 0u);
    // The picture is 603 high in a space of 710, which leaves a bar of about 53 rows above it, so
    // row 20 lies in the bar and is black.
    EXPECT_EQ(first.pixel(402, 20) & 0xFFFFFFu, 0u) << "the bar above the picture";
    EXPECT_NE(first, second) << "the frames change while it plays";
    help.reject();
}

// Loading makes a new item, so the dialog asks for an alias and does not let the user pick from
// the existing ones.
TEST_F(SmallWindowsTest, TargetSelectionForLoadingNamesANewItem) {
    std::vector<std::unique_ptr<NodeCandidate>> candidates;
    for (int id : {3, 7}) {
        auto *c = new NodeCandidate;
        c->Id = id;
        c->Alias = L"Box" + std::to_wstring(id);
        candidates.emplace_back(c);
    }
    NodeSelection request;
    request.EventTag = L"OnCurrentNode";
    request.Method = L"LoadItem";
    request.TargetType = L"Object";
    request.EventId = 2;
    request.SubId = 1;
    request.AnimationId = 1;
    CNodeSelect dialog(dlg_.get());
    dialog.SetOwner(dlg_.get());
    dialog.ShowSelection(request, &candidates);
    dialog.OnInitDialog();
    // The second call, after the dialog was set up, must refill the list and not add to it: the
    // count below is two, not four.
    dialog.ShowSelection(request, &candidates);
    SaveShot(dialog, QStringLiteral("nodeselect.png"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SetItem - (LoadItem)"));
    ASSERT_EQ(dialog.Candidates()->count(), 2);
    // A row shows the alias followed by the id in brackets.
    EXPECT_EQ(dialog.Candidates()->item(0)->text(), QStringLiteral("Box3  [3]"));
    EXPECT_FALSE(dialog.Candidates()->isEnabled());
    EXPECT_TRUE(dialog.AliasEdit()->isEnabled());
    EXPECT_TRUE(dialog.AliasEdit()->text().isEmpty());
    // The nine edits come in three groups of three, and the middle group starts at 100 while the
    // others start at 0.
    const char *const starts[9] = {"0", "0", "0", "100", "100", "100", "0", "0", "0"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(dialog.ValueEdit(i)->isEnabled()) << i;
        EXPECT_EQ(dialog.ValueEdit(i)->text(), QString::fromLatin1(starts[i]));
    }
    EXPECT_EQ(dialog.Message().Text(), QStringLiteral("Warning Message  :  NONE"));
    engine_.resets.clear();
    // The alias is still empty, so the dialog shows a warning and sends nothing to the engine.
    dialog.OnSetItem();
    EXPECT_EQ(dialog.Message().Text(), QStringLiteral("Warning Message  :  Alias Empty!"));
    EXPECT_TRUE(engine_.resets.empty());
}

TEST_F(SmallWindowsTest, TargetSelectionForRotationChoosesACandidate) {
    std::vector<std::unique_ptr<NodeCandidate>> candidates;
    // Both candidates share one alias, so the id in brackets is what tells them apart.
    for (int id : {4, 5}) {
        auto *c = new NodeCandidate;
        c->Id = id;
        c->Alias = L"Guard";
        candidates.emplace_back(c);
    }
    NodeSelection request;
    request.Method = L"SetItemRotate";
    request.TargetType = L"NPC";
    CNodeSelect dialog(dlg_.get());
    dialog.SetOwner(dlg_.get());
    dialog.OnInitDialog();
    // Showing the request also picks the first candidate: the alias field already reads "Guard
    // [4]" without a click.
    dialog.ShowSelection(request, &candidates);
    EXPECT_FALSE(dialog.AliasEdit()->isEnabled());
    EXPECT_EQ(dialog.AliasEdit()->text(), QStringLiteral("Guard  [4]"));
    // A rotation opens just the last group of edits, numbers 6 to 8.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dialog.ValueEdit(i)->isEnabled(), i >= 6) << i;
    dialog.Candidates()->setCurrentRow(1);
    // The handler is called directly, after the row was changed, to copy the new choice into the
    // alias field.
    dialog.OnSelchangeCandidate();
    EXPECT_EQ(dialog.AliasEdit()->text(), QStringLiteral("Guard  [5]"));
    // With no candidates a loading request lists "NONE".
    request.Method = L"ActorLoad";
    std::vector<std::unique_ptr<NodeCandidate>> none;
    dialog.ShowSelection(request, &none);
    ASSERT_EQ(dialog.Candidates()->count(), 1);
    EXPECT_EQ(dialog.Candidates()->item(0)->text(), QStringLiteral("NONE"));
}

TEST_F(SmallWindowsTest, TheEngineAsksForATargetAndEnterSendsTheAnswer) {
    // Two candidates for SetItemPos: the dialog opens modally; Enter in an edit answers.
    bool ran = false;
    // Queued before the message is fired, because FireSpaceAction does not return until the modal
    // dialog is answered. The timer runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<CNodeSelect *>(QApplication::activeModalWidget());
        // This only leaves the lambda, so ran stays false and the check after the message fails as
        // well.
        ASSERT_NE(dialog, nullptr);
        ran = true;
        dialog->ValueEdit(0)->setText(QStringLiteral("12"));
        // Text that is not a number counts as 0, which gives TransformY 0.000000 below.
        dialog->ValueEdit(1)->setText(QStringLiteral("x"));
        QTest::keyClick(dialog->ValueEdit(0), Qt::Key_Return);
    });
    engine_.resets.clear();
    // The attribute is spelled TagetType in the message, and its value comes back in the answer as
    // element name and TargetStyle. Changing the spelling on one side would break the exchange.
    FireSpaceAction(
        L"<SpaceInfo><FromSpaceEvent EventTag='OnCurrentNode' EventId='3' SubID='1' AnimationId='2' "
        L"Method='SetItemPos' TagetType='Character'><Node Id='5' Alias='A'/><Node Id='6' Alias='B'/>"
        L"</FromSpaceEvent></SpaceInfo>");
    EXPECT_TRUE(ran);
    ASSERT_EQ(engine_.resets.size(), 1u);
    // Nobody chose a row, so the answer goes to the first candidate, id 5. EventId, SubID and
    // AnimationId are handed back as 3, 1 and 2.
    EXPECT_EQ(engine_.resets[0],
              L"<SpaceInfo><Resource><Character Id='5'></Character></Resource><ResourceEvent><Event Id='3' "
              L"SubId='1'><Animation AnimationId='2' TargetStyle='Character' TargetId='5' GetID='5' "
              L"TransformX='12.000000' TransformY='0.000000' TransformZ='0.000000'></Animation></Event>"
              L"</ResourceEvent></SpaceInfo>");
    // No candidates for a method other than loading: nothing at all.
    engine_.resets.clear();
    FireSpaceAction(L"<SpaceInfo><FromSpaceEvent EventTag='OnCurrentNode' Method='ShowItem' TagetType='NPC'>"
                    L"</FromSpaceEvent></SpaceInfo>");
    EXPECT_TRUE(engine_.resets.empty());
}

TEST_F(SmallWindowsTest, EventScriptsGoThroughTheMainWindowAndRefreshTheList) {
    dlg_->View().ScriptText = L"<SpaceInfo></SpaceInfo>";
    dlg_->FillEventList(-1);
    auto *list = dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST);
    // Even an empty script gives rows for the possible events, shown without brackets.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("ON_START"));
    EventRecord e;
    e.Id = 1;
    e.SubId = 1;
    e.SourceStyle = L"App";
    e.SourceId = 1;
    e.Flag = L"ON_START";
    engine_.resets.clear();
    // Cleared so that the check below proves the write itself marks the space as changed.
    dlg_->Modified = false;
    dlg_->WriteEventScript(e);
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_TRUE(Has(engine_.resets[0], L"<Event Id='1' SubId='1' SourceStyle='App' "));
    // The brackets now mark the row whose event has an entry in the script.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("[ON_START]"));
    EXPECT_TRUE(dlg_->Modified);
    EXPECT_EQ(std::ssize(dlg_->EventList), 1);
    EXPECT_TRUE(messages_.empty());
}

// SendChecked turns the engine's answer into a result: "SUCCESS!" gives true, while the parse
// error gives false and is shown to the user word for word.
TEST_F(SmallWindowsTest, AMessageTheEngineCannotReadIsShown) {
    engine_.answer = L"[Lines:1, Cols:5]  Error parsing";
    EXPECT_FALSE(dlg_->SendChecked(L"<Space"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"[Lines:1, Cols:5]  Error parsing");
    engine_.answer = L"SUCCESS!";
    EXPECT_TRUE(dlg_->SendChecked(L"<SpaceInfo></SpaceInfo>"));
    // Still one message, the one from the failed call: a success is silent.
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(SmallWindowsTest, SpeciesAttributesAreStoredAndSent) {
    SpeciesInfo info;
    info.Attrs.push_back(std::make_unique<SpeciesAttr>());
    engine_.resets.clear();
    dlg_->SendSpeciesAttributes(ItemKind::NPC, L"Guard", &info);
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_TRUE(Has(engine_.resets[0], L"<NpcCluster>\r\n<NpcSpecies Alias='Guard' "));
    // The species of an NPC is stored in set 1, and sending it adds the entry there.
    ASSERT_EQ(std::ssize(*dlg_->SpeciesSets[1]), 1);
    dlg_->AppAttributes();
    dlg_->SendSpeciesAttributes(ItemKind::App, L"App", &info);
    ASSERT_EQ(engine_.resets.size(), 2u);
    // The cluster carries the alias "Stagecaster App" and not the "App" that was passed in.
    EXPECT_TRUE(Has(engine_.resets[1], L"<AppCluster Alias='Stagecaster App'>"));
}
