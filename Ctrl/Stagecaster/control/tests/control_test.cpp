#include "base/clock.h"
#include "base_testing/scratch_folder.h"
#include "base/collections.h"
#include "base/frame.h"
#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"
#include "control/CStagecasterCtrl.h"
#include "control/CStagecasterPropPage.h"
#include "control/StagecasterIds.h"
#include "control/DefaultSpaceScript.h"
#include "space/FrameworkControl.h"
#include "control/StagecasterIds.h"
#include "framework/framework.h"
#include "render_testing/model_file_writer.h"
#include "win/host.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A control created in place in a site window of its own, as a container does.
struct HostedControl {
    HWND site = nullptr;
    HWND window = nullptr;
    CStagecasterCtrl *control = nullptr;

    explicit HostedControl(int width = 160, int height = 120) {
        site = CreateWindowExW(0, L"ControlTestSite", L"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                               nullptr, nullptr);
        IUnknown *object = CreateStagecasterCtrl();
        control = static_cast<CStagecasterCtrl *>(static_cast<IDispatch *>(object));
        RECT rc{0, 0, width, height};
        EXPECT_EQ(control->CreateInPlace(site, &rc, &window), S_OK);
    }
    ~HostedControl() {
        if (control) {
            control->Close();
            control->Release();
        }
        DestroyWindow(site);
    }
    CSS_Space *Space() const { return control->GetSpace(); }
    std::wstring Call(BSTR (CStagecasterCtrl::*method)(LPCTSTR, VARIANT_BOOL *), const wchar_t *text,
                      VARIANT_BOOL *load) {
        BSTR result = (control->*method)(text, load);
        std::wstring s = result ? result : L"";
        SysFreeString(result);
        return s;
    }
};

class ControlTest : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"ControlTestSite";
        RegisterClassW(&wc);
        sc::SetManualClock(true);
        sc::win::TakeMessageBoxes();
    }
    void TearDown() override {
        sc::SetManualClock(false);
        EXPECT_EQ(SpaceRegistry.GetSize(), 0);
    }
};

TEST_F(ControlTest, NewControlHoldsAnEmptyLoadedSpace) {
    HostedControl h;
    ASSERT_NE(h.Space(), nullptr);
    EXPECT_TRUE(h.Space()->IsLoaded());
    EXPECT_EQ(h.Space()->ScriptText, DefaultSpaceScript);
    EXPECT_EQ(h.Space()->HostWindow(), h.window);
    EXPECT_EQ(GetParent(h.Space()->SceneWindow()), h.window);
    EXPECT_EQ(CurrentControlWindow, h.window);
    EXPECT_EQ(h.control->GetTimerId(), -1);
    // The display mode that the return from full screen restores.
    DEVMODEW mode{};
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_GT(mode.dmPelsWidth, 0u);
    EXPECT_EQ(h.Space()->Render.SavedMode().dmPelsWidth, mode.dmPelsWidth);
    EXPECT_EQ(h.Space()->Render.SavedMode().dmPelsHeight, mode.dmPelsHeight);
    EXPECT_EQ(h.Space()->Render.SavedMode().dmBitsPerPel, mode.dmBitsPerPel);
    BSTR script = h.control->GetSpaceScript();
    EXPECT_EQ(SysStringLen(script), 0u);
    SysFreeString(script);
}

// GetSpaceScript writes into the space's working room, which stays for the next call: each call
// gives the whole script as the writer makes it, a shorter one after items went, with nothing
// left over from the longer one.
TEST_F(ControlTest, GetSpaceScriptKeepsItsWorkingRoom) {
    HostedControl h;
    std::wstring patch = L"<SpaceInfo><Resource><Back Id='1' Alias='Stage' FileUrl='none.bsp'/><ObjectCluster>";
    for (int i = 1; i <= 300; ++i)
        patch += L"<Object Id='" + std::to_wstring(i) + L"' Alias='box " + std::to_wstring(i) +
                 L"' FileUrl='none.cha'/>";
    patch += L"</ObjectCluster></Resource></SpaceInfo>";
    VARIANT_BOOL load = 0;
    h.Call(&CStagecasterCtrl::ResetView, patch.c_str(), &load);
    ASSERT_EQ(load, 1);
    auto script = [&] {
        BSTR b = h.control->GetSpaceScript();
        std::wstring text(b, SysStringLen(b));
        SysFreeString(b);
        return text;
    };
    const std::wstring first = script();
    std::wstring built;
    CSS_Space::BuildSpaceScript(h.Space(), built);
    EXPECT_EQ(first, built);
    EXPECT_NE(first.find(L"Alias='box 300'"), std::wstring::npos);
    const size_t room = h.Space()->WrittenScriptRoom().Room();
    EXPECT_GE(room, first.size());
    EXPECT_EQ(script(), first);
    EXPECT_EQ(h.Space()->WrittenScriptRoom().Room(), room);
    h.control->ClearView();
    h.Call(&CStagecasterCtrl::ResetView, L"<SpaceInfo><Resource><Back Id='1' FileUrl='none.bsp'/></Resource></SpaceInfo>",
           &load);
    const std::wstring second = script();
    built.clear();
    CSS_Space::BuildSpaceScript(h.Space(), built);
    EXPECT_EQ(second, built);
    EXPECT_LT(second.size(), first.size());
    EXPECT_EQ(second.find(L"box"), std::wstring::npos);
}

