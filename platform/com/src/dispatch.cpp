/*
 * Maps dispatch ids to members and packs the arguments and results of automation calls into
 * VARIANTs. An incoming call goes through DispatchTable::Invoke, which finds the entry by id,
 * checks how it is called and hands over to the entry's own call function. An outgoing call
 * collects its values in an ArgList, whose Params gives the DISPPARAMS view of them. ArgAt hides
 * the reversed argument order from both. DescribeParams joins parameter types and names and throws
 * when they do not fit each other.
 */
#include "com/dispatch.h"

#include "base/crt.h"
#include "base/strings.h"

#include <cstring>
#include <stdexcept>

namespace sc::com {

// The slots run from the last argument to the first: with cArgs 3, index 0 reads slot 3 - 1 - 0 =
// 2 and index 2 reads slot 0. The range check keeps the unsigned subtraction from wrapping.
VARIANT *ArgAt(DISPPARAMS *params, UINT index) {
    if (!params || index >= params->cArgs || !params->rgvarg)
        return nullptr;
    return &params->rgvarg[params->cArgs - 1 - index];
}

namespace detail {

// Takes over the BSTR without a copy, so the caller must not free it. In all overloads out must
// already be an initialised VARIANT, because its old content is cleared first.
void SetResult(VARIANT *out, BSTR value) {
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = value;
}
void SetResult(VARIANT *out, const std::wstring &value) {
    SetResult(out, SysAllocStringLen(value.data(), static_cast<UINT>(value.size())));
}
void SetResult(VARIANT *out, short value) {
    VariantClear(out);
    out->vt = VT_I2;
    out->iVal = value;
}
void SetResult(VARIANT *out, long value) {
    VariantClear(out);
    out->vt = VT_I4;
    out->lVal = static_cast<LONG>(value);
}
void SetResult(VARIANT *out, int value) {
    SetResult(out, static_cast<long>(value));
}
void SetResult(VARIANT *out, float value) {
    VariantClear(out);
    out->vt = VT_R4;
    out->fltVal = value;
}
void SetResult(VARIANT *out, double value) {
    VariantClear(out);
    out->vt = VT_R8;
    out->dblVal = value;
}
void SetResult(VARIANT *out, bool value) {
    VariantClear(out);
    out->vt = VT_BOOL;
    // Automation's true is -1, not the 1 a C++ bool converts to.
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}
void SetResult(VARIANT *out, const VARIANT &value) {
    VariantCopy(out, &value);
}

namespace {
// No names at all is allowed and gives Param1, Param2 and so on; a list that is not empty must
// have exactly count names.
std::vector<std::wstring> CheckedNames(const std::vector<std::wstring> &names, size_t count, const wchar_t *member) {
    if (names.empty()) {
        std::vector<std::wstring> made;
        for (size_t i = 0; i < count; ++i)
            made.push_back(L"Param" + std::to_wstring(i + 1));
        return made;
    }
    if (names.size() != count)
        throw std::invalid_argument("dispatch member " + sc::WideToUtf8(member ? member : L"") + ": " +
                                    std::to_string(names.size()) + " parameter names for " +
                                    std::to_string(count) + " parameters");
    return names;
}
} // namespace

std::vector<ParamDescription> DescribeParams(const std::vector<VARTYPE> &deduced, const char *vtsList,
                                             const std::vector<std::wstring> &names, const wchar_t *member) {
    const std::vector<std::wstring> named = CheckedNames(names, deduced.size(), member);
    std::vector<ParamDescription> params;
    const size_t listed = vtsList ? std::strlen(vtsList) : 0;
    // The list has one character per parameter, so its length must equal their number. Without a
    // list the deduced types stand.
    if (vtsList && listed != deduced.size())
        throw std::invalid_argument("dispatch member " + sc::WideToUtf8(member ? member : L"") +
                                    ": the type list does not match the parameters");
    for (size_t i = 0; i < deduced.size(); ++i) {
        VARTYPE vt = deduced[i];
        if (vtsList) {
            const VARTYPE given = VtFromVts(static_cast<unsigned char>(vtsList[i]));
            // A short stands for both VT_I2 and VT_BOOL, by value and by reference; every other
            // C++ type has exactly one automation type.
            const VARTYPE base = vt & ~VT_BYREF, givenBase = given & ~VT_BYREF;
            const bool sameRef = (vt & VT_BYREF) == (given & VT_BYREF);
            // A deduced VT_I2 listed as VT_BOOL passes and is then described as VT_BOOL; VT_BYREF
            // on one side alone is refused.
            const bool fits = given == vt || (sameRef && base == VT_I2 && givenBase == VT_BOOL);
            if (!fits)
                throw std::invalid_argument("dispatch member " + sc::WideToUtf8(member ? member : L"") +
                                            ": parameter " + std::to_string(i + 1) +
                                            " is listed with a type its C++ type does not take");
            vt = given;
        }
        params.push_back({named[i], vt});
    }
    return params;
}

} // namespace detail

std::vector<MemberDescription> DispatchTable::Describe() const {
    std::vector<MemberDescription> out;
    for (const DispatchEntry &e : entries_)
        out.push_back(e.description);
    return out;
}

void EventTable::Add(DISPID id, const wchar_t *name, const char *vtsList, const std::vector<std::wstring> &paramNames,
                     const wchar_t *help) {
    MemberDescription d;
    d.id = id;
    d.name = name ? name : L"";
    std::vector<VARTYPE> types;
    for (const char *c = vtsList ? vtsList : ""; *c; ++c)
        types.push_back(detail::VtFromVts(static_cast<unsigned char>(*c)));
    // The types already come from the list, so null is passed for it and only the names are
    // checked. A mismatch throws before events_ is touched.
    d.params = detail::DescribeParams(types, nullptr, paramNames, d.name.c_str());
    d.result = VT_VOID;
    d.help = help ? help : L"";
    // A known id is replaced in its old position, so ids stay unique.
    for (MemberDescription &e : events_)
        if (e.id == id) {
            e = std::move(d);
            return;
        }
    events_.push_back(std::move(d));
}

const MemberDescription *EventTable::Find(DISPID id) const {
    for (const MemberDescription &e : events_)
        if (e.id == id)
            return &e;
    return nullptr;
}

const DispatchEntry *DispatchTable::Find(DISPID id) const {
    for (const DispatchEntry &e : entries_)
        if (e.id == id)
            return &e;
    return nullptr;
}

HRESULT DispatchTable::Invoke(void *self, DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result,
                              UINT *argError) const {
    const DispatchEntry *e = Find(id);
    // A property getter needs DISPATCH_PROPERTYGET, every other entry DISPATCH_METHOD. The flags
    // are tested as bits, so a caller that sets both reaches either kind.
    const WORD accepted = e && e->description.invoke == INVOKE_PROPERTYGET ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    if (!e || !(flags & accepted))
        return DISP_E_MEMBERNOTFOUND;
    if (params && params->cNamedArgs)
        return DISP_E_NONAMEDARGS;
    // Initialised, not cleared, since the caller's VARIANT may hold garbage that VariantClear
    // would try to free.
    if (result)
        VariantInit(result);
    return e->call(self, params, result, argError);
}

// Looks up names[0] alone, ignoring case. With count 2 and a known member, ids[0] is filled and
// ids[1] stays DISPID_UNKNOWN, and the call still returns DISP_E_UNKNOWNNAME. If entries share a
// name, the last one wins.
HRESULT DispatchTable::GetIDsOfNames(LPOLESTR *names, UINT count, DISPID *ids) const {
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    for (const DispatchEntry &e : entries_)
        if (names[0] && _wcsicmp(e.name.c_str(), names[0]) == 0)
            ids[0] = e.id;
    if (ids[0] == DISPID_UNKNOWN || count > 1)
        hr = DISP_E_UNKNOWNNAME; // methods have no named parameters here
    return hr;
}

ArgList::~ArgList() {
    Clear();
}

// Frees the strings and copied VARIANTs. VT_BYREF items own nothing, so the caller's variables are
// left alone.
void ArgList::Clear() {
    for (VARIANT &v : items_)
        VariantClear(&v);
    items_.clear();
}

// Rebuilt on each call because a Push may move the items. The result points into this object and
// is stale after the next Push or Clear.
DISPPARAMS *ArgList::Params() {
    params_.rgvarg = items_.empty() ? nullptr : items_.data();
    params_.cArgs = static_cast<UINT>(items_.size());
    params_.rgdispidNamedArgs = nullptr;
    params_.cNamedArgs = 0;
    return &params_;
}

// Converts in place. Index 0 is the item pushed last, as ArgAt counts. A VT_BYREF argument must
// match exactly, since the callee writes to the caller's variable in that type.
HRESULT ArgList::Coerce(UINT index, VARTYPE vt) {
    VARIANT *v = ArgAt(Params(), index);
    if (!v)
        return DISP_E_BADPARAMCOUNT;
    if (vt & VT_BYREF)
        return v->vt == vt ? S_OK : DISP_E_TYPEMISMATCH;
    // A text already: the change would only copy it into a new string and free the old one.
    if (vt == VT_BSTR && v->vt == VT_BSTR && v->bstrVal)
        return S_OK;
    return VariantChangeType(v, v, 0, vt);
}

namespace {
VARIANT Make(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
} // namespace

void ArgList::Push(const wchar_t *s) {
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = SysAllocString(s ? s : L"");
    items_.push_back(v);
}
// Takes over the string; Clear frees it later.
void ArgList::Push(const HandedBstr &s) {
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = s.text;
    items_.push_back(v);
}
void ArgList::Push(short x) {
    VARIANT v = Make(VT_I2);
    v.iVal = x;
    items_.push_back(v);
}
void ArgList::Push(int x) {
    VARIANT v = Make(VT_I4);
    v.lVal = x;
    items_.push_back(v);
}
void ArgList::Push(long x) {
    Push(static_cast<int>(x));
}
void ArgList::Push(unsigned int x) {
    VARIANT v = Make(VT_UI4);
    v.ulVal = x;
    items_.push_back(v);
}
void ArgList::Push(float x) {
    VARIANT v = Make(VT_R4);
    v.fltVal = x;
    items_.push_back(v);
}
void ArgList::Push(double x) {
    VARIANT v = Make(VT_R8);
    v.dblVal = x;
    items_.push_back(v);
}
void ArgList::Push(bool x) {
    VARIANT v = Make(VT_BOOL);
    v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
    items_.push_back(v);
}
// The callee writes through the pointer, so the variable must live until the call is over. The
// same holds for the other pointer overloads below.
void ArgList::Push(VARIANT_BOOL *ref) {
    VARIANT v = Make(VT_BYREF | VT_BOOL);
    v.pboolVal = ref;
    items_.push_back(v);
}
void ArgList::Push(LONG *ref) {
    VARIANT v = Make(VT_BYREF | VT_I4);
    v.plVal = ref;
    items_.push_back(v);
}
void ArgList::Push(BSTR *ref) {
    VARIANT v = Make(VT_BYREF | VT_BSTR);
    v.pbstrVal = ref;
    items_.push_back(v);
}
void ArgList::Push(const VARIANT &x) {
    VARIANT v = Make(VT_EMPTY);
    VariantCopy(&v, &x);
    items_.push_back(v);
}

} // namespace sc::com
