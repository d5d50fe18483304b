#include "control/CStagecasterCtrl.h"

#include <cwchar>

#include "base/collections.h"
#include "base/memory.h"
#include "base/path.h"
#include "space/CSS_Space.h"
#include "control/DefaultSpaceScript.h"
#include "space/ModuleInstance.h"
#include "control/StagecasterIds.h"
#include "control/StagecasterResources.h"

CStagecasterCtrl::CStagecasterCtrl() {
    // _DStagecaster: the methods with their parameter types and names and their help strings,
    // which the type information reports.
    DispMethod(DISPID_STAGECASTER_ABOUTBOX, L"AboutBox", &CStagecasterCtrl::AboutBox, VTS_NONE);
    DispMethod(DISPID_STAGECASTER_SETVIEW, L"SetView", &CStagecasterCtrl::SetView, VTS_BSTR VTS_PBOOL,
               {L"strContent", L"pIsLoad"}, L"method SetView");
    DispMethod(DISPID_STAGECASTER_RESETVIEW, L"ResetView", &CStagecasterCtrl::ResetView, VTS_BSTR VTS_PBOOL,
               {L"strContent", L"pIsLoad"}, L"method ResetView");
    DispMethod(DISPID_STAGECASTER_DESTROYVIEW, L"DestroyView", &CStagecasterCtrl::DestroyView, VTS_NONE, {},
               L"method DestroyView");
    DispMethod(DISPID_STAGECASTER_CLEARVIEW, L"ClearView", &CStagecasterCtrl::ClearView, VTS_NONE, {},
               L"method ClearView");
    DispMethod(DISPID_STAGECASTER_GETSPACESCRIPT, L"GetSpaceScript", &CStagecasterCtrl::GetSpaceScript,
               VTS_NONE, {}, L"method GetSpaceScript");
    DispMethod(DISPID_STAGECASTER_ENABLEEVENT, L"EnableEvent", &CStagecasterCtrl::EnableEvent, VTS_BOOL,
               {L"EventFlag"}, L"method EnableEvent");
    DispMethod(DISPID_STAGECASTER_SAVETOIMAGEFILE, L"SaveToImageFile", &CStagecasterCtrl::SaveToImageFile,
               VTS_BSTR, {L"strFileName"});
    // _DStagecasterEvents.
    DispEvent(DISPID_STAGECASTER_SPACEACTION, L"SpaceAction", VTS_BSTR, {L"strXml"});
    DispEvent(DISPID_STAGECASTER_ONMOUSEMOVE, L"OnMouseMove", VTS_I2 VTS_I2, {L"PosX", L"PosY"});
    DispEvent(DISPID_STAGECASTER_ONMOUSEUP, L"OnMouseUp", VTS_I2 VTS_I2, {L"PosX", L"PosY"});
    DispEvent(DISPID_STAGECASTER_ONMOUSEDOWN, L"OnMouseDown", VTS_I2 VTS_I2, {L"PosX", L"PosY"});
}

CStagecasterCtrl::~CStagecasterCtrl() {
    ReleaseSpace();
}

IUnknown *CreateStagecasterCtrl() {
    return static_cast<IDispatch *>(new CStagecasterCtrl);
}

const CLSID &CStagecasterCtrl::GetClassID() const {
    return CLSID_Stagecaster;
}
const IID &CStagecasterCtrl::GetEventIID() const {
    return DIID__DStagecasterEvents;
}
DWORD CStagecasterCtrl::GetMiscStatus() const {
    return kStagecasterMiscStatus;
}

const ControlTypeLibrary *CStagecasterCtrl::GetTypeLibrary() const {
    static const ControlTypeLibrary library = [] {
        ControlTypeLibrary t;
        t.libraryId = LIBID_StagecasterLib;
        t.major = kTypeLibMajor;
        t.minor = kTypeLibMinor;
        t.libraryName = L"StagecasterLib";
        t.libraryHelp = kTypeLibHelpString;
        t.helpFile = kTypeLibHelpFile;
        t.dispatchId = DIID__DStagecaster;
        t.dispatchName = L"_DStagecaster";
        t.dispatchHelp = kDispatchHelpString;
        t.eventName = L"_DStagecasterEvents";
        t.eventHelp = kEventsHelpString;
        t.className = L"Stagecaster";
        t.classHelp = kClassHelpString;
        return t;
    }();
    return &library;
}

