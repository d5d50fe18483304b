// A small control for testing containers: it offers the engine control's dispatch interface and
// events with simple, observable behaviour. It keeps the script text it is given, counts timer
// ticks, keys and characters, fires SpaceAction for "<Raise .../>" requests and mouse events in
// edit mode, records how deeply ResetView calls were nested and the candidate lists its input
// context was given, and presents a 2x2 frame per tick.
#include "base/crt.h"
#include "base/format.h"
#include "base/frame.h"
#include "base/files.h"
#include "com/olecontrol.h"
#include "win/ime.h"
#include "win/registry.h"

#include <algorithm>
#include <string>

namespace {

// {0B3C8E52-6F1D-4A77-8E2B-5D9C1A4F7E60}
constexpr CLSID CLSID_TestCtrl = {
    0x0B3C8E52, 0x6F1D, 0x4A77, {0x8E, 0x2B, 0x5D, 0x9C, 0x1A, 0x4F, 0x7E, 0x60}};
// {FCEA0E53-D419-45DC-8BB8-45B16C4A8169}: the engine control's event interface.
constexpr IID IID_Events = {0xFCEA0E53, 0xD419, 0x45DC, {0x8B, 0xB8, 0x45, 0xB1, 0x6C, 0x4A, 0x81, 0x69}};
// {5E21A7C4-3D90-4B6F-A1E8-7C2F4B9D0A13}
constexpr GUID LIBID_Test = {0x5E21A7C4, 0x3D90, 0x4B6F, {0xA1, 0xE8, 0x7C, 0x2F, 0x4B, 0x9D, 0x0A, 0x13}};

// OnCreate makes an empty space as soon as the window exists, so a host's first SetView is refused
// until it calls DestroyView. hasSpace_ gates most of the dispatch methods, and the counters run
// for the object's whole life.
class CTestCtrl : public COleControl {
public:
    CTestCtrl() {
        // These numbers are the dispatch ids that hosts invoke by: the tests call 2 for ResetView
        // and 5 for GetSpaceScript, and expect DISP_E_MEMBERNOTFOUND for ids that are not in this
        // list, such as 99 and 123.
        DispMethod(DISPID_ABOUTBOX, L"AboutBox", &CTestCtrl::AboutBox);
        DispMethod(1, L"SetView", &CTestCtrl::SetView);
        DispMethod(2, L"ResetView", &CTestCtrl::ResetView);
        DispMethod(3, L"DestroyView", &CTestCtrl::DestroyView);
        DispMethod(4, L"ClearView", &CTestCtrl::ClearView);
        DispMethod(5, L"GetSpaceScript", &CTestCtrl::GetSpaceScript);
        DispMethod(6, L"EnableEvent", &CTestCtrl::EnableEvent);
        DispMethod(7, L"SaveToImageFile", &CTestCtrl::SaveToImageFile);
    }
    const CLSID &GetClassID() const override { return CLSID_TestCtrl; }
    const IID &GetEventIID() const override { return IID_Events; }

    void AboutBox() { MessageBoxW(m_hWnd, L"Test Control, Version 1.0", L"About Test Control", MB_OK); }

    // Takes the text only when no space exists. Otherwise it returns an empty string and writes
    // neither script_ nor *isLoad, so the caller's initial value stays.
    BSTR SetView(LPCTSTR text, VARIANT_BOOL *isLoad) {
        if (hasSpace_)
            return SysAllocString(L"");
        hasSpace_ = true;
        script_ = text;
        // Only the first character is looked at. "abc" gives a load flag of 0, yet it is kept as
        // the script and the space still counts as made.
        bool ok = script_.empty() || script_[0] == L'<';
        if (isLoad)
            *isLoad = ok ? 1 : 0;
        // Empty text has to be tested first, because ok is true for it as well.
        return SysAllocString(script_.empty() ? L"EMPTY DOCUMENT!" : ok ? L"SUCCESS!" : L"not a script");
    }

