#include "device.h"

#include "base/frame.h"
#include "shader_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sc::d3d9 {

namespace {

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}
float BitsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DMATRIX Multiply(const D3DMATRIX &a, const D3DMATRIX &b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Inverse transpose of the upper 3x3 (the normal transform), in a 4x4 with w untouched.
D3DMATRIX NormalMatrix(const D3DMATRIX &m) {
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    D3DMATRIX r = IdentityMatrix();
    if (std::fabs(det) < 1e-20f)
        return r;
    float k = 1.0f / det;
    // inverse = adj^T / det; its transpose = cofactors / det.
    r._11 = A * k, r._12 = B * k, r._13 = C * k;
    r._21 = D * k, r._22 = E * k, r._23 = F * k;
    r._31 = G * k, r._32 = H * k, r._33 = I * k;
    return r;
}

void ToFloats(const D3DCOLORVALUE &c, float *out) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

void ColorToFloats(D3DCOLOR c, float *out) {
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

GLenum GlBlend(DWORD b, bool source) {
    switch (b) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return source ? GL_ONE : GL_ZERO; // an unset factor acts as the defaults ONE / ZERO
    }
}

GLenum GlBlendOp(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum GlCompare(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum GlStencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLint GlAddress(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

GLenum GlPrimitive(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

sc::WindowSizeQuery g_windowSize = nullptr;

} // namespace

bool QueryWindowSize(HWND window, int *width, int *height) {
    return g_windowSize && window && g_windowSize(window, width, height) && *width > 0 && *height > 0;
}

Device *FromInterface(IDirect3DDevice9 *device) {
    return static_cast<Device *>(device);
}

// ---- Life cycle

Device::Device(Direct3D *d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior)
    : d3d_(d3d), adapter_(adapter), type_(type), focus_(focus), behavior_(behavior),
      state_(std::make_unique<DeviceState>()) {
    d3d_->AddRef();
}

Device::~Device() {
    MakeCurrent();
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

HRESULT Device::Init(D3DPRESENT_PARAMETERS *pp) {
    if (!context_.Create())
        return D3DERR_NOTAVAILABLE;
    params_ = *pp;
    HWND window = params_.hDeviceWindow ? params_.hDeviceWindow : focus_;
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

    gl::GenVertexArrays(1, &vao_);
    gl::BindVertexArray(vao_);
    gl::GenFramebuffers(1, &drawFbo_);
    gl::GenFramebuffers(1, &readFbo_);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    gl::GenBuffers(1, &upBuffer_);
    gl::GenBuffers(1, &upIndexBuffer_);
    gl::GenSamplers(8, samplers_.data());
    for (GLuint u = 0; u < 8; ++u) {
        gl::BindSampler(u, samplers_[u]);
        samplerDirty_[u] = true;
    }
    const uint32_t white = 0xFFFFFFFF;
    gl::GenTextures(1, &white_);
    BindForUpload(white_);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    gl::FrontFace(
        GL_CCW); // rows are stored top first, which turns Direct3D's clockwise into GL's counter-clockwise
    gl::ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl::Enable(GL_PROGRAM_POINT_SIZE);
    gl::PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    gl::VertexAttrib4f(kAttribColor0, 1, 1, 1, 1);
    gl::VertexAttrib4f(kAttribColor1, 0, 0, 0, 0);
    GL_CHECK();
    HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr))
        return hr;
    ResetState();
    ClearNewBuffers();
    *pp = params_;
    return D3D_OK;
}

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
    Clear(0, nullptr, D3DCLEAR_TARGET | (autoDepth_ ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0), 0xFF000000,
          1.0f, 0);
}

void Device::ResetState() {
    DeviceState &s = *state_;
    s = DeviceState{};
    auto &rs = s.rs;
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
    renderTarget_.Reset(backBuffer_);
    depthStencil_.Reset(autoDepth_);
    targetsDirty_ = true;
    for (auto &d : samplerDirty_)
        d = true;
    StateChanged();
}

// ---- Basic queries

HRESULT Device::TestCooperativeLevel() {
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
    if (!pp)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    delete recording_;
    recording_ = nullptr;
    // Drop the device's own references so that only the caller's remain to be counted.
    *state_ = DeviceState{};
    renderTarget_.Reset(nullptr);
    depthStencil_.Reset(nullptr);
    if (defaultPool_ > 0 || backBuffer_->OutsideRefs() > 0 || (autoDepth_ && autoDepth_->OutsideRefs() > 0)) {
        lost_ = true;
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS p = *pp;
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focus_;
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
    delete backBuffer_;
    delete autoDepth_;
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
    params_ = p;
    CreateImplicitSurfaces();
    ResetState();
    ClearNewBuffers();
    inScene_ = false;
    lost_ = false;
    *pp = params_;
    return D3D_OK;
}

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

HRESULT Device::PresentTo(HWND window) {
    MakeCurrent();
    UINT w = params_.BackBufferWidth, h = params_.BackBufferHeight;
    // One buffer for every frame: a warm Present allocates nothing.
    std::vector<uint32_t> &pixels = presentPixels_;
    pixels.resize(static_cast<size_t>(w) * h);
    ReadColor(backBuffer_->GlTexture(), 0, 0, 0, static_cast<int>(w), static_cast<int>(h), GL_BGRA,
              GL_UNSIGNED_BYTE, pixels.data());
    if (params_.BackBufferFormat != D3DFMT_A8R8G8B8)
        for (uint32_t &p : pixels)
            p |= 0xFF000000u;
    sc::PresentFrame(window, pixels.data(), static_cast<int>(w), static_cast<int>(h),
                     static_cast<int>(w * 4));
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9 **pp) {
    if (!pp || iSwapChain != 0 || iBackBuffer >= params_.BackBufferCount)
        return D3DERR_INVALIDCALL;
    *pp = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

void Device::BindForUpload(GLuint texture) {
    gl::ActiveTexture(GL_TEXTURE0 + 15);
    gl::BindTexture(GL_TEXTURE_2D, texture);
}

void Device::ReadColor(GLuint texture, GLint level, int x, int y, int w, int h, GLenum format, GLenum type,
                       void *out) {
    MakeCurrent();
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    gl::ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(x, y, w, h, format, type, out);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    GL_CHECK();
}

void Device::ForgetTexture(GLuint texture) {
    for (auto &b : boundTexture_)
        if (b == texture)
            b = 0;
    targetsDirty_ = true;
}

void Device::ForgetBuffer(GLuint) {}

void Device::ForgetSurface(Surface *) {
    targetsDirty_ = true;
}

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
    gl::FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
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
    if (index > 0 || !renderTarget_)
        return D3DERR_NOTFOUND;
    *pp = renderTarget_.get();
    (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9 *surface) {
    if (surface && static_cast<Surface *>(surface)->GlRenderbuffer() == 0)
        return D3DERR_INVALIDCALL;
    depthStencil_.Reset(surface);
    targetsDirty_ = true;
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
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !IsRenderTargetFormat(format)))
        return D3DERR_INVALIDCALL;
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

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD,
                                   BOOL, IDirect3DSurface9 **pp, HANDLE *) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (width == 0 || height == 0 || !IsRenderTargetFormat(format))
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
    if (width == 0 || height == 0 || !IsDepthFormat(format))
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
    if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED || FormatRowPitch(format, width) == 0)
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
    if (s->Format() != d->Format() || !s->HasShadow())
        return D3DERR_INVALIDCALL;
    UINT levels = std::min(s->GetLevelCount(), d->GetLevelCount());
    for (UINT l = 0; l < levels; ++l) {
        if (s->LevelWidth(l) != d->LevelWidth(l) || s->LevelHeight(l) != d->LevelHeight(l))
            return D3DERR_INVALIDCALL;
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
    if (!s || !d || !s->GlTexture() || !d->GlTexture())
        return D3DERR_INVALIDCALL;
    RECT sr = srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
    RECT dr = dstRect ? *dstRect : RECT{0, 0, static_cast<LONG>(d->Width()), static_cast<LONG>(d->Height())};
    MakeCurrent();
    GLuint fbo = 0;
    gl::GenFramebuffers(1, &fbo);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->GlTexture(),
                             s->GlLevel());
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->GlTexture(),
                             d->GlLevel());
    gl::Disable(GL_SCISSOR_TEST);
    gl::BlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                        GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    gl::DeleteFramebuffers(1, &fbo);
    if (d->Container())
        d->Container()->AddDirtyRect(nullptr);
    pipelineDirty_ = true; // scissor state was touched
    GL_CHECK();
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) {
    auto *s = static_cast<Surface *>(surface);
    if (!s || !s->GlTexture())
        return D3DERR_INVALIDCALL;
    Ref<IDirect3DSurface9> old = renderTarget_;
    Ref<IDirect3DSurface9> oldDepth = depthStencil_;
    D3DVIEWPORT9 vp = state_->viewport;
    RECT sc = state_->scissor;
    renderTarget_.Reset(surface);
    depthStencil_.Reset(nullptr);
    targetsDirty_ = true;
    state_->viewport = {0, 0, s->Width(), s->Height(), 0, 1};
    D3DRECT r{0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
    if (rect)
        r = {rect->left, rect->top, rect->right, rect->bottom};
    bool wasLost = lost_;
    lost_ = false;
    Clear(1, &r, D3DCLEAR_TARGET, color, 1.0f, 0);
    lost_ = wasLost;
    renderTarget_ = old;
    depthStencil_ = oldDepth;
    state_->viewport = vp;
    state_->scissor = sc;
    targetsDirty_ = true;
    StateChanged();
    return D3D_OK;
}

// ---- Scenes and clearing

HRESULT Device::BeginScene() {
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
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
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    MakeCurrent();
    ApplyTargets();
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColorToFloats(color, c);
        gl::ClearColor(c[0], c[1], c[2], c[3]);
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
    const D3DVIEWPORT9 &vp = state_->viewport;
    RECT area{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
              static_cast<LONG>(vp.Y + vp.Height)};
    gl::Enable(GL_SCISSOR_TEST);
    auto clearRect = [&](RECT r) {
        RECT i;
        if (!IntersectRect(&i, &r, &area))
            return;
        gl::Scissor(i.left, i.top, i.right - i.left, i.bottom - i.top);
        gl::Clear(bits);
    };
    if (count == 0 || !rects)
        clearRect(area);
    else
        for (DWORD k = 0; k < count; ++k)
            clearRect({rects[k].x1, rects[k].y1, rects[k].x2, rects[k].y2});
    pipelineDirty_ = true; // masks and scissor are set again by the next draw
    GL_CHECK();
    return D3D_OK;
}

// ---- Fixed-function state

DeviceState &Device::Target() {
    return recording_ ? recording_->state() : *state_;
}
StateMask *Device::RecordingMask() {
    return recording_ ? &recording_->mask() : nullptr;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX *m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    DeviceState &s = Target();
    StateMask *mask = RecordingMask();
    if (t == D3DTS_WORLD) {
        s.world = *m;
        if (mask)
            mask->world = true;
    } else if (t == D3DTS_VIEW) {
        s.view = *m;
        if (mask)
            mask->view = true;
    } else if (t == D3DTS_PROJECTION) {
        s.projection = *m;
        if (mask)
            mask->projection = true;
    } else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
        s.textureTransform[t - D3DTS_TEXTURE0] = *m;
        if (mask)
            mask->textureTransform.set(t - D3DTS_TEXTURE0);
    } else if (t > D3DTS_WORLD && t < D3DTS_WORLDMATRIX(256)) {
        return D3D_OK; // vertex blending matrices are not emulated
    } else {
        return D3DERR_INVALIDCALL;
    }
    if (!mask)
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX *m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    if (t == D3DTS_WORLD)
        *m = state_->world;
    else if (t == D3DTS_VIEW)
        *m = state_->view;
    else if (t == D3DTS_PROJECTION)
        *m = state_->projection;
    else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
        *m = state_->textureTransform[t - D3DTS_TEXTURE0];
    else if (t > D3DTS_WORLD && t < D3DTS_WORLDMATRIX(256))
        *m = IdentityMatrix();
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX *m) {
    D3DMATRIX cur;
    if (!m || FAILED(GetTransform(t, &cur)))
        return D3DERR_INVALIDCALL;
    D3DMATRIX r = Multiply(*m, cur);
    return SetTransform(t, &r);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9 *vp) {
    if (!vp || vp->Width == 0 || vp->Height == 0)
        return D3DERR_INVALIDCALL;
    Target().viewport = *vp;
    if (auto *mask = RecordingMask())
        mask->viewport = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9 *vp) {
    if (!vp)
        return D3DERR_INVALIDCALL;
    *vp = state_->viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9 *m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    Target().material = *m;
    if (auto *mask = RecordingMask())
        mask->material = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9 *m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = state_->material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9 *light) {
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    Target().lights[index].light = *light;
    if (auto *mask = RecordingMask())
        mask->lights[index] = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9 *light) {
    auto it = state_->lights.find(index);
    if (!light || it == state_->lights.end())
        return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    DeviceState &s = Target();
    auto it = s.lights.find(index);
    if (it == s.lights.end()) {
        // Enabling a light never set gives it Direct3D's default: a white directional light along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1, 1, 1, 0};
        slot.light.Direction = {0, 0, 1};
        it = s.lights.emplace(index, slot).first;
    }
    it->second.enabled = enable != FALSE;
    if (auto *mask = RecordingMask())
        mask->lights[index] = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL *enable) {
    auto it = state_->lights.find(index);
    if (!enable || it == state_->lights.end())
        return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 128 : FALSE; // Direct3D reports a non-zero value, not TRUE
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float *plane) {
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    for (int k = 0; k < 4; ++k)
        Target().clipPlanes[index][k] = plane[k];
    if (auto *mask = RecordingMask())
        mask->clipPlanes.set(index);
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float *plane) {
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    for (int k = 0; k < 4; ++k)
        plane[k] = state_->clipPlanes[index][k];
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= 256)
        return D3DERR_INVALIDCALL;
    Target().rs[state] = value;
    if (auto *mask = RecordingMask())
        mask->rs.set(state);
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD *value) {
    if (!value || state >= 256)
        return D3DERR_INVALIDCALL;
    *value = state_->rs[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9 *texture) {
    if (stage >= D3DVERTEXTEXTURESAMPLER0)
        stage = stage - D3DVERTEXTEXTURESAMPLER0 + 8;
    if (stage >= 16)
        return D3DERR_INVALIDCALL;
    Target().textures[stage].Reset(texture);
    if (auto *mask = RecordingMask())
        mask->textures.set(stage);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9 **pp) {
    if (stage >= D3DVERTEXTEXTURESAMPLER0)
        stage = stage - D3DVERTEXTEXTURESAMPLER0 + 8;
    if (!pp || stage >= 16)
        return D3DERR_INVALIDCALL;
    *pp = state_->textures[stage].get();
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= 8 || type >= 33)
        return D3DERR_INVALIDCALL;
    Target().tss[stage][type] = value;
    if (auto *mask = RecordingMask())
        mask->tss.set(stage * 33 + type);
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD *value) {
    if (!value || stage >= 8 || type >= 33)
        return D3DERR_INVALIDCALL;
    *value = state_->tss[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3DVERTEXTEXTURESAMPLER0)
        sampler = sampler - D3DVERTEXTEXTURESAMPLER0 + 8;
    if (sampler >= 16 || type >= 14)
        return D3DERR_INVALIDCALL;
    Target().ss[sampler][type] = value;
    if (auto *mask = RecordingMask())
        mask->ss.set(sampler * 14 + type);
    else if (sampler < 8)
        samplerDirty_[sampler] = true;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD *value) {
    if (sampler >= D3DVERTEXTEXTURESAMPLER0)
        sampler = sampler - D3DVERTEXTEXTURESAMPLER0 + 8;
    if (!value || sampler >= 16 || type >= 14)
        return D3DERR_INVALIDCALL;
    *value = state_->ss[sampler][type];
    return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD *passes) {
    if (passes)
        *passes = 1;
    // Every stage operation and argument the generator knows can be drawn in one pass.
    for (int t = 0; t < 8; ++t) {
        DWORD op = state_->tss[t][D3DTSS_COLOROP];
        if (op == D3DTOP_DISABLE)
            break;
        if (op < D3DTOP_DISABLE || op > D3DTOP_LERP)
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        DWORD aop = state_->tss[t][D3DTSS_ALPHAOP];
        if (aop < D3DTOP_DISABLE || aop > D3DTOP_LERP)
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
    }
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT *r) {
    if (!r)
        return D3DERR_INVALIDCALL;
    Target().scissor = *r;
    if (auto *mask = RecordingMask())
        mask->scissor = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT *r) {
    if (!r)
        return D3DERR_INVALIDCALL;
    *r = state_->scissor;
    return D3D_OK;
}

