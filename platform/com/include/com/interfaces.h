// Small helpers for holding interface pointers.
#pragma once

#include "base/unknown.h"

namespace sc::com {
// Releases an interface once and clears the pointer to it.
template <class T> void SafeRelease(T *&p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// QueryInterface into a pointer of the interface's own type.
template <class T> HRESULT Query(IUnknown *from, REFIID iid, T **out) {
    return from->QueryInterface(iid, reinterpret_cast<void **>(out));
}
} // namespace sc::com
