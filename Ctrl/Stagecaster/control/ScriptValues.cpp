#include "control/ScriptValues.h"

#include "base/crt.h"

#include <cwctype>

namespace script {

bool ReadInt(XmlReader &reader, const wchar_t *name, int &out) {
    if (!reader.HasAttribute(name))
        return false;
    out = _wtoi(reader.GetAttribute(name).c_str());
    return true;
}

bool ReadFloat(XmlReader &reader, const wchar_t *name, float &out) {
    if (!reader.HasAttribute(name))
        return false;
    out = static_cast<float>(_wtof(reader.GetAttribute(name).c_str()));
    return true;
}

bool ReadTruncated(XmlReader &reader, const wchar_t *name, int &out) {
    if (!reader.HasAttribute(name))
        return false;
    double v = _wtof(reader.GetAttribute(name).c_str());
    // Values beyond the integer range saturate instead of being undefined.
    if (!(v == v))
        v = 0.0;
    if (v > 2147483647.0)
        v = 2147483647.0;
    if (v < -2147483648.0)
        v = -2147483648.0;
    out = static_cast<int>(v);
    return true;
}

bool ReadString(XmlReader &reader, const wchar_t *name, std::wstring &out) {
    if (!reader.HasAttribute(name))
        return false;
    out = reader.GetAttribute(name);
    return true;
}

int IntOrZero(XmlReader &reader, const wchar_t *name) {
    return _wtoi(reader.GetAttribute(name).c_str());
}

float FloatOrZero(XmlReader &reader, const wchar_t *name) {
    return static_cast<float>(_wtof(reader.GetAttribute(name).c_str()));
}

std::wstring Lower(std::wstring text) {
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

} // namespace script
