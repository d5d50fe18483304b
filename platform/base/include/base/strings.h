// Conversions between the program's wide text and the encodings of its boundaries.
#pragma once

#include <string>
#include <string_view>

namespace sc {

// UTF-8 <-> wide text (wchar_t holds one Unicode code point here). Each byte of a malformed
// sequence (overlong forms, surrogates and code points beyond U+10FFFF included) becomes U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// The same into `out`, replacing its content and keeping its room.
void WideToUtf8(std::wstring_view text, std::string &out);
std::wstring Utf8ToWide(std::string_view text);
// The same into `out`, which has room for text.size() characters (every byte gives at most one);
// returns how many it wrote. Well-formed UTF-8 gives one for each byte that does not continue a
// sequence.
size_t Utf8ToWide(std::string_view text, wchar_t *out);
// True when the text is well-formed UTF-8; otherwise the offset of the first bad byte.
bool IsValidUtf8(std::string_view text, size_t *badOffset = nullptr);

// UTF-16 units (files and formats that fix UTF-16) <-> wide text. Unpaired surrogates
// become U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// Text in the system's ANSI code page, Windows-1252 here (the editor's particle scripts). The
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same value, so every byte string reads back unchanged. A character the code
// page cannot hold is written as '?'.
std::string WideToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);

// Narrow text as the map engine makes it: the low byte of each character.
std::string WideToLowBytes(std::wstring_view text);
std::wstring LowBytesToWide(std::string_view text);

} // namespace sc
