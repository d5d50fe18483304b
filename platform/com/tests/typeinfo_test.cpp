// Type information made from a control's tables, its persistence through a property bag and its
// property pages.
#include "com/olecontrol.h"
#include "com/typeinfo.h"
#include "win/host.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr CLSID kClass = {0x7A000001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kDispatch = {0x7A000002, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kEvents = {0x7A000003, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kLibrary = {0x7A000004, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kPage = {0x7A000005, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// The control under test. The flag decides whether GetTypeLibrary returns a description or null,
// so one class serves both the case with type information and the case without it.
class Described : public COleControl {
public:
    explicit Described(bool library = true) : library_(library) {
        // The type list is needed to tell VARIANT_BOOL* from short*, which are the same C++ type.
        // The return type is not listed and comes from the method's signature, here BSTR.
        DispMethod(1, L"Load", &Described::Load, VTS_BSTR VTS_PBOOL, {L"text", L"pDone"}, L"method Load");
        DispMethod(2, L"Enable", &Described::Enable, VTS_BOOL, {L"on"});
        // With neither types nor names given, everything is deduced from the signature, which
        // gives "3 Count() long ''" in the test below.
        DispMethod(3, L"Count", &Described::Count);
        DispEvent(1, L"Moved", VTS_I2 VTS_I2, {L"X", L"Y"}, L"event Moved");
        DispEvent(2, L"Said", VTS_BSTR, {L"what"});
    }
    const CLSID &GetClassID() const override { return kClass; }
    const IID &GetEventIID() const override { return kEvents; }
    const ControlTypeLibrary *GetTypeLibrary() const override {
        // Built on the first call and shared by every instance, so the returned pointer stays
        // valid after the call and after the control is gone.
        static const ControlTypeLibrary t = [] {
            ControlTypeLibrary d;
            d.libraryId = kLibrary;
            d.major = 2;
            d.minor = 3;
            d.libraryName = L"DescribedLib";
            d.libraryHelp = L"library help";
            d.helpFile = L"Described.hlp";
            d.dispatchId = kDispatch;
            d.dispatchName = L"_DDescribed";
            d.dispatchHelp = L"dispatch help";
            d.eventName = L"_DDescribedEvents";
            d.eventHelp = L"event help";
            d.className = L"Described";
            d.classHelp = L"class help";
            return d;
        }();
        return library_ ? &t : nullptr;
    }
    // The array is static because the caller receives a bare pointer to it; count must match its
    // length.
    const CLSID *GetPropPageIDs(ULONG &count) override {
        static const CLSID pages[] = {kPage};
        count = 1;
        return pages;
    }
    // The version goes first so that GetVersion already has its answer when the properties are
    // exchanged. MAKELONG(0, 2) puts 2 in the high word, giving 0x20000. The same code runs for
    // saving and loading, and 7 is what speed becomes when a bag has no "Speed".
    void DoPropExchange(CPropExchange *px) override {
        ExchangeVersion(px, MAKELONG(0, 2));
        loadedVersion = px->GetVersion();
        PX_Long(px, L"Speed", speed, 7);
        COleControl::DoPropExchange(px);
    }

    // The bodies of these three methods do next to nothing because only their signatures matter
    // here.
    BSTR Load(LPCTSTR, VARIANT_BOOL *) { return SysAllocString(L""); }
    void Enable(VARIANT_BOOL) {}
    long Count() { return 0; }
    // Passes plain ints although event 1 lists VTS_I2, so the conversion to short has to happen
    // inside FireEvent.
    void Move(int x, int y) { FireEvent(1, x, y); }

    long speed = 7;
    DWORD loadedVersion = 0;

private:
    bool library_;
};

// Takes over one reference without adding its own and gives it back at scope exit, including when
// a failed ASSERT leaves the test early. A copy would release the same reference twice, and a null
// pointer is allowed.
struct Releaser {
    IUnknown *p;
    ~Releaser() {
        if (p)
            p->Release();
    }
};

// Takes ownership of the string and frees it, so each BSTR may be passed only once. Null gives an
// empty string, and the stored length is used so that embedded zeros survive.
std::wstring Take(BSTR s) {
    std::wstring out = s ? std::wstring(s, SysStringLen(s)) : std::wstring();
    SysFreeString(s);
    return out;
}

