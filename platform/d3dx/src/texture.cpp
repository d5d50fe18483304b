// Textures from image files and memory, mip filtering and surface saving.
#include "d3dx/image.h"
#include "d3dx/prepared_images.h"

#include "base/atomicfile.h"
#include "base/files.h"
#include "base/path.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using sc::d3dx::Image;

namespace {

// Rounds up to a power of two: 300 gives 512, 256 stays 256, and 0 gives 1. The stop at 2^30 keeps
// the shift from running past the top bit to zero, which would never end the loop; larger values
// give 2^30.
UINT NextPow2(UINT v) {
    UINT p = 1;
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

// Counts the levels down to 1x1, the top one included. The shorter side stays at 1 while the
// longer goes on halving: 8x2, 4x1, 2x1, 1x1 makes 4.
UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

// Asks the adapter about a texture of this format under the current display mode. GetDirect3D
// hands over a reference, which has to be released before returning.
bool Supported(IDirect3DDevice9 *device, D3DFORMAT f, DWORD usage) {
    IDirect3D9 *d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)))
        return false;
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(0, &mode);
    // The dynamic flag is masked out, so the answer is about the format and the remaining usage
    // bits alone.
    HRESULT hr = d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format,
                                        usage & ~D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, f);
    d3d->Release();
    return SUCCEEDED(hr);
}

// The closest format the device has for one it lacks (a palette becomes 32-bit colour).
D3DFORMAT Nearest(IDirect3DDevice9 *device, D3DFORMAT f, DWORD usage, bool alpha) {
    if (Supported(device, f, usage))
        return f;
    // The palette formats are named here because HasAlpha answers false for them. The last resort,
    // A8R8G8B8, is returned without being asked about, so a caller learns of a refusal from
    // CreateTexture.
    D3DFORMAT fallback = alpha || f == D3DFMT_P8 || f == D3DFMT_A8P8 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return Supported(device, fallback, usage) ? fallback : D3DFMT_A8R8G8B8;
}

// Decides whether a substitute format needs an alpha channel and whether a saved PNG keeps its
// alpha. A format not listed counts as opaque, DXT1 among them.
bool HasAlpha(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A32B32G32R32F:
        return true;
    default:
        return false;
    }
}

bool ReadFile(const wchar_t *path, std::vector<uint8_t> &out) {
    // Building a string view from a null pointer is undefined, so null is turned away first.
    // D3DXGetImageInfoFromFileW relies on this, as it does not check its path itself.
    if (!path)
        return false;
    return sc::ReadRegularFile(std::wstring_view(path), out, size_t{1} << 31);
}

// Describes the source image, not the texture made from it: a 300x200 file loaded into a 512x256
// texture still reports 300x200. An image without stored levels counts as having one.
void FillInfo(const Image &img, D3DXIMAGE_INFO *info) {
    if (!info)
        return;
    info->Width = img.width;
    info->Height = img.height;
    info->Depth = 1;
    info->MipLevels = img.levels.empty() ? 1 : static_cast<UINT>(img.levels.size());
    info->Format = img.format;
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = img.fileFormat;
}

