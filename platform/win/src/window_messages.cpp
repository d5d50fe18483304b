// Messages: sending, posting, the queue and its filters, dispatching and the default procedure.
#include "window_state.h"

#include "win/host.h"
#include "win/ime.h"

#include "base/clock.h"
#include "base/crt.h"
#include "base/files.h"
#include "base/format.h"
#include "base/frame.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

using namespace sc::win::detail;

namespace {

// Posted messages may come from other threads.
std::mutex g_queueLock;
// Oldest message first. Hold the lock for each access.
std::deque<MSG> g_queue;

bool MatchesFilter(const MSG &m, HWND hwnd, UINT lo, UINT hi) {
    // A handle of -1 picks only messages posted without a window, while a null handle accepts them
    // all. The range is inclusive, and 0 to 0 means no range.
    if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd)
            return false;
    } else if (hwnd && m.hwnd != hwnd) {
        return false;
    }
    if (lo == 0 && hi == 0)
        return true;
    return m.message >= lo && m.message <= hi;
}

} // namespace

// ---- messages ----

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs the procedure at once on the calling thread, past the queue. A dead handle yields 0,
    // the same as a handler returning 0.
    Window *w = W(hwnd);
    if (!w || !w->proc)
        return 0;
    WNDPROC proc = w->proc; // the window may be gone when the procedure returns
    return proc(hwnd, message, wParam, lParam);
}

// The handle isn't checked here; PeekMessageW drops messages whose window has gone. The time is
// taken under the lock, so stamps follow queue order.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{hwnd, message, wParam, lParam, 0, {0, 0}};
    {
        std::lock_guard<std::mutex> guard(g_queueLock);
        m.time = GetTickCount();
        g_queue.push_back(m);
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
    // The thread id is ignored because there is a single queue; the null window marks the message
    // as belonging to no window.
    return PostMessageW(nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    PostMessageW(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL PeekMessageW(MSG *msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    {
        std::lock_guard<std::mutex> guard(g_queueLock);
        for (auto it = g_queue.begin(); it != g_queue.end();) {
            // Dropped whatever the filter says, so stale messages don't pile up. erase returns the
            // next entry, which is why the loop has no step of its own.
            if (it->hwnd && !W(it->hwnd)) { // its window is gone
                it = g_queue.erase(it);
                continue;
            }
            if (MatchesFilter(*it, hwnd, lo, hi)) {
                if (msg) {
                    *msg = *it;
                    // The cursor's place when the message is fetched, not when it was posted.
                    msg->pt = S().cursor;
                }
                if (remove & PM_REMOVE)
                    g_queue.erase(it);
                return TRUE;
            }
            ++it;
        }
    }
    // Paint messages are made up on demand from needsPaint, and only when no queued message
    // matches, so posted work comes first. With a range, WM_PAINT has to lie inside it.
    if (lo == 0 && hi == 0 ? true : (WM_PAINT >= lo && WM_PAINT <= hi)) {
        for (auto &[h, w] : S().windows) {
            if (!w->needsPaint || !IsWindowVisible(h))
                continue;
            if (hwnd && hwnd != h)
                continue;
            if (msg)
                *msg = MSG{h, WM_PAINT, 0, 0, GetTickCount(), S().cursor};
            return TRUE; // stays pending until the window is validated
        }
    }
    return FALSE;
}

LRESULT DispatchMessageW(const MSG *msg) {
    if (!msg || !msg->hwnd)
        return 0;
    // A timer with a callback bypasses the window procedure; lParam holds the function and wParam
    // the timer's id.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Posts nothing and reports that nothing was translated, so a message loop may call it without
// effect.
BOOL TranslateMessage(const MSG *) {
    return FALSE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window *w = W(hwnd);
    if (!w)
        return 0;
    switch (message) {
    // CreateWindowExW gives up on 0, so windows that leave this message to the default need TRUE.
    // WM_CREATE can fall through to 0, as only -1 refuses there.
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT:
        // Without this, PeekMessageW would offer the same paint again on each call.
        w->needsPaint = false;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        return TRUE;
    case WM_GETTEXT:
        if (!lParam || wParam == 0)
            return 0;
        {
            // wParam counts the terminator: "Hello" with a count of 4 doesn't fit, and 3 is
            // returned.
            int n = sc::CopyFormatted(reinterpret_cast<LPWSTR>(lParam), wParam, w->text);
            return n < 0 ? static_cast<LRESULT>(wParam - 1) : n; // truncated text fills the buffer
        }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_MOUSEWHEEL:
        // Unhandled wheel messages travel to the parent.
        return w->parent ? SendMessageW(w->parent, message, wParam, lParam) : 0;
    case WM_IME_COMPOSITION:
        if (lParam & GCS_RESULTSTR) {
            // Copied first, since the handlers called in the loop may change the composition. One
            // message goes out per wchar_t, so a surrogate pair arrives as two.
            std::wstring result = sc::win::GetCompositionState().result;
            for (wchar_t ch : result)
                SendMessageW(hwnd, WM_IME_CHAR, static_cast<WPARAM>(ch), 1);
        }
        return 0;
    case WM_IME_CHAR:
        // Sent through the window's own procedure, so composed text reaches the same WM_CHAR
        // handler as typed text.
        return SendMessageW(hwnd, WM_CHAR, wParam, lParam);
    default:
        return 0;
    }
}
