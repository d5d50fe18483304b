/*
 * Finds and creates in-process COM objects by CLSID or ProgID. A ProgID is first turned into a
 * CLSID through the registry; the CLSID then leads to a class object, taken from the built-in
 * table or from a shared library named in the registry, and its factory makes the object. Failures
 * on the way mostly pass through Fail, which keeps a message for LastErrorText next to the
 * HRESULT. The tables and the message are shared by the whole process.
 */
#include "com/com.h"

#include "base/format.h"
#include "base/strings.h"
#include "win/registry.h"

#include <dlfcn.h>

#include <map>
#include <string>

namespace {

// Written only by Fail and not cleared on success, so it is meaningful just after a call that
// failed.
std::wstring g_error;

// getClassObject is null when the library loaded but does not export the entry point.
struct Library {
    void *handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
};
std::map<std::string, Library> g_libraries;             // loaded once, kept for the process's life
std::map<std::wstring, DllGetClassObjectFn> g_builtins; // by CLSID text

// Returns hr unchanged so that a caller can record the message and return in one statement.
HRESULT Fail(HRESULT hr, std::wstring why) {
    g_error = std::move(why);
    return hr;
}

// Reads a key's default string; distinguishes a missing entry from a malformed registry.
LSTATUS ReadDefault(const std::wstring &key, std::wstring &out) {
    HKEY k;
    LSTATUS r = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k);
    if (r != ERROR_SUCCESS)
        return r;
    DWORD type = 0, size = 0;
    // The first query gets only the type and the size in bytes, which sizes the buffer for the
    // second.
    r = RegQueryValueExW(k, nullptr, nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The extra character guarantees a terminator even if the stored data has none; the resize
        // below then cuts at the first one. With 4-byte characters, 12 bytes give a buffer of 4.
        std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
        r = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buf.data()), &size);
        buf.resize(wcslen(buf.c_str()));
        out = buf;
    } else if (r == ERROR_SUCCESS) {
        // A value that is not a string counts as missing. A REG_EXPAND_SZ value is accepted, but
        // its variables are left unexpanded.
        r = ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(k);
    return r;
}

} // namespace

// Nothing is set up per thread, so these calls succeed without effect and need no pairing.
HRESULT CoInitialize(void *) {
    return S_OK;
}
HRESULT CoInitializeEx(void *, DWORD) {
    return S_OK;
}
void CoUninitialize() {}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid) {
    if (!progId || !clsid)
        return E_INVALIDARG;
    std::wstring text;
    LSTATUS r = ReadDefault(std::wstring(progId) + L"\\CLSID", text);
    // ERROR_BADDB stays apart from a missing key, so that a registry that cannot be read is not
    // reported as an unregistered class.
    if (r == ERROR_BADDB)
        return Fail(REGDB_E_READREGDB, sc::win::RegistryError());
    if (r != ERROR_SUCCESS)
        return Fail(CO_E_CLASSSTRING, L"the ProgID " + std::wstring(progId) + L" is not registered");
    if (!sc::com::GuidFromString(text, *clsid))
        return Fail(CO_E_CLASSSTRING,
                    L"the ProgID " + std::wstring(progId) + L" names a malformed CLSID \"" + text + L"\"");
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void *, REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER))
        return Fail(REGDB_E_CLASSNOTREG, L"only in-process servers exist here");
    std::wstring id = sc::com::GuidToString(clsid);
    // Built-in classes come before the registry, so they work without registration and win over an
    // entry with the same CLSID.
    if (auto builtin = g_builtins.find(id); builtin != g_builtins.end())
        return builtin->second(clsid, riid, object);
    std::wstring path;
    LSTATUS r = ReadDefault(L"CLSID\\" + id + L"\\InprocServer32", path);
    if (r == ERROR_BADDB)
        return Fail(REGDB_E_READREGDB, sc::win::RegistryError());
    if (r != ERROR_SUCCESS || path.empty())
        return Fail(REGDB_E_CLASSNOTREG, L"the class " + id + L" is not registered");
    std::string file = sc::WideToUtf8(path);
    auto it = g_libraries.find(file);
    if (it == g_libraries.end()) {
        // RTLD_NOW makes unresolved symbols fail here rather than in a later call, and RTLD_LOCAL
        // keeps one server's symbols, such as its DllGetClassObject, from being bound by another.
        // A failed load is not remembered, so the next request tries again.
        void *handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *why = ::dlerror();
            return Fail(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
                        L"cannot load " + path + L": " + sc::Utf8ToWide(why ? why : "unknown error"));
        }
        Library lib;
        lib.handle = handle;
        lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
        // Stored even when the entry point was not found: later requests then reach the check
        // below without loading the file again.
        it = g_libraries.emplace(file, lib).first;
    }
    if (!it->second.getClassObject)
        return Fail(CO_E_ERRORINDLL, path + L" has no DllGetClassObject");
    HRESULT hr = it->second.getClassObject(clsid, riid, object);
    if (FAILED(hr))
        return Fail(hr, path + L" has no class object for " + id);
    return hr;
}

