/*
 * Turns a texture animation into XML text and that text into UTF-16LE bytes, and back again.
 * Saving runs TextureAnimationText, then TextureAnimationBytes; loading runs
 * TextureAnimationFromBytes, then ReadTextureAnimation. The attribute names, "Positon" included,
 * must be spelled alike in writer and reader.
 */
#include "TextureAnimationFile.h"

#include "FormatText.h"
#include "XmlReader.h"
#include "base/strings.h"

namespace rw {

std::wstring TextureAnimationText(const TextureAnimation &a) {
    std::wstring text =
        FormatText(L"<TextureAnimation PositonX='%f' PositonY='%f' PositonZ='%f' Size='%f' Loop='%s'>\r\n",
                   static_cast<double>(a.X), static_cast<double>(a.Y), static_cast<double>(a.Z),
                   static_cast<double>(a.Size), a.Loop ? L"true" : L"false");
    // Escaping keeps a quote or ampersand in an image name from breaking the attribute.
    for (const std::wstring &image : a.Images)
        text += FormatText(L"<TextureItem FileUrl='%s'></TextureItem>\r\n", Sz(EscapeXmlText(image)));
    text += L"</TextureAnimation>\r\n";
    return text;
}

std::string TextureAnimationBytes(const std::wstring &text) {
    // UTF-16LE without a byte-order mark.
    std::string bytes;
    // The low byte goes first: 'A' (0x0041) becomes 41 00.
    for (char16_t unit : sc::WideToUtf16(text)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::wstring TextureAnimationFromBytes(const std::string &bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    // Without the unsigned casts a byte such as 0xE9 could be sign-extended and spoil the high
    // half.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return sc::Utf16ToWide(units);
}

bool ReadTextureAnimation(const std::wstring &text, TextureAnimation &a) {
    XmlReader reader;
    std::wstring error;
    reader.Load(text, error);
    const XmlReader::NodeList root = reader.SelectElements(L"TextureAnimation");
    const bool found = root && root->Length() > 0;
    // These reads rely on SelectElements having left the cursor on the first match. They run
    // before the check of `found`, so a failed read resets them but keeps the old Images.
    a.X = TextToFloat(reader.GetAttribute(L"PositonX"));
    a.Y = TextToFloat(reader.GetAttribute(L"PositonY"));
    a.Z = TextToFloat(reader.GetAttribute(L"PositonZ"));
    a.Size = TextToFloat(reader.GetAttribute(L"Size"));
    a.Loop = reader.GetAttribute(L"Loop") == L"true";
    if (!found)
        return false;
    a.Images.clear();
    const XmlReader::NodeList items = reader.SelectElements(L"TextureItem");
    for (long i = 0; items && i < items->Length(); ++i) {
        // Attributes are read at the cursor, so it is put on item i first; items without FileUrl
        // are skipped.
        reader.RestoreCursor({items, items->Item(i), static_cast<int>(i)});
        if (reader.HasAttribute(L"FileUrl"))
            a.Images.push_back(reader.GetAttribute(L"FileUrl"));
    }
    return true;
}

} // namespace rw
