/*
 * Turns the bytes of an image file into an Image, and converts pixels between Direct3D formats and
 * 32-bit words with blue in the low byte and alpha in the high byte. DecodeImage picks a decoder
 * from the leading bytes; DDS and PFM are parsed here, while BMP, JPEG, PNG, HDR and TGA go
 * through checks on their headers and lengths before stb_image reads them. A decoded Image carries
 * its pixels in one of three members: levels (DDS, still in its own format), rgba (floats) or bgra
 * (words), and ImageBgra brings whichever is present to words. ToBgra and FromBgra convert to and
 * from a given format, and Resample and HalfSize work on words alone, so resizing other formats
 * means converting first.
 */
#include "d3dx/image.h"

#include "stb_decode.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace sc::d3dx {

namespace {

// Reads a little-endian word byte by byte, so p needs no alignment. The top byte is widened to
// unsigned first because shifting it into the sign bit of an int would be wrong.
uint32_t Rd32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Largest width or height a decoder accepts; it also bounds the size arithmetic that follows the
// header checks.
constexpr UINT kMaxSize = 16384;

// Each argument must already be in 0 to 255, since nothing is masked and a larger value would
// spill into the next channel. PackBgra(1, 2, 3, 255) gives 0xFF010203.
uint32_t PackBgra(int r, int g, int b, int a) {
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
           (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Not-a-number (which a PFM or HDR file may hold) gives 0, like any value below the range.
uint8_t ToByte(float v) {
    // Written as a negated test because each comparison with not-a-number is false, so v <= 0
    // would let it through to the cast.
    if (!(v > 0.0f))
        return 0;
    // Clamping before scaling keeps infinity in range, and the added half rounds to nearest: 0.5
    // becomes 128 and 1.0 becomes 255.
    return static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f + 0.5f);
}

// ---- DDS

struct DdsPixelFormat {
    // The fields stand in the order the header stores them, which lets DecodeDds fill them from
    // eight consecutive words.
    uint32_t size, flags, fourCC, bits, r, g, b, a;
};
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_VOLUME = 0x200000;

// Maps a DDS pixel format to a D3DFORMAT by exact match on bit count and colour masks;
// D3DFMT_UNKNOWN tells DecodeDds to refuse the file. A fourCC takes precedence over the masks.
D3DFORMAT DdsFormat(const DdsPixelFormat &pf) {
    if (pf.flags & DDPF_FOURCC) {
        switch (pf.fourCC) {
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return static_cast<D3DFORMAT>(pf.fourCC);
        case 113:
        case 116:
            return static_cast<D3DFORMAT>(pf.fourCC); // float formats stored by their number
        default:
            return D3DFMT_UNKNOWN;
        }
    }
    // Either flag counts as alpha here; the tests below use it to choose between the A and X
    // variants of a layout.
    bool alpha = (pf.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
    if (pf.flags & DDPF_RGB) {
        if (pf.bits == 32 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF)
            return alpha && pf.a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (pf.bits == 32 && pf.r == 0xFF && pf.g == 0xFF00 && pf.b == 0xFF0000)
            return alpha ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
        if (pf.bits == 24 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF)
            return D3DFMT_R8G8B8;
        if (pf.bits == 16 && pf.r == 0xF800 && pf.g == 0x7E0 && pf.b == 0x1F)
            return D3DFMT_R5G6B5;
        if (pf.bits == 16 && pf.r == 0x7C00 && pf.g == 0x3E0 && pf.b == 0x1F)
            return alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (pf.bits == 16 && pf.r == 0xF00 && pf.g == 0xF0 && pf.b == 0xF)
            return alpha ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        // RGB with masks not listed ends here and does not fall through to the luminance and alpha
        // tests.
        return D3DFMT_UNKNOWN;
    }
    if ((pf.flags & DDPF_LUMINANCE) && pf.bits == 8)
        return D3DFMT_L8;
    if ((pf.flags & DDPF_LUMINANCE) && pf.bits == 16 && alpha)
        return D3DFMT_A8L8;
    if ((pf.flags & DDPF_ALPHA) && pf.bits == 8)
        return D3DFMT_A8;
    return D3DFMT_UNKNOWN;
}

// Expects the caller to have matched the four magic bytes. Pixels are kept in their stored format,
// one byte vector per mip level, and are not converted here.
bool DecodeDds(const uint8_t *data, size_t size, Image &out, std::string *why) {
    // 128 is the 4-byte magic plus the 124-byte header, so each header read below is in bounds.
    if (size < 128) {
        *why = "DDS header truncated";
        return false;
    }
    // Offsets from h are counted after the magic: h + 72, the start of the pixel format, is byte
    // 76 of the data.
    const uint8_t *h = data + 4;
    if (Rd32(h) != 124) {
        *why = "DDS header size is not 124";
        return false;
    }
    // Height is stored before width.
    UINT height = Rd32(h + 8), width = Rd32(h + 12);
    UINT mips = Rd32(h + 24);
    DdsPixelFormat pf{Rd32(h + 72), Rd32(h + 76), Rd32(h + 80), Rd32(h + 84),
                      Rd32(h + 88), Rd32(h + 92), Rd32(h + 96), Rd32(h + 100)};
    uint32_t caps2 = Rd32(h + 108);
    if (caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) {
        *why = "cube and volume DDS files are not supported";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize) {
        *why = "DDS size out of range";
        return false;
    }
    D3DFORMAT format = DdsFormat(pf);
    // Without a known block layout or pixel size the length of a level can't be computed, so the
    // format is refused before the loop.
    if (format == D3DFMT_UNKNOWN || (!IsCompressedFormat(format) && FormatBytesPerPixel(format) == 0)) {
        *why = "DDS pixel format not supported";
        return false;
    }
    // A count of zero is taken as the top level alone.
    if (mips == 0)
        mips = 1;
    // A side of 16384 (2 to the 14th) reaches 1 after 15 levels, so more are never needed; the cap
    // also keeps the shifts by l well below 32.
    mips = std::min(mips, 15u);
    size_t offset = 128;
    // The output is reset only once the header has passed. If the first level then proves
    // truncated, out is left with sizes but no levels, so callers must go by the return value.
    out = Image{};
    out.width = width;
    out.height = height;
    out.fileFormat = D3DXIFF_DDS;
    out.format = format;
    for (UINT l = 0; l < mips; ++l) {
        // Each side halves separately and stops at 1: 256x64 goes on through 4x1 and 2x1 to 1x1,
        // nine levels in all.
        UINT w = std::max(1u, width >> l), hh = std::max(1u, height >> l);
        size_t bytes = static_cast<size_t>(FormatRowPitch(format, w)) * FormatRowCount(format, hh);
        // Levels lie back to back, so offset is the end of the previous one. A missing top level
        // is a failure, a missing smaller one only shortens the chain.
        if (offset + bytes > size) {
            if (l == 0) {
                *why = "DDS pixel data truncated";
                return false;
            }
            break; // keep the complete levels
        }
        // Copies the bytes, so the image doesn't depend on the caller's buffer afterwards.
        out.levels.emplace_back(data + offset, data + offset + bytes);
        offset += bytes;
        if (w == 1 && hh == 1)
            break;
    }
    return true;
}

// ---- PFM

bool DecodePfm(const uint8_t *data, size_t size, Image &out, std::string *why) {
    // The data has no terminating zero, so the header is parsed from a bounded copy; all of it
    // must fit in the first 256 bytes. DecodeImage has already matched the magic.
    std::string head(reinterpret_cast<const char *>(data), std::min<size_t>(size, 256));
    bool colour = head[1] == 'F';
    // Three whitespace-separated header fields after the magic: width, height, scale.
    size_t pos = 2;
    // Skips whitespace, takes the run of other characters as tok and leaves pos on the character
    // after it. It returns false when nothing is left.
    auto field = [&](std::string &tok) {
        while (pos < head.size() && std::isspace(static_cast<unsigned char>(head[pos])))
            ++pos;
        size_t b = pos;
        while (pos < head.size() && !std::isspace(static_cast<unsigned char>(head[pos])))
            ++pos;
        tok = head.substr(b, pos - b);
        return !tok.empty();
    };
    std::string sw, sh, ss;
    // Reaching the end of head after the scale means the whitespace that must follow it is absent,
    // so the start of the pixels is unknown.
    if (!field(sw) || !field(sh) || !field(ss) || pos >= head.size()) {
        *why = "PFM header truncated";
        return false;
    }
    // For "PF", newline, "640 480", newline, "-1.0", newline, the fields end at byte 15 and the
    // pixels start at byte 16.
    ++pos; // the single whitespace before the data
    long w = std::strtol(sw.c_str(), nullptr, 10), hgt = std::strtol(sh.c_str(), nullptr, 10);
    double scale = std::strtod(ss.c_str(), nullptr);
    // Text that isn't a number parses as 0, so the tests for zero refuse it as well.
    if (w <= 0 || hgt <= 0 || w > kMaxSize || hgt > kMaxSize || scale == 0.0) {
        *why = "PFM header invalid";
        return false;
    }
    size_t channels = colour ? 3 : 1;
    // Four bytes for each float: a 640x480 colour image needs 640 * 480 * 3 * 4 = 3686400 bytes.
    size_t need = static_cast<size_t>(w) * hgt * channels * 4;
    if (size < pos || size - pos < need) {
        *why = "PFM pixel data truncated";
        return false;
    }
    // Only the sign of the scale is used, as the byte order; its magnitude is not applied to the
    // pixels.
    bool little = scale < 0;
    out = Image{};
    out.width = static_cast<UINT>(w);
    out.height = static_cast<UINT>(hgt);
    out.fileFormat = D3DXIFF_PFM;
    out.format = D3DFMT_A32B32G32R32F;
    // Four floats a pixel even for a grey file, since the format set above has four channels.
    out.rgba.resize(static_cast<size_t>(w) * hgt * 4);
    const uint8_t *p = data + pos;
    for (long y = 0; y < hgt; ++y) {
        long row = hgt - 1 - y; // rows are stored bottom first
        for (long x = 0; x < w; ++x) {
            float c[3];
            for (size_t k = 0; k < channels; ++k) {
                uint8_t b[4];
                // The float is assembled through a byte array because p may be unaligned;
                // big-endian values are reversed on the way.
                std::memcpy(b, p, 4);
                if (!little)
                    std::swap(b[0], b[3]), std::swap(b[1], b[2]);
                std::memcpy(&c[k], b, 4);
                p += 4;
            }
            // A grey file filled only c[0], so it is copied to the other two before they are read.
            if (!colour)
                c[1] = c[2] = c[0];
            float *o = &out.rgba[(static_cast<size_t>(row) * w + x) * 4];
            o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 1.0f;
        }
    }
    return true;
}

// The most pixel data a file of `size` bytes can give, for the compressed formats: deflate
// expands at most 1032 times (PNG), a Radiance run at most 64 times (HDR), a JPEG gives at most
// 512 pixels a byte. A header that claims more is refused before the decoder allocates for it.
bool PlausibleSize(D3DXIMAGE_FILEFORMAT ff, const uint8_t *d, size_t size, int w, int h) {
    // Widened before multiplying so that the product can't overflow an int.
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. A shorter file skips this
    // estimate.
    if (ff == D3DXIFF_PNG && size >= 33) {
        // IHDR: bit depth at 24, colour type at 25.
        const uint64_t depth = d[24] ? d[24] : 8;
        // Samples per pixel by colour type: 3 for RGB, 2 for grey with alpha, 4 for RGBA, and 1
        // for grey or palette.
        const uint64_t samples = d[25] == 2 ? 3 : d[25] == 4 ? 2 : d[25] == 6 ? 4 : 1;
        // Each row is rounded up to whole bytes and preceded by a filter byte. 100x100 RGB at
        // depth 8 gives 300 * 100 + 100 = 30100 bytes, which a file of 26 bytes or more may claim
        // once the 4096 of slack is counted.
        const uint64_t raw = (static_cast<uint64_t>(w) * samples * depth + 7) / 8 * h + h;
        return raw <= static_cast<uint64_t>(size) * 1032 + 4096;
    }
    // Four bytes a pixel at 64 to 1 makes 16 pixels per file byte, plus the slack for tiny images.
    if (ff == D3DXIFF_HDR)
        return pixels * 4 <= static_cast<uint64_t>(size) * 64 + 4096;
    // Every 8x8 block of the full-size component takes at least one bit of Huffman code, but
    // the decoder allocates its planes from the frame header alone and reads missing data as
    // zeros.
    if (ff == D3DXIFF_JPG)
        return pixels <= static_cast<uint64_t>(size) * 512 + 4096;
    // BMP and TGA arrive here too, but DecodeImage has already checked that their pixels are
    // present.
    return true;
}

// ---- Formats read by stb_image

// What stb's JPEG decoder would read past its room for, or null. A Huffman table is stored in
// arrays of 256 codes (and one) whatever its count, which can be up to 16 x 255; and a scan that
// uses a table no DHT segment defined decodes with the table's memory as it was left, which can
// send its look-ups anywhere. The segments are walked as the decoder walks them: by their lengths,
// and through the entropy data of a scan to the marker after it.
const char *JpegTablesProblem(const uint8_t *d, size_t size) {
    // Indexed by class (0 for DC, 1 for AC) and then by table number. Entries accumulate over the
    // walk, so a scan is judged by the tables defined before it.
    bool defined[2][4] = {}; // DC and AC tables
    bool progressive = false;
    // Starts after the two-byte SOI marker that DecodeImage matched.
    size_t i = 2;
    while (i + 1 < size) {
        // One byte at a time, so that in a run of 0xFF the last one can still begin a marker.
        if (d[i] != 0xFF || d[i + 1] == 0xFF) { // entropy data, or a fill byte before a marker
            ++i;
            continue;
        }
        const uint8_t marker = d[i + 1];
        // A stuffed zero, a restart, TEM or SOI: no length follows.
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        // At the end of the image, or with no room for a length, there is nothing more to check
        // and the decoder judges the rest.
        if (marker == 0xD9 || i + 4 > size)
            return nullptr;
        // Big-endian, and it counts its own two bytes: hence the 2 taken off for the tables below,
        // and the 2 added for the marker when stepping to the next segment.
        const size_t length = static_cast<size_t>(d[i + 2]) << 8 | d[i + 3];
        if (marker == 0xC2)
            progressive = true;
        if (marker == 0xC4) {
            // The decoder reads tables while the segment has bytes left, each of 17 bytes and its
            // symbols; bytes past the end of the file read as zeros.
            long left = static_cast<long>(length) - 2;
            size_t at = i + 4;
            // One segment may hold several tables. left is signed because the last table can run
            // past the stated length, which must end the loop and not wrap.
            while (left > 0 && at < size) {
                size_t codes = 0;
                // Sums the 16 counts, one for each code length; the byte at d[at] itself is the
                // class and number.
                for (size_t k = 1; k <= 16 && at + k < size; ++k)
                    codes += d[at + k];
                if (codes > 256)
                    return "bad DHT header";
                // Only classes 0 and 1 with numbers 0 to 3 are recorded, which also keeps the
                // array index in range.
                if ((d[at] >> 4) <= 1 && (d[at] & 15) <= 3)
                    defined[d[at] >> 4][d[at] & 15] = true;
                // 17 is the class and number byte plus the 16 counts; one symbol byte per code
                // follows.
                at += 17 + codes;
                left -= static_cast<long>(17 + codes);
            }
        }
        if (marker == 0xDA && i + 5 <= size) {
            // The scan's components with their tables, then its spectral start and approximation:
            // a progressive scan of DC coefficients uses only DC tables (none when refining), one
            // of AC coefficients only AC tables; a sequential scan uses both.
            const size_t components = d[i + 4], end = i + 5 + 2 * components;
            // end is the index just after the component entries, which take two bytes each: with
            // three components it is i + 11. The three bytes from there hold the spectral start,
            // the spectral end and the approximation.
            if (end + 3 > size)
                return nullptr;
            const bool dcScan = d[end] == 0, refining = (d[end + 2] >> 4) != 0;
            // The second byte of each entry carries the DC table in its high half and the AC table
            // in its low half; 0x11 selects table 1 of both.
            for (size_t c = 0; c < components; ++c) {
                const uint8_t tables = d[i + 6 + 2 * c], dc = tables >> 4, ac = tables & 15;
                if (dc > 3 || ac > 3)
                    continue; // the decoder refuses the scan
                const bool needDc = !progressive || (dcScan && !refining), needAc = !progressive || !dcScan;
                if ((needDc && !defined[0][dc]) || (needAc && !defined[1][ac]))
                    return "undefined Huffman table";
            }
        }
        // Advances by at least 2 even when the stated length is 0, so the walk always ends. After
        // a scan header this lands in the entropy data, which is then passed byte by byte.
        i += 2 + length;
    }
    return nullptr;
}

// stb's reason for the last failure; it may give none (or an empty one).
std::string StbReason() {
    const char *reason = stb::FailureReason();
    // Testing the pointer before the first character covers both a null and an empty reason.
    return reason && *reason ? reason : "image data invalid";
}

// Whether every chunk of a PNG lies within the file. stb's decoder grows its buffer for the image
// data to a chunk's stated length before it reads the chunk, so a few bytes stating a length of
// gigabytes would take that much memory before being refused as cut short.
bool PngChunksFit(const uint8_t *d, size_t size) {
    // Chunks start after the 8-byte signature.
    size_t at = 8;
    while (at + 8 <= size) {
        const uint64_t length =
            static_cast<uint64_t>(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
        // The loop condition guarantees at + 8 <= size, so the subtraction can't wrap. With at =
        // 33 and size = 100, a length of up to 59 passes.
        if (length > size - at - 8)
            return false;
        if (std::memcmp(d + at + 4, "IEND", 4) == 0)
            break; // what follows the last chunk is not read
        // Length, type and checksum take four bytes each around the data, hence 12.
        at += 12 + static_cast<size_t>(length);
    }
    return true;
}

// Runs the checks for each format, then the header, then the size estimate, and only then the full
// decode; each step keeps the next from working on a header the data can't back up. HDR fills
// out.rgba, the others out.bgra.
bool DecodeStb(const uint8_t *data, size_t size, D3DXIMAGE_FILEFORMAT ff, Image &out, std::string *why) {
    // The size is passed to stb as an int, so a larger one would be cut in the casts below.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        *why = "file too large";
        return false;
    }
    // Reading the header reads the tables before the frame's.
    if (const char *problem = ff == D3DXIFF_JPG ? JpegTablesProblem(data, size) : nullptr) {
        *why = problem;
        return false;
    }
    if (ff == D3DXIFF_PNG && !PngChunksFit(data, size)) {
        *why = "image data truncated";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (!stb::Info(data, static_cast<int>(size), &w, &h, &channels) || w <= 0 || h <= 0 ||
        static_cast<UINT>(w) > kMaxSize || static_cast<UINT>(h) > kMaxSize) {
        *why = "image header invalid";
        return false;
    }
    // Must come after the header is read, for w and h, and before the loads, which allocate by
    // them.
    if (!PlausibleSize(ff, data, size, w, h)) {
        *why = "image size too large for its data";
        return false;
    }
    // From here on out is already reset, so a failed load leaves it with sizes but no pixels.
    out = Image{};
    out.width = static_cast<UINT>(w);
    out.height = static_cast<UINT>(h);
    out.fileFormat = ff;
    if (ff == D3DXIFF_HDR) {
        // The final 4 asks for four floats a pixel whatever the file holds, which the copy below
        // relies on.
        float *px = stb::LoadFloat(data, static_cast<int>(size), &w, &h, &channels, 4);
        if (!px) {
            *why = StbReason();
            return false;
        }
        out.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
        // The buffer belongs to stb and must go back through its own free once copied.
        stb::Free(px);
        out.format = D3DFMT_A32B32G32R32F;
        return true;
    }
    unsigned char *px = stb::Load(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!px) {
        *why = StbReason();
        return false;
    }
    // channels is the count in the file, not the four asked for: 2 is grey with alpha and 4 is
    // RGBA. Otherwise the pixels are stored opaque in the X format.
    bool alpha = channels == 2 || channels == 4;
    out.format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    out.bgra.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.bgra.size(); ++i)
        out.bgra[i] = PackBgra(px[4 * i], px[4 * i + 1], px[4 * i + 2], alpha ? px[4 * i + 3] : 255);
    stb::Free(px);
    return true;
}

// A BMP must hold every row its header announces, whatever its compression: the decoder reads
// only uncompressed and bit-field rows, takes a compression field it does not know as
// uncompressed, and gives missing rows as black instead of failing. Null when it does, else why
// not.
const char *BmpProblem(const uint8_t *d, size_t size) {
    // 26 bytes are the 14-byte file header and the 12-byte core header, the least that the reads
    // up to d[25] need.
    if (size < 26)
        return "image data truncated";
    uint32_t offset = Rd32(d + 10), header = Rd32(d + 14);
    int64_t width, height;
    uint32_t bits, compression = 0;
    if (header == 12) { // the old core header: unsigned 16-bit sizes, no compression
        width = d[18] | d[19] << 8;
        height = d[20] | d[21] << 8;
        bits = d[24] | d[25] << 8;
    } else {
        // The compression field ends at byte 33, so the longer header needs 34 bytes.
        if (size < 34)
            return "image data truncated";
        // Sizes are signed here, and a negative height means rows stored top first. Holding them
        // in 64 bits lets std::abs take even the lowest 32-bit value.
        width = static_cast<int32_t>(Rd32(d + 18));
        height = static_cast<int32_t>(Rd32(d + 22));
        bits = d[28] | d[29] << 8;
        compression = Rd32(d + 30);
    }
    // Checked first, so that the sizes below stay far from overflowing.
    if (width == 0 || height == 0 || std::abs(width) > kMaxSize || std::abs(height) > kMaxSize)
        return "BMP size out of range";
    // Rows are padded to four bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12 bytes.
    int64_t rowBytes = (std::abs(width) * bits + 31) / 32 * 4;
    if (static_cast<int64_t>(offset) + rowBytes * std::abs(height) > static_cast<int64_t>(size))
        return "image data truncated";
    if (compression != 0 && compression != 3)
        return "BMP compression not supported";
    return nullptr;
}

// TGA has no magic at the start, so the header fields are tested for plausible values. Since other
// data can pass by chance, DecodeImage tries this last.
bool LooksLikeTga(const uint8_t *d, size_t size) {
    if (size < 18)
        return false;
    uint8_t cmapType = d[1], type = d[2], bits = d[16];
    // 1 to 3 are the uncompressed palette, colour and grey types; 9 to 11 are the same three with
    // run lengths.
    bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    return cmapType <= 1 && typeOk && (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32);
}

// The decoder fills missing pixels with zeros, so a file cut short is caught here first.
bool TgaComplete(const uint8_t *d, size_t size) {
    // Relies on LooksLikeTga having checked that the 18-byte header is there.
    size_t idLength = d[0];
    // Palette entries take whole bytes: 256 entries of 24 bits make 768, and a 15-bit entry takes
    // 2.
    size_t cmapBytes = d[1] ? static_cast<size_t>(d[5] | (d[6] << 8)) * ((d[7] + 7) / 8) : 0;
    size_t w = d[12] | (d[13] << 8), h = d[14] | (d[15] << 8);
    size_t bpp = (d[16] + 7) / 8;
    size_t pos = 18 + idLength + cmapBytes;
    size_t pixels = w * h;
    // The test of pos must come before the subtractions below, which would wrap if it lay past the
    // end.
    if (w == 0 || h == 0 || pos > size)
        return false;
    if (d[2] < 9)
        return size - pos >= pixels * bpp;
    size_t done = 0;
    // Walks the run-length packets without decoding them, counting the pixels they yield.
    while (done < pixels) {
        if (pos >= size)
            return false;
        uint8_t packet = d[pos++];
        // The low seven bits hold the count less one; the high bit marks a run, which stores a
        // single pixel. At 3 bytes a pixel, 0x83 gives 4 pixels from 3 bytes and 0x03 gives 4
        // pixels from 12.
        size_t count = (packet & 0x7F) + 1;
        size_t bytes = (packet & 0x80) ? bpp : count * bpp;
        if (size - pos < bytes)
            return false;
        pos += bytes;
        done += count;
    }
    return true;
}

} // namespace

// Goes by content alone, with no file name or stated type. whyOut may be null; a reason is written
// only when the result is false.
bool DecodeImage(const uint8_t *data, size_t size, Image &out, std::string *whyOut) {
    std::string scratch;
    std::string *why = whyOut ? whyOut : &scratch;
    // The four-byte minimum covers the signature tests below, which read up to data[3].
    if (!data || size < 4) {
        *why = "no image data";
        return false;
    }
    if (std::memcmp(data, "DDS ", 4) == 0)
        return DecodeDds(data, size, out, why);
    // The whitespace after the two letters is required, since the letters alone could begin some
    // other data.
    if (size >= 3 && data[0] == 'P' && (data[1] == 'F' || data[1] == 'f') && std::isspace(data[2]))
        return DecodePfm(data, size, out, why);
    if (data[0] == 'B' && data[1] == 'M') {
        // Has to precede the decoder, which would return an incomplete BMP as a success with black
        // rows.
        if (const char *problem = BmpProblem(data, size)) {
            *why = problem;
            return false;
        }
        return DecodeStb(data, size, D3DXIFF_BMP, out, why);
    }
    if (data[0] == 0xFF && data[1] == 0xD8)
        return DecodeStb(data, size, D3DXIFF_JPG, out, why);
    if (data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
        return DecodeStb(data, size, D3DXIFF_PNG, out, why);
    if (size >= 2 && data[0] == '#' && data[1] == '?')
        return DecodeStb(data, size, D3DXIFF_HDR, out, why);
    if (LooksLikeTga(data, size)) {
        if (!TgaComplete(data, size)) {
            *why = "TGA pixel data truncated";
            return false;
        }
        return DecodeStb(data, size, D3DXIFF_TGA, out, why);
    }
    *why = "unknown image format";
    return false;
}

// Takes the words if present, else the floats, else the top level only; smaller mip levels are
// ignored. An image with none of these gives zeros.
std::vector<uint32_t> ImageBgra(const Image &image) {
    if (!image.bgra.empty())
        return image.bgra;
    std::vector<uint32_t> px(static_cast<size_t>(image.width) * image.height);
    if (!image.rgba.empty()) {
        for (size_t i = 0; i < px.size(); ++i) {
            const float *c = &image.rgba[4 * i];
            // Values outside 0 to 1 are clamped, so the highlights of an HDR image are cut off and
            // not tone mapped.
            px[i] = PackBgra(ToByte(c[0]), ToByte(c[1]), ToByte(c[2]), ToByte(c[3]));
        }
    } else if (!image.levels.empty()) {
        ToBgra(image.format, image.levels[0].data(), image.width, image.height,
               FormatRowPitch(image.format, image.width), px.data());
    }
    return px;
}

namespace {

// Scales a value of the given width to 0 to 255, rounding to nearest: 16 in 5 bits gives (4080 +
// 15) / 31 = 132, and 31 gives 255. Zero bits means the channel is absent and counts as full,
// which also avoids dividing by zero.
uint32_t Expand(uint32_t v, int bits) {
    return bits == 0 ? 255 : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

} // namespace

// Writes w * h words to out without gaps between rows; pitch is the distance in bytes between
// source rows and may exceed their content. Formats without alpha come out opaque.
bool ToBgra(D3DFORMAT f, const uint8_t *src, UINT w, UINT h, UINT pitch, uint32_t *out) {
    if (IsCompressedFormat(f)) {
        (void)pitch; // block rows are contiguous
        sc::DecodeCompressed(f, src, w, h, out);
        return true;
    }
    if (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) {
        // Already BGRA words: whole rows at once.
        for (UINT y = 0; y < h; ++y) {
            uint32_t *o = out + static_cast<size_t>(y) * w;
            std::memcpy(o, src + static_cast<size_t>(y) * pitch, static_cast<size_t>(w) * 4);
            // The unused byte may hold anything, so it is overwritten with full alpha.
            if (f == D3DFMT_X8R8G8B8)
                for (UINT x = 0; x < w; ++x)
                    o[x] |= 0xFF000000u;
        }
        return true;
    }
    for (UINT y = 0; y < h; ++y) {
        const uint8_t *r = src + static_cast<size_t>(y) * pitch;
        uint32_t *o = out + static_cast<size_t>(y) * w;
        for (UINT x = 0; x < w; ++x) {
            switch (f) {
            case D3DFMT_A8R8G8B8:
                o[x] = Rd32(r + 4 * x);
                break;
            case D3DFMT_X8R8G8B8:
                o[x] = Rd32(r + 4 * x) | 0xFF000000u;
                break;
            case D3DFMT_A8B8G8R8: {
                const uint8_t *p = r + 4 * x;
                // The bytes lie in memory as red, green, blue, alpha, the reverse of what the name
                // suggests.
                o[x] = PackBgra(p[0], p[1], p[2], p[3]);
                break;
            }
            case D3DFMT_X8B8G8R8: {
                const uint8_t *p = r + 4 * x;
                o[x] = PackBgra(p[0], p[1], p[2], 255);
                break;
            }
            case D3DFMT_R8G8B8: {
                const uint8_t *p = r + 3 * x;
                // Stored blue first, hence the reversed indices.
                o[x] = PackBgra(p[2], p[1], p[0], 255);
                break;
            }
            case D3DFMT_R5G6B5: {
                uint32_t v = r[2 * x] | (r[2 * x + 1] << 8);
                o[x] = PackBgra(Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5), 255);
                break;
            }
            case D3DFMT_A1R5G5B5:
            case D3DFMT_X1R5G5B5: {
                uint32_t v = r[2 * x] | (r[2 * x + 1] << 8);
                // The single alpha bit means all or nothing, and the X variant ignores it.
                int a = f == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
                o[x] = PackBgra(Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5), a);
                break;
            }
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4: {
                uint32_t v = r[2 * x] | (r[2 * x + 1] << 8);
                int a = f == D3DFMT_X4R4G4B4 ? 255 : static_cast<int>(Expand(v >> 12, 4));
                o[x] = PackBgra(Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4), a);
                break;
            }
            case D3DFMT_L8:
                o[x] = PackBgra(r[x], r[x], r[x], 255);
                break;
            case D3DFMT_A8:
                // Alpha alone: the colour comes out black.
                o[x] = PackBgra(0, 0, 0, r[x]);
                break;
            case D3DFMT_A8L8:
                o[x] = PackBgra(r[2 * x], r[2 * x], r[2 * x], r[2 * x + 1]);
                break;
            case D3DFMT_A32B32G32R32F: {
                float c[4];
                // Copied out because the source row need not be aligned for floats.
                std::memcpy(c, r + 16 * x, 16);
                o[x] = PackBgra(ToByte(c[0]), ToByte(c[1]), ToByte(c[2]), ToByte(c[3]));
                break;
            }
            default:
                // An unknown format is met at the first pixel, so out is still untouched.
                return false;
            }
        }
    }
    return true;
}

namespace {

// Compresses 4x4 blocks with stb_dxt; pitch is the distance between rows of blocks, not of pixels.
// w and h must be at least 1.
void EncodeBlocks(D3DFORMAT f, const uint32_t *src, UINT w, UINT h, uint8_t *out, UINT pitch) {
    // Rounds up to whole blocks: a width of 5 gives (5 + 3) / 4 = 2.
    UINT bw = std::max(1u, (w + 3) / 4), bh = std::max(1u, (h + 3) / 4);
    UINT blockBytes = f == D3DFMT_DXT1 ? 8 : 16;
    for (UINT by = 0; by < bh; ++by)
        for (UINT bx = 0; bx < bw; ++bx) {
            uint8_t rgba[64];
            for (int i = 0; i < 16; ++i) {
                // Blocks that reach over the edge repeat the last column or row. At width 5 the
                // second block asks for columns 4 to 7 and gets column 4 each time.
                UINT x = std::min(bx * 4 + i % 4, w - 1), y = std::min(by * 4 + i / 4, h - 1);
                uint32_t c = src[static_cast<size_t>(y) * w + x];
                // Unpacks the word into the red, green, blue, alpha byte order that stb_dxt takes.
                rgba[4 * i] = (c >> 16) & 0xFF, rgba[4 * i + 1] = (c >> 8) & 0xFF, rgba[4 * i + 2] = c & 0xFF;
                rgba[4 * i + 3] = c >> 24;
            }
            uint8_t *dst = out + static_cast<size_t>(by) * pitch + bx * blockBytes;
            if (f == D3DFMT_DXT1) {
                // The 0 leaves out the alpha block, so only the 8 colour bytes are written.
                stb_compress_dxt_block(dst, rgba, 0, STB_DXT_HIGHQUAL);
            } else if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
                // Explicit alpha of four bits a texel, two texels a byte with the first in the low
                // half: alphas 0xFF and 0x80 pack to 0x8F. The colour block follows after these 8
                // bytes.
                for (int i = 0; i < 8; ++i)
                    dst[i] = static_cast<uint8_t>((rgba[8 * i + 3] >> 4) | (rgba[8 * i + 7] & 0xF0));
                stb_compress_dxt_block(dst + 8, rgba, 0, STB_DXT_HIGHQUAL);
            } else {
                // The 1 makes stb write an interpolated alpha block ahead of the colour block, 16
                // bytes together.
                stb_compress_dxt_block(dst, rgba, 1, STB_DXT_HIGHQUAL);
            }
        }
}

} // namespace

