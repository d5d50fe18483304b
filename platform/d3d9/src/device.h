// The device: Direct3D state on top, GL state caches and generated programs below.
#pragma once

#include "internal.h"
#include "shader_glue.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace sc::d3d9 {

// What the fixed-function vertex stage must generate code for.
struct FFVertexKey {
    bool rhw = false;
    bool normal = false, color0 = false, color1 = false, psize = false;
    bool points = false; // the draw is of points: the point size is written
    bool lighting = false, specular = false, flat = false, pointScale = false;
    int lights = 0;
    std::array<int, 8> texSource{}; // vertex coordinate set per output (-1: none)
    std::array<int, 8> texSize{};   // components of that set
    std::string Encode() const;
    bool operator==(const FFVertexKey &) const = default;
};

struct FFStage {
    DWORD colorOp, colorArg0, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg0, alphaArg1, alphaArg2;
    DWORD resultArg;
    bool operator==(const FFStage &) const = default;
};

struct FFPixelKey {
    int stages = 0; // stages up to the first disabled colour operation
    std::array<FFStage, 8> stage{};
    bool specular = false, flat = false, pointSprite = false;
    int alphaFunc = 8; // D3DCMP_ALWAYS while alpha testing is off
    // Stage 0's alpha operation is the one the uniform sc_Stage0AlphaOp names, of those that
    // ShareStage0Alpha takes; stage[0].alphaOp then reads D3DTOP_MODULATE.
    bool stage0AlphaByUniform = false;
    std::string Encode() const;
    bool operator==(const FFPixelKey &) const = default;
};

std::string BuildFFVertexShader(const FFVertexKey &key);
std::string BuildFFPixelShader(const FFPixelKey &key);
// Makes a key whose stage 0 alpha operation is DISABLE, MODULATE, MODULATE2X or MODULATE4X the
// key of one program for all four (stage0AlphaByUniform), so that draws going back and forth
// between them set a uniform instead of switching programs, which makes the rasterizer rebind
// both stages. A key is left alone where sharing would change whether stage 0 samples its texture.
void ShareStage0Alpha(FFPixelKey &key);

// Fixed-function uniform values, computed once per state change.
struct FFUniforms {
    float worldView[16], worldViewProj[16], normalMatrix[16];
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4], matPower;
    float globalAmbient[4];
    int colorSource[4];
    int normalize, localViewer;
    int lightType[8];
    float lightDiffuse[32], lightSpecular[32], lightAmbient[32], lightPosition[32], lightDirection[32],
        lightAtten[32], lightSpot[32];
    float pointSize[4], pointScale[4], viewport[4], pointSizeDefault;
    float textureFactor[4];
    int alphaFunc;
    float alphaRef;
    int stage0AlphaOp;
};

struct LinkedProgram {
    GLuint program = 0;
    bool ok = false;
    struct Loc {
        GLint worldView, worldViewProj, normalMatrix, matDiffuse, matAmbient, matSpecular, matEmissive,
            matPower, globalAmbient, colorSource, normalize, localViewer, lightType, lightDiffuse,
            lightSpecular, lightAmbient, lightPosition, lightDirection, lightAtten, lightSpot, pointSize,
            pointScale, viewport, pointSizeDefault, textureFactor, alphaFunc, alphaRef, stage0AlphaOp;
    } loc{};
    uint64_t ffGeneration = 0;
    // The fixed-function values the program holds (once Uploaded), so that an upload sets only
    // the uniforms whose values changed.
    FFUniforms uploaded{};
    bool uploadedAny = false;
    shader::Program *userStage[2] = {nullptr, nullptr};
    std::vector<GLint> userLoc[2];
    uint64_t userVersion[2] = {0, 0};
};

class Device final : public Counted<IDirect3DDevice9> {
public:
    Device(Direct3D *d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior);
    ~Device() override;
    HRESULT Init(D3DPRESENT_PARAMETERS *pp);

