/*
 * Formats wide text in printf style and reads numbers back from it. Formatting and float parsing
 * run under the "C" locale, set for the calling thread and restored afterwards, so the decimal
 * separator stays a dot. FormatText passes its format through WideConversions, then prints into a
 * buffer that grows until the text fits. Text without a leading number reads as 0.
 */
#include "FormatText.h"

#include <cstdarg>
#include <cwchar>
#include <locale.h>
#include <vector>

namespace {

// Rewrites each "%s" (with its flags and width) as "%ls" so that it takes a wide string.
std::wstring WideConversions(const wchar_t *format) {
    std::wstring out;
    for (const wchar_t *p = format; *p; ++p) {
        out += *p;
        if (*p != L'%')
            continue;
        ++p;
        if (*p == L'%') {
            out += *p;
            continue;
        }
        // The *p test comes first because wcschr also matches the terminating null, and the scan
        // would leave the string.
        while (*p && std::wcschr(L"-+ #0123456789.*", *p))
            out += *p++;
        if (!*p)
            break;
        if (*p == L's' || *p == L'S')
            out += L"ls";
        else
            out += *p;
    }
    return out;
}

locale_t ClassicLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

} // namespace

std::wstring FormatText(const wchar_t *format, ...) {
    if (!format)
        return std::wstring();
    const std::wstring fmt = WideConversions(format);
    // Null string arguments print "(null)" as they do on Windows; glibc does the same for %ls.
    locale_t previous = uselocale(ClassicLocale());
    std::vector<wchar_t> buffer(256);
    std::wstring result;
    for (;;) {
        // vswprintf uses up the list, so each try starts a new one.
        va_list args;
        va_start(args, format);
        // A short buffer gives a negative result, not the needed length, hence growth by
        // guesswork: 256, 1024, 4096.
        int n = std::vswprintf(buffer.data(), buffer.size(), fmt.c_str(), args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size()) {
            result.assign(buffer.data(), n);
            break;
        }
        if (buffer.size() > (1u << 26))
            break;
        buffer.resize(buffer.size() * 4);
    }
    uselocale(previous);
    return result;
}

int TextToInt(const std::wstring &text) {
    wchar_t *end = nullptr;
    long long v = std::wcstoll(text.c_str(), &end, 10);
    // Values outside int are clamped: "3000000000" gives 2147483647.
    if (v > 2147483647LL)
        return 2147483647;
    if (v < -2147483647LL - 1)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

float TextToFloat(const std::wstring &text) {
    locale_t previous = uselocale(ClassicLocale());
    wchar_t *end = nullptr;
    double v = std::wcstod(text.c_str(), &end);
    uselocale(previous);
    return static_cast<float>(v);
}
