/*
 * Describes D3D9 pixel formats to the rest of the code: byte sizes and pitches, the matching GL
 * upload format, and which uses a format allows. DXT data is not uploaded in compressed form;
 * GlFormatOf() gives it an 8-bit RGBA texture and sets a flag, and DecodeDxt() expands the blocks
 * into 32-bit texels that fit that layout. The functions keep no state, but the format lists are
 * separate switches, so a new format needs an entry in each one that applies.
 */
#include "internal.h"

namespace sc::d3d9 {
// Declared ahead because DecodeCompressed() calls it from the outer namespace before its
// definition.
void DecodeDxt(D3DFORMAT format, const uint8_t *blocks, UINT width, UINT height, uint32_t *bgra);
}

#include <algorithm>
#include <cstring>

namespace sc {

bool IsCompressedFormat(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Zero means that no size per pixel is known, which includes the DXT formats, as their unit is a 4
// by 4 block.
UINT FormatBytesPerPixel(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_R32F:
    case D3DFMT_G16R16F:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D32:
    case D3DFMT_INDEX32:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_INDEX16:
        return 2;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_P8:
        return 1;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

// Bytes in one row of pixels, or in one row of blocks for DXT. Width 5 needs (5 + 3) / 4 = 2
// blocks, so 16 bytes in DXT1 and 32 in the others. Uncompressed rows have no padding: five R8G8B8
// pixels take 15 bytes.
UINT FormatRowPitch(D3DFORMAT f, UINT width) {
    if (IsCompressedFormat(f))
        return std::max(1u, (width + 3) / 4) * (f == D3DFMT_DXT1 ? 8 : 16);
    return width * FormatBytesPerPixel(f);
}

void DecodeCompressed(D3DFORMAT format, const uint8_t *blocks, UINT width, UINT height, uint32_t *bgra) {
    sc::d3d9::DecodeDxt(format, blocks, width, height, bgra);
}

// Counts rows in the same unit as FormatRowPitch(), so the product of the two is the size of the
// image: 5 by 6 in DXT1 is 16 * 2 = 32 bytes.
UINT FormatRowCount(D3DFORMAT f, UINT height) {
    return IsCompressedFormat(f) ? std::max(1u, (height + 3) / 4) : height;
}

} // namespace sc

namespace sc::d3d9 {

// Pairs each format with a GL internal format, upload format and type, and where needed a swizzle
// that fills in channels as D3D9 reads them. Several formats share a GL layout and differ only in
// swizzle.
GlFormat GlFormatOf(D3DFORMAT f) {
    GlFormat g;
    g.supported = true;
    // Has to be called after g is assigned in a case, since that assignment replaces the whole
    // struct, swizzle included.
    auto swz = [&](GLint r, GLint gg, GLint b, GLint a) {
        g.swizzle[0] = r;
        g.swizzle[1] = gg;
        g.swizzle[2] = b;
        g.swizzle[3] = a;
    };
    switch (f) {
    case D3DFMT_A8R8G8B8:
        // D3D names channels from the high bits down, so on a little-endian machine the bytes lie
        // in memory as B, G, R, A, which is GL_BGRA.
        g = {true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        break;
    case D3DFMT_X8R8G8B8:
        g = {true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        // The X byte holds undefined data, so alpha is read as one instead.
        swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A8B8G8R8:
        g = {true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        break;
    case D3DFMT_X8B8G8R8:
        g = {true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_R8G8B8:
        g = {true, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        break;
    case D3DFMT_R5G6B5:
        g = {true, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        break;
    case D3DFMT_A1R5G5B5:
        // The _REV type puts the first channel, blue, in the lowest bits and alpha in the top bit,
        // which is the D3D layout.
        g = {true, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        break;
    case D3DFMT_X1R5G5B5:
        g = {true, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A4R4G4B4:
        g = {true, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        break;
    case D3DFMT_X4R4G4B4:
        g = {true, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A2R10G10B10:
        g = {true, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV};
        break;
    case D3DFMT_A2B10G10R10:
        g = {true, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
        break;
    case D3DFMT_A8:
        g = {true, GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        swz(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
        break;
    case D3DFMT_L8:
        g = {true, GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        // Core profile GL has no luminance formats, so the single red channel is spread over r, g
        // and b.
        swz(GL_RED, GL_RED, GL_RED, GL_ONE);
        break;
    case D3DFMT_A8L8:
        g = {true, GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        swz(GL_RED, GL_RED, GL_RED, GL_GREEN);
        break;
    case D3DFMT_L16:
        g = {true, GL_R16, GL_RED, GL_UNSIGNED_SHORT};
        swz(GL_RED, GL_RED, GL_RED, GL_ONE);
        break;
    case D3DFMT_G16R16:
        g = {true, GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
        // GL would read the absent blue channel as 0; D3D9 expects 1.
        swz(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    case D3DFMT_A16B16G16R16:
        g = {true, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
        break;
    case D3DFMT_R16F:
        g = {true, GL_R16F, GL_RED, GL_HALF_FLOAT};
        swz(GL_RED, GL_ONE, GL_ONE, GL_ONE);
        break;
    case D3DFMT_G16R16F:
        g = {true, GL_RG16F, GL_RG, GL_HALF_FLOAT};
        swz(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    case D3DFMT_A16B16G16R16F:
        g = {true, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        break;
    case D3DFMT_R32F:
        g = {true, GL_R32F, GL_RED, GL_FLOAT};
        swz(GL_RED, GL_ONE, GL_ONE, GL_ONE);
        break;
    case D3DFMT_G32R32F:
        g = {true, GL_RG32F, GL_RG, GL_FLOAT};
        swz(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        break;
    case D3DFMT_A32B32G32R32F:
        g = {true, GL_RGBA32F, GL_RGBA, GL_FLOAT};
        break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        // Matches what DecodeDxt() writes, not the compressed blocks, so the data must be decoded
        // before the upload.
        g = {true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        g.dxt = true;
        break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        g = {true, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        g.depth = true;
        break;
    case D3DFMT_D24X8:
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE:
        // The 32-bit depth formats also get 24 bits here.
        g = {true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        g.depth = true;
        break;
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1:
        // All formats with stencil share this layout, even those that ask for fewer stencil or
        // depth bits.
        g = {true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        g.depth = true;
        break;
    default:
        g = GlFormat{};
        break;
    }
    if (g.supported && g.swizzle[0] == 0)
        swz(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA);
    return g;
}

bool IsDepthFormat(D3DFORMAT f) {
    return GlFormatOf(f).depth;
}

bool IsTextureFormat(D3DFORMAT f) {
    GlFormat g = GlFormatOf(f);
    return g.supported && !g.depth;
}

// A narrower list than GlFormatOf() supports: R8G8B8, the luminance formats and DXT, for example,
// can be textures but not targets.
bool IsRenderTargetFormat(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A32B32G32R32F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
        return true;
    default:
        return false;
    }
}

namespace {

// Scales by 255 / 31 or 255 / 63, so that zero and full intensity map exactly to 0 and 255. The
// division truncates: red 16 becomes 4080 / 31 = 131.
void Color565(uint16_t c, uint8_t out[3]) {
    out[0] = static_cast<uint8_t>(((c >> 11) & 31) * 255 / 31); // r
    out[1] = static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63);  // g
    out[2] = static_cast<uint8_t>((c & 31) * 255 / 31);         // b
}

// Colour endpoints and 2-bit indices of one block into 16 BGRA texels.
void DecodeColorBlock(const uint8_t *b, bool dxt1, uint32_t texels[16]) {
    // The endpoints are stored low byte first; building them from bytes avoids any demand on
    // alignment or host byte order.
    uint16_t c0 = static_cast<uint16_t>(b[0] | (b[1] << 8)), c1 = static_cast<uint16_t>(b[2] | (b[3] << 8));
    uint8_t p[4][4];
    Color565(c0, p[0]);
    Color565(c1, p[1]);
    p[0][3] = p[1][3] = 255;
    // In DXT1 the order of the endpoints selects the mode: c0 > c1 gives four opaque colours,
    // otherwise three and a transparent one. The other formats carry alpha separately and use four
    // colours in either order. Endpoint values 255 and 0 give 170 and 85 in between.
    if (c0 > c1 || !dxt1) {
        for (int k = 0; k < 3; ++k) {
            p[2][k] = static_cast<uint8_t>((2 * p[0][k] + p[1][k]) / 3);
            p[3][k] = static_cast<uint8_t>((p[0][k] + 2 * p[1][k]) / 3);
        }
        p[2][3] = p[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k)
            p[2][k] = static_cast<uint8_t>((p[0][k] + p[1][k]) / 2);
        p[2][3] = 255;
        p[3][0] = p[3][1] = p[3][2] = p[3][3] = 0; // transparent black
    }
    // The last byte is widened before the shift, because 128 or more shifted by 24 does not fit a
    // signed int. Texel i takes bits 2i and 2i + 1, row by row, so texel 5 (column 1, row 1) uses
    // bits 10 and 11.
    uint32_t bits = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
    for (int i = 0; i < 16; ++i) {
        const uint8_t *c = p[(bits >> (2 * i)) & 3];
        texels[i] = (static_cast<uint32_t>(c[3]) << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
    }
}

} // namespace

// Expands whole blocks, so blocks must hold bw * bh * blockBytes bytes even when the image ends
// inside a block: 6 by 6 takes 2 by 2 blocks. The output is width * height texels without row
// padding. DXT2 and DXT4 are decoded like DXT3 and DXT5, so their premultiplied colours stay
// premultiplied.
void DecodeDxt(D3DFORMAT format, const uint8_t *blocks, UINT width, UINT height, uint32_t *bgra) {
    const bool dxt1 = format == D3DFMT_DXT1;
    const UINT blockBytes = dxt1 ? 8 : 16;
    const UINT bw = std::max(1u, (width + 3) / 4), bh = std::max(1u, (height + 3) / 4);
    for (UINT by = 0; by < bh; ++by) {
        for (UINT bx = 0; bx < bw; ++bx) {
            const uint8_t *b = blocks + (by * bw + bx) * blockBytes;
            uint32_t texels[16];
            // In the 16-byte formats the alpha half comes first and the colour half starts at byte
            // 8.
            DecodeColorBlock(dxt1 ? b : b + 8, dxt1, texels);
            if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                for (int i = 0; i < 16; ++i) {
                    // Two texels share a byte, low half first. Multiplying by 17 spreads 0..15
                    // over 0..255 exactly: 8 becomes 136 and 15 becomes 255.
                    uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 15;
                    texels[i] = (texels[i] & 0x00FFFFFF) | ((a * 17) << 24);
                }
            } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
                uint8_t a[8];
                a[0] = b[0];
                a[1] = b[1];
                // The order of the endpoints selects the mode here too: six steps between them, or
                // four steps plus fixed 0 and 255. With 210 and 0 the first step is 6 * 210 / 7 =
                // 180.
                if (a[0] > a[1]) {
                    for (int k = 1; k < 7; ++k)
                        a[k + 1] = static_cast<uint8_t>(((7 - k) * a[0] + k * a[1]) / 7);
                } else {
                    for (int k = 1; k < 5; ++k)
                        a[k + 1] = static_cast<uint8_t>(((5 - k) * a[0] + k * a[1]) / 5);
                    a[6] = 0;
                    a[7] = 255;
                }
                // Sixteen 3-bit indices fill 48 bits and cross byte borders, so they are gathered
                // in one 64-bit value, lowest byte first.
                uint64_t bits = 0;
                for (int k = 0; k < 6; ++k)
                    bits |= static_cast<uint64_t>(b[2 + k]) << (8 * k);
                for (int i = 0; i < 16; ++i)
                    texels[i] =
                        (texels[i] & 0x00FFFFFF) | (static_cast<uint32_t>(a[(bits >> (3 * i)) & 7]) << 24);
            }
            for (int i = 0; i < 16; ++i) {
                UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Drops the texels of edge blocks that lie outside the image. At width 6 the
                // second block writes only columns 4 and 5; without the test the others would land
                // in the next row or past the end.
                if (x < width && y < height)
                    bgra[y * width + x] = texels[i];
            }
        }
    }
}

} // namespace sc::d3d9