// ---- State blocks

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9 **pp) {
    if (!pp || recording_)
        return D3DERR_INVALIDCALL;
    StateMask mask;
    if (type == D3DSBT_ALL) {
        mask.All();
    } else if (type == D3DSBT_PIXELSTATE) {
        mask.rs.set();
        mask.tss.set();
        mask.ss.set();
        mask.pixelShader = true;
    } else if (type == D3DSBT_VERTEXSTATE) {
        mask.rs.set();
        mask.allLights = true;
        mask.vertexShader = true;
        mask.declaration = true;
        for (int t = 0; t < 8; ++t)
            mask.tss.set(t * 33 + D3DTSS_TEXCOORDINDEX), mask.tss.set(t * 33 + D3DTSS_TEXTURETRANSFORMFLAGS);
    } else {
        return D3DERR_INVALIDCALL;
    }
    auto *block = new StateBlock(this, mask);
    block->Capture();
    *pp = block;
    return D3D_OK;
}

HRESULT Device::BeginStateBlock() {
    if (recording_)
        return D3DERR_INVALIDCALL;
    recording_ = new StateBlock(this, StateMask{});
    recording_->state() = *state_;
    return D3D_OK;
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9 **pp) {
    if (!pp || !recording_)
        return D3DERR_INVALIDCALL;
    *pp = recording_;
    recording_ = nullptr;
    return D3D_OK;
}

