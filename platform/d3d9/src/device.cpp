/*
 * Runs the core of a Direct3D 9 device on top of OpenGL: start-up and teardown, default state,
 * targets, resource creation, surface copies, clears and presenting. Init must succeed before the
 * device is used; it settles the parameters, makes the GL objects, then creates, binds and clears
 * the implicit buffers. Setters mostly record into state_ and raise dirty flags, and GL is brought
 * up to date later, as ApplyTargets does for the framebuffer. Code that changes GL masks or the
 * scissor directly must raise those flags too. The lost_ flag ties the rest together: a size
 * mismatch in Present sets it, Clear then draws nothing, and a successful Reset ends it.
 */
#include "device.h"
#include "device_math.h"

#include "base/frame.h"
#include "shader_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sc::d3d9 {

namespace {

// Render states are DWORD slots, so a float state is stored as its bit pattern, not as a converted
// number: 1.0f becomes 0x3F800000, while a plain cast would store 1. The memcpy reads the bits
// without breaking the aliasing rules.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// One callback for the whole process, shared by all devices. While it is null, window sizes are
// unknown and the device falls back on sizes it already has.
sc::WindowSizeQuery g_windowSize = nullptr;

} // namespace

// True only when a callback is installed, the window is not null, the callback succeeds and both
// sizes are positive. A window reported as 0 x 0 therefore counts as no answer, and Present does
// not take it for a resize.
bool QueryWindowSize(HWND window, int *width, int *height) {
    return g_windowSize && window && g_windowSize(window, width, height) && *width > 0 && *height > 0;
}

// The cast is unchecked, so the pointer must be a device created by this layer.
Device *FromInterface(IDirect3DDevice9 *device) {
    return static_cast<Device *>(device);
}

// ---- Life cycle

Device::Device(Direct3D *d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior)
    : d3d_(d3d), adapter_(adapter), type_(type), focus_(focus), behavior_(behavior),
      state_(std::make_unique<DeviceState>()) {
    // The device holds a reference on its parent for its whole life; the destructor gives it back
    // as its last step.
    d3d_->AddRef();
}

// The order matters. The context has to be current before any GL object is deleted, and the state
// and the two target references go before the implicit surfaces they may point to.
Device::~Device() {
    MakeCurrent();
    WaitForQueuedBatch();
    delete recording_;
    state_.reset();
    renderTarget_.Reset(nullptr);
    depthStencil_.Reset(nullptr);
    delete backBuffer_;
    delete autoDepth_;
    for (auto &p : programs_)
        gl::DeleteProgram(p.second.program);
    for (auto &s : ffShaders_)
        gl::DeleteShader(s.second.shader);
    fvfDecls_.clear();
    // vao_ is the first GL object Init makes, so it stands for the whole group: when Init stopped
    // at an earlier check, there is nothing here to delete.
    if (vao_) {
        gl::DeleteVertexArrays(1, &vao_);
        gl::DeleteFramebuffers(1, &drawFbo_);
        gl::DeleteFramebuffers(1, &readFbo_);
        gl::DeleteTextures(1, &white_);
        gl::DeleteBuffers(1, &upBuffer_);
        gl::DeleteBuffers(1, &upIndexBuffer_);
        gl::DeleteSamplers(8, samplers_.data());
    }
    HWND window = params_.hDeviceWindow ? params_.hDeviceWindow : focus_;
    (void)window;
    d3d_->Release();
}

