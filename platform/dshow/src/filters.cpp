// The pins' interface: a pin shares its filter's reference count.
#include "filters.h"

namespace sc::dshow::detail {

HRESULT Pin::QueryInterface(REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *object = static_cast<IPin *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
ULONG Pin::AddRef() {
    return owner_->AddRef();
}
ULONG Pin::Release() {
    return owner_->Release();
}

} // namespace sc::dshow::detail
