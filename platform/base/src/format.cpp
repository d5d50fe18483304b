/*
 * Expands a printf-style wide format into a std::wstring from an array of tagged arguments.
 * AppendFormatArgs walks the format once, copies literal text, parses each conversion and draws
 * its arguments in order. Plain "%s", "%d" and finite "%f" take short paths. Other numbers are
 * rebuilt as a narrow printf format and written by snprintf under the "C" locale, while
 * characters, strings and pointers are padded here. CopyFormatted then fits finished text into a
 * caller's fixed buffer.
 */
#include "base/format.h"

#include "base/strings.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace sc {

namespace {

// Numbers are printed under the "C" locale whatever the process has set. The locale is switched
// on the first conversion that goes through the C library, not for those written here.
class CLocaleScope {
public:
    CLocaleScope() = default;
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;
    // Repeated calls do nothing, so one format string switches the locale at most once. uselocale
    // affects the calling thread only, which leaves other threads' output alone.
    void Enter() {
        if (entered_)
            return;
        entered_ = true;
        // Made once and kept for the life of the process. If it cannot be made, old_ stays null,
        // the current locale is used and the destructor restores nothing.
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        old_ = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~CLocaleScope() {
        if (old_)
            uselocale(old_);
    }

private:
    bool entered_ = false;
    locale_t old_ = static_cast<locale_t>(nullptr);
};

// Strings and a missing argument count as 0. An unsigned value keeps its bits: 2^64-1 comes back
// as -1, and the caller's cast to unsigned restores it.
long long AsSigned(const FormatArg *a) {
    if (!a)
        return 0;
    switch (a->kind) {
    case FormatArg::kInt:
        return a->i;
    case FormatArg::kUInt:
        return static_cast<long long>(a->u);
    case FormatArg::kDouble:
        return static_cast<long long>(a->d);
    case FormatArg::kPtr:
        return static_cast<long long>(reinterpret_cast<uintptr_t>(a->p));
    default:
        return 0;
    }
}

// Pointers count as 0.0 here, as do strings and a missing argument.
double AsDouble(const FormatArg *a) {
    if (!a)
        return 0.0;
    switch (a->kind) {
    case FormatArg::kInt:
        return static_cast<double>(a->i);
    case FormatArg::kUInt:
        return static_cast<double>(a->u);
    case FormatArg::kDouble:
        return a->d;
    default:
        return 0.0;
    }
}

// An absent width is -1, which makes the fill negative and adds nothing. Text longer than the
// width is kept whole.
void Pad(std::wstring &out, const std::wstring &body, int width, bool left) {
    int fill = width - static_cast<int>(body.size());
    if (fill > 0 && !left)
        out.append(static_cast<size_t>(fill), L' ');
    out += body;
    if (fill > 0 && left)
        out.append(static_cast<size_t>(fill), L' ');
}

} // namespace

// Writes no terminator and returns the position after the last character; the caller provides room
// for kFixedMaxChars. For 0.5, m is 2^52 and e is -53, so the whole part is 0 and the decimals are
// 2^52 * 1000000 >> 53 = 500000.
wchar_t *format_detail::FormatFixedExact(wchar_t *at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (negative)
        *at++ = L'-';
    if (biased == 0x7ff) {
        const wchar_t *word = fraction ? L"nan" : L"inf";
        for (int i = 0; i < 3; ++i)
            *at++ = word[i];
        return at;
    }
    // The value is m * 2^e exactly; its whole part and its six decimals, rounded to nearest with
    // ties to even on the exact value, come from integer arithmetic alone.
    const uint64_t m = biased ? fraction | (uint64_t{1} << 52) : fraction;
    // Subnormals have no implied top bit and share the exponent of the smallest normal numbers,
    // hence the 1 in place of 0.
    const int e = (biased ? biased : 1) - 1075;
    uint64_t whole = 0, decimals = 0;
    // The low -e bits hold the fraction, so all zeros there mean a whole number. The bound on -e
    // keeps the shift below the width of the type.
    if (m != 0 && e < 0 && -e < 64 && (m & ((uint64_t{1} << -e) - 1)) == 0) {
        whole = m >> -e; // a whole number below 2^53: the common case
    } else if (m != 0 && e >= 0) {
        // m is below 2^53, so a shift of up to 11 still fits in 64 bits.
        if (e > 11) {
            // 2^64 and above: every digit is in the whole part, which the library writes.
            char digits[kFixedMaxChars];
            // The minus sign is already written, so the library gets the magnitude.
            const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, negative ? -value : value,
                                                 std::chars_format::fixed, 6);
            for (const char *c = digits; ec == std::errc() && c != end; ++c)
                *at++ = static_cast<wchar_t>(*c);
            return at;
        }
        whole = m << e;
    } else if (m != 0 && -e < 117) { // below 2^-64 everything rounds to zero
        const int k = -e;
        using u128 = unsigned __int128;
        // A shift by 64 or more is undefined. With k that large the whole part is 0 and all of m
        // is fraction.
        whole = k < 64 ? m >> k : 0;
        const uint64_t part = k < 64 ? m & ((uint64_t{1} << k) - 1) : m;
        // The fraction is below 2^53 and a million is below 2^20, so the product needs at most 73
        // bits.
        const u128 scaled = static_cast<u128>(part) * 1000000u;
        decimals = static_cast<uint64_t>(scaled >> k);
        const u128 rest = scaled & ((u128{1} << k) - 1);
        const u128 half = u128{1} << (k - 1);
        // 1/128 scales to 7812.5 and stays at the even 7812; 3/128 scales to 23437.5 and goes up
        // to 23438.
        if (rest > half || (rest == half && (decimals & 1)))
            ++decimals;
        // Rounding can carry into the whole part: 0.9999999 becomes 1.000000.
        if (decimals == 1000000) {
            ++whole;
            decimals = 0;
        }
    }
    at = format_detail::WriteDigits(at, whole);
    *at++ = L'.';
    // Leading zeros must survive, so the decimals go out as three pairs: 123456 gives 12, 34 and
    // 56.
    const auto six = static_cast<unsigned>(decimals);
    format_detail::PutPair(at + 2, six / 10000);
    format_detail::PutPair(at + 4, six / 100 % 100);
    format_detail::PutPair(at + 6, six % 100);
    return at + 6;
}

