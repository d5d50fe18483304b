// The renderer's device objects: the shader pair with its declaration and constant handles, the
// shadow and volume render targets, the ramp textures, and what a lost device drops.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "CSR_MeshData.h"
#include "MeshDeviceShare.h"
#include "MeshServices.h"
#include "MeshVertex.h"
#include "RampTextures.h"
#include "RenderShaders.h"
#include "base/format.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"

#include <cstring>

namespace {

// The mesh vertex: position, normal, diffuse colour and five two-dimensional texture sets.
constexpr D3DVERTEXELEMENT9 kMeshDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    {0, 44, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 52, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
    {0, 60, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 4},
    D3DDECL_END()};

// The largest power of two not above n; 0 when there is none.
int32_t PowerOfTwoBelow(int32_t n) {
    // Without this test a size of zero or less would come back as 1, the value the loop starts
    // from.
    if (n < 1)
        return 0;
    int32_t p = 1;
    // Comparing with n / 2 keeps p from overflowing for large n. For n = 800 the limit is 400, so
    // 256 is doubled once more and the result is 512; for n = 1024 it is 1024 itself.
    while (p <= n / 2)
        p *= 2;
    return p;
}

// Widens the compiler's message byte by byte with no code page conversion, so only plain ASCII is
// sure to come through unchanged. A compile can fail without leaving a message, and a null buffer
// then gives an empty text.
std::wstring ErrorText(ID3DXBuffer *errors) {
    if (!errors || !errors->GetBufferPointer())
        return L"";
    const char *text = static_cast<const char *>(errors->GetBufferPointer());
    return std::wstring(text, text + std::strlen(text));
}

// Replaces a render target and the surface of its single level. The surface holds a reference of
// its own and is released separately. Failure is reported only through null pointers: no texture
// means no surface either, but a texture can be left with a null surface, so both have to be
// tested.
void MakeTarget(IDirect3DDevice9 *device, int32_t width, int32_t height, IDirect3DTexture9 *&texture,
                IDirect3DSurface9 *&surface) {
    SAFE_RELEASE(surface);
    SAFE_RELEASE(texture);
    // Direct3D 9 allows render targets only in the default pool, and resources of that pool must
    // be released before the device can be reset.
    if (FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                     D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                     nullptr)) ||
        !texture) {
        texture = nullptr;
        return;
    }
    if (FAILED(texture->GetSurfaceLevel(0, &surface)))
        surface = nullptr;
}

void MakeDepth(IDirect3DDevice9 *device, int32_t width, int32_t height, IDirect3DSurface9 *&depth) {
    SAFE_RELEASE(depth);
    // The TRUE lets the driver discard the contents once another depth surface is set, so no pass
    // can count on depth values left by an earlier one.
    if (FAILED(device->CreateDepthStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height),
                                                 D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth,
                                                 nullptr)))
        depth = nullptr;
}

} // namespace