// "id name(type name, ...) result help" for every function of a type info.
std::vector<std::wstring> Functions(ITypeInfo *info) {
    TYPEATTR *attr = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    std::vector<std::wstring> out;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC *f = nullptr;
        EXPECT_EQ(info->GetFuncDesc(i, &f), S_OK);
        EXPECT_EQ(f->funckind, FUNC_DISPATCH);
        EXPECT_EQ(f->invkind, INVOKE_FUNC);
        // Slot 0 receives the member's name and the next ones its parameter names, so eight slots
        // serve members with up to seven parameters.
        BSTR names[8] = {};
        UINT got = 0;
        EXPECT_EQ(info->GetNames(f->memid, names, 8, &got), S_OK);
        // The count includes the member itself: Load has two parameters and yields three names.
        EXPECT_EQ(got, static_cast<UINT>(f->cParams) + 1);
        std::wstring line = std::to_wstring(f->memid) + L" " + Take(names[0]) + L"(";
        for (SHORT p = 0; p < f->cParams; ++p)
            line += (p ? L", " : L"") + sc::com::TypeName(f->lprgelemdescParam[p].tdesc) + L" " + Take(names[p + 1]);
        BSTR help = nullptr;
        EXPECT_EQ(info->GetDocumentation(f->memid, nullptr, &help, nullptr, nullptr), S_OK);
        line += L") " + sc::com::TypeName(f->elemdescFunc.tdesc) + L" '" + Take(help) + L"'";
        // The descriptor owns the type descriptions read above, so it is released only once the
        // line is complete.
        info->ReleaseFuncDesc(f);
        out.push_back(line);
    }
    FUNCDESC *past = nullptr;
    // Valid indices end at cFuncs - 1, so this asks for one past the end. It has to come before
    // ReleaseTypeAttr, which ends the life of attr.
    EXPECT_EQ(info->GetFuncDesc(attr->cFuncs, &past), TYPE_E_ELEMENTNOTFOUND);
    info->ReleaseTypeAttr(attr);
    return out;
}

// A property bag in memory.
class Bag : public IPropertyBag {
public:
    // The bag owns what its variants hold, such as strings; the destructor clears each of them.
    std::map<std::wstring, VARIANT> values;
    ~Bag() {
        for (auto &[name, v] : values)
            VariantClear(&v);
    }
    HRESULT QueryInterface(REFIID riid, void **object) override {
        *object = riid == IID_IUnknown || riid == IID_IPropertyBag ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts suit a bag that lives on the stack: no Release may delete it, and
    // QueryInterface need not add a reference.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Read(LPCOLESTR name, VARIANT *value, IErrorLog *) override {
        auto it = values.find(name);
        // A missing name is reported as a failure, which is what lets the loading side fall back
        // to its default.
        if (it == values.end())
            return E_INVALIDARG;
        return VariantCopy(value, &it->second);
    }
    HRESULT Write(LPCOLESTR name, VARIANT *value) override {
        // A new name gets a zeroed variant, which is VT_EMPTY and can be cleared like any other;
        // an existing name has its old value freed before the new one is copied in.
        VARIANT &v = values[name];
        VariantClear(&v);
        return VariantCopy(&v, value);
    }
    void Set(const wchar_t *name, long value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        Write(name, &v);
    }
};

} // namespace

