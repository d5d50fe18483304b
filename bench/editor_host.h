// The engine control hosted as the editor hosts it: created in place in a shown site window, its
// events heard by a sink that hands every raised event straight back through ResetView from
// inside the event (read from its text as the editor reads it), and opening a space as the editor
// does: ClearView, then ResetView of the whole script, which raises the start-up events that load
// the items. Also the script of a space of the sample's duck as the editor writes it.
#pragma once

#include "base/format.h"
#include "duck_space.h"
#include "com/dispatch.h"
#include "control/CStagecasterCtrl.h"
#include "control/StagecasterIds.h"
#include "space/CSS_Space.h"
#include "win/host.h"
#include "win/window.h"
#include "xml/fireeventtext.h"
#include "xml/xmlcursor.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace editorhost {

// The sample's assets built by scripts/sample-assets (kept between runs in the build folder) as
// the style Sample of a scratch folder made the current one; `error` says what failed.
struct SampleFolder {
    std::filesystem::path root;
    std::string error;
    SampleFolder() {
        namespace fs = std::filesystem;
        const fs::path assets = benchspace::SampleAssets();
        if (assets.empty()) {
            error = "scripts/sample-assets failed";
            return;
        }
        char pattern[] = "/tmp/sc-editor-host-XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no scratch folder";
            return;
        }
        root = pattern;
        std::error_code ec;
        fs::create_directories(root / "Resource", ec);
        fs::create_directory_symlink(assets, root / "Resource" / "Sample", ec);
        fs::current_path(root, ec);
        if (ec)
            error = "the scratch folder cannot be entered";
    }
    ~SampleFolder() {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
};

// Hands raised events back as the editor's view does: a FireEvent text whose Event names an
// animation goes back through ResetView; anything else (item reports) is only heard.
struct EchoSink : sc::com::EventSinkMember<DIID__DStagecasterEvents> {
    CStagecasterCtrl *control = nullptr;
    long echoes = 0;
    // The texts of the events being handled, one for each depth (a handed-back event may raise
    // the next from inside it; a deque keeps each string where it is).
    std::deque<std::wstring> texts;
    size_t depth = 0;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *, UINT *) override {
        VARIANT *text = sc::com::ArgAt(p, 0);
        if (id != DISPID_STAGECASTER_SPACEACTION || !text || text->vt != VT_BSTR || !text->bstrVal)
            return S_OK;
        // Copied into a string kept for its depth, as the editor's engine backend keeps it.
        if (depth == texts.size())
            texts.emplace_back();
        std::wstring &xml = texts[depth];
        xml.assign(text->bstrVal, SysStringLen(text->bstrVal));
        // A long text (the item report of a large space) is not kept.
        struct Depth {
            size_t &depth;
            std::wstring &kept;
            ~Depth() {
                --depth;
                if (kept.capacity() > 4096)
                    std::wstring().swap(kept);
            }
        } nested{++depth, xml};
        sc::FireEventText event;
        bool raised = false;
        if (event.Read(xml)) {
            raised = !sc::FireEventText::Values(event).Text(L"Animation").empty();
        } else {
            // Not in the one shape the engine writes: read as a document, as the editor falls back to.
            sc::XmlCursor doc;
            if (doc.Load(xml).status != sc::XmlLoadResult::Parsed)
                return S_OK;
            const sc::XmlList fromSpace = doc.SelectElements(L"FromSpaceEvent");
            const sc::XmlList events = doc.SelectElements(L"Event");
            raised = !(fromSpace && fromSpace->Length() > 0) && events && events->Length() > 0 &&
                     !doc.Attribute(L"Animation").empty();
        }
        if (!raised)
            return S_OK;
        ++echoes;
        VARIANT_BOOL load = 0;
        SysFreeString(control->ResetView(xml.c_str(), &load));
        return S_OK;
    }
};

// The control in a shown site window of `width` x `height`, with the echoing sink advised.
class EditorHost {
public:
    explicit EditorHost(int width = 640, int height = 480) {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"EditorHostSite";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        site_ = CreateWindowExW(0, L"EditorHostSite", L"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
        IUnknown *object = CreateStagecasterCtrl();
        control_ = static_cast<CStagecasterCtrl *>(static_cast<IDispatch *>(object));
        RECT rc{0, 0, width, height};
        if (control_->CreateInPlace(site_, &rc, &window_) != S_OK)
            return;
        control_->ShowWindow(SW_SHOW);
        sc::win::PumpMessages();
        sink_.control = control_;
        if (control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&points_)) == S_OK &&
            points_->FindConnectionPoint(DIID__DStagecasterEvents, &point_) == S_OK)
            point_->Advise(&sink_, &cookie_);
    }
    ~EditorHost() {
        if (point_) {
            point_->Unadvise(cookie_);
            point_->Release();
        }
        if (points_)
            points_->Release();
        control_->Close();
        control_->Release();
        DestroyWindow(site_);
    }
    EditorHost(const EditorHost &) = delete;
    EditorHost &operator=(const EditorHost &) = delete;

    bool Ready() const { return cookie_ != 0 && control_->GetSpace() && control_->GetSpace()->Render.Device; }
    CStagecasterCtrl &Control() { return *control_; }
    CSS_Space *Space() const { return control_->GetSpace(); }

    // Opens the script as the editor opens a space: ClearView, then ResetView of the script, every
    // raised event handed back until none is left. The events handed back; -1 when ResetView failed.
    long Open(const std::wstring &script) {
        control_->ClearView();
        const long before = sink_.echoes;
        VARIANT_BOOL load = 0;
        BSTR message = control_->ResetView(script.c_str(), &load);
        const bool read = message && std::wstring_view(message, SysStringLen(message)) == L"SUCCESS!";
        SysFreeString(message);
        return read ? sink_.echoes - before : -1;
    }
    // What the host's next message pump does: draws the frame the loads left pending.
    void Pump() { sc::win::PumpMessages(); }

private:
    HWND site_ = nullptr, window_ = nullptr;
    CStagecasterCtrl *control_ = nullptr;
    EchoSink sink_;
    IConnectionPointContainer *points_ = nullptr;
    IConnectionPoint *point_ = nullptr;
    DWORD cookie_ = 0;
};

// The script of `ducks` Objects of the sample's duck, with the map as the Back when `map` is set and
// every item loaded by a start-up event when `loads` is set.
inline std::wstring DuckSpace(int ducks, bool map, bool loads, const wchar_t *shadow = L"mirror") {
    return benchspace::DuckSpace(ducks, map, loads ? benchspace::DuckLoads::All : benchspace::DuckLoads::None,
                                 shadow);
}

} // namespace editorhost
