// Spaces on plain host windows, without the control module: a control window whose focus
// handler makes it current (as the control's does), an owner that records the events, and the
// registry entry SetView would make.
#pragma once

#include "base/collections.h"
#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"
#include "space/SpaceOwner.h"
#include "win/host.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace spacetest {

// The frame in the space's back buffer, 0xRRGGBB per pixel, row by row (empty without one);
// its width in `width` when given.
inline std::vector<D3DCOLOR> BackBufferPixels(CSS_Space *space, UINT *width = nullptr) {
    std::vector<D3DCOLOR> pixels;
    IDirect3DSurface9 *bb = nullptr;
    // Without a device or a back buffer the result is empty and `width` is left untouched, so a
    // caller should check for pixels before using the width.
    if (!space->Render.Device || FAILED(space->Render.Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)))
        return pixels;
    D3DSURFACE_DESC d{};
    bb->GetDesc(&d);
    if (width)
        *width = d.Width;
    D3DLOCKED_RECT lr{};
    if (SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        // Pitch is in bytes and may exceed four times the width, so rows are stepped by Pitch / 4
        // pixels rather than by d.Width. The mask drops the top byte, which is not colour and
        // could make equal colours compare unequal.
        for (UINT y = 0; y < d.Height; ++y)
            for (UINT x = 0; x < d.Width; ++x)
                pixels.push_back(static_cast<const D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x] & 0xFFFFFF);
        bb->UnlockRect();
    }
    // GetBackBuffer added a reference; one left outstanding would make a later Reset of the device
    // fail.
    bb->Release();
    return pixels;
}

// Events are kept as text in the order they arrive, such as "down 12 30", so a test can compare
// whole sequences. The action's own text is dropped.
struct RecordingOwner : SpaceOwner {
    HWND window = nullptr;
    std::vector<std::string> events;
    HWND GetControlWindow() const override { return window; }
    void FireSpaceAction(const std::wstring &) override { events.push_back("SpaceAction"); }
    void FireOnMouseMove(short x, short y) override { Add("move", x, y); }
    void FireOnMouseUp(short x, short y) override { Add("up", x, y); }
    void FireOnMouseDown(short x, short y) override { Add("down", x, y); }
    void Add(const char *what, short x, short y) {
        events.push_back(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y));
    }
};

inline LRESULT ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS)
        CurrentControlWindow = window;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The space is given the address of `owner`, so a TestControl must stay in place and outlive its
// space.
struct TestControl {
    RecordingOwner owner;
    CSS_Space *space = nullptr;
    std::wstring message;
    int result = -1;
};

class SpaceFixture : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ControlWindowProc;
        wc.lpszClassName = L"SpaceTestControl";
        // The result is ignored because a class left registered by an earlier test in the same
        // process serves as well.
        RegisterClassW(&wc);
        sc::win::TakeMessageBoxes();
    }
    void TearDown() override {
        // Destroy erases its control from the list, so the front is a new one each time and the
        // loop ends.
        while (!controls.empty())
            Destroy(controls.front().get());
        FWSetCommandLine(nullptr);
        sc::win::TakeMessageBoxes();
    }

    // What SetView does: a space for a new control window, registered, current, set up.
    TestControl *Create(const std::wstring &script, int width = 160, int height = 120) {
        auto control = std::make_unique<TestControl>();
        control->owner.window = CreateWindowExW(0, L"SpaceTestControl", L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                                width, height, nullptr, nullptr, nullptr, nullptr);
        CurrentControlWindow = control->owner.window;
        control->space = new CSS_Space(&control->owner, nullptr);
        SpaceRegistry.Add(control->space);
        control->result =
            CSS_Space::InitSpace(control->space, control->owner.window, script, control->message);
        // The control is kept even when InitSpace fails, so a test can read `result` and `message`
        // and TearDown still cleans up.
        controls.push_back(std::move(control));
        return controls.back().get();
    }

    // What the control's release does.
    void Destroy(TestControl *control) {
        CurrentControlWindow = control->owner.window;
        for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i)
            if (SpaceRegistry[i] == control->space) {
                // The space goes while its own window is current and its owner still exists. The
                // loop stops at once, as RemoveAt shifts the later entries.
                delete control->space;
                SpaceRegistry.RemoveAt(i);
                break;
            }
        CurrentControlWindow =
            SpaceRegistry.GetSize() ? static_cast<CSS_Space *>(SpaceRegistry[0])->HostWindow() : nullptr;
        DestroyWindow(control->owner.window);
        for (auto it = controls.begin(); it != controls.end(); ++it)
            if (it->get() == control) {
                controls.erase(it);
                break;
            }
    }

    void MakeCurrent(TestControl *control) { CurrentControlWindow = control->owner.window; }

    // Held by pointer so that the addresses Create returns survive growth of the vector.
    std::vector<std::unique_ptr<TestControl>> controls;
};

} // namespace spacetest