// Writes BGRA pixels into one locked level in the texture's format.
HRESULT WriteLevel(IDirect3DTexture9 *tex, UINT level, const std::vector<uint32_t> &px, D3DFORMAT format) {
    D3DSURFACE_DESC d;
    tex->GetLevelDesc(level, &d);
    D3DLOCKED_RECT lr;
    HRESULT hr = tex->LockRect(level, &lr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // The result is held in `ok` so that the level is unlocked whether or not the conversion
    // worked. `px` must hold d.Width * d.Height pixels, since the size comes from the texture and
    // not from the caller.
    bool ok = sc::d3dx::FromBgra(format, px.data(), d.Width, d.Height, static_cast<uint8_t *>(lr.pBits),
                                 static_cast<UINT>(lr.Pitch));
    tex->UnlockRect(level);
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

// Copies `rows` rows of `rowBytes` each, packed in `src`, into a locked level.
void CopyRows(const D3DLOCKED_RECT &lr, const void *src, size_t rowBytes, UINT rows) {
    // The lock's pitch may be larger than the packed row, so each side advances by its own stride
    // and one big copy would skew the image. The offsets are computed in size_t so that large
    // levels do not overflow 32 bits.
    for (UINT r = 0; r < rows; ++r)
        std::memcpy(static_cast<uint8_t *>(lr.pBits) + static_cast<size_t>(r) * lr.Pitch,
                    static_cast<const uint8_t *>(src) + static_cast<size_t>(r) * rowBytes, rowBytes);
}

HRESULT WriteFloatLevel(IDirect3DTexture9 *tex, UINT level, const std::vector<float> &rgba, UINT w, UINT h) {
    D3DSURFACE_DESC d;
    tex->GetLevelDesc(level, &d);
    // The rows are copied unconverted, so the level must match the image's size exactly. The
    // caller has already made sure that the format is A32B32G32R32F.
    if (d.Width != w || d.Height != h)
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr;
    HRESULT hr = tex->LockRect(level, &lr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // Four floats of 4 bytes each make 16 bytes a texel.
    CopyRows(lr, rgba.data(), static_cast<size_t>(w) * 16, h);
    tex->UnlockRect(level);
    return D3D_OK;
}

// The level below `px` (BGRA, w x h), nw x nh, as the mip filter makes it.
std::vector<uint32_t> NextLevel(const std::vector<uint32_t> &px, UINT w, UINT h, UINT nw, UINT nh,
                                DWORD filter) {
    // The filter kind is in the low byte; the higher bits are option flags and are ignored here.
    // NONE is treated as POINT, so a level below always gets pixels.
    if ((filter & 0xFF) == D3DX_FILTER_POINT || (filter & 0xFF) == D3DX_FILTER_NONE)
        return sc::d3dx::Resample(px, w, h, nw, nh, D3DX_FILTER_POINT);
    // An exact halving, with a side of 1 staying 1, takes the dedicated routine; other size steps
    // go through the general box resampler.
    if (nw == std::max(1u, w / 2) && nh == std::max(1u, h / 2))
        return sc::d3dx::HalfSize(px, w, h);
    return sc::d3dx::Resample(px, w, h, nw, nh, D3DX_FILTER_BOX);
}

// Fills the levels below `srcLevel` from its pixels `px` (BGRA, w x h, as read back from it).
HRESULT FilterFrom(IDirect3DTexture9 *tex, std::vector<uint32_t> px, UINT w, UINT h, UINT srcLevel, DWORD filter) {
    const UINT levels = tex->GetLevelCount();
    for (UINT l = srcLevel + 1; l < levels; ++l) {
        D3DSURFACE_DESC nd;
        tex->GetLevelDesc(l, &nd);
        // Each level is made from the BGRA pixels of the one above as computed, not from what the
        // texture's format kept of them. `w` and `h` have to follow `px`, or the next step would
        // read it with the wrong row length. If srcLevel is the last level, the loop does not run
        // and the call succeeds.
        px = NextLevel(px, w, h, nd.Width, nd.Height, filter);
        w = nd.Width;
        h = nd.Height;
        HRESULT hr = WriteLevel(tex, l, px, nd.Format);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

// The sizes, level count and filters a load of `img` gives its texture (all but the format, which
// depends on the device).
struct Shape {
    UINT width, height, mipLevels;
    DWORD filter, mipFilter;
    // Compares resolved values, so a load that asked for D3DX_DEFAULT matches levels made with an
    // explicit triangle filter for the top and box filter for the mips.
    bool operator==(const Shape &o) const {
        return width == o.width && height == o.height && mipLevels == o.mipLevels && filter == o.filter &&
               mipFilter == o.mipFilter;
    }
};

// Both CreateFromImage and MakeMips resolve their arguments here, which is what lets levels made
// ahead be matched to a later load. For a 300x200 image, default sizes give 512x256 and the
// default level count then gives 10; D3DX_DEFAULT_NONPOW2 or D3DX_FROM_FILE keeps 300x200.
Shape ShapeOf(const Image &img, UINT width, UINT height, UINT mipLevels, DWORD filter, DWORD mipFilter) {
    bool keepSize = width == D3DX_DEFAULT_NONPOW2 || width == D3DX_FROM_FILE;
    if (width == 0 || width == D3DX_DEFAULT)
        width = NextPow2(img.width);
    else if (keepSize)
        width = img.width;
    keepSize = height == D3DX_DEFAULT_NONPOW2 || height == D3DX_FROM_FILE;
    if (height == 0 || height == D3DX_DEFAULT)
        height = NextPow2(img.height);
    else if (keepSize)
        height = img.height;
    UINT fileLevels = img.levels.empty() ? 1 : static_cast<UINT>(img.levels.size());
    if (mipLevels == D3DX_FROM_FILE)
        mipLevels = fileLevels;
    else if (mipLevels == 0 || mipLevels == D3DX_DEFAULT)
        mipLevels = FullChain(width, height);
    // The chain depends on the final size, so this comes after width and height are settled.
    // Asking for 12 levels of a 64x64 texture gives 7.
    mipLevels = std::min(mipLevels, FullChain(width, height));
    if (filter == D3DX_DEFAULT)
        filter = D3DX_FILTER_TRIANGLE;
    if (mipFilter == D3DX_DEFAULT)
        mipFilter = D3DX_FILTER_BOX;
    return Shape{width, height, mipLevels, filter, mipFilter};
}

// The first level's pixels from the image's BGRA pixels: colour-keyed texels cleared, then resized.
std::vector<uint32_t> TopLevel(std::vector<uint32_t> px, const Image &img, const Shape &shape,
                               D3DCOLOR colorKey) {
    // A key of 0 means no keying. The whole 32-bit value must match, alpha included, so 0xFF000000
    // clears only opaque black. This comes before the resize, because filtering would blend the
    // key colour into its neighbours and it would no longer match.
    if (colorKey != 0)
        for (uint32_t &c : px)
            if (c == colorKey)
                c = 0;
    if (shape.width != img.width || shape.height != img.height)
        px = sc::d3dx::Resample(px, img.width, img.height, shape.width, shape.height, shape.filter);
    return px;
}

std::vector<uint8_t> BytesOf(const std::vector<uint32_t> &px) {
    std::vector<uint8_t> bytes(px.size() * 4);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!px.empty())
        std::memcpy(bytes.data(), px.data(), bytes.size());
    return bytes;
}

// Writes levels made ahead into the texture; false (and nothing written) when its levels are not
// the ones they were made for.
bool FillPrepared(IDirect3DTexture9 *tex, sc::d3dx::PreparedMips &mips) {
    // Both the texture's own level count and the number of byte buffers have to agree with `count`
    // before either is indexed.
    if (tex->GetLevelCount() != mips.count || mips.bytes.size() != mips.count)
        return false;
    // Checks every level before the first is written, so a mismatch leaves the texture untouched.
    // Sizes are derived as MakeMips derives them: a 300x5 top level has a 37x1 level 3, which must
    // hold 37 * 1 * 4 = 148 bytes.
    for (UINT l = 0; l < mips.count; ++l) {
        D3DSURFACE_DESC d;
        if (FAILED(tex->GetLevelDesc(l, &d)) || d.Format != mips.format ||
            d.Width != std::max(1u, mips.width >> l) || d.Height != std::max(1u, mips.height >> l) ||
            mips.bytes[l].size() != static_cast<size_t>(d.Width) * d.Height * 4)
            return false;
    }
    for (UINT l = 0; l < mips.count; ++l) {
        std::vector<uint8_t> &bytes = mips.bytes[l];
        if (SUCCEEDED(sc::FillTextureLevel(tex, l, bytes)))
            continue;
        // A texture that cannot take the bytes whole is written through a lock.
        D3DLOCKED_RECT lr;
        if (FAILED(tex->LockRect(l, &lr, nullptr, 0)))
            return false;
        CopyRows(lr, bytes.data(), static_cast<size_t>(std::max(1u, mips.width >> l)) * 4,
                 std::max(1u, mips.height >> l));
        tex->UnlockRect(l);
    }
    return true;
}

// `img` is the caller's to give up: its BGRA pixels are taken, not copied. `mips`, when given, are
// its levels made ahead, taken when they are those this load makes.
HRESULT CreateFromImage(IDirect3DDevice9 *device, Image &img, UINT width, UINT height, UINT mipLevels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                        D3DCOLOR colorKey, D3DXIMAGE_INFO *info, IDirect3DTexture9 **pp,
                        sc::d3dx::PreparedMips *mips = nullptr) {
    const Shape shape = ShapeOf(img, width, height, mipLevels, filter, mipFilter);
    width = shape.width;
    height = shape.height;
    mipLevels = shape.mipLevels;
    filter = shape.filter;
    mipFilter = shape.mipFilter;
    UINT fileLevels = img.levels.empty() ? 1 : static_cast<UINT>(img.levels.size());
    // Either value means the image's own format; whether the device can use it is settled next.
    if (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE)
        format = img.format;
    // The alpha flag comes from the image, not from the requested format. A DXT5 image on a device
    // without DXT5 becomes A8R8G8B8, and since that differs from img.format, its stored blocks are
    // no longer copied below but decoded.
    format = Nearest(device, format, usage, HasAlpha(img.format));
    if (sc::IsCompressedFormat(format) && ((width % 4) || (height % 4)))
        format = HasAlpha(img.format) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; // blocks need whole 4x4 tiles

    IDirect3DTexture9 *tex = nullptr;
    HRESULT hr = device->CreateTexture(width, height, mipLevels, usage, format, pool, &tex, nullptr);
    if (FAILED(hr))
        return hr;

    bool sameSize = width == img.width && height == img.height;
    // The number of levels filled so far, which steers the rest: at 0 the top level is made from
    // pixels, and while it is below mipLevels the remaining levels are filtered from level `copied
    // - 1`.
    UINT copied = 0;
    // Prepared levels are used only if this load would make the same ones, so the format compared
    // is the one settled for this device, not the one requested. FillPrepared stands last because
    // it is the test that writes.
    if (mips && mips->made && mips->format == format && mips->colorKey == colorKey &&
        Shape{mips->width, mips->height, mips->count, mips->filter, mips->mipFilter} == shape &&
        FillPrepared(tex, *mips)) {
        copied = mipLevels;
    } else if (!img.levels.empty() && format == img.format && sameSize && colorKey == 0) {
        // Stored levels go in as they are.
        for (; copied < std::min(fileLevels, mipLevels); ++copied) {
            D3DLOCKED_RECT lr;
            if (FAILED(tex->LockRect(copied, &lr, nullptr, 0)))
                break;
            const auto &lvl = img.levels[copied];
            UINT rows = sc::FormatRowCount(format, std::max(1u, height >> copied));
            UINT pitch = sc::FormatRowPitch(format, std::max(1u, width >> copied));
            CopyRows(lr, lvl.data(), pitch, rows);
            tex->UnlockRect(copied);
        }
    } else if (!img.rgba.empty() && format == D3DFMT_A32B32G32R32F && sameSize) {
        // Float pixels go in directly and so keep values that 8-bit channels cannot hold. If this
        // fails, `copied` stays 0 and the BGRA route is taken.
        if (SUCCEEDED(WriteFloatLevel(tex, 0, img.rgba, width, height)))
            copied = 1;
    }
    if (copied == 0) {
        std::vector<uint32_t> px =
            TopLevel(img.bgra.empty() ? sc::d3dx::ImageBgra(img) : std::move(img.bgra), img, shape, colorKey);
        // A moved-from vector has no specified contents, so clearing it makes sure the image is
        // left with no pixels here.
        img.bgra.clear();
        hr = WriteLevel(tex, 0, px, format);
        if (FAILED(hr)) {
            // Until it is stored in `*pp` the texture belongs to this function, so an early return
            // must release it.
            tex->Release();
            return hr;
        }
        copied = 1;
        // Only these two formats hold the 8-bit colour channels unchanged. With others, such as a
        // 16-bit format, the stored level differs from `px`, so the lower levels are filtered from
        // a read back of it.
        if (copied < mipLevels && (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)) {
            // The level reads back as these pixels (without alpha, opaque): the lower levels
            // are made from them without reading the level back.
            if (format == D3DFMT_X8R8G8B8)
                for (uint32_t &c : px)
                    c |= 0xFF000000u;
            // `copied` starts at 1 here, so source level 0 is the one just written and filling
            // begins at level 1.
            FilterFrom(tex, std::move(px), width, height, 0, mipFilter);
            copied = mipLevels;
        }
    }
    if (copied < mipLevels) {
        // Lower levels from the last one written; even with no mip filter they are filled (point
        // sampled) rather than left black.
        D3DXFilterTexture(tex, nullptr, copied - 1, mipFilter);
    }
    // Still valid after the pixels were moved out, since it reads only sizes, formats and the
    // stored levels.
    FillInfo(img, info);
    *pp = tex;
    return D3D_OK;
}

// Level pixels as BGRA through a lock.
bool ReadLevel(IDirect3DTexture9 *tex, UINT level, std::vector<uint32_t> &px, D3DSURFACE_DESC &d) {
    // `d` is filled for the caller as well, which needs the size to filter from this level.
    tex->GetLevelDesc(level, &d);
    D3DLOCKED_RECT lr;
    if (FAILED(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY)))
        return false;
    px.resize(static_cast<size_t>(d.Width) * d.Height);
    bool ok = sc::d3dx::ToBgra(d.Format, static_cast<const uint8_t *>(lr.pBits), d.Width, d.Height,
                               static_cast<UINT>(lr.Pitch), px.data());
    // Unlocks before reporting, so a format that cannot be converted does not leave the level
    // locked.
    tex->UnlockRect(level);
    return ok;
}

} // namespace

// Does a load's pixel work without a device, through the same ShapeOf, TopLevel and NextLevel
// steps, and keeps the result as packed bytes per level. Any change to how CreateFromImage makes
// its levels has to be made here too, or a load would give different pixels depending on whether
// its file was prepared.
void sc::d3dx::MakeMips(const Image &image, const TextureLoad &load, PreparedMips &out) {
    // Resetting first means that the early return below leaves `made` false, which a load takes as
    // nothing prepared.
    out = PreparedMips{};
    // Takes only images whose BGRA pixels can go into the texture unconverted. Those with stored
    // levels or float pixels have their own routes in CreateFromImage.
    if (image.bgra.empty() || !image.levels.empty() || !image.rgba.empty() ||
        (image.format != D3DFMT_A8R8G8B8 && image.format != D3DFMT_X8R8G8B8))
        return;
    const Shape shape = ShapeOf(image, load.width, load.height, load.mipLevels, load.filter, load.mipFilter);
    std::vector<uint32_t> px = TopLevel(image.bgra, image, shape, load.colorKey);
    out.bytes.reserve(shape.mipLevels);
    // The top level is saved before alpha is forced below, so its bytes stay as the load would
    // write them.
    out.bytes.push_back(BytesOf(px));
    // As the load does: the first level as it is, the lower ones from it read back (opaque
    // without alpha).
    if (shape.mipLevels > 1 && image.format == D3DFMT_X8R8G8B8)
        for (uint32_t &c : px)
            c |= 0xFF000000u;
    UINT w = shape.width, h = shape.height;
    for (UINT l = 1; l < shape.mipLevels; ++l) {
        // Sizes are shifted from the top level and kept at 1 or more, the same rule that
        // FillPrepared checks: 300x200 has 75x50 at level 2.
        const UINT nw = std::max(1u, shape.width >> l), nh = std::max(1u, shape.height >> l);
        px = NextLevel(px, w, h, nw, nh, shape.mipFilter);
        w = nw;
        h = nh;
        out.bytes.push_back(BytesOf(px));
    }
    // The resolved values are recorded, not those in `load`, because a load compares them with its
    // own resolved Shape.
    out.width = shape.width;
    out.height = shape.height;
    out.count = shape.mipLevels;
    out.filter = shape.filter;
    out.mipFilter = shape.mipFilter;
    out.colorKey = load.colorKey;
    // The image's own format. If the device makes the load choose another, the comparison fails
    // and these bytes go unused.
    out.format = image.format;
    out.made = true;
}

// Adjusts the caller's values in place; each pointer may be null and is then skipped. Sizes are
// not rounded to a power of two.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9 *device, UINT *w, UINT *h, UINT *levels, DWORD usage,
                                     D3DFORMAT *format, D3DPOOL) {
    if (!device)
        return D3DERR_INVALIDCALL;
    // A size that is missing, 0 or default becomes 256, and larger ones are cut to 8192. A width
    // of 0 with a height of 100000 gives 256x8192, whose full chain is 14 levels.
    UINT width = w && *w != 0 && *w != D3DX_DEFAULT ? *w : 256;
    UINT height = h && *h != 0 && *h != D3DX_DEFAULT ? *h : 256;
    width = std::min(width, 8192u);
    height = std::min(height, 8192u);
    if (w)
        *w = width;
    if (h)
        *h = height;
    if (levels) {
        // Uses the sizes after the cut, so the level count fits the texture that can really be
        // made.
        UINT full = FullChain(width, height);
        *levels = *levels == 0 || *levels == D3DX_DEFAULT ? full : std::min(*levels, full);
    }
    if (format) {
        D3DFORMAT f = *format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : *format;
        *format = Nearest(device, f, usage, HasAlpha(f));
    }
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9 *device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9 **pp) {
    if (!device || !pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    // Works on this function's own copies of the arguments. The result needs no check, since its
    // one failure, a null device, is ruled out above.
    D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, pp, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9 *device, const void *data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO *info, PALETTEENTRY *, IDirect3DTexture9 **pp) {
    // Cleared ahead of the argument checks, so the caller finds null after any failure.
    if (pp)
        *pp = nullptr;
    if (!device || !data || size == 0 || !pp)
        return D3DERR_INVALIDCALL;
    Image img;
    if (!sc::d3dx::DecodeImage(static_cast<const uint8_t *>(data), size, img))
        return D3DXERR_INVALIDDATA;
    // `img` is local to this call, so its pixels can be given up. No prepared levels are passed,
    // so they are all made or copied here.
    return CreateFromImage(device, img, width, height, mipLevels, usage, format, pool, filter, mipFilter,
                           colorKey, info, pp);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9 *device, const void *data, UINT size,
                                          IDirect3DTexture9 **pp) {
    // The defaults round the size up to a power of two and build a full chain: a 100x60 file
    // becomes 128x64 with 8 levels. The colour key is off.
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, nullptr, nullptr, pp);
}

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9 *device, const wchar_t *file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO *info,
                                     PALETTEENTRY *palette, IDirect3DTexture9 **pp) {
    if (pp)
        *pp = nullptr;
    if (!device || !file || !pp)
        return D3DERR_INVALIDCALL;
    // A file decoded ahead for this thread's loads gives what reading it here would.
    sc::d3dx::PreparedImageFiles::Result prepared;
    // `prepared` is this call's own, so its image and levels can be consumed by CreateFromImage.
    if (sc::d3dx::PreparedImageFiles::Take(file, prepared)) {
        // The codes match the direct route below: a file that cannot be read is not available,
        // while an empty or undecodable one is invalid data.
        if (!prepared.read)
            return D3DERR_NOTAVAILABLE;
        if (prepared.bytes == 0 || !prepared.decoded)
            return D3DXERR_INVALIDDATA;
        return CreateFromImage(device, prepared.image, width, height, mipLevels, usage, format, pool, filter,
                               mipFilter, colorKey, info, pp, &prepared.mips);
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes))
        return D3DERR_NOTAVAILABLE;
    if (bytes.empty())
        return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width,
                                               height, mipLevels, usage, format, pool, filter, mipFilter,
                                               colorKey, info, palette, pp);
}

