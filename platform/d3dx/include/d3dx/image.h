// Decoded images and pixel conversions shared by texture loading, filtering and saving.
#pragma once

#include "d3dx/d3dx9.h"

#include <string>
#include <vector>

namespace sc::d3dx {

// One decoded image. Eight-bit images are BGRA words (0xAARRGGBB); high-range images (HDR, PFM)
// keep float RGBA. A DDS keeps its stored levels in their own format.
struct Image {
    UINT width = 0, height = 0;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    D3DFORMAT format = D3DFMT_A8R8G8B8; // the format D3DX reports for the file
    std::vector<uint32_t> bgra;
    std::vector<float> rgba;
    std::vector<std::vector<uint8_t>> levels; // DDS only: raw level data in `format`
};

// Decodes any supported file; false (with the reason) for unknown, corrupt or truncated data.
bool DecodeImage(const uint8_t *data, size_t size, Image &out, std::string *why = nullptr);
// Level 0 as BGRA, whatever the source.
std::vector<uint32_t> ImageBgra(const Image &image);

// Converts rows of a surface format to and from BGRA. False for formats without a conversion.
bool ToBgra(D3DFORMAT format, const uint8_t *src, UINT width, UINT height, UINT pitch, uint32_t *out);
bool FromBgra(D3DFORMAT format, const uint32_t *src, UINT width, UINT height, uint8_t *out, UINT pitch);

// Resamples BGRA pixels; filter D3DX_FILTER_NONE copies into the top-left corner and leaves the rest
// transparent black, POINT takes the nearest texel, the others average or interpolate.
std::vector<uint32_t> Resample(const std::vector<uint32_t> &src, UINT sw, UINT sh, UINT dw, UINT dh,
                               DWORD filter);
// The next mip level (half size, 2x2 box average).
std::vector<uint32_t> HalfSize(const std::vector<uint32_t> &src, UINT w, UINT h);

} // namespace sc::d3dx
