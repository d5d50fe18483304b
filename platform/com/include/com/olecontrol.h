// The ActiveX control side: a control base in the manner of the class library's COleControl
// (its own child window in the container's site, virtual message handlers, PreTranslateMessage,
// a dispatch table, synchronous FireEvent to the container's sinks), the class factory with its
// self-registration, and the module object. Each control module links its own copy of this code,
// so factories and the module handle belong to that module.
#pragma once

#include "com/dispatch.h"
#include "com/ocidl.h"
#include "com/typeinfo.h"
#include "win/window.h"

#include <string>
#include <vector>

// The interface a container uses to place a control in its site window.
// {6D1F3C2A-5B7E-4E8A-9C41-2F0B8D7A3E91}
inline constexpr IID IID_IScOleEmbedding = {
    0x6D1F3C2A, 0x5B7E, 0x4E8A, {0x9C, 0x41, 0x2F, 0x0B, 0x8D, 0x7A, 0x3E, 0x91}};
struct IScOleEmbedding : IUnknown {
    // Creates the control window as a child of `site`, hidden, covering `rect`.
    virtual HRESULT CreateInPlace(HWND site, const RECT *rect, HWND *controlWindow) = 0;
    // Destroys the control window (the control's DestroyWindow override runs).
    virtual HRESULT Close() = 0;
    virtual HRESULT GetWindow(HWND *window) = 0;
    // Runs an OLE verb; OLEIVERB_PROPERTIES shows the property pages in a frame owned by `parent`.
    // OLEOBJ_S_INVALIDVERB for a verb the object does not know.
    virtual HRESULT DoVerb(LONG verb, HWND parent) = 0;

protected:
    ~IScOleEmbedding() = default;
};

// Property persistence in the class library's form: DoPropExchange runs once for loading and
// once for saving, and each PX_ function reads or writes one property by name.
class CPropExchange {
public:
    virtual ~CPropExchange() = default;
    BOOL IsLoading() const { return loading_; }
    // The version the loaded properties were saved with (after ExchangeVersion).
    DWORD GetVersion() const { return version_; }
    // Loading: the stored value converted to `vt` (VT_I2, VT_I4, VT_UI4, VT_BOOL, VT_BSTR with a
    // std::wstring), else the default; FALSE when it was missing or did not convert. Saving:
    // writes the value.
    virtual BOOL ExchangeProp(const wchar_t *name, VARTYPE vt, void *value, const void *defaultValue) = 0;
    // Loading reads "_Version" (the default when absent); saving writes `version`.
    BOOL ExchangeVersion(DWORD &version, DWORD defaultVersion, BOOL convert);

protected:
    explicit CPropExchange(bool loading) : loading_(loading) {}
    bool loading_;
    DWORD version_ = 0;
};
BOOL PX_Short(CPropExchange *px, const wchar_t *name, short &value, short defaultValue);
BOOL PX_Long(CPropExchange *px, const wchar_t *name, long &value, long defaultValue);
BOOL PX_ULong(CPropExchange *px, const wchar_t *name, ULONG &value, ULONG defaultValue);
BOOL PX_Bool(CPropExchange *px, const wchar_t *name, BOOL &value, BOOL defaultValue);
BOOL PX_String(CPropExchange *px, const wchar_t *name, std::wstring &value, const std::wstring &defaultValue);

// What a control's type library says besides its tables: the library, the dispatch interface
// and the class (their ids, names and help strings). The event interface is GetEventIID's.
struct ControlTypeLibrary {
    GUID libraryId;
    WORD major = 1;
    WORD minor = 0;
    const wchar_t *libraryName = L"";
    const wchar_t *libraryHelp = L"";
    const wchar_t *helpFile = L"";
    IID dispatchId;
    const wchar_t *dispatchName = L"";
    const wchar_t *dispatchHelp = L"";
    const wchar_t *eventName = L"";
    const wchar_t *eventHelp = L"";
    const wchar_t *className = L"";
    const wchar_t *classHelp = L"";
};

// Each module keeps its own class-library state here; switching it is not needed.
#define AFX_MANAGE_STATE(state)
#define AfxGetStaticModuleState() nullptr