TEST_F(ControlTest, SetViewOnAControlWithASpaceChangesNothing) {
    HostedControl h;
    CSS_Space *space = h.Space();
    VARIANT_BOOL load = 7;
    EXPECT_EQ(h.Call(&CStagecasterCtrl::SetView, L"<SpaceInfo/>", &load), L"");
    EXPECT_EQ(load, 7);
    EXPECT_EQ(h.Space(), space);
    EXPECT_EQ(h.Space()->ScriptText, DefaultSpaceScript);
}

TEST_F(ControlTest, ResetViewReportsLoadFlagAsOneOrZero) {
    HostedControl h;
    VARIANT_BOOL load = -1;
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, L"", &load), L"EMPTY DOCUMENT!");
    EXPECT_EQ(load, 1);
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, L"<SpaceInfo></SpaceInfo>", &load), L"SUCCESS!");
    EXPECT_EQ(load, 1);
    std::wstring failed = h.Call(&CStagecasterCtrl::ResetView, L"<SpaceInfo>", &load);
    EXPECT_EQ(failed.rfind(L"[Lines:", 0), 0u);
    EXPECT_EQ(load, 0);
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, L"<SpaceInfo/>", nullptr), L"SUCCESS!");

    // Without a space ResetView creates one, as SetView does.
    h.control->DestroyView();
    ASSERT_EQ(h.Space(), nullptr);
    load = -1;
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, L"", &load), L"EMPTY DOCUMENT!");
    EXPECT_EQ(load, 1);
    ASSERT_NE(h.Space(), nullptr);
    EXPECT_TRUE(h.Space()->IsLoaded());
}

std::vector<HWND> g_focusWindows;
LRESULT RecordFocus(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool *noFurther, void *) {
    if (message == WM_SETFOCUS)
        g_focusWindows.push_back(window);
    return MsgProcCallback(window, message, wParam, lParam, noFurther, nullptr);
}

