/*
 * Walks the chunks of a wave image in memory, taking the format from "fmt " and stopping at the
 * first "data" chunk, so the format has to come before the samples. The fields are judged only
 * after the walk, and the samples are copied last. A failed parse may therefore leave format
 * fields set in the output, but no samples.
 */
#include "audio/wavefile.h"

#include <cstring>

namespace sc::audio {

namespace {

uint32_t U32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool Fail(std::string *error, const char *text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

bool ParseWave(const uint8_t *bytes, size_t size, WaveData &out, std::string *error) {
    out = WaveData{};
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF wave file");
    // The RIFF size may be wrong in files that were cut short; the chunks are walked within
    // the bytes that are actually there.
    size_t at = 12;
    bool haveFormat = false;
    const uint8_t *data = nullptr;
    size_t dataSize = 0;
    while (at + 8 <= size) {
        const uint8_t *chunk = bytes + at;
        uint32_t length = U32(chunk + 4);
        size_t body = at + 8;
        // Cannot wrap below zero, as the loop condition guarantees that the 8 header bytes fit.
        size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available)
                return Fail(error, "bad format chunk");
            const uint8_t *f = bytes + body;
            out.formatTag = U16(f);
            out.format.channels = U16(f + 2);
            // Masking the top bit keeps the rate from turning negative as an int; a result of 0 is
            // refused below.
            out.format.sampleRate = static_cast<int>(U32(f + 4) & 0x7FFFFFFF);
            out.averageBytesPerSecond = U32(f + 8);
            out.blockAlign = U16(f + 12);
            out.format.bitsPerSample = U16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes + body;
            dataSize = length > available ? available : length; // a cut-short file plays what it has
            break;
        }
        if (length > available)
            break;
        // Chunks start on even offsets, so an odd length is followed by a pad byte: body 20 with
        // length 17 puts the next chunk at 38.
        at = body + length + (length & 1);
    }
    if (!haveFormat)
        return Fail(error, "no format chunk");
    if (out.formatTag != 1)
        return Fail(error, "not PCM data");
    if ((out.format.channels != 1 && out.format.channels != 2) ||
        (out.format.bitsPerSample != 8 && out.format.bitsPerSample != 16) || out.format.sampleRate <= 0)
        return Fail(error, "unsupported sample format");
    const uint16_t block = static_cast<uint16_t>(out.format.channels * out.format.bitsPerSample / 8);
    if (out.blockAlign != block)
        return Fail(error, "inconsistent block size");
    if (!data)
        return Fail(error, "no data chunk");
    // Drops a trailing partial block: 16-bit stereo has 4-byte blocks, so 10 bytes become 8.
    dataSize -= dataSize % block;
    out.samples.assign(data, data + dataSize);
    return true;
}

} // namespace sc::audio
