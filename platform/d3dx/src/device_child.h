// What every D3DX object made for a device shares: its reference count, its IUnknown identity
// and the reference it holds on that device.
#pragma once

#include "base/refcounted.h"
#include "d3dx/d3dx9.h"

template <class Interface> class DeviceChild : public sc::RefCountedUnknown<Interface> {
public:
    HRESULT GetDevice(IDirect3DDevice9 **pp) override {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = device_;
        device_->AddRef();
        return D3D_OK;
    }

protected:
    explicit DeviceChild(IDirect3DDevice9 *device) : device_(device) { device_->AddRef(); }
    // The device is released last, after the object's own resources.
    ~DeviceChild() override { device_->Release(); }

    IDirect3DDevice9 *const device_;
};
