// Plays arbitrary bytes as a movie file through the media graph a windowless movie player builds
// (the video renderer into a window, the sound renderer on the audio layer): the file is opened,
// its streams rendered, and it runs for up to four seconds of a manual clock. A file that cannot
// be played is refused; none may crash the graph or leave it unable to stop.
#include "base/clock.h"
#include "base/frame.h"
#include "com/com.h"
#include "dshow/dshow.h"
#include "win/window.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Writes each input to a temporary file and has a freshly built filter graph play it into one
// window that all runs share. LLVMFuzzerInitialize must come first, since it sets the manual
// clock, registers the classes and makes the window and file name. A run then advances the clock
// step by step while draining events, stops the graph, and gives its interfaces back through Free,
// which accepts null and clears the pointer.
template <class T> void Free(T *&p) {
    if (p)
        p->Release();
    p = nullptr;
}

HWND window = nullptr;
std::string file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    sc::SetManualClock(true);
    sc::dshow::RegisterClasses();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"MovieFuzzWindow";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"MovieFuzzWindow", L"", WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                             nullptr);
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    file = "/tmp/sc-movie-fuzz-" + std::to_string(::getpid()) + ".mpg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (FILE *out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        return 0;
    }
    IGraphBuilder *graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void **>(&graph))))
        return 0;
    IBaseFilter *vmr = nullptr, *sound = nullptr;
    CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void **>(&vmr));
    CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void **>(&sound));
    IVMRFilterConfig9 *config = nullptr;
    IVMRWindowlessControl9 *windowless = nullptr;
    if (vmr && SUCCEEDED(vmr->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void **>(&config)))) {
        // The mode has to be chosen before the renderer is connected, and the windowless control
        // requested next depends on it.
        config->SetRenderingMode(VMR9Mode_Windowless);
        Free(config);
    }
    if (vmr &&
        SUCCEEDED(vmr->QueryInterface(IID_IVMRWindowlessControl9, reinterpret_cast<void **>(&windowless)))) {
        windowless->SetVideoClippingWindow(window);
        RECT all{0, 0, 64, 48};
        windowless->SetVideoPosition(nullptr, &all);
    }
    // Both renderers go in before RenderFile, because the graph tries filters it already holds
    // before it looks for others.
    graph->AddFilter(vmr, L"Video Mixing Renderer 9");
    graph->AddFilter(sound, L"Audio Renderer");
    // Widening byte by byte is enough here, as the path is plain ASCII.
    const std::wstring wide(file.begin(), file.end());
    if (SUCCEEDED(graph->RenderFile(wide.c_str(), nullptr))) {
        IMediaControl *control = nullptr;
        IMediaEventEx *events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control));
        graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&events));
        if (control && events && SUCCEEDED(control->Run())) {
            bool complete = false;
            // Forty steps of 100 ms make the four seconds, and completion ends the loop early.
            for (int step = 0; step < 40 && !complete; ++step) {
                sc::AdvanceManualClock(100);
                LONG code;
                LONG_PTR p1, p2;
                // A timeout of 0 returns at once when the queue is empty. Each event fetched needs
                // its FreeEventParams call, and the |= keeps an earlier completion from being lost
                // to later events.
                while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
                    events->FreeEventParams(code, p1, p2);
                    complete |= code == EC_COMPLETE;
                }
                // Asks for one repaint in the middle of playback, on the third step, unless the
                // movie completed before that.
                if (windowless && step == 2)
                    windowless->RepaintVideo(window, nullptr);
            }
            control->Stop();
        }
        Free(events);
        Free(control);
    }
    Free(windowless);
    Free(vmr);
    Free(sound);
    Free(graph);
    sc::ForgetFrames(window);
    std::remove(file.c_str());
    return 0;
}
