// Feeds arbitrary bytes to the project and template readers through a file in a private folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "SpaceProjectFile.h"
#include "StyleFiles.h"

namespace {
std::string FuzzFile() {
    static std::string path = [] {
        char folder[] = "/tmp/rw-fuzz-XXXXXX";
        const char *made = mkdtemp(folder);
        return std::string(made ? made : ".") + "/input.spa";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = FuzzFile();
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::wstring wide(path.begin(), path.end());
    SpaceProjectData project;
    ReadSpaceProjectFile(wide, project);
    std::wstring script;
    ReadProjectScript(wide, script);
    std::wstring library, effect;
    ReadTemplateFile(wide, library, effect);
    return 0;
}