HRESULT D3DXCreateTextureFromFileW(IDirect3DDevice9 *device, const wchar_t *file, IDirect3DTexture9 **pp) {
    return D3DXCreateTextureFromFileExW(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        nullptr, nullptr, pp);
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void *data, UINT size, D3DXIMAGE_INFO *info) {
    if (!data || !info)
        return D3DERR_INVALIDCALL;
    Image img;
    // Decodes the whole image, not just its header, because FillInfo takes the format and level
    // count from the decoded result.
    if (!sc::d3dx::DecodeImage(static_cast<const uint8_t *>(data), size, img))
        return D3DXERR_INVALIDDATA;
    FillInfo(img, info);
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileW(const wchar_t *file, D3DXIMAGE_INFO *info) {
    std::vector<uint8_t> bytes;
    if (!info || !ReadFile(file, bytes))
        return D3DERR_NOTAVAILABLE;
    return D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), info);
}

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9 *base, const PALETTEENTRY *, UINT srcLevel, DWORD filter) {
    if (!base)
        return D3DERR_INVALIDCALL;
    auto *tex = static_cast<IDirect3DTexture9 *>(base);
    // The cast above is only used once this has shown that the object is a 2D texture; cube and
    // volume textures are refused.
    if (base->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    if (srcLevel == D3DX_DEFAULT)
        srcLevel = 0;
    UINT levels = tex->GetLevelCount();
    if (srcLevel >= levels)
        return D3DERR_INVALIDCALL;
    std::vector<uint32_t> px;
    D3DSURFACE_DESC d;
    if (!ReadLevel(tex, srcLevel, px, d))
        return D3DERR_INVALIDCALL;
    // D3DX_DEFAULT needs no translation: its low byte is 0xFF, neither POINT nor NONE, so
    // NextLevel averages as the box filter does.
    return FilterFrom(tex, std::move(px), d.Width, d.Height, srcLevel, filter);
}

namespace {

// Writes the low byte first whatever the machine's own order, as BMP requires: 0x1234 becomes 34
// 12.
void Put16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 24-bit bottom-up BMP, into `b` (which keeps its room).
void EncodeBmp(const std::vector<uint32_t> &px, UINT w, UINT h, std::vector<uint8_t> &b) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    UINT rowBytes = (w * 3 + 3) & ~3u;
    uint32_t imageSize = rowBytes * h;
    b.clear();
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels written below.
    b.reserve(54 + imageSize);
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + imageSize);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, w);
    // A positive height tells readers that the bottom row comes first, which the row loop below
    // has to match.
    Put32(b, h);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0); // BI_RGB
    Put32(b, imageSize);
    // Horizontal and vertical resolution in pixels per metre, about 72 dots per inch.
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    // Testing before decrementing lets an unsigned counter run from h - 1 down to 0 and stop
    // without wrapping.
    for (UINT y = h; y-- > 0;) {
        for (UINT x = 0; x < w; ++x) {
            uint32_t c = px[static_cast<size_t>(y) * w + x];
            b.push_back(c & 0xFF);
            b.push_back((c >> 8) & 0xFF);
            b.push_back((c >> 16) & 0xFF);
        }
        for (UINT p = w * 3; p < rowBytes; ++p)
            b.push_back(0);
    }
}

