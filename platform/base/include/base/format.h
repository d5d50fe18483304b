// printf-style formatting with the Windows run-time's meaning of the conversions, independent of
// the process locale: "%s" takes a wide string ("%S"/"%hs" a narrow one, a null string prints
// "(null)"), "%c" a wide character, "%f"/"%e"/"%g" always write '.', "l" is 32 bits and "I64"/"ll"
// 64 bits, "%p" prints 16 upper-case hex digits. Arguments are typed (a template collects them),
// so a CString or std::wstring may be passed for "%s" and a mismatched number is converted rather
// than read as garbage.
#pragma once

#include "base/types.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace sc {

struct FormatArg {
    enum Kind : uint8_t { kNone, kInt, kUInt, kDouble, kWStr, kStr, kPtr } kind = kNone;
    union {
        long long i;
        unsigned long long u;
        double d;
        const wchar_t *ws;
        const char *s;
        const void *p;
    };
    FormatArg() : i(0) {}
};

template <class T> FormatArg MakeFormatArg(const T &v) {
    using D = std::decay_t<T>;
    FormatArg a;
    if constexpr (std::is_same_v<D, std::wstring> || std::is_same_v<D, std::wstring_view>) {
        a.kind = FormatArg::kWStr;
        a.ws = v.data(); // string_view callers must pass terminated text
    } else if constexpr (std::is_same_v<D, std::string>) {
        a.kind = FormatArg::kStr;
        a.s = v.c_str();
    } else if constexpr (std::is_convertible_v<const D &, const wchar_t *> &&
                         !std::is_same_v<D, std::nullptr_t>) {
        a.kind = FormatArg::kWStr;
        a.ws = static_cast<const wchar_t *>(v);
    } else if constexpr (std::is_convertible_v<const D &, const char *> &&
                         !std::is_same_v<D, std::nullptr_t>) {
        a.kind = FormatArg::kStr;
        a.s = static_cast<const char *>(v);
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = FormatArg::kDouble;
        a.d = static_cast<double>(v);
    } else if constexpr (std::is_enum_v<D>) {
        a.kind = FormatArg::kInt;
        a.i = static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        a.kind = FormatArg::kInt;
        a.i = static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<D>) {
        a.kind = FormatArg::kUInt;
        a.u = static_cast<unsigned long long>(v);
    } else if constexpr (std::is_pointer_v<D> || std::is_same_v<D, std::nullptr_t>) {
        a.kind = FormatArg::kPtr;
        a.p = static_cast<const void *>(v);
    } else {
        static_assert(sizeof(D) == 0, "type cannot be formatted");
    }
    return a;
}

// Formats with the arguments given as an array.
std::wstring FormatArgs(const wchar_t *format, const FormatArg *args, size_t count);
// The same, appended to out.
void AppendFormatArgs(std::wstring &out, const wchar_t *format, const FormatArg *args, size_t count);

template <class... A> std::wstring Format(const wchar_t *format, const A &...args) {
    const FormatArg list[] = {FormatArg(), MakeFormatArg(args)...};
    return FormatArgs(format, list + 1, sizeof...(A));
}
// Appends what Format makes to out, without a text in between.
template <class... A> void AppendFormat(std::wstring &out, const wchar_t *format, const A &...args) {
    const FormatArg list[] = {FormatArg(), MakeFormatArg(args)...};
    AppendFormatArgs(out, format, list + 1, sizeof...(A));
}

namespace format_detail {

// The two digits of each number below 100, as wide characters: a pair is one 8-byte move.
struct DigitPairTable {
    wchar_t pairs[200];
};
inline constexpr DigitPairTable kDigitPairs = [] {
    DigitPairTable t{};
    for (int i = 0; i < 100; ++i) {
        t.pairs[2 * i] = static_cast<wchar_t>(L'0' + i / 10);
        t.pairs[2 * i + 1] = static_cast<wchar_t>(L'0' + i % 10);
    }
    return t;
}();

// Writes the two digits of v (below 100) ending at `end`.
inline void PutPair(wchar_t *end, unsigned v) {
    std::memcpy(end - 2, &kDigitPairs.pairs[2 * v], 2 * sizeof(wchar_t));
}

// Writes the decimal digits of v.
inline wchar_t *WriteDigits(wchar_t *at, uint64_t v) {
    if (v < 10) {
        *at = static_cast<wchar_t>(L'0' + v);
        return at + 1;
    }
    if (v < 100) {
        PutPair(at + 2, static_cast<unsigned>(v));
        return at + 2;
    }
    if (v < 1000) {
        *at = static_cast<wchar_t>(L'0' + v / 100);
        PutPair(at + 3, static_cast<unsigned>(v % 100));
        return at + 3;
    }
    if (v < 10000) {
        PutPair(at + 2, static_cast<unsigned>(v / 100));
        PutPair(at + 4, static_cast<unsigned>(v % 100));
        return at + 4;
    }
    int n = 5;
    for (uint64_t limit = 100000; n < 20 && v >= limit; limit *= 10)
        ++n;
    wchar_t *const end = at + n;
    wchar_t *p = end;
    for (; v >= 100; p -= 2) {
        PutPair(p, static_cast<unsigned>(v % 100));
        v /= 100;
    }
    if (v >= 10)
        PutPair(p, static_cast<unsigned>(v));
    else
        p[-1] = static_cast<wchar_t>(L'0' + v);
    return end;
}

// FormatFixed for every value.
wchar_t *FormatFixedExact(wchar_t *at, double value);

} // namespace format_detail