TEST_F(ControlTest, TimerTicksAndFocusPumpFramesOfTheCurrentControlOnly) {
    HostedControl a, b;
    a.control->ShowWindow(SW_SHOW);
    b.control->ShowWindow(SW_SHOW);
    // Pending paints (each control's paint runs a focus frame) are done first; then b is current.
    sc::win::PumpMessages();
    SendMessageW(b.window, WM_SETFOCUS, 0, 0);
    ASSERT_EQ(a.control->GetTimerId(), reinterpret_cast<INT_PTR>(a.window));
    ASSERT_EQ(CurrentControlWindow, b.window);
    EXPECT_TRUE(a.Space()->IsShown());

    uint32_t aCount = a.Space()->PumpedFrames(), bCount = b.Space()->PumpedFrames();
    DWORD aFrames = a.Space()->Framework()->FrameCount, bFrames = b.Space()->Framework()->FrameCount;
    g_focusWindows.clear();
    FWSetCallbackMsgProc(RecordFocus, nullptr); // into b's state, which the render windows' procedure uses
    sc::win::AdvanceTime(300);                  // three ticks of each timer
    FWSetCallbackMsgProc(MsgProcCallback, b.Space());
    EXPECT_EQ(b.Space()->PumpedFrames(), bCount + 3);
    EXPECT_EQ(b.Space()->Framework()->FrameCount, bFrames + 3);
    EXPECT_FLOAT_EQ(b.Space()->PumpStep(), 50.0f);
    EXPECT_EQ(a.Space()->PumpedFrames(), aCount) << "the control that is not current pumps no frame";
    EXPECT_EQ(a.Space()->Framework()->FrameCount, aFrames);
    // Every tick of either timer still sends a focus message to its control's render window.
    EXPECT_EQ(std::count(g_focusWindows.begin(), g_focusWindows.end(), a.Space()->SceneWindow()), 3);
    EXPECT_EQ(std::count(g_focusWindows.begin(), g_focusWindows.end(), b.Space()->SceneWindow()), 3);

    // A focus message makes its control current and runs one frame with step 10.
    SendMessageW(a.window, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(CurrentControlWindow, a.window);
    EXPECT_EQ(a.Space()->PumpedFrames(), aCount + 1);
    EXPECT_FLOAT_EQ(a.Space()->PumpStep(), 10.0f);
    bCount = b.Space()->PumpedFrames();
    sc::win::AdvanceTime(100);
    EXPECT_EQ(a.Space()->PumpedFrames(), aCount + 2);
    EXPECT_FLOAT_EQ(a.Space()->PumpStep(), 50.0f);
    EXPECT_EQ(b.Space()->PumpedFrames(), bCount);
}

int g_destroyedCalls = 0;
void CountDestroyed(void *) {
    ++g_destroyedCalls;
}

TEST_F(ControlTest, DestroyViewThenDestroyingTheWindowReleasesTheSpaceOnce) {
    HostedControl a, b;
    a.control->ShowWindow(SW_SHOW);
    ASSERT_EQ(SpaceRegistry.GetSize(), 2);
    HWND aRender = a.Space()->SceneWindow();
    CurrentControlWindow = a.window;
    g_destroyedCalls = 0;
    FWSetCallbackDeviceDestroyed(CountDestroyed, nullptr); // into a's framework state
    a.control->DestroyView();
    EXPECT_EQ(g_destroyedCalls, 1);
    EXPECT_EQ(a.Space(), nullptr);
    EXPECT_EQ(a.control->GetTimerId(), 0);
    EXPECT_FALSE(IsWindow(aRender));
    EXPECT_EQ(SpaceRegistry.GetSize(), 1);
    EXPECT_EQ(CurrentControlWindow, b.window);
    // The timer is gone: ticks run no frame for a, and b (current) goes on.
    uint32_t bCount = b.Space()->PumpedFrames();
    sc::win::AdvanceTime(100);
    EXPECT_EQ(b.Space()->PumpedFrames(), bCount); // b was never shown: it has no timer
    a.control->DestroyWindow();
    EXPECT_EQ(g_destroyedCalls, 1) << "the second release does nothing";
    EXPECT_EQ(SpaceRegistry.GetSize(), 1);
    EXPECT_EQ(CurrentControlWindow, b.window);
    // Methods without a space do nothing.
    a.control->ClearView();
    a.control->EnableEvent(VARIANT_TRUE);
    a.control->SaveToImageFile(L"never.bmp");
    BSTR script = a.control->GetSpaceScript();
    EXPECT_EQ(SysStringLen(script), 0u);
    SysFreeString(script);
}

// A 24-bit bottom-up BMP read back as opaque D3DCOLOR pixels, top row first; false when the
// file is not one.
bool ReadBmp(const std::filesystem::path &path, sc::FrameImage &out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || (b[28] | b[29] << 8) != 24)
        return false;
    out.width = static_cast<int>(u32(18));
    out.height = static_cast<int>(u32(22));
    size_t row = (static_cast<size_t>(out.width) * 3 + 3) & ~size_t(3);
    size_t start = u32(10);
    if (b.size() < start + row * out.height)
        return false;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const unsigned char *p = &b[start + (out.height - 1 - y) * row + x * 3];
            out.pixels[static_cast<size_t>(y) * out.width + x] = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
        }
    return true;
}

TEST_F(ControlTest, SaveToImageFileWritesTheFrameAsABitmap) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("sc-saveimage-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        HostedControl h(320, 96);
        h.control->ShowWindow(SW_SHOW);
        sc::win::PumpMessages();
        // Grey statistics text on the frame, so that the picture is not one colour.
        CSS_Space *space = h.Space();
        space->CreateStatusFont();
        space->Play.MarkStarted();
        space->SetFrameTimeShown(true);
        SendMessageW(h.window, WM_SETFOCUS, 0, 0);
        sc::FrameImage frame, saved;
        ASSERT_TRUE(sc::GetLastFrame(space->SceneWindow(), frame));

        for (const char *name : {"shot.bmp", "shot.jpg"}) { // a BMP whatever the extension
            h.control->SaveToImageFile((dir / name).wstring().c_str());
            ASSERT_TRUE(ReadBmp(dir / name, saved)) << name;
            EXPECT_EQ(saved.width, 320);
            EXPECT_EQ(saved.height, 96);
            EXPECT_TRUE(saved.pixels == frame.pixels) << name << ": the file holds the frame";
        }
        int grey = 0;
        for (uint32_t p : saved.pixels)
            grey += p == 0xFF969696u;
        EXPECT_GT(grey, 0);

        // A folder that does not exist: nothing is written or made, and the host hears nothing.
        h.control->SaveToImageFile((dir / "missing" / "shot.bmp").wstring().c_str());
        EXPECT_FALSE(fs::exists(dir / "missing"));
        h.control->SaveToImageFile(L"");
        EXPECT_TRUE(sc::win::TakeMessageBoxes().empty());
    }
    fs::remove_all(dir);
}

