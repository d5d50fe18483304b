/*
 * Implements the D3D9 resource objects (buffers, textures, surfaces, vertex declarations, shaders,
 * state blocks and the swap chain) on top of OpenGL. Buffers, and textures that are not render
 * targets, keep a system-memory copy that callers lock; changes reach GL on unlock or, for managed
 * textures, when SendPending runs. Render targets have no such copy and lock through a staging
 * buffer read back from the GPU. Objects that own a device reference give it back as the last step
 * of their teardown, since that may free the device. Level surfaces and the swap chain forward
 * their reference counts to their parent.
 */
#include "device.h"
#include "shader_glue.h"

#include <algorithm>
#include <cstring>

namespace sc::d3d9 {

namespace {
// Shared body of the GetDevice methods. As COM requires, the returned pointer carries its own
// reference, which the caller must release.
HRESULT GiveDevice(Device *device, IDirect3DDevice9 **out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = device;
    device->AddRef();
    return D3D_OK;
}
} // namespace

// ---- Vertex and index buffers

BufferStore::BufferStore(Device *device, UINT length, DWORD usage, D3DPOOL pool)
    : device_(device), pool_(pool), usage_(usage), length_(length), data_(length) {
    // The reference keeps the device alive until the destructor, which still needs its GL context.
    device->AddRef();
    if (pool == D3DPOOL_DEFAULT)
        device->CountDefaultPool(1);
    // System-memory and scratch buffers get no GL object: buffer_ stays 0, and Unlock and the
    // destructor test that.
    if (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) {
        device->MakeCurrent();
        gl::GenBuffers(1, &buffer_);
        // Uploads go through the array target so that the vertex array's index binding stays put.
        gl::BindBuffer(GL_ARRAY_BUFFER, buffer_);
        // data_ starts out as zeros, so sending it here makes the GL buffer and the system copy
        // equal from the beginning. Later partial uploads depend on that.
        gl::BufferData(GL_ARRAY_BUFFER, length, data_.data(),
                       (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        GL_CHECK();
    }
}

BufferStore::~BufferStore() {
    // Deleting a GL name acts on the current context, so the device's own context has to be
    // current first.
    device_->MakeCurrent();
    if (buffer_) {
        // The device must drop its note of this name before GL frees it: GL may hand the same
        // number to the next buffer, which would then look already bound.
        device_->ForgetBuffer(buffer_);
        gl::DeleteBuffers(1, &buffer_);
    }
    if (pool_ == D3DPOOL_DEFAULT)
        device_->CountDefaultPool(-1);
    // Comes last because it may destroy the device, which the lines above still use.
    device_->Release();
}

// Hands out a pointer into the system copy and widens the range that the last Unlock will send.
// Locks may nest; they share one dirty range and one discard flag.
HRESULT BufferStore::Lock(UINT offset, UINT size, void **data, DWORD flags) {
    // Checking offset first keeps length_ - offset from wrapping around below zero. An offset
    // equal to length_ passes and gives an empty range.
    if (!data || offset > length_)
        return D3DERR_INVALIDCALL;
    // A size of 0 means everything from offset to the end, as in D3D9.
    if (size == 0)
        size = length_ - offset;
    // Written as a subtraction because offset + size could overflow a UINT and slip past the test.
    if (size > length_ - offset)
        return D3DERR_INVALIDCALL;
    *data = data_.data() + offset;
    // Only the outermost lock starts a new range; a nested one must keep what the earlier ones
    // recorded.
    if (locks_ == 0) {
        dirty_ = false;
        discard_ = false;
    }
    if (!(flags & D3DLOCK_READONLY)) {
        // The range is the hull of the writable locks. Locking bytes 0 to 16 and then 64 to 80
        // gives 0 to 80; the untouched bytes between are sent too, which is harmless because the
        // system copy holds their current values.
        dirtyBegin_ = dirty_ ? std::min(dirtyBegin_, offset) : offset;
        dirtyEnd_ = dirty_ ? std::max(dirtyEnd_, offset + size) : offset + size;
        dirty_ = true;
        if (flags & D3DLOCK_DISCARD)
            discard_ = true;
    }
    ++locks_;
    return D3D_OK;
}

HRESULT BufferStore::Unlock() {
    if (locks_ == 0)
        return D3DERR_INVALIDCALL;
    // Nothing is sent until the last nested lock ends, nor for a buffer without a GL object, nor
    // when the locks were all read-only.
    if (--locks_ > 0 || !buffer_ || !dirty_)
        return D3D_OK;
    dirty_ = false;
    device_->MakeCurrent();
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer_);
    // After a discarding lock the whole store is specified again, so GL can give the buffer fresh
    // memory instead of waiting for draws that still read the old one. The full system copy goes
    // along, so bytes outside the locked range keep their values.
    if (discard_)
        gl::BufferData(GL_ARRAY_BUFFER, length_, data_.data(),
                       (usage_ & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    else if (dirtyEnd_ > dirtyBegin_)
        gl::BufferSubData(GL_ARRAY_BUFFER, dirtyBegin_, dirtyEnd_ - dirtyBegin_, data_.data() + dirtyBegin_);
    GL_CHECK();
    return D3D_OK;
}

// The buffer keeps what GetDesc reports, while store_ does the locking, the uploads and the device
// reference.
VertexBuffer::VertexBuffer(Device *device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : fvf_(fvf), store_(device, length, usage, pool) {
    info_ = {device, pool, usage, 0};
}

VertexBuffer::~VertexBuffer() = default;

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9 **ppDevice) {
    return GiveDevice(info_.device, ppDevice);
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void **ppbData, DWORD flags) {
    return store_.Lock(offset, size, ppbData, flags);
}

HRESULT VertexBuffer::Unlock() {
    return store_.Unlock();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC *d) {
    if (!d)
        return D3DERR_INVALIDCALL;
    *d = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, info_.usage, info_.pool, store_.Length(), fvf_};
    return D3D_OK;
}

// Same division as for vertex buffers; the index format is kept only to be reported, since the
// store treats its contents as plain bytes.
IndexBuffer::IndexBuffer(Device *device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : format_(format), store_(device, length, usage, pool) {
    info_ = {device, pool, usage, 0};
}

IndexBuffer::~IndexBuffer() = default;

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9 **ppDevice) {
    return GiveDevice(info_.device, ppDevice);
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void **ppbData, DWORD flags) {
    return store_.Lock(offset, size, ppbData, flags);
}

HRESULT IndexBuffer::Unlock() {
    return store_.Unlock();
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC *d) {
    if (!d)
        return D3DERR_INVALIDCALL;
    *d = {format_, D3DRTYPE_INDEXBUFFER, info_.usage, info_.pool, store_.Length()};
    return D3D_OK;
}

// ---- Textures

Texture::Texture(Device *device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool)
    : width_(width), height_(height), levels_(levels), format_(format) {
    info_ = {device, pool, usage, 0};
    device->AddRef();
    if (pool == D3DPOOL_DEFAULT)
        device->CountDefaultPool(1);
    // Counts the levels down to 1 by 1. A 256 by 64 texture halves 8 times until both sides are at
    // most 1, so full is 9; the shorter side reaches 0 on the way, which does no harm to the
    // count.
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1)
        ++full;
    // Zero levels asks for the full chain, and a request for more than exist is cut down: 12
    // levels on a 256 by 64 texture become 9.
    levels_ = levels == 0 ? full : std::min(levels, full);
    surfaces_.assign(levels_, nullptr);
    locked_.assign(levels_, false);
    lockedReadOnly_.assign(levels_, false);
    lockedRect_.assign(levels_, RECT{});
    // Render-target textures are drawn by the GPU, so a system copy would go stale; they get none
    // and are locked through their level surfaces.
    if (!(usage & D3DUSAGE_RENDERTARGET))
        shadow_.resize(levels_); // each level's zeros are made when it is first used
    // Textures in system memory, in scratch or in an unsupported format never reach GL, but they
    // can still be locked and filled.
    onDevice_ = GlFormatOf(format).supported && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH;
    if (!onDevice_)
        return;
    if (HasShadow()) {
        // Most levels are written right after creation: their zeros are not sent before.
        pending_.assign(levels_, Pending{true, {}});
        anyPending_ = true;
    }
    // Managed textures put off creating their GL object until it is needed, so that the texels
    // written meanwhile can go up together with the storage.
    waits_ = HasShadow() && pool == D3DPOOL_MANAGED;
    if (!waits_)
        MakeGlTexture();
}

// Creates the GL texture and gives storage to each level. Called from the constructor for textures
// that do not wait, otherwise from SendPending.
void Texture::MakeGlTexture() {
    const GlFormat g = GlFormatOf(format_);
    Device *d = info_.device;
    d->MakeCurrent();
    gl::GenTextures(1, &texture_);
    d->BindForUpload(texture_);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL treats a texture as incomplete if a level inside its base-to-max range is missing. The
    // default maximum is far higher than most chains, so it is set to the last level that exists.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
    gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    // Alignment 1 tells GL that rows follow each other without padding. GL's default of 4 is put
    // back after the loop for code that relies on it.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (UINT l = 0; l < levels_; ++l) {
        // A level of a texture made at its first use goes with its storage, in one call (but where
        // level 0 makes the others: they follow it).
        const void *texels = nullptr;
        // Compressed texels are left out because they must first be decoded, which SendLevel does.
        // Levels skipped here get storage without contents and stay pending.
        if (waits_ && !g.dxt && !AutoMipmapped() && pending_[l].whole) {
            texels = Shadow(l).data();
            // Cleared so that SendLevel does not send the same texels a second time.
            pending_[l] = Pending{};
        }
        gl::TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLint>(g.internalFormat),
                       static_cast<GLsizei>(LevelWidth(l)), static_cast<GLsizei>(LevelHeight(l)), 0, g.format,
                       g.type, texels);
    }
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GL_CHECK();
}

