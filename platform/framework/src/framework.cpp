// The framework: its state and lock, the device it creates, resets and loses, the frame loop,
// and the queries and setters of its state.
#include "framework/framework.h"

#include "base/clock.h"
#include "base/frame.h"
#include "base/files.h"
#include "win/registry.h"
#include "win/window.h"

#include <cwchar>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// FWGetState calls this hook each time, so the installer decides which record is current. While it
// is null, functions that need a state do nothing or return E_FAIL or a neutral value.
FWStateLookup g_lookup = nullptr;
// When set, its return value replaces the error code that ReportError was given, so callers may
// get a different HRESULT from the one named at the failing step.
FWErrorMessageFunction g_errorMessage = nullptr;

// The lock lives while state records exist: the first record creates it, the last deletes it.
std::recursive_mutex *g_lock = nullptr;
// Counted under g_lockLifetime rather than g_lock, because a lock cannot guard its own creation
// and deletion.
int g_stateCount = 0;
std::mutex g_lockLifetime;

// One timer serves the whole process, while the last value read from it is kept per state in
// LastTimerValue.
CFWTimer g_timer;
// Tells an empty command line from one that was not set: after FWSetCommandLine(L"") FWInit parses
// an empty line and does not read the process's own.
bool g_hasCommandLine = false;
std::wstring g_commandLine;

HRESULT ReportError(HRESULT code) {
    return g_errorMessage ? g_errorMessage(code) : code;
}

// A back buffer the device can hold: no wider and no higher than its largest surface. A window
// larger than that gets no device of its size (the memory of one would be many gigabytes).
bool BackBufferFits(const D3DCAPS9 &caps, UINT width, UINT height) {
    // The limits are inclusive: with a MaxTextureWidth of 4096 a width of 4096 fits and 4097 does
    // not.
    return width <= caps.MaxTextureWidth && height <= caps.MaxTextureHeight;
}

// Runs a callback with the "inside a device callback" flag set, never holding the lock.
template <class F> auto InsideCallback(FrameworkState &state, F &&call) {
    {
        FWStateLock lock;
        state.InsideDeviceCallback = true;
    }
    // The destructor clears the flag after the callback has returned or thrown, so no exit path
    // can leave device creation refused.
    struct Reset {
        FrameworkState &s;
        ~Reset() {
            FWStateLock lock;
            s.InsideDeviceCallback = false;
        }
    } reset{state};
    return call();
}

// Joins the process's arguments with single spaces. They are separated by zero bytes, so
// "app\0-x\0" becomes "app -x". Empty arguments are dropped, each byte becomes one wide character,
// and an unreadable source gives an empty line.
std::wstring ProcessCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring line;
    size_t start = 0;
    bool first = true;
    // Runs one step past the last byte so that a final argument without a closing zero is also
    // added.
    for (size_t i = 0; i <= raw.size(); ++i) {
        if (i == raw.size() || raw[i] == '\0') {
            if (i > start) {
                if (!first)
                    line += L' ';
                for (size_t k = start; k < i; ++k)
                    line += static_cast<wchar_t>(static_cast<unsigned char>(raw[k]));
                first = false;
            }
            start = i + 1;
        }
    }
    return line;
}

// Reads CurrentSettings, so the new settings must be stored first. Both callers hold the lock,
// which keeps settings and description in step for other threads.
void FillBackBufferDesc(FrameworkState &state) {
    D3DSURFACE_DESC desc{};
    desc.Format = state.CurrentSettings.pp.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.MultiSampleType = state.CurrentSettings.pp.MultiSampleType;
    desc.MultiSampleQuality = state.CurrentSettings.pp.MultiSampleQuality;
    desc.Width = state.CurrentSettings.pp.BackBufferWidth;
    desc.Height = state.CurrentSettings.pp.BackBufferHeight;
    state.BackBufferSurfaceDesc = desc;
}