    void MakeCurrent() { context_.MakeCurrent(); }
    void CountDefaultPool(int delta) { defaultPool_ += delta; }
    bool IsLost() const { return lost_; }
    void Lose() { lost_ = true; }
    uint64_t ProgramsLinked() const { return programsLinked_; }
    // Binds a texture on the scratch unit for uploads.
    void BindForUpload(GLuint texture);
    // Reads or writes pixels of a colour surface through the read framebuffer.
    void ReadColor(GLuint texture, GLint level, int x, int y, int w, int h, GLenum format, GLenum type,
                   void *out);
    // Forgets GL bindings of an object about to be deleted.
    void ForgetTexture(GLuint texture);
    void ForgetBuffer(GLuint buffer);
    void ForgetSurface(Surface *surface);
    DeviceState &State() { return *state_; }
    void ApplyStateBlock(StateBlock &block);
    void CaptureStateBlock(StateBlock &block);
    HRESULT PresentTo(HWND window);
    const D3DPRESENT_PARAMETERS &Params() const { return params_; }
    Surface *BackBufferSurface() const { return backBuffer_; }
    uint64_t NextShaderId() { return nextShaderId_++; }
    GLuint WhiteTexture() const { return white_; }

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override { return 512u << 20; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9 **ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9 *pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) override;
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface9 *) override { return D3D_OK; }
    void SetCursorPosition(int, int, DWORD) override {}
    BOOL ShowCursor(BOOL bShow) override {
        BOOL old = cursorShown_;
        cursorShown_ = bShow;
        return old;
    }
    HRESULT GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9 **pSwapChain) override;
    UINT GetNumberOfSwapChains() override { return 1; }
    HRESULT Reset(D3DPRESENT_PARAMETERS *pPresentationParameters) override;
    HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
                    const void *pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9 **ppBackBuffer) override;
    HRESULT GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS *pRasterStatus) override;
    void SetDialogBoxMode(BOOL) override {}
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9 **ppTexture, HANDLE *pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9 **ppIndexBuffer, HANDLE *pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9 **ppSurface,
                               HANDLE *pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL discard,
                                      IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
                          IDirect3DSurface9 *pDestinationSurface, const POINT *pDestPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture,
                          IDirect3DBaseTexture9 *pDestinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9 *pRenderTarget, IDirect3DSurface9 *pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
                        IDirect3DSurface9 *pDestSurface, const RECT *pDestRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9 *pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9 **ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT *pRects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9 *pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9 *pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9 *pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9 *pMaterial) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9 *pLight) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9 *pLight) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL *pEnable) override;
    HRESULT SetClipPlane(DWORD index, const float *pPlane) override;
    HRESULT GetClipPlane(DWORD index, float *pPlane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD *pValue) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9 **ppSB) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9 **ppSB) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9 **ppTexture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9 *pTexture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD *pValue) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD *pValue) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD *pNumPasses) override;
    HRESULT SetScissorRect(const RECT *pRect) override;
    HRESULT GetScissorRect(RECT *pRect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override {
        softwareVP_ = bSoftware;
        return D3D_OK;
    }
    BOOL GetSoftwareVertexProcessing() override { return softwareVP_; }
    HRESULT SetNPatchMode(float n) override {
        nPatch_ = n;
        return D3D_OK;
    }
    float GetNPatchMode() override { return nPatch_; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                            const void *pVertexStreamZeroData, UINT vertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void *pIndexData, D3DFORMAT indexDataFormat,
                                   const void *pVertexStreamZeroData, UINT vertexStreamZeroStride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
                                    IDirect3DVertexDeclaration9 **ppDecl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD *pFVF) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9 *pStreamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9 **ppStreamData, UINT *pOffsetInBytes,
                            UINT *pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9 *pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9 **ppIndexData) override;
    HRESULT CreateVertexShader(const DWORD *pFunction, IDirect3DVertexShader9 **ppShader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9 *pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9 **ppShader) override;
    HRESULT CreatePixelShader(const DWORD *pFunction, IDirect3DPixelShader9 **ppShader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9 *pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9 **ppShader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float *pConstantData,
                                     UINT vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT startRegister, const int *pConstantData,
                                     UINT vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL *pConstantData, UINT boolCount) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float *pConstantData,
                                    UINT vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT startRegister, const int *pConstantData,
                                    UINT vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL *pConstantData, UINT boolCount) override;

