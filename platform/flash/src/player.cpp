/*
 * Plays one movie file in an ActiveX control's window through a DirectShow graph and makes the
 * control creatable by class id. RegisterClasses installs GetClassObject, whose static factory
 * makes a FlashPlayer for each CreateInstance call. LoadMovie drops the old movie, then Start has
 * Build assemble the graph, fits the picture, runs the graph and starts a timer. From then on Poll
 * drains the graph's events on each tick and restarts the movie at its end. The interface pointers
 * are the shared state: control_ set means a movie is loaded, and Unload is the one way back to
 * empty.
 */
#include "flash/flash.h"

#include "base/path.h"
#include "base/strings.h"
#include "com/interfaces.h"
#include "com/olecontrol.h"
#include "dshow/dshow.h"

namespace {

// {D27CDB6D-AE6D-11CF-96B8-444553540000}: the Flash control's event interface (it fires nothing here).
constexpr IID DIID_ShockwaveFlashEvents = {
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

constexpr UINT_PTR kPollTimer = 1;
// Playback advances on these ticks, so a 40 ms period gives at most about 25 polls a second.
constexpr UINT kPollMs = 40;

using sc::com::Query;
using sc::com::SafeRelease;

// Plays one movie in its window: a filter graph from the file's source to the windowless video
// renderer clipped to the control window and to the sound renderer. The graph decodes when it is
// polled, which the control's timer does; at the end the movie starts again, as Flash movies loop.
class FlashPlayer final : public COleControl {
public:
    FlashPlayer() {
        // VTS_I4 VTS_BSTR has no comma on purpose: adjacent string literals join into one
        // parameter list, in the order of LoadMovie's arguments and the names below.
        DispMethod(DISPID_FLASH_LOADMOVIE, L"LoadMovie", &FlashPlayer::LoadMovie, VTS_I4 VTS_BSTR,
                   {L"layer", L"url"});
        DispPropertyGet(DISPID_READYSTATE, L"ReadyState", &FlashPlayer::GetReadyState);
    }

    const CLSID &GetClassID() const override { return CLSID_ShockwaveFlash; }
    const IID &GetEventIID() const override { return DIID_ShockwaveFlashEvents; }

    // Level 0 is the movie of the window; other levels (movies laid over it) are not offered.
    void LoadMovie(int layer, LPCTSTR url) {
        if (layer != 0)
            return;
        // Comes before the checks, so an empty url or a control without a window still stops the
        // current movie. A url given before the window exists is not kept for later.
        Unload();
        if (!m_hWnd || !url || !*url)
            return;
        Start(sc::Utf8ToWide(sc::ResolvePath(url)));
        // Polls at once instead of waiting for the first timer tick.
        Poll();
    }

    // Build queries control_ only after the picture check, and a failed Start unloads, so a
    // refused file reads as uninitialised.
    long GetReadyState() { return control_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED; }

protected:
    ~FlashPlayer() override { Unload(); }

    void OnTimer(UINT_PTR id) override {
        if (id == kPollTimer)
            Poll();
        else
            COleControl::OnTimer(id);
    }
    void OnSize(UINT type, int cx, int cy) override {
        COleControl::OnSize(type, cx, cy);
        FitVideo();
    }
    void OnDestroy() override {
        // Must precede the base call: Unload needs the window handle to kill the timer.
        Unload();
        COleControl::OnDestroy();
    }

private:
    void Start(const std::wstring &file) {
        if (FAILED(Build(file))) {
            // Build may fail halfway with some members already set; Unload clears whatever it got.
            Unload();
            return;
        }
        file_ = file;
        // Needs the video size that Build stored, and comes before Run so that the first frame
        // already lands in the right rectangle.
        FitVideo();
        if (FAILED(control_->Run())) {
            Unload();
            return;
        }
        SetTimer(kPollTimer, kPollMs, nullptr);
    }

    // Each step runs only if the previous ones succeeded, and hr carries the first failure to the
    // common release at the end. Members acquired before a failure stay set; the caller must call
    // Unload.
    HRESULT Build(const std::wstring &file) {
        sc::dshow::RegisterClasses();
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph2,
                                      reinterpret_cast<void **>(&graph_));
        if (FAILED(hr))
            return hr;
        IBaseFilter *vmr = nullptr, *sound = nullptr, *source = nullptr;
        IVMRFilterConfig9 *config = nullptr;
        hr = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void **>(&vmr));
        if (SUCCEEDED(hr))
            hr = graph_->AddFilter(vmr, L"Video Renderer");
        if (SUCCEEDED(hr))
            hr = Query(vmr, IID_IVMRFilterConfig9, &config);
        // The mode has to be set before the renderer is connected, and the renderer offers its
        // windowless interface only in this mode.
        if (SUCCEEDED(hr))
            hr = config->SetRenderingMode(VMR9Mode_Windowless);
        if (SUCCEEDED(hr))
            hr = Query(vmr, IID_IVMRWindowlessControl9, &windowless_);
        if (SUCCEEDED(hr))
            hr = windowless_->SetVideoClippingWindow(m_hWnd);
        if (SUCCEEDED(hr))
            hr = windowless_->SetBorderColor(0);
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void **>(&sound));
        if (SUCCEEDED(hr))
            hr = graph_->AddFilter(sound, L"Audio Renderer");
        if (SUCCEEDED(hr))
            hr = graph_->AddSourceFilter(file.c_str(), L"Source", &source);
        if (SUCCEEDED(hr)) {
            IEnumPins *pins = nullptr;
            if (SUCCEEDED(source->EnumPins(&pins))) {
                IPin *pin = nullptr;
                while (pins->Next(1, &pin, nullptr) == S_OK) {
                    PIN_DIRECTION direction;
                    // The result is ignored, so a stream that cannot be rendered does not fail the
                    // load by itself; the size check below decides. The flag restricts rendering
                    // to the two renderers added above, which therefore have to be in the graph
                    // first.
                    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
                        graph_->RenderEx(pin, AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr);
                    pin->Release();
                }
                pins->Release();
            }
            // The movie plays in the window: a file without a picture does not load.
            LONG width = 0, height = 0;
            if (FAILED(windowless_->GetNativeVideoSize(&width, &height, nullptr, nullptr)) || width <= 0 ||
                height <= 0)
                hr = VFW_E_CANNOT_RENDER;
            else
                videoWidth_ = width, videoHeight_ = height;
        }
        if (SUCCEEDED(hr))
            hr = Query(graph_, IID_IMediaControl, &control_);
        if (SUCCEEDED(hr))
            hr = Query(graph_, IID_IMediaEventEx, &events_);
        if (SUCCEEDED(hr))
            hr = Query(graph_, IID_IMediaSeeking, &seeking_);
        // Only the local references go; the graph holds its own on the filters added to it. After
        // an early failure some of these are still null.
        SafeRelease(source);
        SafeRelease(sound);
        SafeRelease(config);
        SafeRelease(vmr);
        return hr;
    }

    // The picture fills the window as far as its proportions allow, centred.
    void FitVideo() {
        if (!windowless_ || !m_hWnd || videoWidth_ <= 0 || videoHeight_ <= 0)
            return;
        RECT client{};
        GetClientRect(&client);
        const long cw = RectWidth(client), ch = RectHeight(client);
        if (cw <= 0 || ch <= 0)
            return;
        // Tries the full width first, then the full height if that is too tall. A 160 by 120 movie
        // in a 320 by 200 window gives h = 240, over 200, so h = 200 and w = 200 * 160 / 120 =
        // 266, with left = 27.
        long w = cw, h = cw * videoHeight_ / videoWidth_;
        if (h > ch)
            h = ch, w = ch * videoWidth_ / videoHeight_;
        const LONG left = static_cast<LONG>((cw - w) / 2), top = static_cast<LONG>((ch - h) / 2);
        RECT destination{left, top, left + static_cast<LONG>(w), top + static_cast<LONG>(h)};
        windowless_->SetVideoPosition(nullptr, &destination);
    }

    // Decodes up to now (presenting the due frame); at the end the movie starts over.
    void Poll() {
        if (!events_)
            return;
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        bool ended = false;
        // A zero timeout keeps this from blocking the window's thread. The queue is emptied before
        // any restart, and each event's parameters are freed.
        while (events_ && events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            events_->FreeEventParams(code, p1, p2);
            ended = ended || code == EC_COMPLETE;
        }
        if (!ended || !control_)
            return;
        // From the start again: by seeking, or where the file cannot seek (SWF has no index) by
        // opening it anew.
        LONGLONG start = 0;
        if (seeking_ &&
            SUCCEEDED(seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)))
            control_->Run();
        else {
            // A copy is needed because Unload clears file_. If the reopening fails, the control
            // ends up uninitialised.
            const std::wstring file = file_;
            Unload();
            Start(file);
        }
    }

    void Unload() {
        if (m_hWnd)
            KillTimer(kPollTimer);
        // Stops the graph before its interfaces are released. With nothing loaded the whole
        // function has no effect, so repeated calls are fine.
        if (control_)
            control_->Stop();
        SafeRelease(seeking_);
        SafeRelease(events_);
        SafeRelease(control_);
        SafeRelease(windowless_);
        SafeRelease(graph_);
        videoWidth_ = videoHeight_ = 0;
        file_.clear();
    }

    IFilterGraph2 *graph_ = nullptr;
    IVMRWindowlessControl9 *windowless_ = nullptr;
    IMediaControl *control_ = nullptr;
    IMediaEventEx *events_ = nullptr;
    IMediaSeeking *seeking_ = nullptr;
    long videoWidth_ = 0, videoHeight_ = 0;
    std::wstring file_;
};

class PlayerFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        *object = riid == IID_IUnknown || riid == IID_IClassFactory ? static_cast<IClassFactory *>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; } // a static object
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The Release below gives up the creator's reference: after a successful QueryInterface
        // the caller's reference keeps the control alive, after a failed one the control is
        // destroyed.
        auto *player = new FlashPlayer;
        HRESULT hr = player->QueryInterface(riid, object);
        player->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void **object) {
    static PlayerFactory factory;
    if (clsid != CLSID_ShockwaveFlash)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, object);
}

} // namespace

namespace sc::flash {

void RegisterClasses() {
    sc::dshow::RegisterClasses();
    sc::com::RegisterBuiltinClass(CLSID_ShockwaveFlash, &GetClassObject);
}

} // namespace sc::flash