// Brings the GL texture up to date with the system copy, creating it first if needed. Levels with
// nothing pending are skipped inside SendLevel.
void Texture::SendPending() {
    if (!onDevice_)
        return;
    // Must precede the loop: SendLevel binds texture_ and writes into storage that has to exist.
    if (!texture_)
        MakeGlTexture();
    anyPending_ = false;
    for (UINT l = 0; l < pending_.size(); ++l)
        SendLevel(l);
}

Texture::~Texture() {
    Device *d = info_.device;
    d->MakeCurrent();
    // Level surfaces belong to the texture and die with it. The device forgets each one first so
    // that it keeps no pointer to freed memory.
    for (Surface *s : surfaces_)
        if (s) {
            d->ForgetSurface(s);
            delete s;
        }
    if (texture_) {
        d->ForgetTexture(texture_);
        gl::DeleteTextures(1, &texture_);
    }
    if (info_.pool == D3DPOOL_DEFAULT)
        d->CountDefaultPool(-1);
    d->Release();
}

HRESULT Texture::GetDevice(IDirect3DDevice9 **ppDevice) {
    return GiveDevice(info_.device, ppDevice);
}

// Records that texels of a level changed in the system copy; a null rect means the whole level.
// Textures that do not wait are sent at once, the others at the next SendPending.
void Texture::Changed(UINT level, const RECT *rect) {
    if (!onDevice_ || level >= pending_.size())
        return;
    const bool mipmapped = level == 0 && AutoMipmapped();
    if (mipmapped)
        // Level 0 sent makes the others again: what they waited for would be overwritten.
        for (UINT l = 1; l < levels_; ++l)
            pending_[l] = Pending{};
    Pending &p = pending_[level];
    const UINT w = LevelWidth(level), h = LevelHeight(level);
    // A rectangle is kept only where it can be sent alone. Before the GL texture exists a whole
    // level is better, as MakeGlTexture can pass it along with the storage; compressed formats are
    // addressed in blocks, not texels.
    const bool whole = !rect || !texture_ || mipmapped || GlFormatOf(format_).dxt ||
                       IsCompressedFormat(format_) ||
                       (rect->left == 0 && rect->top == 0 && rect->right == static_cast<LONG>(w) &&
                        rect->bottom == static_cast<LONG>(h));
    if (!p.whole) {
        // A level already pending as a whole covers any rectangle, and a list that has reached its
        // limit collapses into a whole-level upload, which bounds both memory and GL calls.
        // Rectangles may overlap, since texels are read from the system copy only when sent.
        if (whole || p.rects.size() >= kMaxPendingRects) {
            p.whole = true;
            p.rects.clear();
        } else {
            p.rects.push_back(*rect);
        }
    }
    anyPending_ = true;
    if (!waits_)
        SendLevel(level);
}

