/*
 * Computes each ramp as one colour per column, packs the repeated rows into a BMP file in memory
 * and has D3DX decode that into a texture. RampSize decides which resource numbers exist: its zero
 * width makes RampColour return black, RampBitmap return no bytes and CreateRampTexture return
 * null.
 */
#include "RampTextures.h"

#include "d3dx/d3dx9.h"

#include <cstring>

namespace {

// The samples of the soft ramp; the texels between two samples are interpolated.
struct Sample {
    int x;
    RampTexel c;
};
// Positions must strictly ascend and run from 0 to 255, so that each column of the ramp falls in a
// segment of nonzero length.
constexpr Sample kSoft[] = {{0, {8, 9, 8}},         {16, {20, 20, 20}},     {32, {34, 34, 34}},
                            {64, {67, 67, 67}},     {96, {106, 106, 106}},  {128, {146, 145, 145}},
                            {160, {183, 183, 184}}, {192, {218, 217, 219}}, {224, {244, 245, 245}},
                            {240, {253, 253, 252}}, {255, {253, 253, 252}}};

// Adding half of den rounds to nearest: soft column 5 lies between red 8 and 20, giving (8 * 11 +
// 20 * 5 + 8) / 16 = 12, where plain truncation would give 11.
uint8_t Lerp(uint8_t a, uint8_t b, int num, int den) {
    return static_cast<uint8_t>((a * (den - num) + b * num + den / 2) / den);
}

void Put16(std::vector<uint8_t> &v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

void Put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

} // namespace

void RampSize(int resource, int &width, int &height) {
    switch (resource) {
    case RAMP_FLAT:
    case RAMP_SOFT:
        width = 256;
        height = 4;
        return;
    case RAMP_BAND:
        width = 128;
        height = 8;
        return;
    default:
        width = height = 0;
    }
}

RampTexel RampColour(int resource, int x) {
    int width = 0, height = 0;
    RampSize(resource, width, height);
    if (x < 0 || x >= width)
        return {0, 0, 0};
    switch (resource) {
    case RAMP_FLAT:
        return {247, 247, 249};
    case RAMP_BAND:
        if (x <= 47)
            return {0, 0, 0};
        if (x <= 96)
            return {128, 128, 128};
        return {255, 255, 255};
    default:
        break;
    }
    // A column on a sample matches the segment ending there first, and num == den then yields that
    // sample's exact colour.
    for (size_t i = 0; i + 1 < std::size(kSoft); ++i) {
        const Sample &a = kSoft[i], &b = kSoft[i + 1];
        if (x >= a.x && x <= b.x) {
            const int num = x - a.x, den = b.x - a.x;
            return {Lerp(a.c.r, b.c.r, num, den), Lerp(a.c.g, b.c.g, num, den), Lerp(a.c.b, b.c.b, num, den)};
        }
    }
    return kSoft[std::size(kSoft) - 1].c;
}

std::vector<uint8_t> RampBitmap(int resource) {
    int width = 0, height = 0;
    RampSize(resource, width, height);
    if (width == 0)
        return {};
    // BMP rows are padded to a multiple of four bytes; 128 columns take 384 bytes and need no
    // padding.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    // The pixels follow a 14-byte file header and a 40-byte info header.
    const size_t offset = 54, size = offset + stride * height;
    // Header fields not written below stay zero, which means uncompressed pixels and no palette.
    std::vector<uint8_t> bmp(size, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, static_cast<uint32_t>(size));
    Put32(bmp, 10, static_cast<uint32_t>(offset));
    Put32(bmp, 14, 40);
    Put32(bmp, 18, static_cast<uint32_t>(width));
    Put32(bmp, 22, static_cast<uint32_t>(height));
    Put16(bmp, 26, 1);
    Put16(bmp, 28, 24);
    Put32(bmp, 34, static_cast<uint32_t>(stride * height));
    for (int y = 0; y < height; ++y) {
        uint8_t *row = bmp.data() + offset + stride * y;
        for (int x = 0; x < width; ++x) {
            const RampTexel c = RampColour(resource, x);
            // BMP stores blue first.
            row[x * 3] = c.b;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.r;
        }
    }
    return bmp;
}

IDirect3DTexture9 *CreateRampTexture(IDirect3DDevice9 *device, int resource) {
    if (!device)
        return nullptr;
    const std::vector<uint8_t> bmp = RampBitmap(resource);
    if (bmp.empty())
        return nullptr;
    IDirect3DTexture9 *texture = nullptr;
    const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;
    // The colour key, opaque black, matches only columns 0 to 47 of the banded ramp. The caller
    // owns the returned texture and must release it.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(
            device, bmp.data(), static_cast<UINT>(bmp.size()), D3DX_FROM_FILE, D3DX_FROM_FILE, D3DX_FROM_FILE,
            0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, filter, filter, 0xFF000000, nullptr, nullptr, &texture)))
        return nullptr;
    return texture;
}
