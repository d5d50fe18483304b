// Builds wave files in memory for tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sc::audio::testing {

// Writes the least significant byte first whatever the machine's own order: 44100 (0xAC44) becomes
// 44 AC 00 00.
inline void Put32(std::string &s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
inline void Put16(std::string &s, uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

// A PCM wave file; `samples` are the raw data bytes.
inline std::string MakeWave(int channels, int bits, int rate, const std::string &samples, uint16_t tag = 1) {
    std::string fmt;
    Put16(fmt, tag);
    Put16(fmt, static_cast<uint16_t>(channels));
    Put32(fmt, static_cast<uint32_t>(rate));
    Put32(fmt, static_cast<uint32_t>(rate * channels * bits / 8));
    // ParseWave refuses a file whose block size differs from channels * bits / 8, so this must
    // follow the same formula.
    Put16(fmt, static_cast<uint16_t>(channels * bits / 8));
    Put16(fmt, static_cast<uint16_t>(bits));
    std::string out = "RIFF";
    // Counts everything after the first 8 bytes: with 4 sample bytes it is 4 + 8 + 16 + 8 + 4 =
    // 40, for a file of 48 bytes.
    Put32(out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + samples.size()));
    out += "WAVE";
    out += "fmt ";
    Put32(out, static_cast<uint32_t>(fmt.size()));
    out += fmt;
    out += "data";
    Put32(out, static_cast<uint32_t>(samples.size()));
    out += samples;
    return out;
}

// A 16-bit mono sine tone.
inline std::string MakeTone(int rate, double hz, double seconds, double amplitude = 0.5) {
    std::string data;
    // The fraction is cut off: 8000 Hz for 0.5 seconds gives 4000 samples, or 8000 data bytes.
    int n = static_cast<int>(rate * seconds);
    for (int i = 0; i < n; ++i)
        Put16(data, static_cast<uint16_t>(
                        static_cast<int16_t>(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate))));
    return MakeWave(1, 16, rate, data);
}

} // namespace sc::audio::testing
