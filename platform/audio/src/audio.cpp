/*
 * Keeps one OpenAL device and context for the process behind a count of opens, and plays voices on
 * it. A voice gets its source only if the device is open when it is made; from then on a zero
 * source_ sends each call down a path that touches no OpenAL object. Sounds put one whole buffer
 * on the source through SetData, while streams append blocks through Queue. Volume and the wish to
 * play are also kept in the voice, so they can be answered without a device.
 */
#include "audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>

namespace sc::audio {

namespace {

ALCdevice *g_device = nullptr;
ALCcontext *g_context = nullptr;
int g_opens = 0;

// Returns 0 for a layout outside the four handled here, which Valid takes as unplayable.
ALenum FormatOf(const PcmFormat &f) {
    if (f.channels == 1 && f.bitsPerSample == 8)
        return AL_FORMAT_MONO8;
    if (f.channels == 1 && f.bitsPerSample == 16)
        return AL_FORMAT_MONO16;
    if (f.channels == 2 && f.bitsPerSample == 8)
        return AL_FORMAT_STEREO8;
    if (f.channels == 2 && f.bitsPerSample == 16)
        return AL_FORMAT_STEREO16;
    return 0;
}

bool Valid(const PcmFormat &f) {
    return FormatOf(f) != 0 && f.sampleRate > 0;
}

} // namespace

// The count rises only on success, so after a failed open IsOpen stays false and the next call
// tries the device again.
bool Open() {
    if (g_opens > 0) {
        ++g_opens;
        return true;
    }
    g_device = alcOpenDevice(nullptr);
    if (!g_device)
        return false;
    g_context = alcCreateContext(g_device, nullptr);
    // The context must be current before a voice is made, since al* calls act on the current
    // context. On failure the context goes before the device it belongs to.
    if (!g_context || !alcMakeContextCurrent(g_context)) {
        if (g_context)
            alcDestroyContext(g_context);
        alcCloseDevice(g_device);
        g_context = nullptr;
        g_device = nullptr;
        return false;
    }
    g_opens = 1;
    return true;
}

void Close() {
    // A Close without a matching Open is ignored, and the count never goes below zero.
    if (g_opens == 0 || --g_opens > 0)
        return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_context);
    alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
}

bool IsOpen() {
    return g_opens > 0;
}

float GainFromMillibels(long millibels) {
    if (millibels <= -10000)
        return 0.0f;
    if (millibels >= 0)
        return 1.0f;
    // Dividing by 2000 joins the 100 units per decibel with the 20 of the amplitude formula: -2000
    // is -20 dB and gives 10^-1 = 0.1.
    return static_cast<float>(std::pow(10.0, static_cast<double>(millibels) / 2000.0));
}

// Voices made while a device is open own OpenAL objects; the others only keep their state. A
// voice must not outlive the device it was made on (its owners release voices first).
Voice::Voice() {
    if (IsOpen())
        alGenSources(1, &source_);
}

Voice::~Voice() {
    if (!source_)
        return;
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    if (buffer_)
        alDeleteBuffers(1, &buffer_);
    // Streamed buffers were unqueued with the source's buffer reset above; they are freed here.
}

bool Voice::SetData(const PcmFormat &format, const void *data, size_t bytes) {
    // The format is checked before the source, so an unplayable format is refused even on a voice
    // without a device.
    if (!Valid(format))
        return false;
    if (!source_)
        return true;
    alSourceStop(source_);
    // OpenAL does not let a buffer be refilled while a source uses it, so it is detached first and
    // attached again after the upload.
    alSourcei(source_, AL_BUFFER, 0);
    if (!buffer_)
        alGenBuffers(1, &buffer_);
    alBufferData(buffer_, FormatOf(format), data, static_cast<ALsizei>(bytes), format.sampleRate);
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
    return alGetError() == AL_NO_ERROR;
}

bool Voice::Queue(const PcmFormat &format, const void *data, size_t bytes) {
    if (!Valid(format))
        return false;
    if (!source_)
        return true;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    // At most one played buffer is taken back per call and refilled; a new one is made only when
    // none has finished, so the queue grows only while the caller is ahead of playback.
    ALuint block = 0;
    if (processed > 0)
        alSourceUnqueueBuffers(source_, 1, &block);
    else
        alGenBuffers(1, &block);
    alBufferData(block, FormatOf(format), data, static_cast<ALsizei>(bytes), format.sampleRate);
    alSourceQueueBuffers(source_, 1, &block);
    // A stream that ran dry stops by itself; it goes on with the new block.
    if (playing_) {
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(source_);
    }
    return alGetError() == AL_NO_ERROR;
}

int Voice::QueuedBlocks() {
    if (!source_)
        return 0;
    ALint queued = 0, processed = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    // OpenAL's queued count includes played buffers not yet unqueued: 5 queued with 2 processed
    // leaves 3 to play.
    return queued - processed;
}

void Voice::Play() {
    playing_ = true;
    if (source_)
        alSourcePlay(source_);
}

void Voice::Stop() {
    playing_ = false;
    // Pausing keeps the position, so a later Play resumes there; call Rewind to start over.
    if (source_)
        alSourcePause(source_);
}

void Voice::Rewind() {
    if (source_) {
        // The state is read first because rewinding leaves the source in its initial state; only a
        // voice that was playing is started again.
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        alSourceRewind(source_);
        if (state == AL_PLAYING)
            alSourcePlay(source_);
    }
}

bool Voice::IsPlaying() {
    if (!source_)
        return playing_;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void Voice::SetVolume(long millibels) {
    // The value is stored as given and only the gain is clamped: 500 reads back as 500 from Volume
    // but plays at gain 1.
    volume_ = millibels;
    if (source_)
        alSourcef(source_, AL_GAIN, GainFromMillibels(millibels));
}

float Voice::AppliedGain() {
    if (!source_)
        return GainFromMillibels(volume_);
    ALfloat gain = 0.0f;
    alGetSourcef(source_, AL_GAIN, &gain);
    return gain;
}

} // namespace sc::audio
