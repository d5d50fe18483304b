#include "base/crt.h"
#include "base/exception.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

void AfxThrowInvalidArgException() {
    throw CInvalidArgException();
}

namespace sc {

namespace {
thread_local unsigned int g_holdrand = 1;
} // namespace

int rand() {
    g_holdrand = g_holdrand * 214013u + 2531011u;
    return static_cast<int>((g_holdrand >> 16) & 0x7FFF);
}

void srand(unsigned int seed) {
    g_holdrand = seed;
}

} // namespace sc

namespace {

bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// Reads sign and digits after white space into a saturated value within [lo, hi].
long long ParseInteger(const wchar_t *text, long long lo, long long hi) {
    if (!text)
        return 0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-')
        negative = *text++ == L'-';
    // Accumulate as a negative number so that the lowest value fits.
    long long value = 0;
    bool saturated = false;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        int digit = *text - L'0';
        if (!saturated) {
            if (value < (LLONG_MIN + digit) / 10) {
                saturated = true;
                value = LLONG_MIN;
            } else {
                value = value * 10 - digit;
            }
        }
    }
    if (negative)
        return value < lo ? lo : value;
    if (value == LLONG_MIN || -value > hi)
        return hi;
    return -value;
}

} // namespace

int _wtoi(const wchar_t *text) {
    return static_cast<int>(ParseInteger(text, INT_MIN, INT_MAX));
}
long _wtol(const wchar_t *text) {
    return static_cast<long>(ParseInteger(text, INT32_MIN, INT32_MAX));
}
long long _wtoi64(const wchar_t *text) {
    return ParseInteger(text, LLONG_MIN, LLONG_MAX);
}

double _wtof(const wchar_t *text) {
    if (!text)
        return 0.0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-')
        negative = *text++ == L'-';
    std::string digits;
    bool any = false;
    for (; *text >= L'0' && *text <= L'9'; ++text, any = true)
        digits += static_cast<char>(*text);
    if (*text == L'.') {
        digits += '.';
        for (++text; *text >= L'0' && *text <= L'9'; ++text, any = true)
            digits += static_cast<char>(*text);
    }
    if (!any)
        return 0.0;
    if (*text == L'e' || *text == L'E') {
        const wchar_t *p = text + 1;
        std::string exponent = "e";
        if (*p == L'+' || *p == L'-')
            exponent += static_cast<char>(*p++);
        if (*p >= L'0' && *p <= L'9') {
            for (; *p >= L'0' && *p <= L'9'; ++p)
                exponent += static_cast<char>(*p);
            digits += exponent;
        }
    }
    double value = 0.0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as HUGE_VAL, too small as 0, as the run-time's conversion does.
        size_t e = digits.find('e');
        bool big = e == std::string::npos || digits[e + 1] != '-';
        value = big ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

namespace {
template <class C> int FoldAscii(C c) {
    int v = static_cast<int>(static_cast<std::make_unsigned_t<C>>(c));
    return v >= 'A' && v <= 'Z' ? v + ('a' - 'A') : v;
}
template <class C> int CompareFolded(const C *a, const C *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int ca = FoldAscii(a[i]), cb = FoldAscii(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}
} // namespace

int _wcsicmp(const wchar_t *a, const wchar_t *b) {
    return CompareFolded(a, b, SIZE_MAX);
}
int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t n) {
    return CompareFolded(a, b, n);
}
int _stricmp(const char *a, const char *b) {
    return CompareFolded(a, b, SIZE_MAX);
}
int _strnicmp(const char *a, const char *b, size_t n) {
    return CompareFolded(a, b, n);
}

int wcscpy_s(wchar_t *dst, size_t count, const wchar_t *src) {
    if (!dst || count == 0)
        return EINVAL;
    if (!src) {
        dst[0] = 0;
        return EINVAL;
    }
    size_t n = std::wcslen(src);
    if (n >= count) {
        dst[0] = 0;
        return ERANGE;
    }
    std::wmemcpy(dst, src, n + 1);
    return 0;
}

int wcscat_s(wchar_t *dst, size_t count, const wchar_t *src) {
    if (!dst || count == 0)
        return EINVAL;
    size_t have = 0;
    while (have < count && dst[have])
        ++have;
    if (have == count || !src) {
        dst[0] = 0;
        return EINVAL;
    }
    size_t n = std::wcslen(src);
    if (have + n >= count) {
        dst[0] = 0;
        return ERANGE;
    }
    std::wmemcpy(dst + have, src, n + 1);
    return 0;
}

int wcsncpy_s(wchar_t *dst, size_t count, const wchar_t *src, size_t n) {
    if (!dst || count == 0)
        return EINVAL;
    if (!src) {
        dst[0] = 0;
        return EINVAL;
    }
    size_t len = 0;
    while (len < n && src[len])
        ++len;
    if (len >= count) {
        dst[0] = 0;
        return ERANGE;
    }
    std::wmemcpy(dst, src, len);
    dst[len] = 0;
    return 0;
}
