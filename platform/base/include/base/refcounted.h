// Reference counting of the COM-style objects: one implementation for every layer.
#pragma once

#include "base/unknown.h"

#include <atomic>

namespace sc {

// The reference count of an object implementing Interface: it starts with the one reference its
// maker holds, and the last Release destroys the object (Destroy, which deletes by default).
template <class Interface> class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            Destroy();
        return left;
    }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;
    virtual ~RefCounted() = default;
    virtual void Destroy() { delete this; }

    std::atomic<ULONG> refs_{1};
};

// The same with the object's identity: QueryInterface answers IUnknown and every interface that
// Matches accepts with the object itself, adding a reference.
template <class Interface> class RefCountedUnknown : public RefCounted<Interface> {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || Matches(riid)) {
            *object = static_cast<Interface *>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

protected:
    virtual bool Matches(REFIID) { return false; }
};

} // namespace sc
