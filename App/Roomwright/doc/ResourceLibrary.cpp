/*
 * Reads and writes a style's resource library and answers what its tabs show. One tab number,
 * checked by ValidTab, indexes the kind, tab name, folder and pattern tables and library.Lists
 * alike, so all of them must keep the same order. The file holds a magic string, then for each
 * list a count and its entries as kind, alias and file name. ReadLibraryFile reports how the read
 * ended, and LibraryReadMessage turns that into text for the user.
 */
#include "ResourceLibrary.h"

#include "CountedString.h"
#include "EditorFile.h"
#include "FormatText.h"
#include "base/filefind.h"

namespace rw {

namespace {
const wchar_t *const kMagic = L"SpaceLibrary ver0.1";
// These words differ from the tab names for the animation tabs: tab 2 is Ani here and BoneAni in
// kTabs.
const wchar_t *const kKinds[kLibraryTabs] = {L"Map", L"Mesh", L"Ani", L"Obj", L"Par", L"Texture"};
const wchar_t *const kTabs[kLibraryTabs] = {L"Map",          L"Mesh",        L"BoneAni",
                                            L"TransformAni", L"ParticleAni", L"TextureAni"};
const wchar_t *const kFolders[kLibraryTabs] = {L"Resource\\%s\\Map\\",      L"Resource\\%s\\Mesh\\",
                                               L"Resource\\%s\\Mesh\\",     L"Resource\\%s\\Mesh\\",
                                               L"Resource\\%s\\Particle\\", L"Resource\\%s\\Texture\\"};
// The smallest entry: three empty counted strings.
constexpr uint64_t kMinEntryBytes = 12;

bool ValidTab(int tab) {
    return tab >= 0 && tab < kLibraryTabs;
}

void AppendFiles(const std::wstring &pattern, const std::wstring &prefix, std::vector<std::wstring> &out) {
    CFileFind find;
    BOOL more = find.FindFile(pattern.c_str());
    while (more) {
        // The flag speaks of the file after this one, so the last match is still added.
        more = find.FindNextFile();
        if (!find.IsDirectory())
            out.push_back(prefix + static_cast<const wchar_t *>(find.GetFileName()));
    }
}
} // namespace

std::wstring LibraryKind(int tab) {
    return ValidTab(tab) ? kKinds[tab] : L"";
}

std::wstring LibraryTabName(int tab) {
    return ValidTab(tab) ? kTabs[tab] : L"";
}

LibraryRead ReadLibraryFile(const std::wstring &path, ResourceLibrary &library) {
    // Emptied first, so after a failure the library holds only what came from this file; on
    // Truncated the entries read before the damage stay in it.
    library.Clear();
    EditorFile file;
    if (!file.OpenAlways(path))
        return LibraryRead::Unreadable;
    if (file.Remaining() == 0)
        return LibraryRead::Ok; // a new library
    const std::unique_ptr<std::wstring> magic = ReadCountedString(file);
    if (!magic || *magic != kMagic)
        return LibraryRead::WrongMagic;
    for (auto &list : library.Lists) {
        int32_t count = 0;
        // Rejects an impossible count before the loop: a count of 1000 needs at least 12000 bytes.
        // The sign is tested before the cast, which would turn a negative count into a huge one,
        // and the 64-bit product of the rest can't overflow.
        if (!file.ReadInt32(count) || count < 0 ||
            static_cast<uint64_t>(count) * kMinEntryBytes > file.Remaining())
            return LibraryRead::Truncated;
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<std::wstring> kind = ReadCountedString(file);
            // Once one string fails the rest are not read, so testing name alone covers all three.
            std::unique_ptr<std::wstring> alias = kind ? ReadCountedString(file) : nullptr;
            std::unique_ptr<std::wstring> name = alias ? ReadCountedString(file) : nullptr;
            if (!name)
                return LibraryRead::Truncated;
            auto *entry = new LibraryEntry;
            entry->Kind = *kind;
            entry->Alias = *alias;
            entry->File = *name;
            list.emplace_back(entry);
        }
    }
    return LibraryRead::Ok;
}