// Tells the program that the device objects are lost (once).
void CallDeviceLost(FrameworkState &state) {
    if (!state.DeviceObjectsReset)
        return;
    LPFWCALLBACKDEVICELOST lost;
    void *context;
    {
        // The function and its context are copied under one lock so that they belong together. The
        // flag is cleared before the callback runs, so a nested call finds it false and does not
        // report the loss twice.
        FWStateLock lock;
        lost = state.DeviceLostFunc;
        context = state.DeviceLostContext;
        state.DeviceObjectsReset = false;
    }
    if (lost)
        InsideCallback(state, [&] {
            lost(context);
            return 0;
        });
}

// Undoes as much as was set up, in the order lost, destroyed, release, so that callbacks still
// have a live device. On a first creation, a failed created callback leads to neither call, and a
// failed reset callback leads to the destroyed call alone.
void CleanupEnvironment(FrameworkState &state) {
    CallDeviceLost(state);
    if (state.DeviceObjectsCreated) {
        LPFWCALLBACKDEVICEDESTROYED destroyed;
        void *context;
        {
            FWStateLock lock;
            destroyed = state.DeviceDestroyedFunc;
            context = state.DeviceDestroyedContext;
            state.DeviceObjectsCreated = false;
        }
        if (destroyed)
            InsideCallback(state, [&] {
                destroyed(context);
                return 0;
            });
    }
    FWStateLock lock;
    SAFE_RELEASE(state.Device);
    state.DeviceCreated = false;
    state.DeviceLost = false;
}

// On failure the outputs keep their values, so a caller must have set them beforehand.
bool ClientSize(HWND window, int &width, int &height) {
    RECT rc{};
    if (!window || !GetClientRect(window, &rc))
        return false;
    width = rc.right - rc.left;
    height = rc.bottom - rc.top;
    return true;
}

} // namespace

FrameworkState::FrameworkState() {
    std::lock_guard<std::mutex> guard(g_lockLifetime);
    if (g_stateCount++ == 0)
        g_lock = new std::recursive_mutex;
}

// No FWStateLock may be held when the last record goes, since the mutex it would unlock is deleted
// here.
FrameworkState::~FrameworkState() {
    std::lock_guard<std::mutex> guard(g_lockLifetime);
    if (--g_stateCount == 0) {
        delete g_lock;
        g_lock = nullptr;
    }
}

// The mutex is recursive, so code that already holds it can call getters such as FWGetTime, which
// lock again. With no state record there is no mutex and the guard does nothing.
FWStateLock::FWStateLock() {
    if (g_lock)
        g_lock->lock();
}

FWStateLock::~FWStateLock() {
    if (g_lock)
        g_lock->unlock();
}

bool FWLockExists() {
    return g_lock != nullptr;
}

void FWSetStateLookup(FWStateLookup lookup) {
    g_lookup = lookup;
}
void FWSetErrorMessageFunction(FWErrorMessageFunction function) {
    g_errorMessage = function;
}
FrameworkState *FWGetState() {
    return g_lookup ? g_lookup() : nullptr;
}

// The text is copied, so the caller's buffer need not outlive the call. Null returns FWInit to the
// process's own command line.
void FWSetCommandLine(const wchar_t *commandLine) {
    g_hasCommandLine = commandLine != nullptr;
    g_commandLine = commandLine ? commandLine : L"";
}

// The line to parse is the argument if given, else the one from FWSetCommandLine, else the
// process's own. InitCalled is set before parsing but Inited only after it, and Inited is what
// FWCreateDevice tests.
HRESULT FWInit(bool parseCommandLine, bool showMsgBoxOnError, const wchar_t *commandLine) {
    FrameworkState *state = FWGetState();
    if (!state)
        return E_FAIL;
    {
        FWStateLock lock;
        state->InitCalled = true;
        state->ShowMsgBoxOnError = showMsgBoxOnError;
    }
    if (parseCommandLine) {
        std::wstring line = commandLine        ? std::wstring(commandLine)
                            : g_hasCommandLine ? g_commandLine
                                               : ProcessCommandLine();
        FWParseCommandLine(*state, line);
    }
    FWStateLock lock;
    state->Inited = true;
    return S_OK;
}