const CLSID *CStagecasterCtrl::GetPropPageIDs(ULONG &count) {
    static const CLSID pages[] = {CLSID_StagecasterPropPage};
    count = 1;
    return pages;
}

std::wstring CStagecasterCtrl::GetUserTypeName() const {
    return LoadModuleString(IDS_STAGECASTER);
}

void CStagecasterCtrl::DoPropExchange(CPropExchange *px) {
    // Version 1.0; the control has no persistent properties of its own.
    ExchangeVersion(px, MAKELONG(kTypeLibMinor, kTypeLibMajor));
    COleControl::DoPropExchange(px);
}

void CStagecasterCtrl::AboutBox() {
    // The About box, as far as a host can show it: its caption and its two lines.
    std::wstring text = std::wstring(kAboutLine1) + L"\n" + kAboutLine2;
    MessageBoxW(m_hWnd, text.c_str(), kAboutCaption, MB_OK);
}

BSTR CStagecasterCtrl::SetView(LPCTSTR strContent, VARIANT_BOOL *pIsLoad) {
    // What the file system says of a path is asked once in the call (a script's items name the
    // same files many times); the next call asks again.
    sc::KeptPathAnswers kept;
    if (Space)
        return SysAllocString(L"");
    // The host's text is read where it lies; one too long for a script is not read at all: the
    // space starts empty.
    const size_t length = strContent ? std::wcslen(strContent) : 0;
    const bool tooLong = length > kMaxScriptCharacters;
    const std::wstring_view text = tooLong ? std::wstring_view() : std::wstring_view(strContent, length);
    CurrentControlWindow = m_hWnd;
    Space = new CSS_Space(this, ModuleInstance());
    SpaceRegistry.Add(Space);
    SpaceHold hold(Space);
    std::wstring message;
    int result = CSS_Space::InitSpace(Space, m_hWnd, text, message);
    if (tooLong) {
        message = CSS_Space::RefuseLongScript(length);
        result = 0;
    }
    if (pIsLoad)
        *pIsLoad = static_cast<VARIANT_BOOL>(result); // 1, not VARIANT_TRUE
    ReturnWorkingMemory(text.size());
    return SysAllocString(message.c_str());
}

BSTR CStagecasterCtrl::ResetView(LPCTSTR strContent, VARIANT_BOOL *pIsLoad) {
    // As in SetView; a call the host makes from inside an event this call raised is a part of it.
    sc::KeptPathAnswers kept;
    if (!Space)
        return SetView(strContent, pIsLoad);
    // A text too long for a script is refused before it is copied.
    const size_t length = strContent ? std::wcslen(strContent) : 0;
    std::wstring message = CSS_Space::RefuseLongScript(length);
    if (!message.empty()) {
        if (pIsLoad)
            *pIsLoad = 0;
        return SysAllocString(message.c_str());
    }
    // Read in place: the host's string lasts for the call.
    SpaceHold hold(Space);
    const wchar_t *answer = CSS_Space::ApplySpaceXml(
        pIsLoad, Space, std::wstring_view(strContent ? strContent : L"", length), message);
    ReturnWorkingMemory(length);
    if (m_hWnd) {
        // In edit mode the frame of a fragment is drawn when the host next paints the control:
        // a space whose start-up events come back one by one draws once, not once per event.
        if (Space && !Space->PlayMode) {
            CurrentControlWindow = m_hWnd;
            CSS_Space::PumpFrameDrawingLater(Space, 10.0f);
        } else {
            SendMessage(WM_SETFOCUS);
        }
    }
    return SysAllocString(answer);
}

void CStagecasterCtrl::ReturnWorkingMemory(size_t length) {
    // What the reading of a long script freed (its document and working arrays) would otherwise
    // stay resident, kept by the C library for reuse, under the next call's memory.
    if (length < kLongScript)
        return;
    if (TimerId != -1 && TimerId != 0 && m_hWnd)
        FreeMemoryPending = true;
    else
        sc::ReturnFreeMemory();
}

void CStagecasterCtrl::ReturnPendingMemory() {
    if (!FreeMemoryPending)
        return;
    FreeMemoryPending = false;
    sc::ReturnFreeMemory();
}

