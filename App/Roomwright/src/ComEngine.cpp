#include "ComEngine.h"

#include "CRoomwrightApp.h"
#include "ControlIds.h"
#include "WinMessages.h"
#include "com/bstrroom.h"
#include "com/container.h"
#include "win/host.h"
#include "win/ime.h"
#include "win/window.h"

#include <deque>

namespace {

std::wstring TakeString(VARIANT &v) {
    std::wstring text;
    if (v.vt == VT_BSTR && v.bstrVal)
        text.assign(v.bstrVal, SysStringLen(v.bstrVal));
    VariantClear(&v);
    return text;
}

class ComEngine : public EngineBackend {
public:
    HRESULT Create(const std::wstring &progId) {
        CoInitialize(nullptr);
        // The largest space the editor sets; the views size the control as they need.
        RECT rect{0, 0, 795, 530};
        HRESULT hr = site_.Create(progId.c_str(), nullptr, rect, rw::IDC_SPACE_CONTROL);
        if (FAILED(hr))
            return hr;
        site_.SetEventHandler([this](DISPID id, DISPPARAMS *params) { OnEvent(id, params); });
        site_.SetFrameHandler([this](HWND, const sc::FrameImage &frame) {
            if (frames_)
                frames_(frame);
        });
        return S_OK;
    }
    ~ComEngine() override { site_.Destroy(); }

    void SetEvents(EngineEvents *events) override { events_ = events; }
    void SetFrameHandler(std::function<void(const sc::FrameImage &)> handler) override {
        frames_ = std::move(handler);
    }

    std::wstring ResetView(const std::wstring &xml, int16_t *loadFlag) override {
        VARIANT result;
        VariantInit(&result);
        VARIANT_BOOL flag = 0;
        // The text goes as far as a C string would; its string is written into a kept room.
        site_.CallMethod(2, &result, sc::com::HandedBstr{texts_.Hand(std::wstring_view(xml.c_str()))}, &flag);
        if (loadFlag)
            *loadFlag = flag;
        return TakeString(result);
    }
    std::wstring GetSpaceScript() override {
        VARIANT result;
        VariantInit(&result);
        site_.CallMethod(5, &result);
        return TakeString(result);
    }
    void DestroyView() override { site_.CallMethod(3, nullptr); }
    void ClearView() override { site_.CallMethod(4, nullptr); }
    void EnableEvent(BOOL on) override { site_.CallMethod(6, nullptr, static_cast<int>(on)); }

    LRESULT SendWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        switch (message) {
        case rw::kWmMouseMove:
        case rw::kWmLButtonDown:
        case rw::kWmLButtonUp:
        case rw::kWmLButtonDblClk:
        case rw::kWmRButtonDown:
        case rw::kWmRButtonUp:
        case rw::kWmRButtonDblClk:
        case rw::kWmMButtonDown:
        case rw::kWmMButtonUp:
            site_.Mouse(message, x, y);
            return 0;
        case rw::kWmMouseWheel:
            site_.Wheel(static_cast<short>(HIWORD(wParam)), x, y);
            return 0;
        case rw::kWmKeyDown:
        case rw::kWmSysKeyDown:
            site_.Key(true, static_cast<UINT>(wParam));
            return 0;
        case rw::kWmKeyUp:
        case rw::kWmSysKeyUp:
            site_.Key(false, static_cast<UINT>(wParam));
            return 0;
        case rw::kWmChar:
            site_.Char(static_cast<wchar_t>(wParam));
            return 0;
        case rw::kWmSetFocus: {
            // A window of the engine's own inside the control (its render window, focused when
            // play starts or on a click) keeps the focus: the control passes on only the arrow,
            // Tab and Return keys, so focusing the control itself would lose every other key.
            const HWND control = site_.GetControlWindow();
            if (sc::win::KeyboardTarget(control) == control)
                SetFocus(control);
            sc::win::PumpMessages();
            return 0;
        }
        default:
            return SendMessageW(site_.GetControlWindow(), message, wParam, lParam);
        }
    }
    void Compose(Composition step, const std::wstring &text, int cursor) override {
        HWND target = sc::win::KeyboardTarget(site_.GetControlWindow());
        if (!target)
            return;
        switch (step) {
        case Composition::Update:
            sc::win::UpdateComposition(target, text, cursor, {});
            break;
        case Composition::Commit:
            sc::win::CommitComposition(target, text);
            break;
        case Composition::End:
            sc::win::EndComposition(target);
            break;
        }
        sc::win::PumpMessages();
    }
    bool InputMethodActive() const override {
        HWND target = sc::win::KeyboardTarget(site_.GetControlWindow());
        return target && sc::win::InputMethodEnabled(target);
    }
    RECT InputCaret() const override { return sc::win::GetCompositionState().caret; }
    void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        PostMessageW(site_.GetControlWindow(), message, wParam, lParam);
    }
    void MoveWindow(int x, int y, int width, int height) override {
        RECT rect{x, y, x + width, y + height};
        site_.Move(rect);
    }
    void ShowWindow(bool show) override {
        if (HWND control = site_.GetControlWindow())
            ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    }
    void Pump() override {
        sc::win::PumpMessages();
        sc::win::RunDueTimers();
    }