// Builds the vertex half and then the pixel half, returning E_FAIL at the first failure it tests
// for. It also returns 0 when there is no device, so a success code alone does not prove that
// shaders exist.
HRESULT CSR_CharacterRender::CreateShaders() {
    if (!Device)
        return 0;
    // The old objects go first, because the calls below overwrite these pointers without releasing
    // what they hold.
    ReleaseShaders();
    ShaderErrorText.clear();

    ID3DXBuffer *code = nullptr, *errors = nullptr;
    // A compile failure is reported through the caller's error path, with the compiler's text
    // kept here: a device reset must never stop on a modal box.
    HRESULT hr =
        D3DXCompileShader(kRenderVertexShader, static_cast<UINT>(std::strlen(kRenderVertexShader)), nullptr,
                          nullptr, "vs_main", "vs_3_0", D3DXSHADER_DEBUG, &code, &errors, &VertexConstants);
    if (FAILED(hr)) {
        // The message is copied into the string before the buffer that holds it is released.
        ShaderErrorText = L"Assemble Error! " + ErrorText(errors);
        SAFE_RELEASE(errors);
        SAFE_RELEASE(code);
        SAFE_RELEASE(VertexConstants);
        return E_FAIL;
    }
    // A successful compile can still leave warnings in this buffer, and the pixel compile below
    // reuses the pointer.
    SAFE_RELEASE(errors);
    hr = Device->CreateVertexShader(static_cast<const DWORD *>(code->GetBufferPointer()), &VertexShader);
    if (FAILED(hr)) {
        ShaderErrorText = L"Create Fail!";
        SAFE_RELEASE(code);
        return E_FAIL;
    }
    // A failed declaration does not fail the whole call; the member is only left null.
    if (FAILED(Device->CreateVertexDeclaration(kMeshDeclaration, &VertexDeclaration)))
        VertexDeclaration = nullptr;
    // A handle is null when the compiled shader has no such constant, for instance because the
    // compiler dropped it as unused. That is why handles are tested before a value is set through
    // them.
    hWorldViewMatrix = VertexConstants->GetConstantByName(nullptr, "WorldViewMatrix");
    hWorldViewProjMatrix = VertexConstants->GetConstantByName(nullptr, "WorldViewProjMatrix");
    hLightDirection = VertexConstants->GetConstantByName(nullptr, "LightDirection");
    hFarClip = VertexConstants->GetConstantByName(nullptr, "FarClip");
    // This writes the initial values from the shader source to the device, so it has to come
    // before the single values below, which it would otherwise overwrite.
    VertexConstants->SetDefaults(Device);
    const D3DXVECTOR4 light(LightDirection.x, LightDirection.y, LightDirection.z, 0.0f);
    if (hLightDirection)
        VertexConstants->SetVector(Device, hLightDirection, &light);
    // The value is taken from Camera.Far at this moment, so a far distance of 650 gives 100; the
    // shader constant does not follow later changes by itself.
    if (hFarClip)
        VertexConstants->SetFloat(Device, hFarClip, Camera.Far / 6.5f);
    // The device keeps its own copy of the code once the shader is created. The constant table is
    // a separate object and stays, since its handles are needed for setting values later.
    SAFE_RELEASE(code);

    hr = D3DXCompileShader(kRenderPixelShader, static_cast<UINT>(std::strlen(kRenderPixelShader)), nullptr,
                           nullptr, "ps_main", "ps_3_0", D3DXSHADER_DEBUG, &code, &errors, &PixelConstants);
    if (FAILED(hr)) {
        ShaderErrorText = L"Assemble Error! " + ErrorText(errors);
        SAFE_RELEASE(errors);
        SAFE_RELEASE(code);
        SAFE_RELEASE(PixelConstants);
        return E_FAIL;
    }
    SAFE_RELEASE(errors);
    hr = Device->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &PixelShader);
    if (hr == E_OUTOFMEMORY || hr == D3DERR_OUTOFVIDEOMEMORY || hr == D3DERR_INVALIDCALL) {
        SAFE_RELEASE(code);
        return E_FAIL;
    }
    hModulateRatio0 = PixelConstants->GetConstantByName(nullptr, "ModulateRatio0");
    hModulateRatio1 = PixelConstants->GetConstantByName(nullptr, "ModulateRatio1");
    hDrawShadow = PixelConstants->GetConstantByName(nullptr, "DrawShadow");
    hGenerateShadow = PixelConstants->GetConstantByName(nullptr, "GenerateShadow");
    hGenerateVolume = PixelConstants->GetConstantByName(nullptr, "GenerateVolume");
    hAlphaBlend = PixelConstants->GetConstantByName(nullptr, "AlphaBlend");
    hbVolumeLight = PixelConstants->GetConstantByName(nullptr, "bVolumeLight");
    hScreenLightPos = PixelConstants->GetConstantByName(nullptr, "ScreenLightPos");
    SAFE_RELEASE(code);
    PixelConstants->SetDefaults(Device);
    // Set after SetDefaults for the same reason as the light direction: the defaults would replace
    // it.
    if (hDrawShadow)
        PixelConstants->SetBool(Device, hDrawShadow, FALSE);
    return 0;
}

void CSR_CharacterRender::ReleaseShaders() {
    SAFE_RELEASE(VertexShader);
    SAFE_RELEASE(VertexDeclaration);
    SAFE_RELEASE(PixelShader);
    SAFE_RELEASE(VertexConstants);
    SAFE_RELEASE(PixelConstants);
    // Handles are valid only with the table they came from, so they are cleared together with the
    // tables.
    hWorldViewMatrix = hWorldViewProjMatrix = hLightDirection = hFarClip = nullptr;
    hModulateRatio0 = hModulateRatio1 = hDrawShadow = hGenerateShadow = hGenerateVolume = nullptr;
    hbVolumeLight = hScreenLightPos = hAlphaBlend = nullptr;
}

// Reacts to a changed space size without creating anything: it drops targets that no longer fit
// and raises ShadowTargetsDue, leaving the creation to CreateShadowTargets. A change from 800 x
// 600 to 1000 x 700 keeps the targets, as both sizes round down to 512 x 512.
void CSR_CharacterRender::SizeShadowTargets() {
    if (SpaceWidth < 0 || SpaceHeight < 0 || !Device)
        return;
    const int32_t width = PowerOfTwoBelow(SpaceWidth);
    const int32_t height = PowerOfTwoBelow(SpaceHeight);
    // The pointers are tested as well as the size, because a failed creation or a call to
    // ReleaseTargets leaves the recorded size in place with nothing behind it.
    if (width == ShadowWidth && height == ShadowHeight && ShadowTexture && ShadowSurface && VolumeTexture &&
        VolumeSurface && ShadowDepth && VolumeDepth)
        return;
    ShadowWidth = width;
    ShadowHeight = height;
    ReleaseTargets();
    // ReleaseTargets clears this flag, so it has to be set after that call. With a side of 0 there
    // is nothing to create and it stays false.
    ShadowTargetsDue = width != 0 && height != 0;
}

