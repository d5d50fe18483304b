// Feeds arbitrary bytes to the resource library reader through a file in a private folder.
#include <cstdint>
#include <string>

#include "ResourceLibrary.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzzing::WriteFuzzFile("input.lib", data, size);
    rw::ResourceLibrary library;
    rw::ReadLibraryFile(std::wstring(path.begin(), path.end()), library);
    for (int tab = 0; tab < rw::kLibraryTabs; ++tab)
        rw::LibraryLines(library, tab);
    return 0;
}