    // May be re-entered: FireEvent runs the host's handler before it returns, and that handler may
    // call back here. depth_ counts the calls in progress; without a space the text goes to
    // SetView and is not counted.
    BSTR ResetView(LPCTSTR text, VARIANT_BOOL *isLoad) {
        if (!hasSpace_)
            return SetView(text, isLoad);
        ++depth_;
        std::wstring t = text;
        // A plain call leaves nested_ alone, so it reads 0 until a call arrives from inside
        // another; one echo inside a call makes it 2.
        if (depth_ > 1)
            nested_ = std::max(nested_, depth_);
        // An echoed event is counted but kept out of the script. Other text is appended, the
        // "<Raise .../>" and "<Notify/>" requests included.
        if (t.find(L"<FireEvent>") != std::wstring::npos)
            ++echoes_;
        else
            script_ += t;
        // "<Raise n='k'/>" fires k raised events, each of which the host may echo at once.
        size_t at = t.find(L"<Raise n='");
        // The searched prefix is 10 characters long, so the number starts at at + 10. _wtoi stops
        // at the closing quote: "<Raise n='2'/>" gives 2 and fires events with ID 1 and 2. Text
        // that is not a number gives 0 and fires none.
        if (at != std::wstring::npos) {
            int n = _wtoi(t.c_str() + at + 10);
            for (int i = 0; i < n; ++i)
                FireEvent(
                    1, sc::Format(L"<FireEvent><Event ID='%d' SubID='0' Animation='3' EventFlag='ON_KEYDOWN'>"
                                  L"</Event></FireEvent>",
                                  i + 1));
        }
        if (t.find(L"<Notify/>") != std::wstring::npos)
            FireEvent(
                1, std::wstring(L"<FromSpaceEvent EventTag='OnClick' SourceType='Back'></FromSpaceEvent>"));
        if (isLoad)
            *isLoad = 1;
        // Sent, not posted, so OnSetFocus has counted it in focusFrames_ before the result goes
        // back.
        if (m_hWnd)
            SendMessage(WM_SETFOCUS);
        // Must come after the events above, or an echo made from inside them would not be seen as
        // nested.
        --depth_;
        return SysAllocString(L"SUCCESS!");
    }

    // Lets the next SetView take new text. The counters, recorded input and play_ carry over.
    void DestroyView() {
        hasSpace_ = false;
        script_.clear();
    }
    // Keeps the space, so SetView is still refused afterwards while ResetView appends to the
    // emptied script.
    void ClearView() {
        if (hasSpace_)
            script_.clear();
    }

    BSTR GetSpaceScript() {
        if (!hasSpace_)
            return SysAllocString(L"");
        // Like the engine, report to the host before answering.
        FireEvent(1, std::wstring(L"<ItemReport/>"));
        // Built after the event, so whatever the host changes from its handler is already in the
        // answer. The candidates attribute appears only once a notification has been recorded.
        std::wstring s =
            sc::Format(L"<State ticks='%d' focus='%d' echoes='%d' nested='%d' play='%d' keys='%s' "
                       L"chars='%s'%s>\r\n%s\r\n</State>",
                       ticks_, focusFrames_, echoes_, nested_, play_ ? 1 : 0, keys_, chars_,
                       candidates_.empty() ? std::wstring() : L" candidates='" + candidates_ + L"'", script_);
        return SysAllocString(s.c_str());
    }

    // While play_ is set, Mouse fires nothing.
    void EnableEvent(VARIANT_BOOL on) {
        if (hasSpace_)
            play_ = on != 0;
    }

