// Feeds arbitrary bytes to the template (.tmpl) reader. A template that reads gives both names,
// and writing those names gives a file that reads back to the same names.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "StyleFiles.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzzing::WriteFuzzFile("input.tmpl", data, size);
    const std::wstring wide(path.begin(), path.end());
    std::wstring library = L"unchanged", effect = L"unchanged";
    if (!ReadTemplateFile(wide, library, effect)) {
        // A refused template leaves the names as they were.
        if (library != L"unchanged" || effect != L"unchanged")
            std::abort();
        return 0;
    }
    const std::string copy = fuzzing::FuzzFolder() + "/copy.tmpl";
    const std::wstring wideCopy(copy.begin(), copy.end());
    if (!WriteTemplateFile(wideCopy, library, effect))
        return 0;
    std::wstring library2, effect2;
    if (!ReadTemplateFile(wideCopy, library2, effect2) || library2 != library || effect2 != effect)
        std::abort();
    return 0;
}
