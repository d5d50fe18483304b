/*
 * Tests the framework through its public functions, on a real window and device. The framework
 * finds its state through a lookup function, which here returns g_current, so a test chooses the
 * state by setting that pointer. The fixture gives each of its tests a fresh state and a window
 * whose procedure feeds messages to the framework. Device tests log the callbacks as strings in a
 * Trace and compare the whole sequence, while errors the framework reports are collected in
 * g_reported.
 */
#include "framework/framework.h"

#include "win/host.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Not an owner: the tests point it at states they hold themselves, and it must be cleared or moved
// on before such a state is used again by another test.
FrameworkState *g_current = nullptr;
FrameworkState *CurrentState() {
    return g_current;
}

std::vector<HRESULT> g_reported;
// Stands in for the framework's error message function, so that a test can check which codes were
// reported and how often.
HRESULT RecordError(HRESULT code) {
    g_reported.push_back(code);
    return code;
}

// Input is recorded first, whatever the message. The default procedure runs only if the framework
// did not finish the message, since its result would otherwise replace the framework's.
LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FWHandleInputMessage(window, message, wParam, lParam);
    LRESULT result = 0;
    if (FWHandleFrameworkMessage(window, message, wParam, lParam, &result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A framework state with a plain window of its own, made current.
class FrameworkFixture : public testing::Test {
protected:
    void SetUp() override {
        FWSetStateLookup(CurrentState);
        FWSetErrorMessageFunction(RecordError);
        g_reported.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = L"FrameworkTestWindow";
        RegisterClassW(&wc);
        state = std::make_unique<FrameworkState>();
        // Must come before the window is made: creating it already sends messages to
        // TestWindowProc, which look up the state.
        g_current = state.get();
        window = CreateWindowExW(0, L"FrameworkTestWindow", L"", WS_VISIBLE, 0, 0, 160, 120, nullptr, nullptr,
                                 nullptr, nullptr);
        // One window serves for focus, windowed and full-screen use, so the framework need not
        // make its own.
        state->FocusWindow = state->DeviceWindowedWindow = state->DeviceFullScreenWindow = window;
        ASSERT_EQ(FWInit(true, true, L""), S_OK);
    }
    void TearDown() override {
        // A test may have changed the current state, and FWShutdown acts on whichever one is
        // looked up.
        g_current = state.get();
        FWShutdown();
        // The state is still current here because destroying the window sends messages too. The
        // pointer is cleared before the state is freed, so no lookup can return a dead one.
        if (IsWindow(window))
            DestroyWindow(window);
        g_current = nullptr;
        state.reset();
        FWSetErrorMessageFunction(nullptr);
    }

    std::unique_ptr<FrameworkState> state;
    HWND window = nullptr;
};

TEST(FrameworkCommandLine, SwitchesAreReadCaseInsensitivelyWithValues) {
    FrameworkState state;
    // Mixes both switch marks and upper case with words that must have no effect: the program
    // name, "width:9" without a mark, and "--gtest_filter=x", which keeps one dash after the first
    // is removed and so matches nothing.
    FWParseCommandLine(state, L"host.exe -Width:640 /HEIGHT:480 -forceref -noerrormsgboxes -adapter:1 "
                              L"-startx:5 -automation -windowedx width:9 --gtest_filter=x");
    EXPECT_EQ(state.OverrideWidth, 640);
    EXPECT_EQ(state.OverrideHeight, 480);
    EXPECT_TRUE(state.OverrideForceREF);
    EXPECT_FALSE(state.OverrideForceHAL);
    EXPECT_FALSE(state.ShowMsgBoxOnError);
    EXPECT_EQ(state.OverrideAdapterOrdinal, 1);
    EXPECT_EQ(state.OverrideStartX, 5);
    // No switch sets this one, so it still has its initial -1.
    EXPECT_EQ(state.OverrideStartY, -1);
    EXPECT_TRUE(state.Automation);
    // "-windowedx" is no switch of ours, and a value without a switch mark is not read.
    EXPECT_FALSE(state.OverrideWindowed);
}

TEST(FrameworkLock, LivesWhileAnyStateLives) {
    // Holds only if no earlier test left a state alive.
    ASSERT_FALSE(FWLockExists());
    auto first = std::make_unique<FrameworkState>();
    auto second = std::make_unique<FrameworkState>();
    EXPECT_TRUE(FWLockExists());
    first.reset();
    EXPECT_TRUE(FWLockExists());
    { FWStateLock usable; }
    second.reset();
    EXPECT_FALSE(FWLockExists());
}

void MarkA(void *context) {
    static_cast<std::vector<int> *>(context)->push_back(1);
}

TEST(FrameworkState, SettersAndQueriesReachOnlyTheLookedUpState) {
    FWSetStateLookup(CurrentState);
    FrameworkState a, b;
    std::vector<int> marks;
    // The callback and the pause go to b while it is current; after the switch to a, neither may
    // show there.
    g_current = &b;
    FWSetCallbackDeviceLost(MarkA, &marks);
    FWPause(true, false);
    g_current = &a;
    EXPECT_EQ(a.DeviceLostFunc, nullptr);
    EXPECT_FALSE(FWIsTimePaused());
    EXPECT_EQ(b.DeviceLostFunc, &MarkA);
    EXPECT_EQ(b.DeviceLostContext, &marks);
    EXPECT_TRUE(b.TimePaused);
    g_current = nullptr;
    // Without a state every query answers its neutral value.
    EXPECT_EQ(FWGetHWND(), nullptr);
    EXPECT_EQ(FWGetD3DDevice(), nullptr);
    EXPECT_FALSE(FWIsRenderingPaused());
    EXPECT_EQ(FWInit(), E_FAIL);
}

// Time and rendering are counted apart, and each argument raises or lowers its own count. The
// counts of time and rendering go 1 and 1, then 2 and 0, then 1 and 0, then 0 and 0, and the last
// call leaves them at 0.
TEST_F(FrameworkFixture, PauseCountsNestAndNeverGoNegative) {
    FWPause(true, true);
    FWPause(true, false);
    EXPECT_EQ(FWGetPauseTimeCount(), 2);
    EXPECT_EQ(FWGetPauseRenderingCount(), 0); // the second call asked to resume rendering
    FWPause(false, false);
    EXPECT_TRUE(FWIsTimePaused());
    FWPause(false, false);
    FWPause(false, false);
    EXPECT_EQ(FWGetPauseTimeCount(), 0);
    EXPECT_FALSE(FWIsTimePaused());
    EXPECT_FALSE(FWIsRenderingPaused());
}

// Records the order in which the framework calls back.
struct Trace {
    std::vector<std::string> calls;
    // Width passed to the latest reset callback, which shows the size the device was really given.
    UINT lastResetWidth = 0;
    // Makes TraceAcceptable turn down every device it is offered.
    bool refuse = false;
    // What the created and reset callbacks return, so a test can make either step fail.
    HRESULT createResult = S_OK;
    HRESULT resetResult = S_OK;
};

bool TraceAcceptable(D3DCAPS9 *, D3DFORMAT, D3DFORMAT, bool, void *c) {
    auto *t = static_cast<Trace *>(c);
    t->calls.push_back("acceptable");
    return !t->refuse;
}
bool TraceModify(FWDeviceSettings *, const D3DCAPS9 *, void *c) {
    static_cast<Trace *>(c)->calls.push_back("modify");
    return true;
}
HRESULT TraceCreated(IDirect3DDevice9 *device, const D3DSURFACE_DESC *, void *c) {
    auto *t = static_cast<Trace *>(c);
    // A null device gets a different entry, so the comparison of the sequence fails if one is
    // passed.
    t->calls.push_back(device ? "created" : "created-null");
    return t->createResult;
}
HRESULT TraceReset(IDirect3DDevice9 *, const D3DSURFACE_DESC *desc, void *c) {
    auto *t = static_cast<Trace *>(c);
    t->calls.push_back("reset");
    t->lastResetWidth = desc->Width;
    return t->resetResult;
}
void TraceLost(void *c) {
    static_cast<Trace *>(c)->calls.push_back("lost");
}
void TraceDestroyed(void *c) {
    static_cast<Trace *>(c)->calls.push_back("destroyed");
}
void TraceMove(IDirect3DDevice9 *, double, float, void *c) {
    static_cast<Trace *>(c)->calls.push_back("move");
}
void TraceRender(IDirect3DDevice9 *, double, float, void *c) {
    static_cast<Trace *>(c)->calls.push_back("render");
}

// The framework keeps the address of t, so t must outlive the device. The tests therefore call
// FWShutdown themselves before t goes out of scope, instead of leaving it to TearDown.
void SetTraceCallbacks(Trace &t) {
    FWSetCallbackDeviceCreated(TraceCreated, &t);
    FWSetCallbackDeviceReset(TraceReset, &t);
    FWSetCallbackDeviceLost(TraceLost, &t);
    FWSetCallbackDeviceDestroyed(TraceDestroyed, &t);
    FWSetCallbackFrameMove(TraceMove, &t);
    FWSetCallbackFrameRender(TraceRender, &t);
}

using Calls = std::vector<std::string>;

TEST_F(FrameworkFixture, DeviceLifeCallsBackInOrder) {
    Trace t;
    SetTraceCallbacks(t);
    // A width and height of 0 take the size from the window, here 160 by 120.
    ASSERT_EQ(FWCreateDevice(0, true, 0, 0, TraceAcceptable, TraceModify, &t), S_OK);
    // Creation ends with a reset callback as well, so resources made there need no separate path
    // for the first time.
    EXPECT_EQ(t.calls, (Calls{"acceptable", "modify", "created", "reset"}));
    EXPECT_EQ(t.lastResetWidth, 160u);
    ASSERT_NE(FWGetD3DDevice(), nullptr);
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Height, 120u);

    t.calls.clear();
    FWRender3DEnvironment();
    EXPECT_EQ(t.calls, (Calls{"move", "render"}));

    // A new client size resets the device at that size.
    t.calls.clear();
    // The move sends WM_SIZE through TestWindowProc, and the size check resets the device before
    // MoveWindow returns.
    MoveWindow(window, 0, 0, 200, 100, FALSE);
    EXPECT_EQ(t.calls, (Calls{"lost", "reset"}));
    EXPECT_EQ(t.lastResetWidth, 200u);
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Height, 100u);

    // Rendering paused: the frame moves but is not drawn.
    t.calls.clear();
    FWPause(false, true);
    FWRender3DEnvironment();
    EXPECT_EQ(t.calls, (Calls{"move"}));
    FWPause(false, false);

    t.calls.clear();
    FWShutdown();
    // The lost callback comes before the destroyed one, so resources tied to a reset are released
    // first.
    EXPECT_EQ(t.calls, (Calls{"lost", "destroyed"}));
    EXPECT_EQ(FWGetD3DDevice(), nullptr);
    EXPECT_TRUE(g_reported.empty());
}

