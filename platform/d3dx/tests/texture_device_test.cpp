/*
 * Loads encoded images through the D3DX texture calls and compares the resulting texels, formats
 * and result codes with values known from how the images were built. The byte builders make images
 * in memory, the fixture's loader turns them into textures, and a texel reader locks a level to
 * read back one colour. Later tests write images into a fresh temporary directory, because saving
 * surfaces and decoding ahead work on files. The decode-ahead tests first load the files with no
 * prepared set alive, then repeat the loads while one is alive and expect equal results. Textures
 * and surfaces obtained on the way are released by the test that asked for them, and temporary
 * directories are removed at its end.
 */
#include "d3dx/d3dx9.h"
#include "d3d9_testing/device_fixture.h"
#include "d3dx/prepared_images.h"
#include "base/files.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using sc::test::DeviceTest;
using sc::test::Near;

namespace {

// Callback for stb's writers, with the output vector passed as ctx. A writer may deliver one image
// in several calls, so the bytes go to the end of the vector and must not replace what is there.
void Append(void *ctx, void *data, int size) {
    auto *v = static_cast<std::vector<uint8_t> *>(ctx);
    v->insert(v->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

// An RGBA image: left half opaque red, right half half-transparent blue.
std::vector<uint8_t> TwoHalves(int w, int h) {
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Integer division gives the odd column to the right half: at width 5, columns 0 and 1
            // are red and columns 2 to 4 are blue.
            if (x < w / 2)
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
            else
                p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 128;
        }
    return rgba;
}

// Rows are packed at w * channels bytes, so the buffer must hold at least w * h * channels bytes.
// With three channels the bytes are read as consecutive RGB triples, even if the buffer was filled
// with four-byte pixels.
std::vector<uint8_t> Png(int w, int h, int channels, const std::vector<uint8_t> &rgba) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(Append, &out, w, h, channels, rgba.data(), w * channels);
    return out;
}

// One flat colour, (40, 200, 90), at quality 95. JPEG loses detail, but a flat image decodes close
// to its source, so a test can compare a texel within a small tolerance.
std::vector<uint8_t> Jpeg(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 40, rgb[i + 1] = 200, rgb[i + 2] = 90;
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(Append, &out, w, h, 3, rgb.data(), 95);
    return out;
}

// 4x2 true-colour TGA, run-length encoded, 32-bit BGRA, origin top-left.
std::vector<uint8_t> RleTga() {
    // The TGA header is 18 bytes. Those left at zero mean no identification field, no colour map
    // and an origin offset of zero, so the pixel packets follow the header directly.
    std::vector<uint8_t> t(18, 0);
    t[2] = 10; // RLE true colour
    // Width and height are 16-bit little-endian fields at bytes 12 and 14. Sizes below 256 need
    // just the low byte.
    t[12] = 4;
    t[14] = 2;
    t[16] = 32;
    t[17] = 0x28; // 8 alpha bits, top-left origin
    // Row 0: a run of four green; row 1: raw packet of red, blue, then a run of two white.
    const uint8_t data[] = {0x83, 0,   255, 0,   255,                 // run of 4: green
                            0x01, 0,   0,   255, 255, 255, 0, 0, 255, // raw 2: red, blue
                            0x81, 255, 255, 255, 255};                // run of 2: white
    // A packet's first byte holds the run flag in its high bit and the pixel count less one in the
    // other seven. 0x83 is a run of 3 + 1 = 4 and 0x01 is 1 + 1 = 2 raw pixels. Together 4 + 2 + 2
    // gives the 8 pixels of a 4x2 image.
    t.insert(t.end(), data, data + sizeof data);
    return t;
}

// A 4x4 DXT1 DDS: the first texel row red, the rest blue, with one mip level.
std::vector<uint8_t> DxtDds() {
    // Four bytes of magic and a 124-byte header make 128, so the block data begins at offset 128.
    // Truncating to 130 bytes therefore leaves the header whole and 2 of the block's 8 bytes.
    std::vector<uint8_t> d(128, 0);
    // Copies the value in the machine's own byte order, which agrees with the file's little-endian
    // fields on a little-endian machine. memcpy also avoids a misaligned write into the byte
    // vector.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    std::memcpy(d.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
    put(12, 4);   // height
    put(16, 4);   // width
    // A DXT1 block covers 4x4 texels in 8 bytes, so this image is exactly one block.
    put(20, 8);   // linear size
    put(28, 1);   // mips
    put(76, 32);  // pixel format size
    put(80, 0x4); // FOURCC
    put(84, D3DFMT_DXT1);
    put(108, 0x1000);
    // The first four bytes are two little-endian 5:6:5 colours, 0xF800 (red) and 0x001F (blue).
    // Then comes one byte per row, with two bits per texel: 0x00 picks colour 0 four times, and
    // 0x55 is 01 01 01 01, colour 1 four times. The first colour is the larger number, which
    // selects the mode without transparent texels.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};
    d.insert(d.end(), block, block + 8);
    return d;
}

// Reads one texel of a level as a 32-bit value, so the texture's format must have four bytes per
// texel. On a three-channel format such as X8R8G8B8 the top byte carries no meaning, and callers
// that compare with a constant set it first.
D3DCOLOR Texel(IDirect3DTexture9 *t, UINT level, UINT x, UINT y) {
    D3DLOCKED_RECT lr;
    // When the lock fails the rectangle is not filled in, so a marker colour is returned instead
    // of reading through it.
    if (t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return 0xDEADBEEF;
    // Pitch is in bytes and may be wider than the row, so it is divided by the texel size to step
    // in whole colours.
    D3DCOLOR c = static_cast<const D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x];
    t->UnlockRect(level);
    return c;
}

class D3dxTexture : public DeviceTest {
protected:
    // Loads an image from memory into a texture with a single level. The size is used for both
    // width and height, and the default rounds each up to a power of two. With no filter the image
    // is copied in unstretched, and key 0 turns colour keying off. The managed pool lets the tests
    // lock the result. On success the caller owns the texture and releases it.
    HRESULT Load(const std::vector<uint8_t> &bytes, IDirect3DTexture9 **t, D3DXIMAGE_INFO *info = nullptr,
                 D3DFORMAT format = D3DFMT_A8R8G8B8, UINT size = D3DX_DEFAULT, D3DCOLOR key = 0,
                 DWORD filter = D3DX_FILTER_NONE) {
        return D3DXCreateTextureFromFileInMemoryEx(device_, bytes.data(), static_cast<UINT>(bytes.size()),
                                                   size, size, 1, 0, format, D3DPOOL_MANAGED, filter,
                                                   D3DX_FILTER_NONE, key, info, nullptr, t);
    }
};

// Makes a new directory and returns its path, or an empty string on failure, which callers assert
// against before writing anything. The caller removes the directory.
std::string TempDir() {
    std::string base = testing::TempDir() + "gfx-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer ending in a
    // zero byte.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    char *dir = mkdtemp(buf.data());
    return dir ? std::string(dir) : std::string();
}

// Writes a file into `dir` and gives its path as the loads name it (with a backslash).
std::wstring WriteInto(const std::string &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file, so a load given the returned path finds all its bytes.
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Characters are widened one by one, which is correct for ASCII paths. The backslash makes the
    // load resolve a Windows-style separator.
    return std::wstring(dir.begin(), dir.end()) + L"\\" + std::wstring(name.begin(), name.end());
}

} // namespace