// The factory is needed only for the one call and is released before the result is examined, so
// both outcomes give it up. A factory's own error code is returned as it is; only the message is
// added.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory *factory = nullptr;
    HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    if (FAILED(hr))
        return Fail(hr, L"the class factory of " + sc::com::GuidToString(clsid) +
                            L" refused to create the object");
    return hr;
}

namespace sc::com {

// Accepts either form of name: text that parses as a GUID is used directly, and anything else is
// looked up as a ProgID. An unknown ProgID is reported as REGDB_E_CLASSNOTREG, the same code as an
// unregistered CLSID, while a registry failure keeps its own code.
HRESULT CreateInstance(const wchar_t *name, REFIID riid, void **object) {
    if (!name || !object)
        return E_INVALIDARG;
    CLSID clsid;
    if (!GuidFromString(name, clsid)) {
        HRESULT hr = CLSIDFromProgID(name, &clsid);
        if (hr == CO_E_CLASSSTRING)
            return REGDB_E_CLASSNOTREG; // the message says which ProgID is missing
        if (FAILED(hr))
            return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, object);
}

void RegisterBuiltinClass(REFCLSID clsid, HRESULT (*getClassObject)(REFCLSID, REFIID, void **)) {
    // The key must be spelled by GuidToString, as CoGetClassObject looks it up that way.
    // Registering a CLSID again replaces the earlier function.
    g_builtins[GuidToString(clsid)] = getClassObject;
}

std::wstring LastErrorText() {
    return g_error;
}

// Puts the code in hex before the words, so one without an entry can still be identified: E_FAIL
// gives "0x80004005 (unspecified failure)", and an unlisted code gives its number with "error".
std::wstring DescribeHResult(HRESULT hr) {
    const wchar_t *text = nullptr;
    switch (hr) {
    case S_OK:
        text = L"success";
        break;
    case E_FAIL:
        text = L"unspecified failure";
        break;
    case E_NOTIMPL:
        text = L"not implemented";
        break;
    case E_NOINTERFACE:
        text = L"no such interface";
        break;
    case E_POINTER:
        text = L"null pointer";
        break;
    case E_INVALIDARG:
        text = L"invalid argument";
        break;
    case E_OUTOFMEMORY:
        text = L"out of memory";
        break;
    case REGDB_E_CLASSNOTREG:
        text = L"class not registered";
        break;
    case REGDB_E_READREGDB:
        text = L"registry cannot be read";
        break;
    case CO_E_CLASSSTRING:
        text = L"invalid class string";
        break;
    case CO_E_ERRORINDLL:
        text = L"error in the library";
        break;
    case CLASS_E_CLASSNOTAVAILABLE:
        text = L"class not available";
        break;
    case CLASS_E_NOAGGREGATION:
        text = L"aggregation not supported";
        break;
    case HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND):
        text = L"library not found";
        break;
    case SELFREG_E_TYPELIB:
        text = L"type library registration failed";
        break;
    case SELFREG_E_CLASS:
        text = L"class registration failed";
        break;
    case DISP_E_MEMBERNOTFOUND:
        text = L"unknown DISPID";
        break;
    case DISP_E_TYPEMISMATCH:
        text = L"argument type mismatch";
        break;
    case DISP_E_BADPARAMCOUNT:
        text = L"wrong number of arguments";
        break;
    case DISP_E_OVERFLOW:
        text = L"argument out of range";
        break;
    case DISP_E_NONAMEDARGS:
        text = L"named arguments not supported";
        break;
    default:
        text = L"error";
        break;
    }
    return sc::Format(L"0x%08X (%s)", static_cast<uint32_t>(hr), text);
}

} // namespace sc::com