TEST_F(FrameworkFixture, DeviceFailuresAreReportedWithTheirCodes) {
    // Each case makes one step fail and lists the code expected and the callbacks up to that
    // point. A failed reset callback is followed by "destroyed", a failed created callback is not.
    // A plain E_FAIL is replaced by the framework's code for that step, while FWERR_MEDIANOTFOUND
    // is passed on as it is.
    struct Case {
        bool refuse;
        HRESULT create;
        HRESULT reset;
        HRESULT reported;
        Calls calls;
    } cases[] = {
        {true, S_OK, S_OK, FWERR_NOCOMPATIBLEDEVICES, {"acceptable", "acceptable"}},
        {false, E_FAIL, S_OK, FWERR_CREATINGDEVICEOBJECTS, {"acceptable", "modify", "created"}},
        {false,
         S_OK,
         E_FAIL,
         FWERR_RESETTINGDEVICEOBJECTS,
         {"acceptable", "modify", "created", "reset", "destroyed"}},
        {false, FWERR_MEDIANOTFOUND, S_OK, FWERR_MEDIANOTFOUND, {"acceptable", "modify", "created"}},
    };
    for (const Case &c : cases) {
        // Adds the expected code to any failure message, to tell the cases apart.
        SCOPED_TRACE(c.reported);
        g_reported.clear();
        Trace t;
        t.refuse = c.refuse;
        t.createResult = c.create;
        t.resetResult = c.reset;
        SetTraceCallbacks(t);
        EXPECT_EQ(FWCreateDevice(0, true, 0, 0, TraceAcceptable, TraceModify, &t), c.reported);
        EXPECT_EQ(g_reported, std::vector<HRESULT>{c.reported});
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(FWGetD3DDevice(), nullptr);
        t.calls.clear();
        FWShutdown();
        // The failed creation has already cleaned up after itself, so shutting down has nothing
        // left to call back.
        EXPECT_TRUE(t.calls.empty());
    }
}

