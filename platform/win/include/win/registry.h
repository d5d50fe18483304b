// The registry: a small file-backed store of keys and typed values with the three root keys the
// system uses. Each root lives in one text file in the folder named by SC_REGISTRY_DIR (by default
// $XDG_CONFIG_HOME/stagecaster/registry, or ~/.config/stagecaster/registry). Files are read again
// when they change, so separate processes (the regsvr tool, a host) see each other's entries.
// Key names compare without regard to case. A malformed file is never overwritten: every call on
// that root fails with ERROR_BADDB and sc::win::RegistryError() names the file and line.
#pragma once

#include "base/types.h"

#include <string>

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

using REGSAM = DWORD;
using LSTATUS = LONG;
struct SECURITY_ATTRIBUTES;

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options, REGSAM access,
                        SECURITY_ATTRIBUTES *security, HKEY *result, DWORD *disposition);
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, HKEY *result);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY *result);
LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, HKEY *result);
LSTATUS RegCloseKey(HKEY key);
// A null or empty name is the key's default value. Strings are stored as given (bytes of
// wchar_t, terminator included); sizes are in bytes.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
// With data null only the type and size are returned; ERROR_MORE_DATA when the buffer is short.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);
// The default value of a subkey, created on demand (RegSetValueW) as the old API did.
LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD size);
LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, LONG *size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED otherwise); RegDeleteTreeW removes all.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD *nameLength, DWORD *reserved, LPWSTR cls,
                      DWORD *classLength, void *lastWrite);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD *nameLength, DWORD *reserved, DWORD *type,
                      BYTE *data, DWORD *dataSize);

#define RegCreateKeyEx RegCreateKeyExW
#define RegCreateKey RegCreateKeyW
#define RegOpenKeyEx RegOpenKeyExW
#define RegOpenKey RegOpenKeyW
#define RegSetValueEx RegSetValueExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValue RegSetValueW
#define RegQueryValue RegQueryValueW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteTree RegDeleteTreeW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW

namespace sc::win {
// The folder that holds the registry files.
std::string RegistryDirectory();
// Why the last failing call on a root file failed ("file:line: ..."), empty when none did.
std::wstring RegistryError();
// Convenience for callers that only need a string value: false when the key or value is missing.
bool ReadRegistryString(HKEY root, const std::wstring &subKey, const std::wstring &name, std::wstring &out);

// Groups changes into one write: while a batch is open no other process can change the registry,
// every change stays in memory, and Commit writes each changed root file once. A batch that ends
// without Commit (or whose Commit fails) drops its changes, so a registration lands whole or not
// at all. A batch opened while another is open joins the outer one.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch &) = delete;
    RegistryBatch &operator=(const RegistryBatch &) = delete;
    // Writes the changed roots; false (with RegistryError() saying why) when one cannot be written.
    bool Commit();

private:
    bool open_ = true;
};
} // namespace sc::win
