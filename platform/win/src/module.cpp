/*
 * Implements the Windows module-loading and file-version calls over a fixed table of three modules
 * whose exports are functions linked into the program. Loading finds a module by the file part of
 * its name, counts the load and returns the table entry's address as the handle. Symbol lookup and
 * freeing map that handle back to the entry and refuse it while its count is zero. One mutex
 * guards the counts. The version calls answer for the host input method's file alone: a caller
 * asks for the size, has its buffer filled, then queries that buffer.
 */
#include "win/module.h"
#include "win/ime.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Export {
    const char *name;
    FARPROC proc;
};
struct Module {
    std::string file;
    std::vector<Export> exports;
    // Loads minus frees. The entry stays in the table at zero, so the next load revives the same
    // handle value.
    int loads = 0;
};

// Erases the signature so that unlike functions fit one table; a caller must cast the pointer back
// to the exact type before calling it.
template <typename F> FARPROC Proc(F *f) {
    return reinterpret_cast<FARPROC>(f);
}

std::mutex g_mutex;

// Built on first use and not resized afterwards. Handles are addresses of these elements, so
// adding or removing an entry later would leave handles dangling.
std::vector<Module> &Modules() {
    static std::vector<Module> modules = [] {
        std::vector<Module> m;
        m.push_back(Module{"imm32.dll",
                           {{"ImmLockIMC", Proc(ImmLockIMC)},
                            {"ImmUnlockIMC", Proc(ImmUnlockIMC)},
                            {"ImmLockIMCC", Proc(ImmLockIMCC)},
                            {"ImmUnlockIMCC", Proc(ImmUnlockIMCC)},
                            {"ImmDisableTextFrameService", Proc(ImmDisableTextFrameService)},
                            {"ImmGetCompositionStringW", Proc(ImmGetCompositionStringW)},
                            {"ImmGetCandidateListW", Proc(ImmGetCandidateListW)},
                            {"ImmGetContext", Proc(ImmGetContext)},
                            {"ImmReleaseContext", Proc(ImmReleaseContext)},
                            {"ImmAssociateContext", Proc(ImmAssociateContext)},
                            {"ImmGetOpenStatus", Proc(ImmGetOpenStatus)},
                            {"ImmSetOpenStatus", Proc(ImmSetOpenStatus)},
                            {"ImmGetConversionStatus", Proc(ImmGetConversionStatus)},
                            {"ImmGetDefaultIMEWnd", Proc(ImmGetDefaultIMEWnd)},
                            {"ImmGetIMEFileNameA", Proc(ImmGetIMEFileNameA)},
                            {"ImmGetVirtualKey", Proc(ImmGetVirtualKey)},
                            {"ImmNotifyIME", Proc(ImmNotifyIME)},
                            {"ImmSetConversionStatus", Proc(ImmSetConversionStatus)},
                            {"ImmSimulateHotKey", Proc(ImmSimulateHotKey)},
                            {"ImmIsIME", Proc(ImmIsIME)}},
                           0});
        m.push_back(Module{"version.dll",
                           {{"VerQueryValueA", Proc(VerQueryValueA)},
                            {"GetFileVersionInfoA", Proc(GetFileVersionInfoA)},
                            {"GetFileVersionInfoSizeA", Proc(GetFileVersionInfoSizeA)}},
                           0});
        m.push_back(Module{sc::win::kHostImeFile,
                           {{"GetReadingString", Proc(sc::win::HostGetReadingString)},
                            {"ShowReadingWindow", Proc(sc::win::HostShowReadingWindow)}},
                           0});
        return m;
    }();
    return modules;
}