void Device::CaptureStateBlock(StateBlock &block) {
    DeviceState &b = block.state();
    StateMask &m = block.mask();
    const DeviceState &s = *state_;
    for (size_t i = 0; i < 256; ++i)
        if (m.rs[i])
            b.rs[i] = s.rs[i];
    for (size_t i = 0; i < 8 * 33; ++i)
        if (m.tss[i])
            b.tss[i / 33][i % 33] = s.tss[i / 33][i % 33];
    for (size_t i = 0; i < 16 * 14; ++i)
        if (m.ss[i])
            b.ss[i / 14][i % 14] = s.ss[i / 14][i % 14];
    if (m.world)
        b.world = s.world;
    if (m.view)
        b.view = s.view;
    if (m.projection)
        b.projection = s.projection;
    for (int t = 0; t < 8; ++t)
        if (m.textureTransform[t])
            b.textureTransform[t] = s.textureTransform[t];
    if (m.viewport)
        b.viewport = s.viewport;
    if (m.material)
        b.material = s.material;
    if (m.scissor)
        b.scissor = s.scissor;
    for (int p = 0; p < 6; ++p)
        if (m.clipPlanes[p])
            b.clipPlanes[p] = s.clipPlanes[p];
    if (m.allLights) {
        b.lights = s.lights;
    } else {
        for (auto &l : m.lights) {
            auto it = s.lights.find(l.first);
            if (it != s.lights.end())
                b.lights[l.first] = it->second;
        }
    }
    for (int t = 0; t < 16; ++t) {
        if (m.textures[t])
            b.textures[t] = s.textures[t];
        if (m.streams[t])
            b.streams[t] = s.streams[t];
    }
    if (m.indices)
        b.indices = s.indices;
    if (m.declaration) {
        b.declaration = s.declaration;
        b.fvf = s.fvf;
    }
    if (m.vertexShader)
        b.vertexShader = s.vertexShader;
    if (m.pixelShader)
        b.pixelShader = s.pixelShader;
}

