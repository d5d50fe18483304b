/*
 * Checks the window manager through the Windows functions and the host calls of sc::win: creation
 * and destruction, geometry, messages, input, timers, message boxes and the screen. Windows of the
 * fixture share LoggingProc, which writes each message to the current Log and then offers it to
 * the handler a test has set for that window. Posted input and paints reach a procedure when
 * PumpMessages runs, while SendMessageW calls it directly, so a test clears the log, acts, pumps
 * if needed and compares. Windows, focus, key state and clock belong to the process and have to be
 * put back after use.
 */
#include "win/host.h"

#include "base/clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A window class whose procedure logs every message and lets a test add behaviour per window.
struct Log {
    std::vector<std::pair<HWND, UINT>> messages;
    // A handler that returns true has dealt with the message, and its last argument is the result.
    // False passes the message on to DefWindowProcW.
    std::map<HWND, std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT &)>> handlers;
};
// Points at the log of the running test and is null between tests, when LoggingProc only forwards.
Log *g_log = nullptr;

LRESULT CALLBACK LoggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (g_log) {
        // Logged before the handler runs, so messages sent from inside a handler appear after the
        // one that caused them.
        g_log->messages.emplace_back(h, m);
        auto it = g_log->handlers.find(h);
        LRESULT r = 0;
        if (it != g_log->handlers.end() && it->second(h, m, w, l, r))
            return r;
    }
    return DefWindowProcW(h, m, w, l);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log_;
        // SetUp runs for each test, but the class lives as long as the process and a second
        // registration would fail.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = LoggingProc;
            wc.cbWndExtra = sizeof(LONG_PTR);
            wc.lpszClassName = L"TestWindow";
            ASSERT_NE(RegisterClassExW(&wc), 0);
            registered = true;
        }
    }
    // Destroying a parent also destroys its children, so a later handle in the loop may already be
    // gone, and DestroyWindow then just returns FALSE. The log is detached last because the
    // windows still send messages to it while they go.
    void TearDown() override {
        for (HWND h : sc::win::AllWindows())
            DestroyWindow(h);
        sc::win::PumpMessages();
        g_log = nullptr;
    }
    // The class name is written in lower case on purpose: lookup ignores case. For a child window
    // the menu argument carries the control id.
    HWND Make(HWND parent, int x, int y, int w, int h, DWORD style = 0, int id = 0) {
        return CreateWindowExW(0, L"testwindow", L"t", style | (parent ? WS_CHILD : 0), x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    }
    // Keeps the order of arrival but drops the messages of other windows.
    std::vector<UINT> MessagesOf(HWND h) const {
        std::vector<UINT> out;
        for (auto &[w, m] : log_.messages)
            if (w == h)
                out.push_back(m);
        return out;
    }
    Log log_;
};

} // namespace

TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
    HWND h = Make(nullptr, 10, 20, 300, 200, WS_VISIBLE);
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    RECT r;
    GetClientRect(h, &r);
    // The client area is as large as the window: no frame or caption is taken off.
    EXPECT_EQ(RectWidth(r), 300);
    EXPECT_EQ(RectHeight(r), 200);
    EXPECT_TRUE(IsWindowVisible(h));
    wchar_t cls[32];
    EXPECT_EQ(GetClassNameW(h, cls, 32), 10);
    EXPECT_STREQ(cls, L"TestWindow"); // the registered spelling, whatever the caller wrote
}