// Fills the gaps in the caller's parameters, checks them, and only then creates GL objects. The
// completed parameters go back through pp on success alone; after a failure the caller's struct is
// unchanged.
HRESULT Device::Init(D3DPRESENT_PARAMETERS *pp) {
    if (!context_.Create())
        return D3DERR_NOTAVAILABLE;
    params_ = *pp;
    HWND window = params_.hDeviceWindow ? params_.hDeviceWindow : focus_;
    // Each zero dimension is filled on its own: a request of 800 x 0 for a 1024 x 768 window gives
    // 800 x 768. Without a size callback the missing value comes from 640 x 480.
    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
        int w = 640, h = 480;
        QueryWindowSize(window, &w, &h);
        if (params_.BackBufferWidth == 0)
            params_.BackBufferWidth = static_cast<UINT>(w);
        if (params_.BackBufferHeight == 0)
            params_.BackBufferHeight = static_cast<UINT>(h);
    }
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN)
        params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params_.BackBufferCount == 0)
        params_.BackBufferCount = 1;
    if (!IsRenderTargetFormat(params_.BackBufferFormat) ||
        (params_.EnableAutoDepthStencil && !IsDepthFormat(params_.AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    if (!SurfaceFits(params_.BackBufferWidth, params_.BackBufferHeight))
        return D3DERR_OUTOFVIDEOMEMORY;

    // A core GL profile cannot draw or set attribute pointers without a bound vertex array object,
    // so one is bound up front.
    gl::GenVertexArrays(1, &vao_);
    gl::BindVertexArray(vao_);
    gl::GenFramebuffers(1, &drawFbo_);
    gl::GenFramebuffers(1, &readFbo_);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    gl::GenBuffers(1, &upBuffer_);
    gl::GenBuffers(1, &upIndexBuffer_);
    gl::GenSamplers(8, samplers_.data());
    // A sampler object bound to a unit overrides the filter and wrap settings of the texture bound
    // there, so Direct3D's per-stage sampler states can stay apart from the textures. The flags
    // start raised because the new objects still hold GL's defaults.
    for (GLuint u = 0; u < 8; ++u) {
        gl::BindSampler(u, samplers_[u]);
        samplerDirty_[u] = true;
    }
    const uint32_t white = 0xFFFFFFFF;
    gl::GenTextures(1, &white_);
    BindForUpload(white_);
    // The texture has a single level. Without this limit GL would expect a full mip chain under a
    // mipmapping filter and treat the texture as incomplete.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    gl::FrontFace(
        GL_CCW); // rows are stored top first, which turns Direct3D's clockwise into GL's counter-clockwise
    // Direct3D flat shading takes the colour of a triangle's first vertex; GL's default is the
    // last one.
    gl::ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Lets the vertex shader set the point size through gl_PointSize; otherwise GL uses one fixed
    // size for all points.
    gl::Enable(GL_PROGRAM_POINT_SIZE);
    // Goes with the top-first row order: the side GL calls lower is the top of the picture, so
    // sprite coordinates start at the top as Direct3D expects.
    gl::PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // These are the values a shader reads when the vertex data carries no such array: opaque white
    // for the first colour and all zeros for the second.
    gl::VertexAttrib4f(kAttribColor0, 1, 1, 1, 1);
    gl::VertexAttrib4f(kAttribColor1, 0, 0, 0, 0);
    GL_CHECK();
    // The three steps depend on each other. ResetState binds the surfaces just created and sets a
    // full-size viewport, and the clear needs both, since it works on the bound targets and stops
    // at the viewport's edges.
    HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr))
        return hr;
    ResetState();
    ClearNewBuffers();
    *pp = params_;
    return D3D_OK;
}