// Receives the encoder's output. It appends, so the result is right however many pieces the data
// arrives in.
void AppendBytes(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

// Reorders each pixel into the R, G, B, A bytes that PNG stores: 0x80102030 becomes 10 20 30 80,
// or 10 20 30 FF without alpha. If encoding fails the result stays empty, which the caller reports
// as an error.
std::vector<uint8_t> EncodePng(const std::vector<uint32_t> &px, UINT w, UINT h, bool alpha) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        rgba[4 * i] = (px[i] >> 16) & 0xFF;
        rgba[4 * i + 1] = (px[i] >> 8) & 0xFF;
        rgba[4 * i + 2] = px[i] & 0xFF;
        rgba[4 * i + 3] = alpha ? px[i] >> 24 : 0xFF;
    }
    std::vector<uint8_t> out;
    stbi_write_png_to_func(AppendBytes, &out, static_cast<int>(w), static_cast<int>(h), 4, rgba.data(),
                           static_cast<int>(w * 4));
    return out;
}

bool WriteFile(const wchar_t *path, const std::vector<uint8_t> &bytes) {
    return sc::WriteFileAtomic(std::wstring_view(path), bytes.data(), bytes.size());
}

} // namespace

HRESULT D3DXSaveSurfaceToFileW(const wchar_t *file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9 *surface,
                               const PALETTEENTRY *, const RECT *srcRect) {
    if (!file || !surface)
        return D3DERR_INVALIDCALL;
    // DIB is accepted but written exactly as BMP, file header included.
    if (format != D3DXIFF_BMP && format != D3DXIFF_PNG && format != D3DXIFF_DIB)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d;
    surface->GetDesc(&d);
    RECT r = srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
    // The rectangle must be non-empty and inside the surface; the row copies below index by it
    // without further checks.
    if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(d.Width) ||
        r.bottom > static_cast<LONG>(d.Height) || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr;
    // The whole surface is locked and converted even for a partial save, so block formats need no
    // special case; the crop is taken from the converted pixels.
    HRESULT hr = surface->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    // The pixels and the file's bytes go through buffers kept from one save to the next, so that
    // saving frame after frame of one size allocates no image memory.
    static thread_local std::vector<uint32_t> all, part;
    // Each thread has its own set, so saves on different threads do not share pixels.
    static thread_local std::vector<uint8_t> bytes;
    all.resize(static_cast<size_t>(d.Width) * d.Height);
    bool ok = sc::d3dx::ToBgra(d.Format, static_cast<const uint8_t *>(lr.pBits), d.Width, d.Height,
                               static_cast<UINT>(lr.Pitch), all.data());
    surface->UnlockRect();
    if (!ok)
        return D3DERR_INVALIDCALL;
    UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
    // Comparing sizes is enough: a rectangle inside the surface and as large as it can only start
    // at 0,0.
    const bool whole = w == d.Width && h == d.Height;
    if (!whole) {
        part.resize(static_cast<size_t>(w) * h);
        // In a surface 100 wide, a rectangle at left 10, top 20 has its first row at index 20 *
        // 100 + 10 = 2010.
        for (UINT y = 0; y < h; ++y)
            std::memcpy(&part[static_cast<size_t>(y) * w],
                        &all[static_cast<size_t>(y + r.top) * d.Width + r.left], w * 4);
    }
    const std::vector<uint32_t> &px = whole ? all : part;
    if (format == D3DXIFF_PNG)
        bytes = EncodePng(px, w, h, HasAlpha(d.Format));
    else
        EncodeBmp(px, w, h, bytes);
    if (bytes.empty() || !WriteFile(file, bytes))
        return E_FAIL;
    return D3D_OK;
}

