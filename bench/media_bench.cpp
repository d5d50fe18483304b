// Sounds: 100 sounds made from a wave file, started and stopped, through CSoundManager and
// CSound, against the same file read and the same OpenAL calls made directly.
// Movie: a 640x480 movie decoded and drawn into a window by the media graph, against FFmpeg
// decoding and scaling the same frames alone. Both sides of each pair run in this binary.
#include "framework/sound.h"

#include "base/clock.h"
#include "com/com.h"
#include "dshow/dshow.h"
#include "dshow_testing/movie_media.h"
#include "win/window.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Both sound benchmarks make this many sounds per iteration and scale their item count by it, so
// their items per second compare directly.
constexpr int kSounds = 100;

// The folder is made on the first call and the path kept for later ones. The process id in the
// name keeps two runs at the same time out of each other's files.
fs::path BenchDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("sc-media-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        // The handler builds the path again instead of using dir: it is registered before dir
        // finishes initialising, so at exit dir is destroyed before the handler runs.
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("sc-media-bench-" + std::to_string(::getpid())));
        });
        return d;
    }();
    return dir;
}

// A plain 44-byte-header PCM wave: half a second of a 22,050 Hz 16-bit mono tone.
fs::path WaveFile() {
    // Written once per process. The stream is a local of the lambda, so the file is flushed and
    // closed before a caller gets its path.
    static fs::path file = [] {
        fs::path f = BenchDir() / "tone.wav";
        // Half a second is 11,025 samples, or 22,050 bytes at two bytes each.
        const uint32_t rate = 22050, samples = rate / 2, bytes = samples * 2;
        std::vector<int16_t> pcm(samples);
        // A sawtooth that repeats every 50 samples, climbing from -15000 to 14400 in steps of 600;
        // at 22,050 Hz that is a 441 Hz tone.
        for (uint32_t i = 0; i < samples; ++i)
            pcm[i] = static_cast<int16_t>((i % 50) * 600 - 15000);
        std::ofstream out(f, std::ios::binary);
        // These write the integer's bytes as they lie in memory, which matches the little-endian
        // wave format only on a little-endian host.
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
        out.write("RIFF", 4);
        // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36, plus
        // 22,050 of data gives 22,086.
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(bytes);
        out.write(reinterpret_cast<const char *>(pcm.data()), bytes);
        return f;
    }();
    return file;
}