// Sends what is pending for one level and clears it. texture_ must already exist with storage for
// this level.
void Texture::SendLevel(UINT level) {
    Pending &p = pending_[level];
    if (!p.whole && p.rects.empty())
        return;
    Device *d = info_.device;
    d->MakeCurrent();
    d->BindForUpload(texture_);
    const GlFormat g = GlFormatOf(format_);
    const UINT w = LevelWidth(level), h = LevelHeight(level);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL holds DXT formats here as plain BGRA, so the blocks are unpacked to four bytes per texel.
    // A 64 by 64 level takes 64 * 64 * 4 = 16384 bytes while it is sent.
    if (p.whole && g.dxt) {
        std::vector<uint32_t> bgra(static_cast<size_t>(w) * h);
        DecodeDxt(format_, Shadow(level).data(), w, h, bgra.data());
        gl::TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                          static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    } else if (p.whole) {
        gl::TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                          static_cast<GLsizei>(h), g.format, g.type, Shadow(level).data());
    } else {
        // Only the changed rectangles go: a font placing one glyph on a large page sends the
        // glyph, not the page.
        const UINT bpp = FormatBytesPerPixel(format_);
        const size_t pitch = FormatRowPitch(format_, w);
        const uint8_t *texels = Shadow(level).data();
        // The row length makes GL step by full rows of the level while it copies just the
        // rectangle. With 4 bytes per texel and a pitch of 1024, a rectangle at left 16, top 8
        // starts at byte 8 * 1024 + 16 * 4 = 8256. GL's step and pitch agree only while rows carry
        // no padding.
        gl::PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(w));
        for (const RECT &r : p.rects)
            gl::TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), r.left, r.top, r.right - r.left,
                              r.bottom - r.top, g.format, g.type,
                              texels + static_cast<size_t>(r.top) * pitch +
                                  static_cast<size_t>(r.left) * bpp);
        // Zero is GL's default, meaning rows as wide as the upload. Left set, it would skew later
        // uploads of other widths.
        gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Must wait until here, because p.rects is read by the loop above.
    p = Pending{};
    if (level == 0 && AutoMipmapped())
        gl::GenerateMipmap(GL_TEXTURE_2D);
    GL_CHECK();
}

void Texture::GenerateMipSubLevels() {
    if (!onDevice_ || levels_ < 2)
        return;
    // The lower levels are made from level 0 as it is now; what they waited for is replaced.
    for (UINT l = 1; l < pending_.size(); ++l)
        pending_[l] = Pending{};
    // Called for its effect, as the returned name is not used; the bind below reads texture_. The
    // lower levels were cleared first so that no stale texels are left to be sent over the
    // generated ones.
    GlTexture();
    info_.device->MakeCurrent();
    info_.device->BindForUpload(texture_);
    gl::GenerateMipmap(GL_TEXTURE_2D);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC *d) {
    if (!d || level >= levels_)
        return D3DERR_INVALIDCALL;
    *d = {format_, D3DRTYPE_SURFACE,  info_.usage,       info_.pool, D3DMULTISAMPLE_NONE,
          0,       LevelWidth(level), LevelHeight(level)};
    return D3D_OK;
}