void Device::ApplyStateBlock(StateBlock &block) {
    DeviceState &b = block.state();
    StateMask &m = block.mask();
    for (size_t i = 0; i < 256; ++i)
        if (m.rs[i])
            SetRenderState(static_cast<D3DRENDERSTATETYPE>(i), b.rs[i]);
    for (size_t i = 0; i < 8 * 33; ++i)
        if (m.tss[i])
            SetTextureStageState(static_cast<DWORD>(i / 33), static_cast<D3DTEXTURESTAGESTATETYPE>(i % 33),
                                 b.tss[i / 33][i % 33]);
    for (size_t i = 0; i < 16 * 14; ++i)
        if (m.ss[i])
            SetSamplerState(
                static_cast<DWORD>(i / 14 < 8 ? i / 14
                                              : i / 14 - 8 + static_cast<size_t>(D3DVERTEXTEXTURESAMPLER0)),
                static_cast<D3DSAMPLERSTATETYPE>(i % 14), b.ss[i / 14][i % 14]);
    if (m.world)
        SetTransform(D3DTS_WORLD, &b.world);
    if (m.view)
        SetTransform(D3DTS_VIEW, &b.view);
    if (m.projection)
        SetTransform(D3DTS_PROJECTION, &b.projection);
    for (int t = 0; t < 8; ++t)
        if (m.textureTransform[t])
            SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + t), &b.textureTransform[t]);
    if (m.viewport)
        SetViewport(&b.viewport);
    if (m.material)
        SetMaterial(&b.material);
    if (m.scissor)
        SetScissorRect(&b.scissor);
    for (int p = 0; p < 6; ++p)
        if (m.clipPlanes[p])
            SetClipPlane(static_cast<DWORD>(p), b.clipPlanes[p].data());
    for (auto &l : b.lights) {
        if (!m.allLights && !m.lights.count(l.first))
            continue;
        SetLight(l.first, &l.second.light);
        LightEnable(l.first, l.second.enabled);
    }
    for (int t = 0; t < 16; ++t) {
        if (m.textures[t])
            SetTexture(static_cast<DWORD>(t < 8 ? t : t - 8 + D3DVERTEXTEXTURESAMPLER0), b.textures[t].get());
        if (m.streams[t])
            SetStreamSource(static_cast<UINT>(t), b.streams[t].buffer.get(), b.streams[t].offset,
                            b.streams[t].stride);
    }
    if (m.indices)
        SetIndices(b.indices.get());
    if (m.declaration) {
        if (b.declaration)
            SetVertexDeclaration(b.declaration.get());
        else
            SetFVF(b.fvf);
    }
    if (m.vertexShader)
        SetVertexShader(b.vertexShader.get());
    if (m.pixelShader)
        SetPixelShader(b.pixelShader.get());
}

// ---- Vertex input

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
    if (!*pp && state_->fvf)
        *pp = FvfDeclaration(state_->fvf);
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

VertexDeclaration *Device::FvfDeclaration(DWORD fvf) {
    auto it = fvfDecls_.find(fvf);
    if (it == fvfDecls_.end()) {
        auto d = std::unique_ptr<VertexDeclaration>(new VertexDeclaration(nullptr, nullptr, fvf));
        it = fvfDecls_.emplace(fvf, std::move(d)).first;
    }
    return it->second->Valid() ? it->second.get() : nullptr;
}

HRESULT Device::SetFVF(DWORD fvf) {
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

VertexDeclaration *Device::CurrentDeclaration() {
    if (state_->declaration)
        return static_cast<VertexDeclaration *>(state_->declaration.get());
    return state_->fvf ? FvfDeclaration(state_->fvf) : nullptr;
}

// ---- Shaders

GLuint CompileStage(GLenum stage, const std::string &source, std::string *log) {
    GLuint sh = gl::CreateShader(stage);
    const char *src = source.c_str();
    gl::ShaderSource(sh, 1, &src, nullptr);
    gl::CompileShader(sh);
    GLint ok = 0;
    gl::GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[4096] = {};
        gl::GetShaderInfoLog(sh, sizeof buf, nullptr, buf);
        if (log)
            *log = buf;
        gl::DeleteShader(sh);
        return 0;
    }
    return sh;
}

HRESULT Device::CreateVertexShader(const DWORD *function, IDirect3DVertexShader9 **pp) {
    if (!function || !pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    auto program = shader::FromFunction(function);
    if (!program || program->stage != shader::Stage::Vertex)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    std::string log;
    GLuint sh = CompileStage(GL_VERTEX_SHADER, program->source, &log);
    if (!sh) {
        std::fprintf(stderr, "d3d9: vertex shader: %s\n", log.c_str());
        return D3DERR_INVALIDCALL;
    }
    *pp = new VertexShader(this, program, sh);
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD *function, IDirect3DPixelShader9 **pp) {
    if (!function || !pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    auto program = shader::FromFunction(function);
    if (!program || program->stage != shader::Stage::Pixel)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    std::string log;
    GLuint sh = CompileStage(GL_FRAGMENT_SHADER, program->source, &log);
    if (!sh) {
        std::fprintf(stderr, "d3d9: pixel shader: %s\n", log.c_str());
        return D3DERR_INVALIDCALL;
    }
    *pp = new PixelShader(this, program, sh);
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9 *s) {
    Target().vertexShader.Reset(s);
    if (auto *mask = RecordingMask())
        mask->vertexShader = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = state_->vertexShader.get();
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9 *s) {
    Target().pixelShader.Reset(s);
    if (auto *mask = RecordingMask())
        mask->pixelShader = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = state_->pixelShader.get();
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<VertexShader *>(state_->vertexShader.get()))
        s->program().WriteFloatRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetVertexShaderConstantI(UINT start, const int *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<VertexShader *>(state_->vertexShader.get()))
        s->program().WriteIntRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<VertexShader *>(state_->vertexShader.get()))
        s->program().WriteBoolRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetPixelShaderConstantF(UINT start, const float *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<PixelShader *>(state_->pixelShader.get()))
        s->program().WriteFloatRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetPixelShaderConstantI(UINT start, const int *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<PixelShader *>(state_->pixelShader.get()))
        s->program().WriteIntRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<PixelShader *>(state_->pixelShader.get()))
        s->program().WriteBoolRegisters(start, data, count);
    return D3D_OK;
}

// ---- Drawing

GLuint Device::FFShader(GLenum stage, const std::string &key, std::string (*build)(const void *),
                        const void *state, uint64_t *id) {
    auto it = ffShaders_.find(key);
    if (it == ffShaders_.end()) {
        // The source is generated only for a key not seen before: state changes between draws
        // come back to the same few keys.
        const std::string source = build(state);
        std::string log;
        GLuint sh = CompileStage(stage, source, &log);
        if (!sh)
            std::fprintf(stderr, "d3d9: generated %s shader failed: %s\n%s\n",
                         stage == GL_VERTEX_SHADER ? "vertex" : "pixel", log.c_str(), source.c_str());
        it = ffShaders_.emplace(key, CompiledFF{sh, NextShaderId()}).first;
    }
    *id = it->second.id;
    return it->second.shader;
}

