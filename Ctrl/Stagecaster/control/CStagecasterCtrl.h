// The engine control: a thin shell whose dispatch methods forward to the control's space and
// whose window timer drives the frame pump.
#pragma once

#include "com/bstrroom.h"
#include "com/olecontrol.h"
#include "space/SpaceOwner.h"

#include <string>

class CSS_Space;

class CStagecasterCtrl : public COleControl, public SpaceOwner {
public:
    CStagecasterCtrl();

    // Dispatch methods of _DStagecaster. Returned strings are allocated here; the caller frees them.
    void AboutBox();
    BSTR SetView(LPCTSTR strContent, VARIANT_BOOL *pIsLoad);
    BSTR ResetView(LPCTSTR strContent, VARIANT_BOOL *pIsLoad);
    void DestroyView();
    void ClearView();
    BSTR GetSpaceScript();
    void EnableEvent(VARIANT_BOOL EventFlag);
    void SaveToImageFile(LPCTSTR strFileName);

    // SpaceOwner: the control's window and its events.
    HWND GetControlWindow() const override { return m_hWnd; }
    void FireSpaceAction(const std::wstring &xml) override;
    void FireOnMouseMove(short x, short y) override;
    void FireOnMouseUp(short x, short y) override;
    void FireOnMouseDown(short x, short y) override;

    const CLSID &GetClassID() const override;
    const IID &GetEventIID() const override;
    DWORD GetMiscStatus() const override;
    // The type library: StagecasterLib 1.0 with _DStagecaster, _DStagecasterEvents and the class.
    const ControlTypeLibrary *GetTypeLibrary() const override;
    // One page, the control's property page.
    const CLSID *GetPropPageIDs(ULONG &count) override;
    void DoPropExchange(CPropExchange *px) override;
    // String 1, "Stagecaster Control".
    std::wstring GetUserTypeName() const override;

    BOOL PreTranslateMessage(MSG *msg) override;
    BOOL DestroyWindow() override;
    // Stops the timer and lets the space go (nothing without one): destroyed at once, or, when
    // the host releases it from inside an event, once the call that raised the event returns.
    void ReleaseSpace();

    CSS_Space *GetSpace() const { return Space; }
    INT_PTR GetTimerId() const { return TimerId; }
    // Whether memory a long script's reading freed waits for the next timer tick to go back.
    bool FreedMemoryPending() const { return FreeMemoryPending; }

protected:
    ~CStagecasterCtrl() override;

    int OnCreate(LPCREATESTRUCT create) override;
    void OnDestroy() override;
    void OnMove(int x, int y) override;
    void OnPaint() override;
    void OnSetFocus(HWND oldWindow) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnTimer(UINT_PTR id) override;

private:
    // Draws the frame a script fragment left to draw, before what reads the drawn frame.
    void DrawPending();
    // After a script of `length` characters was read: the memory the reading freed goes back to
    // the system when the script was long (kLongScript characters or more), at the timer's next
    // tick while it runs (a host's calls in a row reuse it, rather than each one faulting in its
    // working memory afresh), else at once.
    void ReturnWorkingMemory(size_t length);
    static constexpr size_t kLongScript = size_t{1} << 20;
    bool FreeMemoryPending = false;
    // What ReturnWorkingMemory left for the tick goes back now.
    void ReturnPendingMemory();

    // -1 never shown; the control's window handle while the timer runs; 0 after release.
    INT_PTR TimerId = -1;
    CSS_Space *Space = nullptr; // owned
    bool WritingScript = false; // GetSpaceScript is writing into the space's working room
    // The rooms of the messages fired to the host: a space that starts fires one per start-up
    // event, each answered from inside the one before.
    sc::com::BstrRooms MessageTexts{kKeptMessageRoom};
    static constexpr size_t kKeptMessageRoom = size_t{1} << 16;
};

// Creates a control object holding one reference (the class factory's creator).
IUnknown *CreateStagecasterCtrl();
