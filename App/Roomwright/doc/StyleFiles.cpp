/*
 * Writes and reads the short template file that names a style's library and effect, creates a
 * style's folder tree, and checks aliases and paths. Writing and reading must keep one order of
 * counted strings: magic, library name, effect name.
 */
#include "StyleFiles.h"

#include <sys/stat.h>

#include "CountedString.h"
#include "EditorFile.h"
#include "base/path.h"

bool WriteTemplateFile(const std::wstring &path, const std::wstring &libraryName,
                       const std::wstring &effectName) {
    if (path.empty())
        return false;
    EditorFile file;
    if (!file.CreateAlways(path))
        return false;
    // Changing the order or the magic here makes ReadTemplateFile reject the file or swap the two
    // names.
    WriteCountedString(file, kTemplateMagic);
    WriteCountedString(file, libraryName);
    WriteCountedString(file, effectName);
    return file.Close();
}

bool ReadTemplateFile(const std::wstring &path, std::wstring &libraryName, std::wstring &effectName) {
    EditorFile file;
    file.OpenAlways(path);
    if (ReadCountedText(file) != kTemplateMagic)
        return false;
    std::unique_ptr<std::wstring> library = ReadCountedString(file);
    std::unique_ptr<std::wstring> effect = ReadCountedString(file);
    // A template cut short is not taken: the previous names stay.
    if (!library || !effect)
        return false;
    libraryName = *library;
    effectName = *effect;
    return true;
}

void MakeStyleFolderTree(const std::wstring &alias) {
    static const wchar_t *const kFolders[] = {
        L"",
        L"\\CtrlSkin",
        L"\\lib",
        L"\\Map",
        L"\\Map\\textures",
        L"\\Map\\bsp",
        L"\\Map\\bsp\\maps",
        L"\\Map\\bsp\\scripts",
        L"\\Map\\bsp\\textures",
        L"\\Map\\bsp\\models",
        L"\\Mesh",
        L"\\Mesh\\textures",
        L"\\Particle",
        L"\\Particle\\Img",
        L"\\Texture",
        L"\\Texture\\Img",
        L"\\Wav",
        L"\\Movie",
    };
    // Parents stand before their children because mkdir creates one level only; the empty first
    // entry makes the alias folder itself. With alias "oa", "\Map\bsp" becomes
    // Resource\oa\Map\bsp. A folder that exists makes mkdir fail, which is ignored.
    for (const wchar_t *folder : kFolders) {
        const std::wstring path = L"Resource\\" + alias + folder;
        mkdir(sc::ResolvePath(path).c_str(), 0777);
    }
}

bool IsPlainStyleAlias(const std::wstring &alias) {
    if (alias.empty() || alias == L"." || alias == L"..")
        return false;
    // An embedded null would cut the path short at c_str() in MakeStyleFolderTree.
    return alias.find_first_of(L"\\/:") == std::wstring::npos && alias.find(L'\0') == std::wstring::npos;
}

bool FileExists(const std::wstring &path) {
    return sc::PathExists(path);
}
