// The framework's sound classes over the process's audio device: a sound manager (the device),
// sounds made from wave files, each with its buffers, and the wave file reader.
#pragma once

#include "audio/audio.h"
#include "audio/wavefile.h"
#include "base/types.h"
#include "base/unknown.h"

#include <memory>
#include <string>
#include <vector>

#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u
#define DSBCAPS_CTRL3D 0x00000010u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBSTATUS_PLAYING 0x00000001u
#define DSBPLAY_LOOPING 0x00000001u
#define DSBVOLUME_MIN (-10000L)
#define DSBVOLUME_MAX 0L
// Success, but the 3-D algorithm asked for was replaced by plain stereo.
#define DS_NO_VIRTUALIZATION ((HRESULT)0x0878000AL)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_NODRIVER ((HRESULT)0x88780078L)
#define DSERR_BADFORMAT ((HRESULT)0x88780064L)
#define WAVEFILE_READ 1u
#define WAVE_FORMAT_PCM 1

// {00000000-0000-0000-0000-000000000000}: the default 3-D algorithm.
inline constexpr GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// One sound buffer: a voice with the sound's samples.
class CSoundBuffer {
public:
    CSoundBuffer(const sc::audio::WaveData &wave, DWORD flags);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT Stop();
    HRESULT SetCurrentPosition(DWORD position);
    // Hundredths of a decibel, DSBVOLUME_MIN..DSBVOLUME_MAX; needs DSBCAPS_CTRLVOLUME.
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG *volume);
    HRESULT GetStatus(DWORD *status);
    // The linear gain the device plays the buffer with.
    float AppliedGain() { return voice_.AppliedGain(); }

private:
    sc::audio::Voice voice_;
    DWORD flags_;
};
using LPDIRECTSOUNDBUFFER = CSoundBuffer *;

class CWaveFile {
public:
    CWaveFile() = default;
    ~CWaveFile() { Close(); }
    CWaveFile(const CWaveFile &) = delete;
    CWaveFile &operator=(const CWaveFile &) = delete;

    // Reads the whole file (a system path). Fails for anything but PCM wave data.
    HRESULT Open(const wchar_t *fileName, WAVEFORMATEX *format, DWORD flags);
    HRESULT Close();
    WAVEFORMATEX *GetFormat() { return open_ ? &format_ : nullptr; }
    // Bytes of sample data.
    DWORD GetSize() const { return static_cast<DWORD>(wave_.samples.size()); }
    HRESULT ResetFile();
    HRESULT Read(BYTE *buffer, DWORD size, DWORD *read);
    const sc::audio::WaveData &Data() const { return wave_; }
    const std::string &Error() const { return error_; }

private:
    bool open_ = false;
    WAVEFORMATEX format_{};
    sc::audio::WaveData wave_;
    size_t position_ = 0;
    std::string error_;
};

class CSound {
public:
    CSound(const sc::audio::WaveData &wave, DWORD bufferCount, DWORD flags);
    ~CSound();
    CSound(const CSound &) = delete;
    CSound &operator=(const CSound &) = delete;

    // Plays a free buffer (or the first) from its current position.
    HRESULT Play(DWORD priority = 0, DWORD flags = 0, LONG volume = 0, LONG frequency = -1, LONG pan = 0);
    HRESULT Stop();
    // Rewinds every buffer to position 0.
    HRESULT Reset();
    bool IsSoundPlaying();
    LPDIRECTSOUNDBUFFER GetBuffer(DWORD index);
    DWORD BufferCount() const { return static_cast<DWORD>(buffers_.size()); }

private:
    std::vector<std::unique_ptr<CSoundBuffer>> buffers_;
    DWORD flags_;
};

class CSoundManager {
public:
    CSoundManager() = default;
    ~CSoundManager();
    CSoundManager(const CSoundManager &) = delete;
    CSoundManager &operator=(const CSoundManager &) = delete;

    // Opens the audio device for the window; DSERR_NODRIVER when the machine has none.
    HRESULT Initialize(HWND window, DWORD cooperativeLevel);
    HRESULT SetPrimaryBufferFormat(DWORD channels, DWORD frequency, DWORD bitRate);
    // Makes a sound of a wave file. Without an initialized manager E_FAIL.
    HRESULT Create(CSound **sound, const wchar_t *fileName, DWORD creationFlags = 0,
                   GUID algorithm3D = DS3DALG_DEFAULT, DWORD bufferCount = 1);
    bool IsInitialized() const { return initialized_; }

private:
    bool initialized_ = false;
};
