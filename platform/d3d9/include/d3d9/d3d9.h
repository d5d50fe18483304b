// A Direct3D-9-style device over OpenGL core through EGL. Conventions kept at the interface:
// row vectors (p x M), left-handed projections with depth in [0, 1], BGRA colours, Direct3D's
// persistent state and defaults, and the stage-state fixed-function pipeline (emulated by
// generated GLSL). Objects are reference counted through IUnknown; every Get* that returns an
// interface adds a reference. Headless: the back buffer is an offscreen framebuffer and Present
// hands the finished frame to the host through sc::PresentFrame.
#pragma once

#include "base/unknown.h"
#include "d3d9/d3d9types.h"

#include <vector>

// Interface identifiers (QueryInterface, GetContainer).
inline constexpr IID IID_IDirect3D9 = {0x5c0a1001, 0x0001, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 1}};
inline constexpr IID IID_IDirect3DDevice9 = {0x5c0a1001, 0x0002, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 2}};
inline constexpr IID IID_IDirect3DResource9 = {0x5c0a1001, 0x0003, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 3}};
inline constexpr IID IID_IDirect3DBaseTexture9 = {0x5c0a1001, 0x0004, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 4}};
inline constexpr IID IID_IDirect3DTexture9 = {0x5c0a1001, 0x0005, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 5}};
inline constexpr IID IID_IDirect3DSurface9 = {0x5c0a1001, 0x0006, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 6}};
inline constexpr IID IID_IDirect3DVertexBuffer9 = {
    0x5c0a1001, 0x0007, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 7}};
inline constexpr IID IID_IDirect3DIndexBuffer9 = {0x5c0a1001, 0x0008, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 8}};
inline constexpr IID IID_IDirect3DSwapChain9 = {0x5c0a1001, 0x0009, 0x4d39, {0x9a, 0x01, 0, 0, 0, 0, 0, 9}};

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DTexture9;

struct IDirect3DResource9 : public IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    virtual DWORD SetPriority(DWORD priority) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
    virtual DWORD SetLOD(DWORD lod) = 0;
    virtual DWORD GetLOD() = 0;
    virtual DWORD GetLevelCount() = 0;
    virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) = 0;
    virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
    virtual void GenerateMipSubLevels() = 0;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC *pDesc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9 **ppSurface) = 0;
    // The rectangle (or the whole level) of a level; DXT formats lock whole 4x4 blocks.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT AddDirtyRect(const RECT *pDirtyRect) = 0;
};

struct IDirect3DSurface9 : public IDirect3DResource9 {
    virtual HRESULT GetContainer(REFIID riid, void **ppContainer) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC *pDesc) = 0;
    // Render targets and the back buffer lock too: their pixels are read back first and written
    // again on unlock unless the lock was read-only.
    virtual HRESULT LockRect(D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DVertexBuffer9 : public IDirect3DResource9 {
    // Size 0 locks from the offset to the end.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void **ppbData, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC *pDesc) = 0;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9 {
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void **ppbData, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC *pDesc) = 0;
};

struct IDirect3DVertexDeclaration9 : public IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    // With pElement null only the count (including the end marker) is returned.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNumElements) = 0;
};

struct IDirect3DVertexShader9 : public IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    virtual HRESULT GetFunction(void *pData, UINT *pSizeOfData) = 0;
};

struct IDirect3DPixelShader9 : public IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    virtual HRESULT GetFunction(void *pData, UINT *pSizeOfData) = 0;
};

struct IDirect3DStateBlock9 : public IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    // Takes the device's current values of the states this block holds.
    virtual HRESULT Capture() = 0;
    // Sets the held states on the device.
    virtual HRESULT Apply() = 0;
};

struct IDirect3DSwapChain9 : public IUnknown {
    virtual HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
                            const void *pDirtyRegion, DWORD flags) = 0;
    virtual HRESULT GetFrontBufferData(IDirect3DSurface9 *pDestSurface) = 0;
    virtual HRESULT GetBackBuffer(UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9 **ppBackBuffer) = 0;
    virtual HRESULT GetRasterStatus(D3DRASTER_STATUS *pRasterStatus) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE *pMode) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS *pPresentationParameters) = 0;
};

