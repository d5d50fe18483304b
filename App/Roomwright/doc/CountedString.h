// The string form of the editor's own files: an int32 count of UTF-16 units, then the
// units (UTF-16LE), no terminator and no byte-order mark.
#pragma once

#include <memory>
#include <string>

#include "EditorFile.h"

// Writes the text up to its first NUL.
void WriteCountedString(EditorFile &file, const std::wstring &text);

// The string read, or null when the file holds no complete counted string at the read
// position (it ended before or inside the count, or the count claims more units than the
// file still holds; nothing past the end is read then).
std::unique_ptr<std::wstring> ReadCountedString(EditorFile &file);

// The string as the editor's readers turn it into text with "%s": a null string becomes
// the six characters "(null)".
std::wstring CountedStringText(const std::unique_ptr<std::wstring> &value);

// ReadCountedString followed by CountedStringText.
std::wstring ReadCountedText(EditorFile &file);
