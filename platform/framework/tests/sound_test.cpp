/*
 * Checks the framework's sound classes at two levels. Most tests call CSoundManager and CSound in
 * this process and judge return codes, out-pointers and buffer state. The last one runs the probe
 * program as a child process and measures the samples that reach its output file. The fixture
 * supplies a scratch directory for the wave files. A manager has to be initialized before it can
 * create sounds, and each created sound is deleted by the test while its manager still exists.
 */
#include "framework/sound.h"
#include "audio_testing/wave_test_support.h"
#include "base_testing/kill_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace sc::audio::testing;
namespace fs = std::filesystem;

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at once out of each other's files; tests
        // within one process reuse the name, as TearDown empties it in between.
        dir_ = fs::temp_directory_path() / ("sc-sound-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::wstring Write(const std::string &name, const std::string &bytes) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).wstring();
    }
    fs::path dir_;
};

TEST_F(SoundTest, ManagerMakesSoundsOnlyFromReadableWaves) {
    CSoundManager manager;
    CSound *sound = nullptr;
    std::wstring tone = Write("tone.wav", MakeTone(22050, 440, 0.1));
    EXPECT_EQ(manager.Create(&sound, tone.c_str()), E_FAIL) << "no device opened yet";
    ASSERT_EQ(manager.Initialize(nullptr, DSSCL_PRIORITY), S_OK);
    EXPECT_EQ(manager.SetPrimaryBufferFormat(2, 22050, 16), S_OK);

    EXPECT_EQ(manager.Create(&sound, tone.c_str(), DSBCAPS_CTRLVOLUME, DS3DALG_DEFAULT, 1), S_OK);
    ASSERT_NE(sound, nullptr);
    delete sound;

    std::wstring broken = Write("broken.wav", "RIFF....WAVEjunk");
    std::wstring empty = Write("empty.wav", MakeWave(1, 16, 8000, ""));
    for (const std::wstring &bad : {broken, empty, (dir_ / "missing.wav").wstring()}) {
        // Starts from a non-null marker, never dereferenced, so the null check below proves that a
        // failed Create clears the pointer itself.
        sound = reinterpret_cast<CSound *>(1);
        EXPECT_TRUE(FAILED(manager.Create(&sound, bad.c_str())));
        EXPECT_EQ(sound, nullptr);
    }
}

TEST_F(SoundTest, BuffersPlayStopRewindAndTakeVolumeOnlyWithVolumeControl) {
    CSoundManager manager;
    ASSERT_EQ(manager.Initialize(nullptr, DSSCL_PRIORITY), S_OK);
    std::wstring tone = Write("tone.wav", MakeTone(22050, 440, 2.0));
    CSound *withVolume = nullptr, *plain = nullptr;
    ASSERT_EQ(manager.Create(&withVolume, tone.c_str(), DSBCAPS_CTRLVOLUME), S_OK);
    ASSERT_EQ(manager.Create(&plain, tone.c_str(), 0), S_OK);

    LPDIRECTSOUNDBUFFER b = withVolume->GetBuffer(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(withVolume->GetBuffer(1), nullptr);
    EXPECT_EQ(b->SetVolume(-5000), S_OK);
    LONG v = 0;
    b->GetVolume(&v);
    EXPECT_EQ(v, -5000);
    // Volume is in hundredths of a decibel: -5000 is -50 dB, and 10^(-50/20) = 10^-2.5, about
    // 0.00316.
    EXPECT_NEAR(b->AppliedGain(), std::pow(10.0, -2.5), 1e-6);
    // One step below DirectSound's minimum of -10000.
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(plain->GetBuffer(0)->SetVolume(-5000), E_FAIL);

    EXPECT_EQ(withVolume->Play(0, 0, -5000), S_OK);
    EXPECT_TRUE(withVolume->IsSoundPlaying());
    withVolume->Stop();
    withVolume->Reset();
    EXPECT_FALSE(withVolume->IsSoundPlaying());
    delete withVolume;
    delete plain;
}

TEST_F(SoundTest, NonDefaultThreeDimensionalAlgorithmIsASuccessWithoutVirtualization) {
    CSoundManager manager;
    ASSERT_EQ(manager.Initialize(nullptr, DSSCL_PRIORITY), S_OK);
    std::wstring tone = Write("tone.wav", MakeTone(22050, 440, 0.1));
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    CSound *sound = nullptr;
    HRESULT hr = manager.Create(&sound, tone.c_str(), DSBCAPS_CTRL3D, other, 1);
    // This code is a success other than S_OK, so callers must test with SUCCEEDED instead of
    // comparing to S_OK.
    EXPECT_EQ(hr, DS_NO_VIRTUALIZATION);
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_NE(sound, nullptr);
    delete sound;
}

// Renders through OpenAL Soft's wave writer and reads the samples it wrote.
TEST_F(SoundTest, APlayedToneReachesTheOutputAtItsVolume) {
    std::string tone = MakeTone(22050, 441, 1.0, 0.5);
    std::wstring toneFile = Write("tone.wav", tone);
    // Returns the output file's size and peak sample. A child process lets the OpenAL settings
    // apply to that run alone.
    auto render = [&](long volume, const std::string &out) {
        fs::path conf = dir_ / (out + ".conf");
        std::ofstream(conf) << "[general]\ndrivers = wave\nfrequency = 22050\nchannels = mono\n"
                            << "sample-type = int16\n[wave]\nfile = " << (dir_ / out).string() << "\n";
        std::string command = "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf.string() +
                              "' '" SC_BINARY_DIR "/bin/sound_wave_probe' '" + (dir_ / "tone.wav").string() +
                              "' " + std::to_string(volume) + " 600";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string bytes = sc::testing::ReadWholeFile((dir_ / out).string());
        // Peak of the 16-bit samples of the data chunk (the writer uses the extensible header).
        int peak = 0;
        size_t data = bytes.find("data");
        EXPECT_NE(data, std::string::npos);
        // Skips the four-byte chunk id and four-byte size. The npos test is needed because
        // EXPECT_NE doesn't stop the test.
        for (size_t i = data + 8; data != std::string::npos && i + 1 < bytes.size(); i += 2) {
            // Little-endian pair: bytes 00 C0 give 0xC000, which the cast turns into -16384, a
            // peak of 16384.
            int s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1])
                                                                              << 8);
            peak = std::max(peak, std::abs(s));
        }
        return std::make_pair(bytes.size(), peak);
    };
    auto [fullSize, fullPeak] = render(0, "full.wav");
    // Comparing two renders cancels any constant gain in the output path.
    auto [quietSize, quietPeak] = render(-2000, "quiet.wav");
    ASSERT_GT(fullSize, 68u + 2000u);
    EXPECT_GT(fullPeak, 8000) << "the tone is in the output";
    // -20 dB is a tenth of the amplitude.
    EXPECT_NEAR(static_cast<double>(quietPeak) / fullPeak, 0.1, 0.03);
}

} // namespace
