// The process's one audio output over OpenAL Soft. Every sound and every movie's audio plays on
// it. A machine without an audio device is a normal case: Open fails, and voices made without a
// device accept every call and stay silent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sc::audio {

// Opens the default output device once per process (counted); false when there is none.
bool Open();
// Drops one Open; the device closes with the last.
void Close();
bool IsOpen();

// Volume in hundredths of a decibel (0 full, -10000 silent) as a linear gain.
float GainFromMillibels(long millibels);

// PCM sample data of one format.
struct PcmFormat {
    int channels = 0;      // 1 or 2
    int bitsPerSample = 0; // 8 or 16
    int sampleRate = 0;
};

// One playing voice: a source with a whole buffer (sounds) or a queue of buffers (streams).
class Voice {
public:
    Voice();
    ~Voice();
    Voice(const Voice &) = delete;
    Voice &operator=(const Voice &) = delete;

    // Replaces the voice's sample data. False for a format OpenAL cannot play.
    bool SetData(const PcmFormat &format, const void *data, size_t bytes);
    // Streams: appends a block to the queue (played buffers are recycled first).
    bool Queue(const PcmFormat &format, const void *data, size_t bytes);
    // Blocks queued and not yet played.
    int QueuedBlocks();
    void Play();
    void Stop();
    // Sets the play position (bytes of the data; only 0 for streams).
    void Rewind();
    bool IsPlaying();
    // Gain, in hundredths of a decibel.
    void SetVolume(long millibels);
    long Volume() const { return volume_; }
    // The gain OpenAL was given, for checks.
    float AppliedGain();

private:
    unsigned source_ = 0;
    unsigned buffer_ = 0;
    long volume_ = 0;
    bool playing_ = false; // the state without a device
};

} // namespace sc::audio
