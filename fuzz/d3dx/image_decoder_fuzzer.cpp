// Decodes any bytes as an image file of the texture loader (BMP, TGA, JPG, PNG, DDS, PFM, HDR),
// converts what decoded to BGRA and resamples it, and makes textures of small images on a
// headless device in the file's own format and in a resized, mipmapped 32-bit one.
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "d3dx/image.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

IDirect3DDevice9 *Device() {
    static IDirect3DDevice9 *device = [] {
        static int windowTag;
        IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            std::abort();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 16;
        pp.BackBufferHeight = 16;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.hDeviceWindow = reinterpret_cast<HWND>(&windowTag);
        IDirect3DDevice9 *made = nullptr;
        if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &made) != D3D_OK)
            std::abort();
        return made;
    }();
    return device;
}

void MakeTexture(const uint8_t *data, size_t size, UINT edge, UINT levels, D3DFORMAT format, DWORD filter) {
    IDirect3DTexture9 *texture = nullptr;
    D3DXIMAGE_INFO info{};
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(
            Device(), data, static_cast<UINT>(size), edge, edge, levels, 0, format, D3DPOOL_MANAGED, filter,
            D3DX_FILTER_BOX, 0xFF00FF00u, &info, nullptr, &texture)) &&
        texture)
        texture->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sc::d3dx::Image image;
    std::string why;
    if (!sc::d3dx::DecodeImage(data, size, image, &why)) {
        if (why.empty())
            std::abort(); // every refusal says why
        return 0;
    }
    if (image.width == 0 || image.height == 0)
        std::abort();
    const std::vector<uint32_t> bgra = sc::d3dx::ImageBgra(image);
    if (bgra.size() != static_cast<size_t>(image.width) * image.height)
        std::abort();
    sc::d3dx::HalfSize(bgra, image.width, image.height);
    sc::d3dx::Resample(bgra, image.width, image.height, 3, 5, D3DX_FILTER_LINEAR);
    sc::d3dx::Resample(bgra, image.width, image.height, 2, 2, D3DX_FILTER_POINT);
    if (static_cast<uint64_t>(image.width) * image.height <= 256 * 256) {
        MakeTexture(data, size, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_FILTER_NONE);
        MakeTexture(data, size, 16, 0, D3DFMT_A8R8G8B8, D3DX_FILTER_LINEAR);
    }
    return 0;
}