TEST(TypeInfo, IsMadeFromTheControlsTables) {
    Described *control = new Described;
    Releaser hold{static_cast<IDispatch *>(control)};
    UINT count = 0;
    ASSERT_EQ(control->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo *info = nullptr;
    // The count is 1, so 0 is the only valid index.
    EXPECT_EQ(control->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    ASSERT_EQ(control->GetTypeInfo(0, 0, &info), S_OK);
    Releaser holdInfo{info};

    TYPEATTR *attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kDispatch);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->wMajorVerNum, 2);
    EXPECT_EQ(attr->wMinorVerNum, 3);
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(Functions(info), (std::vector<std::wstring>{L"1 Load(BSTR text, VARIANT_BOOL* pDone) BSTR 'method Load'",
                                                          L"2 Enable(VARIANT_BOOL on) void ''",
                                                          L"3 Count() long ''"}));
    // The pointer parameter in type-library form: VT_PTR to VT_BOOL.
    FUNCDESC *f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
    EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_PTR);
    EXPECT_EQ(f->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_BOOL);
    info->ReleaseFuncDesc(f);

    // The first name is the member and the rest are its parameters. Both are spelled in a
    // different case from the table's "Load" and "pDone", so the lookup must ignore case. A
    // parameter's id is its zero-based position, hence 1 for pDone.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"load"), const_cast<LPOLESTR>(L"PDONE")};
    MEMBERID ids[2] = {};
    EXPECT_EQ(info->GetIDsOfNames(names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1) << "the second parameter";
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Nope")};
    EXPECT_EQ(info->GetIDsOfNames(unknown, 1, ids), DISP_E_UNKNOWNNAME);

    // The library, the class and the event interface, reached from the dispatch interface.
    ITypeLib *lib = nullptr;
    // Starts at a value that cannot be mistaken for the expected 0.
    UINT index = 99;
    ASSERT_EQ(info->GetContainingTypeLib(&lib, &index), S_OK);
    Releaser holdLib{lib};
    EXPECT_EQ(index, 0u);
    BSTR name = nullptr, help = nullptr, file = nullptr;
    // Index -1 asks about the library itself instead of one of its types.
    ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, &file), S_OK);
    EXPECT_EQ(Take(name), L"DescribedLib");
    EXPECT_EQ(Take(help), L"library help");
    EXPECT_EQ(Take(file), L"Described.hlp");
    TLIBATTR *la = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
    EXPECT_EQ(la->guid, kLibrary);
    lib->ReleaseTLibAttr(la);

    ITypeInfo *cls = nullptr;
    ASSERT_EQ(control->GetClassInfo(&cls), S_OK);
    Releaser holdClass{cls};
    ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->guid, kClass);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCONTROL);
    // Fatal on failure because the loop below relies on exactly two entries.
    ASSERT_EQ(attr->cImplTypes, 2);
    cls->ReleaseTypeAttr(attr);
    std::vector<std::pair<std::wstring, INT>> implemented;
    ITypeInfo *events = nullptr;
    for (UINT i = 0; i < 2; ++i) {
        // An implemented interface is reached in two steps: its index gives a reference handle,
        // and the handle gives the type info.
        HREFTYPE ref = 0;
        INT flags = 0;
        ITypeInfo *iface = nullptr;
        ASSERT_EQ(cls->GetRefTypeOfImplType(i, &ref), S_OK);
        ASSERT_EQ(cls->GetImplTypeFlags(i, &flags), S_OK);
        ASSERT_EQ(cls->GetRefTypeInfo(ref, &iface), S_OK);
        BSTR iname = nullptr;
        iface->GetDocumentation(MEMBERID_NIL, &iname, nullptr, nullptr, nullptr);
        implemented.push_back({Take(iname), flags});
        // The source interface keeps its reference for the checks after the loop; the other one is
        // released at once.
        if (flags & IMPLTYPEFLAG_FSOURCE)
            events = iface;
        else
            iface->Release();
    }
    EXPECT_EQ(implemented, (std::vector<std::pair<std::wstring, INT>>{
                               {L"_DDescribed", IMPLTYPEFLAG_FDEFAULT},
                               {L"_DDescribedEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(Functions(events), (std::vector<std::wstring>{L"1 Moved(short X, short Y) void 'event Moved'",
                                                            L"2 Said(BSTR what) void ''"}));
    events->Release();

    // One library per class: a second control hands out the same one.
    Described *other = new Described;
    Releaser holdOther{static_cast<IDispatch *>(other)};
    ITypeInfo *again = nullptr;
    ASSERT_EQ(other->GetTypeInfo(0, 0, &again), S_OK);
    ITypeLib *sameLib = nullptr;
    again->GetContainingTypeLib(&sameLib, nullptr);
    // lib is still held here, so equal pointers mean the same object and not a reused address.
    EXPECT_EQ(sameLib, lib);
    sameLib->Release();
    again->Release();
}

