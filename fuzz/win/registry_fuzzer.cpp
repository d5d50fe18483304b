// Reads any bytes as the registry file of one root key: every key is opened and enumerated and
// every value queried (short buffers first), then one value is written and read back. A file
// that does not parse must fail every call on that root and be left as it was.
#include "base/strings.h"
#include "fuzz_folder.h"
#include "win/registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string &RegistryFolder() {
    static const std::string *folder = [] {
        auto *dir = new std::string(fuzzing::FuzzFolder() + "/registry");
        fuzzing::WriteFuzzFile("registry/.keep", "", 0);
        setenv("SC_REGISTRY_DIR", dir->c_str(), 1);
        return dir;
    }();
    return *folder;
}

void Walk(HKEY key, int depth, int &budget) {
    for (DWORD i = 0; budget > 0; ++i, --budget) {
        wchar_t name[256];
        DWORD length = 256;
        DWORD type = 0;
        BYTE small[4];
        DWORD size = sizeof small;
        LSTATUS status = RegEnumValueW(key, i, name, &length, nullptr, &type, small, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            break;
        DWORD need = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &need) == ERROR_SUCCESS &&
            need < (1u << 20)) {
            std::vector<BYTE> data(need + 2);
            DWORD got = need;
            RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
        }
    }
    if (depth >= 8)
        return;
    for (DWORD i = 0; budget > 0; ++i, --budget) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Walk(child, depth + 1, budget);
            RegCloseKey(child);
        }
    }
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string file = RegistryFolder() + "/HKEY_CURRENT_USER.reg";
    // A new file each time, so the registry sees the change however fast the inputs come.
    const std::string fresh = fuzzing::WriteFuzzFile("registry/input.new", data, size);
    if (std::rename(fresh.c_str(), file.c_str()) != 0)
        std::abort();
    int budget = 2000;
    HKEY root = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &root);
    if (opened == ERROR_SUCCESS) {
        Walk(root, 0, budget);
        RegCloseKey(root);
    }
    HKEY key = nullptr;
    const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fuzz", 0, nullptr, 0,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (created == ERROR_BADDB) {
        // A malformed file is never overwritten.
        if (ReadAll(file) != std::string(reinterpret_cast<const char *>(data), size))
            std::abort();
        return 0;
    }
    if (created != ERROR_SUCCESS)
        return 0;
    const wchar_t value[] = L"a \"quoted\"\\ value\n";
    RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(value), sizeof value);
    wchar_t back[64] = {};
    DWORD type = 0, bytes = sizeof back;
    if (RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<BYTE *>(back), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ || std::wstring(back) != value)
        std::abort();
    RegCloseKey(key);
    return 0;
}
