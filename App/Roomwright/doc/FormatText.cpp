/*
 * Reads numbers from text through the runtime's wide-character conversions.
 */
#include "FormatText.h"

#include "base/crt.h"

int TextToInt(const std::wstring &text) {
    return _wtoi(text.c_str());
}

float TextToFloat(const std::wstring &text) {
    return static_cast<float>(_wtof(text.c_str()));
}
