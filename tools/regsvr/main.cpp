// regsvr [-u] LIBRARY: loads a self-registering library and runs its DllRegisterServer (or, with
// -u, DllUnregisterServer), which writes (or removes) its entries in the registry.
#include "com/com.h"
#include "win/registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
int Usage() {
    std::fprintf(stderr, "usage: regsvr [-u] LIBRARY\n");
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    bool unregister = false;
    const char *library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0)
            unregister = true;
        else if (!library && argv[i][0] != '-')
            library = argv[i];
        else
            return Usage();
    }
    if (!library)
        return Usage();
    // A bare name would be searched on the loader path; a registration must name this file.
    std::string path = library;
    if (path.find('/') == std::string::npos)
        path = "./" + path;
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", library, ::dlerror());
        return 3;
    }
    const char *entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, entry));
    if (!fn) {
        std::fprintf(stderr, "regsvr: %s has no %s entry point\n", library, entry);
        return 4;
    }
    // The whole registration lands in one write of the registry, or not at all.
    HRESULT hr;
    {
        sc::win::RegistryBatch batch;
        hr = fn();
        if (SUCCEEDED(hr) && !batch.Commit())
            hr = SELFREG_E_CLASS;
    }
    if (FAILED(hr)) {
        std::wstring why = sc::win::RegistryError();
        std::fprintf(stderr, "regsvr: %s in %s failed: %ls%s%ls\n", entry, library,
                     sc::com::DescribeHResult(hr).c_str(), why.empty() ? "" : ": ", why.c_str());
        return 5;
    }
    std::printf("regsvr: %s in %s succeeded (registry %s)\n", entry, library,
                sc::win::RegistryDirectory().c_str());
    return 0;
}