TEST_F(ControlTest, ReleasingASpaceMakesTheFirstRemainingSpaceCurrent) {
    HostedControl a, b, c;
    ASSERT_EQ(SpaceRegistry.GetSize(), 3);
    // The current control goes: the first space left in the registry becomes current, not the next.
    SendMessageW(c.window, WM_SETFOCUS, 0, 0);
    ASSERT_EQ(CurrentControlWindow, c.window);
    c.control->DestroyView();
    EXPECT_EQ(CurrentControlWindow, a.window);
    // Another control's window goes while b is current: the first remaining space again.
    SendMessageW(b.window, WM_SETFOCUS, 0, 0);
    b.control->DestroyWindow();
    EXPECT_EQ(b.Space(), nullptr);
    EXPECT_EQ(CurrentControlWindow, a.window);
    ASSERT_EQ(SpaceRegistry.GetSize(), 1);
    EXPECT_EQ(SpaceRegistry[0], a.Space());
    // The survivor's framework state is the one the framework now reaches.
    EXPECT_EQ(GetControlFrameworkState(), a.Space()->Framework());
    EXPECT_EQ(FWGetHWND(), a.Space()->SceneWindow());
    a.control->DestroyView();
    EXPECT_EQ(CurrentControlWindow, nullptr);
    EXPECT_FALSE(FWLockExists());
}

TEST_F(ControlTest, CharactersAreSwallowedWhileTheControlHoldsASpace) {
    HostedControl h;
    MSG msg{};
    msg.hwnd = h.window;
    msg.message = WM_CHAR;
    msg.wParam = 'x';
    EXPECT_TRUE(h.control->PreTranslateMessage(&msg));
    SetLoaded(*h.Space(), false);
    EXPECT_TRUE(h.control->PreTranslateMessage(&msg)) << "also when not loaded";
    SetLoaded(*h.Space(), true);

    msg.message = WM_KEYDOWN;
    msg.wParam = 'K';
    SetKeyLatch(*h.Space(), false);
    EXPECT_FALSE(h.control->PreTranslateMessage(&msg)) << "keys go on to the base";
    EXPECT_TRUE(h.Space()->IsKeyLatched());

    // In full screen the render window is not the control's: no key latch, characters still swallowed.
    h.Space()->Render.Embedded = 0;
    SetKeyLatch(*h.Space(), false);
    EXPECT_FALSE(h.control->PreTranslateMessage(&msg));
    EXPECT_FALSE(h.Space()->IsKeyLatched());
    msg.message = WM_CHAR;
    EXPECT_TRUE(h.control->PreTranslateMessage(&msg));
    h.Space()->Render.Embedded = 1;

    h.control->DestroyView();
    msg.message = WM_CHAR;
    EXPECT_FALSE(h.control->PreTranslateMessage(&msg));
}

TEST_F(ControlTest, AboutBoxGoesToTheHost) {
    HostedControl h;
    h.control->AboutBox();
    auto boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"About Stagecaster Control");
    EXPECT_EQ(boxes[0].text.rfind(L"Stagecaster Control, Version 1.0\n", 0), 0u);
}

TEST_F(ControlTest, NamesItsPropertyPageAndPersistsVersionOneZero) {
    HostedControl h;
    CAUUID pages{};
    ASSERT_EQ(h.control->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], CLSID_StagecasterPropPage);
    CoTaskMemFree(pages.pElems);

    // Saving writes the version 1.0 (0x10000) and the stock state, nothing of the control's own.
    struct Bag : IPropertyBag {
        std::vector<std::pair<std::wstring, long>> written;
        HRESULT QueryInterface(REFIID, void **o) override { return *o = nullptr, E_NOINTERFACE; }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT Read(LPCOLESTR, VARIANT *, IErrorLog *) override { return E_INVALIDARG; }
        HRESULT Write(LPCOLESTR name, VARIANT *value) override {
            VARIANT l;
            VariantInit(&l);
            EXPECT_EQ(VariantChangeType(&l, value, 0, VT_I4), S_OK);
            written.push_back({name, l.lVal});
            return S_OK;
        }
    } bag;
    IPersistPropertyBag *persist = nullptr;
    ASSERT_EQ(h.control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void **>(&persist)), S_OK);
    ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
    ASSERT_FALSE(bag.written.empty());
    EXPECT_EQ(bag.written[0], (std::pair<std::wstring, long>{L"_Version", 0x10000}));
    std::vector<std::wstring> names;
    for (const auto &w : bag.written)
        names.push_back(w.first);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"_Version", L"_ExtentX", L"_ExtentY", L"_StockProps"}));
    EXPECT_EQ(persist->Load(&bag, nullptr), S_OK) << "an empty bag loads with the defaults";
    persist->Release();

    // The page object: the caption "General" on dialog 200 with its placeholder text.
    IUnknown *object = CreateStagecasterPropPage();
    IPropertyPage *page = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
    object->Release();
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"General");
    CoTaskMemFree(info.pszTitle);
    ASSERT_EQ(page->Activate(h.site, nullptr, TRUE), S_OK);
    HWND dialog = static_cast<CStagecasterPropPage *>(page)->GetSafeHwnd();
    EXPECT_EQ(GetDlgCtrlID(dialog), 200);
    wchar_t text[128] = {};
    GetWindowTextW(GetWindow(dialog, GW_CHILD), text, 128);
    EXPECT_STREQ(text, L"The Stagecaster control has no properties to edit.");
    page->Release();
}

} // namespace

