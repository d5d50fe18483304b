// The container side: creates a control by ProgID or CLSID inside a site window, calls its
// methods by DISPID, receives its events through a connection-point sink, feeds it input as
// window messages (pre-translated by the control) and receives the frames its windows present.
#pragma once

#include "base/frame.h"
#include "com/dispatch.h"
#include "win/window.h"

#include <functional>
#include <string>

namespace sc::com {

class ControlSite {
public:
    // Arguments of an event in call order: ArgAt(params, 0) is the first.
    using EventHandler = std::function<void(DISPID id, DISPPARAMS *params)>;
    using FrameHandler = std::function<void(HWND window, const sc::FrameImage &frame)>;

    ControlSite();
    ~ControlSite();
    ControlSite(const ControlSite &) = delete;
    ControlSite &operator=(const ControlSite &) = delete;

    // Creates the site window (a child of `parent`, or a visible top-level window when null),
    // the control, its window (hidden, filling the site) and the event connection.
    HRESULT Create(const wchar_t *progIdOrClsid, HWND parent, const RECT &rect, UINT id = 0);
    // Disconnects, destroys the control window and releases the control.
    void Destroy();
    bool IsCreated() const { return dispatch_ != nullptr; }

    HWND GetSiteWindow() const { return site_; }
    HWND GetControlWindow() const { return control_; }
    IDispatch *GetDispatch() const { return dispatch_; }
    // The control object itself (null before Create).
    IUnknown *GetObject() const { return object_; }
    // Runs an OLE verb of the control (OLEIVERB_PROPERTIES shows its property pages).
    HRESULT DoVerb(LONG verb);

    HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, UINT *argError = nullptr);
    // DISPATCH_METHOD with typed arguments in call order.
    template <class... A> HRESULT CallMethod(DISPID id, VARIANT *result, const A &...args) {
        ArgList list(args...);
        return Invoke(id, DISPATCH_METHOD, list.Params(), result);
    }

    void SetEventHandler(EventHandler handler) { events_ = std::move(handler); }
    void SetFrameHandler(FrameHandler handler) { frames_ = std::move(handler); }
    // The last frame any window of the control presented.
    bool GetLastFrame(sc::FrameImage &out) const;

    void Show(bool show);
    void Move(const RECT &rect); // the site and the control window
    // Input as window messages; points are client coordinates of the control window. Posted and
    // then pumped (pre-translation included) before these return.
    void Key(bool down, UINT vk);
    void Char(wchar_t ch);
    // The host's input method composes `text` in the focused window and commits it.
    void Compose(const std::wstring &text);
    // The host's input method offers candidates in the focused window (the selection and the
    // page size with them); with no candidates it closes its list.
    void Candidates(const std::vector<std::wstring> &candidates, int selection, int pageSize);
    void Mouse(UINT message, int x, int y);
    void Wheel(int delta, int x, int y);

private:
    class Sink;
    friend class Sink;
    void OnFrame(HWND window, const sc::FrameImage &frame);
    static void DispatchFrame(void *window, const sc::FrameImage &frame);

    HWND site_ = nullptr;
    HWND control_ = nullptr;
    IUnknown *object_ = nullptr;
    IDispatch *dispatch_ = nullptr;
    IConnectionPoint *point_ = nullptr;
    DWORD cookie_ = 0;
    Sink *sink_ = nullptr;
    EventHandler events_;
    FrameHandler frames_;
    sc::FrameImage last_;
    bool hasFrame_ = false;
};

} // namespace sc::com
