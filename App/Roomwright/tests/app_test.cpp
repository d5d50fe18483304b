/*
 * Checks how the editor starts and ends: with its engine absent, registered but not loadable, or
 * replaced by a recording one, and when another editor is already running. The fixture points the
 * runtime and registry folders at temporary ones, so what a test registers or listens on stays its
 * own. Message boxes collect in a queue that TakeMessageBoxes empties, and the tests read it after
 * InitInstance returns. The clipboard test stands apart and needs only the application.
 */
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "CRoomwrightApp.h"
#include "CRoomwrightDlg.h"
#include "ComEngine.h"
#include "EditorMessage.h"
#include "RecordingEngine.h"
#include "SingleInstance.h"
#include "TestSupport.h"
#include "base_testing/scoped_env.h"
#include "win/clipboard.h"
#include "win/host.h"
#include "win/registry.h"

namespace {

// The engine's copy and paste go through the system clipboard once the editor installs it.
TEST(EditorClipboard, WindowLayerTextReachesTheSystemClipboardAndBack) {
    EnsureApp();
    InstallEditorClipboardHost();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Five letters and the terminating null make 6 units; the reader below relies on that null to
    // find the end of the text.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 6 * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t *>(GlobalLock(memory)), L"piano", 6);
    GlobalUnlock(memory);
    // Once this succeeds the clipboard owns the memory, so the test does not free it.
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("piano"));
    // Now the other direction: text set through Qt has to come out of the window layer's
    // clipboard.
    QGuiApplication::clipboard()->setText("forte");
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t *>(GlobalLock(data))), L"forte");
    GlobalUnlock(data);
    CloseClipboard();
    sc::win::SetClipboardHost(nullptr, nullptr);
}

class AppTest : public WorkFolderTest {
protected:
    // The base SetUp comes first because its EnsureApp sets SC_REGISTRY_DIR for the whole process
    // on first use; set earlier, this test's own value would be overwritten.
    void SetUp() override {
        WorkFolderTest::SetUp();
        // A private runtime folder, so that no other editor of this session answers.
        ASSERT_TRUE(runtime_.isValid());
        runtimeEnv_.Set("XDG_RUNTIME_DIR", runtime_.path().toStdString());
        ASSERT_TRUE(registry_.isValid());
        registryEnv_.Set("SC_REGISTRY_DIR", registry_.path().toStdString());
        // Drops boxes left by earlier tests, since the tests below check exact counts.
        sc::win::TakeMessageBoxes();
    }
    void TearDown() override {
        // The hook is global to the process, so one left in place would reach into the next test.
        SetEditorMessageHook(nullptr);
        WorkFolderTest::TearDown();
    }
    // The engine's library registered for real, as its installer does.
    static void RegisterEngineLibrary() {
        ASSERT_EQ(QProcess::execute(QStringLiteral(SC_BINARY_DIR "/bin/regsvr"),
                                    {QStringLiteral(SC_BINARY_DIR "/lib/libStagecaster.so")}),
                  0);
    }
    // Only the key, as a registration whose library is gone leaves it.
    static void RegisterEngine() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, CRoomwrightApp::kEngineProgId, &key), 0);
        RegCloseKey(key);
    }
    QTemporaryDir runtime_;
    QTemporaryDir registry_;
    // Given back when the test ends, before the folders go.
    sc::testing::ScopedEnv runtimeEnv_;
    sc::testing::ScopedEnv registryEnv_;
};

} // namespace