namespace {

// A host's event sink that hands every raised event straight back through ResetView, from
// inside the event, as the editor does; the clock moves on a millisecond first, as it does
// between the editor's calls.
struct EchoSink : sc::com::EventSinkMember<DIID__DStagecasterEvents> {
    CStagecasterCtrl *control = nullptr;
    int echoes = 0;
    // When set, the host reads the script again from inside the next item report it hears
    // (once: the reading sends a report of its own).
    bool readScriptInReport = false;
    std::vector<std::wstring> scriptsRead;
    // When not empty, the host gives this script from inside the next item report it hears.
    std::wstring resetInReport;
    // When set, what the host does before it hands each raised event back.
    std::function<void()> beforeEcho;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *, UINT *) override {
        VARIANT *text = sc::com::ArgAt(p, 0);
        if (id != 1 || !text || text->vt != VT_BSTR || !text->bstrVal)
            return S_OK;
        const std::wstring xml(text->bstrVal, SysStringLen(text->bstrVal));
        if (!resetInReport.empty() && xml.rfind(L"<FromSpaceEvent>", 0) == 0) {
            const std::wstring given = std::move(resetInReport);
            resetInReport.clear();
            VARIANT_BOOL load = 0;
            SysFreeString(control->ResetView(given.c_str(), &load));
            return S_OK;
        }
        if (readScriptInReport && xml.rfind(L"<FromSpaceEvent>", 0) == 0) {
            readScriptInReport = false;
            BSTR script = control->GetSpaceScript();
            scriptsRead.emplace_back(script, SysStringLen(script));
            SysFreeString(script);
            return S_OK;
        }
        if (xml.rfind(L"<FireEvent>", 0) != 0)
            return S_OK;
        ++echoes;
        if (beforeEcho)
            beforeEcho();
        sc::AdvanceManualClock(1);
        VARIANT_BOOL load = 0;
        SysFreeString(control->ResetView(xml.c_str(), &load));
        return S_OK;
    }
};

void WriteFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// In the current folder, the style T with a map and a duck model; the script of its Back and
// `items` ducks, each loaded by an App start-up event, as the editor writes a space.
std::wstring WriteDuckSpace(int items) {
    using namespace modelfile;
    ChaFile model;
    model.objects = {QuadObject()};
    WriteFile("Resource/T/Map/room.cha", WriteCha(model));
    WriteFile("Resource/T/Mesh/duck.cha", WriteCha(model));
    std::wstring objects, events =
        L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'>"
        L"<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' AnimationId='-1'/></Event>";
    for (int i = 1; i <= items; ++i) {
        objects += L"<Object Id='" + std::to_wstring(i) +
                   L"' Alias='duck' SpaceItem='true' FileUrl='Resource\\T\\Mesh\\duck.cha' XPosition='" +
                   std::to_wstring(10 * i) + L"' YPosition='40' Show='true'/>";
        events += L"<Event Id='" + std::to_wstring(i + 1) +
                  L"' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
                  L"TargetStyle='Object' TargetId='" +
                  std::to_wstring(i) + L"' AnimationId='-1'/></Event>";
    }
    return L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' "
           L"FileUrl='Resource\\T\\Map\\room.cha'/><ObjectCluster>" +
           objects + L"</ObjectCluster></Resource><ResourceEvent>" + events + L"</ResourceEvent></SpaceInfo>";
}

// The host's sink advised on the control's events while this lives.
struct AdvisedSink {
    EchoSink sink;
    IConnectionPointContainer *points = nullptr;
    IConnectionPoint *point = nullptr;
    DWORD cookie = 0;
    explicit AdvisedSink(CStagecasterCtrl *control) {
        sink.control = control;
        if (control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&points)) == S_OK &&
            points->FindConnectionPoint(DIID__DStagecasterEvents, &point) == S_OK)
            point->Advise(&sink, &cookie);
    }
    ~AdvisedSink() {
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        if (points)
            points->Release();
    }
    AdvisedSink(const AdvisedSink &) = delete;
    AdvisedSink &operator=(const AdvisedSink &) = delete;
    bool Advised() const { return cookie != 0; }
};

// A control shown in its site, as the editor's view is, with the host's echoing sink advised on it.
struct ShownEchoHost {
    HostedControl h;
    std::optional<AdvisedSink> advised;
    ShownEchoHost() {
        h.control->ShowWindow(SW_SHOW);
        sc::win::PumpMessages();
        advised.emplace(h.control);
    }
};

} // namespace