// Level surfaces are made on first request and then reused, so asking twice for a level gives the
// same pointer.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9 **pp) {
    if (!pp || level >= levels_)
        return D3DERR_INVALIDCALL;
    if (!surfaces_[level])
        surfaces_[level] = new Surface(this, level);
    *pp = surfaces_[level];
    (*pp)->AddRef(); // forwarded to this texture
    return D3D_OK;
}

// Locks one level, which must not be locked already. With a system copy the pointer leads straight
// into it; nothing is read back from the GPU.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) {
    if (!locked || level >= levels_ || locked_[level])
        return D3DERR_INVALIDCALL;
    if (!HasShadow()) {
        // A render-target texture locks through its level surface.
        IDirect3DSurface9 *s = nullptr;
        GetSurfaceLevel(level, &s);
        HRESULT hr = s->LockRect(locked, rect, flags);
        // Dropping this reference does not end the lock: the surface stays in surfaces_, where
        // UnlockRect finds it again with its staging memory.
        s->Release();
        if (SUCCEEDED(hr))
            locked_[level] = true;
        return hr;
    }
    UINT pitch = FormatRowPitch(format_, LevelWidth(level));
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(LevelWidth(level)) ||
            rect->bottom > static_cast<LONG>(LevelHeight(level)) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        // Compressed data is stored in 4 by 4 blocks of 8 bytes for DXT1 and 16 for the others. In
        // DXT1 a rectangle at left 12, top 8 starts 2 block rows down and 3 * 8 = 24 bytes in;
        // corners inside a block round down to its start.
        if (IsCompressedFormat(format_))
            offset = static_cast<size_t>(rect->top / 4) * pitch +
                     (rect->left / 4) * (format_ == D3DFMT_DXT1 ? 8 : 16);
        else
            offset = static_cast<size_t>(rect->top) * pitch + rect->left * FormatBytesPerPixel(format_);
    }
    // The pitch is that of the full level even when a rectangle is locked, because the rows lie in
    // the full level's memory.
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = Shadow(level).data() + offset;
    // Kept for UnlockRect, which is not told the rectangle but has to report what changed.
    lockedRect_[level] =
        rect ? *rect
             : RECT{0, 0, static_cast<LONG>(LevelWidth(level)), static_cast<LONG>(LevelHeight(level))};
    locked_[level] = true;
    lockedReadOnly_[level] = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_ || !locked_[level])
        return D3DERR_INVALIDCALL;
    locked_[level] = false;
    if (!HasShadow()) {
        IDirect3DSurface9 *s = nullptr;
        GetSurfaceLevel(level, &s);
        HRESULT hr = s->UnlockRect();
        s->Release();
        return hr;
    }
    // A read-only lock changed nothing to send.
    if (!lockedReadOnly_[level])
        UploadLocked(level, lockedRect_[level]);
    return D3D_OK;
}

// Replaces a level's system copy without copying. The size must match exactly. On success the
// caller's vector ends up empty; on failure it is left as it was.
HRESULT Texture::FillLevel(UINT level, std::vector<uint8_t> &bytes) {
    if (level >= levels_ || locked_[level] || !HasShadow() || bytes.size() != ShadowSize(level))
        return D3DERR_INVALIDCALL;
    shadow_[level].swap(bytes);
    // After the swap bytes holds the level's former contents; clearing alone would keep that
    // memory allocated.
    bytes.clear();
    bytes.shrink_to_fit();
    UploadLevel(level);
    return D3D_OK;
}

// ---- Surfaces

Surface::Surface(Device *device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                 DWORD usage)
    : device_(device), kind_(kind), width_(width), height_(height), format_(format), pool_(pool),
      usage_(usage) {
    // The back buffer and automatic depth buffer belong to the device. A reference from them back
    // to it would form a cycle and keep it alive forever, so they take none and are not counted as
    // default-pool resources either.
    bool implicit = kind == Kind::BackBuffer || kind == Kind::AutoDepth;
    if (implicit)
        refs_ = 0; // owned by the device; callers' references are counted from zero
    else
        device->AddRef();
    if (pool == D3DPOOL_DEFAULT && !implicit)
        device->CountDefaultPool(1);
    device->MakeCurrent();
    GlFormat g = GlFormatOf(format);
    // Three kinds of storage: offscreen surfaces live in system memory alone, depth surfaces in a
    // renderbuffer, and the remaining kinds in a one-level texture.
    if (kind == Kind::Offscreen) {
        cpu_.assign(static_cast<size_t>(FormatRowPitch(format, width)) * FormatRowCount(format, height), 0);
    } else if (kind == Kind::DepthStencil || kind == Kind::AutoDepth) {
        gl::GenRenderbuffers(1, &renderbuffer_);
        gl::BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        gl::RenderbufferStorage(GL_RENDERBUFFER, g.internalFormat, static_cast<GLsizei>(width),
                                static_cast<GLsizei>(height));
    } else {
        gl::GenTextures(1, &texture_);
        device->BindForUpload(texture_);
        // With a single level, GL's default maximum would leave the texture incomplete under a
        // mipmapping filter.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
        gl::TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(g.internalFormat), static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height), 0, g.format, g.type, nullptr);
    }
    GL_CHECK();
}

