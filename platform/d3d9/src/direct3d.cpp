/*
 * Answers the questions a program asks before it has a device, namely which adapter, display
 * modes, formats and capabilities exist, and then creates the device. There is one adapter, number
 * 0, and its answers come from fixed tables and format predicates, not from asking the GL driver.
 * Direct3DCreate9 is the entry point and gives the Direct3D object whose methods do the rest.
 * FillCaps holds the capability report, which should stay in step with what the device code
 * accepts.
 */
#include "device.h"

#include <cstring>

namespace sc::d3d9 {

namespace {

// A display size in pixels; the refresh rate and format are added when a mode is reported.
struct Mode {
    UINT w, h;
};
// The position in this table is the mode number a program passes to EnumAdapterModes, so inserting
// an entry renumbers those after it.
const Mode kModes[] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720},
                       {1280, 1024}, {1600, 900}, {1920, 1080}};
// The size reported as the current display mode; it is also the last entry of kModes, and the two
// should change together.
constexpr UINT kDesktopWidth = 1920, kDesktopHeight = 1080;

// The only adapter format offered. The alpha variant, A8R8G8B8, is accepted as a back buffer but
// not as a display format.
bool IsDisplayFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8;
}

} // namespace

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9 *id) {
    if (adapter != 0 || !id)
        return D3DERR_INVALIDCALL;
    // Fields not set below, such as the vendor and device numbers, read as zero.
    std::memset(id, 0, sizeof *id);
    std::strcpy(id->Driver, "sc_d3d9");
    std::strcpy(id->Description, "OpenGL through EGL");
    // Once the escapes are resolved the name is \\.\DISPLAY1, the form Windows uses for display
    // devices.
    std::strcpy(id->DeviceName, "\\\\.\\DISPLAY1");
    id->DriverVersion = 1;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // Gives 7 for X8R8G8B8 on adapter 0 and 0 for anything else, so a program that loops up to the
    // count asks for no invalid mode.
    return adapter == 0 && IsDisplayFormat(format) ? static_cast<UINT>(std::size(kModes)) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE *out) {
    // Valid mode numbers are 0 to 6; mode 3, for example, gives 1280 by 720 at 60 Hz.
    if (adapter != 0 || !out || !IsDisplayFormat(format) || mode >= std::size(kModes))
        return D3DERR_INVALIDCALL;
    *out = {kModes[mode].w, kModes[mode].h, 60, format};
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *out) {
    if (adapter != 0 || !out)
        return D3DERR_INVALIDCALL;
    *out = {kDesktopWidth, kDesktopHeight, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // An unknown back buffer format means "use the display's", which Direct3D allows only in a
    // window.
    if (backBufferFormat == D3DFMT_UNKNOWN)
        return windowed ? D3D_OK : D3DERR_INVALIDCALL;
    return backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8 ? D3D_OK
                                                                                      : D3DERR_NOTAVAILABLE;
}

// A series of refusals: what gets past all of them is supported. Bad arguments give
// D3DERR_INVALIDCALL, unsupported combinations D3DERR_NOTAVAILABLE.
HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE rType, D3DFORMAT format) {
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // Depth formats are settled here, ahead of the texture checks, and only as surfaces, so asking
    // for a depth texture is refused.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return IsDepthFormat(format) && rType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (rType != D3DRTYPE_TEXTURE && rType != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE; // no cube or volume textures
    if (!IsTextureFormat(format))
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !IsRenderTargetFormat(format))
        return D3DERR_NOTAVAILABLE;
    // R32F and G32R32F can be render targets yet are refused when the program asks for blending on
    // them.
    if ((usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) &&
        (!IsRenderTargetFormat(format) || format == D3DFMT_R32F || format == D3DFMT_G32R32F))
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_QUERY_VERTEXTEXTURE) || (usage & D3DUSAGE_DMAP))
        return D3DERR_NOTAVAILABLE;
    // Mip levels are not generated for compressed formats.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && IsCompressedFormat(format))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE type, DWORD *quality) {
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    // The count is written in both cases: 1 level without multisampling, 0 along with the refusal
    // of any other type.
    if (quality)
        *quality = type == D3DMULTISAMPLE_NONE ? 1 : 0;
    return type == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT rtFormat,
                                         D3DFORMAT dsFormat) {
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    // Any render target format goes with any depth format; no pair is excluded.
    return IsRenderTargetFormat(rtFormat) && IsDepthFormat(dsFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE, D3DFORMAT src, D3DFORMAT dst) {
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    return IsRenderTargetFormat(src) && IsRenderTargetFormat(dst) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Describes the device as fixed data, without making any GL call. It has external linkage, unlike
// the helpers above, and c must not be null.
void FillCaps(D3DCAPS9 *c) {
    // Everything not set below stays zero, which a program reads as unsupported, so a new feature
    // needs its flag added here.
    std::memset(c, 0, sizeof *c);
    c->DeviceType = D3DDEVTYPE_HAL;
    c->Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES;
    c->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c->CursorCaps = D3DCURSORCAPS_COLOR;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                 D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                 D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                 D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                 D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                           D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP |
                           D3DPMISCCAPS_SEPARATEALPHABLEND;
    c->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS |
                    D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                    D3DPRASTERCAPS_DEPTHBIAS;
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    c->SrcBlendCaps = c->DestBlendCaps = 0x3FFF;
    c->ShadeCaps =
        D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                     D3DPTEXTURECAPS_MIPMAP;
    c->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                           D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    c->LineCaps = 0x1F;
    // Width and height share one limit, kMaxSurfaceSide, so the two cannot drift apart.
    c->MaxTextureWidth = c->MaxTextureHeight = kMaxSurfaceSide;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = 8192;
    // Matches the filter flags above, which offer point and linear filtering but no anisotropic
    // one.
    c->MaxAnisotropy = 1;
    c->MaxVertexW = 1e10f;
    c->GuardBandLeft = c->GuardBandTop = -32768.0f;
    c->GuardBandRight = c->GuardBandBottom = 32768.0f;
    c->StencilCaps = 0xFF;
    // The low part of this field is a count, not flags: eight sets of texture coordinates.
    c->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    // Works out to 0x039FFFFF: the low 26 bits, one for each operation up to D3DTOP_LERP, without
    // bits 21 and 22.
    c->TextureOpCaps = 0x03FFFFFF & ~0x00600000u; // everything but bump mapping
    // Eight stages, in line with the eight texture transforms SetTransform keeps.
    c->MaxTextureBlendStages = c->MaxSimultaneousTextures = 8;
    c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                              D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                              D3DVTXPCAPS_LOCALVIEWER;
    c->MaxActiveLights = 8;
    c->MaxUserClipPlanes = 0;
    c->MaxPointSize = 256.0f;
    c->MaxPrimitiveCount = 0xFFFFFF;
    c->MaxVertexIndex = 0xFFFFFF;
    c->MaxStreams = 16;
    c->MaxStreamStride = 508;
    c->VertexShaderVersion = D3DVS_VERSION(3, 0);
    c->MaxVertexShaderConst = 256;
    c->PixelShaderVersion = D3DPS_VERSION(3, 0);
    c->PixelShader1xMaxValue = 65504.0f;
    c->NumberOfAdaptersInGroup = 1;
    c->DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                   D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    c->NumSimultaneousRTs = 1;
    c->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                               D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // Filled by position, so the order must follow the structures: flags, dynamic flow control
    // depth, temporaries, static flow control depth, and for pixel shaders the instruction slots.
    c->VS20Caps = {1, 24, 32, 4};
    c->PS20Caps = {0x1F, 24, 32, 4, 512};
    c->MaxVShaderInstructionsExecuted = c->MaxPShaderInstructionsExecuted = 65535;
    c->MaxVertexShader30InstructionSlots = c->MaxPixelShader30InstructionSlots = 32768;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9 *caps) {
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    FillCaps(caps);
    // FillCaps reports a HAL device; the requested type replaces that, so a program asking for the
    // reference device sees its own type.
    caps->DeviceType = type;
    return D3D_OK;
}

HMONITOR Direct3D::GetAdapterMonitor(UINT adapter) {
    // The handle is only a non-null marker for adapter 0, not a real monitor handle.
    return adapter == 0 ? reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1)) : nullptr;
}

// Builds the device in two steps: the constructor takes the settings, then Init does the part that
// can fail, working from the presentation parameters.
HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                               D3DPRESENT_PARAMETERS *pp, IDirect3DDevice9 **out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // By now *out is null, so a program that ignores the result does not pick up a stale pointer.
    if (adapter != 0 || !pp || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    auto *device = new Device(this, adapter, type, focus, behavior);
    HRESULT hr = device->Init(pp);
    if (FAILED(hr)) {
        // A device whose Init failed is given up through its reference count, and *out stays null.
        device->Release();
        return hr;
    }
    *out = device;
    return D3D_OK;
}

} // namespace sc::d3d9

// Gives null for a program built against another SDK version or when no EGL display is available.
// Otherwise the caller owns the new object and must release it.
IDirect3D9 *Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || !sc::d3d9::EglContext::DisplayAvailable())
        return nullptr;
    return new sc::d3d9::Direct3D();
}
