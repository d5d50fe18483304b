/*
 * Stores text as a count of UTF-16 units followed by the units, low byte first, and reads it back,
 * with null standing for a failed read until CountedStringText turns it into text.
 */
#include "CountedString.h"

#include <vector>

#include "FormatText.h"
#include "base/strings.h"

void WriteCountedString(EditorFile &file, const std::wstring &text) {
    std::wstring upToNul(text.c_str());
    // The count is taken after conversion, so it is in units, not characters: a character that
    // needs a surrogate pair counts as 2 and takes 4 bytes.
    const std::u16string units = sc::WideToUtf16(upToNul);
    file.WriteInt32(static_cast<int32_t>(units.size()));
    std::vector<unsigned char> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    file.Write(bytes.data(), bytes.size());
}

std::unique_ptr<std::wstring> ReadCountedString(EditorFile &file) {
    int32_t signedCount = 0;
    if (!file.ReadInt32(signedCount))
        return nullptr;
    // A negative count becomes a large one: -1 turns into 4294967295, whose double still fits in
    // 64 bits and fails the check below before any buffer is allocated.
    const uint64_t count = static_cast<uint32_t>(signedCount);
    if (count * 2 > file.Remaining())
        return nullptr;
    std::vector<unsigned char> bytes(count * 2);
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        return nullptr;
    std::u16string units(count, u'\0');
    for (uint64_t i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // The buffer ends at its first NUL, as a zero-terminated buffer does.
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    return std::make_unique<std::wstring>(sc::Utf16ToWide(units));
}

std::wstring CountedStringText(const std::unique_ptr<std::wstring> &value) {
    return FormatText(L"%s", value ? value->c_str() : static_cast<const wchar_t *>(nullptr));
}

std::wstring ReadCountedText(EditorFile &file) {
    return CountedStringText(ReadCountedString(file));
}