// A level surface is a view: it owns no GL object and takes no reference on device or texture. Its
// size, format and pool are copied from the texture.
Surface::Surface(Texture *container, UINT level)
    : device_(container->device()), kind_(Kind::TextureLevel), container_(container), level_(level),
      width_(container->LevelWidth(level)), height_(container->LevelHeight(level)),
      format_(container->Format()), pool_(container->info_.pool), usage_(container->info_.usage) {
    refs_ = 0;
}

Surface::~Surface() {
    if (kind_ == Kind::TextureLevel)
        return;
    device_->MakeCurrent();
    if (texture_) {
        device_->ForgetTexture(texture_);
        gl::DeleteTextures(1, &texture_);
    }
    if (renderbuffer_)
        gl::DeleteRenderbuffers(1, &renderbuffer_);
}

// A level surface has no lifetime of its own, so its references keep the whole texture alive, and
// the returned count is the texture's.
ULONG Surface::AddRef() {
    if (container_) {
        ++refs_;
        return container_->AddRef();
    }
    return ++refs_;
}

ULONG Surface::Release() {
    if (container_) {
        // Counted down before the forwarded call, which may delete the texture and this surface
        // with it; no member may be touched after that.
        --refs_;
        return container_->Release();
    }
    // The result is held in a local because Destroy may delete this object before it is returned.
    ULONG r = --refs_;
    if (r == 0)
        Destroy();
    return r;
}

void Surface::Destroy() {
    if (kind_ == Kind::BackBuffer || kind_ == Kind::AutoDepth)
        return; // the device deletes its own buffers
    // The device pointer and the pool are copied to locals because members are gone after delete
    // this. The device is released last, as this may have been its final reference.
    Device *d = device_;
    d->ForgetSurface(this);
    bool countDefault = pool_ == D3DPOOL_DEFAULT;
    delete this;
    if (countDefault)
        d->CountDefaultPool(-1);
    d->Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice9 **ppDevice) {
    return GiveDevice(device_, ppDevice);
}

// A level surface passes the question to its texture; a standalone one knows only the device as
// its container.
HRESULT Surface::GetContainer(REFIID riid, void **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    if (container_)
        return container_->QueryInterface(riid, pp);
    if (IsEqualGUID(riid, IID_IDirect3DDevice9))
        return device_->QueryInterface(riid, pp);
    *pp = nullptr;
    return E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC *d) {
    if (!d)
        return D3DERR_INVALIDCALL;
    // Usage is completed from the kind, so a surface created without these flags still reports
    // what it is.
    DWORD usage = usage_;
    if (kind_ == Kind::BackBuffer || kind_ == Kind::RenderTarget)
        usage |= D3DUSAGE_RENDERTARGET;
    if (kind_ == Kind::DepthStencil || kind_ == Kind::AutoDepth)
        usage |= D3DUSAGE_DEPTHSTENCIL;
    *d = {format_, D3DRTYPE_SURFACE, usage, pool_, D3DMULTISAMPLE_NONE, 0, width_, height_};
    return D3D_OK;
}

GLuint Surface::GlTexture() const {
    return container_ ? container_->GlTexture() : texture_;
}

// Copies out the full surface from wherever its current texels are: its own memory, the texture's
// system copy, or the GPU. WritePixels is the mirror image and expects the same layout and size.
void Surface::ReadPixels(std::vector<uint8_t> &out) {
    size_t size = static_cast<size_t>(FormatRowPitch(format_, width_)) * FormatRowCount(format_, height_);
    out.resize(size);
    if (kind_ == Kind::Offscreen) {
        std::memcpy(out.data(), cpu_.data(), size);
    } else if (container_ && container_->HasShadow()) {
        std::memcpy(out.data(), container_->Shadow(level_).data(), size);
    } else {
        ReadRect({0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)}, out.data());
    }
}

void Surface::WritePixels(const uint8_t *data) {
    size_t size = static_cast<size_t>(FormatRowPitch(format_, width_)) * FormatRowCount(format_, height_);
    if (kind_ == Kind::Offscreen) {
        std::memcpy(cpu_.data(), data, size);
    } else if (container_ && container_->HasShadow()) {
        std::memcpy(container_->Shadow(level_).data(), data, size);
        // The system copy alone is not what gets drawn; the texture must be told that the level
        // changed.
        container_->UploadLevel(level_);
    } else {
        WriteRect({0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)}, data);
    }
}

void Surface::ReadRect(const RECT &r, uint8_t *out) {
    // Surfaces without a texture, such as depth buffers, return here and leave the output
    // untouched.
    if (!GlTexture())
        return;
    GlFormat g = GlFormatOf(format_);
    device_->ReadColor(GlTexture(), static_cast<GLint>(level_), r.left, r.top, r.right - r.left,
                       r.bottom - r.top, g.format, g.type, out);
}

// Writes a rectangle straight to the GPU texture. The data holds the rectangle's rows only, packed
// without padding, which is why no row length is set.
void Surface::WriteRect(const RECT &r, const uint8_t *data) {
    if (!GlTexture())
        return;
    GlFormat g = GlFormatOf(format_);
    device_->MakeCurrent();
    device_->BindForUpload(GlTexture());
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level_), r.left, r.top, r.right - r.left,
                      r.bottom - r.top, g.format, g.type, data);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GL_CHECK();
}