    void SaveToImageFile(LPCTSTR file) {
        HANDLE h =
            CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return;
        const char text[] = "test image\n";
        DWORD written = 0;
        // The terminating null is left out, so the file holds 11 bytes.
        WriteFile(h, text, sizeof text - 1, &written, nullptr);
        CloseHandle(h);
    }

protected:
    int OnCreate(LPCREATESTRUCT cs) override {
        if (COleControl::OnCreate(cs) == -1)
            return -1;
        VARIANT_BOOL load = 0;
        // No caller receives this string, so it is freed here.
        SysFreeString(SetView(L"", &load));
        return 0;
    }
    void OnShowWindow(BOOL show, UINT status) override {
        COleControl::OnShowWindow(show, status);
        // timer_ is never reset, so hiding and showing the window again does not start a second
        // timer.
        if (show && !timer_) {
            timer_ = true;
            SetTimer(1, 100, nullptr);
        }
    }
    void OnSetFocus(HWND old) override {
        COleControl::OnSetFocus(old);
        ++focusFrames_;
    }
    void OnTimer(UINT_PTR id) override {
        if (id != 1)
            return;
        ++ticks_;
        // The first pixel carries the tick count in its low bits, so a test can tell frames apart:
        // the second tick gives 0xFF000002. The last argument, 8, is the bytes in a row of two
        // 4-byte pixels.
        const uint32_t pixels[4] = {0xFF000000u | static_cast<uint32_t>(ticks_), 0xFFFFFFFF, 0xFF0000FF,
                                    0xFF00FF00};
        sc::PresentFrame(m_hWnd, pixels, 2, 2, 8);
    }
    void OnKeyDown(UINT ch, UINT, UINT) override { keys_ += std::to_wstring(ch) + L" "; }
    void OnChar(UINT ch, UINT, UINT) override { chars_ += static_cast<wchar_t>(ch); }
    // The first argument is the event id: 2 for a move, 3 for either button going up, 4 for the
    // left button going down.
    void OnMouseMove(UINT, POINT p) override { Mouse(2, p); }
    void OnLButtonUp(UINT, POINT p) override { Mouse(3, p); }
    void OnRButtonUp(UINT, POINT p) override { Mouse(3, p); }
    void OnLButtonDown(UINT, POINT p) override { Mouse(4, p); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_IME_NOTIFY)
            NoteCandidates(wParam);
        return COleControl::WindowProc(message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG *msg) override {
        // Escape never reaches the control's window.
        return msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE;
    }

private:
    // Each candidate notification, with the list the input context then holds:
    // "open:SELECTION/PAGE-START/PAGE-SIZE:A B C;", shown as the state's candidates.
    void NoteCandidates(WPARAM command) {
        const wchar_t *what = command == IMN_OPENCANDIDATE     ? L"open"
                              : command == IMN_CHANGECANDIDATE ? L"change"
                              : command == IMN_CLOSECANDIDATE  ? L"close"
                                                               : nullptr;
        // Other input method notifications leave no record.
        if (!what)
            return;
        std::wstring note = what;
        HIMC himc = ImmGetContext(m_hWnd);
        // Called without a buffer, this returns the size needed. Zero means the context holds no
        // list, and the note is then the bare word, as in "close;".
        const DWORD bytes = ImmGetCandidateListW(himc, 0, nullptr, 0);
        if (bytes) {
            std::vector<BYTE> buffer(bytes);
            auto *list = reinterpret_cast<CANDIDATELIST *>(buffer.data());
            if (ImmGetCandidateListW(himc, 0, list, bytes) == bytes) {
                note += sc::Format(L":%d/%d/%d:", static_cast<int>(list->dwSelection),
                                   static_cast<int>(list->dwPageStart), static_cast<int>(list->dwPageSize));
                // The offsets count bytes from the start of the structure, hence the addition to
                // the byte buffer before the cast to text.
                for (DWORD i = 0; i < list->dwCount; ++i)
                    note += std::wstring(i ? L" " : L"") +
                            reinterpret_cast<const wchar_t *>(buffer.data() + list->dwOffset[i]);
            }
        }
        ImmReleaseContext(m_hWnd, himc);
        candidates_ += note + L";";
    }

    void Mouse(DISPID id, POINT p) {
        if (!play_)
            FireEvent(id, EVENT_PARAM(VTS_I2 VTS_I2), p.x, p.y);
    }

    bool hasSpace_ = false;
    bool play_ = false;
    bool timer_ = false;
    std::wstring script_, keys_, chars_, candidates_;
    // depth_ is the number of ResetView calls now running; nested_ is the deepest nesting seen.
    int ticks_ = 0, focusFrames_ = 0, echoes_ = 0, depth_ = 0, nested_ = 0;
};

// The cast through IDispatch settles which base the IUnknown pointer is taken from.
IUnknown *CreateTestCtrl() {
    return static_cast<IDispatch *>(new CTestCtrl);
}

COleObjectFactory::Registration Registration() {
    COleObjectFactory::Registration r;
    r.progId = L"SCTEST.TestCtrl.1";
    r.typeName = L"Test Control";
    r.isControl = true;
    r.miscStatus = 0x20191;
    r.typeLib = &LIBID_Test;
    return r;
}

// Constructed while the library loads, so it exists before the exported functions below go through
// the factories.
COleObjectFactory g_factory(CLSID_TestCtrl, &CreateTestCtrl, Registration());

} // namespace

SC_IMPLEMENT_CLASS_OBJECT_EXPORTS()

SC_COM_EXPORT HRESULT DllRegisterServer() {
    // The two steps return different codes, so a caller can tell whether the type library or the
    // class entries failed. The classes are not touched if the first step fails.
    if (!AfxOleRegisterTypeLib(AfxGetInstanceHandle(), LIBID_Test, L"Test Control module"))
        return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(TRUE))
        return SELFREG_E_CLASS;
    return S_OK;
}

SC_COM_EXPORT HRESULT DllUnregisterServer() {
    if (!AfxOleUnregisterTypeLib(LIBID_Test, 1, 0))
        return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(FALSE))
        return SELFREG_E_CLASS;
    return S_OK;
}
