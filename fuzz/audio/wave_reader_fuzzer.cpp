// Reads arbitrary bytes as a wave file and checks what a successful read promises.
#include "audio/wavefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    sc::audio::WaveData wave;
    if (sc::audio::ParseWave(data, size, wave)) {
        size_t block = static_cast<size_t>(wave.format.channels) * wave.format.bitsPerSample / 8;
        if (block == 0 || wave.samples.size() % block != 0 || wave.samples.size() > size)
            std::abort();
    }
    return 0;
}