HRESULT Surface::LockRect(D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) {
    if (!locked || locked_)
        return D3DERR_INVALIDCALL;
    if (kind_ == Kind::DepthStencil || kind_ == Kind::AutoDepth)
        return D3DERR_INVALIDCALL;
    // The texture does the work and the checks, and both sides mark the lock, so a later unlock
    // through this surface passes the test in UnlockRect.
    if (container_ && container_->HasShadow()) {
        HRESULT hr = container_->LockRect(level_, locked, rect, flags);
        if (SUCCEEDED(hr))
            locked_ = true;
        return hr;
    }
    RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(width_) ||
        r.bottom > static_cast<LONG>(height_) || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    if (kind_ == Kind::Offscreen) {
        UINT pitch = FormatRowPitch(format_, width_);
        locked->Pitch = static_cast<INT>(pitch);
        locked->pBits =
            cpu_.data() + static_cast<size_t>(r.top) * pitch + r.left * FormatBytesPerPixel(format_);
    } else {
        // A GPU surface reads back only the locked rectangle, its rows packed tightly; a discarding
        // lock reads nothing since the caller overwrites it.
        UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
        // Here the pitch follows the locked width, not the surface. Locking 10 to 42 by 5 to 21
        // gives 32 by 16 texels: with 4 bytes each and no padding, a pitch of 128 and 2048 bytes.
        // A discarding lock is still written back in full, so the caller must fill the whole
        // rectangle.
        UINT pitch = FormatRowPitch(format_, w);
        staging_.resize(static_cast<size_t>(pitch) * h);
        if (!(flags & D3DLOCK_DISCARD))
            ReadRect(r, staging_.data());
        locked->Pitch = static_cast<INT>(pitch);
        locked->pBits = staging_.data();
    }
    locked_ = true;
    lockReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
    lockRect_ = r;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    if (container_ && container_->HasShadow())
        return container_->UnlockRect(level_);
    if (kind_ != Kind::Offscreen) {
        // Read-only locks skip the write, sparing an upload of unchanged texels.
        if (!lockReadOnly_)
            WriteRect(lockRect_, staging_.data());
        // Large stagings (whole-surface locks) are not kept between locks, but for the back
        // buffer, which is read back frame after frame (saved images).
        if (staging_.capacity() > 64 * 1024 && kind_ != Kind::BackBuffer) {
            // clear keeps the capacity, so shrink_to_fit is needed to give the memory back.
            // Exactly 65536 bytes is not over the limit and stays for the next lock.
            staging_.clear();
            staging_.shrink_to_fit();
        }
    }
    return D3D_OK;
}

// ---- Vertex declarations

bool FvfToElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9> &out, UINT *stride) {
    // Builds the element list in the fixed order in which FVF vertices are laid out; add places
    // each element at the running offset. Position, normal, diffuse and one 2D coordinate set land
    // at 0, 12, 24 and 28, with a stride of 36. On false the list may be partial and stride is not
    // written.
    out.clear();
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index, WORD size) {
        out.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = static_cast<WORD>(offset + size);
    };
    DWORD pos = fvf & D3DFVF_POSITION_MASK;
    switch (pos) {
    case 0:
        break;
    case D3DFVF_XYZ:
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        break;
    case D3DFVF_XYZRHW:
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
        break;
    case D3DFVF_XYZW:
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
        break;
    default: {
        if (pos < D3DFVF_XYZB1 || pos > D3DFVF_XYZB5)
            return false;
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        // The XYZB codes lie 2 apart, so XYZB3 gives 3 betas. If the last one holds indices, 2
        // floats of weights follow the position at offset 12 and the four index bytes come at 20.
        int betas = (pos - D3DFVF_XYZB1) / 2 + 1;
        bool lastIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        int weights = lastIndices ? betas - 1 : betas;
        if (weights > 0)
            add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0,
                static_cast<WORD>(4 * weights));
        if (lastIndices)
            add((fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4,
                D3DDECLUSAGE_BLENDINDICES, 0, 4);
        break;
    }
    }
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    int tex = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (tex > 8)
        return false;
    for (int i = 0; i < tex; ++i) {
        // Each set has two bits from bit 16 upward. The codes are not the float counts: 0 means
        // two floats, 3 means one, 1 means three and 2 means four.
        int code = (fvf >> (16 + 2 * i)) & 3;
        int n = code == D3DFVF_TEXTUREFORMAT1   ? 1
                : code == D3DFVF_TEXTUREFORMAT3 ? 3
                : code == D3DFVF_TEXTUREFORMAT4 ? 4
                                                : 2;
        add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + n - 1), D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i),
            static_cast<WORD>(4 * n));
    }
    if (stride)
        *stride = offset;
    return true;
}