void CStagecasterCtrl::DestroyView() {
    ReleaseSpace();
}

void CStagecasterCtrl::ClearView() {
    if (!Space)
        return;
    SpaceHold hold(Space);
    Space->ClearSpace(true);
    if (!m_hWnd)
        return;
    // As after ResetView: in edit mode the cleared view is drawn when the host next paints (a
    // host opening a space gives its script at once, and the paint draws the space read).
    if (!Space->PlayMode) {
        CurrentControlWindow = m_hWnd;
        CSS_Space::PumpFrameDrawingLater(Space, 10.0f);
    } else {
        SendMessage(WM_SETFOCUS);
    }
}

BSTR CStagecasterCtrl::GetSpaceScript() {
    // Writing sends the item report (SpaceAction) before the script is returned.
    if (!Space)
        return SysAllocStringLen(nullptr, 0);
    SpaceHold hold(Space);
    DrawPending(); // the positions written are those of the last drawn frame
    if (WritingScript) {
        // Asked again from inside the item report of a writing: the room is in use, so this
        // script is written on its own.
        std::wstring script;
        CSS_Space::BuildSpaceScript(Space, script);
        return SysAllocStringLen(script.data(), static_cast<UINT>(script.size()));
    }
    // The script is written into the space's working room, and the room is the result: no copy.
    WritingScript = true;
    const bool written = !CSS_Space::WriteSpaceScript(Space).empty();
    WritingScript = false;
    if (!Space || !written)
        return SysAllocStringLen(nullptr, 0);
    return Space->HandWrittenScript();
}

void CStagecasterCtrl::EnableEvent(VARIANT_BOOL EventFlag) {
    if (!Space)
        return;
    SpaceHold hold(Space);
    CSS_Space::SetPlayMode(Space, EventFlag != 0);
    if (m_hWnd)
        SendMessage(WM_SETFOCUS);
}

void CStagecasterCtrl::SaveToImageFile(LPCTSTR strFileName) {
    // The host hears nothing of the result, written or not.
    SpaceHold hold(Space);
    if (Space)
        DrawPending();
    if (Space) {
        Space->Render.SaveBackBuffer(strFileName ? strFileName : L"");
    }
}

void CStagecasterCtrl::FireSpaceAction(const std::wstring &xml) {
    // The message goes as far as a C string would; its string is written into a kept room.
    // The control outlives the event's string, whose room is its own, even when the host
    // releases it from inside the event.
    AddRef();
    FireEvent(DISPID_STAGECASTER_SPACEACTION,
              sc::com::HandedBstr{MessageTexts.Hand(std::wstring_view(xml.c_str()))});
    Release();
}
void CStagecasterCtrl::FireOnMouseMove(short x, short y) {
    FireEvent(DISPID_STAGECASTER_ONMOUSEMOVE, x, y);
}
void CStagecasterCtrl::FireOnMouseUp(short x, short y) {
    FireEvent(DISPID_STAGECASTER_ONMOUSEUP, x, y);
}
void CStagecasterCtrl::FireOnMouseDown(short x, short y) {
    FireEvent(DISPID_STAGECASTER_ONMOUSEDOWN, x, y);
}

int CStagecasterCtrl::OnCreate(LPCREATESTRUCT create) {
    if (COleControl::OnCreate(create) == -1)
        return -1;
    VARIANT_BOOL load = 0;
    SysFreeString(SetView(DefaultSpaceScript, &load));
    // The display mode that the return from full screen restores.
    if (Space)
        Space->Render.SaveDisplayMode();
    return 0;
}

void CStagecasterCtrl::OnMove(int x, int y) {
    COleControl::OnMove(x, y);
    if (!Space)
        return;
    SpaceHold hold(Space);
    CurrentControlWindow = m_hWnd;
    ::ShowWindow(Space->SceneWindow(), Space->IsShown() ? SW_SHOW : SW_HIDE);
}

void CStagecasterCtrl::OnPaint() {
    ValidateRect(m_hWnd, nullptr); // the control paints nothing itself
    // A frame that has moved and waits to be drawn is only drawn.
    if (Space && Space->IsDrawPending()) {
        SpaceHold hold(Space);
        CurrentControlWindow = m_hWnd;
        CSS_Space::DrawPendingFrame(Space);
        return;
    }
    SendMessage(WM_SETFOCUS);
}