TEST(TypeInfo, ControlWithoutALibraryOffersNone) {
    Described *control = new Described(false);
    Releaser hold{static_cast<IDispatch *>(control)};
    UINT count = 9;
    ASSERT_EQ(control->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // A non-null start value shows that the failing call itself sets the pointer to null.
    ITypeInfo *info = reinterpret_cast<ITypeInfo *>(1);
    EXPECT_EQ(control->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
    void *p = nullptr;
    EXPECT_EQ(control->QueryInterface(IID_IProvideClassInfo, &p), E_NOINTERFACE);
}

TEST(TypeInfo, DescriptionsThatDoNotFitTheMethodAreRefused) {
    // A null vts means the types are deduced from the method, and an empty names list means no
    // names are given.
    struct Case {
        const char *what;
        const char *vts;
        std::vector<std::wstring> names;
        bool ok;
    };
    // All cases describe Call(LPCTSTR, short, short *). A short may be listed as VTS_I2 or
    // VTS_BOOL and its pointer as VTS_PI2 or VTS_PBOOL, but VTS_BOOL in third place is refused
    // because that parameter is a pointer. One type for three parameters, or four names for three,
    // is refused as well.
    const std::vector<Case> cases = {
        {"deduced types", nullptr, {}, true},
        {"short as VARIANT_BOOL, short* as VARIANT_BOOL*", VTS_BSTR VTS_BOOL VTS_PBOOL, {L"a", L"b", L"c"}, true},
        {"short* as short*", VTS_BSTR VTS_I2 VTS_PI2, {}, true},
        {"a string listed for a short", VTS_BSTR VTS_BSTR VTS_PBOOL, {}, false},
        {"a value listed for a reference", VTS_BSTR VTS_BOOL VTS_BOOL, {}, false},
        {"too few types", VTS_BSTR, {}, false},
        {"too many names", nullptr, {L"a", L"b", L"c", L"d"}, false},
    };
    struct Target {
        void Call(LPCTSTR, short, short *) {}
    };
    for (const Case &c : cases) {
        // A fresh table for each case keeps id 1 from meeting an entry added by an earlier one.
        sc::com::DispatchTable table;
        auto add = [&] { table.Add(1, L"Call", &Target::Call, c.vts, c.names); };
        if (c.ok)
            EXPECT_NO_THROW(add()) << c.what;
        else
            EXPECT_THROW(add(), std::invalid_argument) << c.what;
    }
    sc::com::EventTable events;
    // Events have no method to compare with, so here the two names are checked against the single
    // listed type.
    EXPECT_THROW(events.Add(1, L"E", VTS_I2, {L"a", L"b"}), std::invalid_argument);
}

TEST(TypeInfo, EventsAreFiredWithTheirTablesTypes) {
    // An int handed to FireEvent reaches the sink as the short the event table lists.
    struct Sink : IDispatch {
        std::vector<VARTYPE> types;
        HRESULT QueryInterface(REFIID riid, void **object) override {
            *object = riid == IID_IUnknown || riid == IID_IDispatch ? this : nullptr;
            return *object ? S_OK : E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
        // Records only the argument types. Move(3, 4) passes two ints, and two VT_I2 entries are
        // expected.
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *, UINT *) override {
            for (UINT i = 0; i < p->cArgs; ++i)
                types.push_back(sc::com::ArgAt(p, i)->vt);
            return S_OK;
        }
    } sink;
    Described *control = new Described;
    Releaser hold{static_cast<IDispatch *>(control)};
    IConnectionPoint *point = nullptr;
    ASSERT_EQ(control->FindConnectionPoint(kEvents, &point), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    control->Move(3, 4);
    EXPECT_EQ(sink.types, (std::vector<VARTYPE>{VT_I2, VT_I2}));
    // The sink is a local object, so the connection is ended before the test returns.
    point->Unadvise(cookie);
    point->Release();
}

TEST(Persistence, ExchangesTheVersionAndTheStockStateThroughAPropertyBag) {
    Described *control = new Described;
    Releaser hold{static_cast<IDispatch *>(control)};
    HWND window = nullptr;
    // The rectangle gives the control the size that is saved below. Extents are in hundredths of a
    // millimetre, 2540 to the inch, so at 96 pixels to the inch 96 becomes 2540 and 48 becomes
    // 1270.
    RECT r{0, 0, 96, 48};
    ASSERT_EQ(control->CreateInPlace(nullptr, &r, &window), S_OK);
    IPersistPropertyBag *persist = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void **>(&persist)), S_OK);
    Releaser holdPersist{persist};
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kClass);
    IUnknown *a = nullptr, *b = nullptr;
    // COM requires that asking any interface of an object for IUnknown gives the same pointer, so
    // the two results can be compared directly.
    persist->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a));
    control->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b));
    EXPECT_EQ(a, b) << "one object identity";
    a->Release();
    b->Release();

    Bag saved;
    // Differs from the default of 7, so the save is seen to write the current value and the later
    // load to replace it.
    control->speed = 12;
    ASSERT_EQ(persist->Save(&saved, TRUE, TRUE), S_OK);
    std::map<std::wstring, long> got;
    for (auto &[name, v] : saved.values) {
        // Everything is converted to VT_I4, so the comparison does not depend on the integer type
        // the control chose to write. The target must be initialised first because the conversion
        // clears it.
        VARIANT l;
        VariantInit(&l);
        ASSERT_EQ(VariantChangeType(&l, &v, 0, VT_I4), S_OK) << std::string(name.begin(), name.end());
        got[name] = l.lVal;
    }
    EXPECT_EQ(got, (std::map<std::wstring, long>{
                       {L"_Version", 0x20000}, {L"Speed", 12}, {L"_ExtentX", 2540}, {L"_ExtentY", 1270}, {L"_StockProps", 0}}))
        << "96 by 48 pixels are 1 by 0.5 inches";

    // Loading reads what is there and falls back to the defaults for what is not.
    Bag old;
    old.Set(L"_Version", 0x10000);
    ASSERT_EQ(persist->Load(&old, nullptr), S_OK);
    EXPECT_EQ(control->loadedVersion, 0x10000u);
    // The bag has no "Speed", so the 12 set before saving gives way to the default.
    EXPECT_EQ(control->speed, 7);
    Bag none;
    ASSERT_EQ(persist->Load(&none, nullptr), S_OK);
    EXPECT_EQ(control->loadedVersion, 0x20000u) << "no stored version: the current one";
    control->Close();
}