private:
    void OnEvent(DISPID id, DISPPARAMS *params) {
        if (!events_)
            return;
        using sc::com::ArgAt;
        if (id == 1) {
            VARIANT *text = ArgAt(params, 0);
            if (events_->SpaceAction && text && text->vt == VT_BSTR)
                OnSpaceAction(text->bstrVal);
            return;
        }
        VARIANT *vx = ArgAt(params, 0), *vy = ArgAt(params, 1);
        if (!vx || !vy)
            return;
        const short x = vx->iVal, y = vy->iVal;
        if (id == 2 && events_->MouseMove)
            events_->MouseMove(x, y);
        else if (id == 3 && events_->MouseUp)
            events_->MouseUp(x, y);
        else if (id == 4 && events_->MouseDown)
            events_->MouseDown(x, y);
    }

    // The event's text is copied into a string kept for its depth (an event's handler hands the
    // echo back, which may raise the next event from inside it): a space's start-up events come
    // one per item, and each would otherwise take and free a string of its own. A long text (the
    // item report of a large space) is not kept.
    void OnSpaceAction(BSTR text) {
        if (eventDepth_ == eventTexts_.size())
            eventTexts_.emplace_back();
        std::wstring &kept = eventTexts_[eventDepth_];
        if (text)
            kept.assign(text, SysStringLen(text));
        else
            kept.clear();
        struct Depth {
            size_t &depth;
            ~Depth() { --depth; }
        } depth{++eventDepth_};
        events_->SpaceAction(kept);
        constexpr size_t kKeptText = 4096;
        if (kept.capacity() > kKeptText)
            std::wstring().swap(kept);
    }

    sc::com::ControlSite site_;
    // The texts of the events being handled, one for each depth (a deque: a string stays where
    // it is while a nested event adds a depth).
    std::deque<std::wstring> eventTexts_;
    size_t eventDepth_ = 0;
    // The rooms of the scripts handed to ResetView: an event's echo is handed from inside the
    // call that raised it, many times over while a space starts.
    sc::com::BstrRooms texts_{kKeptTextRoom};
    static constexpr size_t kKeptTextRoom = 1 << 16;
    EngineEvents *events_ = nullptr;
    std::function<void(const sc::FrameImage &)> frames_;
};

} // namespace

std::unique_ptr<EngineBackend> CreateComEngine(const std::wstring &progId) {
    auto engine = std::make_unique<ComEngine>();
    if (FAILED(engine->Create(progId)))
        return nullptr;
    return engine;
}

void InstallComEngineFactory() {
    SetEngineControlFactory([] { return CreateComEngine(CRoomwrightApp::kEngineProgId); });
}
