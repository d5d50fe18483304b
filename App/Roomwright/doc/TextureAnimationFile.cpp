#include "TextureAnimationFile.h"

#include "FormatText.h"
#include "XmlReader.h"

namespace rw {

std::wstring TextureAnimationText(const TextureAnimation &a) {
    std::wstring text =
        FormatText(L"<TextureAnimation PositonX='%f' PositonY='%f' PositonZ='%f' Size='%f' Loop='%s'>\r\n",
                   static_cast<double>(a.X), static_cast<double>(a.Y), static_cast<double>(a.Z),
                   static_cast<double>(a.Size), a.Loop ? L"true" : L"false");
    for (const std::wstring &image : a.Images)
        text += FormatText(L"<TextureItem FileUrl='%s'></TextureItem>\r\n", Sz(image));
    text += L"</TextureAnimation>\r\n";
    return text;
}

std::string TextureAnimationBytes(const std::wstring &text) {
    std::string bytes;
    for (wchar_t c : text) {
        // Characters beyond the 16-bit range go as surrogate pairs.
        auto put = [&bytes](unsigned unit) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
        };
        const unsigned code = static_cast<unsigned>(c);
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return bytes;
}

std::wstring TextureAnimationFromBytes(const std::string &bytes) {
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const unsigned low =
                static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

bool ReadTextureAnimation(const std::wstring &text, TextureAnimation &a) {
    XmlReader reader;
    std::wstring error;
    reader.Load(text, error);
    const XmlReader::NodeList root = reader.SelectElements(L"TextureAnimation");
    const bool found = root && root->Length() > 0;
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
        reader.RestoreCursor({items, items->Item(i), static_cast<int>(i)});
        if (reader.HasAttribute(L"FileUrl"))
            a.Images.push_back(reader.GetAttribute(L"FileUrl"));
    }
    return true;
}

} // namespace rw
