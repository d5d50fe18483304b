// What every D3DX object made for a device shares: its reference count, its IUnknown identity
// and the reference it holds on that device.
#pragma once

#include "d3dx/d3dx9.h"

#include <atomic>

template <class Interface> class DeviceChild : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }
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
    virtual ~DeviceChild() { device_->Release(); }

    IDirect3DDevice9 *const device_;

private:
    std::atomic<ULONG> refs_{1};
};
