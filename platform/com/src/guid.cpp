/*
 * Converts GUIDs to and from their 38-character braced text, and builds the COM functions for
 * class and interface ids on those two conversions.
 */
#include "com/com.h"

#include <cstdio>
#include <cwchar>

namespace sc::com {

std::wstring GuidToString(REFGUID g) {
    // Room for 38 characters and the terminating null.
    wchar_t buf[39];
    std::swprintf(buf, 39, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return buf;
}

// The length is tested first, so the fixed positions can be read. out is written only after all
// five groups have parsed and is unchanged on failure.
bool GuidFromString(std::wstring_view s, GUID &out) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (s.size() != 38 || s[0] != L'{' || s[37] != L'}' || s[9] != L'-' || s[14] != L'-' || s[19] != L'-' ||
        s[24] != L'-')
        return false;
    auto hex = [&](size_t at, size_t n, uint64_t &v) {
        v = 0;
        for (size_t i = at; i < at + n; ++i) {
            wchar_t c = s[i];
            int d = c >= L'0' && c <= L'9'   ? c - L'0'
                    : c >= L'a' && c <= L'f' ? c - L'a' + 10
                    : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                             : -1;
            if (d < 0)
                return false;
            // "1F" gives 1, then 1 * 16 + 15 = 31. The longest group, 12 digits, needs 48 bits and
            // fits.
            v = v * 16 + static_cast<uint64_t>(d);
        }
        return true;
    };
    uint64_t a, b, c, d, e;
    if (!hex(1, 8, a) || !hex(10, 4, b) || !hex(15, 4, c) || !hex(20, 4, d) || !hex(25, 12, e))
        return false;
    out.Data1 = static_cast<uint32_t>(a);
    out.Data2 = static_cast<uint16_t>(b);
    out.Data3 = static_cast<uint16_t>(c);
    out.Data4[0] = static_cast<uint8_t>(d >> 8);
    out.Data4[1] = static_cast<uint8_t>(d);
    // High byte first: the shift is 40 for Data4[2] and 0 for Data4[7].
    for (int i = 0; i < 6; ++i)
        out.Data4[2 + i] = static_cast<uint8_t>(e >> (8 * (5 - i)));
    return true;
}

} // namespace sc::com

HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid) {
    if (!clsid)
        return E_POINTER;
    // A null text counts as the null id, not as an error.
    if (!text) {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    return sc::com::GuidFromString(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, IID *iid) {
    return CLSIDFromString(text, iid);
}

// Returns 39, the length with its null, or 0 with nothing written if the buffer is missing or too
// short.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int count) {
    std::wstring s = sc::com::GuidToString(guid);
    if (!buffer || count < static_cast<int>(s.size()) + 1)
        return 0;
    std::wmemcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size()) + 1;
}
