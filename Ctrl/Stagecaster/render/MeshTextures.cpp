// The textures of a mesh and the device helpers that set a mesh material and a face group's
// texture stages.
#include "CSR_MeshData.h"
#include "MeshServices.h"
#include "TextureFileCache.h"
#include "base/path.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"

#include <algorithm>
#include <filesystem>

namespace {

// "%s\%s" of the folder and a name that stays inside it; empty for an empty name or one that
// climbs out of the folder or names an absolute place, also through a symbolic link.
std::wstring FolderFile(const std::wstring &folder, const std::wstring &name) {
    if (name.empty() || !sc::IsContainedRelativePath(name))
        return {};
    // Links can be followed only for something that exists. A path with nothing there is passed
    // on, and FileExists turns it down later.
    std::wstring path = folder + L"\\" + name;
    if (sc::PathExists(path) && !sc::IsPathInside(path, folder))
        return {};
    return path;
}

// A regular file exists at the path (the file search of the class library: folders do not count
// as texture files).
bool FileExists(const std::wstring &path) {
    // With an error code given, a failed query counts as "no such file" and does not throw.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(sc::ResolvePath(path), error);
}

// Asks for the 8-bit palette format with a full mip chain, where LoadTextureFile keeps the file's
// own format. Null on failure; otherwise the caller holds the new reference.
IDirect3DTexture9 *LoadPaletteTexture(IDirect3DDevice9 *device, const std::wstring &path) {
    IDirect3DTexture9 *texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileExW(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                            D3DFMT_P8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                            nullptr, nullptr, &texture)))
        return nullptr;
    return texture;
}

// Picks the loader by which files exist: both go to LoadTwoFileTexture, the first alone to
// LoadPaletteTexture. When the second file exists but the pair cannot be combined, the result is
// null, not the first file alone.
IDirect3DTexture9 *LoadMaterialTexture(IDirect3DDevice9 *device, const std::wstring &first,
                                       const std::wstring &second) {
    if (!FileExists(first))
        return nullptr;
    if (FileExists(second)) {
        IDirect3DTexture9 *texture = nullptr;
        if (FAILED(LoadTwoFileTexture(&texture, device, first, second)))
            return nullptr;
        return texture;
    }
    return LoadPaletteTexture(device, first);
}

// Fixes what the texel loop in LoadTwoFileTexture relies on: 32-bit texels that can be read as
// DWORDs, the file's exact size without rounding to a power of two, and a single level, so that no
// smaller level is left without the new alpha.
IDirect3DTexture9 *LoadArgbLevel(IDirect3DDevice9 *device, const std::wstring &path) {
    IDirect3DTexture9 *texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileExW(device, path.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                            1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                            D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture)))
        return nullptr;
    return texture;
}

} // namespace

// Loads both files as ARGB, writes the alpha straight into the colour texture and hands that
// texture out; the mask texture serves only as a source. `out` is null on every failure after the
// argument check, and on success the caller owns the one reference.
HRESULT LoadTwoFileTexture(IDirect3DTexture9 **out, IDirect3DDevice9 *device, const std::wstring &first,
                           const std::wstring &second) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!device)
        return E_FAIL;
    IDirect3DTexture9 *colour = LoadArgbLevel(device, first);
    IDirect3DTexture9 *mask = colour ? LoadArgbLevel(device, second) : nullptr;
    if (!colour || !mask) {
        if (colour)
            colour->Release();
        return E_FAIL;
    }
    D3DSURFACE_DESC colourDesc{}, maskDesc{};
    D3DLOCKED_RECT target{}, source{};
    // Stays a failure until the texels are written, so a failed description, an empty size or a
    // failed lock all end in the same release below.
    HRESULT hr = E_FAIL;
    if (SUCCEEDED(colour->GetLevelDesc(0, &colourDesc)) && SUCCEEDED(mask->GetLevelDesc(0, &maskDesc)) &&
        colourDesc.Width && colourDesc.Height && maskDesc.Width && maskDesc.Height &&
        SUCCEEDED(colour->LockRect(0, &target, nullptr, 0))) {
        if (SUCCEEDED(mask->LockRect(0, &source, nullptr, D3DLOCK_READONLY))) {
            // The second file's brightness becomes the alpha, sampled at the first file's size.
            for (UINT y = 0; y < colourDesc.Height; ++y) {
                // Pitch is the length of a row in bytes and may exceed Width * 4, so rows are
                // stepped in bytes before the cast.
                auto *row = reinterpret_cast<DWORD *>(static_cast<BYTE *>(target.pBits) + y * target.Pitch);
                // Nearest row, rounded down: with 256 rows of colour and 64 of mask, row 255 reads
                // row 63. As y is below the colour height, the result stays below the mask height.
                // The product is taken in 64 bits so that it cannot overflow.
                const UINT sy = static_cast<UINT>(uint64_t{y} * maskDesc.Height / colourDesc.Height);
                const auto *maskRow = reinterpret_cast<const DWORD *>(
                    static_cast<const BYTE *>(source.pBits) + sy * source.Pitch);
                for (UINT x = 0; x < colourDesc.Width; ++x) {
                    const DWORD m = maskRow[uint64_t{x} * maskDesc.Width / colourDesc.Width];
                    // The weights of red, green and blue add up to 256, so the shift by 8 brings
                    // the sum back to 0..255: white gives 255, pure red 255 * 77 >> 8 = 76.
                    const DWORD brightness =
                        (((m >> 16) & 0xFF) * 77 + ((m >> 8) & 0xFF) * 150 + (m & 0xFF) * 29) >> 8;
                    // Keeps the colour bits and replaces the alpha byte: 0xFF102030 with
                    // brightness 76 (0x4C) becomes 0x4C102030.
                    row[x] = (row[x] & 0x00FFFFFFu) | (brightness << 24);
                }
            }
            mask->UnlockRect(0);
            hr = D3D_OK;
        }
        colour->UnlockRect(0);
    }
    // The mask is done with on success and failure alike; the colour texture is released only on
    // failure.
    mask->Release();
    if (FAILED(hr)) {
        colour->Release();
        return hr;
    }
    *out = colour;
    return D3D_OK;
}