TEST_F(WindowTest, CreateRefusedByTheProcedureFails) {
    // WM_CREATE answering -1 destroys the window and makes creation fail.
    log_.handlers[reinterpret_cast<HWND>(0)] = nullptr;
    // Static because the procedure below must be a lambda without captures to convert to a
    // WNDPROC.
    static bool refuse = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CREATE && refuse)
            return -1;
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = L"Refusing";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    // The count must be the same after the refused creation, which shows that the half-made window
    // was removed.
    size_t before = sc::win::AllWindows().size();
    EXPECT_EQ(CreateWindowExW(0, L"Refusing", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(sc::win::AllWindows().size(), before);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(RegisterClassExW(&wc), 0) << "a class name is registered once";
}

TEST_F(WindowTest, DestroyReachesParentBeforeChildrenAndCleansUp) {
    HWND parent = Make(nullptr, 0, 0, 100, 100, WS_VISIBLE);
    HWND child = Make(parent, 0, 0, 50, 50, WS_VISIBLE);
    HWND grandchild = Make(child, 0, 0, 10, 10, WS_VISIBLE);
    // Focus, capture and timer sit on descendants, so destroying the root has to clear them for
    // the whole subtree and not just for itself.
    SetFocus(grandchild);
    SetCapture(child);
    SetTimer(child, 7, 100, nullptr);
    log_.messages.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> destroys;
    for (auto &e : log_.messages)
        if (e.second == WM_DESTROY || e.second == WM_NCDESTROY)
            destroys.push_back(e);
    // WM_DESTROY goes down from the parent while all three windows still exist; WM_NCDESTROY comes
    // back up, so a child is finished before its parent.
    EXPECT_EQ(destroys, (std::vector<std::pair<HWND, UINT>>{{parent, WM_DESTROY},
                                                            {child, WM_DESTROY},
                                                            {grandchild, WM_DESTROY},
                                                            {grandchild, WM_NCDESTROY},
                                                            {child, WM_NCDESTROY},
                                                            {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(parent) || IsWindow(child) || IsWindow(grandchild));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // A delay of -1 means that no timer is pending.
    EXPECT_EQ(sc::win::NextTimerDelay(), -1) << "timers of destroyed windows are gone";
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(SendMessageW(child, WM_USER, 0, 0), 0);
}

TEST_F(WindowTest, GeometryFollowsTheParentChain) {
    HWND top = Make(nullptr, 100, 50, 400, 300);
    HWND child = Make(top, 10, 20, 200, 100, 0, 42);
    HWND inner = Make(child, 5, 5, 50, 50);
    POINT p{1, 2};
    ClientToScreen(inner, &p);
    // Each level adds its origin: 1 + 5 + 10 + 100 = 116 across and 2 + 5 + 20 + 50 = 77 down.
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 77);
    ScreenToClient(child, &p);
    // Taking off the child's screen origin of (110, 70) leaves (6, 7).
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 7);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 110);
    // The top edge is 50 + 20 = 70 on the screen, and the height of 100 gives 170.
    EXPECT_EQ(r.bottom, 170);
    EXPECT_EQ(GetDlgItem(top, 42), child);
    EXPECT_EQ(GetDlgCtrlID(child), 42);
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(inner, top));
    log_.messages.clear();
    MoveWindow(child, 30, 40, 120, 80, TRUE);
    EXPECT_EQ(MessagesOf(child), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
    GetClientRect(child, &r);
    EXPECT_EQ(RectWidth(r), 120);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
    // After the move the child covers 30 to 150 across and 40 to 120 down, so (35, 45) hits it. A
    // point in the parent but in no child gives the parent, and one beyond its width of 400 gives
    // null.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{35, 45}), child);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{0, 0}), top);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{500, 0}), nullptr);
}

TEST_F(WindowTest, ShowSendsShowWindowOnlyOnChange) {
    HWND h = Make(nullptr, 0, 0, 10, 10);
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(ShowWindow(h, SW_SHOWNORMAL));
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    int shows = 0;
    for (UINT m : MessagesOf(h))
        shows += m == WM_SHOWWINDOW;
    // Three calls but two changes: the second one shows a window that is already visible and sends
    // nothing.
    EXPECT_EQ(shows, 2);
    HWND child = Make(h, 0, 0, 5, 5, WS_VISIBLE);
    EXPECT_FALSE(IsWindowVisible(child)) << "a hidden parent hides its children";
}

TEST_F(WindowTest, NestedSendMessageRunsInsideTheProcedure) {
    HWND a = Make(nullptr, 0, 0, 10, 10);
    HWND b = Make(nullptr, 0, 0, 10, 10);
    std::vector<std::string> trace;
    // Handlers outlive the test body, because TearDown still sends destroy messages through them.
    // A handler that captures locals by reference must therefore return before touching them for
    // any message it doesn't expect then.
    log_.handlers[a] = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT &r) {
        if (m != WM_USER)
            return false;
        trace.push_back("a enter " + std::to_string(w));
        // Re-enters a through b before returning.
        r = SendMessageW(b, WM_USER, w, 0) + 1;
        trace.push_back("a leave " + std::to_string(w));
        return true;
    };
    log_.handlers[b] = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT &r) {
        if (m != WM_USER)
            return false;
        trace.push_back("b " + std::to_string(w));
        r = w > 0 ? SendMessageW(a, WM_USER, w - 1, 0) * 10 : 1;
        return true;
    };
    // From the inside out: b answers 1 for 0, a makes it 2, b multiplies it to 20 and a adds 1,
    // which gives 21.
    EXPECT_EQ(SendMessageW(a, WM_USER, 1, 0), 21);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"a enter 1", "b 1", "a enter 0", "b 0", "a leave 0", "a leave 1"}));
}

