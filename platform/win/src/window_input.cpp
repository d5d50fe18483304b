// The keyboard focus, the mouse capture, the active and foreground windows, the key state and the
// cursor.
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

// ---- focus, capture, keyboard ----

HWND SetFocus(HWND hwnd) {
    HWND old = S().focus;
    // A dead or disabled window is refused and the focus stays where it was; a null handle is
    // accepted and clears it.
    if (hwnd && (!W(hwnd) || (W(hwnd)->style & WS_DISABLED)))
        return nullptr;
    if (hwnd == old)
        return old;
    // Set before either message, so handlers already see the new focus. The WM_KILLFOCUS handler
    // may destroy the new window or move the focus again, hence the second check before
    // WM_SETFOCUS.
    S().focus = hwnd;
    if (old && W(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && W(hwnd) && S().focus == hwnd)
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return S().focus;
}

HWND SetCapture(HWND hwnd) {
    HWND old = S().capture;
    if (!W(hwnd))
        return old;
    S().capture = hwnd;
    if (old && old != hwnd && W(old))
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old = S().capture;
    // Cleared first, so a handler that releases the capture again finds none and the message
    // doesn't repeat.
    S().capture = nullptr;
    if (old && W(old))
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return S().capture;
}
HWND GetActiveWindow() {
    return S().active;
}
HWND SetActiveWindow(HWND hwnd) {
    HWND old = S().active;
    if (W(hwnd))
        S().active = GetAncestor(hwnd, GA_ROOT);
    return old;
}
HWND GetForegroundWindow() {
    return S().active;
}
BOOL SetForegroundWindow(HWND hwnd) {
    return SetActiveWindow(hwnd) || W(hwnd);
}

SHORT GetKeyState(int vk) {
    BYTE k = S().keys[vk & 0xFF];
    // The down bit moves to the sign bit, so a pressed key reads as negative: 0x81 becomes 0x8001.
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    return static_cast<SHORT>((S().keys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE *state) {
    if (!state)
        return FALSE;
    std::memcpy(state, S().keys, 256);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE *state) {
    if (!state)
        return FALSE;
    // Replaces the table as it stands; the generic modifier keys aren't worked out again from the
    // left and right ones as in SetKey.
    std::memcpy(S().keys, state, 256);
    return TRUE;
}

BOOL GetCursorPos(POINT *point) {
    if (!point)
        return FALSE;
    *point = S().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Moves the stored point only and posts no mouse message; PeekMessageW stamps this point on
    // what it returns.
    S().cursor = {x, y};
    return TRUE;
}