void CSR_CharacterRender::CreateShadowTargets() {
    // Cleared before any work, so a failed creation does not leave the request standing;
    // SizeShadowTargets raises it again.
    ShadowTargetsDue = false;
    if (SpaceWidth < 0 || SpaceHeight < 0 || !Device)
        return;
    const int32_t width = PowerOfTwoBelow(SpaceWidth);
    const int32_t height = PowerOfTwoBelow(SpaceHeight);
    // Targets of that size are kept as they are: each pass clears its target and depth buffer
    // before it draws, so nothing of what they held shows.
    if (width != 0 && height != 0 && width == ShadowWidth && height == ShadowHeight && ShadowTexture &&
        ShadowSurface && VolumeTexture && VolumeSurface && ShadowDepth && VolumeDepth)
        return;
    ShadowWidth = width;
    ShadowHeight = height;
    // A texture cannot have a side of 0, so the old targets are dropped and none replace them.
    if (ShadowWidth == 0 || ShadowHeight == 0) {
        SAFE_RELEASE(ShadowSurface);
        SAFE_RELEASE(ShadowTexture);
        ReleaseTargets();
        return;
    }
    MakeTarget(Device, ShadowWidth, ShadowHeight, ShadowTexture, ShadowSurface);
    MakeTarget(Device, ShadowWidth, ShadowHeight, VolumeTexture, VolumeSurface);
    // The targets may be larger than the window: each draws with a depth buffer of its own size.
    MakeDepth(Device, ShadowWidth, ShadowHeight, ShadowDepth);
    MakeDepth(Device, ShadowWidth, ShadowHeight, VolumeDepth);
}

HRESULT CSR_CharacterRender::RestoreTextures() {
    if (!Owner)
        return 0;
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (!item->Mesh || item->Mesh->Objects.empty())
            continue;
        // TextureFolder is a member that each item overwrites, so after the loop it names the
        // folder of the last item that had objects.
        TextureFolder = ItemTextureFolder(item->Kind.Word());
        CreateMeshDeviceObjects(item->Mesh, Device, TextureFolder);
    }
    ReleaseRamps();
    FlatRamp = CreateRampTexture(Device, RAMP_FLAT);
    SoftRamp = CreateRampTexture(Device, RAMP_SOFT);
    BandRamp = CreateRampTexture(Device, RAMP_BAND);
    return 0;
}

std::wstring CSR_CharacterRender::ItemTextureFolder(const sc::vocab::ItemKindText &kind) const {
    const std::wstring style = Owner ? Owner->RenderStyle() : L"";
    return sc::Format(kind.Is(sc::vocab::ItemKind::Back) ? L"Resource\\%s\\Map\\textures\\"
                                                         : L"Resource\\%s\\Mesh\\textures\\",
                      style.c_str());
}

void CSR_CharacterRender::ReleaseRamps() {
    SAFE_RELEASE(SoftRamp);
    SAFE_RELEASE(BandRamp);
    SAFE_RELEASE(FlatRamp);
}

// Leaves ShadowWidth and ShadowHeight as they were, so the null pointers are what tells the sizing
// methods that targets are missing.
void CSR_CharacterRender::ReleaseTargets() {
    SAFE_RELEASE(ShadowTexture);
    SAFE_RELEASE(ShadowSurface);
    SAFE_RELEASE(VolumeTexture);
    SAFE_RELEASE(VolumeSurface);
    SAFE_RELEASE(ShadowDepth);
    SAFE_RELEASE(VolumeDepth);
    ShadowTargetsDue = false;
}

void CSR_CharacterRender::ClearScene() {
    ReleaseRamps();
    ReleaseTargets();
    // The device holds a reference to a bound texture, so it is unbound here to let its memory go.
    if (Device)
        Device->SetTexture(0, nullptr);
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (item->Mesh)
            item->Mesh->ReleaseDeviceObjects();
        // The kind is read while the item still exists and chooses the teardown. For Object items
        // DeleteRenderItem is the whole of it, while the other two branches delete the record
        // themselves.
        const sc::vocab::ItemKind kind = item->Kind.Kind();
        if (kind == sc::vocab::ItemKind::Back) {
            DestroyBackRenderItem(item);
            delete item;
        } else if (kind == sc::vocab::ItemKind::Object) {
            DeleteRenderItem(item);
        } else {
            DestroyRenderItem(item);
            delete item;
        }
    }
    // Until this call the list holds pointers to deleted items. The boxes are reset along with it,
    // so that none outlives its item.
    Items.RemoveAll();
    ItemBoxes.Reset();
}
