// Window classes: registering, finding and describing them.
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

// Case doesn't matter, so "Button" and "BUTTON" name the same class.
bool SameName(const std::wstring &a, LPCWSTR b) {
    return b && _wcsicmp(a.c_str(), b) == 0;
}

// Values below 0x10000 are class atoms passed in place of a pointer. Null falls in this range too,
// so FindClass compares it as a number and doesn't read it as a string.
bool IsAtom(LPCWSTR name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

} // namespace

namespace sc::win::detail {

// The pointer is borrowed from the class list. Each class is a separate heap object, so it stays
// put when the list grows, and windows can hold on to it.
WindowClass *FindClass(LPCWSTR name) {
    for (auto &c : S().classes) {
        if (IsAtom(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                         : SameName(c->name, name))
            return c.get();
    }
    return nullptr;
}

} // namespace sc::win::detail

// ---- classes ----

ATOM RegisterClassExW(const WNDCLASSEXW *wc) {
    if (!wc || !wc->lpszClassName || IsAtom(wc->lpszClassName) || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->info = *wc;
    // The caller's strings may not outlive the call, so the menu name is dropped and the class
    // name is pointed at the record's own copy below.
    c->info.lpszMenuName = nullptr;
    c->atom = S().nextAtom++;
    c->info.lpszClassName = nullptr;
    ATOM atom = c->atom;
    S().classes.push_back(std::move(c));
    S().classes.back()->info.lpszClassName = S().classes.back()->name.c_str();
    return atom;
}

ATOM RegisterClassW(const WNDCLASSW *wc) {
    if (!wc)
        return 0;
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    WindowClass *c = FindClass(className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows keep a plain pointer to their class, so erasing it while one exists would leave that
    // pointer dangling. Comparing records also works when the caller passed an atom.
    for (auto &[h, w] : S().windows)
        if (w->cls == c) {
            SetLastError(ERROR_ACCESS_DENIED); // windows of the class still exist
            return FALSE;
        }
    auto &cs = S().classes;
    cs.erase(std::remove_if(cs.begin(), cs.end(), [c](const auto &p) { return p.get() == c; }), cs.end());
    return TRUE;
}

// The copied lpszClassName points into the registered class, so it holds only until the class is
// unregistered.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW *out) {
    WindowClass *c = FindClass(className);
    if (!c || !out)
        return FALSE;
    *out = c->info;
    return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int count) {
    Window *w = W(hwnd);
    if (!w || !buffer || count <= 0)
        return 0;
    // A negative result from the copy, which the WM_GETTEXT handling takes as truncation, is
    // reported as 0.
    return std::max(0, sc::CopyFormatted(buffer, static_cast<size_t>(count), w->className));
}