void CStagecasterCtrl::DrawPending() {
    if (!Space || !Space->IsDrawPending() || !m_hWnd)
        return;
    SpaceHold hold(Space);
    CurrentControlWindow = m_hWnd;
    CSS_Space::DrawPendingFrame(Space);
}

void CStagecasterCtrl::OnSetFocus(HWND oldWindow) {
    COleControl::OnSetFocus(oldWindow);
    if (!m_hWnd || !Space)
        return;
    SpaceHold hold(Space);
    CurrentControlWindow = m_hWnd;
    CSS_Space::PumpFrame(Space, 10.0f, 0);
}

void CStagecasterCtrl::OnShowWindow(BOOL show, UINT status) {
    COleControl::OnShowWindow(show, status);
    if (!Space)
        return;
    SpaceHold hold(Space);
    if (TimerId == -1) {
        TimerId = reinterpret_cast<INT_PTR>(m_hWnd);
        SetTimer(static_cast<UINT_PTR>(TimerId), 100, nullptr);
        SendMessage(WM_SETFOCUS);
        if (Space && Space->SceneWindow())
            ::SetFocus(Space->SceneWindow());
    }
    if (Space && Space->SceneWindow()) {
        if (show)
            CurrentControlWindow = m_hWnd;
        Space->SetShown(show != 0);
    }
}

void CStagecasterCtrl::OnTimer(UINT_PTR id) {
    if (!Space)
        return;
    if (static_cast<INT_PTR>(id) == TimerId) {
        SpaceHold hold(Space);
        if (CurrentControlWindow == m_hWnd) {
            if (Space->PlayMode)
                CSS_Space::PumpFrame(Space, 50.0f, 1);
            else
                CSS_Space::PumpEditTick(Space, 50.0f);
        }
        if (Space && Space->SceneWindow())
            ::SendMessageW(Space->SceneWindow(), WM_SETFOCUS, 0, 0);
        ReturnPendingMemory();
    }
    Default();
}

BOOL CStagecasterCtrl::PreTranslateMessage(MSG *msg) {
    // Keys go to the render window only while it is embedded in the control (not full screen).
    // A key message addressed to the render window itself (it has the focus) reaches it when it
    // is dispatched: sending it on as well would deliver the press twice.
    SpaceHold hold(Space);
    const bool embedded = Space && Space->Render.Embedded;
    if (Space && Space->IsLoaded() && embedded) {
        if (msg->message == WM_KEYDOWN) {
            Space->LatchKey();
            // The window, not the space: a host may let the space go from inside the first send.
            const HWND render = Space->SceneWindow();
            const bool forRender = msg->hwnd == render;
            switch (msg->wParam) {
            case VK_TAB:
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (!forRender)
                    ::SendMessageW(render, msg->message, msg->wParam, msg->lParam);
                break;
            case VK_RETURN:
                if (!forRender)
                    ::SendMessageW(render, WM_KEYDOWN, VK_RETURN, msg->lParam);
                ::SendMessageW(render, WM_CHAR, VK_RETURN, msg->lParam);
                break;
            default:
                break;
            }
        }
    }
    if (msg->message == WM_CHAR && Space) {
        if (Space->IsLoaded() && embedded)
            ::SendMessageW(Space->SceneWindow(), WM_CHAR, msg->wParam, msg->lParam);
        return TRUE;
    }
    return COleControl::PreTranslateMessage(msg);
}

BOOL CStagecasterCtrl::DestroyWindow() {
    ReleaseSpace();
    return COleControl::DestroyWindow();
}

void CStagecasterCtrl::OnDestroy() {
    // A window destroyed by the window system's own call, not through DestroyWindow: the space's
    // render window goes with it, and so does the space.
    ReleaseSpace();
    COleControl::OnDestroy();
}

void CStagecasterCtrl::ReleaseSpace() {
    if (!Space)
        return;
    if (TimerId != -1 && TimerId != 0 && m_hWnd)
        KillTimer(static_cast<UINT_PTR>(TimerId));
    TimerId = 0;
    // Released from inside an event the space raised, the space lives on until the call that
    // raised it returns; this control is done with it now.
    CSS_Space *space = Space;
    Space = nullptr;
    CSS_Space::Discard(space);
    ReturnPendingMemory();
}