std::wstring FormatArgs(const wchar_t *format, const FormatArg *args, size_t count) {
    std::wstring out;
    AppendFormatArgs(out, format, args, count);
    return out;
}

// Text already in out is kept, and a null format adds nothing.
void AppendFormatArgs(std::wstring &out, const wchar_t *format, const FormatArg *args, size_t count) {
    if (!format)
        return;
    CLocaleScope cLocale;
    size_t next = 0;
    // Running out of arguments yields null, which the conversions turn into 0, 0.0 or "(null)"
    // instead of reading past the array.
    auto take = [&]() -> const FormatArg * { return next < count ? &args[next++] : nullptr; };

    for (const wchar_t *p = format; *p;) {
        if (*p != L'%') {
            const wchar_t *run = p;
            while (*p && *p != L'%')
                ++p;
            out.append(run, p);
            continue;
        }
        // Remembered so that an unknown or cut-off conversion can be copied out as written.
        const wchar_t *start = p++;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        if (*p == L's' && next < count && args[next].kind == FormatArg::kWStr && args[next].ws) {
            // The common plain "%s" of a wide string, copied as it stands.
            out += args[next++].ws;
            ++p;
            continue;
        }
        std::string flags;
        while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0')
            flags += static_cast<char>(*p++);
        // -1 means not given, which differs from an explicit 0.
        int width = -1, precision = -1;
        if (*p == L'*') {
            // The star's argument comes before the value, so it must be taken first. "%*d" with -5
            // and 42 becomes a left-aligned width of 5.
            width = static_cast<int>(AsSigned(take()));
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else {
            // The first digit replaces the -1 and later ones shift in: "12" gives 1, then 12.
            for (; *p >= L'0' && *p <= L'9'; ++p)
                width = (width < 0 ? 0 : width * 10) + (*p - L'0');
        }
        if (*p == L'.') {
            ++p;
            precision = 0;
            if (*p == L'*') {
                // A negative precision is left as it is, since the later tests for >= 0 treat it
                // as not given.
                precision = static_cast<int>(AsSigned(take()));
                ++p;
            } else {
                for (; *p >= L'0' && *p <= L'9'; ++p)
                    precision = precision * 10 + (*p - L'0');
            }
        }
        // Size prefixes: h, hh, l (32 bits), ll, L, I64, I32, I, z, j, t, w.
        int bits = 32;
        // These two matter only to the character conversions; integers go by bits.
        bool narrow = false, wide = false;
        for (bool more = true; more && *p;) {
            switch (*p) {
            case L'h':
                narrow = true;
                bits = p[1] == L'h' ? (++p, 8) : 16;
                ++p;
                break;
            case L'l':
                wide = true;
                if (p[1] == L'l') {
                    bits = 64;
                    ++p;
                }
                ++p;
                break;
            case L'w':
                wide = true;
                ++p;
                break;
            case L'L':
                ++p;
                break;
            case L'I':
                if (p[1] == L'6' && p[2] == L'4') {
                    bits = 64;
                    p += 3;
                } else if (p[1] == L'3' && p[2] == L'2') {
                    bits = 32;
                    p += 3;
                } else {
                    bits = 64;
                    ++p;
                }
                break;
            case L'z':
            case L'j':
            case L't':
                bits = 64;
                ++p;
                break;
            default:
                more = false;
            }
        }
        wchar_t conv = *p;
        // The format ended inside a conversion, so "%5" at the end prints as "%5".
        if (!conv) {
            out.append(start, p);
            break;
        }
        ++p;
        // Used where padding is done here; numbers pass their flags on to snprintf.
        bool left = flags.find('-') != std::string::npos;
        switch (conv) {
        case L'd':
        case L'i':
        case L'u':
        case L'o':
        case L'x':
        case L'X': {
            long long v = AsSigned(take());
            bool isSigned = conv == L'd' || conv == L'i';
            char convSpec[48];
            std::string f = "%" + flags;
            if (width >= 0)
                f += std::to_string(width);
            if (precision >= 0)
                f += "." + std::to_string(precision);
            // The value handed over is 64 bits wide whatever prefix was written, because the cut
            // to size happens below.
            f += "ll";
            f += static_cast<char>(conv);
            long long sv;
            unsigned long long uv;
            // Cutting and extending again gives the wrap-around of the smaller type: "%hhd" of 300
            // prints 44, and "%u" of -1 prints 4294967295.
            switch (bits) {
            case 8:
                sv = static_cast<int8_t>(v);
                uv = static_cast<uint8_t>(v);
                break;
            case 16:
                sv = static_cast<int16_t>(v);
                uv = static_cast<uint16_t>(v);
                break;
            case 32:
                sv = static_cast<int32_t>(v);
                uv = static_cast<uint32_t>(v);
                break;
            default:
                sv = v;
                uv = static_cast<unsigned long long>(v);
            }
            if (conv == L'd' && flags.empty() && width < 0 && precision < 0) {
                // The common plain "%d", without building a printf format.
                wchar_t digits[24];
                out.append(digits, FormatDecimal(digits, sv));
                break;
            }
            cLocale.Enter();
            // snprintf returns the full length even when the text was cut, which tells whether a
            // second pass into a larger string is needed.
            int n = isSigned ? std::snprintf(convSpec, sizeof convSpec, f.c_str(), sv)
                             : std::snprintf(convSpec, sizeof convSpec, f.c_str(), uv);
            std::string s = n < static_cast<int>(sizeof convSpec) ? std::string(convSpec) : std::string();
            if (n >= static_cast<int>(sizeof convSpec)) {
                s.resize(static_cast<size_t>(n) + 1);
                isSigned ? std::snprintf(s.data(), s.size(), f.c_str(), sv)
                         : std::snprintf(s.data(), s.size(), f.c_str(), uv);
                s.resize(static_cast<size_t>(n));
            }
            out += LowBytesToWide(s);
            break;
        }
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A': {
            double v = AsDouble(take());
            if (conv == L'f' && flags.empty() && width < 0 && precision < 0 && std::isfinite(v)) {
                // Plain "%f", written without the C library: scripts write thousands of these.
                wchar_t digits[kFixedMaxChars];
                out.append(digits, FormatFixed(digits, v));
                break;
            }
            std::string f = "%" + flags;
            if (width >= 0)
                f += std::to_string(width);
            if (precision >= 0)
                f += "." + std::to_string(precision);
            f += static_cast<char>(conv);
            cLocale.Enter();
            // This first call only measures. The string then gets one extra place for the
            // terminator, dropped afterwards.
            int n = std::snprintf(nullptr, 0, f.c_str(), v);
            std::string s(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
            std::snprintf(s.data(), s.size(), f.c_str(), v);
            s.resize(static_cast<size_t>(n > 0 ? n : 0));
            out += LowBytesToWide(s);
            break;
        }
        case L'c':
        case L'C': {
            const FormatArg *a = take();
            wchar_t c = static_cast<wchar_t>(AsSigned(a));
            // "%c" is narrow only with h, "%C" unless l or w is given. Narrow keeps the low byte,
            // so 0x141 becomes 0x41.
            bool narrowChar = conv == L'C' ? !wide : narrow;
            if (narrowChar)
                c = static_cast<wchar_t>(static_cast<unsigned char>(c));
            Pad(out, std::wstring(1, c), width, left);
            break;
        }
        case L's':
        case L'S': {
            const FormatArg *a = take();
            std::wstring body;
            // Stays true for an argument that is not a string, so a number passed to "%s" prints
            // "(null)" and is not read as an address.
            bool isNull = true;
            if (a && a->kind == FormatArg::kWStr && a->ws) {
                isNull = false;
                body = a->ws;
            } else if (a && a->kind == FormatArg::kStr && a->s) {
                isNull = false;
                body = Utf8ToWide(a->s);
            }
            if (isNull)
                body = L"(null)";
            // Precision counts wide characters after conversion from UTF-8, and also cuts the null
            // text: "%.3s" gives "(nu".
            if (precision >= 0 && static_cast<size_t>(precision) < body.size())
                body.resize(static_cast<size_t>(precision));
            Pad(out, body, width, left);
            break;
        }
        case L'p': {
            const FormatArg *a = take();
            char convSpec[32];
            cLocale.Enter();
            std::snprintf(convSpec, sizeof convSpec, "%016llX", static_cast<unsigned long long>(AsSigned(a)));
            Pad(out, LowBytesToWide(convSpec), width, left);
            break;
        }
        case L'n':
            // The argument is still consumed, so that those after it match their conversions.
            take(); // writing through %n is refused, as the secure run-time does
            break;
        default:
            out.append(start, p); // unknown conversion: kept as written
            break;
        }
    }
}

// Returns the length when text and terminator fit, otherwise -1 with the cut text terminated. With
// a count of 4, "abc" returns 3, while "abcd" stores "abc" and returns -1.
int CopyFormatted(wchar_t *buffer, size_t count, const std::wstring &text) {
    if (!buffer || count == 0)
        return -1;
    if (text.size() < count) {
        std::wmemcpy(buffer, text.c_str(), text.size() + 1);
        return static_cast<int>(text.size());
    }
    std::wmemcpy(buffer, text.c_str(), count - 1);
    buffer[count - 1] = 0;
    return -1;
}

} // namespace sc
