// Construction, first-time set-up, emptying and teardown of the space.
#include "control/CSS_Space.h"

#include "base/crt.h"
#include "control/SpaceOwner.h"
#include "control/FrameworkControl.h"
#include "framework/framework.h"
#include "win/window.h"

#include <ctime>

// The owner may be null; the window is then null until InitSpace sets it.
CSS_Space::CSS_Space(SpaceOwner *owner, HINSTANCE instance) : OwnerControl(owner), Instance(instance) {
    ControlWindow = owner ? owner->GetControlWindow() : nullptr;
}

// Sets the space up in a fixed order: framework state, callbacks, script, window, device. The
// return value and the message come from reading the script alone; the calls that make the window
// and the device do not change them.
int CSS_Space::InitSpace(CSS_Space *space, HWND controlWindow, const std::wstring &text, std::wstring &message) {
    space->ScriptText = text;
    space->ControlWindow = controlWindow;

    // The framework state first: every framework call below reaches it through the lookup.
    InstallFrameworkHooks();
    space->FrameworkState = new ::FrameworkState;

    // Every callback gets the space as its context, so the space must stay alive until the
    // framework is shut down.
    FWSetCallbackDeviceCreated(DeviceCreatedCallback, space);
    FWSetCallbackDeviceReset(DeviceResetCallback, space);
    FWSetCallbackDeviceLost(DeviceLostCallback, space);
    FWSetCallbackDeviceDestroyed(DeviceDestroyedCallback, space);
    FWSetCallbackMsgProc(MsgProcCallback, space);
    FWSetCallbackKeyboard(KeyboardCallback, space);
    FWSetCallbackFrameRender(FrameRenderCallback, space);
    FWSetCallbackFrameMove(FrameMoveCallback, space);
    FWSetCursorSettings(true, true);

    // wcsncpy adds no end mark when the name fills all 31 characters, so the last place is set by
    // hand.
    wcsncpy(space->StatusFontFace, L"Arial", 31);
    space->StatusFontFace[31] = 0;

    // The script is read before the render window and the device exist.
    int result = space->LoadSpaceXml(message);
    space->Loaded = true;

    RECT client{};
    GetClientRect(controlWindow, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;

    FWInit();
    FWCreateWindow(controlWindow, space->Instance, L"", width, height);
    space->RenderWindow = FWGetHWND();
    FWCreateDevice(0, true, width, height, IsDeviceAcceptableCallback, ModifyDeviceSettingsCallback, space);

    sc::srand(static_cast<unsigned int>(std::time(nullptr)));
    space->Visible = 0;
    return result;
}

CSS_Space::~CSS_Space() {
    ClearAll();
    // The device-lost call of the shutdown then does nothing; the device-destroyed call runs.
    Loaded = false;
    if (FrameworkState) {
        // The state is deleted after the shutdown because the framework calls made during it still
        // reach that state.
        FWShutdown();
        delete FrameworkState;
        FrameworkState = nullptr;
    }
}

void CSS_Space::ClearAll() { ClearItems(); }

void CSS_Space::ClearItems() {}

// The saved script is dropped just for a full clearing. In both cases the flags go back to waiting
// for a new script.
void CSS_Space::ClearSpace(bool full) {
    if (full)
        SavedScript.clear();
    ScriptText.clear();
    CurrentCharacter = nullptr;
    InputBlocked = true;
    AppStartPending = true;
    SyncPending = true;
    ClearItems();
}

// Unlike ClearSpace, keeps the current character and the flags.
void CSS_Space::ResetContent() {
    ScriptText.clear();
    ClearItems();
}
