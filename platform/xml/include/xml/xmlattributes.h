// The "when present" attribute readers that the script readers of the engine and the editor share:
// each reads the attribute of the cursor's item [index] and stores its value only when the element
// has it, returning whether it had it. Numbers go through _wtoi and _wtof (a non-number reads as
// 0); a truth value is true only for exactly "true".
#pragma once

#include "base/crt.h"
#include "xml/xmlcursor.h"

#include <string>
#include <string_view>

namespace sc {

inline bool ReadIntAttribute(XmlCursor &cursor, const XmlName &name, int &out) {
    const wchar_t *value = cursor.AttributeText(name);
    if (!value)
        return false;
    out = _wtoi(value);
    return true;
}

inline bool ReadFloatAttribute(XmlCursor &cursor, const XmlName &name, float &out) {
    const wchar_t *value = cursor.AttributeText(name);
    if (!value)
        return false;
    out = static_cast<float>(_wtof(value));
    return true;
}

inline bool ReadTextAttribute(XmlCursor &cursor, const XmlName &name, std::wstring &out) {
    size_t length = 0;
    const wchar_t *value = cursor.AttributeText(name, &length);
    if (!value)
        return false;
    out.assign(value, length);
    return true;
}

// Flag is bool or an integer field (1 or 0).
template <class Flag> bool ReadTruthAttribute(XmlCursor &cursor, const XmlName &name, Flag &out) {
    size_t length = 0;
    const wchar_t *value = cursor.AttributeText(name, &length);
    if (!value)
        return false;
    out = std::wstring_view(value, length) == L"true" ? 1 : 0;
    return true;
}

} // namespace sc
