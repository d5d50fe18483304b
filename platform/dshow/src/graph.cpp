// The filter graph: it connects the filters (filters.h), runs and seeks them and raises its
// events. See dshow.h for how playback follows the process clock.
#include "filters.h"

#include "audio/audio.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/frame.h"
#include "base/path.h"
#include "base/refcounted.h"
#include "com/com.h"
#include "win/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <cstring>
#include <vector>

namespace sc::dshow::detail {

// A snapshot of the graph's filters for a caller to walk. It takes its own reference on each
// filter, so a RemoveFilter on the graph while the list is in use neither changes it nor destroys
// a filter it still names.
class FilterList : public Counted<IEnumFilters> {
public:
    explicit FilterList(std::vector<Filter *> filters) : filters_(std::move(filters)) {
        for (Filter *f : filters_)
            f->AddRef();
    }
    HRESULT QueryInterface(REFIID, void **object) override {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Next(ULONG count, IBaseFilter **filters, ULONG *fetched) override {
        return NextItems(filters_, at_, count, filters, fetched);
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }

protected:
    ~FilterList() override {
        for (Filter *f : filters_)
            f->Release();
    }

private:
    std::vector<Filter *> filters_;
    size_t at_ = 0;
};

// One object behind seven interfaces with a single reference count. It starts no thread: decoding,
// presenting and completion happen inside Advance, which is reached only through Run, Pause, Stop,
// GetState and GetEvent. A client therefore has to keep polling one of these for the picture to
// move on. Time is position_ plus the clock time since runStartMs_, and the decoding state further
// down is reset as a whole by SeekTo.
class Graph final : public IFilterGraph2,
                    public IMediaControl,
                    public IMediaEventEx,
                    public IMediaSeeking,
                    public IMediaPosition,
                    public IBasicAudio,
                    public IVideoFrameStep {
public:
    Graph() = default;
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Each interface base carries its own IUnknown, so a single one must stand for the
        // object's identity: IID_IUnknown gives the IFilterGraph2 pointer, as MakeGraph does
        // below.
        if (riid == IID_IUnknown || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
            *object = static_cast<IFilterGraph2 *>(this);
        else if (riid == IID_IMediaControl)
            *object = static_cast<IMediaControl *>(this);
        else if (riid == IID_IMediaEventEx)
            *object = static_cast<IMediaEventEx *>(this);
        else if (riid == IID_IMediaSeeking)
            *object = static_cast<IMediaSeeking *>(this);
        else if (riid == IID_IMediaPosition)
            *object = static_cast<IMediaPosition *>(this);
        else if (riid == IID_IBasicAudio)
            *object = static_cast<IBasicAudio *>(this);
        else if (riid == IID_IVideoFrameStep)
            *object = static_cast<IVideoFrameStep *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because the member is gone once the object is deleted.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // Graph building.
    HRESULT AddFilter(IBaseFilter *filter, const wchar_t *) override {
        Filter *f = Own(filter);
        if (!f)
            return E_POINTER;
        // A filter belongs to one graph at a time. This also refuses a second add of the same
        // filter, so filters_ holds no duplicates.
        if (f->graph)
            return VFW_E_WRONG_STATE;
        f->graph = this;
        f->AddRef();
        filters_.push_back(f);
        return S_OK;
    }
    HRESULT RemoveFilter(IBaseFilter *filter) override {
        Filter *f = Own(filter);
        auto it = std::find(filters_.begin(), filters_.end(), f);
        if (!f || it == filters_.end())
            return VFW_E_NOT_FOUND;
        // The connections are cut while the list's reference still keeps the filter alive. The
        // Release at the end may destroy it.
        for (auto &p : f->Pins())
            p->Disconnect();
        f->graph = nullptr;
        filters_.erase(it);
        // source_ holds no reference of its own, so it must be cleared here; Run and seeks then
        // answer VFW_E_WRONG_STATE instead of reaching a filter that is gone.
        if (f == source_)
            source_ = nullptr;
        f->Release();
        return S_OK;
    }
    HRESULT EnumFilters(IEnumFilters **filters) override {
        if (!filters)
            return E_POINTER;
        *filters = new FilterList(filters_);
        return S_OK;
    }
    // The renderers must already be in the graph, since the pins are only offered to existing
    // ones. One rendered pin is enough for success, so a movie with sound still plays when only a
    // video renderer was added.
    HRESULT RenderFile(const wchar_t *file, const wchar_t *) override {
        IBaseFilter *source = nullptr;
        HRESULT hr = AddSourceFilter(file, L"SOURCE", &source);
        if (FAILED(hr))
            return hr;
        bool any = false;
        for (auto &p : static_cast<Filter *>(source)->Pins())
            any |= SUCCEEDED(RenderEx(p.get(), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr));
        source->Release();
        return any ? S_OK : VFW_E_CANNOT_RENDER;
    }
    HRESULT AddSourceFilter(const wchar_t *file, const wchar_t *name, IBaseFilter **filter) override {
        if (!file || !filter)
            return E_POINTER;
        *filter = nullptr;
        // One source per graph: the decoding state below follows a single file.
        if (source_)
            return VFW_E_WRONG_STATE;
        auto *source = new SourceFilter;
        // On failure this Release drops the only reference, and the graph is left as it was, so
        // another file can still be tried.
        if (!source->Open(sc::ResolvePath(file))) {
            source->Release();
            return VFW_E_CANNOT_RENDER;
        }
        // AddFilter takes the list's reference; the one from creation passes to the caller through
        // the out parameter.
        AddFilter(source, name);
        source_ = source;
        *filter = source; // the caller's reference
        return S_OK;
    }
    HRESULT RenderEx(IPin *pin, DWORD flags, DWORD *) override {
        if (!pin)
            return E_POINTER;
        if (!(flags & AM_RENDEREX_RENDERTOEXISTINGRENDERERS))
            return E_NOTIMPL; // only existing renderers are ever used
        auto *out = static_cast<Pin *>(pin);
        if (out->Connected())
            return VFW_E_WRONG_STATE;
        // The first free input pin of the same kind wins, in the order the filters were added.
        // With a video and a sound renderer present, the video pin passes over the sound renderer
        // because the kinds differ.
        for (Filter *f : filters_)
            for (auto &in : f->Pins()) {
                PIN_DIRECTION d;
                in->QueryDirection(&d);
                if (d == PINDIR_INPUT && !in->Connected() && in->Kind() == out->Kind()) {
                    Pin::Connect(out, in.get());
                    return S_OK;
                }
            }
        return VFW_E_CANNOT_RENDER;
    }

    // Media control.
    HRESULT Run() override {
        if (!source_)
            return VFW_E_WRONG_STATE;
        // A second Run while running must not move runStartMs_, or the time played since the first
        // one would be lost. After Pause or Stop, position_ holds the time reached, and playback
        // goes on from there.
        if (state_ != State_Running) {
            runStartMs_ = sc::ClockMilliseconds();
            state_ = State_Running;
            if (AudioRenderer *a = ConnectedAudio())
                a->Voice().Play();
        }
        // The first due frame is shown by Run itself, without waiting for a poll.
        Advance();
        return S_OK;
    }
    HRESULT Pause() override {
        // Freeze comes before the state change because MediaTime counts elapsed clock time only
        // while the state is running. Started at position 2.0 with the clock at 1000 ms and paused
        // at 1500 ms, position_ becomes 2.5. Stop keeps the same order and does not rewind.
        Freeze();
        state_ = State_Paused;
        return S_OK;
    }
    HRESULT Stop() override {
        Freeze();
        state_ = State_Stopped;
        return S_OK;
    }
    HRESULT GetState(LONG, OAFilterState *state) override {
        if (!state)
            return E_POINTER;
        Advance();
        *state = state_;
        return S_OK;
    }

    // Events.
    HRESULT GetEvent(LONG *code, LONG_PTR *param1, LONG_PTR *param2, LONG) override {
        if (!code || !param1 || !param2)
            return E_POINTER;
        // Advancing before the queue is looked at lets this very call return a completion that has
        // just fallen due. The timeout is not used: an empty queue gives E_ABORT at once.
        Advance();
        if (events_.empty())
            return E_ABORT;
        *code = events_.front();
        *param1 = 0;
        *param2 = 0;
        events_.pop_front();
        return S_OK;
    }
    // The event parameters are plain zeros, so there is nothing to free.
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // Seeking and position.
    HRESULT SetPositions(LONGLONG *current, DWORD currentFlags, LONGLONG *, DWORD) override {
        // The low two bits select how the current position is given; only an absolute one is
        // carried out. The stop position and its flags are ignored.
        if ((currentFlags & 0x3) == AM_SEEKING_NoPositioning)
            return S_OK;
        if (!current)
            return E_POINTER;
        if ((currentFlags & 0x3) != AM_SEEKING_AbsolutePositioning)
            return E_INVALIDARG;
        // Positions are in 100 ns units: 5000000 becomes 0.5 s.
        return SeekTo(static_cast<double>(*current) / 1e7);
    }
    HRESULT GetCurrentPosition(LONGLONG *current) override {
        if (!current)
            return E_POINTER;
        *current = static_cast<LONGLONG>(MediaTime() * 1e7);
        return S_OK;
    }
    HRESULT GetDuration(LONGLONG *duration) override {
        if (!duration)
            return E_POINTER;
        // An unknown duration is a negative marker in libavformat, so the test for zero or less
        // covers it too. A one-second file holds 1000000 here and reports 10000000.
        if (!source_ || source_->format_->duration <= 0)
            return E_FAIL;
        *duration = source_->format_->duration * 10; // microseconds to 100 ns
        return S_OK;
    }
    HRESULT put_CurrentPosition(REFTIME seconds) override { return SeekTo(seconds); }
    HRESULT get_CurrentPosition(REFTIME *seconds) override {
        if (!seconds)
            return E_POINTER;
        *seconds = MediaTime();
        return S_OK;
    }
    HRESULT put_Rate(double rate) override {
        if (rate != 1.0)
            return E_NOTIMPL;
        return S_OK;
    }

    // Audio.
    HRESULT put_Volume(LONG volume) override {
        // The DirectShow scale is hundredths of a decibel, from -10000 for silence up to 0 for
        // full volume.
        if (volume < -10000 || volume > 0)
            return E_INVALIDARG;
        AudioRenderer *a = ConnectedAudio();
        if (!a)
            return E_NOTIMPL; // no audio stream is rendered
        a->Voice().SetVolume(volume);
        return S_OK;
    }
    HRESULT get_Volume(LONG *volume) override {
        if (!volume)
            return E_POINTER;
        AudioRenderer *a = ConnectedAudio();
        if (!a)
            return E_NOTIMPL;
        *volume = a->Voice().Volume();
        return S_OK;
    }

    // Frame stepping: possible when a video stream is rendered.
    HRESULT CanStep(LONG, IUnknown *) override { return ConnectedVideo() ? S_OK : S_FALSE; }
    HRESULT Step(DWORD, IUnknown *) override { return E_NOTIMPL; }

private:
    // Private, so that only Release can end the object. RemoveFilter shrinks the list by one each
    // round, which ends the loop. The free functions accept null pointers, so a graph that never
    // ran needs no special case.
    ~Graph() {
        while (!filters_.empty())
            RemoveFilter(filters_.back());
        av_frame_free(&frame_);
        av_frame_free(&pending_);
        av_packet_free(&packet_);
        swr_free(&resample_);
        av_channel_layout_uninit(&inLayout_);
    }

    // Precondition: the pointer is one of this module's own Filter objects, as the cast makes no
    // check. Null stays null, and the callers test for it.
    static Filter *Own(IBaseFilter *filter) { return static_cast<Filter *>(filter); }

    // A renderer in the graph without a connected input counts as absent, so playback neither
    // decodes for it nor waits for it. ConnectedAudio works the same way.
    VideoRenderer *ConnectedVideo() const {
        for (Filter *f : filters_)
            if (auto *v = dynamic_cast<VideoRenderer *>(f); v && v->Input()->Connected())
                return v;
        return nullptr;
    }
    AudioRenderer *ConnectedAudio() const {
        for (Filter *f : filters_)
            if (auto *a = dynamic_cast<AudioRenderer *>(f); a && a->Input()->Connected())
                return a;
        return nullptr;
    }

    // For example, position_ 1.5 with the clock 250 ms past runStartMs_ gives 1.75. When not
    // running, position_ alone is the answer.
    double MediaTime() const {
        if (state_ != State_Running)
            return position_;
        return position_ + static_cast<double>(sc::ClockMilliseconds() - runStartMs_) / 1000.0;
    }
    // Must run before the caller changes state_. Advance first shows what is due up to now; then
    // runStartMs_ is moved along with position_, since otherwise the same elapsed time would be
    // counted twice while the state is still running.
    void Freeze() {
        Advance();
        position_ = MediaTime();
        runStartMs_ = sc::ClockMilliseconds();
        if (AudioRenderer *a = ConnectedAudio())
            a->Voice().Stop();
    }

    // Moves the demuxer and then resets everything that depends on the position. state_ is left
    // alone, so a running graph plays on from the new place, and clearing completed_ allows
    // another EC_COMPLETE.
    HRESULT SeekTo(double seconds) {
        if (!source_)
            return VFW_E_WRONG_STATE;
        // Media time counts from the file's first timestamp, so startSeconds_ is added back: 0.5
        // in a file starting at 100 s seeks to 100.5 s. The backward flag may land on an earlier
        // key frame; DrainVideo then runs through the frames before the target as already due.
        if (av_seek_frame(source_->format_, -1,
                          static_cast<int64_t>((seconds + source_->startSeconds_) * AV_TIME_BASE),
                          AVSEEK_FLAG_BACKWARD) < 0)
            return E_FAIL;
        // The decoders still hold frames from the old position, and after the end of the file they
        // accept no packets until they are flushed.
        for (auto *s : {&source_->video_, &source_->audio_})
            if (s->codec)
                avcodec_flush_buffers(s->codec);
        position_ = seconds;
        runStartMs_ = sc::ClockMilliseconds();
        ended_ = false;
        completed_ = false;
        demuxEnded_ = false;
        videoDone_ = !ConnectedVideo();
        audioDone_ = !ConnectedAudio();
        havePending_ = false;
        // Both restart at the target. After a rewind from 0.6 to 0, an old audioUntil_ of 0.6
        // would hold back new sound until media time passed 0.1.
        audioUntil_ = seconds;
        endTime_ = seconds;
        return S_OK;
    }

    // Decodes up to the current media time: presents the newest due video frame, queues audio a
    // little ahead, and posts EC_COMPLETE once every rendered stream has ended.
    void Advance() {
        if (!source_ || state_ != State_Running || completed_)
            return;
        // Left until the first run, when the connections are in place. A stream without a
        // connected renderer starts out as done, so completion does not wait for it.
        if (!started_) {
            started_ = true;
            videoDone_ = !ConnectedVideo();
            audioDone_ = !ConnectedAudio();
            frame_ = av_frame_alloc();
            pending_ = av_frame_alloc();
            packet_ = av_packet_alloc();
        }
        const double now = MediaTime();
        VideoRenderer *video = ConnectedVideo();
        AudioRenderer *audio = ConnectedAudio();
        // The frame held back by an earlier call has fallen due. Showing it empties the slot,
        // which makes the loop below look for the next one.
        if (video && havePending_ && pendingTime_ <= now) {
            video->Present(pending_);
            havePending_ = false;
        }
        // Bounded work per call, so that a stalled clock never spins.
        for (int guard = 0; guard < 2000; ++guard) {
            // Video is decoded until one frame lies in the future, sound until half a second is
            // queued ahead. At now = 1.0, sound queued to 1.3 asks for more and sound queued to
            // 1.5 does not.
            bool wantVideo = video && !videoDone_ && !havePending_;
            bool wantAudio = audio && !audioDone_ && audioUntil_ < now + 0.5;
            if (!wantVideo && !wantAudio)
                break;
            if (!demuxEnded_) {
                int r = av_read_frame(source_->format_, packet_);
                if (r < 0) {
                    // Any read failure counts as the end of the file. The null packet puts a
                    // decoder into draining: it hands out the frames it still holds and then
                    // AVERROR_EOF, which sets videoDone_ or audioDone_.
                    demuxEnded_ = true;
                    for (auto *s : {&source_->video_, &source_->audio_})
                        if (s->codec)
                            avcodec_send_packet(s->codec, nullptr);
                } else {
                    // Packets of a stream without a connected renderer are dropped.
                    if (video && packet_->stream_index == source_->video_.index)
                        avcodec_send_packet(source_->video_.codec, packet_);
                    else if (audio && packet_->stream_index == source_->audio_.index)
                        avcodec_send_packet(source_->audio_.codec, packet_);
                    // The decoder keeps its own reference to the data, so the packet is emptied
                    // here for the next read.
                    av_packet_unref(packet_);
                }
            }
            // Both streams are drained whichever one was wanted, as the packet just read may
            // belong to either.
            if (video && !videoDone_)
                DrainVideo(video, now);
            if (audio && !audioDone_)
                DrainAudio(audio);
            if (demuxEnded_ && !wantVideo && !wantAudio)
                break;
        }
        if (!ended_ && videoDone_ && audioDone_ && !havePending_)
            ended_ = true;
        // Decoding runs ahead of the clock, so the end is reported only once the last frame has
        // had its time. At 25 frames a second, a last frame at 0.96 sets endTime_ to 1.0. Sound
        // must also have played out, or its queued time have passed.
        if (ended_ && now >= endTime_ &&
            (!audio || audio->Voice().QueuedBlocks() == 0 || now >= audioUntil_)) {
            completed_ = true;
            events_.push_back(EC_COMPLETE);
        }
    }

    // Takes frames from the decoder until one lies after `now`, and keeps that one in pending_.
    // When the clock has jumped, the late frames are presented in turn and the newest due one
    // stays on the window.
    void DrainVideo(VideoRenderer *video, double now) {
        SourceFilter::Stream &s = source_->video_;
        while (!havePending_) {
            int r = avcodec_receive_frame(s.codec, frame_);
            if (r == AVERROR_EOF) {
                videoDone_ = true;
                return;
            }
            // Usually the decoder just needs another packet; Advance reads it and calls again.
            if (r < 0)
                return;
            int64_t pts = frame_->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame_->best_effort_timestamp;
            double t = source_->MediaSeconds(s, pts);
            // Without a duration the frame is taken to last 0.04 s, one frame at 25 a second.
            double duration =
                frame_->pkt_duration > 0 ? static_cast<double>(frame_->pkt_duration) * s.timeBase : 0.04;
            endTime_ = std::max(endTime_, t + duration);
            if (t <= now) {
                video->Present(frame_);
                av_frame_unref(frame_);
            } else {
                // av_frame_move_ref overwrites its target without freeing it, so the old contents
                // are released first. The move leaves frame_ empty for the next decode.
                av_frame_unref(pending_);
                av_frame_move_ref(pending_, frame_);
                pendingTime_ = t;
                havePending_ = true;
            }
        }
    }

    void DrainAudio(AudioRenderer *audio) {
        SourceFilter::Stream &s = source_->audio_;
        for (;;) {
            int r = avcodec_receive_frame(s.codec, frame_);
            if (r == AVERROR_EOF) {
                audioDone_ = true;
                return;
            }
            if (r < 0)
                return;
            // The first frame and each change of layout pass through ResampleFrom. If it fails,
            // the sound counts as done, so the video can still play and complete.
            if (!ConvertsFrom(*frame_) && !ResampleFrom(*frame_, audio)) {
                audioDone_ = true;
                av_frame_unref(frame_);
                return;
            }
            QueueConverted(audio, const_cast<const uint8_t **>(frame_->extended_data), frame_->nb_samples);
            // The length of a frame follows its own rate, not the output's: 1152 samples at 22050
            // Hz last about 0.052 s, at 44100 Hz half of that.
            const int rate = frame_->sample_rate > 0 ? frame_->sample_rate : outRate_;
            int64_t pts = frame_->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame_->best_effort_timestamp;
            double t = source_->MediaSeconds(s, pts) + static_cast<double>(frame_->nb_samples) / rate;
            audioUntil_ = std::max(audioUntil_, t);
            endTime_ = std::max(endTime_, t);
            av_frame_unref(frame_);
            // Enough is queued; further frames stay in the decoder until a later call.
            if (audioUntil_ >= MediaTime() + 0.5)
                return;
        }
    }

    // True when the resampler converts from the frame's own sample format, rate and channels.
    bool ConvertsFrom(const AVFrame &f) const {
        // Without a resampler this is false, which is how the first frame gets one made.
        return resample_ && f.format == inFormat_ && f.sample_rate == inRate_ &&
               av_channel_layout_compare(&f.ch_layout, &inLayout_) == 0;
    }

    // Makes the resampler for the frame's layout, again when it changes part-way (MPEG audio
    // frames may change their channels or rate): the samples the old one still holds are queued
    // first. The output keeps the rate of the stream's start. False when it cannot convert.
    bool ResampleFrom(AVFrame &f, AudioRenderer *audio) {
        if (resample_) {
            QueueConverted(audio, nullptr, 0);
            swr_free(&resample_);
        }
        // Chosen once and then kept, so the voice receives one format throughout. A stream that
        // goes from 22050 to 44100 Hz is still queued at 22050.
        if (outRate_ <= 0) {
            const int codecRate = source_->audio_.codec->sample_rate;
            outRate_ = codecRate > 0 ? codecRate : f.sample_rate > 0 ? f.sample_rate : 44100;
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&resample_, &stereo, AV_SAMPLE_FMT_S16, outRate_, &f.ch_layout,
                                static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr) < 0 ||
            swr_init(resample_) < 0 || av_channel_layout_copy(&inLayout_, &f.ch_layout) < 0) {
            // A half-made resampler is dropped, so resample_ is non-null only when it can convert.
            swr_free(&resample_);
            return false;
        }
        inFormat_ = f.format;
        inRate_ = f.sample_rate;
        return true;
    }

    // Converts `count` input samples (none: what the resampler still holds) and queues them.
    void QueueConverted(AudioRenderer *audio, const uint8_t **in, int count) {
        // An upper bound for the output, including samples held back from earlier calls;
        // swr_convert returns the number really written.
        const int outSamples = swr_get_out_samples(resample_, count);
        if (outSamples <= 0)
            return;
        samples_.resize(static_cast<size_t>(outSamples) * 2);
        uint8_t *out[1] = {reinterpret_cast<uint8_t *>(samples_.data())};
        const int got = swr_convert(resample_, out, outSamples, in, count);
        // `got` counts samples per channel. Two channels of 16 bits make 4 bytes each, so 1000
        // samples are queued as 4000 bytes.
        if (got > 0)
            audio->Voice().Queue({2, 16, outRate_}, samples_.data(), static_cast<size_t>(got) * 4);
    }

    std::atomic<ULONG> refs_{1};
    std::vector<Filter *> filters_; // each holds a reference
    // Borrowed: filters_ holds the reference, and RemoveFilter clears this pointer.
    SourceFilter *source_ = nullptr;
    OAFilterState state_ = State_Stopped;
    // The clock reading at which media time was position_; the two are always set together, except
    // that Run starts the clock from the position already held.
    uint64_t runStartMs_ = 0;
    double position_ = 0.0;
    std::deque<LONG> events_;
    bool started_ = false, demuxEnded_ = false, videoDone_ = false, audioDone_ = false;
    bool ended_ = false, completed_ = false;
    // Media times: the latest end of any decoded frame, and the point up to which sound has been
    // queued.
    double endTime_ = 0.0, audioUntil_ = 0.0;
    AVFrame *frame_ = nullptr;
    // One decoded frame that is not yet due, with its time in pendingTime_. It counts only while
    // havePending_ is set.
    AVFrame *pending_ = nullptr;
    bool havePending_ = false;
    double pendingTime_ = 0.0;
    AVPacket *packet_ = nullptr;
    SwrContext *resample_ = nullptr;
    int inFormat_ = -1, inRate_ = 0, outRate_ = 0; // what resample_ converts from, and to
    AVChannelLayout inLayout_{};
    std::vector<int16_t> samples_;
};

} // namespace sc::dshow::detail

using namespace sc::dshow::detail;

namespace {

// Class objects of the three creatable classes.
template <class Make> class Factory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The fixed counts mean that no number of Release calls destroys the factory, and
    // QueryInterface above need not count either.
    ULONG AddRef() override { return 2; } // static object
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown *made = Make{}();
        // After a successful query the caller holds the only reference once the creation reference
        // is released. After a failed one, that same Release destroys the new object.
        HRESULT hr = made->QueryInterface(riid, object);
        made->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

struct MakeGraph {
    IUnknown *operator()() const { return static_cast<IFilterGraph2 *>(new Graph); }
};
struct MakeVideoRenderer {
    IUnknown *operator()() const {
        return static_cast<IBaseFilter *>(static_cast<Filter *>(new VideoRenderer));
    }
};
struct MakeAudioRenderer {
    IUnknown *operator()() const { return static_cast<IBaseFilter *>(new AudioRenderer); }
};

// The template argument already fixes the class, so the CLSID is not looked at. Each Make has its
// own static factory, made on first use.
template <class Make> HRESULT GetClassObject(REFCLSID, REFIID riid, void **object) {
    static Factory<Make> factory;
    return factory.QueryInterface(riid, object);
}

} // namespace

namespace sc::dshow {

void RegisterClasses() {
    av_log_set_level(AV_LOG_QUIET); // a file that cannot be played is reported by the result codes
    sc::com::RegisterBuiltinClass(CLSID_FilterGraph, GetClassObject<MakeGraph>);
    sc::com::RegisterBuiltinClass(CLSID_VideoMixingRenderer9, GetClassObject<MakeVideoRenderer>);
    sc::com::RegisterBuiltinClass(CLSID_DSoundRender, GetClassObject<MakeAudioRenderer>);
}

} // namespace sc::dshow
