/*
 * Plays short movies, made by ffmpeg during the run, through the COM interfaces and checks the
 * frames shown, the time of completion, seeking and refusals. The suite puts the process clock
 * under manual control, so media time moves only when a test advances it, and decoding happens
 * only inside calls such as Run and GetEvent. A playing test therefore calls Build, runs the
 * graph, advances the clock and polls for events before it looks at the window's last frame. Tests
 * that loop over files call ReleaseAll after each round, because Build stores into the same
 * fixture pointers.
 */
#include "dshow/dshow.h"
#include "dshow_testing/movie_media.h"

#include "base/clock.h"
#include "base/frame.h"
#include "com/com.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using sc::dshow::testing::MakeMovie;

// Clearing the pointer makes a second call harmless, which TearDown relies on when a test has
// already called ReleaseAll.
template <class T> void Free(T *&p) {
    if (p)
        p->Release();
    p = nullptr;
}

class GraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Under the manual clock the step counts below are exact multiples of 100 ms and do not
        // depend on the machine's speed.
        sc::SetManualClock(true);
        sc::dshow::RegisterClasses();
        // The process id keeps test runs at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("sc-dshow-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ASSERT_TRUE(MakeMovie(dir_ / "both.avi", 1.0, true, true));
        ASSERT_TRUE(MakeMovie(dir_ / "sound.avi", 0.6, false, true));
        ASSERT_TRUE(MakeMovie(dir_ / "clip.mpg", 0.6, true, false));
        ASSERT_TRUE(MakeMovie(dir_ / "clip.asf", 0.6, true, true));
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"GraphTestWindow";
        RegisterClassW(&wc);
        // The client area must be 200 by 150, since the destinations and expected frame sizes in
        // the tests are chosen for it.
        window_ = CreateWindowExW(0, L"GraphTestWindow", L"", WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // The graph goes before the window that its renderer draws into.
        ReleaseAll();
        DestroyWindow(window_);
        sc::ForgetFrames(window_);
    }

    // Builds the graph a windowless movie player builds. Returns the RenderEx results.
    HRESULT Build(const fs::path &file) {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void **>(&graph_));
        if (FAILED(hr))
            return hr;
        IBaseFilter *vmr = nullptr;
        CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void **>(&vmr));
        graph_->AddFilter(vmr, L"Video Mixing Renderer 9");
        IVMRFilterConfig9 *config = nullptr;
        vmr->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void **>(&config));
        // The renderer presents only in windowless mode and with a clipping window; without both,
        // no frame would reach window_.
        config->SetRenderingMode(VMR9Mode_Windowless);
        Free(config);
        vmr->QueryInterface(IID_IVMRWindowlessControl9, reinterpret_cast<void **>(&windowless_));
        windowless_->SetVideoClippingWindow(window_);
        windowless_->SetBorderColor(0);
        Free(vmr);

        IFilterGraph2 *graph2 = nullptr;
        graph_->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void **>(&graph2));
        IBaseFilter *source = nullptr;
        hr = graph2->AddSourceFilter(file.wstring().c_str(), L"SOURCE", &source);
        if (SUCCEEDED(hr)) {
            // The sound renderer is added before any pin is rendered, because RenderEx connects
            // only to filters already in the graph.
            IBaseFilter *sound = nullptr;
            CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&sound));
            graph_->AddFilter(sound, L"Audio Renderer");
            Free(sound);
            IEnumPins *pins = nullptr;
            source->EnumPins(&pins);
            IPin *pin = nullptr;
            bool any = false;
            while (pins->Next(1, &pin, nullptr) == S_OK) {
                // The results are combined without stopping at the first success, so each pin gets
                // its try. One rendered pin makes the build succeed.
                any |= SUCCEEDED(graph2->RenderEx(pin, AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr));
                Free(pin);
            }
            Free(pins);
            hr = any ? S_OK : VFW_E_CANNOT_RENDER;
            // Drops the renderer that got no stream, such as the video renderer for a sound-only
            // file. windowless_ keeps its own reference, so that renderer can still be asked
            // questions afterwards.
            RemoveUnconnected();
        }
        Free(source);
        Free(graph2);
        // Fetched even when rendering failed; `hr` still carries the outcome of adding and
        // rendering the source.
        graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control_));
        graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&events_));
        graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void **>(&audio_));
        graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&seeking_));
        return hr;
    }
    // Works in two passes: the first finds filters with no connected pin, the second removes them.
    // Returns how many were removed.
    int RemoveUnconnected() {
        IEnumFilters *filters = nullptr;
        graph_->EnumFilters(&filters);
        std::vector<IBaseFilter *> unused;
        IBaseFilter *f = nullptr;
        while (filters->Next(1, &f, nullptr) == S_OK) {
            IEnumPins *pins = nullptr;
            f->EnumPins(&pins);
            IPin *pin = nullptr;
            bool connected = false;
            while (pins->Next(1, &pin, nullptr) == S_OK) {
                IPin *other = nullptr;
                if (pin->ConnectedTo(&other) == S_OK) {
                    connected = true;
                    // A successful ConnectedTo hands out a reference to the other pin, which has
                    // to be given back.
                    Free(other);
                }
                Free(pin);
            }
            Free(pins);
            // The reference from the enumeration is kept for filters to be removed, so that each
            // pointer is still good for the Release after RemoveFilter.
            if (!connected)
                unused.push_back(f);
            else
                Free(f);
        }
        Free(filters);
        for (IBaseFilter *u : unused) {
            graph_->RemoveFilter(u);
            u->Release();
        }
        return static_cast<int>(unused.size());
    }
    // Runs until EC_COMPLETE, 100 ms of the manual clock a step; the steps taken, or -1.
    int RunToCompletion(int maxSteps) {
        for (int step = 1; step <= maxSteps; ++step) {
            sc::AdvanceManualClock(100);
            LONG code;
            LONG_PTR p1, p2;
            // GetEvent is what makes the graph decode up to the new clock time, so it must be
            // called in every step even when no event is expected.
            while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
                events_->FreeEventParams(code, p1, p2);
                if (code == EC_COMPLETE)
                    return step;
            }
        }
        return -1;
    }
    // Every pointer here except windowless_ is an interface of the one graph and shares its count,
    // so the graph ends when the last of them is released.
    void ReleaseAll() {
        Free(seeking_);
        Free(audio_);
        Free(events_);
        Free(control_);
        Free(windowless_);
        Free(graph_);
    }

    static fs::path dir_;
    HWND window_ = nullptr;
    IGraphBuilder *graph_ = nullptr;
    IVMRWindowlessControl9 *windowless_ = nullptr;
    IMediaControl *control_ = nullptr;
    IMediaEventEx *events_ = nullptr;
    IBasicAudio *audio_ = nullptr;
    IMediaSeeking *seeking_ = nullptr;
};
fs::path GraphTest::dir_;