TEST_F(WindowTest, DestroyingAWindowFromItsOwnProcedureIsSafe) {
    HWND h = Make(nullptr, 0, 0, 10, 10);
    log_.handlers[h] = [](HWND self, UINT m, WPARAM, LPARAM, LRESULT &r) {
        if (m != WM_USER)
            return false;
        // The destroy messages re-enter this handler and fall through to the default procedure.
        // The handler's own entry stays in the map, so it can go on and return its result after
        // the window is gone.
        DestroyWindow(self);
        r = 5;
        return true;
    };
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 5);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, PostedMessagesAreFilteredAndDroppedWithTheirWindow) {
    HWND a = Make(nullptr, 0, 0, 10, 10);
    HWND b = Make(nullptr, 0, 0, 10, 10);
    PostMessageW(a, WM_USER + 1, 1, 0);
    PostMessageW(b, WM_USER + 2, 2, 0);
    PostMessageW(nullptr, WM_USER + 3, 3, 0);
    PostMessageW(a, WM_USER + 4, 4, 0);
    MSG m;
    // Filtered to b, this skips the older message of a. PM_NOREMOVE leaves the message queued,
    // which is why it turns up again at the end.
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    // A window handle of -1 selects only messages posted to no window.
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
    // The range filter picks the last message of a and leaves its first one, WM_USER + 1, in the
    // queue for the destruction to drop.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 4, WM_USER + 4, PM_REMOVE));
    EXPECT_EQ(m.wParam, 4u);
    DestroyWindow(a);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b) << "the destroyed window's message is dropped";
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PaintIsGeneratedOnceWhenTheQueueIsEmpty) {
    HWND h = Make(nullptr, 0, 0, 10, 10, WS_VISIBLE);
    PostMessageW(h, WM_USER, 0, 0);
    log_.messages.clear();
    // One posted message plus one WM_PAINT, which is made up from the window's invalid state once
    // nothing else is waiting.
    EXPECT_EQ(sc::win::PumpMessages(), 2);
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_USER, WM_PAINT}));
    EXPECT_EQ(sc::win::PumpMessages(), 0) << "DefWindowProc validated the window";
    InvalidateRect(h, nullptr, FALSE);
    log_.messages.clear();
    // UpdateWindow sends the paint straight to the procedure, so no pump is needed.
    UpdateWindow(h);
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_PAINT}));
}

