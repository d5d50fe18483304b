// A private folder under the temporary directory for targets whose readers take a file name.
// It is made on first use and removed with everything in it when the fuzzer exits.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzing {

inline const std::string &FuzzFolder() {
    // Never destroyed: the exit handler still needs it after the static destructors ran.
    static const std::string *folder = [] {
        auto *name = new std::string((std::filesystem::temp_directory_path() / "sc-fuzz-XXXXXX").string());
        if (!mkdtemp(name->data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzFolder(), ignored);
        });
        return name;
    }();
    return *folder;
}

// Writes the input to `name` inside the folder (sub-folders made as needed); the full path.
inline std::string WriteFuzzFile(const std::string &name, const void *data, size_t size) {
    const std::filesystem::path path = std::filesystem::path(FuzzFolder()) / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path.string();
}

} // namespace fuzzing