// Stores the callbacks, fills in settings, picks a device type, creates the device and then runs
// the created and reset callbacks. The window must already be in the state. A width or height of
// zero or less asks for the window's client size.
HRESULT FWCreateDevice(UINT adapterOrdinal, bool windowed, int width, int height,
                       LPFWCALLBACKISDEVICEACCEPTABLE isDeviceAcceptable,
                       LPFWCALLBACKMODIFYDEVICESETTINGS modifyDeviceSettings, void *userContext) {
    FrameworkState *state = FWGetState();
    if (!state)
        return E_FAIL;
    // A device callback works on the device being set up or torn down, so it may not start another
    // creation.
    if (state->InsideDeviceCallback)
        return E_FAIL;
    {
        FWStateLock lock;
        state->DeviceCreateCalled = true;
        state->IsDeviceAcceptableFunc = isDeviceAcceptable;
        state->IsDeviceAcceptableContext = userContext;
        state->ModifyDeviceSettingsFunc = modifyDeviceSettings;
        state->ModifyDeviceSettingsContext = userContext;
    }
    // Comes before the Override fields are read below, so that anything the command line parser
    // writes to the state takes effect.
    if (!state->Inited) {
        HRESULT hr = FWInit();
        if (FAILED(hr))
            return hr;
    }
    if (!state->D3D) {
        IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return ReportError(FWERR_NODIRECT3D);
        FWStateLock lock;
        state->D3D = d3d;
    }
    HWND window = state->DeviceWindowedWindow;
    if (!window)
        return ReportError(FWERR_NOCOMPATIBLEDEVICES);

    FWDeviceSettings settings;
    // Adapter 0 is a valid choice, so a negative value means no override here, whereas for width
    // and height anything not above zero does.
    settings.AdapterOrdinal = state->OverrideAdapterOrdinal >= 0
                                  ? static_cast<UINT>(state->OverrideAdapterOrdinal)
                                  : adapterOrdinal;
    // One missing dimension replaces both: asking for 800 x 0 with a 640 x 480 client area gives
    // 640 x 480. Overrides then apply singly, so an OverrideWidth of 1024 makes it 1024 x 480.
    if (width <= 0 || height <= 0)
        ClientSize(window, width, height);
    if (state->OverrideWidth > 0)
        width = state->OverrideWidth;
    if (state->OverrideHeight > 0)
        height = state->OverrideHeight;
    // The render window is a child window: a full-screen switch cannot apply to it.
    (void)windowed;
    D3DPRESENT_PARAMETERS &pp = settings.pp;
    // The floor of 1 also keeps a negative size from turning into a huge unsigned one.
    pp.BackBufferWidth = static_cast<UINT>(width > 0 ? width : 1);
    pp.BackBufferHeight = static_cast<UINT>(height > 0 ? height : 1);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    // The hardware device first, then the reference device, unless a switch forces one.
    std::vector<D3DDEVTYPE> types;
    // OverrideForceREF leaves only the reference device and OverrideForceHAL only the hardware
    // one. Both together leave the list empty, which ends in FWERR_NOCOMPATIBLEDEVICES.
    if (!state->OverrideForceREF)
        types.push_back(D3DDEVTYPE_HAL);
    if (!state->OverrideForceHAL)
        types.push_back(D3DDEVTYPE_REF);
    bool found = false;
    D3DCAPS9 caps{};
    for (D3DDEVTYPE type : types) {
        // Each round overwrites caps, and the loop stops at the accepted type, so the checks below
        // and state->Caps use the capabilities of the chosen device.
        if (FAILED(state->D3D->GetDeviceCaps(settings.AdapterOrdinal, type, &caps)))
            continue;
        if (isDeviceAcceptable &&
            !isDeviceAcceptable(&caps, settings.AdapterFormat, pp.BackBufferFormat, true, userContext))
            continue;
        settings.DeviceType = type;
        found = true;
        break;
    }
    if (!found)
        return ReportError(FWERR_NOCOMPATIBLEDEVICES);

    // The software switch wins over the hardware switch. With neither, the device's transform and
    // light capability decides; OverrideForceHWVP skips that test.
    if (state->OverrideForceSWVP ||
        (!state->OverrideForceHWVP && !(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)))
        settings.BehaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    else
        settings.BehaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // The program may change the settings in place and has the last word over the values chosen
    // above. Returning false cancels creation with E_ABORT, which does not pass through
    // ReportError.
    if (modifyDeviceSettings) {
        bool keep =
            InsideCallback(*state, [&] { return modifyDeviceSettings(&settings, &caps, userContext); });
        if (!keep)
            return E_ABORT;
    }

    // Tested after the callback because that may have changed the size.
    if (!BackBufferFits(caps, settings.pp.BackBufferWidth, settings.pp.BackBufferHeight))
        return ReportError(FWERR_CREATINGDEVICE);
    IDirect3DDevice9 *device = nullptr;
    // Direct3D may write to the parameters it is given, so it gets a copy and the stored settings
    // keep the requested values.
    D3DPRESENT_PARAMETERS ppCopy = settings.pp;
    HRESULT hr = state->D3D->CreateDevice(settings.AdapterOrdinal, settings.DeviceType, state->FocusWindow,
                                          settings.BehaviorFlags, &ppCopy, &device);
    if (FAILED(hr) || !device)
        return ReportError(FWERR_CREATINGDEVICE);
    {
        // Device, settings and capabilities are published under one lock, so other threads holding
        // it see them change together. FillBackBufferDesc comes after the settings it reads.
        FWStateLock lock;
        state->Device = device;
        state->CurrentSettings = settings;
        state->Caps = caps;
        state->DeviceCreated = true;
        state->DeviceLost = false;
        FillBackBufferDesc(*state);
    }

    LPFWCALLBACKDEVICECREATED created = state->DeviceCreatedFunc;
    void *createdContext = state->DeviceCreatedContext;
    if (created) {
        hr = InsideCallback(*state,
                            [&] { return created(device, &state->BackBufferSurfaceDesc, createdContext); });
        // Missing media keeps its own code so that the caller can tell it apart; other failures
        // become one general code.
        if (FAILED(hr)) {
            CleanupEnvironment(*state);
            return ReportError(hr == FWERR_MEDIANOTFOUND ? hr : FWERR_CREATINGDEVICEOBJECTS);
        }
    }
    {
        FWStateLock lock;
        state->DeviceObjectsCreated = true;
    }
    // The reset callback also runs on first creation, so objects that depend on the back buffer
    // size can be made there for both cases.
    LPFWCALLBACKDEVICERESET reset = state->DeviceResetFunc;
    void *resetContext = state->DeviceResetContext;
    if (reset) {
        hr = InsideCallback(*state,
                            [&] { return reset(device, &state->BackBufferSurfaceDesc, resetContext); });
        if (FAILED(hr)) {
            CleanupEnvironment(*state);
            return ReportError(hr == FWERR_MEDIANOTFOUND ? hr : FWERR_RESETTINGDEVICEOBJECTS);
        }
    }
    {
        FWStateLock lock;
        state->DeviceObjectsReset = true;
    }
    g_timer.Start();
    return S_OK;
}

