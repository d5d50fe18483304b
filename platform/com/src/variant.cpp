/*
 * Manages the lifetime of VARIANT values, which may own a BSTR or an interface reference, and
 * converts them between types. A conversion reads through any reference, turns the source into a
 * number or text, and stores the outcome only once it is complete. Because the destination is
 * cleared last, it may be the source itself, and a failed conversion leaves it as it was. Whole
 * numbers travel as long long and the rest as double, so 64-bit integers are not rounded on the
 * way. A destination must already hold an initialized variant.
 */
#include "com/com.h"

#include "base/crt.h"
#include "base/format.h"
#include "base/strings.h"

#include <charconv>
#include <limits>
#include <string>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>

void VariantInit(VARIANT *v) {
    if (v) {
        std::memset(v, 0, sizeof *v);
        v->vt = VT_EMPTY;
    }
}

HRESULT VariantClear(VARIANT *v) {
    if (!v)
        return E_INVALIDARG;
    // A by-reference variant does not own what it points at, so only its own fields are reset;
    // freeing here would take the string or object from its real holder.
    if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (v->punkVal)
                v->punkVal->Release();
            break;
        default:
            break;
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT *dst, const VARIANT *src) {
    if (!dst || !src)
        return E_INVALIDARG;
    if (dst == src)
        return S_OK;
    // The bitwise copy shares the source's pointer until the branches below give it a string or
    // reference of its own. For a by-reference source only the address is copied.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    // Clearing comes after AddRef and the allocation: releasing first could destroy an object both
    // variants share, and a failed allocation would already have lost the old value.
    VariantClear(dst);
    *dst = copy;
    return S_OK;
}