// A window larger than the device's largest surface gets no device of its size: creating one
// is refused, and a resize to it is refused once, before anything is lost, the device keeping its
// size; a size that fits resets as before.
TEST_F(FrameworkFixture, AWindowLargerThanTheDeviceCanHoldIsRefusedAndTheDeviceKept) {
    Trace t;
    SetTraceCallbacks(t);
    EXPECT_EQ(FWCreateDevice(0, true, 16384, 100, TraceAcceptable, TraceModify, &t), FWERR_CREATINGDEVICE);
    EXPECT_EQ(g_reported, std::vector<HRESULT>{FWERR_CREATINGDEVICE});
    EXPECT_EQ(FWGetD3DDevice(), nullptr);
    // The refusal comes after the settings were modified but before a device exists, so neither
    // "created" nor "lost" appears.
    EXPECT_EQ(t.calls, (Calls{"acceptable", "modify"}));

    g_reported.clear();
    ASSERT_EQ(FWCreateDevice(0, true, 0, 0, TraceAcceptable, TraceModify, &t), S_OK);
    t.calls.clear();
    // Only the height is too large. The width of 200 would fit, yet it must not be taken over on
    // its own.
    MoveWindow(window, 0, 0, 200, 16384, FALSE);
    // Two frames are drawn to show that the refused size is not tried and reported again on each
    // one.
    FWRender3DEnvironment();
    FWRender3DEnvironment();
    EXPECT_EQ(g_reported, std::vector<HRESULT>{FWERR_RESETTINGDEVICE}) << "told once";
    EXPECT_EQ(t.calls, (Calls{"move", "render", "move", "render"})) << "nothing lost, nothing reset";
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Width, 160u);
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Height, 120u);

    t.calls.clear();
    MoveWindow(window, 0, 0, 200, 100, FALSE);
    EXPECT_EQ(t.calls, (Calls{"lost", "reset"}));
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Height, 100u);
    FWShutdown();
}

TEST_F(FrameworkFixture, KeyMessagesUpdateKeyStatesAndCallTheKeyboardCallback) {
    struct Key {
        UINT key;
        bool down, alt;
    };
    // A lambda passed as a plain function pointer cannot capture, so the list is static. It
    // outlives the test for that reason and is cleared before use.
    static std::vector<Key> keys;
    keys.clear();
    FWSetCallbackKeyboard([](UINT key, bool down, bool alt, void *) { keys.push_back({key, down, alt}); });
    SendMessageW(window, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(FWIsKeyDown('A'));
    // Sets bit 29, the Alt flag, which the callback must receive as alt.
    SendMessageW(window, WM_SYSKEYDOWN, 'B', 1 << 29);
    SendMessageW(window, WM_KEYUP, 'A', 0);
    EXPECT_FALSE(FWIsKeyDown('A'));
    // One call for each message sent, the release included.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_TRUE(keys[0].down && !keys[0].alt);
    EXPECT_TRUE(keys[1].down && keys[1].alt);
    EXPECT_EQ(keys[1].key, static_cast<UINT>('B'));
    EXPECT_FALSE(keys[2].down);
}

} // namespace
