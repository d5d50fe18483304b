// rigwriter: loads a scene file, selects nodes and runs the Rigwriter plug-in's export command.
//
//   rigwriter [--select NODE]... [--delay MS] SCENE OUT.(cha|ani|obj|cam)
//
// The plug-in library is looked up next to the program (../lib/libRigwriter.so) unless
// --plugin names it. --delay answers the options dialog's "delay between samples" field and
// presses "GO Create"; without it the dialog is closed with its defaults.
//
// A .cha export puts the images its materials name beside it (in its textures folder when it has
// one, as a style's Mesh folder does): the files the scene names, and the images it holds itself,
// which are named after the output. What the export cannot keep (a texture not found, vertex
// colours, an animation the chosen file type does not hold) is printed as a warning; the exit
// status stays 0.
#include <maxsdk/max.h>
#include <maxsdk/scene.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Usage() {
    std::fprintf(
        stderr,
        "usage: rigwriter [--select NODE]... [--delay MS] [--plugin LIB] SCENE OUT.(cha|ani|obj|cam)\n");
}

std::string DefaultPluginPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "libRigwriter.so";
    return (exe.parent_path() / ".." / "lib" / "libRigwriter.so").lexically_normal().string();
}

bool AllDigits(const std::string &s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> selected;
    std::string delay, plugin, scenePath, outPath;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "rigwriter: %s needs a value\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--select") {
            std::string name;
            if (!value(name))
                return kExitUsage;
            selected.push_back(name);
        } else if (arg == "--delay") {
            if (!value(delay))
                return kExitUsage;
            if (!AllDigits(delay)) {
                std::fprintf(stderr, "rigwriter: --delay takes a number of milliseconds (digits only)\n");
                return kExitUsage;
            }
        } else if (arg == "--plugin") {
            if (!value(plugin))
                return kExitUsage;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "rigwriter: unknown option %s\n", arg.c_str());
            Usage();
            return kExitUsage;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        Usage();
        return kExitUsage;
    }
    scenePath = positional[0];
    outPath = positional[1];

    // From here on the work runs in the child that read the scene; this process ends as it ends.
    std::string error;
    std::unique_ptr<sc::maxsdk::Scene> scene = sc::maxsdk::LoadSceneAndGoOnInAChild(scenePath, &error);
    if (!scene) {
        std::fprintf(stderr, "rigwriter: cannot read %s: %s\n", scenePath.c_str(), error.c_str());
        return kExitFailed;
    }
    if (selected.empty()) {
        scene->SelectAll();
    } else {
        for (const std::string &name : selected) {
            INode *node = scene->FindNode(name);
            if (!node) {
                std::fprintf(stderr, "rigwriter: %s has no node named \"%s\"\n", scenePath.c_str(),
                             name.c_str());
                return kExitUsage;
            }
            scene->Select(node);
        }
    }

    if (plugin.empty())
        plugin = DefaultPluginPath();
    void *lib = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "rigwriter: cannot load the plug-in %s: %s\n", plugin.c_str(), dlerror());
        return kExitFailed;
    }
    auto libVersion = reinterpret_cast<LibVersionFn>(dlsym(lib, "LibVersion"));
    auto libNumberClasses = reinterpret_cast<LibNumberClassesFn>(dlsym(lib, "LibNumberClasses"));
    auto libClassDesc = reinterpret_cast<LibClassDescFn>(dlsym(lib, "LibClassDesc"));
    auto libDescription = reinterpret_cast<LibDescriptionFn>(dlsym(lib, "LibDescription"));
    if (!libVersion || !libNumberClasses || !libClassDesc || !libDescription) {
        std::fprintf(stderr, "rigwriter: %s is not an export plug-in (entry points missing)\n",
                     plugin.c_str());
        dlclose(lib);
        return kExitFailed;
    }
    if (libVersion() != VERSION_3DSMAX) {
        std::fprintf(stderr, "rigwriter: %s was built for another host version (0x%lx)\n", plugin.c_str(),
                     static_cast<unsigned long>(libVersion()));
        dlclose(lib);
        return kExitFailed;
    }

    // The exporter class whose extensions include the output's.
    std::string ext = std::filesystem::path(outPath).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    SceneExport *exporter = nullptr;
    std::string known;
    for (int c = 0; c < libNumberClasses() && !exporter; ++c) {
        ClassDesc *desc = libClassDesc(c);
        if (!desc || desc->SuperClassID() != SCENE_EXPORT_CLASS_ID)
            continue;
        auto *candidate = static_cast<SceneExport *>(desc->Create(FALSE));
        if (!candidate)
            continue;
        bool match = false;
        for (int e = 0; e < candidate->ExtCount(); ++e) {
            known += std::string(known.empty() ? "" : ", ") + "." + candidate->Ext(e);
            if (!ext.empty() && strcasecmp(candidate->Ext(e), ext.c_str()) == 0)
                match = true;
        }
        if (match)
            exporter = candidate;
        else
            delete candidate;
    }
    if (!exporter) {
        std::fprintf(stderr, "rigwriter: no exporter writes \"%s\" files (known: %s)\n", outPath.c_str(),
                     known.c_str());
        dlclose(lib);
        return kExitUsage;
    }

    sc::maxsdk::DialogAnswers answers;
    if (!delay.empty()) {
        answers.texts[1490] = delay;
        answers.button = 1008; // "GO Create"
    }
    sc::maxsdk::SetDialogAnswers(answers);
    sc::maxsdk::SetMessageSink([](const std::string &text, const std::string &caption) {
        std::fprintf(stderr, "rigwriter: %s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ",
                     text.c_str());
    });

    ExpInterface expInterface;
    int result = exporter->DoExport(outPath.c_str(), &expInterface, scene.get(), FALSE, 0);
    delete exporter;
    dlclose(lib);
    if (!result) {
        std::fprintf(stderr, "rigwriter: export to %s failed\n", outPath.c_str());
        return kExitFailed;
    }
    return 0;
}
