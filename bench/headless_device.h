// The headless device of the benches: a windowed device on a tag window of its own, X8R8G8B8, with
// or without a D24S8 depth buffer; Get() is null when no EGL display is available.
#pragma once

#include "d3d9/d3d9.h"

class HeadlessDevice {
public:
    HeadlessDevice(UINT width, UINT height, bool depth) {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d_)
            return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.hDeviceWindow = reinterpret_cast<HWND>(&tag_);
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
