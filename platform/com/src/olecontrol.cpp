/*
 * Gives a windowed control its COM side: reference counting, dispatch, events, persistence, type
 * information and the child window. The container calls in through Invoke, which goes to the
 * dispatch table, and the control calls out through FireEventParams to the sinks of its connection
 * point. Window messages arrive at StaticWindowProc and go through WindowProc to the On handlers,
 * which here pass them to Default. Loading and saving wrap a property bag in a CPropExchange and
 * run the same DoPropExchange. Calls that may run outside code are bracketed by AddRef and
 * Release, since the container may let go of the control meanwhile.
 */
#include "com/olecontrol.h"

#include "base/strings.h"
#include "win/host.h"

#include <algorithm>
#include <span>
#include <vector>

// The event connection point: sinks in order of connection.
class COleControl::ConnectionPoint final : public IConnectionPoint {
public:
    explicit ConnectionPoint(COleControl *owner) : owner_(owner) {}

    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
            *object = static_cast<IConnectionPoint *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as its control.
    ULONG AddRef() override { return owner_ ? owner_->AddRef() : 1; }
    // Both counts go to the owner, so whoever holds the connection point keeps the control alive.
    // After Detach there is no owner and the answer is a constant 1.
    ULONG Release() override { return owner_ ? owner_->Release() : 1; }

    HRESULT GetConnectionInterface(IID *iid) override {
        if (!iid)
            return E_POINTER;
        *iid = owner_->GetEventIID();
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) override {
        if (!container)
            return E_POINTER;
        *container = owner_;
        owner_->AddRef();
        return S_OK;
    }
    // Asks the sink for the event interface first and for plain IDispatch only if that fails;
    // events go through Invoke either way. The reference gained here is kept in sinks_ until
    // Unadvise or DisconnectAll releases it.
    HRESULT Advise(IUnknown *sink, DWORD *cookie) override {
        if (!sink || !cookie)
            return E_POINTER;
        void *p = nullptr;
        if (FAILED(sink->QueryInterface(owner_->GetEventIID(), &p)) &&
            FAILED(sink->QueryInterface(IID_IDispatch, &p)))
            return CONNECT_E_CANNOTCONNECT;
        // Cookies count up from 1, so a sink that disconnects and connects again gets a new one,
        // and Fire does not take it for the entry it copied.
        sinks_.push_back({++lastCookie_, static_cast<IDispatch *>(p)});
        *cookie = lastCookie_;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override {
        auto it = std::find_if(sinks_.begin(), sinks_.end(),
                               [cookie](const Entry &e) { return e.cookie == cookie; });
        if (it == sinks_.end())
            return CONNECT_E_NOCONNECTION;
        IDispatch *sink = it->sink;
        // Erased before the release, because releasing may run the sink's code, which may call
        // back into this list.
        sinks_.erase(it);
        sink->Release();
        return S_OK;
    }

    void Fire(DISPID id, DISPPARAMS *params) {
        // A sink may disconnect (or connect another) while it runs: the sinks connected now are
        // walked from a copy, on the stack for the few a control has (an event is fired for every
        // start-up event of a space).
        constexpr size_t kFew = 4;
        Entry few[kFew];
        std::vector<Entry> many;
        const size_t count = sinks_.size();
        const Entry *now = few;
        if (count <= kFew) {
            std::copy(sinks_.begin(), sinks_.end(), few);
        } else {
            many = sinks_;
            now = many.data();
        }
        for (const Entry &e : std::span<const Entry>(now, count)) {
            // The copy holds pointers without references, so an entry counts only while its cookie
            // is still in sinks_. If the first sink's handler disconnects the second, the second
            // is skipped here instead of being called after its release.
            auto still = std::find_if(sinks_.begin(), sinks_.end(),
                                      [&](const Entry &x) { return x.cookie == e.cookie; });
            if (still == sinks_.end())
                continue;
            IDispatch *sink = e.sink;
            // Keeps the sink alive if it disconnects itself inside Invoke.
            sink->AddRef();
            VARIANT result;
            VariantInit(&result);
            sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, params, &result, nullptr, nullptr);
            VariantClear(&result);
            sink->Release();
        }
    }