TEST_F(D3dxTexture, PngWithAlphaKeepsItsAlpha) {
    IDirect3DTexture9 *t = nullptr;
    D3DXIMAGE_INFO info{};
    // With the format unknown the file decides it: a PNG with four channels becomes A8R8G8B8.
    ASSERT_EQ(Load(Png(8, 8, 4, TwoHalves(8, 8)), &t, &info, D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(Texel(t, 0, 1, 1), 0xFFFF0000u);
    // Column 6 is in the right half, blue with alpha 128, which is 0x80 in the top byte.
    EXPECT_EQ(Texel(t, 0, 6, 6), 0x800000FFu);
    t->Release();
}

TEST_F(D3dxTexture, BmpRowsComeTopFirst) {
    // Top half red, bottom half green; BMP stores the rows bottom first.
    const int w = 6, h = 4;
    std::vector<uint8_t> rgb(w * h * 3, 0);
    // The 6x4 image has 24 pixels. The first 12 get 255 in the red byte, the rest in the green
    // byte at offset 1.
    for (int i = 0; i < w * h; ++i)
        rgb[3 * i + (i < w * h / 2 ? 0 : 1)] = 255;
    std::vector<uint8_t> bmp;
    stbi_write_bmp_to_func(Append, &bmp, w, h, 3, rgb.data());
    IDirect3DTexture9 *t = nullptr;
    D3DXIMAGE_INFO info{};
    // The non-power-of-two default keeps the texture at 6x4. The plain default would round the
    // width up to 8.
    ASSERT_EQ(Load(bmp, &t, &info, D3DFMT_UNKNOWN, D3DX_DEFAULT_NONPOW2), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.Width, 6u);
    // The top byte of an X8R8G8B8 texel is not part of the colour, so it is set to 0xFF before the
    // comparison.
    EXPECT_EQ(Texel(t, 0, 5, 0) | 0xFF000000u, 0xFFFF0000u);
    EXPECT_EQ(Texel(t, 0, 0, 3) | 0xFF000000u, 0xFF00FF00u);
    t->Release();
}

TEST_F(D3dxTexture, RunLengthTgaDecodes) {
    IDirect3DTexture9 *t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(RleTga(), &t, &info, D3DFMT_A8R8G8B8, D3DX_DEFAULT_NONPOW2), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    // Column 3 is the end of the green run, so the run was expanded to its full length. The texels
    // checked in row 1 cover both raw pixels and the end of the white run, which also shows that
    // blue and red are not swapped.
    EXPECT_EQ(Texel(t, 0, 3, 0), 0xFF00FF00u);
    EXPECT_EQ(Texel(t, 0, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(Texel(t, 0, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(Texel(t, 0, 3, 1), 0xFFFFFFFFu);
    t->Release();
}

TEST_F(D3dxTexture, JpegDecodesToOpaqueColour) {
    IDirect3DTexture9 *t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(Jpeg(16, 16), &t, &info, D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    // 40, 200 and 90 are 0x28, 0xC8 and 0x5A. The tolerance of 6 allows for JPEG's rounding and
    // colour conversion.
    EXPECT_TRUE(Near(Texel(t, 0, 8, 8) | 0xFF000000u, 0xFF28C85A, 6)) << std::hex << Texel(t, 0, 8, 8);
    t->Release();
}

TEST_F(D3dxTexture, DxtDdsKeepsItsBlocksAndDrawsDecoded) {
    IDirect3DTexture9 *t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(DxtDds(), &t, &info, D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_DXT1);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Byte 1 is the high byte of the block's first colour, 0xF800. Finding it in the locked memory
    // shows that the compressed block was kept as it was.
    EXPECT_EQ(static_cast<const uint8_t *>(lr.pBits)[1], 0xF8);
    t->UnlockRect(0);
    device_->SetTexture(0, t);
    DrawScreenQuad(0xFFFFFFFF);
    // The 4 texel rows stretch over 64 pixel rows, 16 to each. Row 4 falls in the first texel row,
    // which is red, and row 60 in the last, which is blue.
    EXPECT_EQ(Pixel(32, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(32, 60), 0xFF0000FFu);
    // The device holds a reference to a bound texture, so it is unbound before the test gives up
    // its own.
    device_->SetTexture(0, nullptr);
    t->Release();
    // Asked for 32-bit colour instead, the blocks are decoded into it.
    ASSERT_EQ(Load(DxtDds(), &t, nullptr, D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_EQ(Texel(t, 0, 2, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(t, 0, 2, 3), 0xFF0000FFu);
    t->Release();
}

TEST_F(D3dxTexture, HighRangeFormatsLoad) {
    // HDR through stb's writer, PFM by hand (one grey pixel row, little endian).
    float px[4 * 3] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    // The image is 2x2 with red, green, blue and grey pixels, so texel (0, 0) is expected to be
    // full red.
    std::vector<uint8_t> hdr;
    stbi_write_hdr_to_func(Append, &hdr, 2, 2, 3, px);
    IDirect3DTexture9 *t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(hdr, &t, &info, D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_HDR);
    EXPECT_TRUE(Near(Texel(t, 0, 0, 0), 0xFFFF0000, 3)) << std::hex << Texel(t, 0, 0, 0);
    t->Release();

    // In a PFM header "Pf" means one grey channel, then come the width and height, and a negative
    // scale marks the floats as little endian.
    std::string pfm = "Pf\n2 1\n-1.0\n";
    std::vector<uint8_t> bytes(pfm.begin(), pfm.end());
    float grey[2] = {0.25f, 1.0f};
    // Two floats of 4 bytes each make the 8 bytes of pixel data.
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t *>(grey), reinterpret_cast<uint8_t *>(grey) + 8);
    ASSERT_EQ(Load(bytes, &t, &info, D3DFMT_UNKNOWN, D3DX_DEFAULT_NONPOW2), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PFM);
    EXPECT_EQ(info.Format, D3DFMT_A32B32G32R32F);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const float *f = static_cast<const float *>(lr.pBits);
    // Texels are four floats wide in this format, so f[0] is the red of the first and f[4] the red
    // of the second. The values are kept exactly, without going through eight bits.
    EXPECT_FLOAT_EQ(f[0], 0.25f);
    EXPECT_FLOAT_EQ(f[4], 1.0f);
    t->UnlockRect(0);
    t->Release();
}

TEST_F(D3dxTexture, DefaultSizesRoundUpToPowersOfTwoAndFilterNoneLeavesTheRestClear) {
    IDirect3DTexture9 *t = nullptr;
    D3DXIMAGE_INFO info{};
    // The defaults of Load apply here: 5 rounds up to 8 and 3 to 4, and without a filter the image
    // fills only the top-left 5x3 texels.
    ASSERT_EQ(Load(Png(5, 3, 4, TwoHalves(5, 3)), &t, &info), D3D_OK);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(info.Width, 5u); // the file's own size
    EXPECT_EQ(Texel(t, 0, 0, 0), 0xFFFF0000u);
    // Texel (7, 3) is outside the 5x3 image, so it must be zero in alpha as well as in colour.
    EXPECT_EQ(Texel(t, 0, 7, 3), 0x00000000u);
    t->Release();
    // With a filter the image is stretched over the texture instead.
    ASSERT_EQ(
        Load(Png(5, 3, 4, TwoHalves(5, 3)), &t, nullptr, D3DFMT_A8R8G8B8, D3DX_DEFAULT, 0, D3DX_FILTER_POINT),
        D3D_OK);
    // The same corner is now covered by the stretched image's right half, half-transparent blue.
    EXPECT_EQ(Texel(t, 0, 7, 3), 0x800000FFu);
    t->Release();
    // D3DXCreateTexture applies the same defaults.
    ASSERT_EQ(D3DXCreateTexture(device_, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_P8,
                                D3DPOOL_MANAGED, &t),
              D3D_OK);
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 256u);
    EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8); // palettes are not supported; the nearest format is used
    // Halving 256 down to 1 gives 256, 128, 64, 32, 16, 8, 4, 2, 1, which is nine levels.
    EXPECT_EQ(t->GetLevelCount(), 9u);
    t->Release();
}

TEST_F(D3dxTexture, ColourKeyMakesMatchingTexelsTransparentBlack) {
    // Black band and white band, keyed on opaque black.
    std::vector<uint8_t> rgba(4 * 2 * 4, 0);
    // Columns 0 and 1 are black and columns 2 and 3 white in both rows, all opaque.
    for (int i = 0; i < 8; ++i) {
        uint8_t v = i % 4 < 2 ? 0 : 255;
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = v;
        rgba[4 * i + 3] = 255;
    }
    IDirect3DTexture9 *t = nullptr;
    // The key is a full ARGB value, so alpha takes part: 0xFF000000 matches opaque black. A
    // matching texel loses its alpha too and becomes 0x00000000.
    ASSERT_EQ(Load(Png(4, 2, 4, rgba), &t, nullptr, D3DFMT_A8R8G8B8, D3DX_DEFAULT, 0xFF000000), D3D_OK);
    EXPECT_EQ(Texel(t, 0, 0, 0), 0x00000000u);
    EXPECT_EQ(Texel(t, 0, 3, 1), 0xFFFFFFFFu);
    t->Release();
}

TEST_F(D3dxTexture, FilterTextureBuildsTheMipChainFromTheTopLevel) {
    IDirect3DTexture9 *t = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    // A level count of 0 asks for the full chain: 4x4, 2x2 and 1x1.
    ASSERT_EQ(t->GetLevelCount(), 3u);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            static_cast<D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x] = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
    t->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    // Any 2x2 block of the checkerboard has two black and two white texels, and (0 + 255 + 0 +
    // 255) / 4 is 127.5. The tolerance of 1 accepts rounding either way. Level 2 averages four
    // equal greys and stays the same.
    EXPECT_TRUE(Near(Texel(t, 1, 0, 0), 0xFF808080, 1)) << std::hex << Texel(t, 1, 0, 0);
    EXPECT_TRUE(Near(Texel(t, 2, 0, 0), 0xFF808080, 1)) << std::hex << Texel(t, 2, 0, 0);
    // The texture's last level is 2, so source level 5 does not exist and the call must fail.
    EXPECT_EQ(D3DXFilterTexture(t, nullptr, 5, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    t->Release();
}

// The lower levels a texture made from a file starts with are those D3DXFilterTexture builds from
// its first level as it reads back: every mip filter, with and without alpha in the format, a
// colour key, an image stretched to its texture and one of the texture's own size.
TEST_F(D3dxTexture, ALoadedTexturesLevelsAreThoseFilteringItsFirstLevelGives) {
    // Colour changes with both x and y and alpha alternates between 90 and 255, so a level
    // filtered along the wrong axis or with alpha ignored would differ.
    const auto gradient = [](int w, int h) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t *p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(x * 37), p[1] = static_cast<uint8_t>(y * 61);
                p[2] = static_cast<uint8_t>((x + y) * 23), p[3] = (x + y) % 3 ? 255 : 90;
            }
        rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = 255; // opaque black: the colour key's texel
        return rgba;
    };
    // Reads a whole level through Texel in row order. The top byte is compared as well, even where
    // the format has no alpha.
    const auto raw = [](IDirect3DTexture9 *t, UINT level) {
        D3DSURFACE_DESC d;
        t->GetLevelDesc(level, &d);
        std::vector<D3DCOLOR> texels;
        for (UINT y = 0; y < d.Height; ++y)
            for (UINT x = 0; x < d.Width; ++x)
                texels.push_back(Texel(t, level, x, y));
        return texels;
    };
    // The image is size x size / 2. At 8 it is 8x4, the texture's own size; at 6 it is 6x3 and is
    // stretched to 8x4.
    for (int size : {8, 6})
        for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
            for (DWORD mipFilter : {D3DX_FILTER_NONE, D3DX_FILTER_POINT, D3DX_FILTER_BOX, D3DX_FILTER_TRIANGLE})
                for (D3DCOLOR key : {D3DCOLOR(0), D3DCOLOR(0xFF000000)}) {
                    SCOPED_TRACE(testing::Message() << size << " " << format << " " << mipFilter << " " << key);
                    const std::vector<uint8_t> png = Png(size, size / 2, 4, gradient(size, size / 2));
                    IDirect3DTexture9 *made = nullptr, *filtered = nullptr;
                    // Both textures are created with identical arguments. One keeps the levels the
                    // load gave it, and the other has them rebuilt from its first level before the
                    // two are compared.
                    for (IDirect3DTexture9 **t : {&made, &filtered})
                        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                                      device_, png.data(), static_cast<UINT>(png.size()), D3DX_DEFAULT,
                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, format, D3DPOOL_MANAGED,
                                      D3DX_FILTER_TRIANGLE, mipFilter, key, nullptr, nullptr, t),
                                  D3D_OK);
                    // An 8x4 texture has levels 8x4, 4x2, 2x1 and 1x1.
                    ASSERT_EQ(made->GetLevelCount(), 4u);
                    ASSERT_EQ(D3DXFilterTexture(filtered, nullptr, 0, mipFilter), D3D_OK);
                    for (UINT level = 0; level < made->GetLevelCount(); ++level)
                        EXPECT_EQ(raw(made, level), raw(filtered, level)) << "level " << level;
                    made->Release();
                    filtered->Release();
                }
}

TEST_F(D3dxTexture, CorruptOrTruncatedImagesFailWithANullTexture) {
    std::vector<uint8_t> png = Png(8, 8, 4, TwoHalves(8, 8));
    std::vector<uint8_t> jpeg = Jpeg(16, 16);
    std::vector<uint8_t> dds = DxtDds();
    std::vector<uint8_t> tga = RleTga();
    std::vector<uint8_t> rgba = TwoHalves(16, 16), bmp, rawTga, hdr;
    stbi_write_bmp_to_func(Append, &bmp, 16, 16, 4, rgba.data());
    // This stb setting is a global. It is turned off so that the TGA holds plain pixels, which
    // makes half the file a truncated image, and set back to 1 afterwards for any later writer.
    stbi_write_tga_with_rle = 0;
    stbi_write_tga_to_func(Append, &rawTga, 16, 16, 4, rgba.data());
    stbi_write_tga_with_rle = 1;
    std::vector<float> grey(16 * 16 * 3, 0.5f);
    stbi_write_hdr_to_func(Append, &hdr, 16, 16, 3, grey.data());
    // A BMP header that claims 16384 x 16384 pixels and carries none.
    std::vector<uint8_t> claims(bmp.begin(), bmp.begin() + 54);
    const uint32_t huge = 16384;
    // A BMP header keeps its width at byte 18 and its height at byte 22. At four bytes a pixel the
    // claimed size would need 1 GiB, while the data holds no pixels at all.
    std::memcpy(&claims[18], &huge, 4);
    std::memcpy(&claims[22], &huge, 4);
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {'B', 'M', 1, 2},
        std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
        std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40),
        std::vector<uint8_t>(dds.begin(), dds.begin() + 130), // header intact, blocks cut
        std::vector<uint8_t>(dds.begin(), dds.begin() + 60),
        std::vector<uint8_t>(tga.begin(), tga.begin() + 22),
        {'P', 'F', '\n', '9', '9', '9', '9', '9', ' ', '1', '\n', '1', '\n'},
        std::vector<uint8_t>(300, 0x5A),
        std::vector<uint8_t>(bmp.begin(), bmp.begin() + bmp.size() / 2),
        std::vector<uint8_t>(rawTga.begin(), rawTga.begin() + rawTga.size() / 2),
        std::vector<uint8_t>(hdr.begin(), hdr.begin() + hdr.size() / 2),
        claims,
        std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // The output pointer starts non-null, so the check below proves that the failed load
        // cleared it. This value is not dereferenced.
        IDirect3DTexture9 *t = reinterpret_cast<IDirect3DTexture9 *>(1);
        // An empty vector may return a null data pointer. The dummy byte gives the call a valid
        // address, so case 0 tests a length of zero and not a null argument.
        const uint8_t dummy = 0;
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device_, bad[i].empty() ? &dummy : bad[i].data(), static_cast<UINT>(bad[i].size()), D3DX_DEFAULT,
            D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
            nullptr, nullptr, &t);
        EXPECT_TRUE(FAILED(hr)) << "case " << i;
        EXPECT_EQ(t, nullptr) << "case " << i;
    }
    IDirect3DTexture9 *t = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileExW(device_, L"no/such/file.png", D3DX_DEFAULT, D3DX_DEFAULT,
                                                    D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                    D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t)));
    EXPECT_EQ(t, nullptr);
}

