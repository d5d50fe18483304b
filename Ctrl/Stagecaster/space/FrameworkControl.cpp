/*
 * Connects the device framework to the control that is current, creates the render window and
 * handles its messages and error reports. The handles stored by FWCreateWindow in the framework
 * state mark the window as existing, and the WM_CLOSE branch of FWStaticWndProc clears them again.
 * State fields are written under FWStateLock, in short scopes that end before calls which can send
 * window messages.
 */
#include "space/FrameworkControl.h"

#include "space/CSS_Space.h"
#include "base/files.h"
#include "space/ModuleInstance.h"
#include "win/window.h"

namespace {

// Empty until FWCreateWindow gets as far as registering the class; the close branch of the window
// procedure needs the same name to unregister it.
std::wstring g_renderWindowClassName;

// The thread's last system error as an HRESULT.
HRESULT SystemError() {
    DWORD error = GetLastError();
    // HRESULT_FROM_WIN32(0) would be S_OK, so a zero last error becomes E_FAIL and the caller
    // still sees a failure.
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

} // namespace

const std::wstring &RenderWindowClassName() {
    return g_renderWindowClassName;
}

void InstallFrameworkHooks() {
    FWSetStateLookup(GetControlFrameworkState);
    FWSetErrorMessageFunction(FWDisplayErrorMessage);
}

HRESULT FWCreateWindow(HWND parent, HINSTANCE instance, const wchar_t *title, int width, int height) {
    FrameworkState *state = FWGetState();
    // Creation is refused while a device callback is running.
    if (!state || state->InsideDeviceCallback)
        return E_FAIL;
    {
        FWStateLock lock;
        state->WindowCreateCalled = true;
    }
    if (!state->Inited) {
        HRESULT hr = FWInit();
        if (FAILED(hr))
            return hr;
    }
    // An existing window is kept as it is: the title, size and instance passed in are ignored.
    if (state->DeviceWindowedWindow)
        return S_OK;

    if (!instance)
        instance = ModuleInstance();
    {
        FWStateLock lock;
        state->Instance = instance;
    }
    std::wstring windowTitle = title ? title : L"";
    if (windowTitle.size() > 255)
        windowTitle.resize(255);

    // Windows here have no icons, cursors or background brushes: the class needs none.
    g_renderWindowClassName = windowTitle + L"-Class";
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FWStaticWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = g_renderWindowClassName.c_str();
    // A class that exists already (a second control) is fine.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return SystemError();

    {
        FWStateLock lock;
        // Only a positive override counts: with OverrideWidth 800 a requested 640 becomes 800,
        // while 0 or a negative value leaves 640.
        if (state->OverrideWidth > 0)
            width = state->OverrideWidth;
        if (state->OverrideHeight > 0)
            height = state->OverrideHeight;
        state->WindowTitle = windowTitle;
    }
    // Windows have no frame here, so the window size is the client size.
    HWND window = CreateWindowExW(0, g_renderWindowClassName.c_str(), L"Stagecaster", WS_CHILD, 0, 0, width,
                                  height, parent, nullptr, instance, nullptr);
    if (!window)
        return SystemError();
    // Locked only now, because CreateWindowExW calls FWStaticWndProc before it returns; those
    // first messages find the window handles not yet set.
    FWStateLock lock;
    state->WindowCreated = true;
    state->FocusWindow = window;
    state->DeviceFullScreenWindow = window;
    state->DeviceWindowedWindow = window;
    return S_OK;
}

LRESULT FWStaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameworkState *state = FWGetState();
    if (state) {
        // Input handling comes first, so it sees even the messages that the callback below then
        // consumes.
        FWHandleInputMessage(window, message, wParam, lParam);

        if (LPFWCALLBACKMSGPROC msgProc = state->WindowMsgFunc) {
            bool noFurtherProcessing = false;
            LRESULT result =
                msgProc(window, message, wParam, lParam, &noFurtherProcessing, state->WindowMsgContext);
            // A callback that sets the flag ends processing here, so it can also keep WM_CLOSE
            // from destroying the window.
            if (noFurtherProcessing)
                return result;
        }

        LRESULT result = 0;
        if (FWHandleFrameworkMessage(window, message, wParam, lParam, &result))
            return result;

        // No default hot keys: Escape does not close the window and Pause does not pause.
        if (message == WM_CLOSE) {
            // The window must go first, since a class cannot be unregistered while a window of it
            // exists. DestroyWindow re-enters this procedure with WM_DESTROY, at which point the
            // state still holds the handles.
            DestroyWindow(window);
            UnregisterClassW(g_renderWindowClassName.c_str(), state->Instance);
            FWStateLock lock;
            state->FocusWindow = nullptr;
            state->DeviceFullScreenWindow = nullptr;
            state->DeviceWindowedWindow = nullptr;
            return 0;
        }
    }
    if ((message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) && wParam == VK_F10)
        return 0; // no menu to open
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring FWErrorMessageText(HRESULT code, int *exitCode) {
    struct Entry {
        HRESULT code;
        const wchar_t *text;
        int exit;
    };
    static const Entry table[] = {
        {FWERR_NODIRECT3D,
         L"Could not initialize Direct3D. You may want to check that the latest version of DirectX is "
         L"correctly "
         L"installed on your system.  Also make sure that this program was compiled with header files that "
         L"match "
         L"the installed DirectX DLLs.",
         2},
        // A remote session, where Direct3D does not work, does not occur here.
        {FWERR_NOCOMPATIBLEDEVICES, L"Could not find any compatible Direct3D devices.", 3},
        {FWERR_MEDIANOTFOUND,
         L"Could not find required media. Ensure that the DirectX SDK is correctly installed.", 4},
        {FWERR_NONZEROREFCOUNT,
         L"The D3D device has a non-zero reference count, meaning some objects were not released.", 5},
        {FWERR_CREATINGDEVICE, L"Failed creating the Direct3D device.\n(check device setting)", 6},
        {FWERR_RESETTINGDEVICE, L"Failed resetting the Direct3D device.\n(check device setting)", 7},
        {FWERR_CREATINGDEVICEOBJECTS, L"Failed creating Direct3D device objects.\n(check the file)", 8},
        {FWERR_RESETTINGDEVICEOBJECTS, L"Failed resetting Direct3D device objects.\n(check the file)", 9},
        {FWERR_INCORRECTVERSION, L"Incorrect version of Direct3D and/or D3DX.", 10},
    };
    // FWERR_MEDIANOTFOUND, for example, gives its text and exit code 4; a code not in the table
    // gives an empty text and exit code 1. A null exitCode is allowed.
    for (const Entry &e : table) {
        if (e.code == code) {
            if (exitCode)
                *exitCode = e.exit;
            return e.text;
        }
    }
    if (exitCode)
        *exitCode = 1;
    return L"";
}

HRESULT FWDisplayErrorMessage(HRESULT code) {
    int exitCode = 1;
    std::wstring text = FWErrorMessageText(code, &exitCode);
    FrameworkState *state = FWGetState();
    if (!state)
        return code;
    bool show;
    std::wstring caption;
    HWND window;
    {
        // Everything the box needs is copied under the lock, because MessageBoxW blocks and
        // dispatches window messages until it is dismissed.
        FWStateLock lock;
        state->ExitCode = exitCode;
        show = state->ShowMsgBoxOnError;
        caption = state->WindowTitle.empty() ? L"DirectX Application" : state->WindowTitle;
        window = state->DeviceWindowedWindow;
    }
    // A code without a text shows no box, but its exit code 1 has been stored all the same.
    if (show && !text.empty())
        MessageBoxW(window, text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
    return code;
}
