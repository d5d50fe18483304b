/*
 * Plays wave files through the audio layer behind an interface in the style of DirectSound.
 * CSoundManager opens the audio device and must be initialized before it can create sounds. Its
 * Create loads a file through CWaveFile and hands the samples to a CSound, which holds several
 * CSoundBuffer objects, each with its own voice, so that one sound can overlap itself. Results are
 * reported as HRESULT codes, and CWaveFile also keeps a short error text.
 */
#include "framework/sound.h"

#include "base/files.h"
#include "base/path.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

CSoundBuffer::CSoundBuffer(const sc::audio::WaveData &wave, DWORD flags) : flags_(flags) {
    voice_.SetData(wave.format, wave.samples.data(), wave.samples.size());
    // Volumes are in hundredths of a decibel below full, so 0 is the loudest.
    voice_.SetVolume(0);
}

// None of the arguments reaches the voice, so a looping flag or a priority has no effect.
HRESULT CSoundBuffer::Play(DWORD, DWORD, DWORD) {
    voice_.Play();
    return S_OK;
}

HRESULT CSoundBuffer::Stop() {
    voice_.Stop();
    return S_OK;
}

HRESULT CSoundBuffer::SetCurrentPosition(DWORD position) {
    if (position != 0)
        return DSERR_INVALIDPARAM; // only rewinding is used
    voice_.Rewind();
    return S_OK;
}

HRESULT CSoundBuffer::SetVolume(LONG volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME))
        return E_FAIL; // the buffer was made without volume control
    // The DirectSound range runs from -10000, silence, to 0, full volume.
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    voice_.SetVolume(volume);
    return S_OK;
}

HRESULT CSoundBuffer::GetVolume(LONG *volume) {
    if (!volume)
        return E_POINTER;
    *volume = voice_.Volume();
    return S_OK;
}

HRESULT CSoundBuffer::GetStatus(DWORD *status) {
    if (!status)
        return E_POINTER;
    *status = voice_.IsPlaying() ? DSBSTATUS_PLAYING : 0;
    return S_OK;
}

// Any earlier file is closed first, so after a failure the object is not open. Only reading is
// supported, and the format argument is ignored.
HRESULT CWaveFile::Open(const wchar_t *fileName, WAVEFORMATEX *, DWORD flags) {
    Close();
    if (!fileName || flags != WAVEFILE_READ)
        return E_INVALIDARG;
    // Read in one piece: a stream iterator copies byte by byte, several times slower than the
    // device's own work for a sound.
    const int fd = sc::OpenRegularFile(sc::ResolvePath(fileName).c_str());
    std::FILE *in = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!in) {
        // When fdopen fails it does not take over the descriptor, which must then be closed here.
        if (fd >= 0)
            ::close(fd);
        error_ = "cannot be opened";
        return E_FAIL;
    }
    std::vector<uint8_t> bytes;
    long size = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
    if (size > 0 && std::fseek(in, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(size));
        // The second resize cuts the buffer to what was really read, in case the file gave fewer
        // bytes than its size promised.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    }
    // An empty file is not a read error: it goes on to ParseWave with no bytes.
    bool readError = size < 0 || std::ferror(in);
    std::fclose(in);
    if (readError) {
        error_ = "cannot be read";
        return E_FAIL;
    }
    if (!sc::audio::ParseWave(bytes.data(), bytes.size(), wave_, &error_))
        return E_FAIL;
    format_.wFormatTag = wave_.formatTag;
    format_.nChannels = static_cast<WORD>(wave_.format.channels);
    format_.nSamplesPerSec = static_cast<DWORD>(wave_.format.sampleRate);
    format_.nAvgBytesPerSec = wave_.averageBytesPerSecond;
    format_.nBlockAlign = wave_.blockAlign;
    format_.wBitsPerSample = static_cast<WORD>(wave_.format.bitsPerSample);
    format_.cbSize = 0;
    position_ = 0;
    // Set last, so that Read and ResetFile refuse to work after any failure above.
    open_ = true;
    return S_OK;
}

HRESULT CWaveFile::Close() {
    open_ = false;
    wave_ = sc::audio::WaveData{};
    position_ = 0;
    return S_OK;
}

HRESULT CWaveFile::ResetFile() {
    if (!open_)
        return E_FAIL;
    position_ = 0;
    return S_OK;
}

