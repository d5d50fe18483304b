// The image decoder on malformed and hostile files: each is refused with its reason before the
// decoder allocates for it, or decodes to defined pixels.
#include "d3dx/d3dx9.h"
#include "d3d9_testing/device_fixture.h"
#include "d3dx/image.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using sc::test::DeviceTest;

namespace {

void Put16(std::vector<uint8_t> &d, size_t at, uint16_t v) {
    d[at] = static_cast<uint8_t>(v), d[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t> &d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBig32(std::vector<uint8_t> &d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A BMP with a 40-byte header: the given size and bit count, and `extra` bytes of pixel data.
std::vector<uint8_t> Bmp(uint32_t width, uint32_t height, uint16_t bits, size_t extra) {
    std::vector<uint8_t> d(54 + extra, 0);
    d[0] = 'B', d[1] = 'M';
    Put32(d, 2, static_cast<uint32_t>(d.size()));
    Put32(d, 10, 54);
    Put32(d, 14, 40);
    Put32(d, 18, width);
    Put32(d, 22, height);
    Put16(d, 26, 1);
    Put16(d, 28, bits);
    return d;
}

// The same with the old 12-byte core header, whose sizes are unsigned 16-bit words.
std::vector<uint8_t> CoreBmp(uint16_t width, uint16_t height, uint16_t bits, size_t extra) {
    std::vector<uint8_t> d(26 + extra, 0);
    d[0] = 'B', d[1] = 'M';
    Put32(d, 2, static_cast<uint32_t>(d.size()));
    Put32(d, 10, 26);
    Put32(d, 14, 12);
    Put16(d, 18, width);
    Put16(d, 20, height);
    Put16(d, 22, 1);
    Put16(d, 24, bits);
    return d;
}

std::vector<uint8_t> WithCompression(std::vector<uint8_t> d, uint32_t compression) {
    Put32(d, 30, compression);
    return d;
}

void AppendBytes(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

// A real 8x8 grey JPEG whose frame header then claims the given size: the decoder reads the
// blocks it lacks as zeros.
std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> grey(64, 0x80);
    stbi_write_jpg_to_func(AppendBytes, &out, 8, 8, 1, grey.data(), 90);
    for (size_t i = 2; i + 8 < out.size(); ++i)
        if (out[i] == 0xFF && out[i + 1] == 0xC0) {
            out[i + 5] = static_cast<uint8_t>(height >> 8), out[i + 6] = static_cast<uint8_t>(height);
            out[i + 7] = static_cast<uint8_t>(width >> 8), out[i + 8] = static_cast<uint8_t>(width);
            return out;
        }
    return {};
}

// An 8 x 8 grey baseline JPEG whose DC table holds 256 codes: 255 of 8 bits and the 256th of 9
// (every symbol 0), and whose AC table is the 1-bit end of block. The entropy data starts with the
// 256th code followed by a 0 bit. stb's decoder finds that code by its slow path at the wrong
// place, which its consistency assertion catches (aborting, in a build that keeps assertions).
// With `defineDc` false the DC table is left out, though the scan names it.
std::vector<uint8_t> JpegWithFullDcTable(uint8_t codesOf9Bits = 1, bool defineDc = true) {
    std::vector<uint8_t> d = {0xFF, 0xD8};
    const auto segment = [&d](uint8_t marker, const std::vector<uint8_t> &payload) {
        const size_t length = payload.size() + 2;
        d.insert(d.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        d.insert(d.end(), payload.begin(), payload.end());
    };
    std::vector<uint8_t> quant(65, 1);
    quant[0] = 0; // table 0, 8-bit values
    segment(0xDB, quant);
    segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}); // 8 x 8, one component, table 0
    std::vector<uint8_t> dc(17 + 255 + codesOf9Bits, 0);
    dc[0] = 0x00;             // DC table 0
    dc[1 + 7] = 255;          // codes of 8 bits
    dc[1 + 8] = codesOf9Bits; // and of 9
    if (defineDc)
        segment(0xC4, dc);
    std::vector<uint8_t> ac(17 + 1, 0);
    ac[0] = 0x10; // AC table 0
    ac[1] = 1;    // one code of 1 bit: end of block
    segment(0xC4, ac);
    segment(0xDA, {1, 1, 0x00, 0, 63, 0});
    d.insert(d.end(), {0xFF, 0x00, 0x3F, 0xFF, 0xD9}); // 111111110 0 then ones (0xFF stuffed)
    return d;
}

// A 5 x 3 PNG's signature and IHDR chunk, then an IDAT chunk stating `length` bytes of which the
// file holds 8.
std::vector<uint8_t> PngWithChunkOf(uint32_t length) {
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    d.resize(8 + 25, 0);
    PutBig32(d, 8, 13);
    std::memcpy(&d[12], "IHDR", 4);
    PutBig32(d, 16, 5);
    PutBig32(d, 20, 3);
    d[24] = 8; // bit depth
    d[25] = 2; // RGB
    d.resize(d.size() + 8, 0);
    PutBig32(d, 33, length);
    std::memcpy(&d[37], "IDAT", 4);
    const uint8_t data[] = {0x78, 0x9C, 0x63, 0x60, 0, 0, 0, 0};
    d.insert(d.end(), data, data + sizeof data);
    return d;
}

// A PNG signature and IHDR chunk (its CRC is not checked before the size is), then a tiny IDAT.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    d.resize(8 + 25, 0);
    PutBig32(d, 8, 13);
    std::memcpy(&d[12], "IHDR", 4);
    PutBig32(d, 16, width);
    PutBig32(d, 20, height);
    d[24] = 8; // bit depth
    d[25] = 6; // RGBA
    const uint8_t idat[] = {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0, 0, 0, 0};
    d.insert(d.end(), idat, idat + sizeof idat);
    return d;
}

std::vector<uint8_t> Pfm(const std::vector<float> &values, int w, int h) {
    const std::string head = "PF\n" + std::to_string(w) + " " + std::to_string(h) + "\n-1.0\n";
    std::vector<uint8_t> d(head.begin(), head.end());
    for (float v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        d.insert(d.end(), b, b + 4);
    }
    return d;
}

} // namespace

TEST(ImageDecoder, HostileHeadersAreRefusedWithTheirReason) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *why;
    };
    const Case cases[] = {
        // Sizes whose row arithmetic would overflow: refused before any of it is computed.
        {"BMP of INT_MIN by INT_MIN at 65535 bits", Bmp(0x80000000u, 0x80000000u, 65535, 16),
         "BMP size out of range"},
        {"BMP wider than any texture", Bmp(70000, 1, 32, 16), "BMP size out of range"},
        {"BMP of zero width", Bmp(0, 4, 24, 16), "BMP size out of range"},
        {"BMP cut short", Bmp(4, 4, 32, 63), "image data truncated"},
        // Found by the image fuzz target: 55 bytes with a compression field the decoder does not
        // know, which it took as uncompressed 14085 x 9219 (about 1.2 GB).
        {"BMP of unknown compression cut short", WithCompression(Bmp(14085, 9219, 24, 1), 0x80000000u),
         "image data truncated"},
        {"run-length BMP cut short", WithCompression(Bmp(4000, 4000, 8, 64), 1), "image data truncated"},
        {"run-length BMP", WithCompression(Bmp(4, 4, 8, 1024 + 16), 1), "BMP compression not supported"},
        {"BMP of unknown compression", WithCompression(Bmp(4, 4, 24, 48), 0xFFFFFFFFu),
         "BMP compression not supported"},
        {"core BMP 65535 wide", CoreBmp(65535, 100, 24, 16), "BMP size out of range"},
        {"core BMP cut short", CoreBmp(4, 4, 24, 47), "image data truncated"},
        {"JPEG claiming 16384 x 16384 in a few hundred bytes", JpegClaiming(16384, 16384),
         "image size too large for its data"},
        {"PNG claiming 16384 x 16384 in 47 bytes", PngClaiming(16384, 16384),
         "image size too large for its data"},
        {"PNG claiming 5000 x 4000 in 47 bytes", PngClaiming(5000, 4000),
         "image size too large for its data"},
        {"PNG beyond the largest texture", PngClaiming(16385, 1), "image header invalid"},
        {"PFM with a size beyond its data", Pfm({1, 2, 3}, 2, 2), "PFM pixel data truncated"},
        // Found by the image fuzz target: stb grew its buffer to the stated length first.
        {"PNG chunk stating 1 GiB in 57 bytes", PngWithChunkOf(0x40000000u), "image data truncated"},
        {"PNG chunk stating 4 GiB less one", PngWithChunkOf(0xFFFFFFFFu), "image data truncated"},
        // stb would store the table's 510 code lengths in room for 257.
        {"JPEG Huffman table of 510 codes", JpegWithFullDcTable(255), "bad DHT header"},
        // Found by the image fuzz target: stb decoded with the table's memory as it was left.
        {"JPEG scan naming a table never defined", JpegWithFullDcTable(1, false), "undefined Huffman table"},
        // Found by the image fuzz target: a grey PNG whose deflate data stb refuses without
        // giving a reason, and whose last bytes state a chunk that runs past the file's end.
        {"PNG with broken deflate data",
         {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
          0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x00, 0x00, 0x7e, 0x5d, 0x9a,
          0x24, 0x00, 0x00, 0x00, 0x1a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x5e, 0x63, 0x60, 0xf8, 0xcf, 0xd8,
          0xa0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0xc1, 0xf0, 0x8e, 0xf3, 0x7f, 0xc0, 0x5d,
          0x46, 0xa1, 0xbc, 0x1f, 0x21, 0xfe, 0x00, 0x3b, 0x17, 0x06, 0xe7, 0xae, 0x74, 0xa0, 0xda, 0x00,
          0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
         "image data truncated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sc::d3dx::Image image;
        std::string why;
        EXPECT_FALSE(sc::d3dx::DecodeImage(c.bytes.data(), c.bytes.size(), image, &why));
        EXPECT_EQ(why, c.why);
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.bytes.data(), static_cast<UINT>(c.bytes.size()), &info),
                  D3DXERR_INVALIDDATA);
    }
}