TEST_F(D3dxTexture, FileLoadResolvesBackslashPaths) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir + "/Mesh/textures");
    std::vector<uint8_t> png = Png(8, 8, 4, TwoHalves(8, 8));
    std::ofstream(dir + "/Mesh/textures/Wall.png", std::ios::binary)
        .write(reinterpret_cast<const char *>(png.data()), static_cast<std::streamsize>(png.size()));
    // The directory and file were created as Mesh/textures/Wall.png. This path differs in case as
    // well as in its separators, so on a case-sensitive file system the load must match names
    // without regard to case.
    std::wstring path = std::wstring(dir.begin(), dir.end()) + L"\\mesh\\TEXTURES\\wall.png";
    IDirect3DTexture9 *t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileExW(device_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           D3DFMT_P8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                           nullptr, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(Texel(t, 0, 0, 0), 0xFFFF0000u);
    // With no mip filter the lower levels are still filled.
    EXPECT_EQ(Texel(t, 0, 0, 0), Texel(t, 2, 0, 0));
    t->Release();
    std::filesystem::remove_all(dir);
}

// Saves reuse their buffers: a part of the surface saved after the whole holds only that part,
// and the whole saved again after it is whole.
TEST_F(D3dxTexture, SavedPartsAndWholesFollowEachOther) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
    DrawScreenQuad(0xFFFF8000, 8, 8, 40, 24);
    const std::vector<D3DCOLOR> expected = BackBuffer();
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    IDirect3DSurface9 *bb = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    const std::string file = dir + "/part.bmp";
    const std::wstring wfile(file.begin(), file.end());
    const RECT part{4, 6, 44, 30};
    // The order whole, part, whole matters: the part would show leftovers from a larger save, and
    // the last whole would show a buffer left at the smaller size. The same file is written again
    // each time.
    for (const RECT *rect : {static_cast<const RECT *>(nullptr), &part, static_cast<const RECT *>(nullptr)}) {
        ASSERT_EQ(D3DXSaveSurfaceToFileW(wfile.c_str(), D3DXIFF_BMP, bb, nullptr, rect), D3D_OK);
        const RECT r = rect ? *rect : RECT{0, 0, 64, 64};
        int w = 0, h = 0, n = 0;
        unsigned char *px = stbi_load(file.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr);
        ASSERT_EQ(w, r.right - r.left);
        ASSERT_EQ(h, r.bottom - r.top);
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char *p = px + 4 * (y * w + x);
                // stb returns bytes in RGBA order, which are packed here into ARGB. Alpha is set
                // to opaque because the saved file need not carry it.
                const D3DCOLOR c = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
                // A pixel of the file is looked up at its place in the 64-wide frame. For the
                // part, pixel (0, 0) is frame pixel (4, 6), index 6 * 64 + 4 = 388.
                mismatches += c != expected[(y + r.top) * 64 + x + r.left];
            }
        EXPECT_EQ(mismatches, 0) << w << "x" << h;
        stbi_image_free(px);
    }
    bb->Release();
    std::filesystem::remove_all(dir);
}

