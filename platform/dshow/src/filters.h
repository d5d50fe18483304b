// The filters of the graph: pins and their enumerator, the source filter over FFmpeg, the
// windowless video renderer and the sound renderer. The graph (graph.cpp) connects and drives them.
#pragma once

#include "dshow/dshow.h"

#include "audio/audio.h"
#include "base/files.h"
#include "base/refcounted.h"
#include "win/window.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sc::dshow::detail {

enum class StreamKind { Video, Audio };

// Reference counting for the layer's objects; they go away with their last Release.
template <class Base> using Counted = sc::RefCounted<Base>;

// An enumerator's Next: up to `count` items from position `at`, each with a reference for the
// caller; S_FALSE when fewer were left.
template <class Item, class Out>
HRESULT NextItems(const std::vector<Item *> &items, size_t &at, ULONG count, Out **out, ULONG *fetched) {
    if (!out)
        return E_POINTER;
    ULONG n = 0;
    while (n < count && at < items.size()) {
        out[n] = items[at++];
        out[n]->AddRef();
        ++n;
    }
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

class Filter;

// A pin belongs to its filter and shares its filter's reference count.
class Pin final : public IPin {
public:
    Pin(Filter *owner, PIN_DIRECTION direction, StreamKind kind)
        : owner_(owner), direction_(direction), kind_(kind) {}
    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT QueryDirection(PIN_DIRECTION *direction) override {
        if (!direction)
            return E_POINTER;
        *direction = direction_;
        return S_OK;
    }
    HRESULT ConnectedTo(IPin **pin) override {
        if (!pin)
            return E_POINTER;
        *pin = connected_;
        if (!connected_)
            return VFW_E_NOT_CONNECTED;
        connected_->AddRef();
        return S_OK;
    }
    StreamKind Kind() const { return kind_; }
    Pin *Connected() const { return connected_; }
    Filter *Owner() const { return owner_; }
    static void Connect(Pin *out, Pin *in) {
        out->connected_ = in;
        in->connected_ = out;
    }
    void Disconnect() {
        if (connected_)
            connected_->connected_ = nullptr;
        connected_ = nullptr;
    }

private:
    Filter *owner_;
    PIN_DIRECTION direction_;
    StreamKind kind_;
    Pin *connected_ = nullptr;
};

class PinList : public Counted<IEnumPins> {
public:
    PinList(std::vector<Pin *> pins, IUnknown *keepAlive) : pins_(std::move(pins)), keepAlive_(keepAlive) {
        keepAlive_->AddRef();
    }
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return E_NOINTERFACE;
        (void)riid;
    }
    HRESULT Next(ULONG count, IPin **pins, ULONG *fetched) override {
        return NextItems(pins_, at_, count, pins, fetched);
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }

protected:
    ~PinList() override { keepAlive_->Release(); }

private:
    std::vector<Pin *> pins_;
    size_t at_ = 0;
    IUnknown *keepAlive_;
};

class Graph;

class Filter : public Counted<IBaseFilter> {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
            *object = static_cast<IBaseFilter *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT EnumPins(IEnumPins **pins) override {
        if (!pins)
            return E_POINTER;
        std::vector<Pin *> list;
        for (auto &p : pins_)
            list.push_back(p.get());
        *pins = new PinList(std::move(list), this);
        return S_OK;
    }
    std::vector<std::unique_ptr<Pin>> &Pins() { return pins_; }
    Graph *graph = nullptr; // set while the filter is in a graph

protected:
    std::vector<std::unique_ptr<Pin>> pins_;
};

// Demuxes and decodes a file with FFmpeg: one output pin per usable stream (the best video and
// the best audio stream).
class SourceFilter : public Filter {
public:
    bool Open(const std::string &path) {
        // FFmpeg opens the file itself: a FIFO or device would block it or never end.
        if (!sc::IsRegularFile(std::string_view(path)))
            return false;
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0)
            return false;
        if (avformat_find_stream_info(format_, nullptr) < 0)
            return false;
        // Media time 0 is the file's first timestamp: MPEG program and transport streams start
        // at their own clock's time (half a second, or hours into a broadcast).
        if (format_->start_time != AV_NOPTS_VALUE)
            startSeconds_ = static_cast<double>(format_->start_time) / AV_TIME_BASE;
        OpenStream(AVMEDIA_TYPE_VIDEO, video_);
        OpenStream(AVMEDIA_TYPE_AUDIO, audio_);
        if (video_.codec)
            pins_.push_back(std::make_unique<Pin>(this, PINDIR_OUTPUT, StreamKind::Video));
        if (audio_.codec)
            pins_.push_back(std::make_unique<Pin>(this, PINDIR_OUTPUT, StreamKind::Audio));
        return !pins_.empty();
    }

    struct Stream {
        int index = -1;
        AVCodecContext *codec = nullptr;
        double timeBase = 0.0;
    };
    // The media time of `pts` in the stream's time base.
    double MediaSeconds(const Stream &s, int64_t pts) const {
        return static_cast<double>(pts) * s.timeBase - startSeconds_;
    }

    Stream video_, audio_;
    AVFormatContext *format_ = nullptr;
    double startSeconds_ = 0.0; // the file's first timestamp, media time 0

