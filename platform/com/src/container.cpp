/*
 * Hosts a control in a window of its own and drives it from code. Create makes the site window,
 * the object and its in-place window, then connects a sink through which events reach the site's
 * handler; Destroy undoes this in an order that keeps late events away from the site. Frames
 * arrive through one process-wide hook and are routed to the site whose control owns the window.
 * The input methods post to the control and then pump the message queue before returning.
 */
#include "com/container.h"

#include "base/refcounted.h"
#include "com/olecontrol.h"
#include "win/host.h"
#include "win/ime.h"

#include <algorithm>
#include <vector>

namespace sc::com {

// Receives the control's events and hands them to the site's handler.
class ControlSite::Sink final : public RefCountedUnknown<IDispatch> {
public:
    // The pointer is not owning. The control may hold the sink longer than the site exists, so the
    // site must call Detach before it lets go.
    explicit Sink(ControlSite *site) : site_(site) {}
    HRESULT GetTypeInfoCount(UINT *count) override {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   UINT *) override {
        if (site_ && site_->events_) {
            // Running a copy also means that a handler which destroys the site does not destroy
            // the function being executed; nothing of the site is read after the call.
            EventHandler handler = site_->events_; // the handler may replace itself
            handler(id, params);
        }
        return S_OK;
    }
    void Detach() { site_ = nullptr; }
    // Must be set before Advise, because a connection point may ask the sink for its event
    // interface while connecting.
    void SetEventInterface(const IID &iid) { events_ = iid; }

private:
    ~Sink() override = default;
    // Answers IDispatch and the control's event interface besides IUnknown.
    bool Matches(REFIID riid) override { return riid == IID_IDispatch || riid == events_; }
    ControlSite *site_;
    IID events_ = IID_IDispatch;
};

namespace {
// Every living site, whether or not it has a control; built on first use.
std::vector<ControlSite *> &Sites() {
    static std::vector<ControlSite *> sites;
    return sites;
}

const wchar_t *SiteClass() {
    // The static initializer registers the window class once, however many sites are created.
    static bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"ScControlSite";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return L"ScControlSite";
}
} // namespace

ControlSite::ControlSite() {
    // The first site installs the frame hook and the last one to go removes it.
    if (Sites().empty())
        sc::SetFrameSink(&ControlSite::DispatchFrame);
    Sites().push_back(this);
}

ControlSite::~ControlSite() {
    Destroy();
    auto &sites = Sites();
    sites.erase(std::remove(sites.begin(), sites.end(), this), sites.end());
    if (sites.empty())
        sc::SetFrameSink(nullptr);
}

void ControlSite::DispatchFrame(void *window, const sc::FrameImage &frame) {
    HWND h = static_cast<HWND>(window);
    // A copy is walked because a frame handler may create a site, which would invalidate iteration
    // over the shared list.
    std::vector<ControlSite *> sites = Sites();
    for (ControlSite *s : sites)
        if (s->control_ && (h == s->control_ || IsChild(s->control_, h)))
            s->OnFrame(h, frame);
}

void ControlSite::OnFrame(HWND window, const sc::FrameImage &frame) {
    // Stored before the handler runs, so GetLastFrame called from inside it returns this frame. As
    // child windows report here too, the last frame may be of a part of the control.
    last_ = frame;
    hasFrame_ = true;
    if (frames_)
        frames_(window, frame);
}

HRESULT ControlSite::DoVerb(LONG verb) {
    if (!object_)
        return E_UNEXPECTED;
    IScOleEmbedding *embedding = nullptr;
    HRESULT hr = object_->QueryInterface(IID_IScOleEmbedding, reinterpret_cast<void **>(&embedding));
    if (FAILED(hr))
        return hr;
    hr = embedding->DoVerb(verb, site_);
    embedding->Release();
    return hr;
}

bool ControlSite::GetLastFrame(sc::FrameImage &out) const {
    if (!hasFrame_)
        return false;
    out = last_;
    return true;
}

HRESULT ControlSite::Create(const wchar_t *name, HWND parent, const RECT &rect, UINT id) {
    // A site holds one control at a time; Destroy must come before another Create.
    if (object_)
        return E_UNEXPECTED;
    // Without a parent the site becomes a top-level window.
    DWORD style = parent ? WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN : WS_VISIBLE | WS_CLIPCHILDREN;
    site_ =
        CreateWindowExW(0, SiteClass(), L"", style, rect.left, rect.top, RectWidth(rect), RectHeight(rect),
                        parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    if (!site_)
        return E_FAIL;
    HRESULT hr = CreateInstance(name, IID_IUnknown, reinterpret_cast<void **>(&object_));
    if (FAILED(hr)) {
        // Destroy checks each member for null, so it also cleans up a half-finished Create.
        Destroy();
        return hr;
    }
    IScOleEmbedding *embedding = nullptr;
    hr = object_->QueryInterface(IID_IScOleEmbedding, reinterpret_cast<void **>(&embedding));
    if (SUCCEEDED(hr)) {
        // The control fills the site, so its rectangle starts at 0,0 in the site's own
        // coordinates.
        RECT inner{0, 0, RectWidth(rect), RectHeight(rect)};
        hr = embedding->CreateInPlace(site_, &inner, &control_);
        embedding->Release();
    }
    if (SUCCEEDED(hr))
        hr = object_->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch_));
    if (FAILED(hr)) {
        Destroy();
        return hr;
    }
    // Events are optional: a control without connection points is still created successfully.
    // Connecting comes last, so events fired during in-place creation do not reach the handler.
    IConnectionPointContainer *container = nullptr;
    if (SUCCEEDED(
            object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)))) {
        if (SUCCEEDED(container->FindConnectionPoint(IID_IDispatch, &point_))) {
            // The point is found under the general IID_IDispatch and then asked for its actual
            // event interface, which the sink must answer to.
            IID events = IID_IDispatch;
            point_->GetConnectionInterface(&events);
            sink_ = new Sink(this);
            sink_->SetEventInterface(events);
            if (FAILED(point_->Advise(sink_, &cookie_)))
                cookie_ = 0;
        }
        container->Release();
    }
    return S_OK;
}