HRESULT CWaveFile::Read(BYTE *buffer, DWORD size, DWORD *read) {
    if (!open_ || !buffer)
        return E_FAIL;
    // position_ never passes the end of the samples, so the subtraction cannot wrap. With 10 bytes
    // left, a request for 16 copies 10; at the end the call still succeeds and reports 0 bytes
    // read.
    size_t n = std::min<size_t>(size, wave_.samples.size() - position_);
    std::copy_n(wave_.samples.data() + position_, n, buffer);
    position_ += n;
    if (read)
        *read = static_cast<DWORD>(n);
    return S_OK;
}

CSound::CSound(const sc::audio::WaveData &wave, DWORD bufferCount, DWORD flags) : flags_(flags) {
    // A count of 0 still makes one buffer, which Play depends on when it falls back to the first.
    for (DWORD i = 0; i < std::max<DWORD>(bufferCount, 1); ++i)
        buffers_.push_back(std::make_unique<CSoundBuffer>(wave, flags));
}

CSound::~CSound() {
    Stop();
}

// Takes the first buffer that is not playing. If all are busy the first one is used again, so a
// sound never has more voices than buffers.
HRESULT CSound::Play(DWORD priority, DWORD flags, LONG volume, LONG, LONG) {
    CSoundBuffer *free = nullptr;
    for (auto &b : buffers_) {
        DWORD status = 0;
        b->GetStatus(&status);
        if (!(status & DSBSTATUS_PLAYING)) {
            free = b.get();
            break;
        }
    }
    if (!free)
        free = buffers_.front().get();
    // Without volume control SetVolume would fail, so the requested volume is dropped and the
    // sound plays anyway.
    if (flags_ & DSBCAPS_CTRLVOLUME)
        free->SetVolume(volume);
    return free->Play(0, priority, flags);
}

HRESULT CSound::Stop() {
    for (auto &b : buffers_)
        b->Stop();
    return S_OK;
}

HRESULT CSound::Reset() {
    for (auto &b : buffers_)
        b->SetCurrentPosition(0);
    return S_OK;
}

bool CSound::IsSoundPlaying() {
    for (auto &b : buffers_) {
        DWORD status = 0;
        b->GetStatus(&status);
        if (status & DSBSTATUS_PLAYING)
            return true;
    }
    return false;
}

// The sound keeps ownership of the buffer; an index past the end gives null.
LPDIRECTSOUNDBUFFER CSound::GetBuffer(DWORD index) {
    return index < buffers_.size() ? buffers_[index].get() : nullptr;
}

CSoundManager::~CSoundManager() {
    // Closes the audio layer only if this manager opened it.
    if (initialized_)
        sc::audio::Close();
}

HRESULT CSoundManager::Initialize(HWND, DWORD) {
    if (initialized_)
        return S_OK;
    if (!sc::audio::Open())
        return DSERR_NODRIVER;
    initialized_ = true;
    return S_OK;
}

HRESULT CSoundManager::SetPrimaryBufferFormat(DWORD channels, DWORD frequency, DWORD bitRate) {
    if (!initialized_)
        return E_FAIL;
    // The device mixes every voice at its own rate; the primary format only has to be valid.
    if ((channels != 1 && channels != 2) || frequency == 0 || (bitRate != 8 && bitRate != 16))
        return DSERR_INVALIDPARAM;
    return S_OK;
}

// On success the caller owns the new sound. Once the arguments pass the first check, any failure
// leaves *sound null. DS_NO_VIRTUALIZATION is a success code and comes with a usable sound, so
// test the result with SUCCEEDED rather than against S_OK.
HRESULT CSoundManager::Create(CSound **sound, const wchar_t *fileName, DWORD creationFlags, GUID algorithm3D,
                              DWORD bufferCount) {
    if (!sound || !fileName || bufferCount < 1)
        return E_INVALIDARG;
    *sound = nullptr;
    if (!initialized_)
        return E_FAIL;
    CWaveFile wave;
    HRESULT hr = wave.Open(fileName, nullptr, WAVEFILE_READ);
    if (FAILED(hr))
        return hr;
    if (wave.GetSize() == 0)
        return E_FAIL;
    *sound = new CSound(wave.Data(), bufferCount, creationFlags);
    // A 3-D algorithm other than the default has no virtualization here.
    if ((creationFlags & DSBCAPS_CTRL3D) && algorithm3D != DS3DALG_DEFAULT)
        return DS_NO_VIRTUALIZATION;
    return S_OK;
}