// Accepts both separators: "C:\win/imm32.dll" gives "imm32.dll", and a name that ends in a
// separator gives an empty string.
const char *FilePart(const char *name) {
    const char *file = name;
    for (const char *p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            file = p + 1;
    return file;
}

// Ignores letter case but needs the extension: "IMM32.DLL" matches, "imm32" does not. Callers hold
// g_mutex while they use the result.
Module *Find(const char *fileName) {
    if (!fileName)
        return nullptr;
    const char *file = FilePart(fileName);
    for (Module &m : Modules())
        if (strcasecmp(m.file.c_str(), file) == 0)
            return &m;
    return nullptr;
}

// Compares addresses and does not read through the handle, so a null or foreign value simply
// yields null.
Module *FromHandle(HMODULE module) {
    for (Module &m : Modules())
        if (reinterpret_cast<HMODULE>(&m) == module)
            return &m;
    return nullptr;
}

// The version block of the host's input method: the fixed file information alone.
struct VersionBlock {
    char signature[8];
    VS_FIXEDFILEINFO info;
};
// Seven characters and the terminating zero fill the array exactly, and all eight bytes take part
// in the comparison in VerQueryValueA.
constexpr char kBlockSignature[8] = "SCVERS1";

} // namespace

HMODULE LoadLibraryA(const char *fileName) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Module *m = Find(fileName);
    if (!m)
        return nullptr;
    ++m->loads;
    return reinterpret_cast<HMODULE>(m);
}

// A non-ASCII character in the folder part does no harm as '?', because the lookup uses the file
// part alone. The mutex is not recursive, so locking is left to LoadLibraryA.
HMODULE LoadLibraryW(const wchar_t *fileName) {
    if (!fileName)
        return nullptr;
    std::string narrow;
    for (const wchar_t *p = fileName; *p; ++p)
        narrow += *p < 0x80 ? static_cast<char>(*p) : '?';
    return LoadLibraryA(narrow.c_str());
}

// Export names are case sensitive, unlike module names.
FARPROC GetProcAddress(HMODULE module, const char *procName) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Module *m = FromHandle(module);
    if (!m || !m->loads || !procName)
        return nullptr;
    for (const Export &e : m->exports)
        if (std::strcmp(e.name, procName) == 0)
            return e.proc;
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Module *m = FromHandle(module);
    if (!m || !m->loads)
        return FALSE;
    --m->loads;
    return TRUE;
}

DWORD GetFileVersionInfoSizeA(const char *fileName, DWORD *handle) {
    if (handle)
        *handle = 0;
    DWORD ms = 0, ls = 0;
    if (!fileName || strcasecmp(FilePart(fileName), sc::win::kHostImeFile) != 0 ||
        !sc::win::GetInputMethodVersion(ms, ls))
        return 0;
    return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoA(const char *fileName, DWORD, DWORD length, void *data) {
    DWORD ms = 0, ls = 0;
    if (!data || length < sizeof(VersionBlock) || !fileName ||
        strcasecmp(FilePart(fileName), sc::win::kHostImeFile) != 0 || !sc::win::GetInputMethodVersion(ms, ls))
        return FALSE;
    // Built in a local and copied out as bytes, so the caller's buffer needs no particular
    // alignment.
    VersionBlock block{};
    std::memcpy(block.signature, kBlockSignature, sizeof block.signature);
    block.info.dwSignature = 0xFEEF04BD;
    block.info.dwStrucVersion = 0x00010000;
    block.info.dwFileVersionMS = block.info.dwProductVersionMS = ms;
    block.info.dwFileVersionLS = block.info.dwProductVersionLS = ls;
    std::memcpy(data, &block, sizeof block);
    return TRUE;
}

// Answers the root query "\" alone. The result points into the caller's block, so it lives only as
// long as that block.
BOOL VerQueryValueA(const void *block, const char *subBlock, void **buffer, UINT *length) {
    if (!block || !subBlock || !buffer || !length || std::strcmp(subBlock, "\\") != 0 ||
        std::memcmp(block, kBlockSignature, sizeof kBlockSignature) != 0)
        return FALSE;
    auto *b = static_cast<VersionBlock *>(const_cast<void *>(block));
    *buffer = &b->info;
    *length = sizeof b->info;
    return TRUE;
}

namespace sc::win {

// Zero means either an unknown name or a module with no load outstanding.
int ModuleLoadCount(const std::string &fileName) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Module *m = Find(fileName.c_str());
    return m ? m->loads : 0;
}

} // namespace sc::win