TEST_F(GraphTest, AMoviePresentsItsFramesIntoTheWindowAndCompletesOnTime) {
    ASSERT_EQ(Build(dir_ / "both.avi"), S_OK);
    LONG w = 0, h = 0;
    ASSERT_EQ(windowless_->GetNativeVideoSize(&w, &h, nullptr, nullptr), S_OK);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    // Covers the whole client area, so the picture is scaled straight into a frame of the window's
    // size.
    RECT all{0, 0, 200, 150};
    ASSERT_EQ(windowless_->SetVideoPosition(nullptr, &all), S_OK);
    // The counter is shared by the whole process, so only its growth is meaningful.
    unsigned before = sc::dshow::PresentedFrameCount();
    ASSERT_EQ(control_->Run(), S_OK);
    sc::AdvanceManualClock(500);
    LONG code;
    LONG_PTR p1, p2;
    EXPECT_EQ(events_->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "half-way: no event yet";
    sc::FrameImage frame;
    ASSERT_TRUE(sc::GetLastFrame(window_, frame));
    EXPECT_EQ(frame.width, 200);
    EXPECT_EQ(frame.height, 150);
    std::set<uint32_t> colours(frame.pixels.begin(), frame.pixels.end());
    EXPECT_GT(colours.size(), 20u) << "the test pattern, not one colour";
    EXPECT_GE(sc::dshow::PresentedFrameCount() - before, 1u);
    // From 0.5 s, five steps of 100 ms reach the end at 1.0 s; the bounds leave room for how the
    // container rounds the lengths.
    int steps = RunToCompletion(30);
    EXPECT_GE(steps, 4);
    EXPECT_LE(steps, 8) << "the one-second movie ends about 0.5 s after the half-way point";
    EXPECT_EQ(RunToCompletion(3), -1) << "completion is reported once";
}

// The picture lands at its destination, opaque, with the border colour around it, whether the
// destination lies inside the window or reaches past its edges; a repaint shows the same frame.
TEST_F(GraphTest, ThePictureSitsAtItsDestinationInsideTheBorder) {
    // The destinations reach the renderer's different drawing paths: filling the window, lying
    // inside it, reaching past the left and top, and reaching past the right and bottom. The last
    // is 160 by 120, of which 100 by 80 is visible.
    struct Case {
        RECT destination;
    } cases[] = {{{0, 0, 200, 150}}, {{20, 10, 120, 90}}, {{-30, -20, 150, 100}}, {{100, 70, 260, 190}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.destination.left << "," << c.destination.top);
        ASSERT_EQ(Build(dir_ / "both.avi"), S_OK);
        // Build has set a black border; a colour with three different bytes also shows up swapped
        // channels.
        ASSERT_EQ(windowless_->SetBorderColor(RGB(0x10, 0x20, 0x30)), S_OK);
        ASSERT_EQ(windowless_->SetVideoPosition(nullptr, &c.destination), S_OK);
        ASSERT_EQ(control_->Run(), S_OK);
        sc::AdvanceManualClock(200);
        LONG code;
        LONG_PTR p1, p2;
        events_->GetEvent(&code, &p1, &p2, 0); // the graph decodes up to the clock when asked
        sc::FrameImage frame;
        ASSERT_TRUE(sc::GetLastFrame(window_, frame));
        ASSERT_EQ(frame.width, 200);
        ASSERT_EQ(frame.height, 150);
        size_t inside = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                uint32_t p = frame.pixels[static_cast<size_t>(y) * frame.width + x];
                // Right and bottom are exclusive, as in any RECT: the case {20, 10, 120, 90}
                // covers x from 20 to 119 and y from 10 to 89.
                bool in = x >= c.destination.left && x < c.destination.right && y >= c.destination.top &&
                          y < c.destination.bottom;
                ASSERT_EQ(p >> 24, 0xFFu) << x << "," << y;
                if (!in) {
                    // RGB() puts red in the lowest byte, while a frame pixel has alpha highest and
                    // then red, green and blue. Red 0x10, green 0x20 and blue 0x30 thus read as
                    // 0xFF102030.
                    ASSERT_EQ(p, 0xFF102030u) << "border at " << x << "," << y;
                }
                inside += in;
            }
        std::set<uint32_t> colours(frame.pixels.begin(), frame.pixels.end());
        EXPECT_GT(colours.size(), 20u) << "the picture fills the destination";
        EXPECT_GT(inside, 0u);
        std::vector<uint32_t> shown = frame.pixels;
        // The repaint must add exactly one presented frame and leave the pixels as they were,
        // although the clock has not moved and nothing new is decoded.
        unsigned before = sc::dshow::PresentedFrameCount();
        ASSERT_EQ(windowless_->RepaintVideo(window_, nullptr), S_OK);
        EXPECT_EQ(sc::dshow::PresentedFrameCount(), before + 1);
        ASSERT_TRUE(sc::GetLastFrame(window_, frame));
        EXPECT_EQ(frame.pixels, shown);
        control_->Stop();
        ReleaseAll();
    }
}