// A width or height of zero or less keeps the current one, which is how RunFrame restores a lost
// device at its old size. The settings are stored only once Reset has succeeded.
HRESULT FWResetDevice(int width, int height) {
    FrameworkState *state = FWGetState();
    if (!state || !state->Device)
        return E_FAIL;
    D3DPRESENT_PARAMETERS pp = state->CurrentSettings.pp;
    if (width > 0)
        pp.BackBufferWidth = static_cast<UINT>(width);
    if (height > 0)
        pp.BackBufferHeight = static_cast<UINT>(height);
    // A size the device cannot hold is refused before anything is lost: the device, its objects
    // and its back buffer stay as they were.
    if (!BackBufferFits(state->Caps, pp.BackBufferWidth, pp.BackBufferHeight)) {
        {
            // Remembered so that FWCheckForWindowSizeChange does not try and report the same size
            // again on each call.
            FWStateLock lock;
            state->RefusedWidth = pp.BackBufferWidth;
            state->RefusedHeight = pp.BackBufferHeight;
        }
        return ReportError(FWERR_RESETTINGDEVICE);
    }
    // Direct3D 9 refuses a reset while default pool resources exist, so the program must release
    // them first. If they were already reported lost, this does nothing.
    CallDeviceLost(*state);
    D3DPRESENT_PARAMETERS ppCopy = pp;
    HRESULT hr = state->Device->Reset(&ppCopy);
    if (FAILED(hr)) {
        // The device cannot be restored yet. This is passed back without an error report, and
        // DeviceLost makes later frames try again.
        if (hr == D3DERR_DEVICELOST) {
            FWStateLock lock;
            state->DeviceLost = true;
            return hr;
        }
        return ReportError(FWERR_RESETTINGDEVICE);
    }
    {
        FWStateLock lock;
        state->CurrentSettings.pp = pp;
        state->DeviceLost = false;
        FillBackBufferDesc(*state);
    }
    LPFWCALLBACKDEVICERESET reset = state->DeviceResetFunc;
    void *context = state->DeviceResetContext;
    if (reset) {
        IDirect3DDevice9 *device = state->Device;
        hr = InsideCallback(*state, [&] { return reset(device, &state->BackBufferSurfaceDesc, context); });
        if (FAILED(hr)) {
            // The objects of the failed reset are given their lost call before the report.
            {
                FWStateLock lock;
                // CallDeviceLost returns at once while this flag is false, so it is raised for the
                // call, which clears it again.
                state->DeviceObjectsReset = true;
            }
            CallDeviceLost(*state);
            return ReportError(hr == FWERR_MEDIANOTFOUND ? hr : FWERR_RESETTINGDEVICEOBJECTS);
        }
    }
    FWStateLock lock;
    state->DeviceObjectsReset = true;
    return S_OK;
}

