// roomwright-sample SCRIPT: makes the current folder a start folder of the editor for the
// sample style. Run where the sample's style tree lies (Resource\Sample with its map and
// models), it writes the style's template and library (Resource\Style\Sample.tmpl and
// Sample.lib: the map, the meshes and the walk), makes the style's folders and writes the
// space script SCRIPT as the project Resource\Sample\lib\Sample.spa, whose explorer offers the
// script's Back, Characters, NPCs and Objects.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ItemRecord.h"
#include "ResourceLibrary.h"
#include "SpaceProjectFile.h"
#include "StyleFiles.h"
#include "XmlReader.h"
#include "base/strings.h"
#include "vocab/ItemKinds.h"

namespace {

const std::wstring kStyle = L"Sample";

// The file of an item's FileUrl relative to its kind's folder, as the library and the explorer
// name it: "Resource\Sample\Mesh\hero.cha" gives "hero.cha"; a map keeps the leading
// separator of the library's map names.
std::wstring InFolder(const std::wstring &url, const std::wstring &folder) {
    const std::wstring prefix = L"Resource\\" + kStyle + L"\\" + folder + L"\\";
    std::wstring file = url.rfind(prefix, 0) == 0 ? url.substr(prefix.size()) : url;
    if (folder == L"Map" && !file.empty() && file[0] != L'\\')
        file = L"\\" + file;
    return file;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: roomwright-sample SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "roomwright-sample: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::wstring script = sc::Utf8ToWide(bytes);
    rw::XmlReader reader;
    std::wstring error;
    if (!reader.Load(script, error)) {
        std::fprintf(stderr, "roomwright-sample: %s: %s\n", argv[1], sc::WideToUtf8(error).c_str());
        return 1;
    }

    // The explorer entries: one per species (a Back per map), as the library's entries make them.
    std::vector<std::unique_ptr<ItemRecord>> sections[4];
    rw::ResourceLibrary library;
    for (int category = 0; category < 4; ++category) {
        const wchar_t *const element = sc::vocab::KindWord(sc::vocab::kSpaceItemKinds[category]);
        rw::XmlReader::NodeList list = reader.SelectElements(element);
        if (!list || list->Length() == 0)
            continue;
        do {
            if (reader.GetNodeName() != element)
                continue;
            const std::wstring folder = category == 0 ? L"Map" : L"Mesh";
            auto entry = std::make_unique<ItemRecord>();
            entry->Category = sc::vocab::kSpaceItemKinds[category];
            entry->Species = reader.GetAttribute(L"Species");
            entry->Alias = category == 0 ? reader.GetAttribute(L"Alias") : entry->Species;
            entry->FileUrl = InFolder(reader.GetAttribute(L"FileUrl"), folder);
            bool known = false;
            for (const auto &e : sections[category])
                known = known || e->Alias == entry->Alias;
            if (known)
                continue;
            library.Lists[category == 0 ? 0 : 1].emplace_back(
                new LibraryEntry{-1, folder, entry->Alias, entry->FileUrl});
            sections[category].push_back(std::move(entry));
        } while (reader.MoveNext());
    }
    // The bone animations the script's events load.
    if (rw::XmlReader::NodeList list = reader.SelectElements(L"Animation"); list && list->Length() > 0) {
        do {
            const std::wstring url = reader.GetAttribute(L"CharacterAniUrl");
            if (!url.empty())
                library.Lists[2].emplace_back(new LibraryEntry{-1, L"Ani", L"Walk", InFolder(url, L"Mesh")});
        } while (reader.MoveNext());
    }

    MakeStyleFolderTree(kStyle);
    const std::wstring style = kStyleFolder;
    const std::wstring project = L"Resource\\" + kStyle + L"\\lib\\" + kStyle + L".spa";
    const std::vector<std::unique_ptr<ItemRecord>> *const lists[4] = {&sections[0], &sections[1], &sections[2],
                                                                     &sections[3]};
    if (!WriteTemplateFile(style + kStyle + L".tmpl", kStyle + L".lib", kStyle + L".eft") ||
        !rw::WriteLibraryFile(style + kStyle + L".lib", library) ||
        !WriteSpaceProjectFile(project, kStyle, kStyle + L".tmpl", L"", lists, script)) {
        std::fprintf(stderr, "roomwright-sample: cannot write the sample style's files\n");
        return 1;
    }
    return 0;
}