TEST_F(D3dxTexture, SavedBmpReadsBackEqualToTheBackBuffer) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
    DrawScreenQuad(0xFFFF8000, 8, 8, 40, 24);
    D3DRECT r{50, 40, 60, 60};
    device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    std::vector<D3DCOLOR> expected = BackBuffer();
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    IDirect3DSurface9 *bb = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    for (D3DXIMAGE_FILEFORMAT ff : {D3DXIFF_BMP, D3DXIFF_PNG}) {
        std::string file =
            dir + (ff == D3DXIFF_BMP ? "/shot.jpg" : "/shot.png"); // the format, not the name, decides
        std::wstring wfile(file.begin(), file.end());
        ASSERT_EQ(D3DXSaveSurfaceToFileW(wfile.c_str(), ff, bb, nullptr, nullptr), D3D_OK);
        int w = 0, h = 0, n = 0;
        // stb recognises the format from the file's contents, so a BMP named .jpg is still read.
        unsigned char *px = stbi_load(file.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 64);
        std::ifstream in(file, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        // Reading the pixels back would succeed for other formats too, so the first two bytes are
        // what show that a BMP was written.
        if (ff == D3DXIFF_BMP) {
            EXPECT_EQ(std::string(magic, 2), "BM");
        }
        int mismatches = 0;
        for (int i = 0; i < w * h; ++i) {
            D3DCOLOR c = 0xFF000000u | (px[4 * i] << 16) | (px[4 * i + 1] << 8) | px[4 * i + 2];
            mismatches += c != expected[i];
        }
        EXPECT_EQ(mismatches, 0);
        stbi_image_free(px);
    }
    // Saving as DDS is refused with an error code.
    EXPECT_EQ(D3DXSaveSurfaceToFileW(L"x.dds", D3DXIFF_DDS, bb, nullptr, nullptr), D3DERR_INVALIDCALL);
    bb->Release();
    std::filesystem::remove_all(dir);
}