bool WriteLibraryFile(const std::wstring &path, const ResourceLibrary &library) {
    // With no path there is nothing to save, which counts as success.
    if (path.empty())
        return true;
    EditorFile file;
    if (!file.CreateAlways(path))
        return false;
    // The order of the writes has to match the reads in ReadLibraryFile.
    WriteCountedString(file, kMagic);
    for (const auto &list : library.Lists) {
        file.WriteInt32(std::ssize(list));
        for (const auto &entry : list) {
            WriteCountedString(file, entry->Kind);
            WriteCountedString(file, entry->Alias);
            WriteCountedString(file, entry->File);
        }
    }
    return file.Close();
}

std::wstring LibraryReadMessage(LibraryRead result, const std::wstring &path) {
    switch (result) {
    case LibraryRead::Ok:
        return L"";
    case LibraryRead::WrongMagic:
        return FormatText(
            L"%s is not a resource library file. It is left as it is and nothing is saved to it.", Sz(path));
    case LibraryRead::Truncated:
        return FormatText(L"%s is damaged: only its first entries were read. It is left as it is and nothing "
                          L"is saved to it.",
                          Sz(path));
    case LibraryRead::Unreadable:
        break;
    }
    return FormatText(L"%s cannot be opened.", Sz(path));
}

std::vector<std::wstring> LibraryLines(const ResourceLibrary &library, int tab) {
    std::vector<std::wstring> lines;
    if (!ValidTab(tab))
        return lines;
    for (const auto &entry : library.Lists[tab])
        lines.push_back(FormatText(L"%s - (%s)", Sz(entry->Alias), Sz(entry->File)));
    if (tab > 0)
        lines.push_back(L"NONE");
    return lines;
}

// The files each tab offers: search patterns under the style's folder, each with the prefix its
// names take (a map's .bsp names keep their folder below Map).
namespace {
struct LibraryFilePattern {
    const wchar_t *Pattern = nullptr;
    const wchar_t *Prefix = L"";
};
// Rows with one pattern leave the second Pattern null, and LibraryFileChoices skips it. A file
// level.bsp is offered as \bsp\maps\level.bsp, a .cha file by its bare name.
const LibraryFilePattern kFilePatterns[kLibraryTabs][2] = {
    {{L"Resource\\%s\\Map\\bsp\\maps\\*.bsp", L"\\bsp\\maps\\"}, {L"Resource\\%s\\Map\\*.cha"}},
    {{L"Resource\\%s\\Mesh\\*.cha"}},
    {{L"Resource\\%s\\Mesh\\*.ani"}},
    {{L"Resource\\%s\\Mesh\\*.obj"}},
    {{L"Resource\\%s\\Particle\\*.par"}},
    {{L"Resource\\%s\\Texture\\*.Img"}},
};
} // namespace

std::vector<std::wstring> LibraryFileChoices(int tab, const std::wstring &style) {
    std::vector<std::wstring> files;
    if (!ValidTab(tab))
        return files;
    for (const LibraryFilePattern &choice : kFilePatterns[tab])
        if (choice.Pattern)
            AppendFiles(FormatText(choice.Pattern, Sz(style)), choice.Prefix, files);
    return files;
}

std::wstring LibraryKindFolder(int tab, const std::wstring &style) {
    return ValidTab(tab) ? FormatText(kFolders[tab], Sz(style)) : L"";
}

std::wstring LibraryResourcePath(const ResourceLibrary &library, int tab, int index,
                                 const std::wstring &style) {
    if (!ValidTab(tab))
        return L"";
    const std::vector<std::unique_ptr<LibraryEntry>> &list = library.Lists[tab];
    // An index outside the list, such as -1, gives no file name instead of an error.
    const std::wstring file = index >= 0 && index < std::ssize(list) ? list[index]->File : L"";
    return LibraryKindFolder(tab, style) + file;
}

} // namespace rw