class COleControl : public IDispatch,
                    public IConnectionPointContainer,
                    public IScOleEmbedding,
                    public IProvideClassInfo,
                    public ISpecifyPropertyPages {
public:
    COleControl();
    COleControl(const COleControl &) = delete;
    COleControl &operator=(const COleControl &) = delete;

    // IUnknown: the primary interface is IDispatch; the object goes away with its last Release
    // (its window is destroyed first).
    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDispatch over the table filled with DispMethod. Type information (one, the dispatch
    // interface's) is there when the control describes its library (GetTypeLibrary); it is made
    // from the method and event tables, once per class in this module.
    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override;

    // IConnectionPointContainer: one connection point, for the event interface.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint **point) override;

    // IScOleEmbedding.
    HRESULT CreateInPlace(HWND site, const RECT *rect, HWND *controlWindow) override;
    HRESULT Close() override;
    HRESULT GetWindow(HWND *window) override;
    HRESULT DoVerb(LONG verb, HWND parent) override;

    // IProvideClassInfo: the class (coclass) of the control's type library.
    HRESULT GetClassInfo(ITypeInfo **info) override;
    // ISpecifyPropertyPages over GetPropPageIDs.
    HRESULT GetPages(CAUUID *pages) override;

    // The window, as CWnd offers it.
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    virtual BOOL DestroyWindow();
    virtual BOOL PreTranslateMessage(MSG *msg);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
    BOOL KillTimer(UINT_PTR id);
    HWND SetFocus();
    void GetClientRect(RECT *rect) const;
    BOOL ShowWindow(int command);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT *rect, BOOL repaint = TRUE);
    BOOL IsWindowVisible() const;
    void Invalidate(BOOL erase = TRUE);
    HWND GetParent() const;

    // Calls every connected sink's Invoke with the event's arguments, synchronously; a sink may
    // call back into the control before this returns. Arguments are typed (short for a VT_I2
    // parameter, a string for VT_BSTR); the class library's form with a VTS_ list first
    // converts each argument to the listed type.
    template <class... A> void FireEvent(DISPID id, const A &...args) {
        sc::com::ArgList list(args...);
        if (const sc::com::MemberDescription *e = events_.Find(id))
            for (UINT i = 0; i < e->params.size() && i < sizeof...(A); ++i)
                list.Coerce(i, e->params[i].vt);
        FireEventParams(id, list.Params());
    }
    template <class... A> void FireEvent(DISPID id, const char *vtsList, const A &...args) {
        sc::com::ArgList list(args...);
        for (UINT i = 0; vtsList && vtsList[i] && i < sizeof...(A); ++i)
            list.Coerce(i, sc::com::detail::VtFromVts(static_cast<unsigned char>(vtsList[i])));
        FireEventParams(id, list.Params());
    }
    void FireEventParams(DISPID id, DISPPARAMS *params);

    // The control's class id and the event interface it fires (set by the derived class).
    virtual const CLSID &GetClassID() const = 0;
    virtual const IID &GetEventIID() const = 0;
    virtual DWORD GetMiscStatus() const { return 0; }
    // The library description; null (the default) for a control without type information.
    virtual const ControlTypeLibrary *GetTypeLibrary() const { return nullptr; }
    // The control's type library, made on first use and kept for the module's life.
    HRESULT GetTypeLib(ITypeLib **lib);
    // The CLSIDs of the control's property pages (none by default).
    virtual const CLSID *GetPropPageIDs(ULONG &count) {
        count = 0;
        return nullptr;
    }

    // Persistence (IPersistPropertyBag): the control's properties and its stock state. The base
    // exchanges the stock state: the extent ("_ExtentX", "_ExtentY", HIMETRIC) and "_StockProps".
    virtual void DoPropExchange(CPropExchange *px);
    BOOL ExchangeVersion(CPropExchange *px, DWORD versionDefault, BOOL convert = TRUE);
    BOOL ExchangeExtent(CPropExchange *px);
    void ExchangeStockProps(CPropExchange *px);
    // The extent, HIMETRIC: the window's size while there is one, else the last loaded one.
    SIZE GetExtent() const;

protected:
    virtual ~COleControl();

    // Fills the dispatch table; call from the derived constructor. The VTS_ list, the parameter
    // names and the help string describe the method for type information.
    template <class T, class R, class... A>
    void DispMethod(DISPID id, const wchar_t *name, R (T::*fn)(A...), const char *vtsList = nullptr,
                    const std::vector<std::wstring> &paramNames = {}, const wchar_t *help = nullptr) {
        static_assert(std::is_base_of_v<COleControl, T>, "methods of the control itself");
        dispatch_.Add(id, name, fn, vtsList, paramNames, help);
        dispatchSelf_ = static_cast<void *>(static_cast<T *>(this));
    }
    // A read-only property of the dispatch table.
    template <class T, class R> void DispPropertyGet(DISPID id, const wchar_t *name, R (T::*getter)(), const wchar_t *help = nullptr) {
        static_assert(std::is_base_of_v<COleControl, T>, "properties of the control itself");
        dispatch_.AddGet(id, name, getter, help);
        dispatchSelf_ = static_cast<void *>(static_cast<T *>(this));
    }
    // Fills the event table: FireEvent converts an event's arguments to its listed types.
    void DispEvent(DISPID id, const wchar_t *name, const char *vtsList,
                   const std::vector<std::wstring> &paramNames = {}, const wchar_t *help = nullptr) {
        events_.Add(id, name, vtsList, paramNames, help);
    }
    // The properties verb: shows the property pages in the platform's property frame, captioned
    // with the control's type name.
    virtual void OnProperties(HWND parent);
    virtual std::wstring GetUserTypeName() const;

    // Message dispatch: WindowProc maps the messages below to the handlers; every other message
    // and every base handler goes to Default (the default window procedure).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnDestroy();
    virtual void OnMove(int x, int y);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnPaint();
    virtual void OnSetFocus(HWND oldWindow);
    virtual void OnKillFocus(HWND newWindow);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnMouseMove(UINT flags, POINT point);
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnLButtonDblClk(UINT flags, POINT point);
    virtual void OnRButtonDown(UINT flags, POINT point);
    virtual void OnRButtonUp(UINT flags, POINT point);
    virtual BOOL OnMouseWheel(UINT flags, short delta, POINT point);
    // After WM_NCDESTROY; the window handle is already cleared.
    virtual void PostNcDestroy() {}
    // Runs before the object is deleted by its last Release.
    virtual void OnFinalRelease();

private:
    class ConnectionPoint;
    class PersistBag;
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    ULONG refs_ = 1;
    sc::com::DispatchTable dispatch_;
    sc::com::EventTable events_;
    PersistBag *persist_ = nullptr;
    SIZE extent_{0, 0};
    void *dispatchSelf_ = nullptr;
    ConnectionPoint *point_ = nullptr;
    MSG current_{};
};