void BM_SoundsThroughTheFramework(benchmark::State &state) {
    CSoundManager manager;
    if (FAILED(manager.Initialize(nullptr, DSSCL_PRIORITY))) {
        state.SkipWithError("no audio device");
        return;
    }
    std::wstring file = WaveFile().wstring();
    std::vector<CSound *> sounds(kSounds);
    for (auto _ : state) {
        // All the sounds are started before the first is stopped, so the voices overlap as they do
        // in the OpenAL loop. Each CSound belongs to the caller and is deleted within the timed
        // iteration.
        for (CSound *&s : sounds) {
            manager.Create(&s, file.c_str(), DSBCAPS_CTRLVOLUME);
            s->Play(0, 0);
        }
        for (CSound *s : sounds) {
            s->Stop();
            delete s;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSounds);
}
BENCHMARK(BM_SoundsThroughTheFramework)->Unit(benchmark::kMillisecond);

void BM_SoundsThroughOpenAL(benchmark::State &state) {
    // The al calls below act on the current context, so the manager has to stay alive until the
    // loop ends, though nothing else here uses it.
    CSoundManager manager; // opens the same device and context
    if (FAILED(manager.Initialize(nullptr, DSSCL_PRIORITY))) {
        state.SkipWithError("no audio device");
        return;
    }
    std::string file = WaveFile().string();
    std::vector<ALuint> sources(kSounds), buffers(kSounds);
    std::vector<char> bytes;
    for (auto _ : state) {
        for (int i = 0; i < kSounds; ++i) {
            // The file is read again for every sound, so the disk read is part of the cost. The
            // vector keeps its capacity, so only the first read allocates.
            FILE *f = std::fopen(file.c_str(), "rb");
            std::fseek(f, 0, SEEK_END);
            bytes.resize(static_cast<size_t>(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            alGenBuffers(1, &buffers[i]);
            // Skips the 44-byte header and passes on 22,050 bytes of samples. The header size,
            // format and rate are fixed here and must change together with WaveFile.
            alBufferData(buffers[i], AL_FORMAT_MONO16, bytes.data() + 44, static_cast<ALsizei>(got - 44),
                         22050);
            alGenSources(1, &sources[i]);
            alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffers[i]));
            alSourcef(sources[i], AL_GAIN, 1.0f);
            alSourcePlay(sources[i]);
        }
        for (int i = 0; i < kSounds; ++i) {
            alSourceStop(sources[i]);
            // The source goes first, because OpenAL refuses to delete a buffer that is still
            // attached to a source.
            alDeleteSources(1, &sources[i]);
            alDeleteBuffers(1, &buffers[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSounds);
}
BENCHMARK(BM_SoundsThroughOpenAL)->Unit(benchmark::kMillisecond);

constexpr int kMovieFrames = 50; // two seconds at 25 frames a second

// An empty path means the movie could not be made. That result is kept too, so later calls do not
// try again, and callers must test for it.
fs::path MovieFile() {
    static fs::path file = [] {
        fs::path f = BenchDir() / "movie.avi";
        if (!sc::dshow::testing::MakeMovie(f, kMovieFrames / 25.0, true, false, 640, 480))
            return fs::path();
        return f;
    }();
    return file;
}

// Takes the pointer by reference and clears it, so a null or already freed pointer is accepted.
template <class T> void Free(T *&p) {
    if (p)
        p->Release();
    p = nullptr;
}

// The graph a windowless movie player builds, played to its end on the manual clock, one frame
// period a step.
void BM_MovieFramesThroughTheGraph(benchmark::State &state) {
    fs::path movie = MovieFile();
    if (movie.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    sc::SetManualClock(true);
    sc::dshow::RegisterClasses();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"MediaBenchWindow";
    RegisterClassW(&wc);
    // The window is made once, outside the timed loop; building and tearing down the graph is
    // timed, as opening and closing the file is on the FFmpeg side.
    HWND window = CreateWindowExW(0, L"MediaBenchWindow", L"", WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    unsigned frames = 0;
    for (auto _ : state) {
        IGraphBuilder *graph = nullptr;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void **>(&graph));
        IBaseFilter *vmr = nullptr;
        CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void **>(&vmr));
        // The renderer joins the graph and is switched to windowless mode before RenderFile, since
        // the mode cannot change once its pins are connected, and RenderFile tries the filters
        // already in the graph.
        graph->AddFilter(vmr, L"Video Mixing Renderer 9");
        IVMRFilterConfig9 *config = nullptr;
        vmr->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void **>(&config));
        config->SetRenderingMode(VMR9Mode_Windowless);
        Free(config);
        IVMRWindowlessControl9 *windowless = nullptr;
        vmr->QueryInterface(IID_IVMRWindowlessControl9, reinterpret_cast<void **>(&windowless));
        windowless->SetVideoClippingWindow(window);
        RECT whole{0, 0, 640, 480};
        windowless->SetVideoPosition(nullptr, &whole);
        // The graph holds its own reference from AddFilter, so the renderer lives on.
        Free(vmr);
        graph->RenderFile(movie.wstring().c_str(), nullptr);
        IMediaControl *control = nullptr;
        IMediaEventEx *events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control));
        graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&events));
        // The counter runs on across iterations, so the frames of this one are the difference from
        // here.
        unsigned before = sc::dshow::PresentedFrameCount();
        control->Run();
        for (bool done = false; !done;) {
            // 40 ms is one frame at 25 frames a second, so the 50 frames take about 50 steps.
            sc::AdvanceManualClock(40);
            LONG code;
            LONG_PTR p1, p2;
            // A timeout of 0 empties the queue without waiting. Each event's parameters are freed,
            // and the |= keeps a completion from being lost to a later event in the same pass.
            while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
                events->FreeEventParams(code, p1, p2);
                done |= code == EC_COMPLETE;
            }
        }
        frames += sc::dshow::PresentedFrameCount() - before;
        control->Stop();
        Free(events);
        Free(control);
        Free(windowless);
        Free(graph);
    }
    // frames is the total over all iterations; kAvgIterations divides it, so 10 iterations of 50
    // frames show as 50.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(frames);
    DestroyWindow(window);
}
BENCHMARK(BM_MovieFramesThroughTheGraph)->Unit(benchmark::kMillisecond);

// FFmpeg alone: open, decode every frame and scale it to 640x480 BGRA.
void BM_MovieFramesThroughFFmpeg(benchmark::State &state) {
    fs::path movie = MovieFile();
    if (movie.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    std::vector<uint8_t> picture(640 * 480 * 4);
    unsigned frames = 0;
    for (auto _ : state) {
        AVFormatContext *format = nullptr;
        avformat_open_input(&format, movie.c_str(), nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec *codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        AVCodecContext *context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[index]->codecpar);
        avcodec_open2(context, codec, nullptr);
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        SwsContext *scale = nullptr;
        // One packet may yield no frame or several, so this receives until the decoder wants more
        // input or has ended. The scaler is made at the first frame and reused while size and
        // format stay the same.
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                scale = sws_getCachedContext(scale, frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), 640, 480,
                                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t *dst[1] = {picture.data()};
                int stride[1] = {640 * 4};
                sws_scale(scale, frame->data, frame->linesize, 0, frame->height, dst, stride);
                ++frames;
            }
        };
        while (av_read_frame(format, packet) == 0) {
            // Packets of other streams are skipped, but every packet is unreferenced before the
            // next read.
            if (packet->stream_index == index) {
                avcodec_send_packet(context, packet);
                drain();
            }
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input has ended; the drain after it collects
        // the frames it was still holding back, which would otherwise go uncounted.
        avcodec_send_packet(context, nullptr);
        drain();
        benchmark::DoNotOptimize(picture.data());
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_MovieFramesThroughFFmpeg)->Unit(benchmark::kMillisecond);

} // namespace
