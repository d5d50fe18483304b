// The host side of the window manager: pre-translation hooks and the message pump, the manual
// timer clock, input posted as the host's devices would deliver it, message boxes and the screen.
#include "window_state.h"

#include "win/host.h"

#include "base/clock.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sc::win {

using namespace detail;

void SetPreTranslateHook(HWND hwnd, PreTranslateHook hook) {
    if (Window *w = W(hwnd))
        w->hook = std::move(hook);
}

bool PreTranslate(MSG *msg) {
    if (!msg)
        return false;
    // Starts at the message's window and climbs through its parents; the first hook that returns
    // true ends the walk and the message goes no further. A thread message has no window and
    // passes through.
    for (HWND h = msg->hwnd; h;) {
        Window *w = W(h);
        if (!w)
            break;
        // Read before the hook runs, because the hook may destroy this window and leave w
        // dangling.
        HWND parent = w->parent;
        if (w->hook) {
            PreTranslateHook hook = w->hook; // the hook may replace itself
            if (hook(msg))
                return true;
        }
        h = parent;
    }
    return false;
}

void ProcessMessage(MSG *msg) {
    if (!msg || PreTranslate(msg))
        return;
    TranslateMessage(msg);
    DispatchMessageW(msg);
}

int PumpMessages() {
    int n = 0;
    MSG msg;
    // A window that never validates itself would be painted forever; each window is painted at
    // most once per pump.
    std::vector<HWND> painted;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT ends the pump without being counted. Later messages stay queued, and the flag
        // set here is what QuitRequested reports.
        if (msg.message == WM_QUIT) {
            S().quit = true;
            S().quitCode = static_cast<int>(msg.wParam);
            return n;
        }
        if (msg.message == WM_PAINT) {
            if (std::find(painted.begin(), painted.end(), msg.hwnd) != painted.end())
                break; // a window that keeps itself invalid waits for the next pump
            painted.push_back(msg.hwnd);
        }
        ProcessMessage(&msg);
        ++n;
    }
    return n;
}

bool QuitRequested(int *exitCode) {
    if (exitCode)
        *exitCode = S().quitCode;
    return S().quit;
}

namespace {
// A timer procedure takes precedence over WM_TIMER; a timer with neither procedure nor window does
// nothing.
void Fire(const Timer &t) {
    if (t.proc)
        t.proc(t.hwnd, WM_TIMER, t.id, GetTickCount());
    else if (t.hwnd)
        SendMessageW(t.hwnd, WM_TIMER, t.id, 0);
}

// The earliest timer due by `limit`, or null.
const Timer *NextDue(uint64_t limit) {
    const Timer *best = nullptr;
    for (const Timer &t : S().timers)
        if (t.due <= limit && (!best || t.due < best->due || (t.due == best->due && t.order < best->order)))
            best = &t;
    return best;
}
} // namespace

// A timer that is several periods late fires once and is next due a full period from now: at time
// 100, one due at 20 with a period of 30 moves to 130.
int RunDueTimers() {
    uint64_t now = sc::ClockMilliseconds();
    std::vector<std::pair<HWND, UINT_PTR>> fired;
    int n = 0;
    while (const Timer *t = NextDue(now)) {
        // Work on a copy, since the callback may set or kill timers and so invalidate t. For the
        // same reason the new due time is written before Fire.
        Timer copy = *t;
        auto key = std::make_pair(copy.hwnd, copy.id);
        if (std::find(fired.begin(), fired.end(), key) != fired.end())
            break;
        fired.push_back(key);
        const_cast<Timer *>(t)->due = now + copy.elapse;
        Fire(copy);
        ++n;
    }
    return n;
}

// Steps the manual clock to each due time in turn, so callbacks see the time they were due. From
// 90, advancing by 50 with a 30 ms timer due at 100 fires at 100 and 130, then leaves the clock at
// 140.
int AdvanceTime(uint64_t ms) {
    sc::SetManualClock(true);
    uint64_t target = sc::ClockMilliseconds() + ms;
    int n = 0;
    while (const Timer *t = NextDue(target)) {
        Timer copy = *t;
        uint64_t now = sc::ClockMilliseconds();
        if (copy.due > now)
            sc::AdvanceManualClock(copy.due - now);
        const_cast<Timer *>(t)->due = std::max(copy.due, now) + copy.elapse;
        Fire(copy);
        ++n;
    }
    // The clock is read again because a callback may have moved it.
    uint64_t now = sc::ClockMilliseconds();
    if (target > now)
        sc::AdvanceManualClock(target - now);
    return n;
}