// A property page on a dialog template: its window is a child of the frame holding one static
// text window per text of the template. The page edits nothing unless a derived class does.
class COlePropertyPage : public IPropertyPage {
public:
    struct DialogText {
        int id;
        RECT rect; // dialog units
        const wchar_t *text;
    };
    COlePropertyPage(UINT dialogId, SIZE dialogUnits);
    COlePropertyPage(const COlePropertyPage &) = delete;
    COlePropertyPage &operator=(const COlePropertyPage &) = delete;

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT SetPageSite(IPropertyPageSite *site) override;
    HRESULT Activate(HWND parent, const RECT *rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO *info) override;
    HRESULT SetObjects(ULONG count, IUnknown **objects) override;
    HRESULT Show(UINT command) override;
    HRESULT Move(const RECT *rect) override;
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }

    UINT GetDialogId() const { return dialogId_; }
    HWND GetSafeHwnd() const { return window_; }
    // The page's title (its caption string).
    virtual std::wstring GetCaption() const = 0;
    // The template's texts.
    virtual std::vector<DialogText> GetDialogTexts() const { return {}; }
    // Dialog units to pixels for the template's font ("MS Sans Serif" 8 pt: 6 by 13 base units).
    static RECT MapDialogRect(const RECT &units);

protected:
    virtual ~COlePropertyPage();

private:
    ULONG refs_ = 1;
    UINT dialogId_;
    SIZE dialogUnits_;
    HWND window_ = nullptr;
    std::vector<IUnknown *> objects_;
};

// The class factory of one COM class, registered with its module when constructed (a static
// object of the module). UpdateRegistry writes or removes the class's registry entries.
class COleObjectFactory : public IClassFactory {
public:
    using Creator = IUnknown *(*)(); // returns an object holding one reference

    struct Registration {
        const wchar_t *progId = nullptr;
        const wchar_t *typeName = nullptr;
        bool isControl = false;
        DWORD miscStatus = 0;
        const GUID *typeLib = nullptr;
        const wchar_t *typeLibVersion = L"1.0";
        const wchar_t *threadingModel = L"Apartment";
        int toolboxBitmap = 0; // resource id, 0 for none
    };

    COleObjectFactory(REFCLSID clsid, Creator create, const Registration &registration);
    virtual ~COleObjectFactory();

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override { return 2; } // static objects: never freed through Release
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override;
    HRESULT LockServer(BOOL lock) override;

    virtual BOOL UpdateRegistry(BOOL registerIt);
    const CLSID &GetClassID() const { return clsid_; }

    // Every factory of this module.
    static BOOL UpdateRegistryAll(BOOL registerIt);
    static HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void **object);
    static HRESULT CanUnloadNow();

private:
    CLSID clsid_;
    Creator create_;
    Registration registration_;
    std::wstring progId_, typeName_, typeLibVersion_, threadingModel_;
};

// The module object of a control library (one static instance per module).
class COleControlModule {
public:
    COleControlModule();
    virtual ~COleControlModule();
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    HINSTANCE m_hInstance = nullptr;
};

// This module's handle (its load address) and the path of its file.
HINSTANCE AfxGetInstanceHandle();
std::wstring AfxGetModulePath();
// Writes HKEY_CLASSES_ROOT\TypeLib\{id}\<version> for this module; false when the registry refuses.
BOOL AfxOleRegisterTypeLib(HINSTANCE instance, REFGUID typeLib, const wchar_t *helpString,
                           const wchar_t *version = L"1.0");
BOOL AfxOleUnregisterTypeLib(REFGUID typeLib, WORD major, WORD minor);

// Defines the module's exported DllGetClassObject and DllCanUnloadNow over its factories; the
// module writes DllRegisterServer/DllUnregisterServer itself.
#define SC_IMPLEMENT_CLASS_OBJECT_EXPORTS()                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, \
                                                                                void **object) {             \
        return COleObjectFactory::GetClassObject(clsid, riid, object);                                       \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                            \
        return COleObjectFactory::CanUnloadNow();                                                            \
    }
#define SC_COM_EXPORT extern "C" __attribute__((visibility("default")))
