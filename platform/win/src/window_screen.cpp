// Painting, device contexts, the screen and its display settings, and message boxes.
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

// ---- painting ----

BOOL InvalidateRect(HWND hwnd, const RECT *, BOOL) {
    // A null handle marks every window. The rectangle is ignored, as a window is either wholly due
    // for painting or not at all. This only sets the flag; the paint comes later from PeekMessageW
    // or UpdateWindow.
    if (!hwnd) {
        for (auto &[h, w] : S().windows)
            w->needsPaint = true;
        return TRUE;
    }
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    w->needsPaint = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT *) {
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    w->needsPaint = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    // Paints at once, ahead of queued messages. A hidden window keeps its flag and is painted
    // after it becomes visible.
    if (w->needsPaint && IsWindowVisible(hwnd))
        SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT *rect, BOOL) {
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    if (rect) {
        // With no partial regions kept, the answer is the whole client area or an empty rectangle.
        if (w->needsPaint)
            GetClientRect(hwnd, rect);
        else
            SetRectEmpty(rect);
    }
    return w->needsPaint ? TRUE : FALSE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT *paint) {
    Window *w = W(hwnd);
    if (!w)
        return nullptr;
    // Cleared before the caller draws, so an invalidation made while painting survives and brings
    // another WM_PAINT.
    w->needsPaint = false;
    if (paint) {
        std::memset(paint, 0, sizeof *paint);
        GetClientRect(hwnd, &paint->rcPaint);
        // There is no GDI here: the context is a token that nothing draws through.
        paint->hdc = reinterpret_cast<HDC>(hwnd);
    }
    return reinterpret_cast<HDC>(hwnd);
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *) {
    return W(hwnd) ? TRUE : FALSE;
}
namespace {

int DefaultButton(UINT type) {
    // Rows follow the button-set value in the type, columns the default button. Sets with fewer
    // than three buttons repeat the last one, so asking for a third still gives a valid answer.
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    // MB_YESNO | MB_DEFBUTTON2 is 0x104: row 4, column 1, which is IDNO. Unknown sets fall back to
    // the OK row, and a fourth default button to the first.
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5)
        kind = 0;
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2)
        def = 0;
    return buttons[kind][def];
}

} // namespace

// ---- message boxes and screen ----

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::wstring t = text ? text : L"", c = caption ? caption : L"Error";
    // Nobody is asked on screen. A handler decides first, then a preset answer, where 0 means none
    // is set, then the default button. Only answers given without the handler are recorded in
    // boxes.
    if (S().boxHandler)
        return S().boxHandler(owner, t, c, type);
    int answer = S().boxAnswer ? S().boxAnswer : DefaultButton(type);
    S().boxes.push_back({owner, t, c, type, answer});
    return answer;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return S().screenWidth;
    case SM_CYSCREEN:
        return S().screenHeight;
    default:
        return 0;
    }
}

namespace {
// The screen's device context: a token of its own, told apart from every window's.
int g_screenContext;
} // namespace

// A null window means the screen. A window's context is its own handle, the same value BeginPaint
// returns, so there is nothing to free in ReleaseDC.
HDC GetDC(HWND hwnd) {
    if (!hwnd)
        return reinterpret_cast<HDC>(&g_screenContext);
    return W(hwnd) ? reinterpret_cast<HDC>(hwnd) : nullptr;
}

int ReleaseDC(HWND, HDC hdc) {
    return hdc ? 1 : 0;
}

int GetDeviceCaps(HDC hdc, int index) {
    if (!hdc)
        return 0;
    switch (index) {
    // Both axes share one value, so pixels are taken as square.
    case LOGPIXELSX:
    case LOGPIXELSY:
        return S().screenPixelsPerInch;
    default:
        return 0;
    }
}

BOOL EnumDisplaySettingsW(LPCWSTR, DWORD mode, DEVMODEW *out) {
    // Mode 0 is the single entry in the list. A caller counting up from 0 gets one mode and then
    // FALSE at 1, which ends its loop.
    if (!out || (mode != ENUM_CURRENT_SETTINGS && mode != ENUM_REGISTRY_SETTINGS && mode != 0))
        return FALSE;
    std::memset(out, 0, sizeof *out);
    out->dmSize = sizeof *out;
    // Tells the caller which fields are filled in; the rest stay zero.
    out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    out->dmBitsPerPel = 32;
    out->dmPelsWidth = static_cast<DWORD>(S().screenWidth);
    out->dmPelsHeight = static_cast<DWORD>(S().screenHeight);
    out->dmDisplayFrequency = 60;
    return TRUE;
}

LONG ChangeDisplaySettingsW(DEVMODEW *mode, DWORD) {
    if (!mode)
        return DISP_CHANGE_SUCCESSFUL; // back to the registry mode, which is the current one
    // Only fields flagged in dmFields are compared. On a screen 1024 wide, a flagged width of 800
    // is refused, while a mode that flags neither dimension succeeds. Success changes nothing,
    // since the accepted size is already in use.
    if ((mode->dmFields & DM_PELSWIDTH) && mode->dmPelsWidth != static_cast<DWORD>(S().screenWidth))
        return DISP_CHANGE_BADMODE;
    if ((mode->dmFields & DM_PELSHEIGHT) && mode->dmPelsHeight != static_cast<DWORD>(S().screenHeight))
        return DISP_CHANGE_BADMODE;
    return DISP_CHANGE_SUCCESSFUL;
}

