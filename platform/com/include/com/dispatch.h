// Typed dispatch: binds DISPIDs to member functions, converting the VARIANT arguments of
// IDispatch::Invoke to the parameter types and the return value back to a VARIANT; and the
// reverse, building DISPPARAMS from typed arguments for a call or an event.
//
// Parameter types: LPCTSTR/const wchar_t* and BSTR (VT_BSTR, owned by the caller), short (also
// VARIANT_BOOL), int/long, float, double, bool, VARIANT_BOOL* / short* (VT_BYREF|VT_BOOL or
// VT_BYREF|VT_I2; an empty or missing argument gives a null pointer), LONG*, BSTR*, VARIANT*,
// IDispatch*. Return types: void, BSTR (ownership passes to the caller), CString-like
// std::wstring, short, long/int, float, double, bool, VARIANT.
#pragma once

#include "com/com.h"
#include "com/typeinfo.h"

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sc::com {

// Argument `index` in call order (0 = first) of a DISPPARAMS, or null.
VARIANT *ArgAt(DISPPARAMS *params, UINT index);

// An event sink a host keeps as a member while it is connected: it answers IUnknown, IDispatch and
// the event interface `Events`, is not counted (its owner outlives the connection) and has no type
// information. The host writes Invoke.
template <const IID &Events> struct EventSinkMember : IDispatch {
    HRESULT QueryInterface(REFIID riid, void **object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Events) {
            *object = static_cast<IDispatch *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
};

namespace detail {

template <class A, class = void> struct ArgIn;

// Coerces to a temporary of type vt, which lives until the call returns.
struct Coerced {
    VARIANT v;
    Coerced() { VariantInit(&v); }
    ~Coerced() { VariantClear(&v); }
    Coerced(const Coerced &) = delete;
    Coerced &operator=(const Coerced &) = delete;
    HRESULT From(VARIANT *src, VARTYPE vt) { return VariantChangeType(&v, src, 0, vt); }
};

template <VARTYPE VT, class A> struct ByValue {
    using Storage = Coerced;
    static HRESULT From(VARIANT *src, Storage &s) { return src ? s.From(src, VT) : DISP_E_PARAMNOTOPTIONAL; }
};

// A string argument the caller passed as a string is read in place: the callee only reads it
// while the call runs, so a long text is not copied. Any other type is converted.
template <> struct ArgIn<const wchar_t *> {
    struct Storage {
        Coerced converted;
        const wchar_t *text = nullptr;
    };
    static HRESULT From(VARIANT *src, Storage &s) {
        if (!src)
            return DISP_E_PARAMNOTOPTIONAL;
        if (src->vt == VT_BSTR) {
            s.text = src->bstrVal;
            return S_OK;
        }
        if (src->vt == (VT_BYREF | VT_BSTR) && src->pbstrVal) {
            s.text = *src->pbstrVal;
            return S_OK;
        }
        const HRESULT hr = s.converted.From(src, VT_BSTR);
        s.text = s.converted.v.bstrVal;
        return hr;
    }
    static const wchar_t *Get(Storage &s) { return s.text ? s.text : L""; }
};
template <> struct ArgIn<BSTR> : ByValue<VT_BSTR, BSTR> {
    static BSTR Get(Storage &s) { return s.v.bstrVal; }
};
template <> struct ArgIn<short> : ByValue<VT_I2, short> {
    static short Get(Storage &s) { return s.v.iVal; }
};
template <> struct ArgIn<int> : ByValue<VT_I4, int> {
    static int Get(Storage &s) { return s.v.lVal; }
};
template <> struct ArgIn<long> : ByValue<VT_I4, long> {
    static long Get(Storage &s) { return s.v.lVal; }
};
template <> struct ArgIn<unsigned int> : ByValue<VT_UI4, unsigned int> {
    static unsigned int Get(Storage &s) { return s.v.ulVal; }
};
template <> struct ArgIn<float> : ByValue<VT_R4, float> {
    static float Get(Storage &s) { return s.v.fltVal; }
};
template <> struct ArgIn<double> : ByValue<VT_R8, double> {
    static double Get(Storage &s) { return s.v.dblVal; }
};
template <> struct ArgIn<bool> : ByValue<VT_BOOL, bool> {
    static bool Get(Storage &s) { return s.v.boolVal != 0; }
};

// References: the caller's variable, read and written in place.
template <class P, VARTYPE... VTs> struct ByRef {
    using Storage = P *;
    static HRESULT From(VARIANT *src, Storage &s) {
        s = nullptr;
        if (!src || src->vt == VT_EMPTY || src->vt == VT_NULL || src->vt == VT_ERROR)
            return S_OK; // an omitted optional argument
        if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal)
            return From(src->pvarVal, s);
        for (VARTYPE vt : {VTs...})
            if (src->vt == (VT_BYREF | vt)) {
                s = static_cast<P *>(src->byref);
                return S_OK;
            }
        return DISP_E_TYPEMISMATCH;
    }
    static P *Get(Storage &s) { return s; }
};
template <> struct ArgIn<short *> : ByRef<short, VT_BOOL, VT_I2> {};
template <> struct ArgIn<LONG *> : ByRef<LONG, VT_I4> {};
template <> struct ArgIn<BSTR *> : ByRef<BSTR, VT_BSTR> {};

template <> struct ArgIn<VARIANT *> {
    using Storage = VARIANT *;
    static HRESULT From(VARIANT *src, Storage &s) {
        s = src && src->vt == (VT_BYREF | VT_VARIANT) ? src->pvarVal : src;
        return S_OK;
    }
    static VARIANT *Get(Storage &s) { return s; }
};
template <> struct ArgIn<const VARIANT &> {
    using Storage = VARIANT *;
    static HRESULT From(VARIANT *src, Storage &s) {
        if (!src)
            return DISP_E_PARAMNOTOPTIONAL;
        s = src->vt == (VT_BYREF | VT_VARIANT) ? src->pvarVal : src;
        return S_OK;
    }
    static const VARIANT &Get(Storage &s) { return *s; }
};
template <> struct ArgIn<IDispatch *> : ByValue<VT_DISPATCH, IDispatch *> {
    static IDispatch *Get(Storage &s) { return s.v.pdispVal; }
};

// The automation type of a parameter (VT_BYREF | vt for a reference) and of a result.
template <class A> struct ParamVt;
template <> struct ParamVt<const wchar_t *> : std::integral_constant<VARTYPE, VT_BSTR> {};
template <> struct ParamVt<BSTR> : std::integral_constant<VARTYPE, VT_BSTR> {};
template <> struct ParamVt<short> : std::integral_constant<VARTYPE, VT_I2> {};
template <> struct ParamVt<int> : std::integral_constant<VARTYPE, VT_I4> {};
template <> struct ParamVt<long> : std::integral_constant<VARTYPE, VT_I4> {};
template <> struct ParamVt<unsigned int> : std::integral_constant<VARTYPE, VT_UI4> {};
template <> struct ParamVt<float> : std::integral_constant<VARTYPE, VT_R4> {};
template <> struct ParamVt<double> : std::integral_constant<VARTYPE, VT_R8> {};
template <> struct ParamVt<bool> : std::integral_constant<VARTYPE, VT_BOOL> {};
template <> struct ParamVt<short *> : std::integral_constant<VARTYPE, VT_BYREF | VT_I2> {};
template <> struct ParamVt<LONG *> : std::integral_constant<VARTYPE, VT_BYREF | VT_I4> {};
template <> struct ParamVt<BSTR *> : std::integral_constant<VARTYPE, VT_BYREF | VT_BSTR> {};
template <> struct ParamVt<VARIANT *> : std::integral_constant<VARTYPE, VT_BYREF | VT_VARIANT> {};
template <> struct ParamVt<const VARIANT &> : std::integral_constant<VARTYPE, VT_VARIANT> {};
template <> struct ParamVt<IDispatch *> : std::integral_constant<VARTYPE, VT_DISPATCH> {};

template <class R> constexpr VARTYPE ResultVt() {
    using D = std::decay_t<R>;
    if constexpr (std::is_void_v<D>)
        return VT_VOID;
    else if constexpr (std::is_same_v<D, BSTR> || std::is_same_v<D, std::wstring> ||
                       std::is_convertible_v<D, const wchar_t *>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<D, short>)
        return VT_I2;
    else if constexpr (std::is_same_v<D, long> || std::is_same_v<D, int>)
        return VT_I4;
    else if constexpr (std::is_same_v<D, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<D, double>)
        return VT_R8;
    else if constexpr (std::is_same_v<D, bool>)
        return VT_BOOL;
    else if constexpr (std::is_same_v<D, VARIANT>)
        return VT_VARIANT;
    else
        return VT_EMPTY; // a type StoreResult does not take: the binding fails to compile there
}

// A VTS_ list's byte as a VARTYPE (0x40 marks a reference).
constexpr VARTYPE VtFromVts(unsigned char c) {
    return (c & 0x40) ? static_cast<VARTYPE>(VT_BYREF | (c & 0x3F)) : c;
}

// The parameters as described: the C++ types' automation types, refined by a VTS_ list where
// the C++ type stands for more than one (a short may be a VARIANT_BOOL). Throws
// std::invalid_argument when the list or the names do not fit the parameters.
std::vector<ParamDescription> DescribeParams(const std::vector<VARTYPE> &deduced, const char *vtsList,
                                             const std::vector<std::wstring> &names, const wchar_t *member);

// Results.
void SetResult(VARIANT *out, BSTR value); // takes ownership
void SetResult(VARIANT *out, const std::wstring &value);
void SetResult(VARIANT *out, short value);
void SetResult(VARIANT *out, long value);
void SetResult(VARIANT *out, int value);
void SetResult(VARIANT *out, float value);
void SetResult(VARIANT *out, double value);
void SetResult(VARIANT *out, bool value);
void SetResult(VARIANT *out, const VARIANT &value);

template <class R> void StoreResult(VARIANT *out, R &&value) {
    if constexpr (std::is_same_v<std::decay_t<R>, BSTR>) {
        if (out)
            SetResult(out, static_cast<BSTR>(value));
        else
            SysFreeString(value); // nobody takes the string: free it here
    } else if constexpr (std::is_convertible_v<R, const wchar_t *> &&
                         !std::is_same_v<std::decay_t<R>, BSTR>) {
        if (out)
            SetResult(out, std::wstring(static_cast<const wchar_t *>(value)));
    } else {
        if (out)
            SetResult(out, std::forward<R>(value));
    }
}

} // namespace detail

// A type-erased method: converts the arguments, calls, stores the result.
using DispatchCall = std::function<HRESULT(void *self, DISPPARAMS *params, VARIANT *result, UINT *argError)>;

struct DispatchEntry {
    DISPID id;
    std::wstring name;
    DispatchCall call;
    MemberDescription description; // what type information tells of the method
};

template <class T, class R, class... A> DispatchCall BindMethod(R (T::*fn)(A...)) {
    return [fn](void *self, DISPPARAMS *params, VARIANT *result, UINT *argError) -> HRESULT {
        constexpr UINT count = sizeof...(A);
        UINT given = params ? params->cArgs : 0;
        if (given != count)
            return DISP_E_BADPARAMCOUNT;
        std::tuple<typename detail::ArgIn<A>::Storage...> storage;
        HRESULT hr = S_OK;
        UINT failed = 0;
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((SUCCEEDED(hr) ? (hr = detail::ArgIn<A>::From(ArgAt(params, I), std::get<I>(storage)),
                               failed = static_cast<UINT>(count - 1 - I))
                            : 0),
             ...);
        }
        (std::index_sequence_for<A...>{});
        if (FAILED(hr)) {
            if (argError)
                *argError = failed; // position in rgvarg
            return hr;
        }
        T *object = static_cast<T *>(self);
        [&]<size_t... I>(std::index_sequence<I...>) {
            if constexpr (std::is_void_v<R>) {
                (object->*fn)(detail::ArgIn<A>::Get(std::get<I>(storage))...);
            } else {
                detail::StoreResult(result, (object->*fn)(detail::ArgIn<A>::Get(std::get<I>(storage))...));
            }
        }
        (std::index_sequence_for<A...>{});
        return S_OK;
    };
}