    // The swap empties sinks_ before the first Release, so a sink that calls Unadvise while it is
    // released finds no entry and is not released twice.
    void DisconnectAll() {
        std::vector<Entry> all;
        all.swap(sinks_);
        for (const Entry &e : all)
            e.sink->Release();
    }

    void Detach() { owner_ = nullptr; }

private:
    struct Entry {
        DWORD cookie;
        IDispatch *sink;
    };
    COleControl *owner_;
    std::vector<Entry> sinks_;
    DWORD lastCookie_ = 0;
};

// IPersistPropertyBag of the control, a part of the control object that shares its identity.
class COleControl::PersistBag final : public IPersistPropertyBag {
public:
    explicit PersistBag(COleControl *owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void **object) override { return owner_->QueryInterface(riid, object); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

    HRESULT GetClassID(CLSID *clsid) override {
        if (!clsid)
            return E_POINTER;
        *clsid = owner_->GetClassID();
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag *bag, IErrorLog *) override;
    HRESULT Save(IPropertyBag *bag, BOOL, BOOL) override;

private:
    COleControl *owner_;
};

namespace {

// A property exchange over a property bag.
class BagExchange final : public CPropExchange {
public:
    BagExchange(IPropertyBag *bag, bool loading) : CPropExchange(loading), bag_(bag) {}

    // TRUE means that the bag supplied or accepted the value. When loading fails, value is filled
    // from defaultValue if there is one and left untouched if not, so FALSE can still mean a
    // usable value.
    BOOL ExchangeProp(const wchar_t *name, VARTYPE vt, void *value, const void *defaultValue) override {
        VARIANT v;
        VariantInit(&v);
        if (loading_) {
            // Tells the bag which type is wanted. It may answer with another one, so the value is
            // converted into c before it is stored.
            v.vt = vt;
            bool ok = SUCCEEDED(bag_->Read(name, &v, nullptr));
            VARIANT c;
            VariantInit(&c);
            ok = ok && SUCCEEDED(VariantChangeType(&c, &v, 0, vt));
            VariantClear(&v);
            if (ok)
                Store(c, vt, value);
            else if (defaultValue)
                Copy(vt, defaultValue, value);
            VariantClear(&c);
            return ok ? TRUE : FALSE;
        }
        if (!Load(vt, value, v))
            return FALSE;
        HRESULT hr = bag_->Write(name, &v);
        VariantClear(&v);
        return SUCCEEDED(hr) ? TRUE : FALSE;
    }

private:
    // The type behind the void pointer follows from vt: VT_BOOL stands for a BOOL, not a
    // VARIANT_BOOL, and VT_BSTR for a std::wstring. Copy and Load use the same mapping, and a new
    // type needs a case in all three.
    static void Store(const VARIANT &v, VARTYPE vt, void *value) {
        switch (vt) {
        case VT_I2:
            *static_cast<short *>(value) = v.iVal;
            break;
        case VT_I4:
            *static_cast<long *>(value) = v.lVal;
            break;
        case VT_UI4:
            *static_cast<ULONG *>(value) = v.ulVal;
            break;
        case VT_BOOL:
            *static_cast<BOOL *>(value) = v.boolVal ? TRUE : FALSE;
            break;
        case VT_BSTR:
            // The length comes from the BSTR, so embedded nulls are kept; a null BSTR becomes an
            // empty string.
            static_cast<std::wstring *>(value)->assign(v.bstrVal ? v.bstrVal : L"",
                                                       v.bstrVal ? SysStringLen(v.bstrVal) : 0);
            break;
        default:
            break;
        }
    }
    static void Copy(VARTYPE vt, const void *from, void *to) {
        switch (vt) {
        case VT_I2:
            *static_cast<short *>(to) = *static_cast<const short *>(from);
            break;
        case VT_I4:
            *static_cast<long *>(to) = *static_cast<const long *>(from);
            break;
        case VT_UI4:
            *static_cast<ULONG *>(to) = *static_cast<const ULONG *>(from);
            break;
        case VT_BOOL:
            *static_cast<BOOL *>(to) = *static_cast<const BOOL *>(from);
            break;
        case VT_BSTR:
            *static_cast<std::wstring *>(to) = *static_cast<const std::wstring *>(from);
            break;
        default:
            break;
        }
    }
    // A string made here belongs to v, and ExchangeProp frees it after the write. A type without a
    // case leaves v empty and returns false, so nothing is written.
    static bool Load(VARTYPE vt, const void *value, VARIANT &v) {
        v.vt = vt;
        switch (vt) {
        case VT_I2:
            v.iVal = *static_cast<const short *>(value);
            return true;
        case VT_I4:
            v.lVal = static_cast<LONG>(*static_cast<const long *>(value));
            return true;
        case VT_UI4:
            v.ulVal = *static_cast<const ULONG *>(value);
            return true;
        case VT_BOOL:
            v.boolVal = *static_cast<const BOOL *>(value) ? VARIANT_TRUE : VARIANT_FALSE;
            return true;
        case VT_BSTR: {
            const std::wstring &s = *static_cast<const std::wstring *>(value);
            v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
            return true;
        }
        default:
            v.vt = VT_EMPTY;
            return false;
        }
    }