// Builds the surfaces from params_, which must be complete by now. The device owns them through
// plain pointers, so earlier ones must be deleted first. autoDepth_ is left as it was when no
// automatic depth buffer is asked for, so it has to be null beforehand.
HRESULT Device::CreateImplicitSurfaces() {
    backBuffer_ =
        new Surface(this, Surface::Kind::BackBuffer, params_.BackBufferWidth, params_.BackBufferHeight,
                    params_.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    if (params_.EnableAutoDepthStencil)
        autoDepth_ =
            new Surface(this, Surface::Kind::AutoDepth, params_.BackBufferWidth, params_.BackBufferHeight,
                        params_.AutoDepthStencilFormat, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
    targetsDirty_ = true;
    return D3D_OK;
}

// New back and depth buffers start black and at the far plane rather than undefined.
void Device::ClearNewBuffers() {
    // Depth and stencil are asked for only when there is an automatic depth buffer, because Clear
    // rejects those flags, and the whole call with them, when no depth surface is bound.
    Clear(0, nullptr, D3DCLEAR_TARGET | (autoDepth_ ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0), 0xFF000000,
          1.0f, 0);
}

// Returns everything to Direct3D's defaults, used by both Init and Reset. It reads params_ and the
// implicit surfaces, so it must run after those are in place. Assigning a fresh DeviceState first
// also drops what the old state was holding.
void Device::ResetState() {
    DeviceState &s = *state_;
    s = DeviceState{};
    auto &rs = s.rs;
    // Depth testing starts on only if the device has its own depth buffer, as Direct3D specifies.
    rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_B] = FloatBits(0.0f);
    rs[D3DRS_POINTSCALE_C] = FloatBits(0.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(256.0f);
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_MINTESSELLATIONLEVEL] = rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_W] = FloatBits(1.0f);
    // Stage 0 multiplies the texture colour by the current colour and takes alpha from the
    // texture; the disabled stage 1 ends the chain. Stage t reads texture coordinate set t, so set
    // 3 feeds stage 3 until the caller changes the index.
    for (int t = 0; t < 8; ++t) {
        auto &ts = s.tss[t];
        ts[D3DTSS_COLOROP] = t == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = t == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(t);
        ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        s.textureTransform[t] = IdentityMatrix();
    }
    for (auto &ss : s.ss) {
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    s.world = s.view = s.projection = IdentityMatrix();
    s.viewport = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    s.scissor = {0, 0, static_cast<LONG>(params_.BackBufferWidth),
                 static_cast<LONG>(params_.BackBufferHeight)};
    // Without an automatic depth buffer autoDepth_ is null, which leaves the device with no depth
    // surface.
    renderTarget_.Reset(backBuffer_);
    depthStencil_.Reset(autoDepth_);
    targetsDirty_ = true;
    // What GL was last told no longer matches the new state, so the remembered values are dropped
    // and must be sent again.
    for (auto &d : samplerDirty_)
        d = true;
    rasterKnown_ = false;
    StateChanged();
}

// ---- Basic queries

HRESULT Device::TestCooperativeLevel() {
    // A lost device is reported as ready for reset straight away; the "still lost, keep waiting"
    // answer is never given here. Present is the call that returns D3DERR_DEVICELOST.
    return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = d3d_;
    d3d_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9 *caps) {
    if (!caps)
        return D3DERR_INVALIDCALL;
    FillCaps(caps);
    // Set after FillCaps, so that these two describe this device whatever the common caps contain.
    caps->DeviceType = type_;
    caps->AdapterOrdinal = adapter_;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *mode) {
    if (iSwapChain != 0 || !mode)
        return D3DERR_INVALIDCALL;
    return d3d_->GetAdapterDisplayMode(adapter_, mode);
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *p) {
    if (!p)
        return D3DERR_INVALIDCALL;
    *p = {adapter_, type_, focus_, behavior_};
    return D3D_OK;
}

// There is one swap chain, a member of the device, so the pointer handed out cannot outlive the
// device.
HRESULT Device::GetSwapChain(UINT i, IDirect3DSwapChain9 **pp) {
    if (i != 0 || !pp)
        return D3DERR_INVALIDCALL;
    *pp = &swapChain_;
    swapChain_.AddRef();
    return D3D_OK;
}

HRESULT Device::GetRasterStatus(UINT, D3DRASTER_STATUS *s) {
    if (!s)
        return D3DERR_INVALIDCALL;
    *s = {TRUE, 0};
    return D3D_OK;
}

// ---- Reset, present, targets

HRESULT Device::Reset(D3DPRESENT_PARAMETERS *pp) {
    // Works in the order release, count, check, rebuild. A failure past the null check leaves the
    // device lost, with its state wiped and its targets unset but the old buffers still alive, so
    // the caller can release what it holds and call again.
    if (!pp)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    delete recording_;
    recording_ = nullptr;
    // Drop the device's own references so that only the caller's remain to be counted.
    *state_ = DeviceState{};
    renderTarget_.Reset(nullptr);
    depthStencil_.Reset(nullptr);
    // Direct3D refuses a reset while default-pool resources exist or the caller still holds an
    // implicit surface. The check also protects the deletes below, which would otherwise leave the
    // caller with dangling pointers.
    if (defaultPool_ > 0 || backBuffer_->OutsideRefs() > 0 || (autoDepth_ && autoDepth_->OutsideRefs() > 0)) {
        lost_ = true;
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS p = *pp;
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focus_;
    // Here a missing dimension falls back on the current back buffer instead of 640 x 480. With an
    // 800 x 600 buffer and a window now 1024 x 768, a request of 0 x 0 gives 1024 x 768, or 800 x
    // 600 when no size callback is installed.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        int w = static_cast<int>(params_.BackBufferWidth), h = static_cast<int>(params_.BackBufferHeight);
        QueryWindowSize(window, &w, &h);
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = static_cast<UINT>(w);
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = static_cast<UINT>(h);
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    if (!IsRenderTargetFormat(p.BackBufferFormat) ||
        (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat))) {
        lost_ = true;
        return D3DERR_INVALIDCALL;
    }
    if (!SurfaceFits(p.BackBufferWidth, p.BackBufferHeight)) {
        lost_ = true;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // The old buffers go only after every check has passed, because a repeated Reset still looks
    // at backBuffer_ to count references.
    delete backBuffer_;
    delete autoDepth_;
    // Nulling matters for autoDepth_: if the new parameters ask for no depth buffer, nothing
    // assigns it again, and ResetState would bind the deleted surface.
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
    params_ = p;
    CreateImplicitSurfaces();
    ResetState();
    // The loss ends first: a lost device clears nothing, and the new buffers start cleared.
    inScene_ = false;
    lost_ = false;
    ClearNewBuffers();
    *pp = params_;
    return D3D_OK;
}

// The rectangles and the dirty region are ignored; the whole back buffer is shown. The window is
// the override, else the device window, else the focus window. With an 800 x 600 buffer and a
// window now 1024 x 768 the device becomes lost, nothing is shown, and each later call returns
// D3DERR_DEVICELOST until Reset succeeds. If the size cannot be found out, presenting goes on.
HRESULT Device::Present(const RECT *, const RECT *, HWND override, const void *) {
    HWND window = override ? override : params_.hDeviceWindow ? params_.hDeviceWindow : focus_;
    if (!lost_) {
        int w = 0, h = 0;
        if (QueryWindowSize(window, &w, &h) && (static_cast<UINT>(w) != params_.BackBufferWidth ||
                                                static_cast<UINT>(h) != params_.BackBufferHeight))
            lost_ = true; // the window was resized: the caller resets with the new size
    }
    if (lost_)
        return D3DERR_DEVICELOST;
    return PresentTo(window);
}

// Does not look at lost_; that check belongs to Present.
HRESULT Device::PresentTo(HWND window) {
    MakeCurrent();
    UINT w = params_.BackBufferWidth, h = params_.BackBufferHeight;
    // The back buffer is read straight into the window's stored frame: no buffer of the device's
    // own (a frame's size) is kept, and a warm Present allocates nothing.
    struct Reading {
        // This struct lives on the stack, so the callback has to run before PresentFrameFilled
        // returns.
        Device *device;
        int w, h;
        bool opaque;
    } reading{this, static_cast<int>(w), static_cast<int>(h), params_.BackBufferFormat != D3DFMT_A8R8G8B8};
    // The lambda captures nothing and takes its data through context, so it can convert to a plain
    // function pointer.
    auto read = [](uint32_t *pixels, void *context) {
        const Reading &r = *static_cast<const Reading *>(context);
        // No vertical flip is needed: rows are stored top first, so GL's row 0 is already the top
        // of the picture.
        r.device->ReadColor(r.device->backBuffer_->GlTexture(), 0, 0, 0, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE,
                            pixels);
        // Only A8R8G8B8 has alpha worth keeping. For other formats it is forced to full, so
        // 0x00336699 becomes 0xFF336699.
        if (r.opaque)
            for (uint32_t *p = pixels, *end = pixels + static_cast<size_t>(r.w) * r.h; p != end; ++p)
                *p |= 0xFF000000u;
    };
    if (w == 0 || h == 0)
        read(nullptr, &reading); // nothing is presented; the reading's state is left as before
    else
        sc::PresentFrameFilled(window, reading.w, reading.h, read, &reading);
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9 **pp) {
    // Every index below BackBufferCount yields the same surface, since only one is ever created:
    // with a count of 2, buffers 0 and 1 are identical. The caller gets its own reference.
    if (!pp || iSwapChain != 0 || iBackBuffer >= params_.BackBufferCount)
        return D3DERR_INVALIDCALL;
    *pp = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

// Unit 15 lies outside units 0 to 7, which carry the device's samplers, so an upload leaves their
// bindings alone. It stays the active unit afterwards, so code binding to another unit must select
// that unit first.
void Device::BindForUpload(GLuint texture) {
    gl::ActiveTexture(GL_TEXTURE0 + 15);
    gl::BindTexture(GL_TEXTURE_2D, texture);
}

// Reads a rectangle of one texture level by attaching it to the device's own read framebuffer. The
// caller's buffer must hold w * h tightly packed pixels of the given format and type.
void Device::ReadColor(GLuint texture, GLint level, int x, int y, int w, int h, GLenum format, GLenum type,
                       void *out) {
    MakeCurrent();
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
    // GL pads rows to 4 bytes by default: a row of 5 three-byte pixels would take 16 bytes instead
    // of 15 and overrun a tightly sized buffer. The default is put back after the read.
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(x, y, w, h, format, type, out);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    // Detached so that the framebuffer does not keep the texture's storage alive after the texture
    // is deleted.
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    GL_CHECK();
}

// For a texture that is going away. GL may give the same name to a later texture, and a stale
// entry would make that one look already bound. The name may also be attached to the draw
// framebuffer, so the targets are applied again.
void Device::ForgetTexture(GLuint texture) {
    for (auto &b : boundTexture_)
        if (b == texture)
            b = 0;
    targetsDirty_ = true;
}

// As with textures, a later buffer can receive the same name, and an entry left here would wrongly
// match it.
void Device::ForgetBuffer(GLuint buffer) {
    // Deleting a buffer unbinds it from the vertex array's attributes.
    for (AttribPointer &a : attribPointers_)
        if (a.buffer == buffer)
            a = AttribPointer{};
}

// Does not check whether the surface is a current target; an extra pass through ApplyTargets only
// costs a few GL calls.
void Device::ForgetSurface(Surface *) {
    targetsDirty_ = true;
}

// Brings the draw framebuffer in line with renderTarget_ and depthStencil_. Setters only raise
// targetsDirty_, so several target changes in a row cost one update, and code that draws or clears
// must call this first.
void Device::ApplyTargets() {
    if (!targetsDirty_)
        return;
    targetsDirty_ = false;
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    Surface *rt = static_cast<Surface *>(renderTarget_.get());
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             rt ? rt->GlTexture() : 0, rt ? rt->GlLevel() : 0);
    Surface *ds = static_cast<Surface *>(depthStencil_.get());
    GLuint rb = ds ? ds->GlRenderbuffer() : 0;
    bool stencil = ds && GlFormatOf(ds->Format()).format == GL_DEPTH_STENCIL;
    // Empties the depth and the stencil point together. Going from a depth-stencil surface to a
    // depth-only one would otherwise leave the old stencil attached beside the new depth.
    gl::FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // A depth-only format must use the depth point alone, as it has no stencil part and would make
    // the framebuffer incomplete at the combined point.
    if (rb)
        gl::FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
                                    stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                    GL_RENDERBUFFER, rb);
    GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl::DrawBuffers(1, &buffer);
    GL_CHECK();
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9 *surface) {
    if (index > 0)
        return surface ? D3DERR_INVALIDCALL : D3D_OK; // one simultaneous target
    if (!surface)
        return D3DERR_INVALIDCALL; // target 0 cannot be unset
    Surface *s = static_cast<Surface *>(surface);
    if (!s->OnGpu() || s->GlTexture() == 0)
        return D3DERR_INVALIDCALL;
    renderTarget_.Reset(surface);
    targetsDirty_ = true;
    // As in Direct3D, a new target resets the viewport and scissor to its full size, so callers
    // must set their own viewport after the target, not before.
    D3DVIEWPORT9 vp{0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
    state_->viewport = vp;
    state_->scissor = {0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
    StateChanged();
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    // The output is already null at this point, so a failed call never leaves an old pointer with
    // the caller. On success the caller owns a reference and must release it.
    if (index > 0 || !renderTarget_)
        return D3DERR_NOTFOUND;
    *pp = renderTarget_.get();
    (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9 *surface) {
    // A depth surface is recognised by its GL renderbuffer. Null is accepted and removes the depth
    // buffer, after which Clear rejects the depth and stencil flags.
    if (surface && static_cast<Surface *>(surface)->GlRenderbuffer() == 0)
        return D3DERR_INVALIDCALL;
    depthStencil_.Reset(surface);
    targetsDirty_ = true;
    pipelineDirty_ = true; // the depth and stencil tests follow whether there is a depth buffer
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = depthStencil_.get();
    if (!*pp)
        return D3DERR_NOTFOUND;
    (*pp)->AddRef();
    return D3D_OK;
}

// ---- Resource creation

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9 **pp, HANDLE *) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (width == 0 || height == 0 || !SurfaceFits(width, height) || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    // Direct3D allows render targets only in the default pool.
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !IsRenderTargetFormat(format)))
        return D3DERR_INVALIDCALL;
    // Dynamic usage and the managed pool exclude each other in Direct3D; the vertex and index
    // buffer calls below apply the same rule.
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (IsCompressedFormat(format) && (usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto *t = new Texture(this, width, height, levels, usage, format, pool);
    *pp = t;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9 **pp, HANDLE *) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (length == 0 || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *pp = new VertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9 **pp, HANDLE *) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *pp = new IndexBuffer(this, length, usage, format, pool);
    return D3D_OK;
}

// The multisample type, its quality and the lockable flag are ignored: the surface is made the
// same way whatever they say. CreateDepthStencilSurface likewise ignores its multisample and
// discard arguments.
HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD,
                                   BOOL, IDirect3DSurface9 **pp, HANDLE *) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (width == 0 || height == 0 || !SurfaceFits(width, height) || !IsRenderTargetFormat(format))
        return D3DERR_INVALIDCALL;
    *pp = new Surface(this, Surface::Kind::RenderTarget, width, height, format, D3DPOOL_DEFAULT,
                      D3DUSAGE_RENDERTARGET);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                          DWORD, BOOL, IDirect3DSurface9 **pp, HANDLE *) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (width == 0 || height == 0 || !SurfaceFits(width, height) || !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    *pp = new Surface(this, Surface::Kind::DepthStencil, width, height, format, D3DPOOL_DEFAULT,
                      D3DUSAGE_DEPTHSTENCIL);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9 **pp, HANDLE *) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    // A row pitch of 0 marks a format whose rows cannot be measured, so no memory could be laid
    // out for it.
    if (width == 0 || height == 0 || !SurfaceFits(width, height) || pool == D3DPOOL_MANAGED ||
        FormatRowPitch(format, width) == 0)
        return D3DERR_INVALIDCALL;
    *pp = new Surface(this, Surface::Kind::Offscreen, width, height, format, pool, 0);
    return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9 *src, const RECT *srcRect, IDirect3DSurface9 *dst,
                              const POINT *dstPoint) {
    if (!src || !dst || srcRect || dstPoint)
        return srcRect || dstPoint ? StretchRect(src, srcRect, dst, nullptr, D3DTEXF_NONE)
                                   : D3DERR_INVALIDCALL;
    auto *s = static_cast<Surface *>(src);
    auto *d = static_cast<Surface *>(dst);
    // The copy moves raw bytes without scaling or conversion, so both size and format have to
    // match exactly.
    if (s->Width() != d->Width() || s->Height() != d->Height() || s->Format() != d->Format())
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    s->ReadPixels(pixels);
    d->WritePixels(pixels.data());
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9 *src, IDirect3DBaseTexture9 *dst) {
    if (!src || !dst)
        return D3DERR_INVALIDCALL;
    auto *s = static_cast<Texture *>(src);
    auto *d = static_cast<Texture *>(dst);
    // The pixels come from the source's copy in system memory, so a source without one cannot be
    // used.
    if (s->Format() != d->Format() || !s->HasShadow())
        return D3DERR_INVALIDCALL;
    // Copies only the levels both textures have, from the largest down: a source with 7 levels and
    // a destination with 1 updates just level 0.
    UINT levels = std::min(s->GetLevelCount(), d->GetLevelCount());
    for (UINT l = 0; l < levels; ++l) {
        if (s->LevelWidth(l) != d->LevelWidth(l) || s->LevelHeight(l) != d->LevelHeight(l))
            return D3DERR_INVALIDCALL;
        // GetSurfaceLevel hands out a reference, which is released once the level is written.
        IDirect3DSurface9 *ds = nullptr;
        d->GetSurfaceLevel(l, &ds);
        static_cast<Surface *>(ds)->WritePixels(s->Shadow(l).data());
        ds->Release();
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9 *rt, IDirect3DSurface9 *dst) {
    if (!rt || !dst)
        return D3DERR_INVALIDCALL;
    auto *s = static_cast<Surface *>(rt);
    auto *d = static_cast<Surface *>(dst);
    // Same condition as in UpdateSurface: the bytes read back are written unchanged.
    if (s->Width() != d->Width() || s->Height() != d->Height() || s->Format() != d->Format())
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    s->ReadPixels(pixels);
    d->WritePixels(pixels.data());
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9 *src, const RECT *srcRect, IDirect3DSurface9 *dst,
                            const RECT *dstRect, D3DTEXTUREFILTERTYPE filter) {
    auto *s = static_cast<Surface *>(src);
    auto *d = static_cast<Surface *>(dst);
    // Both surfaces need a GL texture, because the copy is a framebuffer blit; surfaces without
    // one, depth surfaces on renderbuffers among them, are refused.
    if (!s || !d || !s->GlTexture() || !d->GlTexture())
        return D3DERR_INVALIDCALL;
    RECT sr = srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
    RECT dr = dstRect ? *dstRect : RECT{0, 0, static_cast<LONG>(d->Width()), static_cast<LONG>(d->Height())};
    MakeCurrent();
    // A temporary framebuffer receives the copy, so the attachments of drawFbo_ stay as
    // ApplyTargets left them and only need binding again afterwards.
    GLuint fbo = 0;
    gl::GenFramebuffers(1, &fbo);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->GlTexture(),
                             s->GlLevel());
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->GlTexture(),
                             d->GlLevel());
    // The scissor clips blits as well, so one left on from drawing would cut the copy short.
    gl::Disable(GL_SCISSOR_TEST);
    // Only D3DTEXF_LINEAR smooths; every other filter value, D3DTEXF_NONE included, takes the
    // nearest pixel.
    gl::BlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                        GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    gl::DeleteFramebuffers(1, &fbo);
    // The blit wrote straight into the GL texture, so the texture that owns this surface is told
    // that all of it changed.
    if (d->Container())
        d->Container()->AddDirtyRect(nullptr);
    pipelineDirty_ = true; // scissor state was touched
    rasterKnown_ = false;
    GL_CHECK();
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) {
    auto *s = static_cast<Surface *>(surface);
    if (!s || !s->GlTexture())
        return D3DERR_INVALIDCALL;
    // Fills by borrowing Clear: the surface becomes the target for one call, then everything is
    // put back. These two references keep the real targets alive while they are swapped out.
    Ref<IDirect3DSurface9> old = renderTarget_;
    Ref<IDirect3DSurface9> oldDepth = depthStencil_;
    D3DVIEWPORT9 vp = state_->viewport;
    RECT sc = state_->scissor;
    renderTarget_.Reset(surface);
    depthStencil_.Reset(nullptr);
    targetsDirty_ = true;
    // Clear never goes beyond the viewport, so the viewport must span the whole surface or part of
    // the fill would be missing.
    state_->viewport = {0, 0, s->Width(), s->Height(), 0, 1};
    D3DRECT r{0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
    if (rect)
        r = {rect->left, rect->top, rect->right, rect->bottom};
    // Clear does nothing on a lost device, while a fill is meant to work there too, so the loss is
    // suspended for this one call.
    bool wasLost = lost_;
    lost_ = false;
    Clear(1, &r, D3DCLEAR_TARGET, color, 1.0f, 0);
    lost_ = wasLost;
    renderTarget_ = old;
    depthStencil_ = oldDepth;
    state_->viewport = vp;
    state_->scissor = sc;
    // The draw framebuffer still has the filled surface attached, so the restored targets have to
    // be applied again.
    targetsDirty_ = true;
    StateChanged();
    return D3D_OK;
}

// ---- Scenes and clearing

HRESULT Device::BeginScene() {
    // Scenes cannot be nested: a second BeginScene without an EndScene fails, and so does an
    // EndScene without a scene.
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    sc::NoteSceneBegun();
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    // Tested before the loss, so a wrong call is reported on a lost device too. The whole call
    // fails, including any colour clear asked for with it.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)
        return D3DERR_INVALIDCALL;
    // Success without drawing. This is why Reset ends the loss before it clears the new buffers.
    if (lost_)
        return D3D_OK;
    MakeCurrent();
    ApplyTargets();
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColorToFloats(color, c);
        gl::ClearColor(c[0], c[1], c[2], c[3]);
        // GL applies its write masks to clears, but Direct3D does not. A draw that had switched
        // off the red channel would otherwise leave red uncleared; depth and stencil are opened
        // below for the same reason.
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gl::ClearDepth(std::clamp(z, 0.0f, 1.0f));
        gl::DepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        gl::ClearStencil(static_cast<GLint>(stencil));
        gl::StencilMask(0xFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Direct3D limits a clear to the viewport, while a GL clear ignores the viewport and obeys
    // only the scissor, so the scissor does the limiting.
    const D3DVIEWPORT9 &vp = state_->viewport;
    RECT area{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
              static_cast<LONG>(vp.Y + vp.Height)};
    gl::Enable(GL_SCISSOR_TEST);
    auto clearRect = [&](RECT r) {
        // A viewport at (100, 50) of size 200 x 100 covers 100..300 by 50..150. A rectangle from
        // (0, 0) to (150, 100) meets it in 100..150 by 50..100, giving Scissor(100, 50, 50, 50). A
        // rectangle wholly outside is skipped.
        RECT i;
        if (!IntersectRect(&i, &r, &area))
            return;
        gl::Scissor(i.left, i.top, i.right - i.left, i.bottom - i.top);
        gl::Clear(bits);
    };
    // No rectangles means the whole viewport, not nothing.
    if (count == 0 || !rects)
        clearRect(area);
    else
        for (DWORD k = 0; k < count; ++k)
            clearRect({rects[k].x1, rects[k].y1, rects[k].x2, rects[k].y2});
    pipelineDirty_ = true; // masks and scissor are set again by the next draw
    rasterKnown_ = false;
    GL_CHECK();
    return D3D_OK;
}

} // namespace sc::d3d9

// ---- Free functions of the layer

void sc::SetWindowSizeQuery(sc::WindowSizeQuery query) {
    // Takes effect for every device at its next size check. Passing null removes the callback,
    // after which Present no longer notices a resized window.
    sc::d3d9::g_windowSize = query;
}

// A null device is ignored, and ProgramsLinked below answers 0 for one. A non-null pointer must be
// a device of this layer, as FromInterface does not check it.
void sc::LoseDevice(IDirect3DDevice9 *device) {
    if (device)
        sc::d3d9::FromInterface(device)->Lose();
}

uint64_t sc::ProgramsLinked(IDirect3DDevice9 *device) {
    return device ? sc::d3d9::FromInterface(device)->ProgramsLinked() : 0;
}