// GetSpaceScript returns the space's working room itself as the string, which comes back when
// the host frees it; a host that reads the script again from inside the item report of a writing
// gets the same script, written on its own, and the outer result stays whole.
TEST_F(ControlTest, GetSpaceScriptHandsItsRoomAndAnswersAReadFromInsideTheReport) {
    sc::testing::ScratchFolder scratch;
    scratch.Enter("sc-control-script-room-");
    const std::wstring script = WriteDuckSpace(40);
    HostedControl h;
    AdvisedSink advised(h.control);
    ASSERT_TRUE(advised.Advised());
    EchoSink &sink = advised.sink;
    h.control->ClearView();
    VARIANT_BOOL load = 0;
    ASSERT_EQ(h.Call(&CStagecasterCtrl::ResetView, script.c_str(), &load), L"SUCCESS!");
    ASSERT_EQ(sink.echoes, 41);
    std::wstring built;
    CSS_Space::BuildSpaceScript(h.Space(), built);
    ASSERT_NE(built.find(L"Id='40'"), std::wstring::npos);

    BSTR first = h.control->GetSpaceScript();
    EXPECT_EQ(h.Space()->WrittenScriptRoom().Room(), 0u) << "the room is out as the string";
    EXPECT_EQ(h.Space()->WrittenScriptRoom().Lent(), 1u);
    EXPECT_EQ(std::wstring(first, SysStringLen(first)), built);
    SysFreeString(first);
    EXPECT_EQ(h.Space()->WrittenScriptRoom().Lent(), 0u);
    EXPECT_GE(h.Space()->WrittenScriptRoom().Room(), built.size()) << "and back once freed";

    sink.readScriptInReport = true;
    BSTR outer = h.control->GetSpaceScript();
    ASSERT_EQ(sink.scriptsRead.size(), 1u) << "the writing sends its item report";
    EXPECT_EQ(sink.scriptsRead[0], built);
    EXPECT_EQ(std::wstring(outer, SysStringLen(outer)), built);
    SysFreeString(outer);
}

// A script given from inside the reading of another (from the item report its scroll sends) is
// the last text given: ScriptText holds it afterwards, the outer script's sections read all the
// same.
TEST_F(ControlTest, AScriptGivenFromInsideAReadingStaysTheLastText) {
    HostedControl h;
    AdvisedSink advised(h.control);
    ASSERT_TRUE(advised.Advised());
    EchoSink &sink = advised.sink;
    VARIANT_BOOL load = 0;
    ASSERT_EQ(h.Call(&CStagecasterCtrl::ResetView,
                     L"<SpaceInfo><Resource><Back Id='1' Alias='Stage' FileUrl='none.bsp'/></Resource></SpaceInfo>",
                     &load),
              L"SUCCESS!");
    const std::wstring inner = L"<SpaceInfo><VariableCluster><Variable Id='7' Alias='inner'/>"
                               L"</VariableCluster></SpaceInfo>";
    const std::wstring outer = L"<SpaceInfo><Resource SpaceScrollX='5'><ObjectCluster><Object Id='3' "
                               L"Alias='outer' FileUrl='none.cha'/></ObjectCluster></Resource></SpaceInfo>";
    sink.resetInReport = inner;
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, outer.c_str(), &load), L"SUCCESS!");
    EXPECT_TRUE(sink.resetInReport.empty()) << "the reading sent its item report";
    EXPECT_EQ(h.Space()->ScriptText, inner);
    EXPECT_NE(h.Space()->FindItem(ItemKind::Object, 3), nullptr);
    EXPECT_NE(h.Space()->FindVariable(7), nullptr);
    // Without a text given in between, the text read is kept.
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, outer.c_str(), &load), L"SUCCESS!");
    EXPECT_EQ(h.Space()->ScriptText, outer);
}