HRESULT D3DXSaveTextureToFileW(const wchar_t *file, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture9 *texture, const PALETTEENTRY *palette) {
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    // Saves the top level only. GetSurfaceLevel adds a reference, released below whether or not
    // the save worked.
    IDirect3DSurface9 *s = nullptr;
    HRESULT hr = static_cast<IDirect3DTexture9 *>(texture)->GetSurfaceLevel(0, &s);
    if (FAILED(hr))
        return hr;
    hr = D3DXSaveSurfaceToFileW(file, format, s, palette, nullptr);
    s->Release();
    return hr;
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9 *dest, const PALETTEENTRY *, const RECT *destRect,
                                  const void *src, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY *,
                                  const RECT *srcRect, DWORD filter, D3DCOLOR colorKey) {
    // The source rectangle is required because nothing else gives the size of the source pixels.
    if (!dest || !src || !srcRect)
        return D3DERR_INVALIDCALL;
    UINT sw = static_cast<UINT>(srcRect->right - srcRect->left),
         sh = static_cast<UINT>(srcRect->bottom - srcRect->top);
    if (srcRect->right <= srcRect->left || srcRect->bottom <= srcRect->top)
        return D3DERR_INVALIDCALL;
    std::vector<uint32_t> px(static_cast<size_t>(sw) * sh);
    // Moves to the rectangle's first texel: with a pitch of 400 and 4 bytes a texel, left 10 and
    // top 2 give 2 * 400 + 10 * 4 = 840.
    const uint8_t *base = static_cast<const uint8_t *>(src) + static_cast<size_t>(srcRect->top) * srcPitch +
                          srcRect->left * sc::FormatBytesPerPixel(srcFormat);
    // Compressed sources are refused before conversion, since a per-texel offset has no meaning
    // inside 4x4 blocks.
    if (sc::IsCompressedFormat(srcFormat) || !sc::d3dx::ToBgra(srcFormat, base, sw, sh, srcPitch, px.data()))
        return D3DERR_INVALIDCALL;
    // As in TopLevel, the key is applied before resampling so that it still matches exactly.
    if (colorKey != 0)
        for (uint32_t &c : px)
            if (c == colorKey)
                c = 0;
    D3DSURFACE_DESC d;
    dest->GetDesc(&d);
    RECT dr = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
    UINT dw = static_cast<UINT>(dr.right - dr.left), dh = static_cast<UINT>(dr.bottom - dr.top);
    if (dr.left < 0 || dr.top < 0 || dr.right > static_cast<LONG>(d.Width) ||
        dr.bottom > static_cast<LONG>(d.Height) || dw == 0 || dh == 0)
        return D3DERR_INVALIDCALL;
    px = sc::d3dx::Resample(px, sw, sh, dw, dh, filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter);
    // Whole surface read-modify-write keeps block formats simple.
    D3DLOCKED_RECT lr;
    // Locked for both reading and writing: the current contents are converted out, the new texels
    // laid over them, and everything converted back.
    HRESULT hr = dest->LockRect(&lr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    std::vector<uint32_t> all(static_cast<size_t>(d.Width) * d.Height);
    bool ok = sc::d3dx::ToBgra(d.Format, static_cast<const uint8_t *>(lr.pBits), d.Width, d.Height,
                               static_cast<UINT>(lr.Pitch), all.data());
    if (ok) {
        // Overwrites only the destination rectangle; the texels around it keep the values just
        // read.
        for (UINT y = 0; y < dh; ++y)
            std::memcpy(&all[static_cast<size_t>(y + dr.top) * d.Width + dr.left],
                        &px[static_cast<size_t>(y) * dw], dw * 4);
        ok = sc::d3dx::FromBgra(d.Format, all.data(), d.Width, d.Height, static_cast<uint8_t *>(lr.pBits),
                                static_cast<UINT>(lr.Pitch));
    }
    // Reached on failure too, so the surface does not stay locked when its format cannot be
    // converted.
    dest->UnlockRect();
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}