TEST_F(WindowTest, FocusAndCaptureNotifyBothWindows) {
    HWND a = Make(nullptr, 0, 0, 10, 10);
    HWND b = Make(nullptr, 0, 0, 10, 10);
    EXPECT_EQ(SetFocus(a), nullptr);
    log_.messages.clear();
    EXPECT_EQ(SetFocus(b), a);
    // The window that loses the focus hears of it before the one that gains it.
    EXPECT_EQ(log_.messages, (std::vector<std::pair<HWND, UINT>>{{a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
    EXPECT_EQ(GetFocus(), b);
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), nullptr) << "disabling the focus window drops the focus";
    EXPECT_EQ(SetFocus(b), nullptr);
    SetCapture(a);
    log_.messages.clear();
    SetCapture(b);
    ReleaseCapture();
    // Only the window losing the capture is told: a when b takes it, and b when it is released.
    EXPECT_EQ(log_.messages,
              (std::vector<std::pair<HWND, UINT>>{{a, WM_CAPTURECHANGED}, {b, WM_CAPTURECHANGED}}));
}

TEST_F(WindowTest, PreTranslateHooksRunFromTargetUpward) {
    HWND top = Make(nullptr, 0, 0, 100, 100, WS_VISIBLE);
    HWND child = Make(top, 0, 0, 100, 100, WS_VISIBLE);
    sc::win::PumpMessages(); // the first paint
    std::vector<std::string> seen;
    sc::win::SetPreTranslateHook(child, [&](MSG *) {
        seen.push_back("child");
        return false;
    });
    // A hook that returns true ends the message's way before it is dispatched; false hands it to
    // the next window up.
    sc::win::SetPreTranslateHook(top, [&](MSG *m) {
        seen.push_back("top");
        return m->message == WM_CHAR; // the top swallows characters
    });
    SetFocus(child);
    log_.messages.clear();
    // The key is posted to the top window but goes to the child, which has the focus. The hooks
    // therefore start at the child.
    sc::win::PostKey(top, true, 'A');
    sc::win::PostChar(top, L'a');
    sc::win::PumpMessages();
    // Two messages pass two hooks each. The character is stopped at the second, so the child's
    // procedure sees just the key press.
    EXPECT_EQ(seen, (std::vector<std::string>{"child", "top", "child", "top"}));
    EXPECT_EQ(MessagesOf(child), (std::vector<UINT>{WM_KEYDOWN}));
}

TEST_F(WindowTest, InputGoesToFocusOrDeepestWindowAndUpdatesKeyState) {
    HWND top = Make(nullptr, 0, 0, 200, 200, WS_VISIBLE);
    HWND left = Make(top, 0, 0, 100, 200, WS_VISIBLE);
    HWND right = Make(top, 100, 0, 100, 200, WS_VISIBLE);
    HWND hidden = Make(top, 100, 0, 100, 200); // on top in z-order but hidden
    (void)hidden;
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> got;
    // These handlers only watch: returning false leaves the default handling in place.
    for (HWND h : {top, left, right})
        log_.handlers[h] = [&](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT &) {
            if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_KEYDOWN || m == WM_KEYUP)
                got.emplace_back(w, m, wp, lp);
            return false;
        };
    sc::win::PostMouse(top, WM_LBUTTONDOWN, 150, 30);
    sc::win::PumpMessages();
    // A held key sets the high bit of the SHORT, which makes it negative.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    sc::win::PostMouse(top, WM_LBUTTONUP, 20, 5);
    sc::win::PostKey(top, true, VK_SHIFT);
    sc::win::PostKey(top, true, VK_RETURN); // no focus in the tree: the root gets keys
    sc::win::PumpMessages();
    ASSERT_EQ(got.size(), 4u);
    // The right window starts at x = 100, so the point (150, 30) becomes (50, 30). The button's
    // own flag is already set in its press message.
    EXPECT_EQ(got[0], std::make_tuple(right, static_cast<UINT>(WM_LBUTTONDOWN),
                                      static_cast<WPARAM>(MK_LBUTTON), MAKELPARAM(50, 30)));
    EXPECT_EQ(std::get<0>(got[1]), left);
    // The release clears the button before the message is built, so no flag is left.
    EXPECT_EQ(std::get<2>(got[1]), 0u);
    // Entry 2, skipped here, is the press of the shift key.
    EXPECT_EQ(std::get<0>(got[3]), top);
    EXPECT_EQ(std::get<2>(got[3]), static_cast<WPARAM>(VK_RETURN));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    // With capture, the mouse goes to the capturing window in its own coordinates.
    got.clear();
    SetCapture(left);
    sc::win::PostMouse(top, WM_MOUSEMOVE, 150, 10);
    sc::win::PumpMessages();
    ASSERT_EQ(got.size(), 1u);
    // The point lies outside the left window, which is 100 wide, yet the capture brings it there.
    // Its origin is (0, 0), so the numbers stay the same. Shift is still held from before.
    EXPECT_EQ(got[0], std::make_tuple(left, static_cast<UINT>(WM_MOUSEMOVE), static_cast<WPARAM>(MK_SHIFT),
                                      MAKELPARAM(150, 10)));
    sc::win::PostKey(top, false, VK_SHIFT);
    sc::win::PumpMessages();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // The key table belongs to the process, so it is cleared for later tests.
    sc::win::ResetKeyboardState();
}

TEST_F(WindowTest, TimersFireInDueOrderUnderTheManualClock) {
    HWND a = Make(nullptr, 0, 0, 10, 10);
    HWND b = Make(nullptr, 0, 0, 10, 10);
    std::vector<std::pair<std::string, uint64_t>> fired;
    // With the manual clock, time stands still until AdvanceTime moves it, so the firing times are
    // exact.
    sc::SetManualClock(true);
    uint64_t start = sc::ClockMilliseconds();
    auto record = [&](const char *name) {
        return [&, name](HWND, UINT m, WPARAM id, LPARAM, LRESULT &) {
            if (m == WM_TIMER)
                fired.emplace_back(std::string(name) + std::to_string(id), sc::ClockMilliseconds() - start);
            return m == WM_TIMER;
        };
    };
    log_.handlers[a] = record("a");
    log_.handlers[b] = record("b");
    SetTimer(a, 1, 100, nullptr);
    SetTimer(b, 2, 150, nullptr);
    SetTimer(a, 3, 300, nullptr);
    // The delay is that of the nearest timer, 100 out of 100, 150 and 300.
    EXPECT_EQ(sc::win::NextTimerDelay(), 100);
    EXPECT_EQ(sc::win::AdvanceTime(350), 6);
    using F = std::vector<std::pair<std::string, uint64_t>>;
    // At 300 all three timers are due together and fire in the order they were set. The next
    // turns, at 400 and later, lie beyond 350.
    EXPECT_EQ(fired, (F{{"a1", 100}, {"b2", 150}, {"a1", 200}, {"a1", 300}, {"b2", 300}, {"a3", 300}}));
    EXPECT_EQ(sc::ClockMilliseconds() - start, 350u);
    fired.clear();
    EXPECT_TRUE(KillTimer(a, 1));
    EXPECT_FALSE(KillTimer(a, 1));
    SetTimer(b, 2, 20, nullptr); // the same id replaces the timer and restarts it
    sc::win::AdvanceTime(45);
    // Restarted at 350 with 20, the timer fires at 370 and 390; 410 is past the end at 395. Its
    // old turn at 450 is gone.
    EXPECT_EQ(fired, (F{{"b2", 370}, {"b2", 390}}));
    sc::SetManualClock(false);
}

TEST_F(WindowTest, ATimerKilledByAnEarlierTimerDoesNotFire) {
    HWND h = Make(nullptr, 0, 0, 10, 10);
    std::vector<UINT_PTR> fired;
    log_.handlers[h] = [&](HWND w, UINT m, WPARAM id, LPARAM, LRESULT &) {
        if (m != WM_TIMER)
            return false;
        fired.push_back(id);
        if (id == 1)
            KillTimer(w, 2);
        return true;
    };
    // Both are due at the same moment, and the one set first fires first. Its handler removes the
    // other, which must then be skipped although it was already due.
    SetTimer(h, 1, 100, nullptr);
    SetTimer(h, 2, 100, nullptr);
    sc::win::AdvanceTime(100);
    EXPECT_EQ(fired, (std::vector<UINT_PTR>{1}));
    static int procCalls = 0;
    // Without a window the id passed in is ignored, so the returned one is needed to stop the
    // timer. The callback has no captures, hence the static counter.
    UINT_PTR id = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++procCalls; });
    EXPECT_NE(id, 0u);
    sc::win::AdvanceTime(100);
    // An interval of 50 comes due at 50 and at 100 within the 100 advanced.
    EXPECT_EQ(procCalls, 2);
    KillTimer(nullptr, id);
    sc::SetManualClock(false);
}

