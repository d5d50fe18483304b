// The device framework: one render window and Direct3D device per state record, the frame loop
// with its timer and pause counts, device creation, loss and reset, and the framework's window
// message handling. Every function works on the state that the installed state lookup returns
// (the engine installs one that finds the current control's state), so several controls can
// share one process. The window procedure, window creation and the error messages belong to the
// program that uses the framework; it installs the error-message function as a hook.
#pragma once

#include "base/types.h"
#include "d3d9/d3d9.h"

#include <string>

// Framework error codes (facility ITF), as published.
#define FWERR_NODIRECT3D ((HRESULT)0x80040901L)
#define FWERR_NOCOMPATIBLEDEVICES ((HRESULT)0x80040902L)
#define FWERR_MEDIANOTFOUND ((HRESULT)0x80040903L)
#define FWERR_NONZEROREFCOUNT ((HRESULT)0x80040904L)
#define FWERR_CREATINGDEVICE ((HRESULT)0x80040905L)
#define FWERR_RESETTINGDEVICE ((HRESULT)0x80040906L)
#define FWERR_CREATINGDEVICEOBJECTS ((HRESULT)0x80040907L)
#define FWERR_RESETTINGDEVICEOBJECTS ((HRESULT)0x80040908L)
#define FWERR_INCORRECTVERSION ((HRESULT)0x80040909L)

struct FWDeviceSettings {
    UINT AdapterOrdinal = 0;
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    D3DFORMAT AdapterFormat = D3DFMT_X8R8G8B8;
    DWORD BehaviorFlags = 0;
    D3DPRESENT_PARAMETERS pp{};
};

using LPFWCALLBACKISDEVICEACCEPTABLE = bool (*)(D3DCAPS9 *caps, D3DFORMAT adapterFormat,
                                                D3DFORMAT backBufferFormat, bool windowed, void *userContext);
using LPFWCALLBACKMODIFYDEVICESETTINGS = bool (*)(FWDeviceSettings *settings, const D3DCAPS9 *caps,
                                                  void *userContext);
using LPFWCALLBACKDEVICECREATED = HRESULT (*)(IDirect3DDevice9 *device, const D3DSURFACE_DESC *backBuffer,
                                              void *userContext);
using LPFWCALLBACKDEVICERESET = HRESULT (*)(IDirect3DDevice9 *device, const D3DSURFACE_DESC *backBuffer,
                                            void *userContext);
using LPFWCALLBACKDEVICELOST = void (*)(void *userContext);
using LPFWCALLBACKDEVICEDESTROYED = void (*)(void *userContext);
using LPFWCALLBACKFRAMEMOVE = void (*)(IDirect3DDevice9 *device, double time, float elapsedTime,
                                       void *userContext);
using LPFWCALLBACKFRAMERENDER = void (*)(IDirect3DDevice9 *device, double time, float elapsedTime,
                                         void *userContext);
using LPFWCALLBACKKEYBOARD = void (*)(UINT key, bool keyDown, bool altDown, void *userContext);
using LPFWCALLBACKMOUSE = void (*)(bool left, bool right, bool middle, bool side1, bool side2, int wheelDelta,
                                   int x, int y, void *userContext);
using LPFWCALLBACKMSGPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        bool *noFurtherProcessing, void *userContext);

// The framework's state record: one per render window and device.
struct FrameworkState {
    FrameworkState();
    ~FrameworkState();
    FrameworkState(const FrameworkState &) = delete;
    FrameworkState &operator=(const FrameworkState &) = delete;

    // Direct3D object and device.
    IDirect3D9 *D3D = nullptr;
    IDirect3DDevice9 *Device = nullptr;
    FWDeviceSettings CurrentSettings{};
    D3DSURFACE_DESC BackBufferSurfaceDesc{};
    D3DCAPS9 Caps{};
    // The last window size refused as too large for the device (0 x 0 none): it is not tried
    // again frame after frame.
    UINT RefusedWidth = 0, RefusedHeight = 0;

    // Windows.
    HINSTANCE Instance = nullptr;
    HWND FocusWindow = nullptr;
    HWND DeviceFullScreenWindow = nullptr;
    HWND DeviceWindowedWindow = nullptr;
    std::wstring WindowTitle;

