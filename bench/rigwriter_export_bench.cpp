// The whole rigwriter process exporting a model of Debian's Assimp test models to .cha and to
// .ani, against a process that imports the same model with Assimp alone (this program run with
// --import, reading it as the host does). The export should stay within a small multiple of the
// import.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const std::string kModels = "/usr/share/assimp/models/";
std::string self;

// Runs the program with its output and messages dropped; its exit status, or -1. `seconds` is
// the processor time it took (user and system): on a shared machine it varies less than the
// time on the clock.
int Run(std::vector<std::string> args, double &seconds) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        wait4(pid, &status, 0, &usage);
    seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Export(benchmark::State &state, const char *model, const char *extension) {
    const std::string path = kModels + model;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("the Assimp test models are not installed");
        return;
    }
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("rigwriter_bench_" + std::to_string(getpid()) + "." + extension))
                                .string();
    for (auto _ : state) {
        double seconds = 0;
        if (Run({RIGWRITER_HOST, path, out}, seconds) != 0)
            state.SkipWithError("the export failed");
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(out);
}

void Import(benchmark::State &state, const char *model) {
    const std::string path = kModels + model;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("the Assimp test models are not installed");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        if (Run({self, "--import", path}, seconds) != 0)
            state.SkipWithError("the import failed");
        state.SetIterationTime(seconds);
    }
}

#define MODEL_ROWS(name, file)                                                                               \
    BENCHMARK_CAPTURE(Export, name##_cha, file, "cha")->Unit(benchmark::kMillisecond)->UseManualTime();      \
    BENCHMARK_CAPTURE(Export, name##_ani, file, "ani")->Unit(benchmark::kMillisecond)->UseManualTime();      \
    BENCHMARK_CAPTURE(Import, name, file)->Unit(benchmark::kMillisecond)->UseManualTime()

MODEL_ROWS(BCN_Epileptic, "X/BCN_Epileptic.X");
MODEL_ROWS(Testwuson, "X/Testwuson.X");
MODEL_ROWS(animation_with_skeleton, "FBX/animation_with_skeleton.fbx");

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--import") == 0) {
        // As the host reads a scene.
        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
        const aiScene *scene = importer.ReadFile(argv[2], aiProcess_Triangulate | aiProcess_SortByPType);
        return scene && scene->mRootNode ? 0 : 1;
    }
    self = std::filesystem::read_symlink("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