TEST_F(GraphTest, SoundOnlyFilesRenderOnlyTheAudioAndReportNoVideo) {
    ASSERT_EQ(Build(dir_ / "sound.avi"), S_OK);
    // Starting at -1 shows that the size is set to zero even though the call fails.
    LONG w = -1, h = -1;
    EXPECT_EQ(windowless_->GetNativeVideoSize(&w, &h, nullptr, nullptr), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(audio_->put_Volume(-5000), S_OK);
    LONG v = 0;
    audio_->get_Volume(&v);
    EXPECT_EQ(v, -5000);
    IVideoFrameStep *step = nullptr;
    graph_->QueryInterface(IID_IVideoFrameStep, reinterpret_cast<void **>(&step));
    // Stepping needs a connected video renderer, and Build has removed the unconnected one.
    EXPECT_EQ(step->CanStep(0, nullptr), S_FALSE);
    Free(step);
    ASSERT_EQ(control_->Run(), S_OK);
    // Twenty steps are two seconds, ample for 0.6 s of sound. With no video stream, completion
    // depends on the sound alone.
    EXPECT_GT(RunToCompletion(20), 0);
    sc::FrameImage frame;
    EXPECT_FALSE(sc::GetLastFrame(window_, frame));
}

TEST_F(GraphTest, EachMovieContainerPlaysToTheEnd) {
    // The first clip has video only and the second has both streams, so completion is checked with
    // and without sound.
    for (const char *name : {"clip.mpg", "clip.asf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Build(dir_ / name), S_OK);
        RECT all{0, 0, 200, 150};
        windowless_->SetVideoPosition(nullptr, &all);
        control_->Run();
        EXPECT_GT(RunToCompletion(20), 0);
        ReleaseAll();
    }
}

TEST_F(GraphTest, RewindingAfterTheEndPlaysAgain) {
    ASSERT_EQ(Build(dir_ / "clip.mpg"), S_OK);
    control_->Run();
    ASSERT_GT(RunToCompletion(20), 0);
    // The graph is still in the running state after EC_COMPLETE, so the seek alone restarts
    // playback and no second Run is needed. It also has to clear the completed state, or the next
    // wait would return -1.
    LONGLONG zero = 0;
    ASSERT_EQ(
        seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    EXPECT_GT(RunToCompletion(20), 0);
    control_->Stop();
    // An impossible value, so that the check fails if GetState does not write its result.
    OAFilterState state = -1;
    control_->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(GraphTest, FilesThatCannotBeRenderedAreRefused) {
    std::ofstream(dir_ / "junk.avi") << "not a movie at all";
    IFilterGraph2 *graph2 = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph2,
                               reinterpret_cast<void **>(&graph2)),
              S_OK);
    IBaseFilter *source = nullptr;
    EXPECT_EQ(graph2->AddSourceFilter((dir_ / "junk.avi").wstring().c_str(), L"SOURCE", &source),
              VFW_E_CANNOT_RENDER);
    // Getting VFW_E_CANNOT_RENDER again, not VFW_E_WRONG_STATE, shows that the first failed source
    // was not kept in the graph.
    EXPECT_EQ(graph2->AddSourceFilter((dir_ / "missing.avi").wstring().c_str(), L"SOURCE", &source),
              VFW_E_CANNOT_RENDER);
    EXPECT_EQ(source, nullptr);
    IMediaControl *control = nullptr;
    graph2->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control));
    // Without a source there is nothing to run.
    EXPECT_EQ(control->Run(), VFW_E_WRONG_STATE);
    Free(control);
    Free(graph2);
}

} // namespace