protected:
    ~SourceFilter() override {
        avcodec_free_context(&video_.codec);
        avcodec_free_context(&audio_.codec);
        if (format_)
            avformat_close_input(&format_);
    }

private:
    void OpenStream(AVMediaType type, Stream &s) {
        const AVCodec *decoder = nullptr;
        int index = av_find_best_stream(format_, type, -1, -1, &decoder, 0);
        if (index < 0 || !decoder)
            return;
        AVCodecContext *c = avcodec_alloc_context3(decoder);
        if (!c)
            return;
        if (avcodec_parameters_to_context(c, format_->streams[index]->codecpar) < 0 ||
            avcodec_open2(c, decoder, nullptr) < 0) {
            avcodec_free_context(&c);
            return;
        }
        s.index = index;
        s.codec = c;
        s.timeBase = av_q2d(format_->streams[index]->time_base);
    }
};

class VideoRenderer;
class AudioRenderer;

// The windowless video renderer: draws the newest due frame into the clipping window.
class VideoRenderer : public Filter, public IVMRFilterConfig9, public IVMRWindowlessControl9 {
public:
    VideoRenderer() { pins_.push_back(std::make_unique<Pin>(this, PINDIR_INPUT, StreamKind::Video)); }
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        if (riid == IID_IVMRFilterConfig9) {
            *object = static_cast<IVMRFilterConfig9 *>(this);
        } else if (riid == IID_IVMRWindowlessControl9) {
            *object = static_cast<IVMRWindowlessControl9 *>(this);
        } else {
            return Filter::QueryInterface(riid, object);
        }
        Filter::AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }
    HRESULT EnumPins(IEnumPins **pins) override { return Filter::EnumPins(pins); }

    HRESULT SetRenderingMode(DWORD mode) override {
        if (mode != VMR9Mode_Windowless && mode != VMR9Mode_Windowed)
            return E_INVALIDARG;
        mode_ = mode;
        return S_OK;
    }
    HRESULT GetNativeVideoSize(LONG *width, LONG *height, LONG *arWidth, LONG *arHeight) override;
    HRESULT SetVideoPosition(const RECT *, const RECT *destination) override {
        if (!destination)
            return E_POINTER;
        if (mode_ != VMR9Mode_Windowless || !window_)
            return VFW_E_WRONG_STATE;
        destination_ = *destination;
        return S_OK;
    }
    HRESULT SetVideoClippingWindow(HWND window) override {
        if (!window || !IsWindow(window))
            return E_INVALIDARG;
        window_ = window;
        return S_OK;
    }
    HRESULT SetBorderColor(DWORD colorref) override {
        border_ = 0xFF000000u | (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF);
        return S_OK;
    }
    HRESULT RepaintVideo(HWND, void *) override {
        Show();
        return S_OK;
    }

    // Takes a decoded picture as the current one and shows it.
    void Present(const AVFrame *frame);
    void Show();
    Pin *Input() { return pins_.front().get(); }

protected:
    ~VideoRenderer() override { sws_freeContext(scale_); }

private:
    DWORD mode_ = VMR9Mode_Windowed;
    HWND window_ = nullptr;
    RECT destination_{};
    uint32_t border_ = 0xFF000000u;
    SwsContext *scale_ = nullptr;
    std::vector<uint32_t> picture_; // the current picture at the destination size
    int pictureWidth_ = 0, pictureHeight_ = 0, pictureStride_ = 0;
    std::vector<uint32_t> frame_; // the whole window frame
    // Whether the picture was scaled straight into frame_, and the layout frame_ was painted for.
    bool frameDirect_ = false;
    int frameWidth_ = 0, frameHeight_ = 0;
    RECT frameDestination_{};
    uint32_t frameBorder_ = 0;
};

// The sound renderer: plays the decoded audio on the process's audio device.
class AudioRenderer : public Filter {
public:
    AudioRenderer() {
        pins_.push_back(std::make_unique<Pin>(this, PINDIR_INPUT, StreamKind::Audio));
        deviceOpen_ = sc::audio::Open();
        voice_ = std::make_unique<sc::audio::Voice>();
    }
    Pin *Input() { return pins_.front().get(); }
    sc::audio::Voice &Voice() { return *voice_; }

protected:
    ~AudioRenderer() override {
        voice_.reset();
        if (deviceOpen_)
            sc::audio::Close();
    }

private:
    bool deviceOpen_ = false;
    std::unique_ptr<sc::audio::Voice> voice_;
};

} // namespace sc::dshow::detail
