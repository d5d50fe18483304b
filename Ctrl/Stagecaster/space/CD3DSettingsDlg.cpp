/*
 * Fills a dialog with the adapters and display modes that Direct3D reports, and keeps a state
 * block in step with the device. Init sets up the dialog and creates its controls, and
 * FillResolutions then lists the modes of the selected adapter. OnEvent repeats that step when the
 * adapter choice changes, once OnCreateDevice has hooked it. OnCreateDevice must also come before
 * OnResetDevice, which needs the device pointer.
 */
#include "CD3DSettingsDlg.h"

#include "framework/framework.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"

#include <cstdint>
#include <string>

namespace {

// A combo item's data pointer carries a plain index and must not be dereferenced. Index 0 becomes
// a null pointer, so null is a valid tag here.
void *Tag(UINT index) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(index));
}

UINT Untag(void *data) {
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(data));
}

} // namespace

CD3DSettingsDlg::~CD3DSettingsDlg() {
    SAFE_RELEASE(m_pStateBlock);
}

HRESULT CD3DSettingsDlg::Init(CUIDialogResourceManager *manager) {
    m_Dialog.Init(manager);
    if (HRESULT hr = m_Dialog.SetDefaultTexture(); FAILED(hr))
        return hr;
    m_Dialog.InitDefaultElements();
    return CreateControls();
}

HRESULT CD3DSettingsDlg::CreateControls() {
    m_Dialog.RemoveAllControls();
    m_Dialog.SetSize(400, 140);
    HRESULT hr = S_OK;
    // Remembers the first failure while the later controls are still added.
    auto keep = [&hr](HRESULT result) {
        if (FAILED(result) && SUCCEEDED(hr))
            hr = result;
    };
    CUIComboBox *adapters = nullptr;
    CUICheckBox *windowed = nullptr;
    keep(m_Dialog.AddStatic(kAdapterLabel, L"Display Adapter", 10, 10, 130, 23));
    keep(m_Dialog.AddComboBox(kAdapterCombo, 150, 10, 240, 23, &adapters));
    keep(m_Dialog.AddStatic(kResolutionLabel, L"Resolution", 10, 40, 130, 23));
    keep(m_Dialog.AddComboBox(kResolutionCombo, 150, 40, 240, 23));
    keep(m_Dialog.AddCheckBox(kWindowedCheck, L"Windowed", 150, 70, 240, 23, FWIsWindowed(), 0, &windowed));
    // The adapter combo is used below, so a failed creation has to stop here.
    if (FAILED(hr))
        return hr;

    if (IDirect3D9 *d3d = FWGetD3DObject()) {
        for (UINT a = 0; a < d3d->GetAdapterCount(); ++a) {
            D3DADAPTER_IDENTIFIER9 id{};
            // The tag is the adapter's ordinal, not its row: if adapter 1 is skipped, adapter 2
            // sits in the second row but still carries 2.
            if (FAILED(d3d->GetAdapterIdentifier(a, 0, &id)))
                continue;
            // Each char is widened by itself, and strnlen keeps the read inside the fixed array.
            std::wstring name(id.Description,
                              id.Description + strnlen(id.Description, sizeof id.Description));
            keep(adapters->AddItem(name.c_str(), Tag(a)));
        }
        adapters->SetSelectedByData(Tag(FWGetDeviceSettings().AdapterOrdinal));
    }
    FillResolutions();
    return hr;
}

void CD3DSettingsDlg::FillResolutions() {
    auto *adapters = static_cast<CUIComboBox *>(m_Dialog.GetControl(kAdapterCombo, UI_CONTROL_COMBOBOX));
    auto *modes = static_cast<CUIComboBox *>(m_Dialog.GetControl(kResolutionCombo, UI_CONTROL_COMBOBOX));
    if (!adapters || !modes)
        return;
    modes->RemoveAllItems();
    IDirect3D9 *d3d = FWGetD3DObject();
    UIComboBoxItem *adapter = adapters->GetSelectedItem();
    if (!d3d || !adapter)
        return;
    const UINT ordinal = Untag(adapter->pData);
    const FWDeviceSettings settings = FWGetDeviceSettings();
    const UINT count = d3d->GetAdapterModeCount(ordinal, settings.AdapterFormat);
    int current = -1;
    for (UINT m = 0; m < count; ++m) {
        D3DDISPLAYMODE mode{};
        if (FAILED(d3d->EnumAdapterModes(ordinal, settings.AdapterFormat, m, &mode)))
            continue;
        const std::wstring text = std::to_wstring(mode.Width) + L" by " + std::to_wstring(mode.Height);
        if (modes->FindItem(text.c_str()) >= 0)
            continue; // the same size at another refresh rate
        if (FAILED(modes->AddItem(text.c_str(), Tag(m))))
            return;
        // Duplicates were skipped above, so the index kept here belongs to a row that was added
        // and can be selected by its tag.
        if (mode.Width == settings.pp.BackBufferWidth && mode.Height == settings.pp.BackBufferHeight)
            current = static_cast<int>(m);
    }
    if (current >= 0)
        modes->SetSelectedByData(Tag(static_cast<UINT>(current)));
}

void CD3DSettingsDlg::OnEvent(UINT event, int controlId, CUIControl *, void *userContext) {
    // Another adapter lists its own display modes.
    auto *self = static_cast<CD3DSettingsDlg *>(userContext);
    if (self && event == EVENT_COMBOBOX_SELECTION_CHANGED && controlId == kAdapterCombo)
        self->FillResolutions();
}

HRESULT CD3DSettingsDlg::OnCreateDevice(IDirect3DDevice9 *device) {
    if (!device)
        return E_INVALIDARG;
    m_pd3dDevice = device;
    m_Dialog.SetCallback(OnEvent, this);
    return S_OK;
}

HRESULT CD3DSettingsDlg::OnResetDevice() {
    // Creating a block overwrites the pointer, so the old block is released first.
    SAFE_RELEASE(m_pStateBlock);
    if (!m_pd3dDevice)
        return E_FAIL;
    return m_pd3dDevice->CreateStateBlock(D3DSBT_ALL, &m_pStateBlock);
}

void CD3DSettingsDlg::OnLostDevice() {
    // Direct3D 9 cannot reset a device while state blocks exist, so the block goes here and
    // OnResetDevice makes a new one.
    SAFE_RELEASE(m_pStateBlock);
}

void CD3DSettingsDlg::OnDestroyDevice() {
    SAFE_RELEASE(m_pStateBlock);
    m_pd3dDevice = nullptr;
}
