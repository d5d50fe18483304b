// The host's side of the window layer: it owns the clock and the event loop. It delivers input
// as window messages, pumps the queue (with each window's pre-translation hook), runs due timers,
// and answers message boxes. A headless host uses the manual clock and advances time by hand.
#pragma once

#include "win/window.h"

#include <functional>
#include <string>
#include <vector>

namespace sc::win {

// Pre-translation of a queued message before dispatch (the class library's PreTranslateMessage):
// hooks run from the message's window up through its ancestors; the first that returns true
// consumes the message.
using PreTranslateHook = std::function<bool(MSG *)>;
void SetPreTranslateHook(HWND hwnd, PreTranslateHook hook); // an empty hook removes it
bool PreTranslate(MSG *msg);
// PreTranslate, then TranslateMessage and DispatchMessage.
void ProcessMessage(MSG *msg);
// Processes queued messages until the queue is empty (WM_PAINT included); returns how many.
// Stops early at WM_QUIT, which it leaves consumed and reports through QuitRequested.
int PumpMessages();
bool QuitRequested(int *exitCode = nullptr);

// Fires, in due order, every timer whose time has come by the process clock. A timer fires at
// most once per call; it is next due one period after the current time.
int RunDueTimers();
// Manual clock: moves time forward by `ms` (switching the clock to manual mode), firing each
// timer at each of its due times on the way, in due order (ties in order of setting). During a
// firing the clock reads the timer's due time. Returns the number of firings.
int AdvanceTime(uint64_t ms);
// Milliseconds until the next timer is due (0 when one is due, -1 when none runs).
int64_t NextTimerDelay();

// Input, as a host delivers it. Keys and characters go to the focus window when it lies within
// `root` (else to `root`); mouse messages to the capture window, else to the deepest visible,
// enabled window under the point. Points are client coordinates of `root`. The messages are
// posted; PumpMessages delivers them. Key and button states are updated at once.
void PostKey(HWND root, bool down, UINT vk);
void PostChar(HWND root, wchar_t ch);
// WM_MOUSEMOVE, WM_[LRM]BUTTON{DOWN,UP,DBLCLK}.
void PostMouse(HWND root, UINT message, int x, int y);
void PostWheel(HWND root, int delta, int x, int y);
// The window that keyboard input for `root` goes to.
HWND KeyboardTarget(HWND root);
// Clears all key and button states (a host lost its keyboard).
void ResetKeyboardState();

// Message boxes: a handler (GUI host) shows them; without one they are recorded and answered with
// the configured button, by default the box's default button (MB_DEFBUTTON1..3).
struct MessageBoxRecord {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
    int answer;
};
using MessageBoxHandler =
    std::function<int(HWND owner, const std::wstring &text, const std::wstring &caption, UINT type)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
void SetMessageBoxAnswer(int answer); // 0: the default button
std::vector<MessageBoxRecord> TakeMessageBoxes();

// The screen the host shows windows on.
void SetScreenSize(int width, int height);
// Its pixels per inch, as GetDeviceCaps reports them (96 until a host sets them).
void SetScreenPixelsPerInch(int pixelsPerInch);

// Every window still alive (top-level windows first), for hosts that clean up.
std::vector<HWND> AllWindows();

} // namespace sc::win
