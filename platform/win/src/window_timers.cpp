// Timers of windows.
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

// ---- timers ----

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !W(hwnd))
        return 0;
    // A zero or very short interval is raised to the platform minimum, so the due time below lies
    // after the current time.
    elapse = std::max<UINT>(elapse, USER_TIMER_MINIMUM);
    auto &timers = S().timers;
    if (!hwnd) {
        id = ++S().nextTimerId; // a window-less timer gets a fresh id
    } else {
        // Setting an id that the window already uses restarts it: the old entry goes, and the new
        // one gets a fresh due time and order.
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [&](const Timer &t) { return t.hwnd == hwnd && t.id == id; }),
                     timers.end());
    }
    timers.push_back(Timer{hwnd, id, elapse, proc, sc::ClockMilliseconds() + elapse, ++S().timerOrder});
    // A window's timer may have id 0, but returning 0 would read as failure. The caller gets 1,
    // while the entry keeps id 0.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto &timers = S().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer &t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    return TRUE;
}
