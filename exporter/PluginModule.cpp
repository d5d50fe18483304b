/*
 * Keeps the module handle and a built-in string table, and answers the host's queries about the
 * library and its one class. A static object calls DllMain while the library loads, which stores
 * the handle and sets up the custom controls. String lookups depend on that step, since GetString
 * returns null until the handle is set.
 */
#include "PluginModule.h"

#include "Resource.h"
#include "RigwriterClassDesc.h"

#include <maxsdk/max.h>

#include <cstring>
#include <dlfcn.h>

namespace {

HINSTANCE hInstance = nullptr;
bool controlsInit = false;

struct StringResource {
    UINT id;
    const char *text;
};

const StringResource kStrings[] = {
    {IDS_LIBDESCRIPTION, "Export to a CHA file containing skeletal animation data. "
                         "Copyright (c) the Rigwriter authors; contact them through the project."},
    {IDS_CATEGORY, "Export"},
    {IDS_CLASS_NAME, "Rigwriter v.0.2"},
    {IDS_COPYRIGHT, "Copyright (c) the Rigwriter authors"},
    {IDS_CONTACT, "Contact: the Rigwriter project"},
    {IDS_WEBPAGE, "Web page: none"},
};

// The library tells itself it has been loaded, as the system loader would: the instance is
// the base address of the module holding this code.
struct ModuleLoad {
    // If dladdr can't find the module, DllMain isn't called from here and the handle stays null.
    ModuleLoad() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&DllMain), &info) && info.dli_fbase)
            DllMain(static_cast<HINSTANCE>(info.dli_fbase), DLL_PROCESS_ATTACH, nullptr);
    }
} moduleLoad;

} // namespace

BOOL DllMain(HINSTANCE instance, ULONG, LPVOID) {
    hInstance = instance;
    // The flag limits the control setup to one run; a repeated call only stores the handle again.
    if (!controlsInit) {
        controlsInit = true;
        InitCustomControls(hInstance);
    }
    return TRUE;
}

HINSTANCE ModuleInstance() {
    return hInstance;
}

bool ControlsInitialised() {
    return controlsInit;
}

int LoadStringA(HINSTANCE instance, UINT id, char *buf, int max) {
    if (!instance || !buf || max <= 0)
        return 0;
    for (const StringResource &s : kStrings) {
        if (s.id != id)
            continue;
        // One byte is reserved for the terminator, so longer text is cut: "Export" with max 5 is
        // stored as "Expo" and 4 is returned.
        size_t n = std::min(std::strlen(s.text), static_cast<size_t>(max - 1));
        std::memcpy(buf, s.text, n);
        buf[n] = '\0';
        return static_cast<int>(n);
    }
    return 0;
}

char *GetString(int id) {
    static char buf[256];
    if (!hInstance)
        return nullptr;
    return LoadStringA(hInstance, static_cast<UINT>(id), buf, sizeof(buf)) ? buf : nullptr;
}

// Entry points the host looks up by name.
extern "C" {

__attribute__((visibility("default"))) const char *LibDescription() {
    return GetString(IDS_LIBDESCRIPTION);
}

__attribute__((visibility("default"))) int LibNumberClasses() {
    return 1;
}

__attribute__((visibility("default"))) ClassDesc *LibClassDesc(int i) {
    return i == 0 ? GetRigwriterDesc() : nullptr;
}

__attribute__((visibility("default"))) ULONG LibVersion() {
    return VERSION_3DSMAX;
}
}