// The longest text FormatFixed writes: the sign, 309 integer digits, the point and six decimals.
inline constexpr size_t kFixedMaxChars = 320;
// The longest text FormatFixed writes for a float's value (the sign, 39 integer digits, the point
// and six decimals): room for that many characters is enough for one.
inline constexpr size_t kFloatFixedMaxChars = 47;

// Writes at `at` what "%d" writes for a 64-bit value ("%lld"); room for 20 characters is needed.
// Returns the end of what was written.
inline wchar_t *FormatDecimal(wchar_t *at, long long value) {
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *at++ = L'-';
        magnitude = 0 - magnitude;
    }
    return format_detail::WriteDigits(at, magnitude);
}

// Writes at `at` what a plain "%f" writes (six decimals rounded to nearest, ties to even on the
// exact value, '.' whatever the locale, "inf"/"nan" with their sign); room for kFixedMaxChars
// characters is needed (kFloatFixedMaxChars for a float's value). Returns the end of what was
// written.
inline wchar_t *FormatFixed(wchar_t *at, double value) {
    // Whole numbers below 2^53, most of what scripts hold, are written here.
    const double magnitude = value < 0 ? -value : value;
    if (magnitude < 9007199254740992.0) {
        const auto whole = static_cast<uint64_t>(magnitude);
        if (static_cast<double>(whole) == magnitude) {
            if (std::signbit(value))
                *at++ = L'-';
            at = format_detail::WriteDigits(at, whole);
            static constexpr wchar_t kNoDecimals[] = L".000000";
            for (int i = 0; i < 7; ++i)
                at[i] = kNoDecimals[i];
            return at + 7;
        }
    }
    return format_detail::FormatFixedExact(at, value);
}

// The same for a float's value, which "%f" prints as the double it is promoted to: the whole part
// and six decimals of a float below 2^64 come from 64-bit integer arithmetic on its bits (a
// 24-bit mantissa times 10^6 fits), the rest from FormatFixed of the double. Room for
// kFloatFixedMaxChars characters is needed, and a character past the text may be written.
inline wchar_t *FormatFixed(wchar_t *at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t biased = bits >> 23 & 0xff;
    const int e = static_cast<int>(biased ? biased : 1) - 150;
    // inf, nan and 2^64 and above (m * 2^e with e > 40)
    if (biased == 0xff || e > 40)
        return format_detail::FormatFixedExact(at, static_cast<double>(value));
    const uint64_t m = biased ? (bits & 0x7fffff) | 0x800000 : bits & 0x7fffff;
    uint64_t whole, decimals = 0;
    if (e >= 0) {
        whole = m << e;
    } else {
        const int k = -e;
        // Below 2^-21 (k of 45 and more) the value rounds to zero.
        whole = k < 45 ? m >> k : 0;
        const uint64_t part = k < 45 ? m & ((uint64_t{1} << k) - 1) : 0;
        if (part != 0) {
            // part / 2^k times 10^6, rounded to nearest with ties to even
            const uint64_t scaled = part * 1000000u;
            decimals = scaled >> k;
            const uint64_t rest = scaled & ((uint64_t{1} << k) - 1);
            const uint64_t half = uint64_t{1} << (k - 1);
            decimals += rest > half || (rest == half && (decimals & 1));
            if (decimals == 1000000) {
                ++whole;
                decimals = 0;
            }
        }
    }
    if (bits >> 31)
        *at++ = L'-';
    at = format_detail::WriteDigits(at, whole);
    if (decimals == 0) {
        // One move of eight characters, the last past the text (within the room: the widest text
        // of a float comes from FormatFixedExact).
        static constexpr wchar_t kNoDecimals[8] = L".000000";
        std::memcpy(at, kNoDecimals, sizeof kNoDecimals);
        return at + 7;
    }
    *at = L'.';
    const auto six = static_cast<unsigned>(decimals);
    format_detail::PutPair(at + 3, six / 10000);
    format_detail::PutPair(at + 5, six / 100 % 100);
    format_detail::PutPair(at + 7, six % 100);
    return at + 7;
}

// Copies text into a buffer of `count` characters, always terminated. Returns the characters
// written, or -1 when the text did not fit (then the buffer holds the truncated text).
int CopyFormatted(wchar_t *buffer, size_t count, const std::wstring &text);

} // namespace sc

// The sized-array form the system writes: swprintf(buffer, L"%d", n).
template <size_t N, class... A> int swprintf(wchar_t (&buffer)[N], const wchar_t *format, const A &...args) {
    return sc::CopyFormatted(buffer, N, sc::Format(format, args...));
}
template <size_t N, class... A>
int swprintf_s(wchar_t (&buffer)[N], const wchar_t *format, const A &...args) {
    return sc::CopyFormatted(buffer, N, sc::Format(format, args...));
}
template <class... A> int swprintf_s(wchar_t *buffer, size_t count, const wchar_t *format, const A &...args) {
    return sc::CopyFormatted(buffer, count, sc::Format(format, args...));
}
template <class... A>
int _snwprintf_s(wchar_t *buffer, size_t count, size_t, const wchar_t *format, const A &...args) {
    return sc::CopyFormatted(buffer, count, sc::Format(format, args...));
}
