// The editor program's start-up: the engine probe, the single-instance rule and the run of
// the main window for the whole life of the program.
#pragma once

#include <string>

#include "base/types.h"

class CRoomwrightDlg;

class CRoomwrightApp {
public:
    // The engine control's ProgID, which must be registered for the editor to start.
    static constexpr const wchar_t *kEngineProgId = L"STAGECASTER.StagecasterCtrl.1";

    // FALSE when the program ends after it returns (the main window closed, or another editor
    // took over); TRUE only after the missing-component message.
    BOOL InitInstance();

    // Whether the engine control's ProgID is registered under HKEY_CLASSES_ROOT.
    static bool EngineRegistered();

    // The main window while it runs (for hosts and tests); null otherwise.
    CRoomwrightDlg *MainDialog() const { return dialog_; }
    // How often a later start asked this editor to restore its window.
    int RestoreRequests() const { return restoreRequests_; }

private:
    CRoomwrightDlg *dialog_ = nullptr;
    int restoreRequests_ = 0;
};

// Shows the window layer's message boxes (those of the hosted engine) as the editor's own.
void InstallEditorMessageBoxHost();
// Gives the window layer's clipboard (the in-scene edit boxes' copy and paste) the system's.
void InstallEditorClipboardHost();
