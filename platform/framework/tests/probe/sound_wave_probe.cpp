// Plays a wave file through the framework's sound classes for a given time and exits; the sound
// test runs it with OpenAL Soft's wave writer as the output device.
#include "framework/sound.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sound_wave_probe FILE.wav VOLUME_MB MILLISECONDS\n");
        return 2;
    }
    CSoundManager manager;
    if (FAILED(manager.Initialize(nullptr, DSSCL_PRIORITY))) {
        std::fprintf(stderr, "no audio device\n");
        return 1;
    }
    std::string file = argv[1];
    std::wstring wide(file.begin(), file.end());
    CSound *sound = nullptr;
    if (FAILED(manager.Create(&sound, wide.c_str(), DSBCAPS_CTRLVOLUME))) {
        std::fprintf(stderr, "sound not made\n");
        return 1;
    }
    sound->Play(0, 0, std::atol(argv[2]));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    delete sound;
    return 0;
}
