// A device on a private headless GL context, with helpers to read pixels back.
#pragma once

#include "d3d9/d3d9.h"
#include "d3d9_testing/headless_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace sc::test {

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline DWORD F2D(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

inline int Channel(D3DCOLOR c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// True when every channel of a and b differs by at most tolerance.
inline bool Near(D3DCOLOR a, D3DCOLOR b, int tolerance) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance)
            return false;
    return true;
}

class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 64, kHeight = 64;

    // A windowed back buffer of the given size with a depth and stencil buffer, in the fixture's window.
    D3DPRESENT_PARAMETERS WindowedParams(UINT width, UINT height) {
        return sc::test::WindowedParams(width, height, Window());
    }

    void SetUp() override {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr) << "no EGL display";
        D3DPRESENT_PARAMETERS pp = WindowedParams(width_, height_);
        ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Window(),
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
    }

    void TearDown() override {
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u) << "a test leaked device objects";
        }
        if (d3d_)
            d3d_->Release();
    }

    HWND Window() { return deviceWindow_ ? deviceWindow_ : reinterpret_cast<HWND>(&windowTag_); }

    // The back buffer's size; a fixture of a larger picture sets it before SetUp.
    UINT width_ = kWidth, height_ = kHeight;
    // The device's window: a fixture whose device draws into a real window sets it before SetUp;
    // otherwise the device has a stand-in handle.
    HWND deviceWindow_ = nullptr;

    // Lets go of every object a draw left bound (textures, buffers, shaders, declaration), so that
    // the objects' owners can release them before the device is checked for leaks.
    void UnbindDeviceObjects() {
        for (DWORD stage = 0; stage < 8; ++stage)
            device_->SetTexture(stage, nullptr);
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetIndices(nullptr);
        device_->SetPixelShader(nullptr);
        device_->SetVertexShader(nullptr);
        device_->SetVertexDeclaration(nullptr);
    }

    // The back buffer's pixels (top row first), alpha forced opaque as the host sees them.
    std::vector<D3DCOLOR> BackBuffer() {
        IDirect3DSurface9 *bb = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
        return SurfacePixels(bb, true);
    }

    std::vector<D3DCOLOR> SurfacePixels(IDirect3DSurface9 *s, bool release) {
        D3DSURFACE_DESC d;
        s->GetDesc(&d);
        D3DLOCKED_RECT lr{};
        std::vector<D3DCOLOR> out(d.Width * d.Height);
        if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (UINT y = 0; y < d.Height; ++y) {
                for (UINT x = 0; x < d.Width; ++x) {
                    D3DCOLOR c = static_cast<const D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x];
                    out[y * d.Width + x] = d.Format == D3DFMT_X8R8G8B8 ? (c | 0xFF000000u) : c;
                }
            }
            s->UnlockRect();
        }
        if (release)
            s->Release();
        return out;
    }

    D3DCOLOR Pixel(int x, int y) { return BackBuffer()[y * kWidth + x]; }

    IDirect3DTexture9 *SolidTexture(D3DCOLOR color, UINT size = 4, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DTexture9 *t = nullptr;
        EXPECT_EQ(device_->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x)
                static_cast<D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x] = color;
        t->UnlockRect(0);
        return t;
    }

    // A square A8R8G8B8 render-target texture made the device's target; `backBuffer` gets the
    // target it replaced, to be set back. False (with a failure) when either cannot be had.
    bool DrawIntoTexture(UINT size, IDirect3DTexture9 *&rt, IDirect3DSurface9 *&surface,
                         IDirect3DSurface9 *&backBuffer) {
        rt = nullptr;
        surface = backBuffer = nullptr;
        EXPECT_EQ(device_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &rt, nullptr),
                  D3D_OK);
        if (!rt)
            return false;
        EXPECT_EQ(rt->GetSurfaceLevel(0, &surface), D3D_OK);
        EXPECT_EQ(device_->GetRenderTarget(0, &backBuffer), D3D_OK);
        if (!surface || !backBuffer)
            return false;
        EXPECT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
        return true;
    }

    // A quad covering the whole target in screen space.
    void DrawScreenQuad(D3DCOLOR color, float left = 0, float top = 0, float right = kWidth,
                        float bottom = kHeight, float z = 0.5f) {
        ScreenVertex v[4] = {{left - 0.5f, top - 0.5f, z, 1, color, 0, 0},
                             {right - 0.5f, top - 0.5f, z, 1, color, 1, 0},
                             {left - 0.5f, bottom - 0.5f, z, 1, color, 0, 1},
                             {right - 0.5f, bottom - 0.5f, z, 1, color, 1, 1}};
        device_->SetFVF(kScreenFvf);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }

    IDirect3D9 *d3d_ = nullptr;
    IDirect3DDevice9 *device_ = nullptr;
    int windowTag_ = 0;
};

} // namespace sc::test