// Files decoded ahead give each load what it gets reading the file itself: the same result code,
// the same levels and information, whatever order the loads come in and whichever files they
// skip or name twice.
TEST_F(D3dxTexture, FilesDecodedAheadLoadAsFilesReadAtTheLoad) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    const auto write = [&](const std::string &name, const std::vector<uint8_t> &bytes) {
        return WriteInto(dir, name, bytes);
    };
    std::vector<uint8_t> truncated = Png(8, 8, 4, TwoHalves(8, 8));
    truncated.resize(truncated.size() / 2);
    // Later checks refer to these by index: 0, 1, 2 and 6 load, 3 is cut in half, 4 is empty and 5
    // does not exist.
    const std::vector<std::wstring> files = {
        write("a.png", Png(8, 8, 4, TwoHalves(8, 8))), write("b.jpg", Jpeg(16, 4)),
        write("c.tga", RleTga()), write("broken.png", truncated), write("empty.png", {}),
        std::wstring(dir.begin(), dir.end()) + L"\\missing.png", write("d.png", Png(4, 4, 3, TwoHalves(4, 4))),
    };
    struct Loaded {
        // Starts as a failure, so a result that was never filled in cannot pass for a successful
        // load.
        HRESULT hr = E_FAIL;
        D3DXIMAGE_INFO info{};
        std::vector<D3DCOLOR> texels; // every texel of every level
    };
    const auto load = [&](const std::wstring &file) {
        Loaded out;
        IDirect3DTexture9 *t = nullptr;
        out.hr = D3DXCreateTextureFromFileExW(device_, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                              D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                              D3DX_DEFAULT, 0, &out.info, nullptr, &t);
        // A failed load leaves the texture null, so its texel list stays empty and two failures
        // compare by code and information.
        if (t) {
            for (UINT level = 0; level < t->GetLevelCount(); ++level) {
                D3DSURFACE_DESC d;
                t->GetLevelDesc(level, &d);
                for (UINT y = 0; y < d.Height; ++y)
                    for (UINT x = 0; x < d.Width; ++x)
                        out.texels.push_back(Texel(t, level, x, y));
            }
            t->Release();
        }
        return out;
    };
    // These loads run before any prepared set exists, so they give the results of reading the
    // files directly.
    std::vector<Loaded> alone;
    for (const std::wstring &file : files)
        alone.push_back(load(file));
    ASSERT_EQ(alone[0].hr, D3D_OK);
    // Data that cannot be decoded and a file that cannot be found have different codes, and a
    // prepared set must keep them apart.
    ASSERT_EQ(alone[3].hr, D3DXERR_INVALIDDATA);
    ASSERT_EQ(alone[4].hr, D3DXERR_INVALIDDATA);
    ASSERT_EQ(alone[5].hr, D3DERR_NOTAVAILABLE);

    const auto same = [](const Loaded &a, const Loaded &b) {
        return a.hr == b.hr && a.texels == b.texels && a.info.Width == b.info.Width &&
               a.info.Height == b.info.Height && a.info.Format == b.info.Format &&
               a.info.ImageFileFormat == b.info.ImageFileFormat;
    };
    // Loads in the named order, each file once, each after the workers have finished more files
    // than the loads took (so that they have begun it): every one is taken from the prepared set.
    {
        // The set is not passed to the load calls. While it is alive they find it on their own, so
        // each block limits one set's lifetime to its own loads.
        sc::d3dx::PreparedImageFiles prepared(files);
        for (size_t i = 0; i < files.size(); ++i) {
            // The 30-second limit keeps a stalled worker from hanging the test: the loop ends and
            // the checks below report it.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (prepared.Finished() <= i && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(same(load(files[i]), alone[i])) << i;
        }
        // The broken, empty and missing files count as well: a prepared failure is taken like a
        // prepared image.
        EXPECT_EQ(prepared.Taken(), files.size());
    }
    // Loads that come before the workers: taken or read at the load, the same either way.
    {
        sc::d3dx::PreparedImageFiles prepared(files);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(same(load(files[i]), alone[i])) << i;
        // Without waiting, how many files are taken depends on the workers' timing, so the test
        // checks how many were asked for, which does not.
        EXPECT_EQ(prepared.Asked(), files.size());
    }
    // Loads that skip files, come back to a skipped one, name one twice and name one outside the
    // set: all read their files as they would have.
    {
        sc::d3dx::PreparedImageFiles prepared(files);
        for (size_t i : {size_t{2}, size_t{0}, size_t{2}, size_t{6}, size_t{1}})
            EXPECT_TRUE(same(load(files[i]), alone[i])) << i;
        const std::wstring outside = write("e.png", Png(2, 2, 4, TwoHalves(2, 2)));
        EXPECT_EQ(load(outside).hr, D3D_OK);
        // This is an upper bound because a file may be asked for before a worker has begun it, and
        // is then read at the load.
        EXPECT_LE(prepared.Taken(), 2u);
        // Only 2 and 6 were asked for while held: 0 and 1 were passed over, 2 is gone once asked.
        EXPECT_EQ(prepared.Asked(), 2u);
    }
    // A set nobody takes from is closed without waiting for files no load asks for.
    { sc::d3dx::PreparedImageFiles unused(files); }
    std::filesystem::remove_all(dir);
}