// A JPEG whose entropy data reaches a code the decoder's tables cannot place is refused as
// corrupt, with stb's reason; it neither aborts nor gives an image, nor does reading its information.
TEST(ImageDecoder, AJpegItsHuffmanTablesCannotPlaceIsRefused) {
    const std::vector<uint8_t> file = JpegWithFullDcTable();
    sc::d3dx::Image image;
    std::string why;
    EXPECT_FALSE(sc::d3dx::DecodeImage(file.data(), file.size(), image, &why));
    EXPECT_EQ(why, "bad huffman code");
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size()), &info),
              D3DXERR_INVALIDDATA);
}

TEST(ImageDecoder, NotANumberAndInfinitePfmValuesGiveDefinedBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Two pixels: (NaN, +inf, -inf) and (-NaN, 1e30, 0.5).
    const std::vector<uint8_t> file = Pfm({nan, inf, -inf, -nan, 1e30f, 0.5f}, 2, 1);
    sc::d3dx::Image image;
    ASSERT_TRUE(sc::d3dx::DecodeImage(file.data(), file.size(), image));
    const std::vector<uint32_t> bgra = sc::d3dx::ImageBgra(image);
    ASSERT_EQ(bgra.size(), 2u);
    EXPECT_EQ(bgra[0], 0xFF00FF00u); // red NaN -> 0, green +inf -> 255, blue -inf -> 0
    EXPECT_EQ(bgra[1], 0xFF00FF80u);
}