void FWCheckForWindowSizeChange() {
    FrameworkState *state = FWGetState();
    if (!state || !state->Device || state->InsideDeviceCallback)
        return;
    int width = 0, height = 0;
    // A minimised window has an empty client area; the back buffer then keeps its size.
    if (!ClientSize(state->DeviceWindowedWindow, width, height) || width <= 0 || height <= 0)
        return;
    if (static_cast<UINT>(width) == state->CurrentSettings.pp.BackBufferWidth &&
        static_cast<UINT>(height) == state->CurrentSettings.pp.BackBufferHeight)
        return;
    // The refused size stays recorded after later successful resets, so returning to it is ignored
    // without a new report.
    if (static_cast<UINT>(width) == state->RefusedWidth && static_cast<UINT>(height) == state->RefusedHeight)
        return;
    FWResetDevice(width, height);
}

namespace {

// Each kind of frame advances the clock, RenderOnly included. MoveOnly ends before the frame
// counters, so a move and a draw called in turn count as one frame.
enum class FrameParts { MoveAndRender, MoveOnly, RenderOnly };

// One frame of the given parts. A frame that moves without rendering keeps its time for the next
// frame that renders, so that what the render callback advances (animations) loses no time.
void RunFrame(FrameParts parts) {
    FrameworkState *state = FWGetState();
    if (!state)
        return;
    // FWResetDevice keeps the same device object, so this pointer stays valid across a reset made
    // below.
    IDirect3DDevice9 *device = state->Device;
    if (!device)
        return;

    // Being paused or inactive does not end the frame: the clock and the move callback still run,
    // and only RenderingPaused stops the drawing further down.
    if (state->DeviceLost || state->RenderingPaused || !state->Active) {
        // Nothing to show; a lost device is tested and reset when the device allows it.
        if (state->DeviceLost) {
            HRESULT hr = device->TestCooperativeLevel();
            if (FAILED(hr)) {
                // Leaving here does not touch the clock, so the first frame after the loss
                // measures the whole gap.
                if (hr == D3DERR_DEVICELOST)
                    return;
                if (hr == D3DERR_DEVICENOTRESET && FAILED(FWResetDevice(0, 0)))
                    return;
            }
            FWStateLock lock;
            state->DeviceLost = false;
        }
    }

    double time = 0.0;
    float elapsed = 0.0f, renderElapsed = 0.0f;
    {
        FWStateLock lock;
        double now = g_timer.GetAbsoluteTime();
        // A negative LastTimerValue means there is no earlier frame to measure from, so the step
        // is zero. A constant step ignores the clock, for example always 0.02 seconds however long
        // the frame took.
        if (state->TimePaused || state->LastTimerValue < 0.0)
            elapsed = 0.0f;
        else if (state->OverrideConstantTimePerFrame)
            elapsed = state->OverrideConstantFrameTime;
        else
            elapsed = static_cast<float>(now - state->LastTimerValue);
        if (elapsed < 0.0f)
            elapsed = 0.0f;
        // Also updated while time is paused, so the first frame after a pause measures from the
        // last paused frame and not from the start of the pause.
        state->LastTimerValue = now;
        if (!state->TimePaused)
            state->Time += elapsed;
        state->ElapsedTime = elapsed;
        time = state->Time;
        // Two MoveOnly frames of 0.01 and 0.02 seconds followed by a RenderOnly frame of 0.005
        // give the render callback 0.035.
        if (parts == FrameParts::MoveOnly) {
            state->UnrenderedTime += elapsed;
        } else {
            renderElapsed = elapsed + state->UnrenderedTime;
            state->UnrenderedTime = 0.0f;
        }
    }

    // Frame callbacks run without the lock and without the InsideDeviceCallback flag that device
    // callbacks get.
    if (parts != FrameParts::RenderOnly)
        if (LPFWCALLBACKFRAMEMOVE move = state->FrameMoveFunc) {
            void *context = state->FrameMoveContext;
            move(device, time, elapsed, context);
        }
    if (parts == FrameParts::MoveOnly)
        return;
    // Read again here because the move callback may have called FWPause.
    if (!state->RenderingPaused) {
        sc::NoteSceneBegun();
        if (LPFWCALLBACKFRAMERENDER render = state->FrameRenderFunc) {
            void *context = state->FrameRenderContext;
            render(device, time, renderElapsed, context);
        }
        HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
        // Only noted here; the next frame tests the device and resets it.
        if (hr == D3DERR_DEVICELOST) {
            FWStateLock lock;
            state->DeviceLost = true;
        }
    }

    FWStateLock lock;
    ++state->FrameCount;
    ++state->LastStatsUpdateFrames;
    double now = g_timer.GetAbsoluteTime();
    // The rate is an average over a little more than a second: 61 frames in 1.02 seconds give
    // about 59.8. Until the next interval ends, FPS keeps the old value.
    if (now - state->LastStatsUpdateTime > 1.0) {
        state->FPS = static_cast<float>(state->LastStatsUpdateFrames / (now - state->LastStatsUpdateTime));
        state->LastStatsUpdateTime = now;
        state->LastStatsUpdateFrames = 0;
    }
    // Testing for equality posts the close request at that one frame rather than at each later
    // one. Posting, unlike sending, lets this call finish first.
    if (state->OverrideQuitAfterFrame > 0 &&
        state->FrameCount == static_cast<DWORD>(state->OverrideQuitAfterFrame) && state->DeviceWindowedWindow)
        PostMessageW(state->DeviceWindowedWindow, WM_CLOSE, 0, 0);
}

} // namespace