// The order matters. Events are cut off first, so closing the control cannot call the handler; the
// object is closed while its references and the site window still exist; the references go next
// and the window last. Members are cleared on the way, which makes a second call harmless.
void ControlSite::Destroy() {
    if (point_) {
        if (cookie_)
            point_->Unadvise(cookie_);
        point_->Release();
        point_ = nullptr;
        cookie_ = 0;
    }
    if (sink_) {
        // The control may still hold a reference to the sink, so releasing it here need not delete
        // it; a detached sink ignores further events.
        sink_->Detach();
        sink_->Release();
        sink_ = nullptr;
    }
    if (object_) {
        IScOleEmbedding *embedding = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IScOleEmbedding, reinterpret_cast<void **>(&embedding)))) {
            embedding->Close();
            embedding->Release();
        }
    }
    if (dispatch_) {
        dispatch_->Release();
        dispatch_ = nullptr;
    }
    if (object_) {
        object_->Release();
        object_ = nullptr;
    }
    control_ = nullptr;
    if (site_) {
        DestroyWindow(site_);
        site_ = nullptr;
    }
    hasFrame_ = false;
}

HRESULT ControlSite::Invoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, UINT *argError) {
    if (!dispatch_)
        return E_UNEXPECTED;
    IDispatch *d = dispatch_;
    d->AddRef(); // a handler run inside the call may destroy the site's control
    // No EXCEPINFO is passed, so a failure is known only by its HRESULT and argError.
    HRESULT hr = d->Invoke(id, IID_NULL, 0, flags, params, result, nullptr, argError);
    d->Release();
    return hr;
}

// Pumps even when there is no control, as Move does too.
void ControlSite::Show(bool show) {
    if (control_)
        ShowWindow(control_, show ? SW_SHOW : SW_HIDE);
    sc::win::PumpMessages();
}

// The site takes the position and the control only the size: for 10,20,210,120 the site goes to
// 10,20, the control stays at 0,0 inside it, and both become 200 by 100.
void ControlSite::Move(const RECT &rect) {
    if (site_)
        MoveWindow(site_, rect.left, rect.top, RectWidth(rect), RectHeight(rect), TRUE);
    if (control_)
        MoveWindow(control_, 0, 0, RectWidth(rect), RectHeight(rect), TRUE);
    sc::win::PumpMessages();
}

void ControlSite::Key(bool down, UINT vk) {
    if (!control_)
        return;
    sc::win::PostKey(control_, down, vk);
    sc::win::PumpMessages();
}

void ControlSite::Char(wchar_t ch) {
    if (!control_)
        return;
    sc::win::PostChar(control_, ch);
    sc::win::PumpMessages();
}

// Plays a whole input-method session in one call: the text is shown as a composition, committed
// and the composition ended. The target is looked up once so that all four steps reach the same
// window.
void ControlSite::Compose(const std::wstring &text) {
    if (!control_)
        return;
    HWND target = sc::win::KeyboardTarget(control_);
    sc::win::StartComposition(target);
    sc::win::UpdateComposition(target, text, static_cast<int>(text.size()), {});
    sc::win::CommitComposition(target, text);
    sc::win::EndComposition(target);
    sc::win::PumpMessages();
}

// An empty list closes the candidate window instead of showing one with no entries.
void ControlSite::Candidates(const std::vector<std::wstring> &candidates, int selection, int pageSize) {
    if (!control_)
        return;
    HWND target = sc::win::KeyboardTarget(control_);
    if (candidates.empty())
        sc::win::CloseCandidates(target);
    else
        sc::win::ShowCandidates(target, candidates, selection, pageSize);
    sc::win::PumpMessages();
}

void ControlSite::Mouse(UINT message, int x, int y) {
    if (!control_)
        return;
    sc::win::PostMouse(control_, message, x, y);
    sc::win::PumpMessages();
}

void ControlSite::Wheel(int delta, int x, int y) {
    if (!control_)
        return;
    sc::win::PostWheel(control_, delta, x, y);
    sc::win::PumpMessages();
}

} // namespace sc::com