// Found by the texture animation fuzz target: an image name that is a folder.
// The whole-row and halving fast paths give what the texel-by-texel rules give.
TEST(ImagePixels, RowCopiesAndPointHalvingMatchThePerTexelRules) {
    const UINT w = 6, h = 4, pitch = w * 4 + 8;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint32_t>(i * 0x01030507u + 0x10);
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        std::vector<uint8_t> rows(static_cast<size_t>(pitch) * h, 0xEE);
        ASSERT_TRUE(sc::d3dx::FromBgra(f, px.data(), w, h, rows.data(), pitch));
        for (UINT y = 0; y < h; ++y) {
            EXPECT_EQ(
                std::memcmp(&rows[static_cast<size_t>(y) * pitch], &px[static_cast<size_t>(y) * w], w * 4),
                0);
            EXPECT_EQ(rows[static_cast<size_t>(y) * pitch + w * 4], 0xEE)
                << "the pitch's padding is left alone";
        }
        std::vector<uint32_t> back(px.size());
        ASSERT_TRUE(sc::d3dx::ToBgra(f, rows.data(), w, h, pitch, back.data()));
        for (size_t i = 0; i < px.size(); ++i)
            EXPECT_EQ(back[i], f == D3DFMT_X8R8G8B8 ? px[i] | 0xFF000000u : px[i]) << i;
    }
    std::vector<uint32_t> half = sc::d3dx::Resample(px, w, h, w / 2, h / 2, D3DX_FILTER_POINT);
    ASSERT_EQ(half.size(), static_cast<size_t>(w / 2) * (h / 2));
    for (UINT y = 0; y < h / 2; ++y)
        for (UINT x = 0; x < w / 2; ++x) {
            UINT sx = std::min(w - 1, static_cast<UINT>((x + 0.5) * w / (w / 2)));
            UINT sy = std::min(h - 1, static_cast<UINT>((y + 0.5) * h / (h / 2)));
            EXPECT_EQ(half[y * (w / 2) + x], px[sy * w + sx]) << x << "," << y;
        }
}

TEST_F(DeviceTest, AFolderNamedAsAnImageMakesNoTexture) {
    const std::string folder = testing::TempDir();
    IDirect3DTexture9 *texture = nullptr;
    EXPECT_NE(D3DXCreateTextureFromFileExW(device_, std::wstring(folder.begin(), folder.end()).c_str(),
                                           D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(texture, nullptr);
    D3DXIMAGE_INFO info{};
    EXPECT_NE(D3DXGetImageInfoFromFileW(std::wstring(folder.begin(), folder.end()).c_str(), &info), D3D_OK);
}

TEST_F(DeviceTest, AHostileImageMakesNoTextureAndAPfmWithNotANumberLoads) {
    for (const std::vector<uint8_t> &bytes :
         {Bmp(0x80000000u, 0x80000000u, 65535, 16), PngClaiming(16384, 16384)}) {
        IDirect3DTexture9 *texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, bytes.data(), static_cast<UINT>(bytes.size()),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
                                                      D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                                      nullptr, nullptr, &texture),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture, nullptr);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> pfm = Pfm({nan, nan, nan, 1, 1, 1}, 2, 1);
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, pfm.data(), static_cast<UINT>(pfm.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t *>(lr.pBits)[0], 0xFF000000u);
    EXPECT_EQ(static_cast<const uint32_t *>(lr.pBits)[1], 0xFFFFFFFFu);
    texture->UnlockRect(0);
    texture->Release();
}