// A sound stream whose frames change their channels or rate part-way (MPEG audio frames may):
// every frame is converted from its own layout, so the stream plays to its end.
TEST_F(GraphTest, SoundWhoseFramesChangeTheirLayoutPlaysToTheEnd) {
    // Makes 0.4 s of tone as a bare MP2 stream with the given channels and rate; true when ffmpeg
    // succeeds.
    auto part = [](const fs::path &file, int channels, int rate) {
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
            ":duration=0.4 -ac " + std::to_string(channels) + " -c:a mp2 '" + file.string() + "'";
        return std::system(command.c_str()) == 0;
    };
    struct Case {
        const char *name;
        // The layout before and after the join. The cases lose a channel, gain one, and double the
        // rate from 22050 to 44100 Hz, which the graph converts back to the rate it started with.
        int firstChannels, firstRate, secondChannels, secondRate;
    } cases[] = {{"stereo-mono.mp2", 2, 22050, 1, 22050},
                 {"mono-stereo.mp2", 1, 22050, 2, 22050},
                 {"rate.mp2", 2, 22050, 2, 44100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path first = dir_ / "first.mp2", second = dir_ / "second.mp2", joined = dir_ / c.name;
        ASSERT_TRUE(part(first, c.firstChannels, c.firstRate));
        ASSERT_TRUE(part(second, c.secondChannels, c.secondRate));
        {
            // MPEG audio is a run of frames that each carry their own header, so two files put end
            // to end form one playable stream. The enclosing block closes the file, and so writes
            // it out, before Build opens it.
            std::ofstream out(joined, std::ios::binary);
            out << std::ifstream(first, std::ios::binary).rdbuf()
                << std::ifstream(second, std::ios::binary).rdbuf();
        }
        ASSERT_EQ(Build(joined), S_OK);
        ASSERT_EQ(control_->Run(), S_OK);
        // The joined sound lasts about 0.8 s. If the change of layout were to stall decoding, no
        // completion would come within these three seconds.
        EXPECT_GT(RunToCompletion(30), 0);
        control_->Stop();
        ReleaseAll();
    }
}

// Media time 0 is a file's first timestamp: an MPEG program stream (which starts at about half a
// second) and a transport stream that starts 100 s into its clock show their first frame at once
// and end after their own one-second length, and a seek is to the time within the movie.
TEST_F(GraphTest, MoviesWhoseTimestampsStartLatePlayFromTheirFirstFrame) {
    struct Case {
        const char *name, *options;
    } cases[] = {{"late.mpg", "-c:v mpeg1video -b:v 400k"},
                 {"late.ts", "-c:v mpeg2video -b:v 400k -output_ts_offset 100"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / c.name;
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 " +
            std::string(c.options) + " '" + file.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_EQ(Build(file), S_OK);
        RECT all{0, 0, 200, 150};
        windowless_->SetVideoPosition(nullptr, &all);
        const unsigned before = sc::dshow::PresentedFrameCount();
        ASSERT_EQ(control_->Run(), S_OK);
        // If the file's start time were not taken off, the first frame of late.ts would fall due
        // only after some 100 s, and nothing would be shown here.
        sc::AdvanceManualClock(100);
        LONG code;
        LONG_PTR p1, p2;
        EXPECT_EQ(events_->GetEvent(&code, &p1, &p2, 0), E_ABORT);
        EXPECT_GE(sc::dshow::PresentedFrameCount() - before, 1u) << "a frame within the first 0.1 s";
        const int steps = RunToCompletion(30);
        // From 0.1 s to the end at 1.0 s is nine steps, with some room on both sides.
        EXPECT_GE(steps, 8);
        EXPECT_LE(steps, 11) << "the one-second movie ends about 0.9 s later";
        // A seek to 0.5 s lands half-way through the movie: about half a second is left.
        LONGLONG half = 5000000;
        // 5000000 units of 100 ns are 0.5 s of media time, whatever the file's own timestamps say.
        // The seek follows a completed run, so it also restarts playback.
        ASSERT_EQ(
            seeking_->SetPositions(&half, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
        // Half a second is about five steps. A seek that ignored the start time would land
        // elsewhere and miss these bounds.
        const int rest = RunToCompletion(30);
        EXPECT_GE(rest, 3);
        EXPECT_LE(rest, 7);
        control_->Stop();
        ReleaseAll();
    }
}
