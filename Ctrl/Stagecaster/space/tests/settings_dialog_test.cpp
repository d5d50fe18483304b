// The framework's device settings dialog kept by the space: prepared on the space's resource
// manager with the device's listings, its state block following the device, and no effect on the
// space's own dialogs.
#include "SpaceFixture.h"

#include "space/FrameworkControl.h"
#include "space/SpaceDialog.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace spacetest {
namespace {

using SettingsDialogTest = SpaceFixture;

CUIComboBox *Combo(CSS_Space *space, int id) {
    return static_cast<CUIComboBox *>(space->SettingsDialog.GetDialog().GetControl(id, UI_CONTROL_COMBOBOX));
}

TEST_F(SettingsDialogTest, IsPreparedOnTheSpaceWithTheDeviceListingsAndLeftOutOfTheRing) {
    TestControl *c = Create(L"", 200, 150);
    CSS_Space *space = c->space;
    ASSERT_NE(space->LastDevice(), nullptr);
    CUIDialog &dialog = space->SettingsDialog.GetDialog();
    EXPECT_EQ(dialog.GetManager(), &space->DialogResourceManager);
    EXPECT_GE(dialog.GetTextureSlot(0), 0);        // the built-in skin
    EXPECT_GT(dialog.GetDefaultElementCount(), 0); // the default elements
    EXPECT_NE(dialog.m_pCallbackEvent, nullptr) << "hooked to its handler with the device";
    EXPECT_EQ(dialog.m_pCallbackEventUserContext, &space->SettingsDialog);
    // Never entered in the ring the space's dialogs cycle through.
    EXPECT_TRUE(space->DialogResourceManager.m_Dialogs.empty());

    // The reset made the controls again with what the device offers, the current size selected.
    EXPECT_EQ(dialog.GetControlCount(), 5);
    CUIComboBox *adapters = Combo(space, CD3DSettingsDlg::kAdapterCombo);
    CUIComboBox *modes = Combo(space, CD3DSettingsDlg::kResolutionCombo);
    ASSERT_NE(adapters, nullptr);
    ASSERT_NE(modes, nullptr);
    IDirect3D9 *d3d = FWGetD3DObject();
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(adapters->GetNumItems(), static_cast<int>(d3d->GetAdapterCount()));
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    ASSERT_NE(adapters->GetSelectedItem(), nullptr);
    EXPECT_EQ(std::wstring(adapters->GetSelectedItem()->strText),
              std::wstring(id.Description, id.Description + std::strlen(id.Description)));
    const UINT modeCount = d3d->GetAdapterModeCount(0, FWGetDeviceSettings().AdapterFormat);
    ASSERT_GT(modeCount, 0u);
    std::set<std::wstring> sizes;
    for (UINT m = 0; m < modeCount; ++m) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, FWGetDeviceSettings().AdapterFormat, m, &mode), D3D_OK);
        sizes.insert(std::to_wstring(mode.Width) + L" by " + std::to_wstring(mode.Height));
    }
    std::set<std::wstring> listed;
    for (int i = 0; i < modes->GetNumItems(); ++i)
        listed.insert(modes->GetItem(i)->strText);
    EXPECT_EQ(listed, sizes) << "each size once";
    EXPECT_EQ(static_cast<size_t>(modes->GetNumItems()), sizes.size());
    auto *windowed =
        static_cast<CUICheckBox *>(dialog.GetControl(CD3DSettingsDlg::kWindowedCheck, UI_CONTROL_CHECKBOX));
    ASSERT_NE(windowed, nullptr);
    EXPECT_EQ(windowed->GetChecked(), FWIsWindowed());

    // Preparing it again (each reset does) keeps one set of controls and one ring.
    DeviceLostCallback(nullptr);
    ASSERT_EQ(DeviceResetCallback(space->LastDevice(), nullptr, nullptr), S_OK);
    EXPECT_EQ(dialog.GetControlCount(), 5);
    EXPECT_EQ(Combo(space, CD3DSettingsDlg::kAdapterCombo)->GetNumItems(),
              static_cast<int>(d3d->GetAdapterCount()));
    EXPECT_TRUE(space->DialogResourceManager.m_Dialogs.empty());
}

