// A device on a private headless context for programs without a test framework (benchmarks): a
// windowed X8R8G8B8 back buffer on a stand-in window of its own, with or without a D24S8 depth
// buffer; Get() is null when no EGL display is available.
#pragma once

#include "d3d9/d3d9.h"

namespace sc::test {

// A windowed X8R8G8B8 back buffer of the size in `window`, with a D24S8 depth and stencil buffer
// when `depth`.
inline D3DPRESENT_PARAMETERS WindowedParams(UINT width, UINT height, HWND window, bool depth = true) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.hDeviceWindow = window;
    return pp;
}

class HeadlessDevice {
public:
    HeadlessDevice(UINT width, UINT height, bool depth) {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d_)
            return;
        D3DPRESENT_PARAMETERS pp = WindowedParams(width, height, reinterpret_cast<HWND>(&tag_), depth);
        if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_)))
            device_ = nullptr;
    }
    ~HeadlessDevice() {
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
    }
    HeadlessDevice(const HeadlessDevice &) = delete;
    HeadlessDevice &operator=(const HeadlessDevice &) = delete;
    IDirect3DDevice9 *Get() const { return device_; }

private:
    int tag_ = 0;
    IDirect3D9 *d3d_ = nullptr;
    IDirect3DDevice9 *device_ = nullptr;
};

} // namespace sc::test