struct IDirect3DDevice9 : public IUnknown {
    // ---- Device
    // D3D_OK, or D3DERR_DEVICENOTRESET once the device was lost and awaits Reset.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9 **ppD3D9) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9 *pCaps) = 0;
    virtual HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *pMode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) = 0;
    virtual HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9 *pCursorBitmap) = 0;
    virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
    virtual BOOL ShowCursor(BOOL bShow) = 0;
    virtual HRESULT GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9 **pSwapChain) = 0;
    virtual UINT GetNumberOfSwapChains() = 0;
    // Fails with D3DERR_INVALIDCALL while default-pool resources or references to the back buffer
    // or depth buffer are still held; otherwise rebuilds the back buffer, resets every state to
    // its default and ends a loss.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS *pPresentationParameters) = 0;
    // Hands the back buffer to the host. D3DERR_DEVICELOST when the device is lost, or becomes
    // lost because the window's client size no longer matches the back buffer.
    virtual HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
                            const void *pDirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9 **ppBackBuffer) = 0;
    virtual HRESULT GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS *pRasterStatus) = 0;
    virtual void SetDialogBoxMode(BOOL bEnableDialogs) = 0;

    // ---- Resources
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9 **ppTexture, HANDLE *pSharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9 **ppIndexBuffer, HANDLE *pSharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                       BOOL lockable, IDirect3DSurface9 **ppSurface,
                                       HANDLE *pSharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                              BOOL discard, IDirect3DSurface9 **ppSurface,
                                              HANDLE *pSharedHandle) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) = 0;
    // Copies system-memory pixels into a default-pool surface of the same format.
    virtual HRESULT UpdateSurface(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
                                  IDirect3DSurface9 *pDestinationSurface, const POINT *pDestPoint) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture,
                                  IDirect3DBaseTexture9 *pDestinationTexture) = 0;
    // Reads a render target into a system-memory surface of the same size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9 *pRenderTarget,
                                        IDirect3DSurface9 *pDestSurface) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
                                IDirect3DSurface9 *pDestSurface, const RECT *pDestRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect, D3DCOLOR color) = 0;

    // ---- Targets
    // Setting target 0 also sets the viewport to the whole target.
    virtual HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9 *pRenderTarget) = 0;
    virtual HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9 **ppRenderTarget) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) = 0;

    // ---- Frame
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the viewport (intersected with the rectangles, when given) of the targets named by flags.
    virtual HRESULT Clear(DWORD count, const D3DRECT *pRects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;

    // ---- Fixed-function state
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *pMatrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *pMatrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *pMatrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9 *pViewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9 *pViewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9 *pMaterial) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9 *pMaterial) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9 *pLight) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9 *pLight) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL *pEnable) = 0;
    virtual HRESULT SetClipPlane(DWORD index, const float *pPlane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float *pPlane) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD *pValue) = 0;
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9 **ppSB) = 0;
    // Between these two calls state changes are recorded into the new block instead of being set.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(IDirect3DStateBlock9 **ppSB) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9 **ppTexture) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9 *pTexture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD *pValue) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD *pValue) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    // D3D_OK when the current states can be drawn in one pass.
    virtual HRESULT ValidateDevice(DWORD *pNumPasses) = 0;
    virtual HRESULT SetScissorRect(const RECT *pRect) = 0;
    virtual HRESULT GetScissorRect(RECT *pRect) = 0;
    virtual HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) = 0;
    virtual BOOL GetSoftwareVertexProcessing() = 0;
    virtual HRESULT SetNPatchMode(float nSegments) = 0;
    virtual float GetNPatchMode() = 0;

    // ---- Drawing
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex,
                                         UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                         UINT primCount) = 0;
    // Draws from user memory; afterwards stream 0 and the indices are unset.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                    const void *pVertexStreamZeroData, UINT vertexStreamZeroStride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                           UINT numVertices, UINT primitiveCount, const void *pIndexData,
                                           D3DFORMAT indexDataFormat, const void *pVertexStreamZeroData,
                                           UINT vertexStreamZeroStride) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
                                            IDirect3DVertexDeclaration9 **ppDecl) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD *pFVF) = 0;
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9 *pStreamData,
                                    UINT offsetInBytes, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9 **ppStreamData,
                                    UINT *pOffsetInBytes, UINT *pStride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9 *pIndexData) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9 **ppIndexData) = 0;

    // ---- Programmable shaders (the function is what D3DXCompileShader produced)
    virtual HRESULT CreateVertexShader(const DWORD *pFunction, IDirect3DVertexShader9 **ppShader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9 *pShader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9 **ppShader) = 0;
    virtual HRESULT CreatePixelShader(const DWORD *pFunction, IDirect3DPixelShader9 **ppShader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9 *pShader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9 **ppShader) = 0;
    // Register-addressed constants of the current shaders (float registers hold four floats; a
    // matrix takes four registers, one per row).
    virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float *pConstantData,
                                             UINT vector4fCount) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT startRegister, const int *pConstantData,
                                             UINT vector4iCount) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL *pConstantData,
                                             UINT boolCount) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float *pConstantData,
                                            UINT vector4fCount) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT startRegister, const int *pConstantData,
                                            UINT vector4iCount) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL *pConstantData,
                                            UINT boolCount) = 0;
};

