/*
 * Serves a type library from a description held in memory, through ITypeLib and ITypeInfo.
 * CreateTypeLib checks the description and gives it to a TypeLib, which keeps its own copy; a
 * TypeInfo is just a pointer to that library and an index into it. Indexes run over the interfaces
 * first and the classes after them, and the lookups by index, GUID and reference all rely on this
 * order. Attributes and function descriptors are allocated for each call and go back through the
 * matching Release method. TypeName turns a type descriptor into readable text.
 */
#include "com/typeinfo.h"

#include "base/crt.h"
#include "base/refcounted.h"

#include <memory>

namespace sc::com {

namespace {

// The length is passed explicitly, so an empty string gives an empty BSTR and embedded nulls
// survive. The caller of the interface method frees the result.
BSTR Alloc(const std::wstring &s) {
    return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

void Put(BSTR *out, const std::wstring &s) {
    // Callers pass null for the strings they do not want, and nothing is allocated for those.
    if (out)
        *out = Alloc(s);
}

// A parameter or result type in type-library form: VT_BYREF|x becomes VT_PTR to x.
void FillType(TYPEDESC &type, VARTYPE vt) {
    // VT_BYREF|VT_I4 (0x4003) becomes VT_PTR with a heap-allocated descriptor of VT_I4 (3) behind
    // it, which FreeType must delete later.
    if (vt & VT_BYREF) {
        type.vt = VT_PTR;
        type.lptdesc = new TYPEDESC{};
        type.lptdesc->vt = static_cast<VARTYPE>(vt & ~VT_BYREF);
    } else {
        type.vt = vt;
        type.lptdesc = nullptr;
    }
}

void FreeType(TYPEDESC &type) {
    // lptdesc means something only under VT_PTR, so the type is tested first. The inner descriptor
    // is freed before the one that points to it.
    if (type.vt == VT_PTR && type.lptdesc) {
        FreeType(*type.lptdesc);
        delete type.lptdesc;
    }
}

class TypeLib;

// One type of a library: a dispatch interface or a class.
class TypeInfo final : public RefCountedUnknown<ITypeInfo> {
public:
    // Takes over a reference the caller has already added to lib; it adds none itself.
    TypeInfo(TypeLib *lib, UINT index) : lib_(lib), index_(index) {}

    HRESULT GetTypeAttr(TYPEATTR **attr) override;
    HRESULT GetFuncDesc(UINT index, FUNCDESC **desc) override;
    HRESULT GetNames(MEMBERID id, BSTR *names, UINT maxNames, UINT *count) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE *ref) override;
    HRESULT GetImplTypeFlags(UINT index, INT *flags) override;
    HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) override;
    HRESULT GetDocumentation(MEMBERID id, BSTR *name, BSTR *docString, DWORD *helpContext,
                             BSTR *helpFile) override;
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo **info) override;
    HRESULT GetContainingTypeLib(ITypeLib **lib, UINT *index) override;
    void ReleaseTypeAttr(TYPEATTR *attr) override { delete attr; }
    // Undoes GetFuncDesc: the pointer descriptors inside the parameters and the result go first,
    // because the array and the FUNCDESC hold the only pointers to them.
    void ReleaseFuncDesc(FUNCDESC *desc) override {
        if (!desc)
            return;
        for (SHORT i = 0; i < desc->cParams; ++i)
            FreeType(desc->lprgelemdescParam[i].tdesc);
        delete[] desc->lprgelemdescParam;
        FreeType(desc->elemdescFunc.tdesc);
        delete desc;
    }

protected:
    bool Matches(REFIID riid) override { return riid == IID_ITypeInfo; }
    void Destroy() override;

private:
    const InterfaceDescription *Interface() const;
    const ClassDescription *Class() const;
    const MemberDescription *Member(MEMBERID id) const;

    TypeLib *lib_; // holds a reference while this object lives
    // Position in the library's combined list: with two interfaces and one class, 0 and 1 are the
    // interfaces and 2 is the class.
    UINT index_;
};

// Holds the description by value and does not change it after construction, so the pointers that
// TypeInfo takes into it stay valid as long as the library lives.
class TypeLib final : public RefCountedUnknown<ITypeLib> {
public:
    explicit TypeLib(const LibraryDescription &d) : d_(d) {}

