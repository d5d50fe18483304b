// A host of the control that reaches it through its COM interfaces alone: a site window, the
// control created in place in it, its events advised to this object, every call made through
// IDispatch. It answers the next event a test names with one of the control's methods or by
// destroying the control, from inside the event; raised events are handed back through
// ResetView, as the editor does.
#pragma once

#include "base/clock.h"
#include "com/dispatch.h"
#include "com/olecontrol.h"
#include "control/CStagecasterCtrl.h"
#include "control/StagecasterIds.h"
#include "render_testing/model_file_writer.h"
#include "win/host.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace comhost {

// What the host does from inside an event.
enum class Answer { DestroyView, DestroyControl, ClearView, ResetView, SetView, EnableOn, EnableOff, ReadScript };

inline void WriteBytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// In the current folder, the style T with a map (Map\room.cha) and a duck (Mesh\duck.cha).
inline void WriteDuckStyle() {
    using namespace modelfile;
    ChaFile model;
    model.objects = {QuadObject()};
    WriteBytes("Resource/T/Map/room.cha", WriteCha(model));
    WriteBytes("Resource/T/Mesh/duck.cha", WriteCha(model));
}

// The site windows' class.
inline void RegisterSiteClass() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ComHostSite";
    RegisterClassW(&wc);
}

class Host : public sc::com::EventSinkMember<DIID__DStagecasterEvents> {
public:
    explicit Host(int width = 160, int height = 120) {
        site_ = CreateWindowExW(0, L"ComHostSite", L"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
        object_ = CreateStagecasterCtrl();
        IScOleEmbedding *embedding = nullptr;
        RECT rc{0, 0, width, height};
        if (object_->QueryInterface(IID_IScOleEmbedding, reinterpret_cast<void **>(&embedding)) == S_OK) {
            EXPECT_EQ(embedding->CreateInPlace(site_, &rc, &window_), S_OK);
            embedding->Release();
        }
        EXPECT_EQ(object_->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch_)), S_OK);
        IConnectionPointContainer *points = nullptr;
        if (object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&points)) == S_OK) {
            if (points->FindConnectionPoint(DIID__DStagecasterEvents, &point_) == S_OK) {
                EXPECT_EQ(point_->Advise(this, &cookie_), S_OK);
            }
            points->Release();
        }
    }
    virtual ~Host() {
        Destroy();
        DestroyWindow(site_);
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // As a host lets a control go: the events unadvised, the window closed, the references released.
    void Destroy() {
        if (point_) {
            point_->Unadvise(cookie_);
            point_->Release();
            point_ = nullptr;
        }
        if (object_) {
            IScOleEmbedding *embedding = nullptr;
            if (object_->QueryInterface(IID_IScOleEmbedding, reinterpret_cast<void **>(&embedding)) == S_OK) {
                embedding->Close();
                embedding->Release();
            }
            dispatch_->Release();
            object_->Release();
            dispatch_ = nullptr;
            object_ = nullptr;
        }
    }
    bool Alive() const { return object_ != nullptr; }
    // The control's space, for a test that looks inside (null without a control or a space).
    CSS_Space *Space() const {
        return object_ ? static_cast<CStagecasterCtrl *>(static_cast<IDispatch *>(object_))->GetSpace() : nullptr;
    }
    HWND Window() const { return window_; }

    // The methods, by dispatch id; a string result is returned, the load flag kept in `load`.
    std::wstring Call(DISPID id, std::vector<VARIANT> args = {}) {
        if (!dispatch_)
            return L"(no control)";
        DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(dispatch_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
        std::wstring text;
        if (result.vt == VT_BSTR && result.bstrVal)
            text.assign(result.bstrVal, SysStringLen(result.bstrVal));
        VariantClear(&result);
        return text;
    }
    // SetView and ResetView: the arguments go last first, the load flag by reference.
    std::wstring Load(DISPID id, const std::wstring &script) {
        load = 0;
        std::vector<VARIANT> args(2);
        args[0].vt = VT_BOOL | VT_BYREF;
        args[0].pboolVal = &load;
        args[1].vt = VT_BSTR;
        args[1].bstrVal = SysAllocStringLen(script.data(), static_cast<UINT>(script.size()));
        std::wstring text = Call(id, args);
        SysFreeString(args[1].bstrVal);
        return text;
    }
    std::wstring ResetView(const std::wstring &script) { return Load(DISPID_STAGECASTER_RESETVIEW, script); }
    std::wstring GetSpaceScript() { return Call(DISPID_STAGECASTER_GETSPACESCRIPT); }
    void EnableEvent(bool on) {
        std::vector<VARIANT> args(1);
        args[0].vt = VT_BOOL;
        args[0].boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        Call(DISPID_STAGECASTER_ENABLEEVENT, args);
    }
    void Show() {
        ShowWindow(window_, SW_SHOW);
        sc::win::PumpMessages();
    }
    void Mouse(UINT message, int x, int y) {
        if (!window_ || !IsWindow(window_))
            return;
        sc::win::PostMouse(window_, message, x, y);
        sc::win::PumpMessages();
    }
    void Tick(int n) {
        for (int i = 0; i < n; ++i) {
            sc::win::AdvanceTime(100);
            sc::win::PumpMessages();
        }
    }

    // The next event that `match` accepts is answered with `answer`, once.
    void Arm(std::function<bool(DISPID, const std::wstring &)> match, Answer answer) {
        match_ = std::move(match);
        answer_ = answer;
        answered_ = false;
        heardAfter = 0;
    }
    bool Answered() const { return answered_; }
    // Events heard after the answer was given (an answer given from inside them included).
    int heardAfter = 0;
    VARIANT_BOOL load = 0;
    std::wstring script; // what ResetView and SetView give as an answer

    // The event sink.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *, UINT *) override {
        std::wstring xml;
        if (id == DISPID_STAGECASTER_SPACEACTION) {
            const VARIANT *text = sc::com::ArgAt(p, 0);
            if (text && text->vt == VT_BSTR && text->bstrVal)
                xml.assign(text->bstrVal, SysStringLen(text->bstrVal));
        }
        if (answered_)
            ++heardAfter;
        if (!answered_ && match_ && match_(id, xml)) {
            answered_ = true;
            Give(answer_);
            return S_OK;
        }
        // The editor's echo: a raised event comes straight back.
        if (xml.rfind(L"<FireEvent>", 0) == 0) {
            sc::AdvanceManualClock(1);
            ResetView(xml);
        }
        return S_OK;
    }

private:
    void Give(Answer a) {
        switch (a) {
        case Answer::DestroyView:
            Call(DISPID_STAGECASTER_DESTROYVIEW);
            break;
        case Answer::DestroyControl:
            Destroy();
            break;
        case Answer::ClearView:
            Call(DISPID_STAGECASTER_CLEARVIEW);
            break;
        case Answer::ResetView:
            ResetView(script);
            break;
        case Answer::SetView:
            Load(DISPID_STAGECASTER_SETVIEW, script);
            break;
        case Answer::EnableOn:
            EnableEvent(true);
            break;
        case Answer::EnableOff:
            EnableEvent(false);
            break;
        case Answer::ReadScript:
            GetSpaceScript();
            break;
        }
    }

    HWND site_ = nullptr, window_ = nullptr;
    IUnknown *object_ = nullptr;
    IDispatch *dispatch_ = nullptr;
    IConnectionPoint *point_ = nullptr;
    DWORD cookie_ = 0;
    std::function<bool(DISPID, const std::wstring &)> match_;
    Answer answer_ = Answer::DestroyView;
    bool answered_ = false;
};

} // namespace comhost