LinkedProgram *Device::SelectProgram(D3DPRIMITIVETYPE type) {
    bool points = type == D3DPT_POINTLIST;
    bool wasPoints = lastPrimitiveClass_ == D3DPT_POINTLIST;
    if (!pipelineDirty_ && currentProgram_ && points == wasPoints)
        return currentProgram_;
    lastPrimitiveClass_ = points ? D3DPT_POINTLIST : D3DPT_TRIANGLELIST;
    const DeviceState &s = *state_;
    auto *vs = static_cast<VertexShader *>(s.vertexShader.get());
    auto *ps = static_cast<PixelShader *>(s.pixelShader.get());
    VertexDeclaration *decl = CurrentDeclaration();
    bool flat = s.rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT && !vs && !ps;

    GLuint vsShader, psShader;
    uint64_t vsId, psId;
    if (vs) {
        const GLuint shape = points ? 0 : vs->ShapeShader();
        vsShader = shape ? shape : vs->GlShader();
        vsId = shape ? vs->ShapeId() : vs->Id();
    } else {
        FFVertexKey k;
        k.rhw = decl && decl->PositionT();
        k.normal = decl && decl->Has(kAttribNormal);
        k.color0 = decl && decl->Has(kAttribColor0);
        k.color1 = decl && decl->Has(kAttribColor1);
        k.psize = decl && decl->Has(kAttribPSize);
        k.lighting = s.rs[D3DRS_LIGHTING] && !k.rhw;
        k.specular = s.rs[D3DRS_SPECULARENABLE] != 0;
        k.flat = flat;
        k.pointScale = points && s.rs[D3DRS_POINTSCALEENABLE];
        k.points = points;
        int lights = 0;
        for (auto &l : s.lights)
            if (l.second.enabled && lights < 8)
                ++lights;
        k.lights = k.lighting ? lights : 0;
        for (int t = 0; t < 8; ++t) {
            DWORD src = s.tss[t][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            k.texSource[t] = src < 8 ? static_cast<int>(src) : -1;
            k.texSize[t] = decl ? decl->TexCoordSize(t) : 0;
        }
        std::string key = k.Encode();
        vsShader = FFShader(
            GL_VERTEX_SHADER, key,
            [](const void *key) { return BuildFFVertexShader(*static_cast<const FFVertexKey *>(key)); }, &k,
            &vsId);
    }
    if (ps) {
        psShader = ps->GlShader();
        psId = ps->Id();
        int samplers = 0;
        for (auto &c : ps->program().constants)
            if (c.kind == shader::ValueKind::Sampler)
                samplers = std::max(samplers, c.samplerIndex + c.elements);
        pixelSamplers_ = std::min(samplers, 8);
    } else {
        FFPixelKey k;
        for (int t = 0; t < 8; ++t) {
            const auto &ts = s.tss[t];
            if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                break;
            k.stage[t] = {ts[D3DTSS_COLOROP],   ts[D3DTSS_COLORARG0], ts[D3DTSS_COLORARG1],
                          ts[D3DTSS_COLORARG2], ts[D3DTSS_ALPHAOP],   ts[D3DTSS_ALPHAARG0],
                          ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], ts[D3DTSS_RESULTARG]};
            k.stages = t + 1;
        }
        k.specular = s.rs[D3DRS_SPECULARENABLE] != 0;
        k.flat = flat;
        k.pointSprite = points && s.rs[D3DRS_POINTSPRITEENABLE];
        DWORD alphaFunc = s.rs[D3DRS_ALPHAFUNC];
        k.alphaFunc = s.rs[D3DRS_ALPHATESTENABLE] && alphaFunc >= D3DCMP_NEVER && alphaFunc < D3DCMP_ALWAYS
                          ? static_cast<int>(alphaFunc)
                          : static_cast<int>(D3DCMP_ALWAYS);
        std::string key = k.Encode();
        psShader = FFShader(
            GL_FRAGMENT_SHADER, key,
            [](const void *key) { return BuildFFPixelShader(*static_cast<const FFPixelKey *>(key)); }, &k,
            &psId);
        pixelSamplers_ = k.stages;
    }
    pipelineDirty_ = false;
    auto &p = programs_[{vsId, psId}];
    if (!p.program) {
        ++programsLinked_;
        p.program = gl::CreateProgram();
        if (vsShader && psShader) {
            gl::AttachShader(p.program, vsShader);
            gl::AttachShader(p.program, psShader);
            for (int a = 0; a < kAttribCount; ++a)
                gl::BindAttribLocation(p.program, static_cast<GLuint>(a), AttribName(a));
            gl::BindFragDataLocation(p.program, 0, "sc_FragColor");
            gl::LinkProgram(p.program);
            GLint ok = 0;
            gl::GetProgramiv(p.program, GL_LINK_STATUS, &ok);
            p.ok = ok != 0;
            if (!p.ok) {
                char log[4096] = {};
                gl::GetProgramInfoLog(p.program, sizeof log, nullptr, log);
                std::fprintf(stderr, "d3d9: program link failed: %s\n", log);
            }
            gl::DetachShader(p.program, vsShader);
            gl::DetachShader(p.program, psShader);
        }
        if (p.ok) {
            GLuint g = p.program;
            auto L = [g](const char *n) { return gl::GetUniformLocation(g, n); };
            p.loc = {L("sc_WorldView"),    L("sc_WorldViewProj"), L("sc_NormalMatrix"),
                     L("sc_MatDiffuse"),   L("sc_MatAmbient"),    L("sc_MatSpecular"),
                     L("sc_MatEmissive"),  L("sc_MatPower"),      L("sc_GlobalAmbient"),
                     L("sc_ColorSource"),  L("sc_Normalize"),     L("sc_LocalViewer"),
                     L("sc_LightType"),    L("sc_LightDiffuse"),  L("sc_LightSpecular"),
                     L("sc_LightAmbient"), L("sc_LightPosition"), L("sc_LightDirection"),
                     L("sc_LightAtten"),   L("sc_LightSpot"),     L("sc_PointSize"),
                     L("sc_PointScale"),   L("sc_Viewport"),      L("sc_PointSizeDefault"),
                     L("sc_TFactor"),      L("sc_AlphaFunc"),     L("sc_AlphaRef")};
            gl::UseProgram(g);
            usedProgram_ = g;
            for (int t = 0; t < 8; ++t) {
                std::string n = "sc_Tex" + std::to_string(t);
                GLint loc = L(n.c_str());
                if (loc >= 0)
                    gl::Uniform1i(loc, t);
            }
            shader::Program *stages[2] = {vs ? &vs->program() : nullptr, ps ? &ps->program() : nullptr};
            for (int st = 0; st < 2; ++st) {
                p.userStage[st] = stages[st];
                if (!stages[st])
                    continue;
                for (auto &c : stages[st]->constants) {
                    GLint loc = L(c.name.c_str());
                    p.userLoc[st].push_back(loc);
                    if (c.kind == shader::ValueKind::Sampler && loc >= 0) {
                        std::vector<GLint> units(c.elements);
                        for (int e = 0; e < c.elements; ++e)
                            units[e] = c.samplerIndex + e;
                        gl::Uniform1iv(loc, c.elements, units.data());
                    }
                }
            }
        }
        GL_CHECK();
    }
    currentProgram_ = &p;
    return &p;
}