    // Progress flags.
    bool InitCalled = false;
    bool Inited = false;
    bool WindowCreateCalled = false;
    bool WindowCreated = false;
    bool DeviceCreateCalled = false;
    bool DeviceCreated = false;
    bool DeviceObjectsCreated = false;
    bool DeviceObjectsReset = false;
    bool DeviceLost = false;
    bool InsideDeviceCallback = false;
    bool Active = true;
    bool Minimized = false;
    bool InSizeMove = false;
    bool ShowMsgBoxOnError = true;
    bool ShowCursorWhenFullScreen = true;
    bool ClipCursorWhenFullScreen = true;

    // Pause counts and the frame timer (seconds).
    int PauseRenderingCount = 0;
    int PauseTimeCount = 0;
    bool RenderingPaused = false;
    bool TimePaused = false;
    double Time = 0.0;
    double LastTimerValue = -1.0;
    float ElapsedTime = 0.0f;
    float UnrenderedTime = 0.0f; // time of frames moved and not rendered since the last render
    float FPS = 0.0f;
    double LastStatsUpdateTime = 0.0;
    DWORD LastStatsUpdateFrames = 0;
    DWORD FrameCount = 0;
    int ExitCode = 0;

    // Switches from the command line (0 or -1 where unset).
    int OverrideAdapterOrdinal = -1;
    bool OverrideWindowed = false;
    bool OverrideFullScreen = false;
    bool OverrideForceHAL = false;
    bool OverrideForceREF = false;
    bool OverrideForceHWVP = false;
    bool OverrideForceSWVP = false;
    int OverrideWidth = 0;
    int OverrideHeight = 0;
    int OverrideStartX = -1;
    int OverrideStartY = -1;
    float OverrideConstantFrameTime = 0.0f;
    bool OverrideConstantTimePerFrame = false;
    int OverrideQuitAfterFrame = 0;
    bool NoStats = false;
    bool Automation = false;

    // Key states (down flags by virtual-key code).
    bool Keys[256] = {};

    // Callbacks and their user contexts.
    LPFWCALLBACKISDEVICEACCEPTABLE IsDeviceAcceptableFunc = nullptr;
    void *IsDeviceAcceptableContext = nullptr;
    LPFWCALLBACKMODIFYDEVICESETTINGS ModifyDeviceSettingsFunc = nullptr;
    void *ModifyDeviceSettingsContext = nullptr;
    LPFWCALLBACKDEVICECREATED DeviceCreatedFunc = nullptr;
    void *DeviceCreatedContext = nullptr;
    LPFWCALLBACKDEVICERESET DeviceResetFunc = nullptr;
    void *DeviceResetContext = nullptr;
    LPFWCALLBACKDEVICELOST DeviceLostFunc = nullptr;
    void *DeviceLostContext = nullptr;
    LPFWCALLBACKDEVICEDESTROYED DeviceDestroyedFunc = nullptr;
    void *DeviceDestroyedContext = nullptr;
    LPFWCALLBACKFRAMEMOVE FrameMoveFunc = nullptr;
    void *FrameMoveContext = nullptr;
    LPFWCALLBACKFRAMERENDER FrameRenderFunc = nullptr;
    void *FrameRenderContext = nullptr;
    LPFWCALLBACKKEYBOARD KeyboardFunc = nullptr;
    void *KeyboardContext = nullptr;
    LPFWCALLBACKMOUSE MouseFunc = nullptr;
    void *MouseContext = nullptr;
    LPFWCALLBACKMSGPROC WindowMsgFunc = nullptr;
    void *WindowMsgContext = nullptr;
};

// Hooks installed by the program: the state every framework function works on, and the
// function that reports the framework's errors (returns the code it was given).
using FWStateLookup = FrameworkState *(*)();
using FWErrorMessageFunction = HRESULT (*)(HRESULT code);
void FWSetStateLookup(FWStateLookup lookup);
void FWSetErrorMessageFunction(FWErrorMessageFunction function);
FrameworkState *FWGetState();

// The module-wide lock around every state access. It exists while any state record exists.
class FWStateLock {
public:
    FWStateLock();
    ~FWStateLock();
    FWStateLock(const FWStateLock &) = delete;
    FWStateLock &operator=(const FWStateLock &) = delete;
};
bool FWLockExists();

// Set-up and shutdown. `commandLine` null reads the process's own command line.
HRESULT FWInit(bool parseCommandLine = true, bool showMsgBoxOnError = true,
               const wchar_t *commandLine = nullptr);