    IPropertyBag *bag_;
};

// Type libraries made by the controls of this module, by class; released at unload.
struct TypeLibCache {
    std::vector<std::pair<CLSID, ITypeLib *>> libs;
    ~TypeLibCache() {
        for (auto &entry : libs)
            entry.second->Release();
    }
    ITypeLib *Find(REFCLSID clsid) const {
        for (const auto &entry : libs)
            if (entry.first == clsid)
                return entry.second;
        return nullptr;
    }
};
TypeLibCache &TypeLibs() {
    static TypeLibCache cache;
    return cache;
}

// Pixels to HIMETRIC (0.01 mm) at 96 pixels per inch, and back.
LONG PixelsToHimetric(LONG pixels) {
    // Adding 48, half of 96, rounds to the nearest unit for sizes: 2 pixels give (5080 + 48) / 96
    // = 53, where the exact value is 52.9. The product is formed in 64 bits so that it cannot
    // overflow.
    return static_cast<LONG>((static_cast<long long>(pixels) * 2540 + 48) / 96);
}

} // namespace

HRESULT COleControl::PersistBag::Load(IPropertyBag *bag, IErrorLog *) {
    if (!bag)
        return E_POINTER;
    BagExchange px(bag, true);
    owner_->DoPropExchange(&px);
    return S_OK;
}

HRESULT COleControl::PersistBag::Save(IPropertyBag *bag, BOOL, BOOL) {
    if (!bag)
        return E_POINTER;
    BagExchange px(bag, false);
    owner_->DoPropExchange(&px);
    return S_OK;
}

// Saving writes the version passed in. Loading replaces it with the stored one, or with
// defaultVersion if the bag has none. Either way version_ ends up as the version of the data being
// exchanged.
BOOL CPropExchange::ExchangeVersion(DWORD &version, DWORD defaultVersion, BOOL) {
    ULONG v = version;
    BOOL ok = PX_ULong(this, L"_Version", v, defaultVersion);
    if (loading_)
        version = v;
    version_ = loading_ ? v : version;
    return ok;
}

// Each PX_ function pairs its C++ type with the VARTYPE by which ExchangeProp interprets the
// untyped pointers, so the two must be changed together.
BOOL PX_Short(CPropExchange *px, const wchar_t *name, short &value, short defaultValue) {
    return px->ExchangeProp(name, VT_I2, &value, &defaultValue);
}
BOOL PX_Long(CPropExchange *px, const wchar_t *name, long &value, long defaultValue) {
    return px->ExchangeProp(name, VT_I4, &value, &defaultValue);
}
BOOL PX_ULong(CPropExchange *px, const wchar_t *name, ULONG &value, ULONG defaultValue) {
    return px->ExchangeProp(name, VT_UI4, &value, &defaultValue);
}
BOOL PX_Bool(CPropExchange *px, const wchar_t *name, BOOL &value, BOOL defaultValue) {
    return px->ExchangeProp(name, VT_BOOL, &value, &defaultValue);
}
BOOL PX_String(CPropExchange *px, const wchar_t *name, std::wstring &value, const std::wstring &defaultValue) {
    return px->ExchangeProp(name, VT_BSTR, &value, &defaultValue);
}

namespace {
// The control window class of this module: the name carries the module's address, so that two
// control modules in one process never share a procedure.
const wchar_t *ControlClassName() {
    // Static, so that the pointer stays valid and registration and window creation use the same
    // text.
    static std::wstring name =
        L"ScOleControl@" + std::to_wstring(reinterpret_cast<uintptr_t>(&ControlClassName));
    return name.c_str();
}
} // namespace

COleControl::COleControl() {
    point_ = new ConnectionPoint(this);
    persist_ = new PersistBag(this);
}

// The sinks are released first, while the connection point can still answer them. Both parts are
// deleted directly, because their Release only counts on the control.
COleControl::~COleControl() {
    point_->DisconnectAll();
    point_->Detach();
    delete point_;
    delete persist_;
}

// The result is null unless an interface matches. IProvideClassInfo is offered only with a type
// library. persist_ is a separate object, but its reference counts come back to this one, so the
// single AddRef at the end is right for it too.
HRESULT COleControl::QueryInterface(REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch)
        *object = static_cast<IDispatch *>(this);
    else if (riid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer *>(this);
    else if (riid == IID_IScOleEmbedding)
        *object = static_cast<IScOleEmbedding *>(this);
    else if (riid == IID_IProvideClassInfo && GetTypeLibrary())
        *object = static_cast<IProvideClassInfo *>(this);
    else if (riid == IID_ISpecifyPropertyPages)
        *object = static_cast<ISpecifyPropertyPages *>(this);
    else if (riid == IID_IPersistPropertyBag)
        *object = static_cast<IPersistPropertyBag *>(persist_);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG COleControl::AddRef() {
    return ++refs_;
}

ULONG COleControl::Release() {
    // An extra Release leaves the count at 0 instead of taking it below.
    if (refs_ == 0)
        return 0;
    if (--refs_ > 0)
        return refs_;
    refs_ = 1; // keeps the object alive while it cleans up
    OnFinalRelease();
    return 0;
}

// Runs with refs_ at 1, so the AddRef and Release pairs that StaticWindowProc makes during
// DestroyWindow go from 1 to 2 and back and do not start a second final release. The window must
// go before the object, which its last messages still use.
void COleControl::OnFinalRelease() {
    if (m_hWnd)
        DestroyWindow();
    delete this;
}

HRESULT COleControl::GetTypeInfoCount(UINT *count) {
    if (!count)
        return E_POINTER;
    *count = GetTypeLibrary() ? 1 : 0;
    return S_OK;
}

// Builds the library from the dispatch and event tables on the first request and then serves it
// from the cache, shared by all controls of the class. Members added to the tables after that do
// not appear in it.
HRESULT COleControl::GetTypeLib(ITypeLib **lib) {
    if (!lib)
        return E_POINTER;
    *lib = nullptr;
    const ControlTypeLibrary *t = GetTypeLibrary();
    if (!t)
        return E_NOTIMPL;
    if (ITypeLib *cached = TypeLibs().Find(GetClassID())) {
        cached->AddRef();
        *lib = cached;
        return S_OK;
    }
    sc::com::LibraryDescription d;
    d.id = t->libraryId;
    d.major = t->major;
    d.minor = t->minor;
    d.name = t->libraryName;
    d.help = t->libraryHelp;
    d.helpFile = t->helpFile;
    d.control = true;
    d.interfaces.push_back({t->dispatchId, t->dispatchName, t->dispatchHelp, dispatch_.Describe()});
    d.interfaces.push_back({GetEventIID(), t->eventName, t->eventHelp, events_.Describe()});
    sc::com::ClassDescription c;
    c.clsid = GetClassID();
    c.name = t->className;
    c.help = t->classHelp;
    c.control = true;
    // The dispatch interface is marked as the default for calls and the event interface as the
    // default source, which is how a container tells the two apart.
    c.implemented = {{t->dispatchId, IMPLTYPEFLAG_FDEFAULT},
                     {GetEventIID(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    d.classes.push_back(std::move(c));
    ITypeLib *made = nullptr;
    HRESULT hr = sc::com::CreateTypeLib(d, &made);
    if (FAILED(hr))
        return hr;
    TypeLibs().libs.push_back({GetClassID(), made});
    // The cache keeps the reference that came from CreateTypeLib; this one is the caller's.
    made->AddRef();
    *lib = made;
    return S_OK;
}

HRESULT COleControl::GetTypeInfo(UINT index, LCID, ITypeInfo **info) {
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (!GetTypeLibrary())
        return E_NOTIMPL;
    // Index 0 is the only one, in step with the count of 1 from GetTypeInfoCount.
    if (index != 0)
        return DISP_E_BADINDEX;
    ITypeLib *lib = nullptr;
    HRESULT hr = GetTypeLib(&lib);
    if (FAILED(hr))
        return hr;
    hr = lib->GetTypeInfoOfGuid(GetTypeLibrary()->dispatchId, info);
    lib->Release();
    return hr;
}

HRESULT COleControl::GetClassInfo(ITypeInfo **info) {
    if (!info)
        return E_POINTER;
    *info = nullptr;
    ITypeLib *lib = nullptr;
    HRESULT hr = GetTypeLib(&lib);
    if (FAILED(hr))
        return hr;
    hr = lib->GetTypeInfoOfGuid(GetClassID(), info);
    lib->Release();
    return hr;
}

// The list is marked empty before the allocation, and cElems is set only after the ids are copied,
// so a failure leaves an empty list. The array comes from CoTaskMemAlloc because by COM's rules
// the caller frees it with CoTaskMemFree.
HRESULT COleControl::GetPages(CAUUID *pages) {
    if (!pages)
        return E_POINTER;
    ULONG count = 0;
    const CLSID *ids = GetPropPageIDs(count);
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (count == 0 || !ids)
        return S_OK;
    pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(count * sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; ++i)
        pages->pElems[i] = ids[i];
    pages->cElems = count;
    return S_OK;
}

// Only the properties verb is carried out. The extra reference holds the control while the
// property frame is open.
HRESULT COleControl::DoVerb(LONG verb, HWND parent) {
    if (verb != OLEIVERB_PROPERTIES)
        return OLEOBJ_S_INVALIDVERB;
    AddRef();
    OnProperties(parent);
    Release();
    return S_OK;
}

void COleControl::OnProperties(HWND parent) {
    ULONG count = 0;
    const CLSID *pages = GetPropPageIDs(count);
    const std::wstring name = GetUserTypeName();
    IUnknown *self = static_cast<IDispatch *>(this);
    // The frame expects an array of objects, and the address of self serves as an array of one.
    // The control's own window stands in for a missing parent.
    OleCreatePropertyFrame(parent ? parent : m_hWnd, 0, 0, name.c_str(), 1, &self, count, pages, 0, 0, nullptr);
}

std::wstring COleControl::GetUserTypeName() const {
    const ControlTypeLibrary *t = GetTypeLibrary();
    return t ? t->className : L"";
}

// Called for loading and saving alike; px holds the direction, so the same steps serve both.
void COleControl::DoPropExchange(CPropExchange *px) {
    ExchangeExtent(px);
    ExchangeStockProps(px);
}

// The version that was read stays in px; the local variable is not handed back to the caller.
BOOL COleControl::ExchangeVersion(CPropExchange *px, DWORD versionDefault, BOOL convert) {
    DWORD version = versionDefault;
    return px ? px->ExchangeVersion(version, versionDefault, convert) : FALSE;
}

// The size is in HIMETRIC. With a window it is measured from the client area, so 96 pixels give
// 2540; without one the stored extent_ is used.
SIZE COleControl::GetExtent() const {
    if (!m_hWnd)
        return extent_;
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    return SIZE{PixelsToHimetric(RectWidth(r)), PixelsToHimetric(RectHeight(r))};
}

// The present size is both value and default, so a bag without extents changes nothing. Loading
// sets extent_ but does not resize an existing window, whose client area GetExtent goes on
// reporting.
BOOL COleControl::ExchangeExtent(CPropExchange *px) {
    const SIZE now = GetExtent();
    long cx = now.cx, cy = now.cy;
    BOOL ok = PX_Long(px, L"_ExtentX", cx, now.cx);
    // The call stands before && so that the height is exchanged even if the width failed.
    ok = PX_Long(px, L"_ExtentY", cy, now.cy) && ok;
    if (px->IsLoading())
        extent_ = SIZE{static_cast<LONG>(cx), static_cast<LONG>(cy)};
    return ok;
}

void COleControl::ExchangeStockProps(CPropExchange *px) {
    // The stock properties in use, as a mask: this layer offers none.
    long stock = 0;
    PX_Long(px, L"_StockProps", stock, 0);
}

HRESULT COleControl::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
    return dispatch_.GetIDsOfNames(names, count, ids);
}

HRESULT COleControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                            EXCEPINFO *, UINT *argError) {
    AddRef(); // the call may release the container's last reference
    // The table's functions receive dispatchSelf_ if it is set and this object otherwise, as an
    // untyped pointer, so it must point to the type the entries expect.
    HRESULT hr = dispatch_.Invoke(dispatchSelf_ ? dispatchSelf_ : this, id, flags, params, result, argError);
    Release();
    return hr;
}

HRESULT COleControl::FindConnectionPoint(REFIID riid, IConnectionPoint **point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Plain IDispatch is accepted as well, so a container that does not know the event interface
    // can still connect.
    if (riid != GetEventIID() && riid != IID_IDispatch)
        return CONNECT_E_NOCONNECTION;
    *point = point_;
    point_->AddRef();
    return S_OK;
}

// The arguments stay the caller's: the same params go to each sink in turn and are not freed here.
void COleControl::FireEventParams(DISPID id, DISPPARAMS *params) {
    AddRef();
    point_->Fire(id, params);
    Release();
}

// A second window is refused while the first exists. The window is created without WS_VISIBLE, so
// it appears only after a ShowWindow. m_hWnd is set by StaticWindowProc during WM_NCCREATE, so it
// is already valid in OnCreate.
HRESULT COleControl::CreateInPlace(HWND site, const RECT *rect, HWND *controlWindow) {
    if (m_hWnd)
        return E_UNEXPECTED;
    // Runs once for the module. A failed registration is remembered as well, and later calls
    // return E_FAIL without another attempt.
    static bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Without this style the window would get no WM_LBUTTONDBLCLK, and OnLButtonDblClk would
        // not run.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &COleControl::StaticWindowProc;
        wc.lpszClassName = ControlClassName();
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered)
        return E_FAIL;
    RECT r = rect ? *rect : RECT{0, 0, 0, 0};
    HWND h = CreateWindowExW(0, ControlClassName(), L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left,
                             r.top, RectWidth(r), RectHeight(r), site, nullptr, AfxGetInstanceHandle(), this);
    if (!h)
        return E_FAIL;
    if (controlWindow)
        *controlWindow = h;
    return S_OK;
}

// The window goes first, so events fired while it is destroyed still reach the sinks. A second
// call finds neither window nor sinks and returns S_OK too.
HRESULT COleControl::Close() {
    AddRef();
    if (m_hWnd)
        DestroyWindow();
    point_->DisconnectAll();
    Release();
    return S_OK;
}

HRESULT COleControl::GetWindow(HWND *window) {
    if (!window)
        return E_POINTER;
    *window = m_hWnd;
    return m_hWnd ? S_OK : E_FAIL;
}

// The control pointer given to CreateWindowExW arrives with WM_NCCREATE, is stored with the window
// and is read back for later messages. Messages that come before it have no control yet and get
// the default handling.
LRESULT CALLBACK COleControl::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *self = reinterpret_cast<COleControl *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
        self = static_cast<COleControl *>(cs->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hwnd;
        sc::win::SetPreTranslateHook(hwnd,
                                     [self](MSG *msg) { return self->PreTranslateMessage(msg) != FALSE; });
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    self->AddRef(); // a handler may drop the last reference
    // A handler can cause another message before it ends, as when OnSize calls MoveWindow.
    // Restoring the outer message lets a later Default in the outer handler pass on the right one.
    MSG saved = self->current_;
    self->current_ = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT r = self->WindowProc(message, wParam, lParam);
    self->current_ = saved;
    // This is a window's last message. m_hWnd is cleared only now, so the handlers up to here can
    // use it. The Release below may delete the object, so self is not used after it.
    if (message == WM_NCDESTROY) {
        self->m_hWnd = nullptr;
        self->PostNcDestroy();
    }
    self->Release();
    return r;
}

// Passes on the message as it arrived, so arguments that a handler changed have no effect here. It
// has a meaning only while a message is being handled.
LRESULT COleControl::Default() {
    return DefWindowProcW(current_.hwnd, current_.message, current_.wParam, current_.lParam);
}

// Most handlers return nothing and the message's result is 0. OnCreate, OnMouseWheel and Default
// for unlisted messages supply a result of their own.
LRESULT COleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Unpacked for every message but used only by the mouse ones. The macros keep the sign, so a
    // captured mouse left of the window gives a negative x.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_MOVE:
        OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_KEYDOWN:
        // Here flags is the key code from wParam; the low word of lParam is the repeat count and
        // the high word the key flags.
        OnKeyDown(flags, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_KEYUP:
        OnKeyUp(flags, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CHAR:
        OnChar(flags, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, pt);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, pt);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, pt);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, pt);
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, pt);
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, pt);
        return 0;
    case WM_MOUSEWHEEL:
        // The high word is a signed distance: 0xFF88 becomes -120 through the cast to short, one
        // notch towards the user.
        return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), pt);
    default:
        return Default();
    }
}