void Device::ComputeFFUniforms() {
    const DeviceState &s = *state_;
    FFUniforms &u = ff_;
    D3DMATRIX wv = Multiply(s.world, s.view);
    std::memcpy(u.worldView, &wv, 64);
    D3DMATRIX wvp = Multiply(wv, s.projection);
    std::memcpy(u.worldViewProj, &wvp, 64);
    D3DMATRIX nm = NormalMatrix(wv);
    std::memcpy(u.normalMatrix, &nm, 64);
    ToFloats(s.material.Diffuse, u.matDiffuse);
    ToFloats(s.material.Ambient, u.matAmbient);
    ToFloats(s.material.Specular, u.matSpecular);
    ToFloats(s.material.Emissive, u.matEmissive);
    u.matPower = s.material.Power;
    ColorToFloats(s.rs[D3DRS_AMBIENT], u.globalAmbient);
    bool cv = s.rs[D3DRS_COLORVERTEX] != 0;
    u.colorSource[0] = cv ? static_cast<int>(s.rs[D3DRS_DIFFUSEMATERIALSOURCE]) : 0;
    u.colorSource[1] = cv ? static_cast<int>(s.rs[D3DRS_AMBIENTMATERIALSOURCE]) : 0;
    u.colorSource[2] = cv ? static_cast<int>(s.rs[D3DRS_SPECULARMATERIALSOURCE]) : 0;
    u.colorSource[3] = cv ? static_cast<int>(s.rs[D3DRS_EMISSIVEMATERIALSOURCE]) : 0;
    u.normalize = s.rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    u.localViewer = s.rs[D3DRS_LOCALVIEWER] ? 1 : 0;
    int n = 0;
    std::memset(u.lightType, 0, sizeof u.lightType);
    for (auto &entry : s.lights) {
        if (!entry.second.enabled || n >= 8)
            continue;
        const D3DLIGHT9 &l = entry.second.light;
        u.lightType[n] = static_cast<int>(l.Type);
        ToFloats(l.Diffuse, u.lightDiffuse + 4 * n);
        ToFloats(l.Specular, u.lightSpecular + 4 * n);
        ToFloats(l.Ambient, u.lightAmbient + 4 * n);
        const D3DMATRIX &v = s.view;
        float *p = u.lightPosition + 4 * n;
        for (int j = 0; j < 3; ++j)
            p[j] = l.Position.x * v.m[0][j] + l.Position.y * v.m[1][j] + l.Position.z * v.m[2][j] + v.m[3][j];
        p[3] = 1.0f;
        float *d = u.lightDirection + 4 * n;
        for (int j = 0; j < 3; ++j)
            d[j] = l.Direction.x * v.m[0][j] + l.Direction.y * v.m[1][j] + l.Direction.z * v.m[2][j];
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float k = len > 0 ? 1.0f / len : 0.0f;
        if (l.Type == D3DLIGHT_DIRECTIONAL)
            k = -k; // toward the light
        d[0] *= k, d[1] *= k, d[2] *= k, d[3] = 0.0f;
        float *a = u.lightAtten + 4 * n;
        a[0] = l.Attenuation0, a[1] = l.Attenuation1, a[2] = l.Attenuation2;
        a[3] = l.Range > 0 ? l.Range : 3.4e38f;
        float *sp = u.lightSpot + 4 * n;
        sp[0] = std::cos(l.Theta * 0.5f), sp[1] = std::cos(l.Phi * 0.5f), sp[2] = l.Falloff, sp[3] = 0.0f;
        ++n;
    }
    u.pointSize[0] = BitsFloat(s.rs[D3DRS_POINTSIZE]);
    u.pointSize[1] = BitsFloat(s.rs[D3DRS_POINTSIZE_MIN]);
    u.pointSize[2] = BitsFloat(s.rs[D3DRS_POINTSIZE_MAX]);
    u.pointSize[3] = 0.0f;
    u.pointScale[0] = BitsFloat(s.rs[D3DRS_POINTSCALE_A]);
    u.pointScale[1] = BitsFloat(s.rs[D3DRS_POINTSCALE_B]);
    u.pointScale[2] = BitsFloat(s.rs[D3DRS_POINTSCALE_C]);
    u.pointScale[3] = static_cast<float>(s.viewport.Height);
    u.viewport[0] = static_cast<float>(s.viewport.X);
    u.viewport[1] = static_cast<float>(s.viewport.Y);
    u.viewport[2] = static_cast<float>(s.viewport.Width);
    u.viewport[3] = static_cast<float>(s.viewport.Height);
    u.pointSizeDefault = u.pointSize[0];
    ColorToFloats(s.rs[D3DRS_TEXTUREFACTOR], u.textureFactor);
    u.alphaFunc = s.rs[D3DRS_ALPHATESTENABLE] ? static_cast<int>(s.rs[D3DRS_ALPHAFUNC])
                                              : static_cast<int>(D3DCMP_ALWAYS);
    u.alphaRef = static_cast<float>(s.rs[D3DRS_ALPHAREF] & 0xFF);
    ffComputed_ = ffGeneration_;
}

void Device::UploadFFUniforms(LinkedProgram &p) {
    const FFUniforms &u = ff_;
    const auto &L = p.loc;
    if (L.worldView >= 0)
        gl::UniformMatrix4fv(L.worldView, 1, GL_TRUE, u.worldView);
    if (L.worldViewProj >= 0)
        gl::UniformMatrix4fv(L.worldViewProj, 1, GL_TRUE, u.worldViewProj);
    if (L.normalMatrix >= 0)
        gl::UniformMatrix4fv(L.normalMatrix, 1, GL_TRUE, u.normalMatrix);
    auto v4 = [](GLint loc, const float *v, int count = 1) {
        if (loc >= 0)
            gl::Uniform4fv(loc, count, v);
    };
    v4(L.matDiffuse, u.matDiffuse);
    v4(L.matAmbient, u.matAmbient);
    v4(L.matSpecular, u.matSpecular);
    v4(L.matEmissive, u.matEmissive);
    if (L.matPower >= 0)
        gl::Uniform1f(L.matPower, u.matPower);
    v4(L.globalAmbient, u.globalAmbient);
    if (L.colorSource >= 0)
        gl::Uniform4iv(L.colorSource, 1, u.colorSource);
    if (L.normalize >= 0)
        gl::Uniform1i(L.normalize, u.normalize);
    if (L.localViewer >= 0)
        gl::Uniform1i(L.localViewer, u.localViewer);
    if (L.lightType >= 0)
        gl::Uniform1iv(L.lightType, 8, u.lightType);
    v4(L.lightDiffuse, u.lightDiffuse, 8);
    v4(L.lightSpecular, u.lightSpecular, 8);
    v4(L.lightAmbient, u.lightAmbient, 8);
    v4(L.lightPosition, u.lightPosition, 8);
    v4(L.lightDirection, u.lightDirection, 8);
    v4(L.lightAtten, u.lightAtten, 8);
    v4(L.lightSpot, u.lightSpot, 8);
    v4(L.pointSize, u.pointSize);
    v4(L.pointScale, u.pointScale);
    v4(L.viewport, u.viewport);
    if (L.pointSizeDefault >= 0)
        gl::Uniform1f(L.pointSizeDefault, u.pointSizeDefault);
    v4(L.textureFactor, u.textureFactor);
    if (L.alphaFunc >= 0)
        gl::Uniform1i(L.alphaFunc, u.alphaFunc);
    if (L.alphaRef >= 0)
        gl::Uniform1f(L.alphaRef, u.alphaRef);
    p.ffGeneration = ffGeneration_;
}