void FWRender3DEnvironment() {
    RunFrame(FrameParts::MoveAndRender);
}

void FWMove3DEnvironment() {
    RunFrame(FrameParts::MoveOnly);
}

void FWDraw3DEnvironment() {
    RunFrame(FrameParts::RenderOnly);
}

// Each call moves both counters, up for true and down for false, so FWPause(true, false) pauses
// time and also takes back one rendering pause. Nested pauses need as many resumes.
void FWPause(bool pauseTime, bool pauseRendering) {
    FrameworkState *state = FWGetState();
    if (!state)
        return;
    FWStateLock lock;
    int count = state->PauseTimeCount + (pauseTime ? 1 : -1);
    // A resume without a matching pause stays at 0 instead of going to -1, where it would cancel
    // the next pause.
    state->PauseTimeCount = count < 0 ? 0 : count;
    state->TimePaused = state->PauseTimeCount > 0;
    if (state->TimePaused)
        state->ElapsedTime = 0.0f;
    count = state->PauseRenderingCount + (pauseRendering ? 1 : -1);
    state->PauseRenderingCount = count < 0 ? 0 : count;
    state->RenderingPaused = state->PauseRenderingCount > 0;
}

// Releases the device first, then closes the window, then releases the Direct3D object that made
// the device. The message is sent without the lock and handled before SendMessageW returns.
void FWShutdown(int exitCode) {
    FrameworkState *state = FWGetState();
    if (!state)
        return;
    CleanupEnvironment(*state);
    HWND window = state->DeviceWindowedWindow;
    if (window && state->WindowCreated)
        SendMessageW(window, WM_CLOSE, 0, 0);
    FWStateLock lock;
    SAFE_RELEASE(state->D3D);
    state->WindowCreated = false;
    // Makes a later FWCreateDevice run FWInit again. An exit code of 0 leaves any code stored
    // earlier in place.
    state->Inited = false;
    if (exitCode != 0)
        state->ExitCode = exitCode;
}

