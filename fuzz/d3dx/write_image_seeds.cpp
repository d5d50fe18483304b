// Writes the seed corpus of the image decoder target: a small image in every format it reads,
// in the variants the decoders branch on (alpha or not, run-length TGA, DDS formats with mip
// levels, colour and grey PFM in both byte orders).
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Encodes one 5x3 test picture through the stb writers, assembles DDS and PFM files by hand, and
// saves them all under the directory given as the sole argument. The stb writers hand over their
// output through Collect, which appends to the vector passed as context, so that vector has to be
// emptied before each reuse. DdsHeader yields only the 128 header bytes, and AddBytes then appends
// the pixel or block data. g_dir must be set before the first Save.
std::string g_dir;

void Save(const std::string &name, const std::vector<uint8_t> &bytes) {
    if (std::FILE *f = std::fopen((g_dir + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Overwrites four bytes in host order, so at + 4 must not pass the end of d. DDS fields are
// little-endian, which this matches on a little-endian host.
void Put32(std::vector<uint8_t> &d, size_t at, uint32_t v) {
    std::memcpy(&d[at], &v, 4);
}

// A DDS header for a width x height image with the given pixel format fields.
std::vector<uint8_t> DdsHeader(uint32_t w, uint32_t h, uint32_t mips, uint32_t pfFlags, uint32_t fourCC,
                               uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    std::vector<uint8_t> d(128, 0);
    std::memcpy(d.data(), "DDS ", 4);
    // The size field leaves out the 4-byte magic: 128 - 4 = 124.
    Put32(d, 4, 124);
    // The extra bits here and at offset 108 appear only when mips exceeds 1, so single-level
    // images carry neither.
    Put32(d, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (mips > 1 ? 0x20000 : 0));
    Put32(d, 12, h);
    Put32(d, 16, w);
    Put32(d, 28, mips);
    Put32(d, 76, 32);
    Put32(d, 80, pfFlags);
    Put32(d, 84, fourCC);
    Put32(d, 88, bits);
    Put32(d, 92, r);
    Put32(d, 96, g);
    Put32(d, 100, b);
    Put32(d, 104, a);
    Put32(d, 108, 0x1000 | (mips > 1 ? 0x400008 : 0));
    return d;
}

void AddBytes(std::vector<uint8_t> &d, size_t count, uint8_t seed) {
    // The cast wraps modulo 256: seed 3 gives 3, 40, 77 and so on, and i = 7 gives 262, stored as
    // 6.
    for (size_t i = 0; i < count; ++i)
        d.push_back(static_cast<uint8_t>(seed + i * 37));
}

std::vector<uint8_t> Pfm(bool colour, bool little, int w, int h) {
    // The sign of the scale line tells a reader the byte order: negative means little-endian
    // samples, positive big-endian.
    std::string head = std::string(colour ? "PF" : "Pf") + "\n" + std::to_string(w) + " " +
                       std::to_string(h) + "\n" + (little ? "-1.0" : "1.0") + "\n";
    std::vector<uint8_t> d(head.begin(), head.end());
    for (int i = 0; i < w * h * (colour ? 3 : 1); ++i) {
        float v = 0.1f * static_cast<float>(i % 11);
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        // Reverses the four bytes of the host's float, so 0.1f, held as CD CC CC 3D on a
        // little-endian host, is written as 3D CC CC CD.
        if (!little)
            std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        d.insert(d.end(), b, b + 4);
    }
    return d;
}

void Collect(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    g_dir = argv[1];
    std::filesystem::create_directories(g_dir);
    const int w = 5, h = 3;
    uint8_t rgba[w * h * 4];
    float hdr[w * h * 3];
    for (int i = 0; i < w * h; ++i) {
        // Red wraps from i = 7 on (280 becomes 24), while green falls from 255 to 17 without
        // wrapping.
        rgba[4 * i] = static_cast<uint8_t>(40 * i), rgba[4 * i + 1] = static_cast<uint8_t>(255 - 17 * i);
        rgba[4 * i + 2] = static_cast<uint8_t>(9 * i),
                     rgba[4 * i + 3] = static_cast<uint8_t>(i & 1 ? 255 : 128);
        hdr[3 * i] = 0.5f * i, hdr[3 * i + 1] = 1.0f, hdr[3 * i + 2] = 4.0f / (i + 1);
    }
    // Both passes read the same buffer tightly packed. With 3 channels the writers take its first
    // 45 bytes as triples, so the colours differ from the 4-channel picture but stay within the 60
    // bytes.
    for (int channels : {3, 4}) {
        const std::string n = std::to_string(channels);
        std::vector<uint8_t> out;
        stbi_write_bmp_to_func(Collect, &out, w, h, channels, rgba);
        Save("rgb" + n + ".bmp", out);
        out.clear();
        // This is a global of the stb library that the TGA writer consults, so it is set before
        // each TGA call.
        stbi_write_tga_with_rle = 0;
        stbi_write_tga_to_func(Collect, &out, w, h, channels, rgba);
        Save("raw" + n + ".tga", out);
        out.clear();
        stbi_write_tga_with_rle = 1;
        stbi_write_tga_to_func(Collect, &out, w, h, channels, rgba);
        Save("rle" + n + ".tga", out);
        out.clear();
        stbi_write_png_to_func(Collect, &out, w, h, channels, rgba, w * channels);
        Save("rgb" + n + ".png", out);
        out.clear();
        stbi_write_jpg_to_func(Collect, &out, w, h, channels, rgba, 80);
        Save("rgb" + n + ".jpg", out);
    }
    std::vector<uint8_t> out;
    stbi_write_png_to_func(Collect, &out, w, h, 1, rgba, w);
    Save("grey.png", out);
    out.clear();
    stbi_write_hdr_to_func(Collect, &out, w, h, 3, hdr);
    Save("light.hdr", out);

    // DDS: 32-bit with alpha and two levels, 16-bit 565, luminance, DXT1 and DXT5 blocks.
    std::vector<uint8_t> d = DdsHeader(4, 2, 2, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    // Level 0 takes 4 * 2 * 4 = 32 bytes and level 1, at 2x1, takes 8, making 40.
    AddBytes(d, 4 * 2 * 4 + 2 * 1 * 4, 3);
    Save("argb.dds", d);
    d = DdsHeader(3, 3, 1, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0);
    AddBytes(d, 3 * 3 * 2, 7);
    Save("r5g6b5.dds", d);
    d = DdsHeader(4, 4, 1, 0x20000, 0, 8, 0xFF, 0, 0, 0);
    AddBytes(d, 16, 11);
    Save("l8.dds", d);
    d = DdsHeader(8, 4, 2, 0x4, 0x31545844u /* DXT1 */, 0, 0, 0, 0, 0);
    // The 8x4 level is two 8-byte blocks. The 4x2 level below it still fills one whole block,
    // giving 24 bytes.
    AddBytes(d, 2 * 8 + 8, 13);
    Save("dxt1.dds", d);
    d = DdsHeader(4, 4, 1, 0x4, 0x35545844u /* DXT5 */, 0, 0, 0, 0, 0);
    AddBytes(d, 16, 17);
    Save("dxt5.dds", d);

    Save("colour-little.pfm", Pfm(true, true, 3, 2));
    Save("grey-big.pfm", Pfm(false, false, 2, 3));
    return 0;
}