    const LibraryDescription &Description() const { return d_; }
    UINT InterfaceCount() const { return static_cast<UINT>(d_.interfaces.size()); }
    // The type info index of the interface with this IID, or -1.
    int IndexOfInterface(REFIID iid) const {
        for (size_t i = 0; i < d_.interfaces.size(); ++i)
            if (d_.interfaces[i].iid == iid)
                return static_cast<int>(i);
        return -1;
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(d_.interfaces.size() + d_.classes.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo **info) override {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        // This check is what lets TypeInfo use its index later without testing it again.
        if (index >= GetTypeInfoCount())
            return TYPE_E_ELEMENTNOTFOUND;
        // This reference belongs to the new TypeInfo, which gives it back in Destroy. It keeps the
        // library alive even if the caller releases the library first.
        AddRef();
        *info = new TypeInfo(this, index);
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND *kind) override {
        if (!kind)
            return E_POINTER;
        if (index >= GetTypeInfoCount())
            return TYPE_E_ELEMENTNOTFOUND;
        *kind = index < InterfaceCount() ? TKIND_DISPATCH : TKIND_COCLASS;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **info) override {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        int i = IndexOfInterface(guid);
        if (i >= 0)
            return GetTypeInfo(static_cast<UINT>(i), info);
        // A class's position is shifted past the interfaces: with two interfaces, the first class
        // has index 2. A GUID used by both an interface and a class finds the interface.
        for (size_t c = 0; c < d_.classes.size(); ++c)
            if (d_.classes[c].clsid == guid)
                return GetTypeInfo(InterfaceCount() + static_cast<UINT>(c), info);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR **attr) override {
        if (!attr)
            return E_POINTER;
        *attr = new TLIBATTR{d_.id, 0, SYS_WIN64, d_.major, d_.minor,
                             static_cast<WORD>(d_.control ? LIBFLAG_FCONTROL : 0)};
        return S_OK;
    }
    HRESULT GetDocumentation(INT index, BSTR *name, BSTR *docString, DWORD *helpContext,
                             BSTR *helpFile) override {
        // Index -1 asks about the library itself. Other negative values turn into huge unsigned
        // ones, -2 into 4294967294, and fail the range check in GetTypeInfo.
        if (index == -1) {
            Put(name, d_.name);
            Put(docString, d_.help);
            if (helpContext)
                *helpContext = 0;
            Put(helpFile, d_.helpFile);
            return S_OK;
        }
        ITypeInfo *info = nullptr;
        HRESULT hr = GetTypeInfo(static_cast<UINT>(index), &info);
        if (FAILED(hr))
            return hr;
        // MEMBERID_NIL asks the type for its own name and help rather than a member's.
        hr = info->GetDocumentation(MEMBERID_NIL, name, docString, helpContext, helpFile);
        info->Release();
        return hr;
    }
    void ReleaseTLibAttr(TLIBATTR *attr) override { delete attr; }

protected:
    bool Matches(REFIID riid) override { return riid == IID_ITypeLib; }

private:
    LibraryDescription d_;
};

// The library pointer is copied out because lib_ cannot be read after the delete. The library is
// released last, as this may be its final reference.
void TypeInfo::Destroy() {
    TypeLib *lib = lib_;
    delete this;
    lib->Release();
}

// Interface and Class split the index range between them, so for a given object exactly one of the
// two returns a pointer and the other null.
const InterfaceDescription *TypeInfo::Interface() const {
    return index_ < lib_->InterfaceCount() ? &lib_->Description().interfaces[index_] : nullptr;
}
const ClassDescription *TypeInfo::Class() const {
    return index_ >= lib_->InterfaceCount() ? &lib_->Description().classes[index_ - lib_->InterfaceCount()]
                                            : nullptr;
}
// Finds the first member with this id, and null for a class. Where members share an id, as a
// property's get and put may, only the first is seen here; GetFuncDesc goes by position and
// reaches both.
const MemberDescription *TypeInfo::Member(MEMBERID id) const {
    if (const InterfaceDescription *i = Interface())
        for (const MemberDescription &m : i->members)
            if (m.id == id)
                return &m;
    return nullptr;
}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR **attr) {
    if (!attr)
        return E_POINTER;
    auto *a = new TYPEATTR{};
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->cbAlignment = sizeof(void *);
    a->wMajorVerNum = lib_->Description().major;
    a->wMinorVerNum = lib_->Description().minor;
    if (const InterfaceDescription *i = Interface()) {
        a->guid = i->iid;
        a->typekind = TKIND_DISPATCH;
        // Gives the range of indexes GetFuncDesc accepts, as cImplTypes does for the implemented
        // interfaces of a class.
        a->cFuncs = static_cast<WORD>(i->members.size());
        // Three IUnknown and four IDispatch methods make 7 slots, 56 bytes with 8-byte pointers.
        // The members themselves are called through Invoke and add no slots.
        a->cbSizeVft = static_cast<WORD>(7 * sizeof(void *)); // IUnknown and IDispatch
        a->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    } else {
        // Not null here, since the index is in range and is not an interface's.
        const ClassDescription *c = Class();
        a->guid = c->clsid;
        a->typekind = TKIND_COCLASS;
        a->cImplTypes = static_cast<WORD>(c->implemented.size());
        a->wTypeFlags = static_cast<WORD>(TYPEFLAG_FCANCREATE | (c->control ? TYPEFLAG_FCONTROL : 0));
    }
    *attr = a;
    return S_OK;
}

HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC **desc) {
    if (!desc)
        return E_POINTER;
    *desc = nullptr;
    const InterfaceDescription *i = Interface();
    if (!i || index >= i->members.size())
        return TYPE_E_ELEMENTNOTFOUND;
    const MemberDescription &m = i->members[index];
    auto *f = new FUNCDESC{};
    f->memid = m.id;
    f->funckind = FUNC_DISPATCH;
    f->invkind = m.invoke;
    f->callconv = CC_STDCALL;
    f->cParams = static_cast<SHORT>(m.params.size());
    // The array is zeroed, and is null when there are no parameters; ReleaseFuncDesc copes with
    // both, as its loop runs cParams times and delete[] accepts null.
    f->lprgelemdescParam = m.params.empty() ? nullptr : new ELEMDESC[m.params.size()]{};
    for (size_t p = 0; p < m.params.size(); ++p) {
        FillType(f->lprgelemdescParam[p].tdesc, m.params[p].vt);
        f->lprgelemdescParam[p].paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    FillType(f->elemdescFunc.tdesc, m.result);
    *desc = f;
    return S_OK;
}

HRESULT TypeInfo::GetNames(MEMBERID id, BSTR *names, UINT maxNames, UINT *count) {
    if (!names || !count)
        return E_POINTER;
    *count = 0;
    const MemberDescription *m = Member(id);
    if (!m)
        return TYPE_E_ELEMENTNOTFOUND;
    // The member's name comes first, then its parameters in order, until the array is full. For a
    // member with parameters a and b and room for 2, the caller gets the member's name and a, with
    // a count of 2.
    if (maxNames > 0)
        names[(*count)++] = Alloc(m->name);
    for (size_t p = 0; p < m->params.size() && *count < maxNames; ++p)
        names[(*count)++] = Alloc(m->params[p].name);
    return S_OK;
}

HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE *ref) {
    if (!ref)
        return E_POINTER;
    const ClassDescription *c = Class();
    if (!c || index >= c->implemented.size())
        return TYPE_E_ELEMENTNOTFOUND;
    // The reference handed out is simply the interface's type info index, which GetRefTypeInfo
    // takes back.
    int i = lib_->IndexOfInterface(c->implemented[index].first);
    if (i < 0)
        return TYPE_E_ELEMENTNOTFOUND;
    *ref = static_cast<HREFTYPE>(i);
    return S_OK;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT *flags) {
    if (!flags)
        return E_POINTER;
    const ClassDescription *c = Class();
    if (!c || index >= c->implemented.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *flags = c->implemented[index].second;
    return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) {
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    // Preset so that each name not found reads as MEMBERID_NIL, also when the call fails early.
    for (UINT n = 0; n < count; ++n)
        ids[n] = MEMBERID_NIL;
    const InterfaceDescription *i = Interface();
    const MemberDescription *found = nullptr;
    // The search runs to the end without stopping, ignoring case, so among members of the same
    // name the last one supplies the id and the parameters.
    if (i && names[0])
        for (const MemberDescription &m : i->members)
            if (_wcsicmp(m.name.c_str(), names[0]) == 0)
                found = &m;
    if (!found)
        return DISP_E_UNKNOWNNAME;
    ids[0] = found->id;
    HRESULT hr = S_OK;
    // The remaining names are parameters of that member, and their ids are positions: asking for
    // Move and y on Move(x, y) gives Move's id and 1. An unknown parameter fails the call, but the
    // others are still filled in.
    for (UINT n = 1; n < count; ++n) {
        for (size_t p = 0; p < found->params.size(); ++p)
            if (names[n] && _wcsicmp(found->params[p].name.c_str(), names[n]) == 0)
                ids[n] = static_cast<MEMBERID>(p);
        if (ids[n] == MEMBERID_NIL)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID id, BSTR *name, BSTR *docString, DWORD *helpContext,
                                   BSTR *helpFile) {
    std::wstring n, help;
    if (id == MEMBERID_NIL) {
        if (const InterfaceDescription *i = Interface())
            n = i->name, help = i->help;
        else
            n = Class()->name, help = Class()->help;
    } else {
        // An unknown id returns before any output is written, so the caller has no strings to
        // free.
        const MemberDescription *m = Member(id);
        if (!m)
            return TYPE_E_ELEMENTNOTFOUND;
        n = m->name, help = m->help;
    }
    Put(name, n);
    Put(docString, help);
    if (helpContext)
        *helpContext = 0;
    Put(helpFile, lib_->Description().helpFile);
    return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo **info) {
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // References exist for interfaces only, so a class's index is refused even though GetTypeInfo
    // would accept it.
    if (ref >= lib_->InterfaceCount())
        return TYPE_E_ELEMENTNOTFOUND;
    return lib_->GetTypeInfo(ref, info);
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib **lib, UINT *index) {
    if (!lib)
        return E_POINTER;
    *lib = lib_;
    // The caller gets a reference of its own, apart from the one this object holds.
    lib_->AddRef();
    if (index)
        *index = index_;
    return S_OK;
}

} // namespace

HRESULT CreateTypeLib(const LibraryDescription &description, ITypeLib **lib) {
    if (!lib)
        return E_POINTER;
    *lib = nullptr;
    // Each interface a class names must be described in the same library; otherwise
    // GetRefTypeOfImplType would have no index to return for it. The check comes before anything
    // is allocated.
    for (const ClassDescription &c : description.classes)
        for (const auto &[iid, flags] : c.implemented) {
            bool known = false;
            for (const InterfaceDescription &i : description.interfaces)
                known = known || i.iid == iid;
            if (!known)
                return E_INVALIDARG;
        }
    *lib = new TypeLib(description);
    return S_OK;
}

// Pointers are named by recursion: VT_PTR to VT_I4 gives "long*", and VT_PTR to VT_DISPATCH gives
// "IDispatch**", since that name already ends in a star. A pointer without a target reads "void*".
std::wstring TypeName(const TYPEDESC &type) {
    switch (type.vt) {
    case VT_PTR:
        return (type.lptdesc ? TypeName(*type.lptdesc) : std::wstring(L"void")) + L"*";
    case VT_VOID:
        return L"void";
    case VT_I2:
        return L"short";
    case VT_I4:
        return L"long";
    case VT_R4:
        return L"single";
    case VT_R8:
        return L"double";
    case VT_BSTR:
        return L"BSTR";
    case VT_DISPATCH:
        return L"IDispatch*";
    case VT_BOOL:
        return L"VARIANT_BOOL";
    case VT_VARIANT:
        return L"VARIANT";
    case VT_UNKNOWN:
        return L"IUnknown*";
    case VT_UI1:
        return L"unsigned char";
    case VT_UI4:
        return L"unsigned long";
    case VT_INT:
        return L"int";
    case VT_HRESULT:
        return L"HRESULT";
    default:
        // Types without a name here show their number, so VT_I8 reads "VARTYPE 20".
        return L"VARTYPE " + std::to_wstring(type.vt);
    }
}

} // namespace sc::com
