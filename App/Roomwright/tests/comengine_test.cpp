/*
 * Runs the editor's main window against a control in a separate library and checks that scripts,
 * events, mouse, keys and pictures cross the COM boundary in both directions. SetUp registers the
 * library in a temporary registry folder, then installs the engine factory and creates the window,
 * in that order, because creation by ProgID needs the registration. The control reports what it
 * received in its space script, which the tests read back through State. TearDown destroys the
 * window before it removes the factory and the message hook.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "CRoomwrightDlg.h"
#include "ComEngine.h"
#include "EditorMessage.h"
#include "TestSupport.h"
#include "base_testing/scoped_env.h"

using sc::vocab::ItemKind;

namespace {

// The main window over the foundation's test control, created by its ProgID through the COM
// layer as the program creates the engine.
class ComEngineTest : public WorkFolderTest {
protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        ASSERT_TRUE(registry_.isValid());
        // This must come before regsvr starts: the child process inherits the environment of that
        // moment and registers into this folder, where this process later looks up the class.
        registryEnv_.Set("SC_REGISTRY_DIR", registry_.path().toStdString());
        const int rc = QProcess::execute(QStringLiteral(SC_BINARY_DIR "/bin/regsvr"),
                                         {QStringLiteral(SC_BINARY_DIR "/lib/libScTestCtrl.so")});
        ASSERT_EQ(rc, 0);
        SetEngineControlFactory([] { return CreateComEngine(L"SCTEST.TestCtrl.1"); });
        // Answers every editor message with OK, so no message box can block the run.
        SetEditorMessageHook([](const std::wstring &, const std::wstring &, UINT) { return rw::kIdOk; });
        dlg_ = std::make_unique<CRoomwrightDlg>();
        dlg_->OnCreate();
        dlg_->OnInitDialog();
        // The tests run the event loop, and a running startup timer could fire in the middle of
        // them.
        dlg_->StartupTimer()->stop();
        ASSERT_TRUE(dlg_->View().Control().HasControl());
    }
    // Also runs after a failed assertion in SetUp, when dlg_ may still be null; resetting a null
    // pointer does nothing.
    void TearDown() override {
        dlg_.reset();
        SetEngineControlFactory(nullptr);
        SetEditorMessageHook(nullptr);
        WorkFolderTest::TearDown();
    }
    std::wstring State() { return dlg_->View().Control().GetSpaceScript(); }

    QTemporaryDir registry_;
    // Given back when the test ends, after the window and before the folder go.
    sc::testing::ScopedEnv registryEnv_;
    std::unique_ptr<CRoomwrightDlg> dlg_;
};

} // namespace

TEST_F(ComEngineTest, RaisedEventsAreEchoedOnceEachFromInsideResetView) {
    dlg_->View().ResetView(L"<Raise n='2'/>");
    const std::wstring state = State();
    EXPECT_NE(state.find(L"echoes='2'"), std::wstring::npos) << std::string(state.begin(), state.end());
    EXPECT_NE(state.find(L"nested='2'"), std::wstring::npos); // each echo re-entered ResetView
    const QStringList lines = dlg_->EventInfo().Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              QStringLiteral("Event : [ON_KEYDOWN],  SubEvent : [0],  Animation : [3],  SourceType : [],  "
                             "SourceSpecies : [NONE],  SourceAlias : [NONE]"));
    // The first messages of the view reached the control's script.
    EXPECT_NE(state.find(L"<Resource MapShade='true' />"), std::wstring::npos);
    EXPECT_NE(state.find(L"SpaceWidth='795' SpaceHeight='530'"), std::wstring::npos);
}

TEST_F(ComEngineTest, MouseDragInTheViewReachesTheDocument) {
    auto made = std::make_unique<ItemRecord>();
    ItemRecord *hero = made.get();
    hero->Category = ItemKind::Character;
    hero->Id = 2;
    hero->Alias = L"Hero";
    hero->XPosition = 10.0f;
    hero->YPosition = 10.0f;
    dlg_->AddSpaceItem(ItemKind::Character, std::move(made));
    dlg_->SetSelection(ItemKind::Character, hero, nullptr);
    dlg_->ShowItemPanel();
    dlg_->show();
    QApplication::processEvents();
    QWidget *view = &dlg_->View().Control();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    // The drag counts from this first move, not from the press: 105 to 125 is 20 and 100 to 130 is
    // 30, which takes the hero from (10, 10) to (30, 40).
    QTest::mouseMove(view, QPoint(105, 100));
    QTest::mouseMove(view, QPoint(125, 130));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(125, 130));
    EXPECT_FLOAT_EQ(hero->XPosition, 30.0f);
    EXPECT_FLOAT_EQ(hero->YPosition, 40.0f);
    EXPECT_EQ(dlg_->UndoStack().back()->Command, L"SetItem");
}

TEST_F(ComEngineTest, FramesAndKeysTravelBetweenViewAndControl) {
    dlg_->show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    // Pictures arrive through the event loop, so it is kept running until the first one is there,
    // for 10 seconds at most.
    while (dlg_->View().Control().Picture().isNull() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(dlg_->View().Control().Picture().isNull());
    EXPECT_EQ(dlg_->View().Control().Picture().size(), QSize(2, 2));
    EXPECT_EQ(dlg_->View().Control().Picture().pixel(1, 0), qRgb(255, 255, 255));

    QWidget *view = &dlg_->View().Control();
    QTest::keyClick(view, Qt::Key_A);
    QTest::keyClick(view, Qt::Key_Escape); // swallowed by the view
    const std::wstring state = State();
    // 65 is the code of Qt::Key_A. The closing quote right after it proves that no code for Escape
    // followed.
    EXPECT_NE(state.find(L"keys='65 '"), std::wstring::npos) << std::string(state.begin(), state.end());
}

// A plain TEST, so no fixture of this class already holds the variable when the check begins.
TEST(ComEngineTestEnvironment, TheRegistryFolderIsGivenBack) {
    EnsureApp(); // the process's own set-up, made once before any test
    sc::testing::ExpectFixtureKeepsEnvironment<ComEngineTest>({"SC_REGISTRY_DIR"});
}
