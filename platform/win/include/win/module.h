// Libraries by name: the program's own modules (the input-method layer "imm32.dll", the version
// information "version.dll", and the host's input method as the file ImmGetIMEFileNameA names)
// with their entry points found by name. No library is read from disk: any other name loads
// nothing. A module counts its loads; FreeLibrary takes one back.
#pragma once

#include "base/types.h"

#include <string>

using FARPROC = void (*)();

// The name may carry a folder ("\imm32.dll"); only its file name is compared, letter case ignored.
HMODULE LoadLibraryA(const char *fileName);
HMODULE LoadLibraryW(const wchar_t *fileName);
FARPROC GetProcAddress(HMODULE module, const char *procName);
BOOL FreeLibrary(HMODULE module);

// File version information (GetFileVersionInfoSizeA, GetFileVersionInfoA, VerQueryValueA "\").
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
// 0 for a file without version information (every file but the host's input method that has one).
DWORD GetFileVersionInfoSizeA(const char *fileName, DWORD *handle);
BOOL GetFileVersionInfoA(const char *fileName, DWORD handle, DWORD length, void *data);
BOOL VerQueryValueA(const void *block, const char *subBlock, void **buffer, UINT *length);

namespace sc::win {

// How many loads of the named module are not yet freed.
int ModuleLoadCount(const std::string &fileName);

} // namespace sc::win