// Callback and context are written under one lock so that a reader holding it gets a matching
// pair. Without a state the call has no effect. The public and field names may differ: MsgProc is
// stored in WindowMsgFunc and WindowMsgContext.
#define FW_SETTER(Name, Type, Field)                                                                         \
    void FWSetCallback##Name(Type callback, void *userContext) {                                             \
        if (FrameworkState *state = FWGetState()) {                                                          \
            FWStateLock lock;                                                                                \
            state->Field##Func = callback;                                                                   \
            state->Field##Context = userContext;                                                             \
        }                                                                                                    \
    }
FW_SETTER(DeviceCreated, LPFWCALLBACKDEVICECREATED, DeviceCreated)
FW_SETTER(DeviceReset, LPFWCALLBACKDEVICERESET, DeviceReset)
FW_SETTER(DeviceLost, LPFWCALLBACKDEVICELOST, DeviceLost)
FW_SETTER(DeviceDestroyed, LPFWCALLBACKDEVICEDESTROYED, DeviceDestroyed)
FW_SETTER(FrameMove, LPFWCALLBACKFRAMEMOVE, FrameMove)
FW_SETTER(FrameRender, LPFWCALLBACKFRAMERENDER, FrameRender)
FW_SETTER(Keyboard, LPFWCALLBACKKEYBOARD, Keyboard)
FW_SETTER(Mouse, LPFWCALLBACKMOUSE, Mouse)
FW_SETTER(MsgProc, LPFWCALLBACKMSGPROC, WindowMsg)
#undef FW_SETTER

void FWSetCursorSettings(bool showCursorWhenFullScreen, bool clipCursorWhenFullScreen) {
    if (FrameworkState *state = FWGetState()) {
        FWStateLock lock;
        state->ShowCursorWhenFullScreen = showCursorWhenFullScreen;
        state->ClipCursorWhenFullScreen = clipCursorWhenFullScreen;
    }
}

void FWDisplaySwitchingToREFWarning() {
    FrameworkState *state = FWGetState();
    if (!state || !state->ShowMsgBoxOnError)
        return;
    // Stays 0 when the key or value is missing, so the warning is shown by default; a nonzero
    // value suppresses it.
    DWORD skip = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\DirectX 9.0 SDK", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        // Tells the registry call how much room skip has, so a longer value is not written past
        // it.
        DWORD size = sizeof(skip);
        DWORD type = 0;
        RegQueryValueExW(key, L"Skip Warning On REF", nullptr, &type, reinterpret_cast<BYTE *>(&skip), &size);
        RegCloseKey(key);
    }
    if (skip)
        return;
    MessageBoxW(
        state->DeviceWindowedWindow,
        L"Switching to the Direct3D reference rasterizer, a software device that implements the entire "
        L"Direct3D feature set, but runs very slowly.",
        state->WindowTitle.empty() ? L"DirectX Application" : state->WindowTitle.c_str(),
        MB_ICONWARNING | MB_OK);
}

HWND FWGetHWND() {
    FrameworkState *state = FWGetState();
    if (!state)
        return nullptr;
    FWStateLock lock;
    return state->DeviceWindowedWindow;
}

HWND FWGetHWNDFocus() {
    FrameworkState *state = FWGetState();
    if (!state)
        return nullptr;
    FWStateLock lock;
    return state->FocusWindow;
}

