// The framework's handling of window messages: the input it records and hands to the callbacks,
// and the messages that pause, resize or repaint the device's window.
#include "framework/framework.h"

#include "base/frame.h"
#include "win/window.h"

// Messages of the framework's own handling that the window layer does not define.
#ifndef WM_MENUCHAR
#define WM_MENUCHAR 0x0120
#endif
#ifndef WM_ENTERMENULOOP
// The guards let a definition from the included headers win over these values.
#define WM_ENTERMENULOOP 0x0211
#endif
#ifndef WM_EXITMENULOOP
#define WM_EXITMENULOOP 0x0212
#endif
#ifndef WM_ENTERSIZEMOVE
#define WM_ENTERSIZEMOVE 0x0231
#endif
#ifndef WM_EXITSIZEMOVE
#define WM_EXITSIZEMOVE 0x0232
#endif
#ifndef MNC_CLOSE
#define MNC_CLOSE 1
#endif
#ifndef MAKELRESULT
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
#endif

// Returns nothing, so a caller cannot tell whether the message was used and still has to pass it
// on.
void FWHandleInputMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameworkState *state = FWGetState();
    if (!state)
        return;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP || message == WM_SYSKEYUP) {
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        // Bit 29 of a key message's lParam is set while Alt is held.
        bool alt = (static_cast<DWORD>(lParam) & (1u << 29)) != 0;
        LPFWCALLBACKKEYBOARD keyboard;
        void *context;
        {
            // The key state and the callback with its context are handled under one lock, which
            // ends with this block, so the callback itself runs outside it.
            FWStateLock lock;
            state->Keys[static_cast<BYTE>(wParam & 0xFF)] = down;
            keyboard = state->KeyboardFunc;
            context = state->KeyboardContext;
        }
        if (keyboard)
            keyboard(static_cast<UINT>(wParam), down, alt, context);
    }
    bool mouse = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK ||
                 message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_RBUTTONDBLCLK ||
                 message == WM_MBUTTONDOWN || message == WM_MBUTTONUP || message == WM_MOUSEWHEEL ||
                 message == WM_MOUSEMOVE;
    if (mouse && state->MouseFunc) {
        // The signed macros matter: a coordinate can be negative, and a plain LOWORD would turn -1
        // into 65535.
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // The wheel distance is the signed high word of wParam: 0x0078 is 120, one notch forward,
        // and 0xFF88 is -120, one notch back.
        int wheel = message == WM_MOUSEWHEEL ? static_cast<short>(HIWORD(wParam)) : 0;
        int keys = static_cast<int>(LOWORD(wParam));
        state->MouseFunc((keys & MK_LBUTTON) != 0, (keys & MK_RBUTTON) != 0, (keys & MK_MBUTTON) != 0, false,
                         false, wheel, x, y, state->MouseContext);
    }
}

// True means that *result is set and the message is finished; only WM_MENUCHAR ends that way.
// After false *result is untouched, and the caller goes on to the default handling.
bool FWHandleFrameworkMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    (void)window;
    (void)lParam;
    FrameworkState *state = FWGetState();
    if (!state)
        return false;
    switch (message) {
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            FWPause(true, true);
            FWStateLock lock;
            state->Minimized = true;
        } else {
            // Pauses are counted, so the one taken on minimizing is released only if Minimized is
            // set. An ordinary resize must not release a pause that someone else holds.
            if (state->Minimized) {
                FWPause(false, false);
                FWStateLock lock;
                state->Minimized = false;
            }
            // While the user drags the border the check waits for WM_EXITSIZEMOVE, so the device
            // is not reset at each size on the way.
            if (!state->InSizeMove)
                FWCheckForWindowSizeChange();
        }
        return false;
    case WM_PAINT:
        // While paused the last frame is drawn again on request.
        if (state->Device && state->RenderingPaused && state->DeviceObjectsReset) {
            sc::NoteSceneBegun();
            if (LPFWCALLBACKFRAMERENDER render = state->FrameRenderFunc)
                render(state->Device, state->Time, state->ElapsedTime, state->FrameRenderContext);
            // Loss of the device is only noted here; nothing in this handler tries to restore it.
            if (state->Device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) {
                FWStateLock lock;
                state->DeviceLost = true;
            }
        }
        return false;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        // Each enter message takes one pause of time and rendering, and the matching exit message
        // releases it. Only the size loop sets InSizeMove, as a menu does not change the window's
        // size.
        FWPause(true, true);
        if (message == WM_ENTERSIZEMOVE) {
            FWStateLock lock;
            state->InSizeMove = true;
        }
        return false;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        FWPause(false, false);
        if (message == WM_EXITSIZEMOVE) {
            {
                // The flag is cleared and the lock released before the size check, which picks up
                // whatever size the drag ended at.
                FWStateLock lock;
                state->InSizeMove = false;
            }
            FWCheckForWindowSizeChange();
        }
        return false;
    case WM_ACTIVATEAPP: {
        FWStateLock lock;
        state->Active = wParam != 0;
        return false;
    }
    case WM_MENUCHAR:
        // No beep for a mnemonic that matches no menu item.
        *result = MAKELRESULT(0, MNC_CLOSE);
        return true;
    default:
        return false;
    }
}
