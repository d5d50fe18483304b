// Feeds arbitrary bytes to the project and template readers through a file in a private folder.
#include <cstdint>
#include <string>

#include "SpaceProjectFile.h"
#include "StyleFiles.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzzing::WriteFuzzFile("input.spa", data, size);
    const std::wstring wide(path.begin(), path.end());
    SpaceProjectData project;
    ReadSpaceProjectFile(wide, project);
    std::wstring script;
    ReadProjectScript(wide, script);
    return 0;
}