// Levels made ahead by the workers are those the load makes on its own, for the arguments they
// were made for, and a load with other arguments makes its own: either way the texture's bytes
// are the same, level by level.
TEST_F(D3dxTexture, LevelsMadeAheadAreThoseTheLoadMakes) {
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    const auto write = [&](const std::string &name, const std::vector<uint8_t> &bytes) {
        return WriteInto(dir, name, bytes);
    };
    const auto pattern = [](int w, int h, int channels) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * channels);
        // The values wrap at 256: with four channels, byte 5 is 5 * 53 + 7 = 272, stored as 16.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<uint8_t>(i * 53 + (i % channels == 3 ? 100 : 7));
        for (int c = 0; c < channels; ++c)
            px[static_cast<size_t>(c)] = c == 3 ? 255 : 0; // opaque black: the colour key's texel
        return px;
    };
    // Several sizes are not powers of two, so the default size has to change them: 6x3 becomes 8x4
    // and 1x9 becomes 1x16.
    const std::vector<std::wstring> files = {
        write("alpha.png", Png(6, 3, 4, pattern(6, 3, 4))),
        write("opaque.png", Png(8, 4, 3, pattern(8, 4, 3))),
        write("photo.jpg", Jpeg(5, 7)),
        write("runs.tga", RleTga()),
        write("tall.png", Png(1, 9, 4, pattern(1, 9, 4))),
    };
    using sc::d3dx::TextureLoad;
    // Each entry gives width, height, level count, filter, mip filter and colour key. They cover
    // default sizes, the file's own size, a chain cut to three levels with a key, and a fixed 16x8
    // texture with one level.
    const std::vector<TextureLoad> loads = {
        {D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0},
        {D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0},
        {D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX, 0},
        {D3DX_DEFAULT, D3DX_DEFAULT, 3, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000},
        {16, 8, 1, D3DX_FILTER_BOX, D3DX_FILTER_NONE, 0},
    };
    struct Loaded {
        HRESULT hr = E_FAIL;
        D3DXIMAGE_INFO info{};
        D3DFORMAT format = D3DFMT_UNKNOWN;
        std::vector<std::vector<uint8_t>> levels; // each level's rows, without padding
    };
    const auto load = [&](const std::wstring &file, const TextureLoad &l) {
        Loaded out;
        IDirect3DTexture9 *t = nullptr;
        // The format is left to the file, so both alpha and opaque formats are compared.
        out.hr = D3DXCreateTextureFromFileExW(device_, file.c_str(), l.width, l.height, l.mipLevels, 0,
                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, l.filter, l.mipFilter,
                                              l.colorKey, &out.info, nullptr, &t);
        if (!t)
            return out;
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC d;
            t->GetLevelDesc(level, &d);
            out.format = d.Format;
            D3DLOCKED_RECT lr;
            if (t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
                break;
            std::vector<uint8_t> bytes;
            for (UINT y = 0; y < d.Height; ++y) {
                const uint8_t *row =
                    static_cast<const uint8_t *>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
                // Copies width * 4 bytes and skips any padding up to the pitch, whose contents are
                // not part of the image. This relies on four bytes per texel, which holds for the
                // formats these files give.
                bytes.insert(bytes.end(), row, row + d.Width * 4);
            }
            t->UnlockRect(level);
            out.levels.push_back(std::move(bytes));
        }
        t->Release();
        return out;
    };
    const auto same = [](const Loaded &a, const Loaded &b) {
        return a.hr == b.hr && a.levels == b.levels && a.format == b.format && a.info.Width == b.info.Width &&
               a.info.Height == b.info.Height && a.info.MipLevels == b.info.MipLevels &&
               a.info.Format == b.info.Format && a.info.ImageFileFormat == b.info.ImageFileFormat;
    };
    for (size_t li = 0; li < loads.size(); ++li) {
        SCOPED_TRACE(testing::Message() << "load " << li);
        const TextureLoad &args = loads[li];
        std::vector<Loaded> alone;
        for (const std::wstring &file : files)
            alone.push_back(load(file, args));
        // The levels made from the decoded file are the texture's bytes.
        for (size_t fi = 0; fi < files.size(); ++fi) {
            SCOPED_TRACE(testing::Message() << "file " << fi);
            // The load has to succeed first; otherwise the byte comparison below would have no
            // levels to compare with.
            ASSERT_EQ(alone[fi].hr, D3D_OK);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(sc::ReadRegularFile(std::wstring_view(files[fi]), bytes, size_t{1} << 20));
            sc::d3dx::Image image;
            ASSERT_TRUE(sc::d3dx::DecodeImage(bytes.data(), bytes.size(), image));
            sc::d3dx::PreparedMips mips;
            // Calls the level builder directly on the decoded file, with no workers involved, so a
            // difference here is in the levels themselves and not in how they are handed over.
            sc::d3dx::MakeMips(image, args, mips);
            ASSERT_TRUE(mips.made);
            EXPECT_EQ(mips.format, alone[fi].format);
            EXPECT_EQ(mips.bytes, alone[fi].levels);
        }
        // Taken from a set told these arguments, and from one told others: the same textures.
        for (const TextureLoad &told : {args, loads[(li + 1) % loads.size()]}) {
            // The second round tells the set the next entry's arguments, wrapping from entry 4 to
            // entry 0, while the loads still use args.
            sc::d3dx::PreparedImageFiles prepared(files, told);
            for (size_t fi = 0; fi < files.size(); ++fi) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (prepared.Finished() <= fi && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_TRUE(same(load(files[fi], args), alone[fi])) << "file " << fi;
            }
            // The count is full in both rounds: when the arguments differ, the load still takes
            // the decoded file and makes the levels itself.
            EXPECT_EQ(prepared.Taken(), files.size());
        }
    }
    // An image whose decoded pixels are not eight-bit colour gets no levels made ahead.
    sc::d3dx::Image floats;
    // A single grey pixel held as four floats is enough, since it is the format that rules out
    // levels made ahead.
    floats.width = floats.height = 1;
    floats.format = D3DFMT_A32B32G32R32F;
    floats.rgba = {0.5f, 0.5f, 0.5f, 1.0f};
    sc::d3dx::PreparedMips none;
    sc::d3dx::MakeMips(floats, loads[0], none);
    EXPECT_FALSE(none.made);
    std::filesystem::remove_all(dir);
}
