// The device's vertex input: declarations (given or built from an FVF), streams and indices.

#include "device.h"

#include <memory>

namespace sc::d3d9 {

// Keeps the vertex input part of the device state: a declaration or an FVF code, where setting one
// clears the other, and the stream and index buffers. The setters write through Target() and,
// while recording, mark what they touched in the recording mask. The getters read state_ and add a
// reference for the caller. A draw gets its layout from CurrentDeclaration, which turns an FVF
// into a declaration cached by its code.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **pp) {
    if (!elements || !pp)
        return D3DERR_INVALIDCALL;
    auto *d = new VertexDeclaration(this, elements, 0);
    if (!d->Valid()) {
        d->Release();
        *pp = nullptr;
        return D3DERR_INVALIDCALL;
    }
    *pp = d;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9 *decl) {
    // The shortcut is not taken while recording, because a value equal to the current one must
    // still be marked in the mask.
    if (!recording_ && state_->declaration == decl && state_->fvf == 0)
        return D3D_OK;
    DeviceState &s = Target();
    s.declaration.Reset(decl);
    s.fvf = 0;
    if (auto *mask = RecordingMask())
        mask->declaration = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = state_->declaration.get();
    // With just an FVF set, the caller gets the declaration built from it; fvfDecls_ still owns
    // that object.
    if (!*pp && state_->fvf)
        *pp = FvfDeclaration(state_->fvf);
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

VertexDeclaration *Device::FvfDeclaration(DWORD fvf) {
    auto it = fvfDecls_.find(fvf);
    // An invalid declaration is cached as well, so a bad FVF gives null each time without being
    // built again.
    if (it == fvfDecls_.end()) {
        auto d = std::unique_ptr<VertexDeclaration>(new VertexDeclaration(nullptr, nullptr, fvf));
        it = fvfDecls_.emplace(fvf, std::move(d)).first;
    }
    return it->second->Valid() ? it->second.get() : nullptr;
}

HRESULT Device::SetFVF(DWORD fvf) {
    if (!recording_ && state_->fvf == fvf && !state_->declaration)
        return D3D_OK;
    DeviceState &s = Target();
    s.fvf = fvf;
    s.declaration.Reset(nullptr);
    if (auto *mask = RecordingMask())
        mask->declaration = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD *fvf) {
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = state_->fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT n, IDirect3DVertexBuffer9 *vb, UINT offset, UINT stride) {
    if (n >= 16)
        return D3DERR_INVALIDCALL;
    auto &st = Target().streams[n];
    st.buffer.Reset(vb);
    st.offset = offset;
    st.stride = stride;
    // There is no StateChanged here, unlike for a declaration: PrepareDraw reads buffer, offset
    // and stride afresh for each draw.
    if (auto *mask = RecordingMask())
        mask->streams.set(n);
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT n, IDirect3DVertexBuffer9 **pp, UINT *offset, UINT *stride) {
    if (n >= 16 || !pp || !offset || !stride)
        return D3DERR_INVALIDCALL;
    auto &st = state_->streams[n];
    *pp = st.buffer.get();
    if (*pp)
        (*pp)->AddRef();
    *offset = st.offset;
    *stride = st.stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9 *ib) {
    Target().indices.Reset(ib);
    if (auto *mask = RecordingMask())
        mask->indices = true;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = state_->indices.get();
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

// Null when neither a declaration nor a usable FVF is set; PrepareDraw then refuses the draw.
VertexDeclaration *Device::CurrentDeclaration() {
    if (state_->declaration)
        return static_cast<VertexDeclaration *>(state_->declaration.get());
    return state_->fvf ? FvfDeclaration(state_->fvf) : nullptr;
}

} // namespace sc::d3d9
