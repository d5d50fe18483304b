/*
 * Plays a movie file through a DirectShow filter graph whose interfaces are all held in one
 * MoviePlayer. OpenMovie resets the state and has BuildMovieGraph create the graph, add the video
 * renderer, render the file, query the control interfaces and run. PumpMovieEvents must then be
 * called repeatedly, since the end of the stream is noticed only there. Reaching the end keeps the
 * graph, while StopMovie releases it, so playing after that needs a new OpenMovie.
 */
#include "space/MoviePlayer.h"

#include "com/com.h"
#include "com/interfaces.h"
#include "dshow/dshow.h"
#include "win/window.h"

namespace {

using sc::com::Query;
using sc::com::SafeRelease;

// The windowless video renderer, clipped to the render window.
HRESULT AddVideoRenderer(MoviePlayer *player) {
    IBaseFilter *vmr = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void **>(&vmr));
    if (FAILED(hr))
        return hr;
    hr = player->Graph->AddFilter(vmr, L"Video Mixing Renderer 9");
    IVMRFilterConfig9 *config = nullptr;
    if (SUCCEEDED(hr))
        hr = Query(vmr, IID_IVMRFilterConfig9, &config);
    // Windowless mode has to be set before the renderer is connected and before its windowless
    // control is asked for, because the renderer offers that interface only in this mode.
    if (SUCCEEDED(hr))
        hr = config->SetRenderingMode(VMR9Mode_Windowless);
    if (SUCCEEDED(hr))
        hr = Query(vmr, IID_IVMRWindowlessControl9, &player->Windowless);
    if (SUCCEEDED(hr))
        hr = player->Windowless->SetVideoClippingWindow(player->Window);
    if (SUCCEEDED(hr))
        hr = player->Windowless->SetBorderColor(0);
    SafeRelease(config);
    // The graph holds its own reference to the filter, and Windowless keeps another until
    // ReleaseMovie, so the local one can go.
    SafeRelease(vmr);
    return hr;
}

// Removes every filter of the graph that has no connected pin.
void RemoveUnconnectedFilters(IGraphBuilder *graph) {
    IEnumFilters *filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters)))
        return;
    IBaseFilter *filter = nullptr;
    IBaseFilter *unused[16];
    int count = 0;
    // The count is tested before Next, so no filter is fetched that the array has no room for. At
    // most 16 filters are removed in one call.
    while (count < 16 && filters->Next(1, &filter, nullptr) == S_OK) {
        bool connected = false;
        IEnumPins *pins = nullptr;
        if (SUCCEEDED(filter->EnumPins(&pins))) {
            IPin *pin = nullptr;
            while (!connected && pins->Next(1, &pin, nullptr) == S_OK) {
                IPin *other = nullptr;
                if (pin->ConnectedTo(&other) == S_OK) {
                    connected = true;
                    other->Release();
                }
                pin->Release();
            }
            pins->Release();
        }
        if (connected)
            filter->Release();
        else
            unused[count++] = filter;
    }
    filters->Release();
    for (int i = 0; i < count; ++i) {
        graph->RemoveFilter(unused[i]);
        unused[i]->Release();
    }
}

// Source filter, sound renderer, and every output pin rendered to the renderers already there.
HRESULT RenderMovieFile(MoviePlayer *player, const wchar_t *file) {
    IFilterGraph2 *graph2 = nullptr;
    HRESULT hr = Query(player->Graph, IID_IFilterGraph2, &graph2);
    if (FAILED(hr))
        return hr;
    IBaseFilter *source = nullptr;
    hr = graph2->AddSourceFilter(file, L"SOURCE", &source);
    IBaseFilter *sound = nullptr;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void **>(&sound));
    if (SUCCEEDED(hr))
        hr = player->Graph->AddFilter(sound, L"Audio Renderer");
    // Both renderers must be in the graph by now, as the flag passed to RenderEx forbids adding
    // new ones.
    if (SUCCEEDED(hr)) {
        IEnumPins *pins = nullptr;
        bool rendered = false;
        if (SUCCEEDED(source->EnumPins(&pins))) {
            IPin *pin = nullptr;
            // One rendered pin is enough for success: a file whose sound cannot be decoded still
            // plays its picture. Failures of single pins are not reported.
            while (pins->Next(1, &pin, nullptr) == S_OK) {
                PIN_DIRECTION direction;
                if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
                    SUCCEEDED(graph2->RenderEx(pin, AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr)))
                    rendered = true;
                pin->Release();
            }
            pins->Release();
        }
        // A renderer that got no stream is taken out again, such as the video renderer for a file
        // with sound only.
        RemoveUnconnectedFilters(player->Graph);
        hr = rendered ? S_OK : VFW_E_CANNOT_RENDER;
    }
    SafeRelease(sound);
    SafeRelease(source);
    SafeRelease(graph2);
    return hr;
}

} // namespace