// Turns D3D9 vertex elements into GL attribute descriptions. The elements come from the caller's
// array, ended by stream 0xFF, or from the FVF code when that array is null. Failure shows only in
// valid_, as the constructor itself always completes.
VertexDeclaration::VertexDeclaration(Device *device, const D3DVERTEXELEMENT9 *elements, DWORD fvf)
    : device_(device) {
    if (elements) {
        for (const D3DVERTEXELEMENT9 *e = elements; e->Stream != 0xFF && elements_.size() < MAXD3DDECLLENGTH;
             ++e)
            elements_.push_back(*e);
    } else if (!FvfToElements(fvf, elements_, &stride0_)) {
        valid_ = false;
    }
    for (const D3DVERTEXELEMENT9 &e : elements_) {
        // -1 marks an element without an attribute slot. It is skipped below before its type is
        // looked at, so it does not make the declaration invalid.
        int loc = -1;
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT:
            loc = e.UsageIndex == 0 ? kAttribPosition : -1;
            positionT_ = positionT_ || (e.Usage == D3DDECLUSAGE_POSITIONT && e.UsageIndex == 0);
            break;
        case D3DDECLUSAGE_NORMAL:
            loc = e.UsageIndex == 0 ? kAttribNormal : -1;
            break;
        case D3DDECLUSAGE_COLOR:
            loc = e.UsageIndex == 0 ? kAttribColor0 : e.UsageIndex == 1 ? kAttribColor1 : -1;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            loc = e.UsageIndex < 8 ? kAttribTexCoord0 + e.UsageIndex : -1;
            break;
        case D3DDECLUSAGE_PSIZE:
            loc = kAttribPSize;
            break;
        case D3DDECLUSAGE_BLENDWEIGHT:
            loc = kAttribBlendWeight;
            break;
        case D3DDECLUSAGE_BLENDINDICES:
            loc = kAttribBlendIndices;
            break;
        case D3DDECLUSAGE_TANGENT:
            loc = kAttribTangent;
            break;
        default:
            break;
        }
        // The first element to claim a slot wins; later ones for the same slot are ignored.
        if (loc < 0 || (mask_ >> loc) & 1)
            continue;
        AttribFormat a{e.Stream, e.Offset, loc, 4, GL_FLOAT, GL_FALSE};
        switch (e.Type) {
        case D3DDECLTYPE_FLOAT1:
            a.size = 1;
            break;
        case D3DDECLTYPE_FLOAT2:
            a.size = 2;
            break;
        case D3DDECLTYPE_FLOAT3:
            a.size = 3;
            break;
        case D3DDECLTYPE_FLOAT4:
            a.size = 4;
            break;
        case D3DDECLTYPE_D3DCOLOR:
            // D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA in place of a size makes
            // GL swap the channels, and GL accepts that only with normalized bytes.
            a = {e.Stream, e.Offset, loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
            break;
        case D3DDECLTYPE_UBYTE4:
            a = {e.Stream, e.Offset, loc, 4, GL_UNSIGNED_BYTE, GL_FALSE};
            break;
        case D3DDECLTYPE_UBYTE4N:
            a = {e.Stream, e.Offset, loc, 4, GL_UNSIGNED_BYTE, GL_TRUE};
            break;
        case D3DDECLTYPE_SHORT2:
            a = {e.Stream, e.Offset, loc, 2, GL_SHORT, GL_FALSE};
            break;
        case D3DDECLTYPE_SHORT4:
            a = {e.Stream, e.Offset, loc, 4, GL_SHORT, GL_FALSE};
            break;
        case D3DDECLTYPE_SHORT2N:
            a = {e.Stream, e.Offset, loc, 2, GL_SHORT, GL_TRUE};
            break;
        case D3DDECLTYPE_SHORT4N:
            a = {e.Stream, e.Offset, loc, 4, GL_SHORT, GL_TRUE};
            break;
        case D3DDECLTYPE_USHORT2N:
            a = {e.Stream, e.Offset, loc, 2, GL_UNSIGNED_SHORT, GL_TRUE};
            break;
        case D3DDECLTYPE_USHORT4N:
            a = {e.Stream, e.Offset, loc, 4, GL_UNSIGNED_SHORT, GL_TRUE};
            break;
        case D3DDECLTYPE_FLOAT16_2:
            a = {e.Stream, e.Offset, loc, 2, GL_HALF_FLOAT, GL_FALSE};
            break;
        case D3DDECLTYPE_FLOAT16_4:
            a = {e.Stream, e.Offset, loc, 4, GL_HALF_FLOAT, GL_FALSE};
            break;
        default:
            // An unknown type on a used slot makes the declaration invalid, yet the loop goes on
            // with the remaining elements.
            valid_ = false;
            continue;
        }
        // GL_BGRA is an enum value, not a component count, so it is recorded as 4.
        if (e.Usage == D3DDECLUSAGE_TEXCOORD)
            texSize_[e.UsageIndex] = a.size == GL_BGRA ? 4 : a.size;
        attribs_.push_back(a);
        mask_ |= 1u << loc;
    }
    if (device_)
        device_->AddRef();
}

VertexDeclaration::~VertexDeclaration() {
    if (device_)
        device_->Release();
}

HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9 **ppDevice) {
    return GiveDevice(device_, ppDevice);
}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNumElements) {
    if (!pNumElements)
        return D3DERR_INVALIDCALL;
    // One more than the stored elements, for the end marker. With a null pElement just the count
    // is returned; otherwise the array must have room for that many, since the incoming count is
    // not read.
    UINT n = static_cast<UINT>(elements_.size()) + 1;
    if (pElement) {
        std::copy(elements_.begin(), elements_.end(), pElement);
        pElement[n - 1] = D3DDECL_END();
    }
    *pNumElements = n;
    return D3D_OK;
}

// ---- Shaders

