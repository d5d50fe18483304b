/*
 * Finds the files a style offers for one kind of resource. The kind number indexes a pattern
 * table, ResourcePatterns puts the style into each pattern, and ResourceFileList runs the searches
 * in that order and gathers the names.
 */
#include "ResourceFiles.h"

#include "FormatText.h"
#include "base/filefind.h"

namespace rw {

namespace {
const std::vector<std::vector<const wchar_t *>> &KindPatterns() {
    // A row's position is its kind number, so rows can't be reordered; ResourceFileList also tests
    // for kind 4 by number.
    static const std::vector<std::vector<const wchar_t *>> patterns = {
        {L"Resource\\%s\\lib\\*.xml"},
        {L"Resource\\%s\\Wav\\*.wav"},
        {L"Resource\\%s\\CtrlSkin\\*.bmp", L"Resource\\%s\\CtrlSkin\\*.jpg",
         L"Resource\\%s\\CtrlSkin\\*.jpeg", L"Resource\\%s\\CtrlSkin\\*.jpe",
         L"Resource\\%s\\CtrlSkin\\*.png"},
        {L"Resource\\%s\\lib\\*.spa"},
        {L"Resource\\%s\\Texture\\Img\\*.bmp", L"Resource\\%s\\Texture\\Img\\*.jpg",
         L"Resource\\%s\\Texture\\Img\\*.jpeg", L"Resource\\%s\\Texture\\Img\\*.jpe",
         L"Resource\\%s\\Texture\\Img\\*.png"},
        {L"Resource\\%s\\Movie\\*.avi", L"Resource\\%s\\Movie\\*.asf", L"Resource\\%s\\Movie\\*.mpg",
         L"Resource\\%s\\Movie\\*.mpeg"},
    };
    return patterns;
}

std::wstring Extension(const std::wstring &name) {
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}
} // namespace

std::vector<std::wstring> ResourcePatterns(int kind, const std::wstring &style) {
    std::vector<std::wstring> out;
    if (kind < 0 || kind >= static_cast<int>(KindPatterns().size()))
        return out;
    for (const wchar_t *pattern : KindPatterns()[kind])
        out.push_back(FormatText(pattern, Sz(style)));
    return out;
}

std::vector<std::wstring> ResourceFileList(int kind, const std::wstring &style) {
    std::vector<std::wstring> names;
    const std::vector<std::wstring> patterns = ResourcePatterns(kind, style);
    if (patterns.empty())
        return names;
    for (const std::wstring &pattern : patterns) {
        const std::wstring extension = Extension(pattern);
        CFileFind find;
        BOOL more = find.FindFile(pattern.c_str());
        while (more) {
            // FindNextFile loads the next match and tells whether more follow, so the last file is
            // still handled after it returns false.
            more = find.FindNextFile();
            if (find.IsDirectory())
                continue;
            const std::wstring name = static_cast<const wchar_t *>(find.GetFileName());
            // Windows matches wildcards against short names too, so *.jpe can also find a .jpeg
            // file; this comparison drops it there and leaves it to its own pattern.
            if (kind == 4 || Extension(name) == extension)
                names.push_back(name);
        }
    }
    // Added even when nothing was found, so an empty list means an unknown kind.
    names.push_back(L"NONE");
    return names;
}

} // namespace rw