void Device::UploadUserConstants(LinkedProgram &p, int stage, shader::Program *program) {
    if (!program || p.userVersion[stage] == program->version)
        return;
    p.userVersion[stage] = program->version;
    for (size_t i = 0; i < program->constants.size() && i < p.userLoc[stage].size(); ++i) {
        GLint loc = p.userLoc[stage][i];
        const shader::Constant &c = program->constants[i];
        if (loc < 0)
            continue;
        GLsizei n = c.elements;
        switch (c.kind) {
        case shader::ValueKind::Float:
            if (c.rows == 4)
                gl::UniformMatrix4fv(loc, n, GL_TRUE, c.floats.data());
            else if (c.rows == 3)
                gl::UniformMatrix3fv(loc, n, GL_TRUE, c.floats.data());
            else if (c.rows == 2)
                gl::UniformMatrix2fv(loc, n, GL_TRUE, c.floats.data());
            else if (c.columns == 1)
                gl::Uniform1fv(loc, n, c.floats.data());
            else if (c.columns == 2)
                gl::Uniform2fv(loc, n, c.floats.data());
            else if (c.columns == 3)
                gl::Uniform3fv(loc, n, c.floats.data());
            else
                gl::Uniform4fv(loc, n, c.floats.data());
            break;
        case shader::ValueKind::Int:
        case shader::ValueKind::Bool:
            if (c.columns == 1)
                gl::Uniform1iv(loc, n, c.ints.data());
            else if (c.columns == 2)
                gl::Uniform2iv(loc, n, c.ints.data());
            else if (c.columns == 3)
                gl::Uniform3iv(loc, n, c.ints.data());
            else
                gl::Uniform4iv(loc, n, c.ints.data());
            break;
        case shader::ValueKind::Sampler:
            break;
        }
    }
}

void Device::ApplySampler(int unit) {
    const auto &ss = state_->ss[unit];
    GLuint s = samplers_[unit];
    DWORD minF = ss[D3DSAMP_MINFILTER], magF = ss[D3DSAMP_MAGFILTER], mipF = ss[D3DSAMP_MIPFILTER];
    bool minLinear = minF == D3DTEXF_LINEAR || minF == D3DTEXF_ANISOTROPIC || minF >= D3DTEXF_PYRAMIDALQUAD;
    GLint min;
    if (mipF == D3DTEXF_NONE)
        min = minLinear ? GL_LINEAR : GL_NEAREST;
    else if (mipF == D3DTEXF_POINT)
        min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    gl::SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
    gl::SamplerParameteri(s, GL_TEXTURE_MAG_FILTER,
                          magF == D3DTEXF_POINT || magF == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_S, GlAddress(ss[D3DSAMP_ADDRESSU]));
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_T, GlAddress(ss[D3DSAMP_ADDRESSV]));
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_R, GlAddress(ss[D3DSAMP_ADDRESSW]));
    float border[4];
    ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    gl::SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    gl::SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, BitsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
    gl::SamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
    samplerDirty_[unit] = false;
}

void Device::ApplyTextures(int units) {
    for (int u = 0; u < units && u < 8; ++u) {
        auto *t = static_cast<Texture *>(state_->textures[u].get());
        GLuint tex = t && t->Valid() ? t->GlTexture() : white_;
        if (boundTexture_[u] != tex) {
            gl::ActiveTexture(GL_TEXTURE0 + u);
            gl::BindTexture(GL_TEXTURE_2D, tex);
            boundTexture_[u] = tex;
        }
        if (samplerDirty_[u])
            ApplySampler(u);
    }
}

void Device::ApplyRasterState(D3DPRIMITIVETYPE) {
    const auto &rs = state_->rs;
    const D3DVIEWPORT9 &vp = state_->viewport;
    gl::Viewport(static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLsizei>(vp.Width),
                 static_cast<GLsizei>(vp.Height));
    gl::DepthRange(vp.MinZ, vp.MaxZ);
    if (rs[D3DRS_ZENABLE] && depthStencil_) {
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(GlCompare(rs[D3DRS_ZFUNC]));
        gl::DepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        gl::Disable(GL_DEPTH_TEST);
    }
    if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
        gl::Disable(GL_CULL_FACE);
    } else {
        gl::Enable(GL_CULL_FACE);
        gl::CullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    DWORD fill = rs[D3DRS_FILLMODE];
    gl::PolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                       : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                   : GL_FILL);
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        gl::Enable(GL_BLEND);
        DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        if (src == D3DBLEND_BOTHSRCALPHA)
            src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
        else if (src == D3DBLEND_BOTHINVSRCALPHA)
            src = D3DBLEND_INVSRCALPHA, dst = D3DBLEND_SRCALPHA;
        DWORD srcA = src, dstA = dst, opA = rs[D3DRS_BLENDOP];
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
            srcA = rs[D3DRS_SRCBLENDALPHA], dstA = rs[D3DRS_DESTBLENDALPHA], opA = rs[D3DRS_BLENDOPALPHA];
        gl::BlendFuncSeparate(GlBlend(src, true), GlBlend(dst, false), GlBlend(srcA, true),
                              GlBlend(dstA, false));
        gl::BlendEquationSeparate(GlBlendOp(rs[D3DRS_BLENDOP]), GlBlendOp(opA));
        float f[4];
        ColorToFloats(rs[D3DRS_BLENDFACTOR], f);
        gl::BlendColor(f[0], f[1], f[2], f[3]);
    } else {
        gl::Disable(GL_BLEND);
    }
    DWORD cw = rs[D3DRS_COLORWRITEENABLE];
    gl::ColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 4 ? GL_TRUE : GL_FALSE,
                  cw & 8 ? GL_TRUE : GL_FALSE);
    if (rs[D3DRS_STENCILENABLE] && depthStencil_) {
        gl::Enable(GL_STENCIL_TEST);
        gl::StencilFunc(GlCompare(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF]),
                        rs[D3DRS_STENCILMASK]);
        gl::StencilOp(GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                      GlStencilOp(rs[D3DRS_STENCILPASS]));
        gl::StencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
        gl::Disable(GL_STENCIL_TEST);
    }
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        const RECT &r = state_->scissor;
        gl::Enable(GL_SCISSOR_TEST);
        gl::Scissor(r.left, r.top, std::max(0L, static_cast<long>(r.right - r.left)),
                    std::max(0L, static_cast<long>(r.bottom - r.top)));
    } else {
        gl::Disable(GL_SCISSOR_TEST);
    }
    float bias = BitsFloat(rs[D3DRS_DEPTHBIAS]), slope = BitsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
        gl::Enable(GL_POLYGON_OFFSET_FILL);
        gl::PolygonOffset(slope, bias * 16777215.0f);
    } else {
        gl::Disable(GL_POLYGON_OFFSET_FILL);
    }
}