TEST(MessageBox, RecordedAndAnsweredWithTheDefaultButton) {
    // Empties the record of boxes that earlier tests may have left, so that the count below holds.
    sc::win::TakeMessageBoxes();
    EXPECT_EQ(MessageBoxW(nullptr, L"Alias Empty!", L"Stagecaster", MB_OK), IDOK);
    // The answer is the default button: MB_DEFBUTTON2 makes that Cancel, the second of the two.
    EXPECT_EQ(MessageBoxW(nullptr, L"Save file before load?", L"Stagecaster", MB_OKCANCEL | MB_DEFBUTTON2),
              IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, L"q", L"c", MB_YESNO), IDYES);
    // A set answer overrides the default button for the boxes that follow, until 0 restores the
    // normal choice. Such boxes are still recorded, which makes four in all.
    sc::win::SetMessageBoxAnswer(IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"q", L"c", MB_YESNO), IDNO);
    sc::win::SetMessageBoxAnswer(0);
    auto boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1].text, L"Save file before load?");
    EXPECT_EQ(boxes[1].caption, L"Stagecaster");
    EXPECT_TRUE(sc::win::TakeMessageBoxes().empty());
    sc::win::SetMessageBoxHandler([](HWND, const std::wstring &text, const std::wstring &, UINT) {
        return text == L"retry?" ? IDRETRY : IDCANCEL;
    });
    EXPECT_EQ(MessageBoxW(nullptr, L"retry?", L"x", MB_RETRYCANCEL), IDRETRY);
    sc::win::SetMessageBoxHandler(nullptr);
    EXPECT_TRUE(sc::win::TakeMessageBoxes().empty()) << "a handled box is not recorded";
}

TEST(Screen, PixelsPerInchComeFromTheHostAndAre96Headless) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    sc::win::SetScreenPixelsPerInch(144);
    // The context was obtained before the change and still reports 144, so the value is looked up
    // at the time of the call.
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144);
    EXPECT_EQ(GetDeviceCaps(screen, 12345), 0);
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 0);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    sc::win::SetScreenPixelsPerInch(0); // back to the default
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    // A window's context is its own token; a window that is gone has none.
    HWND gone = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDEAD));
    EXPECT_EQ(GetDC(gone), nullptr);
}
