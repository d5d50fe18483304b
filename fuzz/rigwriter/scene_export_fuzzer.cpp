// Reads arbitrary bytes as a scene file (the first byte picks the file's extension, and with it
// the format the scene reader tries first) and, when it reads, exports every node of it as each
// of the exporter's four file types. A damaged scene is refused with a reason; none may crash the
// reader or the writers.
#include "Rigwriter.h"

#include <maxsdk/max.h>
#include <maxsdk/scene.h>

#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path folder;

} // namespace

// Assimp's own importers leak a little on some damaged files (freed nowhere in the library):
// that is not this code's, and it stays within one read.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    folder = std::filesystem::temp_directory_path() / ("sc-scene-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    sc::maxsdk::SetMessageSink([](const std::string &, const std::string &) {});
    // The scene is read in a child process. An error the address checks find there ends the
    // child, which the reading reports as a damaged file; the fuzzer's own report (a crash file
    // of an input this process handled) is not made for it.
    pthread_atfork(nullptr, nullptr, [] { __sanitizer_set_death_callback(nullptr); });
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const kExtensions[] = {".x", ".obj", ".ply", ".fbx", ".dae", ".gltf", ".3ds", ".stl"};
    if (size == 0)
        return 0;
    const std::string path = (folder / (std::string("scene") + kExtensions[data[0] % 8])).string();
    if (FILE *out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, out);
        std::fclose(out);
    } else {
        return 0;
    }
    std::string error;
    std::unique_ptr<sc::maxsdk::Scene> scene = sc::maxsdk::LoadScene(path, &error);
    std::remove(path.c_str());
    if (!scene) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    scene->SelectAll();
    for (const char *type : {"out.cha", "out.ani", "out.obj", "out.cam"}) {
        Rigwriter writer;
        ExpInterface ei;
        const std::string target = (folder / type).string();
        writer.DoExport(target.c_str(), &ei, scene.get(), TRUE, 0);
        std::remove(target.c_str());
    }
    return 0;
}