namespace {

// The whole text must be a number once blanks are trimmed. Integers are tried first to keep all 64
// bits: "-1.5e2" stops at the point there and is read again as the double -150, while "12abc"
// fails both ways. When isInteger comes back false, integer may hold a leftover and must not be
// used.
bool ParseNumber(const wchar_t *text, double &out, bool &isInteger, long long &integer) {
    std::string s = sc::WideToLowBytes(text ? text : L"");
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    if (a == std::string::npos)
        return false;
    s = s.substr(a, b - a + 1);
    const char *first = s.data(), *last = s.data() + s.size();
    if (*first == '+')
        ++first;
    auto ri = std::from_chars(first, last, integer);
    if (ri.ec == std::errc() && ri.ptr == last) {
        isInteger = true;
        out = static_cast<double>(integer);
        return true;
    }
    auto rd = std::from_chars(first, last, out);
    // from_chars also reads words such as inf and nan, so the finite check keeps them from
    // counting as numbers.
    if (rd.ec != std::errc() || rd.ptr != last || !std::isfinite(out))
        return false;
    isInteger = false;
    return true;
}

// The value of a (dereferenced) variant as a number; false when it is not numeric.
bool AsNumber(const VARIANT &v, double &out, bool &isInteger, long long &integer) {
    isInteger = true;
    switch (v.vt) {
    case VT_EMPTY:
        integer = 0;
        break;
    case VT_I1:
        integer = v.cVal;
        break;
    case VT_UI1:
        integer = v.bVal;
        break;
    case VT_I2:
        integer = v.iVal;
        break;
    case VT_UI2:
        integer = v.uiVal;
        break;
    case VT_I4:
        integer = v.lVal;
        break;
    case VT_UI4:
        integer = v.ulVal;
        break;
    case VT_INT:
        integer = v.intVal;
        break;
    case VT_UINT:
        integer = v.uintVal;
        break;
    case VT_I8:
        integer = v.llVal;
        break;
    case VT_UI8:
        if (v.ullVal > static_cast<unsigned long long>(LLONG_MAX))
            return false;
        integer = static_cast<long long>(v.ullVal);
        break;
    case VT_BOOL:
        integer = v.boolVal ? -1 : 0;
        break;
    case VT_R4:
        isInteger = false;
        out = v.fltVal;
        return true;
    case VT_R8:
        isInteger = false;
        out = v.dblVal;
        return true;
    case VT_BSTR:
        return ParseNumber(v.bstrVal, out, isInteger, integer);
    default:
        return false;
    }
    out = static_cast<double>(integer);
    return true;
}

// Reads through references (one level, or a VT_VARIANT reference).
bool Deref(const VARIANT *src, VARIANT &out) {
    if (!(src->vt & VT_BYREF)) {
        // The result is a borrowed view: a string or interface pointer in out still belongs to the
        // source, so callers must not clear it.
        out = *src;
        return true;
    }
    VARTYPE base = src->vt & VT_TYPEMASK;
    if (!src->byref)
        return false;
    VariantInit(&out);
    out.vt = base;
    switch (base) {
    case VT_I1:
    case VT_UI1:
        // Signed and unsigned tags share one read because the union keeps the raw bits: byte 0xFF
        // is later taken as -1 through cVal or 255 through bVal, as the tag says.
        out.bVal = *src->pbVal;
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        out.iVal = *src->piVal;
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        out.lVal = *src->plVal;
        break;
    case VT_I8:
    case VT_UI8:
        out.llVal = *static_cast<LONGLONG *>(src->byref);
        break;
    case VT_R4:
        out.fltVal = *src->pfltVal;
        break;
    case VT_R8:
        out.dblVal = *src->pdblVal;
        break;
    case VT_BSTR:
        out.bstrVal = *src->pbstrVal;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        out.punkVal = *src->ppunkVal;
        break;
    case VT_VARIANT:
        return Deref(src->pvarVal, out);
    default:
        return false;
    }
    return true;
}

// The limits widen to long long for the comparison, which works for types up to uint32_t but not
// for a 64-bit unsigned one.
template <class T> bool Fits(long long v) {
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

} // namespace

HRESULT VariantChangeType(VARIANT *dst, const VARIANT *src, unsigned short flags, VARTYPE vt) {
    if (!dst || !src)
        return E_INVALIDARG;
    VARIANT in;
    if (!Deref(src, in))
        return DISP_E_BADVARTYPE;
    VARIANT result;
    VariantInit(&result);
    result.vt = vt;
    // A value of the right type is copied straight over, except where it is a pointer that needs
    // an owner: sharing it would let both variants free it.
    if (in.vt == vt && vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH) {
        result = in;
    } else if (vt == VT_BSTR) {
        std::wstring text;
        double d;
        bool isInteger;
        long long i;
        if (in.vt == VT_BSTR) {
            result.bstrVal =
                in.bstrVal ? SysAllocStringLen(in.bstrVal, SysStringLen(in.bstrVal)) : SysAllocString(L"");
            if (!result.bstrVal)
                return E_OUTOFMEMORY;
            VariantClear(dst);
            *dst = result;
            return S_OK;
        }
        // Booleans are caught before AsNumber to honour VARIANT_ALPHABOOL; without the flag, true
        // becomes "-1". Fifteen significant digits print 0.1 as "0.1" without its binary
        // remainder.
        if (in.vt == VT_BOOL)
            text =
                (flags & VARIANT_ALPHABOOL) ? (in.boolVal ? L"True" : L"False") : (in.boolVal ? L"-1" : L"0");
        else if (in.vt == VT_EMPTY)
            text = L"";
        else if (AsNumber(in, d, isInteger, i))
            text = isInteger ? std::to_wstring(i) : sc::Format(L"%.15g", d);
        else
            return DISP_E_TYPEMISMATCH;
        result.bstrVal = SysAllocString(text.c_str());
        if (!result.bstrVal)
            return E_OUTOFMEMORY;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (in.vt != VT_UNKNOWN && in.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        if (!in.punkVal) {
            result.punkVal = nullptr;
        } else {
            void *p = nullptr;
            // QueryInterface hands back a counted reference that result then owns, which keeps the
            // object alive when dst is cleared, even if dst is the source.
            if (FAILED(in.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
                return DISP_E_TYPEMISMATCH;
            result.punkVal = static_cast<IUnknown *>(p);
        }
    } else if (vt == VT_EMPTY) {
        // emptied
    } else {
        double d = 0;
        bool isInteger = true;
        long long i = 0;
        // The words are accepted only for a boolean target, in any letter case; other text, such
        // as "0", must parse as a number.
        if (in.vt == VT_BSTR && vt == VT_BOOL && in.bstrVal &&
            (_wcsicmp(in.bstrVal, L"true") == 0 || _wcsicmp(in.bstrVal, L"false") == 0)) {
            isInteger = true;
            i = _wcsicmp(in.bstrVal, L"true") == 0 ? -1 : 0;
        } else if (!AsNumber(in, d, isInteger, i)) {
            return DISP_E_TYPEMISMATCH;
        }
        // Floating and boolean targets keep the fraction: 0.4 converts to true, whereas rounding
        // first would make it 0 and false.
        if (!isInteger && vt != VT_R4 && vt != VT_R8 && vt != VT_BOOL) {
            double r = std::nearbyint(d); // half to even, as automation rounds
            // The bounds sit just inside the long long range, which ends near 9.22e18, since
            // casting a double outside it is undefined. The negated test also turns away NaN, for
            // which both comparisons are false.
            if (!(r >= -9.2e18 && r <= 9.2e18))
                return DISP_E_OVERFLOW;
            i = static_cast<long long>(r);
        }
        switch (vt) {
        case VT_I1:
            if (!Fits<int8_t>(i))
                return DISP_E_OVERFLOW;
            result.cVal = static_cast<CHAR>(i);
            break;
        case VT_UI1:
            if (!Fits<uint8_t>(i))
                return DISP_E_OVERFLOW;
            result.bVal = static_cast<BYTE>(i);
            break;
        case VT_I2:
            if (!Fits<int16_t>(i))
                return DISP_E_OVERFLOW;
            result.iVal = static_cast<SHORT>(i);
            break;
        case VT_UI2:
            if (!Fits<uint16_t>(i))
                return DISP_E_OVERFLOW;
            result.uiVal = static_cast<USHORT>(i);
            break;
        case VT_I4:
        case VT_INT:
            if (!Fits<int32_t>(i))
                return DISP_E_OVERFLOW;
            result.lVal = static_cast<LONG>(i);
            break;
        case VT_UI4:
        case VT_UINT:
            if (!Fits<uint32_t>(i))
                return DISP_E_OVERFLOW;
            result.ulVal = static_cast<ULONG>(i);
            break;
        case VT_I8:
            result.llVal = i;
            break;
        case VT_UI8:
            if (i < 0)
                return DISP_E_OVERFLOW;
            result.ullVal = static_cast<ULONGLONG>(i);
            break;
        case VT_R4:
            result.fltVal = static_cast<FLOAT>(isInteger ? static_cast<double>(i) : d);
            break;
        case VT_R8:
            result.dblVal = isInteger ? static_cast<double>(i) : d;
            break;
        case VT_BOOL:
            result.boolVal = (isInteger ? i != 0 : d != 0.0) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        default:
            return DISP_E_BADVARTYPE;
        }
    }
    VariantClear(dst);
    *dst = result;
    return S_OK;
}