namespace {

// A page with two lines of text. alive goes up in the constructor and down in the destructor, so a
// page that is never released shows as a count above zero.
class Page : public COlePropertyPage {
public:
    Page() : COlePropertyPage(300, SIZE{100, 40}) { ++alive; }
    ~Page() override { --alive; }
    std::wstring GetCaption() const override { return L"Look"; }
    std::vector<DialogText> GetDialogTexts() const override {
        return {{1, RECT{2, 2, 98, 12}, L"Nothing here."}, {2, RECT{2, 14, 98, 24}, L"Really."}};
    }
    static int alive;
};
int Page::alive = 0;

// Hands out one static factory, which outlives every call and so ignores its reference count. Any
// class other than kPage is refused.
HRESULT PageClassObject(REFCLSID clsid, REFIID riid, void **object) {
    struct Factory : IClassFactory {
        HRESULT QueryInterface(REFIID iid, void **o) override {
            *o = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
            return *o ? S_OK : E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT CreateInstance(IUnknown *, REFIID iid, void **o) override {
            Page *page = new Page;
            HRESULT hr = page->QueryInterface(iid, o);
            // Drops the reference the new page started with. On success the caller's reference
            // from QueryInterface remains; on failure this deletes the page.
            page->Release();
            return hr;
        }
        HRESULT LockServer(BOOL) override { return S_OK; }
    };
    static Factory factory;
    if (clsid != kPage)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, object);
}

} // namespace

TEST(PropertyPages, TheControlNamesItsPagesAndThePropertiesVerbShowsThem) {
    // Must come before the properties verb, which can create the page only once its class
    // identifier is registered.
    sc::com::RegisterBuiltinClass(kPage, &PageClassObject);
    Described *control = new Described;
    Releaser hold{static_cast<IDispatch *>(control)};
    CAUUID pages{};
    ASSERT_EQ(control->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], kPage);
    // GetPages allocates the array for the caller, who frees it; the control's own static array is
    // not handed out.
    CoTaskMemFree(pages.pElems);

    HWND window = nullptr;
    ASSERT_EQ(control->CreateInPlace(nullptr, nullptr, &window), S_OK);
    // Discards boxes recorded earlier, so the single one counted below comes from the properties
    // verb.
    sc::win::TakeMessageBoxes();
    // This is a success code, so testing only for failure would not notice that the verb was not
    // recognised.
    EXPECT_EQ(control->DoVerb(OLEIVERB_SHOW, nullptr), OLEOBJ_S_INVALIDVERB);
    ASSERT_EQ(control->DoVerb(OLEIVERB_PROPERTIES, nullptr), S_OK);
    std::vector<sc::win::MessageBoxRecord> shown = sc::win::TakeMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, L"Described Properties");
    // The box shows the page's caption and then its dialog texts in order, one per line.
    EXPECT_EQ(shown[0].text, L"Look\nNothing here.\nReally.");
    EXPECT_EQ(Page::alive, 0) << "the frame released its pages";

    // The page on its own: its title and size, its window with the texts.
    Page *page = new Page;
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Look");
    // The page gives its size as 100 by 40 dialog units, and the frame is told pixels: 100 * 6 / 4
    // = 150 and 40 * 13 / 8 = 65, with base units of 6 by 13.
    EXPECT_EQ(info.size.cx, 150);
    EXPECT_EQ(info.size.cy, 65);
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(page->Activate(window, nullptr, TRUE), S_OK);
    // Fetched by the item's id, 2, and kept so that it can be tested after the page is gone.
    HWND text = GetDlgItem(page->GetSafeHwnd(), 2);
    wchar_t buffer[32] = {};
    GetWindowTextW(text, buffer, 32);
    EXPECT_STREQ(buffer, L"Really.");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Drops the last reference, which deletes the page; only the saved window handle may be used
    // afterwards, not page.
    page->Release();
    EXPECT_EQ(Page::alive, 0);
    EXPECT_FALSE(IsWindow(text)) << "the page's window goes with the page";
    control->Close();
}