// The method table of one object type. Each entry also describes the method for type
// information: the parameter types come from the bound member function (refined by an optional
// VTS_ list, e.g. VTS_BSTR VTS_PBOOL), the parameter names and the help string are given.
class DispatchTable {
public:
    template <class T, class R, class... A>
    void Add(DISPID id, const wchar_t *name, R (T::*fn)(A...), const char *vtsList = nullptr,
             const std::vector<std::wstring> &paramNames = {}, const wchar_t *help = nullptr) {
        MemberDescription d;
        d.id = id;
        d.name = name ? name : L"";
        d.params =
            detail::DescribeParams({detail::ParamVt<A>::value...}, vtsList, paramNames, d.name.c_str());
        d.result = detail::ResultVt<R>();
        d.help = help ? help : L"";
        entries_.push_back({id, d.name, BindMethod(fn), std::move(d)});
    }
    // A read-only property: a getter taking no arguments, invoked with DISPATCH_PROPERTYGET.
    template <class T, class R>
    void AddGet(DISPID id, const wchar_t *name, R (T::*getter)(), const wchar_t *help = nullptr) {
        Add(id, name, getter, nullptr, {}, help);
        entries_.back().description.invoke = INVOKE_PROPERTYGET;
    }
    const DispatchEntry *Find(DISPID id) const;
    std::vector<MemberDescription> Describe() const;
    // DISP_E_MEMBERNOTFOUND for an unknown id or the wrong kind of access (a property read of a
    // method, a method call of a property); the call's result otherwise.
    HRESULT Invoke(void *self, DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result,
                   UINT *argError) const;
    HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, DISPID *ids) const;