// Returns at the first failure and leaves what was already stored in the player for the caller to
// release, as OpenMovie does.
HRESULT BuildMovieGraph(MoviePlayer *player, const wchar_t *file, HWND window) {
    if (!player || !file || !window)
        return E_POINTER;
    sc::dshow::RegisterClasses();
    player->Window = window;
    UpdateWindow(window);
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void **>(&player->Graph));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = AddVideoRenderer(player)))
        return hr;
    if (FAILED(hr = RenderMovieFile(player, file)))
        return hr;
    // MediaControl is obtained before MediaEvents, so a player with MediaEvents also has
    // MediaControl. PumpMovieEvents relies on this order when it calls MediaControl without a
    // test.
    if (FAILED(hr = Query(player->Graph, IID_IMediaControl, &player->MediaControl)) ||
        FAILED(hr = Query(player->Graph, IID_IMediaEventEx, &player->MediaEvents)) ||
        FAILED(hr = Query(player->Graph, IID_IMediaSeeking, &player->Seeking)) ||
        FAILED(hr = Query(player->Graph, IID_IMediaPosition, &player->Position)) ||
        FAILED(hr = Query(player->Graph, IID_IBasicAudio, &player->Audio)))
        return hr;

    LONG width = 0, height = 0;
    player->AudioOnly = true;
    // The native size decides whether there is a picture: 640 by 480 clears AudioOnly, while a
    // failed call or a zero side leaves it set.
    if (player->Windowless &&
        SUCCEEDED(player->Windowless->GetNativeVideoSize(&width, &height, nullptr, nullptr)) && width > 0 &&
        height > 0)
        player->AudioOnly = false;
    if (!player->AudioOnly) {
        GetClientRect(window, &player->VideoRect);
        // The null source means the whole frame, drawn into the client area as it is at this
        // moment.
        if (FAILED(hr = player->Windowless->SetVideoPosition(nullptr, &player->VideoRect)))
            return hr;
        // The stepping interface is kept only if the graph answers S_OK to stepping; otherwise
        // FrameStep is released at once.
        if (SUCCEEDED(Query(player->Graph, IID_IVideoFrameStep, &player->FrameStep)) &&
            player->FrameStep->CanStep(0, nullptr) != S_OK)
            SafeRelease(player->FrameStep);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(window);

    player->Rate = 1.0;
    hr = player->MediaControl->Run();
    if (SUCCEEDED(hr)) {
        player->State = 2;
        SetFocus(window);
    }
    return hr;
}

void OpenMovie(HWND window, const wchar_t *file, MoviePlayer *player) {
    if (!player)
        return;
    player->State = 0;
    player->Volume = 0;
    // Null arguments also end here through E_POINTER. MediaControl is tested because the build may
    // fail before it is queried.
    if (FAILED(BuildMovieGraph(player, file, window))) {
        if (player->MediaControl)
            player->MediaControl->Stop();
        ReleaseMovie(player);
        player->State = 3;
    }
}

void PumpMovieEvents(MoviePlayer *player) {
    if (!player || !player->MediaEvents)
        return;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // With a timeout of 0 GetEvent does not wait: it fails once the queue is empty, which ends the
    // loop.
    while (player->MediaEvents && SUCCEEDED(player->MediaEvents->GetEvent(&code, &p1, &p2, 0))) {
        // Each event fetched must have its parameters freed, whatever its code. The code itself is
        // a plain number and stays usable afterwards.
        player->MediaEvents->FreeEventParams(code, p1, p2);
        if (code != EC_COMPLETE)
            continue;
        LONGLONG start = 0;
        // Position 0 is set as an absolute start with the stop position untouched. If seeking is
        // missing or refused, the graph is stopped and run instead; both paths end in the Stop
        // below.
        if (!player->Seeking || FAILED(player->Seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning,
                                                                     nullptr, AM_SEEKING_NoPositioning))) {
            player->MediaControl->Stop();
            player->MediaControl->Run();
        }
        player->MediaControl->Stop();
        player->State = 0;
    }
}

void StopMovie(MoviePlayer *player) {
    if (!player)
        return;
    if (player->MediaControl)
        player->MediaControl->Stop();
    ReleaseMovie(player);
    player->State = 3;
}

// Leaves State alone, so the callers set 3 themselves. The interfaces belong to the graph and are
// given up before the graph's own reference. Pointers a partly built player never got are still
// null here.
void ReleaseMovie(MoviePlayer *player) {
    if (!player)
        return;
    SafeRelease(player->MediaEvents);
    SafeRelease(player->Seeking);
    SafeRelease(player->Position);
    SafeRelease(player->MediaControl);
    SafeRelease(player->Audio);
    SafeRelease(player->Windowless);
    SafeRelease(player->FrameStep);
    SafeRelease(player->Graph);
}

void SetMovieVolume(MoviePlayer *player, long volume) {
    if (!player)
        return;
    // The value is remembered even when there is no audio interface. DirectShow takes 0 as full
    // volume and negative values as attenuation, so -600 is 6 decibels quieter.
    player->Volume = static_cast<int32_t>(volume);
    if (player->Audio)
        player->Audio->put_Volume(volume);
}
