// printf-style formatting of the editor's texts with the Windows meaning of the conversions:
// "%s" takes a wide string (a null pointer prints "(null)"), and numbers always use '.'
// as the decimal point, whatever the process locale.
#pragma once

#include <string>

#include "base/format.h"

template <class... A> std::wstring FormatText(const wchar_t *format, const A &...args) {
    return sc::Format(format, args...);
}

// A string's characters for a "%s" argument.
inline const wchar_t *Sz(const std::wstring &s) {
    return s.c_str();
}

// The decimal number at the start of a text, as the editor reads attribute and edit texts:
// leading blanks are skipped, reading stops at the first character that does not belong to
// the number, and a text without a number gives 0. The decimal point is always '.'.
int TextToInt(const std::wstring &text);
float TextToFloat(const std::wstring &text);