TEST_F(AppTest, WithoutTheEngineOnlyTheMessageShows) {
    CRoomwrightApp app;
    // True is the answer when no main window came up; a run that was closed normally answers
    // false, as WithTheEngineTheMainWindowRunsUntilClosed expects.
    EXPECT_TRUE(app.InitInstance());
    const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Component Missing, Please Reinstall Application!");
    EXPECT_EQ(boxes[0].caption, L"Stagecaster");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(app.MainDialog(), nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

TEST_F(AppTest, RegisteredEngineWhoseLibraryIsMissingShowsAMessage) {
    // The key alone gets past the missing-component message, so the failure comes later, when the
    // factory has to load the control.
    RegisterEngine();
    InstallComEngineFactory();
    CRoomwrightApp app;
    EXPECT_TRUE(app.InitInstance());
    SetEngineControlFactory(nullptr);
    const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(L"cannot be loaded"), std::wstring::npos);
    EXPECT_EQ(app.MainDialog(), nullptr);
}

TEST_F(AppTest, WithTheEngineTheMainWindowRunsUntilClosed) {
    RegisterEngine();
    RecordingEngine::Log log;
    SetEngineControlFactory([&log] { return std::make_unique<RecordingEngine>(&log); });
    CRoomwrightApp app;
    bool shown = false;
    QString caption, baseDirectory;
    // InitInstance does not return while the main window is open, so the checks are queued
    // beforehand and run from inside its event loop.
    QTimer::singleShot(100, [&] {
        CRoomwrightDlg *dlg = app.MainDialog();
        ASSERT_NE(dlg, nullptr);
        // Keeps the start-up tick from opening the template list or the style dialog over the
        // window under test.
        dlg->StartupTimer()->stop();
        shown = dlg->isVisible();
        caption = dlg->ControlAs<QLabel>(1345)->text();
        baseDirectory = QString::fromStdWString(dlg->BaseDirectory);
        // Closes the window and so lets InitInstance return; the values were copied out above
        // because they are compared only after that.
        dlg->reject();
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, QStringLiteral("Item Explorer"));
    EXPECT_EQ(baseDirectory, dir_.path());
    EXPECT_TRUE(sc::win::TakeMessageBoxes().empty());
    SetEngineControlFactory(nullptr);
}

TEST_F(AppTest, ALaterStartHandsOverToTheRunningOne) {
    // Nobody listens in the private runtime folder yet, so there is nothing to hand over to.
    EXPECT_FALSE(SingleInstance::HandOverToRunningInstance(200));
    SingleInstance running;
    int restores = 0;
    ASSERT_TRUE(running.Listen([&] { ++restores; }));
    EXPECT_TRUE(SingleInstance::HandOverToRunningInstance());
    QElapsedTimer clock;
    clock.start();
    // The callback needs this thread's event loop, which is turned by hand until the count changes
    // or 5 seconds pass.
    while (restores == 0 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(restores, 1);
}

TEST_F(AppTest, SecondProgramEndsAndLeavesTheFirstRunning) {
    // The children are real programs that cannot see a factory set in this process, so the engine
    // has to be registered for them to load.
    RegisterEngineLibrary();
    // Copies the environment after SetUp changed it, so both children share this test's runtime
    // and registry folders and can find each other.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(dir_.path());
    first.start(QStringLiteral(RW_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the first editor listens.
    QElapsedTimer clock;
    clock.start();
    // The socket file is the sign that the first editor is ready; a second one started sooner
    // could find no listener and stay open itself. Sleeping is enough here because the work
    // happens in another process.
    while (!QFile::exists(SingleInstance::SocketPath()) && clock.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(SingleInstance::SocketPath()));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir_.path());
    second.start(QStringLiteral(RW_PROGRAM), {});
    // Ending by itself within 20 seconds is the point: an editor that opened its own window would
    // keep running and fail here.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

TEST(AppTestEnvironment, TheRuntimeAndRegistryFoldersAreGivenBack) {
    // Without this call, the fixture's first SetUp would make the lasting change to
    // SC_REGISTRY_DIR, and the variable would not return to its earlier value.
    EnsureApp(); // the process's own set-up, made once before any test
    sc::testing::ExpectFixtureKeepsEnvironment<AppTest>({"XDG_RUNTIME_DIR", "SC_REGISTRY_DIR"});
}
