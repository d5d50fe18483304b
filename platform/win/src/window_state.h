// The window manager's state, shared by the window side (window.cpp) and the host side
// (host.cpp): the classes, the windows, the timers and the keyboard and screen state.
#pragma once

#include "win/host.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sc::win::detail {

struct WindowClass {
    std::wstring name;
    WNDCLASSEXW info{};
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    const WindowClass *cls = nullptr;
    std::wstring className;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;
    std::vector<HWND> children; // z-order, top first
    LONG_PTR style = 0;
    LONG_PTR exStyle = 0;
    RECT rect{}; // in the parent's client coordinates (screen for top-level windows)
    std::wstring text;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<BYTE> extra;
    bool destroying = false;
    bool needsPaint = false;
    sc::win::PreTranslateHook hook;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t due;
    uint64_t order;
};

struct State {
    std::vector<std::unique_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel; // z-order, top first
    uintptr_t nextHandle = 0x10000;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;
    BYTE keys[256] = {};
    POINT cursor{};
    std::vector<Timer> timers;
    uint64_t timerOrder = 0;
    UINT_PTR nextTimerId = 0x7FF0;
    int screenWidth = 1920;
    int screenPixelsPerInch = 96;
    int screenHeight = 1080;
    bool quit = false;
    int quitCode = 0;
    sc::win::MessageBoxHandler boxHandler;
    int boxAnswer = 0;
    std::vector<sc::win::MessageBoxRecord> boxes;
};

// The one state of the process.
State &S();
// The registered class of a name or atom, or null.
WindowClass *FindClass(LPCWSTR name);
// The window of a handle, or null.
Window *W(HWND h);
// True when h is root or lies below it.
bool InSubtree(HWND root, HWND h);
// Records a key press or release (with the toggle and the generic modifier keys).
void SetKey(UINT vk, bool down);
// The MK_ flags of the buttons and modifier keys held now.
WPARAM MouseKeyFlags();
// The child of w under the client point, honouring the CWP_ flags; null for none.
Window *HitTest(Window *w, POINT client, UINT flags);

} // namespace sc::win::detail