void FWParseCommandLine(FrameworkState &state, const std::wstring &commandLine);
// The command line FWInit reads in place of the process's (a host that forwards switches, tests);
// null returns to the process's own.
void FWSetCommandLine(const wchar_t *commandLine);
// Creates a windowed device on the state's window (width/height 0: its client size).
HRESULT FWCreateDevice(UINT adapterOrdinal, bool windowed, int width, int height,
                       LPFWCALLBACKISDEVICEACCEPTABLE isDeviceAcceptable,
                       LPFWCALLBACKMODIFYDEVICESETTINGS modifyDeviceSettings, void *userContext);
void FWShutdown(int exitCode = 0);
// Runs one frame: lost-device handling, frame move, frame render, present.
void FWRender3DEnvironment();
// Runs the frame move of one frame without rendering or presenting it; the render callback of the
// next frame that renders is given the time of both.
void FWMove3DEnvironment();
// Runs the frame render and present of one frame without a frame move.
void FWDraw3DEnvironment();
// Resets the device when the window's client size differs from the back buffer.
void FWCheckForWindowSizeChange();
// Lost callback, device reset, reset callback; reports FWERR_RESETTINGDEVICE(OBJECTS) on failure.
HRESULT FWResetDevice(int width, int height);
void FWPause(bool pauseTime, bool pauseRendering);

// Callback setters (each stores into the current state under the lock).
void FWSetCallbackDeviceCreated(LPFWCALLBACKDEVICECREATED callback, void *userContext = nullptr);
void FWSetCallbackDeviceReset(LPFWCALLBACKDEVICERESET callback, void *userContext = nullptr);
void FWSetCallbackDeviceLost(LPFWCALLBACKDEVICELOST callback, void *userContext = nullptr);
void FWSetCallbackDeviceDestroyed(LPFWCALLBACKDEVICEDESTROYED callback, void *userContext = nullptr);
void FWSetCallbackFrameMove(LPFWCALLBACKFRAMEMOVE callback, void *userContext = nullptr);
void FWSetCallbackFrameRender(LPFWCALLBACKFRAMERENDER callback, void *userContext = nullptr);
void FWSetCallbackKeyboard(LPFWCALLBACKKEYBOARD callback, void *userContext = nullptr);
void FWSetCallbackMouse(LPFWCALLBACKMOUSE callback, void *userContext = nullptr);
void FWSetCallbackMsgProc(LPFWCALLBACKMSGPROC callback, void *userContext = nullptr);
void FWSetCursorSettings(bool showCursorWhenFullScreen, bool clipCursorWhenFullScreen);

// The framework's part of window-message handling: key states and the keyboard and mouse
// callbacks (before the program's message callback), and its own handling of size, paint,
// activation and menu messages (after it). The second returns true when it consumed the
// message, with the result in *result.
void FWHandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool FWHandleFrameworkMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

// Shows the warning about the slow reference rasteriser once, unless the registry value
// "Skip Warning On REF" under "Software\Microsoft\DirectX 9.0 SDK" is set.
void FWDisplaySwitchingToREFWarning();

// Queries of the current state (neutral values without one).
HWND FWGetHWND();
HWND FWGetHWNDFocus();
HINSTANCE FWGetHINSTANCE();
IDirect3D9 *FWGetD3DObject();
IDirect3DDevice9 *FWGetD3DDevice();
const D3DSURFACE_DESC *FWGetBackBufferSurfaceDesc();
FWDeviceSettings FWGetDeviceSettings();
double FWGetTime();
float FWGetElapsedTime();
float FWGetFPS();
bool FWIsRenderingPaused();
bool FWIsTimePaused();
int FWGetPauseRenderingCount();
int FWGetPauseTimeCount();
bool FWIsKeyDown(BYTE virtualKey);
bool FWIsWindowed();
bool FWGetAutomation();
int FWGetExitCode();
bool FWGetShowMsgBoxOnError();

// The media search: the file as named (resolved like every path), or FWERR_MEDIANOTFOUND. The
// name is copied to destPath either way (E_INVALIDARG when it does not fit).
HRESULT FWFindMediaFileCch(wchar_t *destPath, int cchDest, const wchar_t *filename);

// A module-wide timer in seconds over the process clock (also used for caret blinking).
class CFWTimer {
public:
    void Reset();
    void Start();
    void Stop();
    void Advance(); // a stopped timer steps 0.1 s
    double GetAbsoluteTime() const;
    double GetTime() const;
    double GetElapsedTime(); // since the last call
    bool IsStopped() const { return Stopped; }

private:
    double Now() const;
    bool Stopped = true;
    double BaseTime = 0.0;
    double StopTime = 0.0;
    double LastElapsedTime = 0.0;
};
CFWTimer *FWGetGlobalTimer();