TEST_F(SettingsDialogTest, ItsStateBlockFollowsTheDeviceAndNothingIsLeftOnIt) {
    TestControl *c = Create(L"");
    CSS_Space *space = c->space;
    ASSERT_NE(space->LastDevice(), nullptr);
    EXPECT_NE(space->SettingsDialog.GetStateBlock(), nullptr) << "made by the first reset";
    DeviceLostCallback(nullptr);
    EXPECT_EQ(space->SettingsDialog.GetStateBlock(), nullptr) << "released with the lost device";
    ASSERT_EQ(DeviceResetCallback(space->LastDevice(), nullptr, nullptr), S_OK);
    EXPECT_NE(space->SettingsDialog.GetStateBlock(), nullptr);

    // A real size change goes through the framework's lost and reset calls.
    MoveWindow(space->SceneWindow(), 0, 0, 200, 90, FALSE);
    EXPECT_NE(space->SettingsDialog.GetStateBlock(), nullptr);

    // The shutdown's lost call skips the unloaded space: the destroyed call releases the block
    // while the device still exists.
    struct Probe {
        static void Destroyed(void *context) {
            auto *released = static_cast<bool *>(context);
            DeviceDestroyedCallback(nullptr);
            CSS_Space *s = FindCurrentSpace();
            *released = s && !s->SettingsDialog.GetStateBlock();
        }
    };
    bool released = false;
    FWSetCallbackDeviceDestroyed(Probe::Destroyed, &released);
    IDirect3DDevice9 *device = space->LastDevice();
    device->AddRef();
    Destroy(c);
    EXPECT_TRUE(released);
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(SettingsDialogTest, AFailingSettingsDialogResetFailsTheDeviceReset) {
    TestControl *c = Create(L"");
    CSS_Space *space = c->space;
    ASSERT_NE(space->LastDevice(), nullptr);
    // The settings dialog is hooked to a second device that records a state block, where no
    // other state block can be made.
    D3DPRESENT_PARAMETERS pp = FWGetDeviceSettings().pp;
    pp.hDeviceWindow = space->SceneWindow();
    IDirect3DDevice9 *recording = nullptr;
    ASSERT_EQ(FWGetD3DObject()->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, space->SceneWindow(),
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &recording),
              D3D_OK);
    ASSERT_EQ(recording->BeginStateBlock(), D3D_OK);
    space->SettingsDialog.OnCreateDevice(recording);
    DeviceLostCallback(nullptr);
    ASSERT_TRUE(space->IsSuspended());

    EXPECT_EQ(space->OnResetDevice(space->LastDevice()), D3DERR_INVALIDCALL);
    EXPECT_TRUE(space->IsSuspended()) << "the reset ended at once";
    EXPECT_EQ(space->SettingsDialog.GetStateBlock(), nullptr);
    EXPECT_NE(space->DialogResourceManager.m_pStateBlock, nullptr) << "the manager's reset ran first";

    IDirect3DStateBlock9 *recorded = nullptr;
    ASSERT_EQ(recording->EndStateBlock(&recorded), D3D_OK);
    SAFE_RELEASE(recorded);
    space->SettingsDialog.OnCreateDevice(space->LastDevice());
    EXPECT_EQ(recording->Release(), 0u);
    EXPECT_EQ(space->OnResetDevice(space->LastDevice()), S_OK);
    EXPECT_FALSE(space->IsSuspended());
    EXPECT_NE(space->SettingsDialog.GetStateBlock(), nullptr);
}

