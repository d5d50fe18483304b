// Objects behind the device interfaces.
#pragma once

#include "base/refcounted.h"

#include "d3d9/d3d9.h"
#include "d3d9/shader_code.h"
#include "egl_context.h"
#include "gl_api.h"

#include <array>
#include <atomic>
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sc::d3d9 {

// The largest width and height of any surface or texture of the device (its caps say so): a
// larger one would take gigabytes.
inline constexpr UINT kMaxSurfaceSide = 8192;
inline bool SurfaceFits(UINT width, UINT height) {
    return width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

class Device;
class Texture;
class Surface;

// Holds one COM reference.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(T *p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    Ref(const Ref &o) : Ref(o.p_) {}
    Ref &operator=(const Ref &o) {
        Reset(o.p_);
        return *this;
    }
    ~Ref() { Reset(nullptr); }
    void Reset(T *p) {
        if (p == p_)
            return; // holding it already: no count to change
        if (p)
            p->AddRef();
        if (p_)
            p_->Release();
        p_ = p;
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const T *o) const { return p_ == o; }

private:
    T *p_ = nullptr;
};

// GL description of a Direct3D format.
struct GlFormat {
    bool supported = false;
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool dxt = false;   // uploaded after decoding to BGRA
    bool depth = false; // a depth-stencil format
};
GlFormat GlFormatOf(D3DFORMAT format);
bool IsRenderTargetFormat(D3DFORMAT format);
bool IsTextureFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Decodes a level of DXT1-5 blocks into BGRA pixels (width x height).
void DecodeDxt(D3DFORMAT format, const uint8_t *blocks, UINT width, UINT height, uint32_t *bgra);

// Reference counting shared by every object (the base layer's): deletes on the last Release.
template <class Iface> using Counted = sc::RefCountedUnknown<Iface>;

// Fields common to buffers, textures and surfaces.
struct ResourceInfo {
    Device *device = nullptr;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD usage = 0;
    DWORD priority = 0;
};

// The memory behind a vertex or an index buffer: a copy in system memory that Lock hands out,
// and (outside the system-memory and scratch pools) a GL buffer that Unlock brings up to date.
// Only what write locks covered is uploaded; a read-only lock uploads nothing; a discarding lock
// gives the GL buffer a fresh store (the driver may go on drawing from the old one) filled with
// the whole copy. The store holds a reference on its device and counts itself in the default pool.
class BufferStore {
public:
    BufferStore(Device *device, UINT length, DWORD usage, D3DPOOL pool);
    ~BufferStore();
    BufferStore(const BufferStore &) = delete;
    BufferStore &operator=(const BufferStore &) = delete;

    HRESULT Lock(UINT offset, UINT size, void **data, DWORD flags);
    HRESULT Unlock();
    GLuint Buffer() const { return buffer_; }
    UINT Length() const { return length_; }

private:
    Device *device_;
    D3DPOOL pool_;
    DWORD usage_;
    UINT length_;
    GLuint buffer_ = 0;
    std::vector<uint8_t> data_;
    int locks_ = 0;
    // What the write locks of the current lock session covered.
    bool dirty_ = false;
    UINT dirtyBegin_ = 0, dirtyEnd_ = 0;
    bool discard_ = false;
};

class VertexBuffer final : public Counted<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device *device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    DWORD SetPriority(DWORD p) override {
        DWORD o = info_.priority;
        info_.priority = p;
        return o;
    }
    DWORD GetPriority() override { return info_.priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void **ppbData, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC *pDesc) override;

    GLuint Buffer() const { return store_.Buffer(); }
    UINT Length() const { return store_.Length(); }

private:
    bool Matches(REFIID riid) override {
        return IsEqualGUID(riid, IID_IDirect3DVertexBuffer9) || IsEqualGUID(riid, IID_IDirect3DResource9);
    }
    ResourceInfo info_;
    DWORD fvf_;
    BufferStore store_;
};

class IndexBuffer final : public Counted<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(Device *device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    DWORD SetPriority(DWORD p) override {
        DWORD o = info_.priority;
        info_.priority = p;
        return o;
    }
    DWORD GetPriority() override { return info_.priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void **ppbData, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC *pDesc) override;

    GLuint Buffer() const { return store_.Buffer(); }
    D3DFORMAT Format() const { return format_; }
    UINT Length() const { return store_.Length(); }

private:
    bool Matches(REFIID riid) override {
        return IsEqualGUID(riid, IID_IDirect3DIndexBuffer9) || IsEqualGUID(riid, IID_IDirect3DResource9);
    }
    ResourceInfo info_;
    D3DFORMAT format_;
    BufferStore store_;
};

