/*
 * Turns real-number attribute text into ints clamped to the int range, and lower-cases words
 * character by character under the current C locale.
 */
#include "space/ScriptValues.h"

#include "base/crt.h"

#include <cwctype>

namespace script {

bool ReadTruncated(XmlReader &reader, const sc::XmlName &name, int &out) {
    const wchar_t *value = reader.FindText(name);
    if (!value)
        return false;
    double v = _wtof(value);
    // Values beyond the integer range saturate instead of being undefined.
    if (!(v == v))
        v = 0.0;
    if (v > 2147483647.0)
        v = 2147483647.0;
    if (v < -2147483648.0)
        v = -2147483648.0;
    // "-2.7" is stored as -2, and "3000000000", clamped above, as 2147483647.
    out = static_cast<int>(v);
    return true;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

} // namespace script