HRESULT LoadTextureFile(IDirect3DDevice9 *device, const std::wstring &path, IDirect3DTexture9 **out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return D3DXCreateTextureFromFileExW(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE,
                                        0, nullptr, nullptr, out);
}

// Fills the list so that a position identifies its user: materials first, entry m for material m
// in a list started empty, then one entry for each object naming its own file. A texture that
// cannot be had still takes a null entry, as leaving it out would shift every later position.
void LoadMeshTextures(CSR_MeshData *mesh, IDirect3DDevice9 *device, DeviceObjectList &list,
                      const std::wstring &folder) {
    if (!mesh)
        return;
    // A texture file that another mesh on the device loaded is taken from there.
    TextureFileCache &cache = TextureFileCache::Shared();
    for (size_t m = list.size(); m < mesh->Materials.size(); ++m) {
        const CSR_Material &material = *mesh->Materials[m];
        IDirect3DTexture9 *texture = nullptr;
        const std::wstring first = FolderFile(folder, material.TextureName.str());
        if (device && FileExists(first)) {
            // A second file that is not there is treated as not named: the cache is asked with an
            // empty second path, and LoadMaterialTexture, which sees the same string, takes the
            // palette route.
            std::wstring second = FolderFile(folder, material.TextureName2.str());
            if (!FileExists(second))
                second.clear();
            texture = cache.Load(device, first, second,
                                 [&] { return LoadMaterialTexture(device, first, second); });
        }
        list.push_back(texture);
    }
    for (auto &object : mesh->Objects) {
        if (object->TextureFile->IsEmpty())
            continue;
        const std::wstring path = FolderFile(folder, object->TextureFile->str());
        IDirect3DTexture9 *texture = nullptr;
        if (device && FileExists(path))
            texture = cache.Load(device, path, L"", [&] { return LoadPaletteTexture(device, path); });
        // Taken before the push, so it is the position of the entry about to be added: after 3
        // materials, the first object with a file gets 3 and the next 4. Objects without a file
        // keep the TextureIndex they had.
        object->TextureIndex = static_cast<INT>(list.size());
        list.push_back(texture);
    }
}

// `out` must not be null, as it is cleared before anything is checked. The returned pointer is
// `out` itself, also when the index names no material.
D3DMATERIAL9 *SetMeshMaterial(D3DMATERIAL9 *out, const CSR_MeshData *mesh, IDirect3DDevice9 *device,
                              INT index, float alpha) {
    *out = D3DMATERIAL9{};
    if (!mesh || index < 0 || static_cast<size_t>(index) >= mesh->Materials.size() || !mesh->Materials[index])
        return out;
    const CSR_Material &m = *mesh->Materials[index];
    // Only a negative alpha means "use the material's own"; 0 is taken as given and makes the
    // material fully transparent.
    const float a = alpha < 0.0f ? m.Opacity : alpha;
    // Brings the colour channels from 0..255 to the 0..1 that Direct3D expects: 51 becomes 0.2.
    auto colour = [](const MaterialColour &c, float alphaValue) {
        D3DCOLORVALUE v;
        v.r = c.Red / 255.0f;
        v.g = c.Green / 255.0f;
        v.b = c.Blue / 255.0f;
        v.a = alphaValue;
        return v;
    };
    out->Ambient = colour(m.Ambient, a);
    out->Diffuse = colour(m.Diffuse, a);
    out->Specular = colour(m.Specular, a);
    // The emissive colour carries no alpha, and Power keeps the zero from the clearing above.
    out->Emissive = colour(m.Colour4, 0.0f);
    if (device)
        device->SetMaterial(out);
    return out;
}

void SetMeshTextures(IDirect3DDevice9 *device, const DeviceObjectList &list, IDirect3DTexture9 *ramp,
                     IDirect3DTexture9 *fallback, INT position) {
    if (!device)
        return;
    // The fallback goes on all three stages first, so no texture of the group drawn before stays
    // bound. A position outside the list ends with just that, the stage states untouched.
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTexture(stage, fallback);
    if (position < 0 || static_cast<size_t>(position) >= list.size())
        return;
    // The list stores plain IUnknown pointers; the cast holds only for a list of textures such as
    // LoadMeshTextures fills, not for one of buffers.
    auto *texture = static_cast<IDirect3DTexture9 *>(list[static_cast<size_t>(position)]);
    device->SetTexture(0, texture ? texture : fallback);
    device->SetTexture(2, ramp);
    // The lighting value runs from 0 to 1 across the ramp: a face turned full to the light (1)
    // takes the ramp's last texel, where a wrapping sampler would take its first.
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Stage 0 multiplies texture and diffuse, in colour and in alpha, so the mask alpha from a
    // two-file texture and the material's opacity both count.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Stage 1 multiplies that result by its own texture, which is still the fallback bound above.
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

// Ends what SetMeshTextures set up. In the fixed-function pipeline a disabled colour operation at
// stage 0 also ends all later stages, so a textured draw after this needs the operations set
// again, as SetMeshTextures does for a position inside the list.
void ClearMeshTextureStages(IDirect3DDevice9 *device) {
    if (!device)
        return;
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