// Gives -1 when there is no timer and 0 when one is already due.
int64_t NextTimerDelay() {
    const Timer *best = NextDue(UINT64_MAX);
    if (!best)
        return -1;
    uint64_t now = sc::ClockMilliseconds();
    return best->due <= now ? 0 : static_cast<int64_t>(best->due - now);
}

// Focus counts only inside root's subtree; otherwise the input goes to root itself.
HWND KeyboardTarget(HWND root) {
    HWND f = S().focus;
    return f && InSubtree(root, f) ? f : root;
}

void PostKey(HWND root, bool down, UINT vk) {
    // Must be read before SetKey changes it. Bit 30 carries the previous state and bit 31 a
    // release: a first press posts 1, a repeat 0x40000001 and a release 0xC0000001.
    bool wasDown = (S().keys[vk & 0xFF] & 0x80) != 0;
    SetKey(vk, down);
    LPARAM lp = 1;
    if (wasDown)
        lp |= LPARAM(1) << 30;
    if (!down)
        lp |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    PostMessageW(KeyboardTarget(root), down ? WM_KEYDOWN : WM_KEYUP, vk, lp);
}

void PostChar(HWND root, wchar_t ch) {
    PostMessageW(KeyboardTarget(root), WM_CHAR, static_cast<WPARAM>(ch), 1);
}

void PostMouse(HWND root, UINT message, int x, int y) {
    if (!W(root))
        return;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetKey(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        SetKey(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        SetKey(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        SetKey(VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        SetKey(VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        SetKey(VK_MBUTTON, false);
        break;
    default:
        break;
    }
    POINT screen{x, y};
    ClientToScreen(root, &screen);
    S().cursor = screen;
    // A window holding the capture gets the message wherever the pointer is; the tree is searched
    // only without one.
    HWND target = S().capture;
    if (!target) {
        target = root;
        Window *w = W(root);
        POINT p{x, y};
        // Each step enters the child that was hit and makes the point relative to it: (50, 40)
        // over a child at (30, 10) becomes (20, 30). When no further child is hit, w is the
        // target.
        while (Window *hit = HitTest(w, p, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED)) {
            p.x -= hit->rect.left;
            p.y -= hit->rect.top;
            w = hit;
        }
        target = w->handle;
    }
    POINT client = screen;
    ScreenToClient(target, &client);
    PostMessageW(target, message, MouseKeyFlags(), MAKELPARAM(client.x, client.y));
}

// The wheel follows the keyboard focus, not the pointer or the capture, and its position is posted
// in screen coordinates, unlike that of PostMouse.
void PostWheel(HWND root, int delta, int x, int y) {
    if (!W(root))
        return;
    POINT screen{x, y};
    ClientToScreen(root, &screen);
    S().cursor = screen;
    PostMessageW(KeyboardTarget(root), WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), delta),
                 MAKELPARAM(screen.x, screen.y));
}

void ResetKeyboardState() {
    std::memset(S().keys, 0, sizeof S().keys);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    S().boxHandler = std::move(handler);
}
void SetMessageBoxAnswer(int answer) {
    S().boxAnswer = answer;
}
std::vector<MessageBoxRecord> TakeMessageBoxes() {
    std::vector<MessageBoxRecord> out;
    // The swap empties the stored list, so a record is handed out once.
    out.swap(S().boxes);
    return out;
}

void SetScreenSize(int width, int height) {
    S().screenWidth = width;
    S().screenHeight = height;
}

void SetScreenPixelsPerInch(int pixelsPerInch) {
    S().screenPixelsPerInch = pixelsPerInch > 0 ? pixelsPerInch : 96;
}

std::vector<HWND> AllWindows() {
    std::vector<HWND> out;
    std::function<void(HWND)> walk = [&](HWND h) {
        out.push_back(h);
        if (Window *w = W(h))
            for (HWND c : w->children)
                walk(c);
    };
    for (HWND h : S().topLevel)
        walk(h);
    return out;
}

} // namespace sc::win