TEST_F(ControlTest, LoadingASpaceItemByItemDrawsOneFrameWhenTheHostPaints) {
    sc::testing::ScratchFolder scratch;
    scratch.Enter("sc-control-load-");
    constexpr int kItems = 12;
    const std::wstring script = WriteDuckSpace(kItems);

    ShownEchoHost host;
    HostedControl &h = host.h;
    ASSERT_TRUE(host.advised->Advised());
    EchoSink &sink = host.advised->sink;

    // The editor opens a space as a cleared view given the space's script: its start-up events
    // are then sent to the host. The cleared view is not drawn on its own either.
    CSS_Space *space = h.Space();
    sc::win::PumpMessages();
    ASSERT_FALSE(space->IsDrawPending());
    const DWORD frames = space->Framework()->FrameCount;
    const uint32_t beforeClear = space->PumpedFrames();
    h.control->ClearView();
    EXPECT_EQ(space->Framework()->FrameCount, frames) << "the cleared view waits for the paint";
    EXPECT_TRUE(space->IsDrawPending());
    EXPECT_EQ(space->PumpedFrames(), beforeClear + 1) << "its frame's events still run";
    EXPECT_EQ(CurrentControlWindow, h.window);
    const uint32_t pumps = space->PumpedFrames();
    VARIANT_BOOL load = 0;
    sc::AdvanceManualClock(1);
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, script.c_str(), &load), L"SUCCESS!");
    // Every start-up event came back and ran in the frame of its echo; none of them drew.
    EXPECT_EQ(sink.echoes, kItems + 1);
    EXPECT_EQ(space->PumpedFrames(), pumps + kItems + 2) << "each fragment still runs its frame's events";
    EXPECT_EQ(space->Render.Items.GetSize(), kItems + 1) << "the Back and every Object are loaded";
    EXPECT_EQ(space->Framework()->FrameCount, frames) << "nothing is drawn while the space loads";
    EXPECT_TRUE(space->IsDrawPending());

    // The host's next paint draws the space once, with every item in it.
    sc::win::PumpMessages();
    EXPECT_EQ(space->Framework()->FrameCount, frames + 1);
    EXPECT_FALSE(space->IsDrawPending());
    sc::FrameImage drawn;
    ASSERT_TRUE(sc::GetLastFrame(space->SceneWindow(), drawn));
    for (int i = 1; i <= kItems; ++i) {
        const CSR_RenderItem *item = space->Render.FindItem(i, L"Object");
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->ScreenX, -1000) << "Object " << i << " was drawn";
    }
    sc::win::PumpMessages();
    EXPECT_EQ(space->Framework()->FrameCount, frames + 1) << "one paint, one frame";

    // What reads the drawn frame draws a frame still waiting first.
    SysFreeString(h.control->ResetView(L"<SpaceInfo><Resource RenderMethod='cartoon'/></SpaceInfo>", &load));
    EXPECT_TRUE(space->IsDrawPending());
    SysFreeString(h.control->GetSpaceScript());
    EXPECT_FALSE(space->IsDrawPending());
    EXPECT_EQ(space->Framework()->FrameCount, frames + 2);
}

// The memory the reading of a long script freed goes back to the system: at once in a control
// without its timer, else at the timer's next tick (not at the end of each of a host's calls in a
// row), or when the space is let go before the tick.
TEST_F(ControlTest, MemoryALongScriptFreedGoesBackAtTheNextTick) {
    const std::wstring longScript = L"<SpaceInfo><VariableCluster><Variable Id='1' Alias='" +
                                    std::wstring(size_t{1} << 20, L'v') + L"'/></VariableCluster></SpaceInfo>";
    const std::wstring shortScript = L"<SpaceInfo><Resource RenderMethod='cartoon'/></SpaceInfo>";
    VARIANT_BOOL load = 0;
    {
        HostedControl h;
        ASSERT_EQ(h.control->GetTimerId(), -1);
        EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, longScript.c_str(), &load), L"SUCCESS!");
        EXPECT_FALSE(h.control->FreedMemoryPending()) << "without the timer, at once";
    }
    HostedControl h;
    h.control->ShowWindow(SW_SHOW);
    sc::win::PumpMessages();
    ASSERT_NE(h.control->GetTimerId(), -1);
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, shortScript.c_str(), &load), L"SUCCESS!");
    EXPECT_FALSE(h.control->FreedMemoryPending()) << "a short script frees little";
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, longScript.c_str(), &load), L"SUCCESS!");
    EXPECT_TRUE(h.control->FreedMemoryPending());
    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, shortScript.c_str(), &load), L"SUCCESS!");
    EXPECT_TRUE(h.control->FreedMemoryPending()) << "still waiting for the tick";
    sc::win::AdvanceTime(100);
    EXPECT_FALSE(h.control->FreedMemoryPending()) << "the tick returned it";
    EXPECT_NE(h.Space()->FindVariable(1), nullptr);

    EXPECT_EQ(h.Call(&CStagecasterCtrl::ResetView, longScript.c_str(), &load), L"SUCCESS!");
    ASSERT_TRUE(h.control->FreedMemoryPending());
    h.control->DestroyView();
    EXPECT_FALSE(h.control->FreedMemoryPending()) << "the space let go returns it with its own";
}

// In play mode ClearView draws the cleared view at once, as every call there does.
TEST_F(ControlTest, ClearViewInPlayModeDrawsAtOnce) {
    HostedControl h;
    h.control->ShowWindow(SW_SHOW);
    sc::win::PumpMessages();
    h.control->EnableEvent(VARIANT_TRUE);
    CSS_Space *space = h.Space();
    ASSERT_TRUE(space->PlayMode);
    sc::win::PumpMessages();
    const DWORD frames = space->Framework()->FrameCount;
    h.control->ClearView();
    EXPECT_EQ(space->Framework()->FrameCount, frames + 1);
    EXPECT_FALSE(space->IsDrawPending());
}