struct IDirect3D9 : public IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9 *pIdentifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE *pMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *pMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL bWindowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE rType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                               DWORD *pQualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                                D3DFORMAT targetFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9 *pCaps) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // Creates a device with its own GL context. A zero back-buffer size takes the window's client
    // size (through the window-size query below), or 640 x 480 without one.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND hFocusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS *pPresentationParameters,
                                 IDirect3DDevice9 **ppReturnedDeviceInterface) = 0;
};

using LPDIRECT3D9 = IDirect3D9 *;
using LPDIRECT3DDEVICE9 = IDirect3DDevice9 *;
using LPDIRECT3DRESOURCE9 = IDirect3DResource9 *;
using LPDIRECT3DBASETEXTURE9 = IDirect3DBaseTexture9 *;
using LPDIRECT3DTEXTURE9 = IDirect3DTexture9 *;
using LPDIRECT3DSURFACE9 = IDirect3DSurface9 *;
using LPDIRECT3DVERTEXBUFFER9 = IDirect3DVertexBuffer9 *;
using LPDIRECT3DINDEXBUFFER9 = IDirect3DIndexBuffer9 *;
using LPDIRECT3DVERTEXDECLARATION9 = IDirect3DVertexDeclaration9 *;
using LPDIRECT3DVERTEXSHADER9 = IDirect3DVertexShader9 *;
using LPDIRECT3DPIXELSHADER9 = IDirect3DPixelShader9 *;
using LPDIRECT3DSTATEBLOCK9 = IDirect3DStateBlock9 *;
using LPDIRECT3DSWAPCHAIN9 = IDirect3DSwapChain9 *;
using PDIRECT3DDEVICE9 = IDirect3DDevice9 *;
using PDIRECT3DTEXTURE9 = IDirect3DTexture9 *;
using PDIRECT3DSURFACE9 = IDirect3DSurface9 *;

// The Direct3D object; null when no GL display can be opened. sdkVersion must be D3D_SDK_VERSION.
IDirect3D9 *Direct3DCreate9(UINT sdkVersion);

namespace sc {

// How the device learns a window's client size (for a zero back-buffer size at creation and to
// notice a resize in Present). The window layer installs it; without one sizes never change.
using WindowSizeQuery = bool (*)(HWND window, int *width, int *height);
void SetWindowSizeQuery(WindowSizeQuery query);

// Marks the device lost as a real adapter would (mode change, lock screen); the next Present
// returns D3DERR_DEVICELOST and TestCooperativeLevel D3DERR_DEVICENOTRESET until Reset succeeds.
void LoseDevice(IDirect3DDevice9 *device);

// How many GL programs (a vertex and a pixel stage linked together) the device has made so far.
uint64_t ProgramsLinked(IDirect3DDevice9 *device);

// Gives a level of a lockable texture made by the device its whole contents, as a lock that wrote
// every byte and an unlock would: `bytes` (the level's rows without padding, in its format) are
// taken, not copied. D3DERR_INVALIDCALL, with `bytes` left as they were, for a level that is locked
// or not kept in memory, or bytes not of the level's size.
HRESULT FillTextureLevel(IDirect3DTexture9 *texture, UINT level, std::vector<uint8_t> &bytes);

// Bytes per pixel of an uncompressed format (0 for block-compressed and unknown formats).
UINT FormatBytesPerPixel(D3DFORMAT format);
// Bytes of one row of pixels (of 4x4 blocks for DXT formats).
UINT FormatRowPitch(D3DFORMAT format, UINT width);
// Number of rows of a level in memory (height / 4 rounded up for DXT formats).
UINT FormatRowCount(D3DFORMAT format, UINT height);
bool IsCompressedFormat(D3DFORMAT format);
// Decodes a level of DXT1-5 blocks (stored row of blocks after row) into width x height BGRA pixels.
void DecodeCompressed(D3DFORMAT format, const uint8_t *blocks, UINT width, UINT height, uint32_t *bgra);

} // namespace sc