HINSTANCE FWGetHINSTANCE() {
    FrameworkState *state = FWGetState();
    if (!state)
        return nullptr;
    FWStateLock lock;
    return state->Instance;
}

IDirect3D9 *FWGetD3DObject() {
    FrameworkState *state = FWGetState();
    if (!state)
        return nullptr;
    FWStateLock lock;
    return state->D3D;
}

// No reference is added, so the caller must not release the device, and the pointer is good only
// until CleanupEnvironment releases it.
IDirect3DDevice9 *FWGetD3DDevice() {
    FrameworkState *state = FWGetState();
    if (!state)
        return nullptr;
    FWStateLock lock;
    return state->Device;
}

// Returns a pointer into the state itself, not a copy: its contents change when a device is
// created or reset, and it must not be used after the state is destroyed.
const D3DSURFACE_DESC *FWGetBackBufferSurfaceDesc() {
    FrameworkState *state = FWGetState();
    return state ? &state->BackBufferSurfaceDesc : nullptr;
}

// Returns a copy made under the lock, so later resets do not change what the caller holds.
FWDeviceSettings FWGetDeviceSettings() {
    FrameworkState *state = FWGetState();
    if (!state)
        return FWDeviceSettings();
    FWStateLock lock;
    return state->CurrentSettings;
}

// The expression is copied into the result before the lock is released. Neutral is the answer
// without a state, which is true for FWIsWindowed and FWGetShowMsgBoxOnError.
#define FW_QUERY(Type, Name, Expr, Neutral)                                                                  \
    Type Name() {                                                                                            \
        FrameworkState *state = FWGetState();                                                                \
        if (!state)                                                                                          \
            return Neutral;                                                                                  \
        FWStateLock lock;                                                                                    \
        return Expr;                                                                                         \
    }
FW_QUERY(double, FWGetTime, state->Time, 0.0)
FW_QUERY(float, FWGetElapsedTime, state->ElapsedTime, 0.0f)
FW_QUERY(float, FWGetFPS, state->FPS, 0.0f)
FW_QUERY(bool, FWIsRenderingPaused, state->RenderingPaused, false)
FW_QUERY(bool, FWIsTimePaused, state->TimePaused, false)
FW_QUERY(int, FWGetPauseRenderingCount, state->PauseRenderingCount, 0)
FW_QUERY(int, FWGetPauseTimeCount, state->PauseTimeCount, 0)
FW_QUERY(bool, FWIsWindowed, state->CurrentSettings.pp.Windowed != 0, true)
FW_QUERY(bool, FWGetAutomation, state->Automation, false)
FW_QUERY(int, FWGetExitCode, state->ExitCode, 0)
FW_QUERY(bool, FWGetShowMsgBoxOnError, state->ShowMsgBoxOnError, true)
#undef FW_QUERY

bool FWIsKeyDown(BYTE virtualKey) {
    FrameworkState *state = FWGetState();
    if (!state)
        return false;
    FWStateLock lock;
    return state->Keys[virtualKey];
}

CFWTimer *FWGetGlobalTimer() {
    // Needs no state and is not null. It is the timer RunFrame reads for its frame times.
    return &g_timer;
}

// Checks the name as given and does not search other folders. When the file is not found, destPath
// still holds that name.
HRESULT FWFindMediaFileCch(wchar_t *destPath, int cchDest, const wchar_t *filename) {
    if (!destPath || !filename || cchDest < 10)
        return E_INVALIDARG;
    size_t n = std::wcslen(filename);
    // cchDest includes the closing zero: a buffer of 10 takes a name of 9 characters, while one of
    // 10 is refused and leaves an empty string.
    if (n >= static_cast<size_t>(cchDest)) {
        destPath[0] = 0;
        return E_INVALIDARG;
    }
    std::wmemcpy(destPath, filename, n + 1);
    if (n == 0)
        return FWERR_MEDIANOTFOUND;
    // Paths resolve like every path of the system (separators, letter case of components).
    DWORD attributes = GetFileAttributesW(filename);
    // A folder of that name counts as not found.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FWERR_MEDIANOTFOUND;
    return S_OK;
}