// A result of -1 from here ends the window's creation, and CreateInPlace then returns E_FAIL.
int COleControl::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void COleControl::OnDestroy() {
    Default();
}
void COleControl::OnMove(int, int) {
    Default();
}
void COleControl::OnSize(UINT, int, int) {
    Default();
}
// The default handling validates the window. A handler that neither calls it nor uses BeginPaint
// would get WM_PAINT again and again.
void COleControl::OnPaint() {
    Default();
}
void COleControl::OnSetFocus(HWND) {
    Default();
}
void COleControl::OnKillFocus(HWND) {
    Default();
}
void COleControl::OnShowWindow(BOOL, UINT) {
    Default();
}
void COleControl::OnTimer(UINT_PTR) {
    Default();
}
void COleControl::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void COleControl::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void COleControl::OnChar(UINT, UINT, UINT) {
    Default();
}
void COleControl::OnMouseMove(UINT, POINT) {
    Default();
}
void COleControl::OnLButtonDown(UINT, POINT) {
    Default();
}
void COleControl::OnLButtonUp(UINT, POINT) {
    Default();
}
void COleControl::OnLButtonDblClk(UINT, POINT) {
    Default();
}
void COleControl::OnRButtonDown(UINT, POINT) {
    Default();
}
void COleControl::OnRButtonUp(UINT, POINT) {
    Default();
}
BOOL COleControl::OnMouseWheel(UINT, short, POINT) {
    return static_cast<BOOL>(Default());
}