// In edit mode a fragment's frame is drawn by the host's paint; the timer's next tick then runs
// the space on without drawing it again, and the tick after draws as every tick does.
TEST_F(ControlTest, TheTickAfterAPaintThatShowedAnEditDrawsNothing) {
    HostedControl h;
    h.control->ShowWindow(SW_SHOW);
    sc::win::PumpMessages();
    SendMessageW(h.window, WM_SETFOCUS, 0, 0);
    CSS_Space *space = h.Space();
    ASSERT_EQ(CurrentControlWindow, h.window);
    ASSERT_FALSE(space->PlayMode);
    const DWORD frames = space->Framework()->FrameCount;
    sc::win::AdvanceTime(100);
    EXPECT_EQ(space->Framework()->FrameCount, frames + 1) << "a tick with nothing edited draws";

    VARIANT_BOOL load = 0;
    SysFreeString(h.control->ResetView(L"<SpaceInfo><Resource RenderMethod='cartoon'/></SpaceInfo>", &load));
    ASSERT_TRUE(space->IsDrawPending());
    sc::win::PumpMessages();
    EXPECT_EQ(space->Framework()->FrameCount, frames + 2) << "the paint shows the edit";
    const uint32_t pumps = space->PumpedFrames();
    sc::win::AdvanceTime(100);
    EXPECT_EQ(space->PumpedFrames(), pumps + 1) << "the tick runs the space on";
    EXPECT_FLOAT_EQ(space->PumpStep(), 50.0f);
    EXPECT_EQ(space->Framework()->FrameCount, frames + 2) << "and draws nothing";
    sc::win::AdvanceTime(100);
    EXPECT_EQ(space->Framework()->FrameCount, frames + 3);

    // An edit that the tick meets before any paint is drawn by the tick, and the paint then
    // has nothing left to draw.
    SysFreeString(h.control->ResetView(L"<SpaceInfo><Resource RenderMethod='pencil'/></SpaceInfo>", &load));
    ASSERT_TRUE(space->IsDrawPending());
    sc::win::AdvanceTime(100);
    EXPECT_FALSE(space->IsDrawPending());
    EXPECT_EQ(space->Framework()->FrameCount, frames + 4);
    sc::win::PumpMessages();
    EXPECT_EQ(space->Framework()->FrameCount, frames + 4) << "one edit, one frame";
}

// The checks of a model's path (inside the style's folder, symbolic links followed) and its
// file's stamp are asked once in a host's call and kept to its end, the calls the host makes from
// inside its events included; the next call sees the file system as it is then.
TEST_F(ControlTest, WhatAPathWasFoundToBeLastsForOneHostCall) {
    namespace fs = std::filesystem;
    sc::testing::ScratchFolder scratch;
    scratch.Enter("sc-control-kept-");
    constexpr int kItems = 4;
    const std::wstring script = WriteDuckSpace(kItems);
    fs::rename("Resource/T/Mesh/duck.cha", "Resource/T/Mesh/model.cha");
    fs::copy_file("Resource/T/Mesh/model.cha", "outside.cha");
    fs::create_symlink("model.cha", "Resource/T/Mesh/duck.cha");
    const auto leadOut = [] {
        fs::remove("Resource/T/Mesh/duck.cha");
        fs::create_symlink(fs::absolute("outside.cha"), "Resource/T/Mesh/duck.cha");
    };

    ShownEchoHost host;
    HostedControl &h = host.h;
    ASSERT_TRUE(host.advised->Advised());
    EchoSink &sink = host.advised->sink;
    const auto meshes = [&] {
        int count = 0;
        for (int i = 1; i <= kItems; ++i)
            if (const CSR_RenderItem *item = h.Space()->Render.FindItem(i, L"Object"); item && item->Mesh)
                ++count;
        return count;
    };
    VARIANT_BOOL load = 0;
    const auto open = [&] {
        h.control->ClearView();
        sink.echoes = 0;
        ASSERT_EQ(h.Call(&CStagecasterCtrl::ResetView, script.c_str(), &load), L"SUCCESS!");
        ASSERT_EQ(sink.echoes, kItems + 1);
    };
    open();
    EXPECT_EQ(meshes(), kItems);

    // The link leads out of the folder after the first item's load, within the call: the call
    // keeps what it found.
    open();
    ASSERT_EQ(meshes(), kItems);
    sink.beforeEcho = [&, done = false]() mutable {
        if (!done && meshes() == 1) {
            leadOut();
            done = true;
        }
    };
    h.control->ClearView();
    sink.echoes = 0;
    ASSERT_EQ(h.Call(&CStagecasterCtrl::ResetView, script.c_str(), &load), L"SUCCESS!");
    sink.beforeEcho = nullptr;
    EXPECT_EQ(meshes(), kItems);
    // The next call finds the link leading out: no item has the model.
    open();
    EXPECT_EQ(meshes(), 0);
    // Nor does a call once the link is gone, until the file is back.
    fs::remove("Resource/T/Mesh/duck.cha");
    open();
    EXPECT_EQ(meshes(), 0);
    fs::create_symlink("model.cha", "Resource/T/Mesh/duck.cha");
    open();
    EXPECT_EQ(meshes(), kItems);
}