// A surface: a texture level, a standalone render target, a depth buffer, a system-memory
// surface, or the back buffer.
class Surface final : public Counted<IDirect3DSurface9> {
public:
    enum class Kind { TextureLevel, RenderTarget, DepthStencil, Offscreen, BackBuffer, AutoDepth };

    Surface(Device *device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage);
    Surface(Texture *container, UINT level);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    DWORD SetPriority(DWORD p) override {
        DWORD o = priority_;
        priority_ = p;
        return o;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void **ppContainer) override;
    HRESULT GetDesc(D3DSURFACE_DESC *pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind kind() const { return kind_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    D3DFORMAT Format() const { return format_; }
    D3DPOOL Pool() const { return pool_; }
    // GL objects: a colour texture and its level, or a depth renderbuffer.
    GLuint GlTexture() const;
    GLint GlLevel() const { return level_; }
    GLuint GlRenderbuffer() const { return renderbuffer_; }
    bool OnGpu() const { return kind_ != Kind::Offscreen; }
    // Pixels of system-memory surfaces (Offscreen).
    std::vector<uint8_t> &Cpu() { return cpu_; }
    // References held by callers (for the device-owned back and depth buffers).
    ULONG OutsideRefs() const { return refs_; }
    Texture *Container() const { return container_; }

    // Reads the whole surface as tightly packed rows in its format (GPU surfaces via GL).
    void ReadPixels(std::vector<uint8_t> &out);
    // Writes the whole surface from tightly packed rows in its format.
    void WritePixels(const uint8_t *data);
    // Reads or writes a rectangle of a GPU surface as tightly packed rows in its format.
    void ReadRect(const RECT &r, uint8_t *out);
    void WriteRect(const RECT &r, const uint8_t *data);

private:
    void Destroy() override;
    bool Matches(REFIID riid) override {
        return IsEqualGUID(riid, IID_IDirect3DSurface9) || IsEqualGUID(riid, IID_IDirect3DResource9);
    }
    Device *device_;
    Kind kind_;
    Texture *container_ = nullptr;
    UINT level_ = 0;
    UINT width_, height_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD usage_;
    DWORD priority_ = 0;
    GLuint texture_ = 0;
    GLuint renderbuffer_ = 0;
    std::vector<uint8_t> cpu_;
    std::vector<uint8_t> staging_;
    bool locked_ = false;
    bool lockReadOnly_ = false;
    RECT lockRect_{};
};

// A texture. One with its levels in memory (all but render targets) keeps them there as the
// truth, and the GL texture follows: a managed texture, as Direct3D's managed pool does, goes to
// the device when first used (a draw binds it, a copy or fill reaches its surface, PreLoad), and
// what writes changed since goes each time it is used again; others send each write at its
// unlock. Levels nothing wrote are zeros.
class Texture final : public Counted<IDirect3DTexture9> {
public:
    Texture(Device *device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    ~Texture() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    DWORD SetPriority(DWORD p) override {
        DWORD o = info_.priority;
        info_.priority = p;
        return o;
    }
    DWORD GetPriority() override { return info_.priority; }
    void PreLoad() override { GlTexture(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override {
        DWORD o = lod_;
        lod_ = lod;
        return o;
    }
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levels_; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) override {
        autoGenFilter_ = f;
        return D3D_OK;
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return autoGenFilter_; }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC *pDesc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9 **ppSurface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT *) override { return D3D_OK; }

    // Whether the device can sample it (its format has a GL form and its pool is on the device).
    bool Valid() const { return onDevice_; }
    // The GL texture, made first if need be, with every change of the levels in memory sent.
    GLuint GlTexture() const {
        if (anyPending_ || (onDevice_ && !texture_))
            const_cast<Texture *>(this)->SendPending();
        return texture_;
    }
    D3DFORMAT Format() const { return format_; }
    UINT LevelWidth(UINT level) const { return std::max(1u, width_ >> level); }
    UINT LevelHeight(UINT level) const { return std::max(1u, height_ >> level); }
    bool IsRenderTarget() const { return (info_.usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool HasShadow() const { return !shadow_.empty(); }
    // A level's copy in memory; zeros until something writes it.
    std::vector<uint8_t> &Shadow(UINT level) {
        if (shadow_[level].empty())
            ZeroShadow(level);
        return shadow_[level];
    }
    // Takes `bytes` as the whole of a level, as a lock writing all of it and its unlock would.
    HRESULT FillLevel(UINT level, std::vector<uint8_t> &bytes);
    // The whole of a level's copy changed.
    void UploadLevel(UINT level) { Changed(level, nullptr); }
    // The rectangle of a level's copy that a lock changed.
    void UploadLocked(UINT level, const RECT &rect) { Changed(level, &rect); }
    // Whether the GL texture exists yet (a managed one is made when first used).
    bool OnGl() const { return texture_ != 0; }
    Device *device() const { return info_.device; }

private:
    friend class Surface;
    bool Matches(REFIID riid) override {
        return IsEqualGUID(riid, IID_IDirect3DTexture9) || IsEqualGUID(riid, IID_IDirect3DBaseTexture9) ||
               IsEqualGUID(riid, IID_IDirect3DResource9);
    }
    // What of a level the GL texture does not have yet: all of it, or some rectangles.
    struct Pending {
        bool whole = false;
        std::vector<RECT> rects;
    };
    // More rectangles than this waiting in one level send the whole level instead.
    static constexpr size_t kMaxPendingRects = 8;
    // Notes a change of a level's copy (the whole level without `rect`), and sends it at once
    // unless the texture waits to be used.
    void Changed(UINT level, const RECT *rect);
    // Makes the GL texture when there is none yet, then sends what the levels wait for, level 0
    // first (its generated mipmaps come before lower levels written since).
    void SendPending();
    void SendLevel(UINT level);
    void MakeGlTexture();
    bool AutoMipmapped() const { return (info_.usage & D3DUSAGE_AUTOGENMIPMAP) && levels_ > 1; }
    ResourceInfo info_;
    UINT width_, height_, levels_;
    D3DFORMAT format_;
    DWORD lod_ = 0;
    D3DTEXTUREFILTERTYPE autoGenFilter_ = D3DTEXF_LINEAR;
    GLuint texture_ = 0;
    bool onDevice_ = false; // a GL texture exists or is made when needed
    bool waits_ = false;    // changes wait for the next use (the managed pool)
    // Each level's copy is made (zeros) when first needed, so that one filled whole is never zeroed.
    std::vector<std::vector<uint8_t>> shadow_;
    size_t ShadowSize(UINT level) const {
        return static_cast<size_t>(FormatRowPitch(format_, LevelWidth(level))) *
               FormatRowCount(format_, LevelHeight(level));
    }
    void ZeroShadow(UINT level) { shadow_[level].assign(ShadowSize(level), 0); }
    std::vector<Surface *> surfaces_;
    std::vector<bool> locked_;
    std::vector<bool> lockedReadOnly_;
    std::vector<RECT> lockedRect_; // of each locked level: the whole level or the rectangle given
    // Of each level with a copy in memory; every level waits (as zeros) until first sent.
    std::vector<Pending> pending_;
    bool anyPending_ = false;
};

// One attribute of a declaration, ready for glVertexAttribPointer.
struct AttribFormat {
    int stream;
    int offset;
    int location;
    GLint size;
    GLenum type;
    GLboolean normalized;
};

class VertexDeclaration final : public Counted<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device *device, const D3DVERTEXELEMENT9 *elements, DWORD fvf);
    ~VertexDeclaration() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNumElements) override;

    const std::vector<AttribFormat> &Attribs() const { return attribs_; }
    bool Has(int location) const { return (mask_ >> location) & 1; }
    bool PositionT() const { return positionT_; }
    UINT Stride0() const { return stride0_; } // of the FVF it was made from
    // Number of components of a texture coordinate set (0 when absent).
    int TexCoordSize(int set) const { return texSize_[set]; }
    bool Valid() const { return valid_; }

private:
    Device *device_;
    bool Matches(REFIID) override { return false; }
    std::vector<D3DVERTEXELEMENT9> elements_;
    std::vector<AttribFormat> attribs_;
    uint32_t mask_ = 0;
    bool positionT_ = false;
    bool valid_ = true;
    UINT stride0_ = 0;
    int texSize_[8] = {};
};
// The elements of a flexible vertex format; false when the format is not one.
bool FvfToElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9> &out, UINT *stride);

// A GL shader of the stage compiled from the source on the current context; 0 (with the
// driver's message in `log`) when it does not compile.
GLuint CompileStage(GLenum stage, const std::string &source, std::string *log);

template <class Iface> class ShaderObject final : public Counted<Iface> {
public:
    ShaderObject(Device *device, std::shared_ptr<shader::Program> program, GLuint glShader);
    ~ShaderObject() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    HRESULT GetFunction(void *pData, UINT *pSizeOfData) override;
    shader::Program &program() { return *program_; }
    GLuint GlShader() const { return shader_; }
    uint64_t Id() const { return id_; }
    // A vertex program's variant for primitives other than points (no point size written),
    // compiled when first drawn with; 0 when it does not compile.
    GLuint ShapeShader();
    uint64_t ShapeId() const { return shapeId_; }

private:
    Device *device_;
    std::shared_ptr<shader::Program> program_;
    GLuint shader_;
    uint64_t id_;
    GLuint shapeShader_ = 0;
    bool shapeTried_ = false;
    uint64_t shapeId_;
};
using VertexShader = ShaderObject<IDirect3DVertexShader9>;
using PixelShader = ShaderObject<IDirect3DPixelShader9>;

struct LightSlot {
    D3DLIGHT9 light{};
    bool enabled = false;
};

// Everything a state block can hold.
struct DeviceState {
    std::array<DWORD, 256> rs{};
    std::array<std::array<DWORD, D3D_TEXTURESTAGESTATE_COUNT>, D3D_TEXTURESTAGE_COUNT> tss{};
    std::array<std::array<DWORD, D3D_SAMPLERSTATE_COUNT>, D3D_SAMPLERSLOT_COUNT> ss{};
    D3DMATRIX world{}, view{}, projection{};
    std::array<D3DMATRIX, D3D_TEXTURESTAGE_COUNT> textureTransform{};
    D3DVIEWPORT9 viewport{};
    D3DMATERIAL9 material{};
    std::map<DWORD, LightSlot> lights;
    std::array<std::array<float, 4>, 6> clipPlanes{};
    RECT scissor{};
    std::array<Ref<IDirect3DBaseTexture9>, D3D_SAMPLERSLOT_COUNT> textures;
    struct Stream {
        Ref<IDirect3DVertexBuffer9> buffer;
        UINT offset = 0, stride = 0;
    };
    std::array<Stream, D3D_STREAM_COUNT> streams;
    Ref<IDirect3DIndexBuffer9> indices;
    Ref<IDirect3DVertexDeclaration9> declaration;
    DWORD fvf = 0;
    Ref<IDirect3DVertexShader9> vertexShader;
    Ref<IDirect3DPixelShader9> pixelShader;
};

// Which parts of a DeviceState a block holds.
struct StateMask {
    std::bitset<256> rs;
    std::bitset<D3D_TEXTURESTAGE_COUNT * D3D_TEXTURESTAGESTATE_COUNT> tss;
    std::bitset<D3D_SAMPLERSLOT_COUNT * D3D_SAMPLERSTATE_COUNT> ss;
    bool world = false, view = false, projection = false;
    std::bitset<D3D_TEXTURESTAGE_COUNT> textureTransform;
    bool viewport = false, material = false, scissor = false;
    std::bitset<6> clipPlanes;
    std::map<DWORD, bool> lights; // index -> held
    bool allLights = false;
    std::bitset<D3D_SAMPLERSLOT_COUNT> textures;
    std::bitset<D3D_STREAM_COUNT> streams;
    bool indices = false, declaration = false, vertexShader = false, pixelShader = false;
    void All();
};

class StateBlock final : public Counted<IDirect3DStateBlock9> {
public:
    StateBlock(Device *device, const StateMask &mask);
    ~StateBlock() override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    HRESULT Capture() override;
    HRESULT Apply() override;
    DeviceState &state() { return state_; }
    StateMask &mask() { return mask_; }

private:
    Device *device_;
    DeviceState state_;
    StateMask mask_;
};

class SwapChain final : public IDirect3DSwapChain9 {
public:
    explicit SwapChain(Device *device) : device_(device) {}
    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
                    const void *pDirtyRegion, DWORD flags) override;
    HRESULT GetFrontBufferData(IDirect3DSurface9 *pDestSurface) override;
    HRESULT GetBackBuffer(UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9 **ppBackBuffer) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS *pRasterStatus) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE *pMode) override;
    HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS *pPresentationParameters) override;

private:
    Device *device_;
};

class Direct3D final : public Counted<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9 *pIdentifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE *pMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *pMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL bWindowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE rType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       DWORD *pQualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                        D3DFORMAT targetFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9 *pCaps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND hFocusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS *pPresentationParameters,
                         IDirect3DDevice9 **ppReturnedDeviceInterface) override;

private:
    bool Matches(REFIID riid) override { return IsEqualGUID(riid, IID_IDirect3D9); }
};
void FillCaps(D3DCAPS9 *caps);
// Window size through the installed query; false without one.
bool QueryWindowSize(HWND window, int *width, int *height);

} // namespace sc::d3d9