// m_hWnd is cleared by WM_NCDESTROY during this call, so calling again returns FALSE.
BOOL COleControl::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}
// FALSE leaves the message to normal translation and dispatch; the hook set in StaticWindowProc
// turns another value into true.
BOOL COleControl::PreTranslateMessage(MSG *) {
    return FALSE;
}
// The window procedure runs before this returns, nested in the current handler if there is one;
// PostMessage only queues.
LRESULT COleControl::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL COleControl::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
// With a null proc the timer arrives as WM_TIMER and ends in OnTimer.
UINT_PTR COleControl::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
}
BOOL COleControl::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}
HWND COleControl::SetFocus() {
    return ::SetFocus(m_hWnd);
}
void COleControl::GetClientRect(RECT *rect) const {
    ::GetClientRect(m_hWnd, rect);
}
BOOL COleControl::ShowWindow(int command) {
    return ::ShowWindow(m_hWnd, command);
}
void COleControl::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
// A null rectangle is ignored. Edges become sizes: {10, 10, 110, 60} moves the window to 10, 10
// with 100 by 50 pixels.
void COleControl::MoveWindow(const RECT *rect, BOOL repaint) {
    if (rect)
        MoveWindow(rect->left, rect->top, RectWidth(*rect), RectHeight(*rect), repaint);
}
// FALSE also while a parent is hidden, even if the control itself has been shown.
BOOL COleControl::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
// Marks the whole client area; the painting itself follows later through WM_PAINT.
void COleControl::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}
HWND COleControl::GetParent() const {
    return ::GetParent(m_hWnd);
}
