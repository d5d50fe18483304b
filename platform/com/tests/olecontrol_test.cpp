/*
 * Drives a small control through its container-facing interfaces: window creation, method calls,
 * events, keyboard input and teardown. The control writes its window callbacks to a log owned by
 * the test, while a sink on the stack records the events it receives. The first test connects the
 * sink, calls a method that fires back into it, then disconnects and closes in order; the second
 * skips closing and relies on the final release. The log must outlive the control, because
 * destroying the window still writes to it.
 */
#include "com/olecontrol.h"
#include "win/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr CLSID kClass = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kEvents = {0x44444444, 0x5555, 0x6666, {1, 2, 3, 4, 5, 6, 7, 8}};

class Probe : public COleControl {
public:
    explicit Probe(std::vector<std::string> *log) : log_(log) { DispMethod(1, L"Ping", &Probe::Ping); }
    const CLSID &GetClassID() const override { return kClass; }
    const IID &GetEventIID() const override { return kEvents; }
    long Ping(long v) {
        // The event goes out before the return, so a sink runs, and may call Ping again, while
        // this call is still on the stack. VTS_I2 makes v arrive as VT_I2, which Recorder checks.
        FireEvent(7, EVENT_PARAM(VTS_I2 VTS_BSTR), v, L"pong");
        return v + 1;
    }
    static int alive;
    ~Probe() override { --alive; }
    // The destructor lowers alive but the constructor does not raise it, so Self must be called
    // exactly once after new to keep the count right.
    Probe *Self() { return ++alive, this; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override {
        log_->push_back("create");
        return COleControl::OnCreate(cs);
    }
    void OnShowWindow(BOOL show, UINT status) override {
        log_->push_back(show ? "show" : "hide");
        COleControl::OnShowWindow(show, status);
    }
    void OnDestroy() override {
        log_->push_back("destroy");
        COleControl::OnDestroy();
    }
    void OnKeyDown(UINT ch, UINT, UINT) override { log_->push_back("key " + std::to_string(ch)); }
    BOOL PreTranslateMessage(MSG *msg) override {
        // TRUE ends the handling of the message, so a tab leaves "tab swallowed" in the log and no
        // "key 9" from OnKeyDown.
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
            log_->push_back("tab swallowed");
            return TRUE;
        }
        return FALSE;
    }

private:
    std::vector<std::string> *log_;
};
int Probe::alive = 0;

// An event sink that records the events and may call back into the control.
class Recorder : public IDispatch {
public:
    std::vector<std::string> events;
    std::function<void()> onEvent;
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Release only counts and never deletes, since the sink lives on the test's stack; refs starts
    // at 1 for that owner.
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *, UINT *) override {
        VARIANT *a = sc::com::ArgAt(p, 0), *b = sc::com::ArgAt(p, 1);
        // A wrong argument type shows up as -999 or ? in the text. Recording comes before onEvent,
        // so an outer event is listed ahead of the ones it sets off.
        events.push_back(
            std::to_string(id) + " " + std::to_string(a && a->vt == VT_I2 ? a->iVal : -999) + " " +
            (b && b->vt == VT_BSTR ? std::string(b->bstrVal, b->bstrVal + wcslen(b->bstrVal)) : "?"));
        if (onEvent)
            onEvent();
        return S_OK;
    }
    ULONG refs = 1;
};

} // namespace

TEST(OleControl, LivesInItsSiteWindowAndFiresEventsSynchronously) {
    std::vector<std::string> log;
    Probe *probe = (new Probe(&log))->Self();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ProbeSite";
    RegisterClassExW(&wc);
    HWND site =
        CreateWindowExW(0, L"ProbeSite", L"", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);

    IScOleEmbedding *embedding = nullptr;
    ASSERT_EQ(probe->QueryInterface(IID_IScOleEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
    RECT r{0, 0, 200, 100};
    HWND window = nullptr;
    ASSERT_EQ(embedding->CreateInPlace(site, &r, &window), S_OK);
    EXPECT_EQ(window, probe->GetSafeHwnd());
    EXPECT_EQ(GetParent(window), site);
    EXPECT_FALSE(IsWindowVisible(window)) << "the container decides when the control shows";
    ShowWindow(window, SW_SHOW);

    IConnectionPointContainer *cpc = nullptr;
    ASSERT_EQ(probe->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&cpc)), S_OK);
    IConnectionPoint *point = nullptr;
    ASSERT_EQ(cpc->FindConnectionPoint(kEvents, &point), S_OK);
    Recorder sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    // Re-entrance: the sink calls the control again from inside the event, once.
    int depth = 0;
    // The first event finds depth 0 and calls Ping with 5; the event from that call finds 1 and
    // does nothing more, which ends the recursion after two events.
    sink.onEvent = [&] {
        if (depth++ == 0) {
            sc::com::ArgList again(5);
            VARIANT res;
            probe->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, again.Params(), &res, nullptr, nullptr);
        }
    };
    sc::com::ArgList args(41);
    VARIANT result;
    ASSERT_EQ(probe->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, args.Params(), &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 42);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"7 41 pong", "7 5 pong"}));
    EXPECT_EQ(probe->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, args.Params(), &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // Input goes through PreTranslateMessage first.
    sc::win::PostKey(window, true, VK_TAB);
    sc::win::PostKey(window, true, 'Q');
    sc::win::PumpMessages();
    sc::win::ResetKeyboardState();

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    sink.onEvent = nullptr;
    probe->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, args.Params(), &result, nullptr, nullptr);
    EXPECT_EQ(sink.events.size(), 2u) << "a disconnected sink hears nothing";
    EXPECT_EQ(sink.refs, 1u) << "the connection released the sink";

    point->Release();
    cpc->Release();
    // Close destroys the window but not the control: the reference held since creation keeps alive
    // at 1 until the probe's own Release below.
    embedding->Close();
    EXPECT_FALSE(IsWindow(window));
    embedding->Release();
    EXPECT_EQ(Probe::alive, 1);
    probe->Release();
    EXPECT_EQ(Probe::alive, 0);
    // "show" comes from the explicit ShowWindow, 81 is the code of 'Q', and Close accounts for the
    // last two entries, hiding the window before destroying it.
    EXPECT_EQ(log,
              (std::vector<std::string>{"create", "show", "tab swallowed", "key 81", "hide", "destroy"}));
    DestroyWindow(site);
}

TEST(OleControl, LastReleaseDestroysTheWindow) {
    std::vector<std::string> log;
    Probe *probe = (new Probe(&log))->Self();
    HWND window = nullptr;
    ASSERT_EQ(probe->CreateInPlace(nullptr, nullptr, &window), S_OK);
    ASSERT_TRUE(IsWindow(window));
    // Nothing called Close, so this last Release has to take the window down itself. That must
    // happen while the object is still a Probe: once its destructor has finished, the OnDestroy
    // override is out of reach and "destroy" would be missing from the log.
    probe->Release();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(log.back(), "destroy");
}