// The counterpart of ToBgra: src is w * h words without gaps, and out needs h rows of pitch bytes,
// or rows of blocks for the compressed formats. Returns false for a format it can't write.
bool FromBgra(D3DFORMAT f, const uint32_t *src, UINT w, UINT h, uint8_t *out, UINT pitch) {
    if (IsCompressedFormat(f)) {
        EncodeBlocks(f, src, w, h, out, pitch);
        return true;
    }
    if (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) {
        for (UINT y = 0; y < h; ++y)
            std::memcpy(out + static_cast<size_t>(y) * pitch, src + static_cast<size_t>(y) * w,
                        static_cast<size_t>(w) * 4);
        return true;
    }
    for (UINT y = 0; y < h; ++y) {
        uint8_t *r = out + static_cast<size_t>(y) * pitch;
        const uint32_t *s = src + static_cast<size_t>(y) * w;
        for (UINT x = 0; x < w; ++x) {
            uint32_t c = s[x];
            uint32_t a = c >> 24, rr = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            switch (f) {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
                std::memcpy(r + 4 * x, &c, 4);
                break;
            case D3DFMT_A8B8G8R8:
            case D3DFMT_X8B8G8R8:
                r[4 * x] = static_cast<uint8_t>(rr), r[4 * x + 1] = static_cast<uint8_t>(g);
                r[4 * x + 2] = static_cast<uint8_t>(b), r[4 * x + 3] = static_cast<uint8_t>(a);
                break;
            case D3DFMT_R8G8B8:
                r[3 * x] = static_cast<uint8_t>(b), r[3 * x + 1] = static_cast<uint8_t>(g),
                      r[3 * x + 2] = static_cast<uint8_t>(rr);
                break;
            case D3DFMT_R5G6B5: {
                // Narrowing drops the low bits without rounding. This still undoes Expand: 16 in 5
                // bits became 132, and 132 >> 3 is 16 again.
                uint32_t v = ((rr >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
                r[2 * x] = v & 0xFF, r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case D3DFMT_A1R5G5B5:
            case D3DFMT_X1R5G5B5: {
                // One bit of alpha: 128 and above is opaque.
                uint32_t v = ((a >= 128 ? 1u : 0u) << 15) | ((rr >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                r[2 * x] = v & 0xFF, r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4: {
                uint32_t v = ((a >> 4) << 12) | ((rr >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
                r[2 * x] = v & 0xFF, r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case D3DFMT_L8:
                // The weights add up to 256, so the shift brings the sum back to a byte and white
                // stays 255.
                r[x] = static_cast<uint8_t>((rr * 77 + g * 150 + b * 29) >> 8);
                break;
            case D3DFMT_A8:
                r[x] = static_cast<uint8_t>(a);
                break;
            case D3DFMT_A8L8:
                r[2 * x] = static_cast<uint8_t>((rr * 77 + g * 150 + b * 29) >> 8),
                      r[2 * x + 1] = static_cast<uint8_t>(a);
                break;
            case D3DFMT_A32B32G32R32F: {
                float v[4] = {rr / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
                std::memcpy(r + 16 * x, v, 16);
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

// Resizes with the method named in the low byte of filter: none copies, point picks the nearest
// texel, and other kinds average. Source and target sizes should be at least 1.
std::vector<uint32_t> Resample(const std::vector<uint32_t> &src, UINT sw, UINT sh, UINT dw, UINT dh,
                               DWORD filter) {
    std::vector<uint32_t> dst(static_cast<size_t>(dw) * dh, 0);
    // The higher bits of filter are ignored.
    DWORD kind = filter & 0xFF;
    if (sw == dw && sh == dh) {
        dst = src;
        return dst;
    }
    // A shortcut for the general point case below, with the same result: (x + 0.5) * 2 is 2x + 1.
    if (kind == D3DX_FILTER_POINT && sw == 2 * dw && sh == 2 * dh) {
        // Exact halving (mip levels): the nearest texel of (x, y) is (2x + 1, 2y + 1).
        for (UINT y = 0; y < dh; ++y) {
            const uint32_t *row = &src[(2 * static_cast<size_t>(y) + 1) * sw + 1];
            uint32_t *out = &dst[static_cast<size_t>(y) * dw];
            for (UINT x = 0; x < dw; ++x)
                out[x] = row[2 * x];
        }
        return dst;
    }
    // No scaling: the shared top-left part is copied, and any area beyond the source keeps the
    // zeros dst was created with.
    if (kind == D3DX_FILTER_NONE) {
        for (UINT y = 0; y < std::min(sh, dh); ++y)
            std::memcpy(&dst[static_cast<size_t>(y) * dw], &src[static_cast<size_t>(y) * sw],
                        std::min(sw, dw) * 4);
        return dst;
    }
    for (UINT y = 0; y < dh; ++y) {
        for (UINT x = 0; x < dw; ++x) {
            if (kind == D3DX_FILTER_POINT) {
                // Samples at the texel's centre. Going from 3 to 2 columns, x = 0 gives 0.75 and
                // takes column 0, x = 1 gives 2.25 and takes column 2.
                UINT sx = std::min(sw - 1, static_cast<UINT>((x + 0.5) * sw / dw));
                UINT sy = std::min(sh - 1, static_cast<UINT>((y + 0.5) * sh / dh));
                dst[static_cast<size_t>(y) * dw + x] = src[static_cast<size_t>(sy) * sw + sx];
                continue;
            }
            // Average of the source area under the destination texel, with bilinear weights when enlarging.
            double fx0 = static_cast<double>(x) * sw / dw, fx1 = static_cast<double>(x + 1) * sw / dw;
            double fy0 = static_cast<double>(y) * sh / dh, fy1 = static_cast<double>(y + 1) * sh / dh;
            double acc[4] = {0, 0, 0, 0}, total = 0;
            // One enlarged axis is enough to choose bilinear weights for both.
            if (fx1 - fx0 < 1.0 || fy1 - fy0 < 1.0) {
                // Texel centres lie at half positions, hence the 0.5 taken off. From 2 to 4
                // columns, x = 1 covers 0.5 to 1, so cx is 0.25 and the result is three quarters
                // of column 0 and one quarter of column 1.
                double cx = (fx0 + fx1) * 0.5 - 0.5, cy = (fy0 + fy1) * 0.5 - 0.5;
                int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
                double tx = cx - x0, ty = cy - y0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        // At the borders x0 can be -1 or x0 + 1 can equal sw; clamping repeats the
                        // edge texel and keeps the weights adding up to 1.
                        int sx = std::clamp(x0 + i, 0, static_cast<int>(sw) - 1);
                        int sy = std::clamp(y0 + j, 0, static_cast<int>(sh) - 1);
                        double wgt = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
                        uint32_t c = src[static_cast<size_t>(sy) * sw + sx];
                        for (int k = 0; k < 4; ++k)
                            acc[k] += wgt * ((c >> (8 * k)) & 0xFF);
                        total += wgt;
                    }
            } else {
                for (UINT sy = static_cast<UINT>(fy0); sy < std::min(sh, static_cast<UINT>(std::ceil(fy1)));
                     ++sy)
                    for (UINT sx = static_cast<UINT>(fx0);
                         sx < std::min(sw, static_cast<UINT>(std::ceil(fx1))); ++sx) {
                        // The weight is the part of the source texel that lies inside the area.
                        // From 3 to 2 columns, x = 0 covers 0 to 1.5: column 0 weighs 1 and column
                        // 1 weighs 0.5.
                        double wx = std::min<double>(sx + 1, fx1) - std::max<double>(sx, fx0);
                        double wy = std::min<double>(sy + 1, fy1) - std::max<double>(sy, fy0);
                        double wgt = wx * wy;
                        uint32_t c = src[static_cast<size_t>(sy) * sw + sx];
                        for (int k = 0; k < 4; ++k)
                            acc[k] += wgt * ((c >> (8 * k)) & 0xFF);
                        total += wgt;
                    }
            }
            uint32_t out = 0;
            // Dividing by the summed weights normalises both methods. The four channels, alpha
            // included, are averaged independently and rounded to nearest.
            for (int k = 0; k < 4; ++k)
                out |= static_cast<uint32_t>(std::clamp(acc[k] / total + 0.5, 0.0, 255.0)) << (8 * k);
            dst[static_cast<size_t>(y) * dw + x] = out;
        }
    }
    return dst;
}

// Makes the next smaller mip level by averaging 2x2 texels; w and h must be at least 1. An odd
// side rounds down: a width of 5 gives 2 texels, read from columns 0 to 3.
std::vector<uint32_t> HalfSize(const std::vector<uint32_t> &src, UINT w, UINT h) {
    UINT nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    std::vector<uint32_t> dst(static_cast<size_t>(nw) * nh);
    for (UINT y = 0; y < nh; ++y)
        for (UINT x = 0; x < nw; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (UINT j = 0; j < 2; ++j)
                for (UINT i = 0; i < 2; ++i) {
                    // The clamp matters when a side is already 1: the same column or row is then
                    // read twice, so n is still 4 and the average holds.
                    UINT sx = std::min(w - 1, 2 * x + i), sy = std::min(h - 1, 2 * y + j);
                    uint32_t c = src[static_cast<size_t>(sy) * w + sx];
                    for (int k = 0; k < 4; ++k)
                        sum[k] += (c >> (8 * k)) & 0xFF;
                    ++n;
                }
            uint32_t out = 0;
            // Adding half of n rounds to nearest: 1, 2, 2 and 2 sum to 7, and (7 + 2) / 4 is 2.
            for (int k = 0; k < 4; ++k)
                out |= ((sum[k] + n / 2) / n) << (8 * k);
            dst[static_cast<size_t>(y) * nw + x] = out;
        }
    return dst;
}

} // namespace sc::d3dx
