// The engine's side of the device framework: the state lookup through the current control,
// the render window's creation and procedure, the error messages, and the callbacks that lead
// from the framework into the current space.
#pragma once

#include "framework/framework.h"

#include <string>

// Installs the state lookup and the error-message function into the framework (idempotent).
void InstallFrameworkHooks();

// Creates the render window as a hidden child of `parent` (class "<title>-Class", caption
// "Stagecaster"), the state's focus and device window. Success at once when it exists.
HRESULT FWCreateWindow(HWND parent, HINSTANCE instance, const wchar_t *title, int width, int height);
// The render window's procedure.
LRESULT FWStaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Maps a framework error code to its message (shown in a box when the framework shows errors)
// and its exit code; returns the code.
HRESULT FWDisplayErrorMessage(HRESULT code);
// The message text of a framework error code (empty for other codes) and its exit code.
std::wstring FWErrorMessageText(HRESULT code, int *exitCode);
// The module-wide class name of the render window.
const std::wstring &RenderWindowClassName();

// Framework callbacks: each finds the current space (or the space of the message's window)
// and runs its body.
bool IsDeviceAcceptableCallback(D3DCAPS9 *caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                bool windowed, void *userContext);
bool ModifyDeviceSettingsCallback(FWDeviceSettings *settings, const D3DCAPS9 *caps, void *userContext);
HRESULT DeviceCreatedCallback(IDirect3DDevice9 *device, const D3DSURFACE_DESC *backBuffer, void *userContext);
HRESULT DeviceResetCallback(IDirect3DDevice9 *device, const D3DSURFACE_DESC *backBuffer, void *userContext);
void DeviceLostCallback(void *userContext);
void DeviceDestroyedCallback(void *userContext);
void FrameMoveCallback(IDirect3DDevice9 *device, double time, float elapsed, void *userContext);
void FrameRenderCallback(IDirect3DDevice9 *device, double time, float elapsed, void *userContext);
LRESULT MsgProcCallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool *noFurtherProcessing,
                        void *userContext);
void KeyboardCallback(UINT key, bool keyDown, bool altDown, void *userContext);
// The event callback of every in-scene dialog: a control event of the current space.
class CUIControl;
void GuiEventCallback(UINT event, int controlId, CUIControl *control, void *userContext);
