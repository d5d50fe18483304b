// C run-time functions with the Windows run-time's behaviour: number parsing, the rand sequence,
// case-insensitive comparison and the bounded string copies.
#pragma once

#include "base/types.h"

#include <cstdlib>
#include <cwchar>

// The Windows run-time's generator yields 15 bits; code divides by RAND_MAX == 32767.
#undef RAND_MAX
#define RAND_MAX 32767

namespace sc {
// Linear congruential sequence of the Windows run-time (seed 1 until srand), per thread as there.
int rand();
void srand(unsigned int seed);
} // namespace sc

// Leading white space, an optional sign and decimal digits; anything else ends the number and a
// text without digits reads as 0. Values beyond the int range saturate.
int _wtoi(const wchar_t *text);
long _wtol(const wchar_t *text);
long long _wtoi64(const wchar_t *text);
// Leading white space, sign, digits with an optional '.' fraction and an optional exponent; the
// decimal separator is always '.'. A text without digits reads as 0.
double _wtof(const wchar_t *text);
#define _ttoi _wtoi
#define _ttol _wtol
#define _tstof _wtof
#define _tstoi _wtoi

namespace sc {
// _wtoi and _wtof of UTF-8 text: the value the wide call gives for the text decoded, read from
// the bytes themselves (both read only ASCII).
int Utf8ToInt(const char *text);
double Utf8ToReal(const char *text);
} // namespace sc

// ASCII case-insensitive comparison as in the "C" locale.
int _wcsicmp(const wchar_t *a, const wchar_t *b);
int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t n);
int _stricmp(const char *a, const char *b);
int _strnicmp(const char *a, const char *b, size_t n);

// Bounded copies: return 0, or an error code and an empty destination when the text does not fit.
int wcscpy_s(wchar_t *dst, size_t count, const wchar_t *src);
int wcscat_s(wchar_t *dst, size_t count, const wchar_t *src);
int wcsncpy_s(wchar_t *dst, size_t count, const wchar_t *src, size_t n);
template <size_t N> int wcscpy_s(wchar_t (&dst)[N], const wchar_t *src) {
    return wcscpy_s(dst, N, src);
}
template <size_t N> int wcscat_s(wchar_t (&dst)[N], const wchar_t *src) {
    return wcscat_s(dst, N, src);
}

#ifndef _countof
#define _countof(a) (sizeof(a) / sizeof((a)[0]))
#endif