private:
    bool Matches(REFIID riid) override { return IsEqualGUID(riid, IID_IDirect3DDevice9); }
    HRESULT CreateImplicitSurfaces();
    void ResetState();
    void ClearNewBuffers();
    void StateChanged() {
        ++ffGeneration_;
        pipelineDirty_ = true;
    }
    VertexDeclaration *FvfDeclaration(DWORD fvf);
    VertexDeclaration *CurrentDeclaration();
    // Everything a draw needs; false when nothing can be drawn.
    bool PrepareDraw(D3DPRIMITIVETYPE type, bool userPointer, GLintptr upOffset, UINT upStride);
    LinkedProgram *SelectProgram(D3DPRIMITIVETYPE type);
    GLuint FFShader(GLenum stage, const std::string &key, std::string (*build)(const void *),
                    const void *state, uint64_t *id);
    void UploadFFUniforms(LinkedProgram &p);
    void ComputeFFUniforms();
    void UploadUserConstants(LinkedProgram &p, int stage, shader::Program *program);
    void ApplyRasterState(D3DPRIMITIVETYPE type);
    void ApplyTargets();
    void ApplyTextures(int units);
    void ApplySampler(int unit);
    void DrawArraysOrElements(D3DPRIMITIVETYPE type, UINT primitives, bool indexed, GLenum indexType,
                              GLintptr indexOffset, GLint baseVertex, GLint first);
    // Waits until the rasterizer has drawn the batch handed on before the last one.
    void WaitForQueuedBatch();

    Direct3D *d3d_;
    UINT adapter_;
    D3DDEVTYPE type_;
    HWND focus_;
    DWORD behavior_;
    EglContext context_;
    D3DPRESENT_PARAMETERS params_{};
    bool lost_ = false;
    bool inScene_ = false;
    BOOL cursorShown_ = FALSE;
    BOOL softwareVP_ = FALSE;
    float nPatch_ = 0.0f;
    int defaultPool_ = 0;
    uint64_t nextShaderId_ = 1;
    SwapChain swapChain_{this};

    std::unique_ptr<DeviceState> state_;
    StateBlock *recording_ = nullptr;
    // The state that Set* calls write: the recording block's while recording.
    DeviceState &Target() { return recording_ ? recording_->state() : *state_; }
    StateMask *RecordingMask() { return recording_ ? &recording_->mask() : nullptr; }

    Surface *backBuffer_ = nullptr;
    Surface *autoDepth_ = nullptr;
    Ref<IDirect3DSurface9> renderTarget_;
    Ref<IDirect3DSurface9> depthStencil_;

    // GL objects and caches.
    GLuint vao_ = 0, drawFbo_ = 0, readFbo_ = 0, white_ = 0, upBuffer_ = 0, upIndexBuffer_ = 0;
    // Draws, vertices and primitives drawn from user pointers issued since the last batch was
    // handed to the rasterizer, and the fence that batch ends with (see DrawArraysOrElements).
    static constexpr unsigned kQueuedDrawsPerBatch = 128;
    static constexpr uint64_t kQueuedVerticesPerBatch = uint64_t{1} << 16;
    static constexpr uint64_t kQueuedUpPrimitivesPerBatch = uint64_t{1} << 12;
    unsigned queuedDraws_ = 0;
    uint64_t queuedVertices_ = 0;
    uint64_t queuedUpPrimitives_ = 0;
    GLsync queuedFence_ = nullptr;
    GLsizeiptr upSize_ = 0, upIndexSize_ = 0;
    std::array<GLuint, 8> samplers_{};
    std::array<bool, 8> samplerDirty_{};
    std::array<GLuint, 8> boundTexture_{};
    bool targetsDirty_ = true;
    bool pipelineDirty_ = true;
    uint64_t ffGeneration_ = 1;
    uint64_t ffComputed_ = 0;
    FFUniforms ff_{};
    std::unordered_map<DWORD, std::unique_ptr<VertexDeclaration>> fvfDecls_;
    struct CompiledFF {
        GLuint shader;
        uint64_t id;
    };
    std::unordered_map<std::string, CompiledFF> ffShaders_;
    std::map<std::pair<uint64_t, uint64_t>, LinkedProgram> programs_;
    uint64_t programsLinked_ = 0;         // every program made, also those a reset dropped
    LinkedProgram *currentProgram_ = nullptr;
    // The fixed-function keys last looked up and what they found, so that a draw whose states
    // differ from the last one's only outside the keys finds its shaders without a look-up.
    struct LastFF {
        bool valid = false;
        GLuint shader = 0;
        uint64_t id = 0;
    };
    FFVertexKey lastVertexKey_{};
    FFPixelKey lastPixelKey_{};
    LastFF lastVertexFF_, lastPixelFF_;
    // The last few keys found, newest first, so that draws that go back and forth between a few
    // states find their shaders without making and hashing the key's text.
    static constexpr size_t kRecentFF = 8;
    template <class Key> using RecentFF = std::vector<std::pair<Key, LastFF>>;
    RecentFF<FFVertexKey> recentVertexFF_;
    RecentFF<FFPixelKey> recentPixelFF_;
    template <class Key> static bool FindRecentFF(RecentFF<Key> &recent, const Key &key, LastFF &found) {
        for (size_t i = 0; i < recent.size(); ++i)
            if (recent[i].first == key) {
                found = recent[i].second;
                std::rotate(recent.begin(), recent.begin() + static_cast<ptrdiff_t>(i),
                            recent.begin() + static_cast<ptrdiff_t>(i) + 1);
                return true;
            }
        return false;
    }
    template <class Key> static void KeepRecentFF(RecentFF<Key> &recent, const Key &key, const LastFF &ff) {
        if (recent.size() == kRecentFF)
            recent.pop_back();
        recent.insert(recent.begin(), {key, ff});
    }
    std::pair<uint64_t, uint64_t> lastProgramIds_{0, 0};
    D3DPRIMITIVETYPE lastPrimitiveClass_ = D3DPT_TRIANGLELIST;
    GLuint usedProgram_ = 0;
    uint32_t enabledAttribs_ = 0;
    // The vertex array's attribute pointers as last given, so that a draw from the same buffers
    // gives them again only where they changed (buffer 0: not known).
    struct AttribPointer {
        GLuint buffer = 0;
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalized = GL_FALSE;
        GLsizei stride = 0;
        GLintptr offset = 0;
        bool operator==(const AttribPointer &) const = default;
    };
    std::array<AttribPointer, kAttribCount> attribPointers_{};
    int pixelSamplers_ = 8;
    // The raster state GL was last given by ApplyRasterState (not known: all of it is sent again;
    // Clear and StretchRect set some of it themselves).
    struct RasterGL {
        std::array<GLint, 4> viewport{};
        std::array<float, 2> depthRange{};
        bool depthTest = false, cull = false, blend = false, stencilTest = false, scissorTest = false,
             polygonOffset = false;
        GLenum depthFunc = 0, cullFace = 0, polygonMode = 0;
        GLboolean depthMask = GL_FALSE;
        std::array<GLenum, 4> blendFunc{};
        std::array<GLenum, 2> blendEquation{};
        std::array<float, 4> blendColor{};
        std::array<GLboolean, 4> colorMask{};
        std::array<GLint, 3> stencilFunc{};
        std::array<GLenum, 3> stencilOp{};
        GLuint stencilWriteMask = 0;
        std::array<GLint, 4> scissor{};
        std::array<float, 2> offset{};
    };
    RasterGL appliedRaster_{};
    bool rasterKnown_ = false;
};

Device *FromInterface(IDirect3DDevice9 *device);

} // namespace sc::d3d9