// Two dialogs of two buttons each, side by side; the settings dialog's controls lie where the
// first dialog is not.
const wchar_t kTwoDialogs[] =
    L"<SpaceInfo><Resource StyleAlias='Default'>"
    L"<Dialog Id='1' XPosition='0' YPosition='100' XSize='100' YSize='60'>"
    L"<Ctrl Id='1' Style='Button' XPosition='5' YPosition='5' XSize='40' YSize='20'/>"
    L"<Ctrl Id='2' Style='Button' XPosition='50' YPosition='5' XSize='40' YSize='20'/></Dialog>"
    L"<Dialog Id='2' XPosition='110' YPosition='100' XSize='100' YSize='60'>"
    L"<Ctrl Id='1' Style='Button' XPosition='5' YPosition='5' XSize='40' YSize='20'/>"
    L"<Ctrl Id='2' Style='Button' XPosition='50' YPosition='5' XSize='40' YSize='20'/></Dialog>"
    L"</Resource></SpaceInfo>";

TEST_F(SettingsDialogTest, TheSpacesDialogsCycleFocusAndTakePressesAsWithoutIt) {
    TestControl *c = Create(kTwoDialogs, 320, 240);
    CSS_Space *space = c->space;
    ASSERT_EQ(space->Dialogs.GetSize(), 2);
    ASSERT_GT(space->SettingsDialog.GetDialog().GetControlCount(), 0);
    SetPlayFlag(*space, true);
    space->Play.TakeInput();
    auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        space->MouseEventSource(space->SceneWindow(), message, wParam, lParam, nullptr);
    };
    auto *first = static_cast<SpaceDialog *>(space->Dialogs[0]);
    auto *second = static_cast<SpaceDialog *>(space->Dialogs[1]);
    std::vector<CUIControl *> ring;
    for (SpaceDialog *d : {first, second})
        for (int i = 0; i < d->Dialog.GetControlCount(); ++i)
            ring.push_back(d->Dialog.GetControlByIndex(i));
    ASSERT_EQ(ring.size(), 4u);
    // Only the space's two dialogs form the ring, each leading to the other.
    EXPECT_EQ(first->Dialog.GetNextDialog(), &second->Dialog);
    EXPECT_EQ(second->Dialog.GetNextDialog(), &first->Dialog);

    // A press where only the settings dialog has a control takes nothing and focuses nothing.
    CUIDialog::ClearFocus();
    POINT onSettings{160, 20};
    ASSERT_NE(space->SettingsDialog.GetDialog().GetControlAtPoint(onSettings), nullptr);
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onSettings.x, onSettings.y));
    send(WM_LBUTTONUP, 0, MAKELPARAM(onSettings.x, onSettings.y));
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr);
    EXPECT_FALSE(first->KeyboardTarget);
    EXPECT_FALSE(second->KeyboardTarget);

    // A press on the first button focuses it and gives its dialog the keys. Tab moves on into
    // the second dialog; there the keys stay with the first dialog, which leaves another
    // dialog's focus alone. With nothing focused, Tab starts at the first dialog's first button.
    auto cycle = [&] {
        std::vector<CUIControl *> visited;
        send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 110));
        send(WM_LBUTTONUP, 0, MAKELPARAM(20, 110));
        visited.push_back(CUIDialog::GetFocusedControl());
        for (int i = 0; i < 3; ++i) {
            send(WM_KEYDOWN, VK_TAB, 0);
            visited.push_back(CUIDialog::GetFocusedControl());
        }
        CUIDialog::ClearFocus();
        send(WM_KEYDOWN, VK_TAB, 0);
        visited.push_back(CUIDialog::GetFocusedControl());
        return visited;
    };
    const std::vector<CUIControl *> expected{ring[0], ring[1], ring[2], ring[2], ring[0]};
    EXPECT_EQ(cycle(), expected);
    EXPECT_TRUE(first->KeyboardTarget);
    // The same walk with the settings dialog emptied of its controls.
    CUIDialog::ClearFocus();
    space->SettingsDialog.GetDialog().RemoveAllControls();
    EXPECT_EQ(cycle(), expected);
    CUIDialog::ClearFocus();
}

} // namespace
} // namespace spacetest