template <class Iface>
ShaderObject<Iface>::ShaderObject(Device *device, std::shared_ptr<shader::Program> program, GLuint glShader)
    : device_(device), program_(std::move(program)), shader_(glShader), id_(device->NextShaderId()),
      shapeId_(device->NextShaderId()) {
    device_->AddRef();
}

template <class Iface> GLuint ShaderObject<Iface>::ShapeShader() {
    // The shape shader is compiled at its first use. The flag is set before the attempt, so a
    // source that fails to compile is not tried again on later calls.
    if (!shapeTried_) {
        shapeTried_ = true;
        if (!program_->shapeSource.empty()) {
            device_->MakeCurrent();
            std::string log;
            shapeShader_ = CompileStage(GL_VERTEX_SHADER, program_->shapeSource, &log);
        }
    }
    return shapeShader_;
}

template <class Iface> ShaderObject<Iface>::~ShaderObject() {
    device_->MakeCurrent();
    gl::DeleteShader(shader_);
    if (shapeShader_)
        gl::DeleteShader(shapeShader_);
    device_->Release();
}

template <class Iface> HRESULT ShaderObject<Iface>::GetDevice(IDirect3DDevice9 **ppDevice) {
    return GiveDevice(device_, ppDevice);
}

template <class Iface> HRESULT ShaderObject<Iface>::GetFunction(void *pData, UINT *pSize) {
    if (!pSize)
        return D3DERR_INVALIDCALL;
    std::vector<DWORD> f = shader::MakeFunction(program_);
    UINT bytes = static_cast<UINT>(f.size() * sizeof(DWORD));
    if (pData) {
        // A null pData asks only for the size in bytes. When the caller's buffer is too small,
        // nothing is copied and *pSize keeps its value.
        if (*pSize < bytes)
            return D3DERR_MOREDATA;
        std::memcpy(pData, f.data(), bytes);
    }
    *pSize = bytes;
    return D3D_OK;
}

// The template's methods are defined in this source file, so both interfaces must be instantiated
// here for other files to link against them.
template class ShaderObject<IDirect3DVertexShader9>;
template class ShaderObject<IDirect3DPixelShader9>;

// ---- State blocks

void StateMask::All() {
    rs.set();
    tss.set();
    ss.set();
    world = view = projection = true;
    textureTransform.set();
    viewport = material = scissor = true;
    clipPlanes.set();
    // Lights are covered by a single flag here, not marked one by one.
    allLights = true;
    textures.set();
    streams.set();
    indices = declaration = vertexShader = pixelShader = true;
}

// The block holds its own device reference, and the mask says which states it covers. Capture and
// Apply hand the block to the device, which owns the live state.
StateBlock::StateBlock(Device *device, const StateMask &mask) : device_(device), mask_(mask) {
    device_->AddRef();
}

StateBlock::~StateBlock() {
    device_->Release();
}

HRESULT StateBlock::GetDevice(IDirect3DDevice9 **ppDevice) {
    return GiveDevice(device_, ppDevice);
}

HRESULT StateBlock::Capture() {
    device_->CaptureStateBlock(*this);
    return D3D_OK;
}

HRESULT StateBlock::Apply() {
    device_->ApplyStateBlock(*this);
    return D3D_OK;
}

// ---- The implicit swap chain

HRESULT SwapChain::QueryInterface(REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DSwapChain9)) {
        *object = this;
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
// The swap chain has no count of its own: holding it holds the device, so it stays valid as long
// as any reference to either remains.
ULONG SwapChain::AddRef() {
    return device_->AddRef();
}
ULONG SwapChain::Release() {
    return device_->Release();
}
// The flags argument is dropped, as the device's Present takes none.
HRESULT SwapChain::Present(const RECT *src, const RECT *dst, HWND window, const void *dirty, DWORD) {
    return device_->Present(src, dst, window, dirty);
}
HRESULT SwapChain::GetFrontBufferData(IDirect3DSurface9 *dest) {
    // The front buffer is answered from the back buffer surface, copied into dest by the device.
    return device_->GetRenderTargetData(device_->BackBufferSurface(), dest);
}
HRESULT SwapChain::GetBackBuffer(UINT i, D3DBACKBUFFER_TYPE type, IDirect3DSurface9 **pp) {
    // The leading 0 names the first swap chain; the calls below pass it for the same reason.
    return device_->GetBackBuffer(0, i, type, pp);
}
HRESULT SwapChain::GetRasterStatus(D3DRASTER_STATUS *s) {
    return device_->GetRasterStatus(0, s);
}
HRESULT SwapChain::GetDisplayMode(D3DDISPLAYMODE *m) {
    return device_->GetDisplayMode(0, m);
}
HRESULT SwapChain::GetDevice(IDirect3DDevice9 **pp) {
    return GiveDevice(device_, pp);
}
HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS *pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = device_->Params();
    return D3D_OK;
}

} // namespace sc::d3d9

// Entry point for code that knows only the D3D9 interface. The cast is unchecked, so the texture
// must have been created by this implementation. On success bytes comes back empty.
HRESULT sc::FillTextureLevel(IDirect3DTexture9 *texture, UINT level, std::vector<uint8_t> &bytes) {
    if (!texture)
        return D3DERR_INVALIDCALL;
    return static_cast<sc::d3d9::Texture *>(texture)->FillLevel(level, bytes);
}
