/*
 * Turns script attributes into numbers and text. Each reader asks XmlReader for the stored UTF-8
 * value by name and converts it through WithWide or Utf8ToWide. The Read functions return false
 * and leave the output as it was when the attribute is absent, so a caller can preset a default;
 * the OrZero functions give 0 instead.
 */
#include "control/ScriptValues.h"

#include "base/crt.h"
#include "base/strings.h"

#include <cwctype>

namespace script {

namespace {

// A stored value as the wide text the number readers take: short ASCII values (every number the
// writer makes) go through a buffer on the stack, anything else through a decoded copy.
template <class F> auto WithWide(const char *value, F convert) {
    wchar_t buffer[64];
    size_t n = 0;
    for (; n < sizeof buffer / sizeof buffer[0] - 1 && value[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(value[n]);
        if (c >= 0x80)
            break;
        buffer[n] = static_cast<wchar_t>(c);
    }
    // The loop stops at the terminator, at a non-ASCII byte or after 63 characters. Only the first
    // case converts from the buffer: 63 digits still do, 64 take the decoded copy.
    if (value[n] == 0) {
        buffer[n] = 0;
        return convert(static_cast<const wchar_t *>(buffer));
    }
    const std::wstring wide = sc::Utf8ToWide(value);
    return convert(wide.c_str());
}

int ToInt(const char *value) {
    return WithWide(value, [](const wchar_t *text) { return _wtoi(text); });
}

double ToReal(const char *value) {
    return WithWide(value, [](const wchar_t *text) { return _wtof(text); });
}

} // namespace

bool ReadInt(XmlReader &reader, const wchar_t *name, int &out) {
    const char *value = reader.FindValue(name);
    if (!value)
        return false;
    out = ToInt(value);
    return true;
}

bool ReadFloat(XmlReader &reader, const wchar_t *name, float &out) {
    const char *value = reader.FindValue(name);
    if (!value)
        return false;
    out = static_cast<float>(ToReal(value));
    return true;
}

bool ReadTruncated(XmlReader &reader, const wchar_t *name, int &out) {
    const char *value = reader.FindValue(name);
    if (!value)
        return false;
    // Going through a real number accepts exponents: "1e3" gives 1000 here but 1 in ReadInt. The
    // final cast drops the fraction towards zero, so "-2.9" gives -2.
    double v = ToReal(value);
    // Values beyond the integer range saturate instead of being undefined.
    if (!(v == v))
        v = 0.0;
    // NaN is already 0 here; it would pass both range tests and reach the cast.
    if (v > 2147483647.0)
        v = 2147483647.0;
    if (v < -2147483648.0)
        v = -2147483648.0;
    out = static_cast<int>(v);
    return true;
}

bool ReadString(XmlReader &reader, const wchar_t *name, std::wstring &out) {
    const char *value = reader.FindValue(name);
    if (!value)
        return false;
    out = sc::Utf8ToWide(value);
    return true;
}

int IntOrZero(XmlReader &reader, const wchar_t *name) {
    const char *value = reader.FindValue(name);
    return value ? ToInt(value) : 0;
}

float FloatOrZero(XmlReader &reader, const wchar_t *name) {
    const char *value = reader.FindValue(name);
    return value ? static_cast<float>(ToReal(value)) : 0.0f;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

} // namespace script