bool Device::PrepareDraw(D3DPRIMITIVETYPE type, bool userPointer, GLintptr upOffset, UINT upStride) {
    if (lost_)
        return false;
    MakeCurrent();
    VertexDeclaration *decl = CurrentDeclaration();
    if (!decl)
        return false;
    ApplyTargets();
    bool rasterDirty =
        pipelineDirty_ || (type == D3DPT_POINTLIST) != (lastPrimitiveClass_ == D3DPT_POINTLIST);
    LinkedProgram *p = SelectProgram(type);
    if (!p->ok)
        return false;
    if (usedProgram_ != p->program) {
        gl::UseProgram(p->program);
        usedProgram_ = p->program;
    }
    if (rasterDirty || p->ffGeneration != ffGeneration_) {
        if (ffComputed_ != ffGeneration_)
            ComputeFFUniforms();
        if (p->ffGeneration != ffGeneration_)
            UploadFFUniforms(*p);
        ApplyRasterState(type);
    }
    UploadUserConstants(*p, 0, p->userStage[0]);
    UploadUserConstants(*p, 1, p->userStage[1]);
    uint32_t enabled = 0;
    for (const AttribFormat &a : decl->Attribs()) {
        GLuint buffer;
        GLintptr base;
        GLsizei stride;
        if (userPointer) {
            if (a.stream != 0)
                continue;
            buffer = upBuffer_;
            base = upOffset;
            stride = static_cast<GLsizei>(upStride);
        } else {
            const auto &st = state_->streams[a.stream];
            auto *vb = static_cast<VertexBuffer *>(st.buffer.get());
            if (!vb || !vb->Buffer())
                continue;
            buffer = vb->Buffer();
            base = st.offset;
            stride = static_cast<GLsizei>(st.stride);
        }
        gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl::VertexAttribPointer(static_cast<GLuint>(a.location), a.size, a.type, a.normalized, stride,
                                reinterpret_cast<const void *>(base + a.offset));
        enabled |= 1u << a.location;
    }
    uint32_t changed = enabled ^ enabledAttribs_;
    for (int l = 0; l < kAttribCount; ++l)
        if ((changed >> l) & 1) {
            if ((enabled >> l) & 1)
                gl::EnableVertexAttribArray(static_cast<GLuint>(l));
            else
                gl::DisableVertexAttribArray(static_cast<GLuint>(l));
        }
    enabledAttribs_ = enabled;
    ApplyTextures(pixelSamplers_);
    GL_CHECK();
    return true;
}

void Device::DrawArraysOrElements(D3DPRIMITIVETYPE type, UINT primitives, bool indexed, GLenum indexType,
                                  GLintptr indexOffset, GLint baseVertex, GLint first) {
    GLsizei count = static_cast<GLsizei>(VertexCount(type, primitives));
    if (indexed)
        gl::DrawElementsBaseVertex(GlPrimitive(type), count, indexType,
                                   reinterpret_cast<const void *>(indexOffset), baseVertex);
    else
        gl::DrawArrays(GlPrimitive(type), first, count);
    GL_CHECK();
    // The software rasterizer keeps what every queued draw needs until it has drawn it: past so
    // many queued draws or vertices it draws what it holds before taking more, as a driver hands
    // its command buffer on when it is full, so a frame of many meshes is not held in memory
    // whole.
    queuedVertices_ += static_cast<uint64_t>(count);
    if (++queuedDraws_ >= kQueuedDrawsPerFinish || queuedVertices_ >= kQueuedVerticesPerFinish) {
        queuedDraws_ = 0;
        queuedVertices_ = 0;
        gl::Finish();
    }
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (VertexCount(type, primitiveCount) == 0 && primitiveCount != 0)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || !PrepareDraw(type, false, 0, 0))
        return D3D_OK;
    DrawArraysOrElements(type, primitiveCount, false, 0, 0, 0, static_cast<GLint>(startVertex));
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                     UINT primCount) {
    auto *ib = static_cast<IndexBuffer *>(state_->indices.get());
    if (!ib || (VertexCount(type, primCount) == 0 && primCount != 0))
        return D3DERR_INVALIDCALL;
    UINT size = ib->Format() == D3DFMT_INDEX32 ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + VertexCount(type, primCount)) * size > ib->Length())
        return D3DERR_INVALIDCALL;
    if (primCount == 0 || !ib->Buffer() || !PrepareDraw(type, false, 0, 0))
        return D3D_OK;
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Buffer());
    DrawArraysOrElements(type, primCount, true, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                         static_cast<GLintptr>(startIndex) * size, baseVertex, 0);
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void *data, UINT stride) {
    UINT vertices = VertexCount(type, primitiveCount);
    if (!data || stride == 0 || (vertices == 0 && primitiveCount != 0))
        return D3DERR_INVALIDCALL;
    // Direct3D unsets stream 0 after a user-pointer draw.
    state_->streams[0] = DeviceState::Stream{};
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    MakeCurrent();
    gl::BindBuffer(GL_ARRAY_BUFFER, upBuffer_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices) * stride, data, GL_STREAM_DRAW);
    if (!PrepareDraw(type, true, 0, stride))
        return D3D_OK;
    DrawArraysOrElements(type, primitiveCount, false, 0, 0, 0, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void *indices, D3DFORMAT indexFormat,
                                       const void *data, UINT stride) {
    UINT count = VertexCount(type, primitiveCount);
    if (!data || !indices || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) ||
        (count == 0 && primitiveCount != 0))
        return D3DERR_INVALIDCALL;
    state_->streams[0] = DeviceState::Stream{};
    state_->indices.Reset(nullptr);
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    MakeCurrent();
    UINT size = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    gl::BindBuffer(GL_ARRAY_BUFFER, upBuffer_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minVertexIndex + numVertices) * stride, data,
                   GL_STREAM_DRAW);
    if (!PrepareDraw(type, true, 0, stride))
        return D3D_OK;
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, upIndexBuffer_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * size, indices, GL_STREAM_DRAW);
    DrawArraysOrElements(type, primitiveCount, true, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, 0, 0,
                         0);
    return D3D_OK;
}

} // namespace sc::d3d9

// ---- Free functions of the layer

void sc::SetWindowSizeQuery(sc::WindowSizeQuery query) {
    sc::d3d9::g_windowSize = query;
}

void sc::LoseDevice(IDirect3DDevice9 *device) {
    if (device)
        sc::d3d9::FromInterface(device)->Lose();
}

uint64_t sc::ProgramsLinked(IDirect3DDevice9 *device) {
    return device ? sc::d3d9::FromInterface(device)->ProgramsLinked() : 0;
}
