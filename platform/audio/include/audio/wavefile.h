// Reader of RIFF wave files with PCM data (8 or 16 bits, mono or stereo). Everything read from
// the file is checked against the bytes that are there.
#pragma once

#include "audio/audio.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sc::audio {

struct WaveData {
    PcmFormat format;
    uint16_t formatTag = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    std::vector<uint8_t> samples; // the data chunk, whole blocks only
};

// Parses a whole wave file held in memory. False, with `error` set, for anything but a well-formed
// PCM file of a supported format.
bool ParseWave(const uint8_t *bytes, size_t size, WaveData &out, std::string *error = nullptr);

} // namespace sc::audio