private:
    std::vector<DispatchEntry> entries_;
};

// The events an object fires, by id: names, parameter types (a VTS_ list) and names, help.
// Firing an event of the table converts its arguments to the listed types.
class EventTable {
public:
    // Throws std::invalid_argument when the names do not fit the list.
    void Add(DISPID id, const wchar_t *name, const char *vtsList,
             const std::vector<std::wstring> &paramNames = {}, const wchar_t *help = nullptr);
    const MemberDescription *Find(DISPID id) const;
    const std::vector<MemberDescription> &Describe() const { return events_; }

private:
    std::vector<MemberDescription> events_;
};

// A string given to an argument list, which frees it: a long text passed on without a copy.
struct HandedBstr {
    BSTR text;
};

// Typed arguments in call order, held as VARIANTs in reverse order for DISPPARAMS.
class ArgList {
public:
    ArgList() = default;
    template <class... A> explicit ArgList(const A &...args) {
        items_.reserve(sizeof...(A));
        (Push(args), ...);
        std::reverse(items_.begin(), items_.end());
    }
    ArgList(const ArgList &) = delete;
    ArgList &operator=(const ArgList &) = delete;
    ~ArgList();
    // Frees every argument as the destructor does and leaves the list empty: a caller gives its
    // arguments back as soon as the call has returned. A referenced variable is left as it is.
    void Clear();
    DISPPARAMS *Params();
    // Converts argument `index` (call order) to `vt`, as an event's VTS_ list asks.
    HRESULT Coerce(UINT index, VARTYPE vt);

    void Push(const wchar_t *s);
    void Push(const std::wstring &s) { Push(s.c_str()); }
    void Push(const HandedBstr &s);
    void Push(short v);
    void Push(int v);
    void Push(long v);
    void Push(unsigned int v);
    void Push(float v);
    void Push(double v);
    void Push(bool v);
    void Push(VARIANT_BOOL *ref);
    void Push(LONG *ref);
    void Push(BSTR *ref);
    void Push(const VARIANT &v);
    template <class S, class = decltype(std::declval<const S &>().GetString())> void Push(const S &s) {
        Push(static_cast<const wchar_t *>(s.GetString()));
    }

private:
    std::vector<VARIANT> items_;
    DISPPARAMS params_{};
};

} // namespace sc::com

// Event parameter lists in the class library's form: FireEvent(id, EVENT_PARAM(VTS_I2 VTS_I2), x, y).
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UI1 "\x11"
// References: the type with 0x40 added (VTS_PBOOL is a VARIANT_BOOL*).
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PBSTR "\x48"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"
#define EVENT_PARAM(list) list
