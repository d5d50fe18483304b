#include "base/crt.h"
#include "base/exception.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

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

// The parsers read only ASCII; a character beyond it ends a number like any other, so UTF-8 text
// reads as its decoded wide text does.
template <class C> unsigned Code(C c) {
    return static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(c));
}

template <class C> bool IsSpace(C c) {
    const unsigned u = Code(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}

template <class C> bool IsDigit(C c) {
    return Code(c) - '0' <= 9u;
}

// Reads sign and digits after white space into a saturated value within [lo, hi].
template <class C> long long ParseInteger(const C *text, long long lo, long long hi) {
    if (!text)
        return 0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (Code(*text) == '+' || Code(*text) == '-')
        negative = Code(*text++) == '-';
    // The magnitude in one pass: below 10^18 another digit still fits in 64 bits; a digit more
    // than that passes 2^63 and saturates.
    constexpr uint64_t kRoom = 1000000000000000000ull;
    uint64_t magnitude = 0;
    bool saturated = false;
    for (unsigned d; (d = Code(*text) - '0') <= 9u; ++text) {
        if (magnitude < kRoom)
            magnitude = magnitude * 10 + d;
        else
            saturated = true;
    }
    if (negative) {
        const uint64_t lowest = static_cast<uint64_t>(-(lo + 1)) + 1;
        return saturated || magnitude >= lowest ? lo : -static_cast<long long>(magnitude);
    }
    return saturated || magnitude > static_cast<uint64_t>(hi) ? hi : static_cast<long long>(magnitude);
}

// The digits of a real gathered for from_chars: on the stack while they are short.
class Digits {
public:
    void Add(char c) {
        if (size_ < sizeof small_)
            small_[size_] = c;
        else {
            if (size_ == sizeof small_)
                large_.assign(small_, sizeof small_);
            large_ += c;
        }
        ++size_;
    }
    const char *Data() const { return size_ <= sizeof small_ ? small_ : large_.data(); }
    size_t Size() const { return size_; }

private:
    char small_[64];
    size_t size_ = 0;
    std::string large_;
};

// The full conversion of the run [start, end) (an exponent at `exponent` when there is one): for
// the numbers the short form below does not take.
template <class C> [[gnu::noinline]] double FullReal(const C *start, const C *end, const C *exponent) {
    double value = 0.0;
    std::errc ec;
    if constexpr (sizeof(C) == 1) {
        // Narrow text is handed over as it stands.
        const char *from = reinterpret_cast<const char *>(start);
        ec = std::from_chars(from, from + (end - start), value).ec;
    } else {
        Digits digits;
        for (const C *p = start; p != end; ++p)
            digits.Add(static_cast<char>(Code(*p)));
        ec = std::from_chars(digits.Data(), digits.Data() + digits.Size(), value).ec;
    }
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as HUGE_VAL, too small as 0, as the run-time's conversion does.
        const bool big = !exponent || Code(exponent[1]) != '-';
        value = big ? HUGE_VAL : 0.0;
    }
    return value;
}

template <class C> double ParseReal(const C *text) {
    if (!text)
        return 0.0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (Code(*text) == '+' || Code(*text) == '-')
        negative = Code(*text++) == '-';
    // The number is the run [start, end): digits, an optional '.' fraction and an exponent
    // when digits follow its 'e' and sign. The value of the digits is gathered in the same pass;
    // it is used only when there are at most 19 of them, which cannot wrap.
    const C *start = text;
    uint64_t mantissa = 0;
    for (unsigned d; (d = Code(*text) - '0') <= 9u; ++text)
        mantissa = mantissa * 10 + d;
    size_t digits = static_cast<size_t>(text - start);
    size_t scale = 0; // digits after the '.'
    if (Code(*text) == '.') {
        const C *fraction = ++text;
        for (unsigned d; (d = Code(*text) - '0') <= 9u; ++text)
            mantissa = mantissa * 10 + d;
        scale = static_cast<size_t>(text - fraction);
        digits += scale;
    }
    if (digits == 0)
        return 0.0;
    const C *exponent = nullptr;
    if ((Code(*text) | 0x20) == 'e') {
        const C *p = text + 1;
        if (Code(*p) == '+' || Code(*p) == '-')
            ++p;
        if (IsDigit(*p)) {
            exponent = text;
            for (text = p; IsDigit(*text); ++text) {
            }
        }
    }
    // Most numbers are short: at most 19 digits whose value is below 2^53 and a power of ten
    // within 10^22 either way. Both are exact doubles, so one product or quotient is correctly
    // rounded, the very value the full conversion gives.
    bool shortForm = digits <= 19 && mantissa < (uint64_t{1} << 53);
    int power = -static_cast<int>(shortForm ? scale : 0);
    if (shortForm && exponent) {
        const C *e = exponent + 1;
        const bool minus = Code(*e) == '-';
        if (Code(*e) == '+' || Code(*e) == '-')
            ++e;
        int value = 0;
        for (; e != text && shortForm; ++e) {
            value = value * 10 + static_cast<int>(Code(*e) - '0');
            shortForm = value <= 400;
        }
        power += minus ? -value : value;
    }
    double value;
    if (shortForm && power >= -22 && power <= 22) {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const double m = static_cast<double>(mantissa);
        value = power < 0 ? m / kPowers[-power] : m * kPowers[power];
    } else {
        value = FullReal(start, text, exponent);
    }
    return negative ? -value : value;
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
    return ParseReal(text);
}

namespace sc {

int Utf8ToInt(const char *text) {
    return static_cast<int>(ParseInteger(text, INT_MIN, INT_MAX));
}

double Utf8ToReal(const char *text) {
    return ParseReal(text);
}

} // namespace sc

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
