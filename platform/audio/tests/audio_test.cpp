/*
 * Checks the wave parser on files built in memory, then the volume conversion and voices with and
 * without an open device. The parser tests build bytes with MakeWave, damage some of them, and
 * compare the parsed result or the exact error text. Whether a device is open is state shared by
 * the voice tests, so the one that opens it closes it again, and the last test relies on finding
 * it closed.
 */
#include "audio/audio.h"
#include "audio/wavefile.h"
#include "audio_testing/wave_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sc::audio::ParseWave;
using sc::audio::WaveData;
using namespace sc::audio::testing;

// The pointer borrows the string's own storage, so the string must outlive the parse; callers pass
// size() beside it because the bytes contain zeros.
const uint8_t *Bytes(const std::string &s) {
    return reinterpret_cast<const uint8_t *>(s.data());
}

TEST(WaveReader, ReadsEachSupportedPcmFormat) {
    struct Case {
        int channels, bits;
    } cases[] = {{1, 8}, {1, 16}, {2, 8}, {2, 16}};
    for (const Case &c : cases) {
        // Ten whole blocks of sound: 2 channels of 16 bits give 2 * 16 / 8 * 10 = 40 bytes, so
        // nothing is trimmed and the sizes must match.
        std::string data(c.channels * c.bits / 8 * 10, '\x10');
        std::string file = MakeWave(c.channels, c.bits, 22050, data);
        WaveData w;
        ASSERT_TRUE(ParseWave(Bytes(file), file.size(), w)) << c.channels << "x" << c.bits;
        EXPECT_EQ(w.format.channels, c.channels);
        EXPECT_EQ(w.format.bitsPerSample, c.bits);
        EXPECT_EQ(w.format.sampleRate, 22050);
        EXPECT_EQ(w.samples.size(), data.size());
    }
}

TEST(WaveReader, RefusesMalformedFiles) {
    std::string good = MakeWave(1, 16, 8000, std::string(100, '\0'));
    std::string badTag = MakeWave(1, 16, 8000, std::string(100, '\0'), 3);
    std::string badBits = MakeWave(1, 12, 8000, std::string(100, '\0'));
    std::string badChannels = MakeWave(6, 16, 8000, std::string(120, '\0'));
    // The RIFF header takes 12 bytes and the format chunk 8 + 16, so cutting at 36 ends the file
    // just before the data chunk.
    std::string noData = good.substr(0, 36);
    std::string shortFmt = good;
    shortFmt[16] = 8; // format chunk of 8 bytes
    std::string hugeFmt = good;
    // Byte 19 is the top byte of the little-endian chunk size, which turns 16 into 0x7F000010.
    hugeFmt[19] = 0x7F; // format chunk longer than the file
    std::string badAlign = good;
    // Mono 16-bit sound needs blocks of 1 * 16 / 8 = 2 bytes, so 3 contradicts the other fields.
    badAlign[32] = 3;
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    } cases[] = {
        {"empty", "", "not a RIFF wave file"},
        {"not riff", "RIFX" + good.substr(4), "not a RIFF wave file"},
        {"float data", badTag, "not PCM data"},
        {"12-bit", badBits, "unsupported sample format"},
        {"six channels", badChannels, "unsupported sample format"},
        {"no data chunk", noData, "no data chunk"},
        {"short format chunk", shortFmt, "bad format chunk"},
        {"format chunk past the end", hugeFmt, "bad format chunk"},
        {"block size", badAlign, "inconsistent block size"},
        {"header only", good.substr(0, 12), "no format chunk"},
    };
    for (const Case &c : cases) {
        WaveData w;
        std::string error;
        EXPECT_FALSE(ParseWave(Bytes(c.bytes), c.bytes.size(), w, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(WaveReader, ACutShortDataChunkKeepsItsWholeBlocks) {
    std::string file = MakeWave(2, 16, 8000, std::string(400, '\x01'));
    file.resize(file.size() - 103); // 297 bytes of data left: 74 whole blocks of 4
    WaveData w;
    ASSERT_TRUE(ParseWave(Bytes(file), file.size(), w));
    EXPECT_EQ(w.samples.size(), 296u);
}

TEST(Audio, GainFollowsMillibels) {
    EXPECT_FLOAT_EQ(sc::audio::GainFromMillibels(0), 1.0f);
    // The bottom of the range must be true silence; the plain formula 10^(-10000 / 2000) would
    // give 0.00001 and fail here.
    EXPECT_FLOAT_EQ(sc::audio::GainFromMillibels(-10000), 0.0f);
    EXPECT_NEAR(sc::audio::GainFromMillibels(-2000), 0.1f, 1e-6);
    EXPECT_NEAR(sc::audio::GainFromMillibels(-5000), std::pow(10.0, -2.5), 1e-7);
    // Positive values are held at full volume; unclamped, 500 would give about 1.78.
    EXPECT_FLOAT_EQ(sc::audio::GainFromMillibels(500), 1.0f);
}

// With the null output (ALSOFT_DRIVERS=null) the device opens; voices play silently.
TEST(Audio, VoicesOnTheDeviceAcceptDataVolumeAndPlay) {
    ASSERT_TRUE(sc::audio::Open());
    {
        // The inner block destroys the voice before Close shuts the device.
        sc::audio::Voice voice;
        sc::audio::PcmFormat f{1, 16, 22050};
        // 22050 samples of 2 bytes make one second of silence, long enough for the voice to be
        // still playing when it is asked.
        std::string data(44100, '\0');
        ASSERT_TRUE(voice.SetData(f, data.data(), data.size()));
        voice.SetVolume(-5000);
        EXPECT_EQ(voice.Volume(), -5000);
        EXPECT_NEAR(voice.AppliedGain(), std::pow(10.0, -2.5), 1e-6);
        voice.Play();
        EXPECT_TRUE(voice.IsPlaying());
        voice.Stop();
        EXPECT_FALSE(voice.IsPlaying());
        EXPECT_FALSE(voice.SetData({3, 16, 22050}, data.data(), data.size()));
    }
    sc::audio::Close();
    EXPECT_FALSE(sc::audio::IsOpen());
}

TEST(Audio, VoicesWithoutADeviceKeepTheirStateSilently) {
    // Stops the test at once if a device is still open, as the checks below would then not cover
    // the silent case.
    ASSERT_FALSE(sc::audio::IsOpen());
    sc::audio::Voice voice;
    sc::audio::PcmFormat f{2, 8, 11025};
    // 8-bit wave samples are unsigned, so silence is 0x80 and not 0.
    std::string data(100, '\x80');
    EXPECT_TRUE(voice.SetData(f, data.data(), data.size()));
    voice.SetVolume(-100);
    voice.Play();
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_NEAR(voice.AppliedGain(), std::pow(10.0, -0.05), 1e-6);
}

} // namespace
