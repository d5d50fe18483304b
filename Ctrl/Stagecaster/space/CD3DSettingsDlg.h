// The device framework's settings dialog: the adapters, display modes and windowed choice the
// device offers, listed in a toolkit dialog that the space prepares and keeps with its device but
// never shows. It is built here, beside the space runtime, and not with the framework under
// platform/, because it is made of the toolkit's controls and the toolkit sits above the platform.
//
// The dialog is given the space's resource manager for its fonts and textures but is not entered
// in the manager's dialog ring: it never takes the focus, the keys or a press, and is never drawn,
// so the space's own dialogs behave as if it were not there.
#pragma once

#include "ui/CUIDialog.h"

class CD3DSettingsDlg {
public:
    // Control ids of the dialog.
    enum : int {
        kAdapterLabel = 1,
        kAdapterCombo = 2,
        kResolutionLabel = 3,
        kResolutionCombo = 4,
        kWindowedCheck = 5,
    };

    CD3DSettingsDlg() = default;
    ~CD3DSettingsDlg();
    CD3DSettingsDlg(const CD3DSettingsDlg &) = delete;
    CD3DSettingsDlg &operator=(const CD3DSettingsDlg &) = delete;

    // The dialog gets the manager, the built-in skin and the default elements, and its controls
    // are made again, listing what the framework's Direct3D object offers now (nothing before it
    // exists) with the current device settings selected.
    HRESULT Init(CUIDialogResourceManager *manager);

    // The event handler is hooked and the device kept (not owned: the framework owns it).
    HRESULT OnCreateDevice(IDirect3DDevice9 *device);
    // A state block of the reset device; its failure is returned.
    HRESULT OnResetDevice();
    void OnLostDevice();
    void OnDestroyDevice();

    CUIDialog &GetDialog() { return m_Dialog; }
    IDirect3DStateBlock9 *GetStateBlock() const { return m_pStateBlock; }

private:
    HRESULT CreateControls();
    static void OnEvent(UINT event, int controlId, CUIControl *control, void *userContext);
    // Lists the display modes of the selected adapter, the current one selected.
    void FillResolutions();

    CUIDialog m_Dialog;
    IDirect3DDevice9 *m_pd3dDevice = nullptr;
    IDirect3DStateBlock9 *m_pStateBlock = nullptr; // owned
};
