// A headless device with a render window and a current framework state, a resource manager and
// dialogs on it, an event log, and helpers to deliver messages and read pixels back.
#pragma once

#include "CUIDialog.h"
#include "CUIDialogResourceManager.h"
#include "CUIIMEEditBox.h"

#include "d3d9_testing/device_fixture.h"
#include "d3dx/d3dx9.h"
#include "framework/framework.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sc::uitest {

struct Event {
    UINT code;
    int id;
    CUIControl *control;
};

inline FrameworkState *&CurrentState() {
    static FrameworkState *state = nullptr;
    return state;
}
inline FrameworkState *LookupState() {
    return CurrentState();
}

// The dialog the render window hands its messages to (as the engine's mouse source does), and
// the key-down messages that reached the window itself.
inline CUIDialog *&RoutedDialog() {
    static CUIDialog *dialog = nullptr;
    return dialog;
}
inline int &WindowKeyDowns() {
    static int count = 0;
    return count;
}

inline LRESULT PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_KEYDOWN)
        ++WindowKeyDowns();
    if (CUIDialog *d = RoutedDialog()) {
        if (CUIIMEEditBox::StaticMsgProc(m, wp, lp))
            return 0;
        if (d->MsgProc(w, m, wp, lp))
            return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

// The graphics layer's device fixture on a real window, with the framework state of that window.
class UiTest : public sc::test::DeviceTest {
protected:
    static constexpr UINT kWidth = 256, kHeight = 192;

    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainWindowProc;
        wc.lpszClassName = L"UiTestWindow";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, L"UiTestWindow", L"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, nullptr, nullptr);
        state_ = std::make_unique<FrameworkState>();
        state_->FocusWindow = state_->DeviceWindowedWindow = window_;
        CurrentState() = state_.get();
        FWSetStateLookup(LookupState);

        deviceWindow_ = window_;
        width_ = kWidth;
        height_ = kHeight;
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        state_->Device = device_;
        events.clear();
        WindowKeyDowns() = 0;
    }

    void TearDown() override {
        RoutedDialog() = nullptr;
        for (auto &d : dialogs_) {
            manager_.UnregisterDialog(d.get());
        }
        dialogs_.clear();
        CUIDialog::ClearFocus();
        manager_.OnLostDevice();
        manager_.OnDestroyDevice();
        state_->Device = nullptr;
        DeviceTest::TearDown(); // fails when the toolkit leaked device objects
        CurrentState() = nullptr;
        FWSetStateLookup(nullptr);
        state_.reset();
        if (IsWindow(window_))
            DestroyWindow(window_);
    }

    // Device objects of the manager, as the engine creates them.
    void CreateDeviceObjects() {
        ASSERT_EQ(manager_.OnCreateDevice(device_), S_OK);
        ASSERT_EQ(manager_.OnResetDevice(), S_OK);
    }

    // A registered dialog with the built-in skin and default elements, event log installed.
    CUIDialog *NewDialog(int x = 0, int y = 0, int width = kWidth, int height = kHeight) {
        dialogs_.push_back(std::make_unique<CUIDialog>());
        CUIDialog *d = dialogs_.back().get();
        d->Init(&manager_);
        manager_.RegisterDialog(d);
        d->SetDefaultTexture();
        d->InitDefaultElements();
        d->SetCallback(&UiTest::OnEvent, this);
        d->SetLocation(x, y);
        d->SetSize(width, height);
        return d;
    }

    static void OnEvent(UINT code, int id, CUIControl *control, void *context) {
        static_cast<UiTest *>(context)->events.push_back({code, id, control});
    }
    int Count(UINT code) const {
        int n = 0;
        for (const Event &e : events)
            n += e.code == code;
        return n;
    }

    // Messages as the engine forwards them to one dialog (points in render-window pixels).
    bool Mouse(CUIDialog *d, UINT msg, int x, int y, WPARAM wParam = 0) {
        return d->MsgProc(window_, msg, wParam, MAKELPARAM(x, y));
    }
    bool Click(CUIDialog *d, int x, int y) {
        bool down = Mouse(d, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        bool up = Mouse(d, WM_LBUTTONUP, x, y);
        return down || up;
    }
    bool Key(CUIDialog *d, UINT vk, bool down = true) {
        return d->MsgProc(window_, down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
    }
    bool Char(CUIDialog *d, wchar_t c) { return d->MsgProc(window_, WM_CHAR, c, 0); }

    // Clears, renders the dialogs over `background`, and returns the frame.
    std::vector<D3DCOLOR> Frame(const std::vector<CUIDialog *> &dialogs, float elapsed = 10.0f,
                                D3DCOLOR background = 0xFF000000, const char *saveAs = nullptr) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        device_->BeginScene();
        for (CUIDialog *d : dialogs)
            EXPECT_EQ(d->OnRender(elapsed), S_OK);
        device_->EndScene();
        if (saveAs) {
            if (const char *dir = std::getenv("SC_UI_FRAMES")) {
                IDirect3DSurface9 *bb = nullptr;
                device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
                std::string path = std::string(dir) + "/" + saveAs + ".bmp";
                std::wstring wpath(path.begin(), path.end());
                D3DXSaveSurfaceToFileW(wpath.c_str(), D3DXIFF_BMP, bb, nullptr, nullptr);
                bb->Release();
            }
        }
        return BackBuffer();
    }

    static D3DCOLOR At(const std::vector<D3DCOLOR> &px, int x, int y) { return px[y * kWidth + x]; }

    // Bounding box of pixels differing from `background` inside the region.
    static Ink InkIn(const std::vector<D3DCOLOR> &px, RECT region, D3DCOLOR background = 0xFF000000) {
        Ink b;
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x) {
                if (px[y * kWidth + x] == background)
                    continue;
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
        return b;
    }

    HWND window_ = nullptr;
    std::unique_ptr<FrameworkState> state_;
    CUIDialogResourceManager manager_;
    std::vector<std::unique_ptr<CUIDialog>> dialogs_;
    std::vector<Event> events;
};

} // namespace sc::uitest
