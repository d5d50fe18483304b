/*
 * Registers the control classes of this module and hands out the factories that create their
 * objects. Each COleObjectFactory joins a module-wide list when constructed and leaves it when
 * destroyed, and UpdateRegistryAll and GetClassObject walk that list. Registration writes the keys
 * under HKEY_CLASSES_ROOT with the path of the module's own file, which is found from the address
 * of a variable inside it.
 */
#include "com/olecontrol.h"

#include "base/crt.h"
#include "base/format.h"
#include "base/strings.h"
#include "win/registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace {

// Factories of this module, in order of construction.
std::vector<COleObjectFactory *> &Factories() {
    // Built at first use, so global factories can join in whatever order they are constructed. The
    // list is complete before the first factory's constructor ends, so at exit it is destroyed
    // after that factory.
    static std::vector<COleObjectFactory *> list;
    return list;
}

int g_locks = 0;
int g_anchor = 0; // an object inside this module, for finding the module's file

bool SetDefault(const std::wstring &key, const std::wstring &value) {
    return RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), 0) == ERROR_SUCCESS;
}

bool SetNamed(const std::wstring &key, const wchar_t *name, const std::wstring &value) {
    HKEY k;
    if (RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &k) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminating null: "Both" takes (4 + 1) *
    // sizeof(wchar_t).
    LSTATUS r = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

// Removes a key tree; a key that is already gone counts as removed.
bool RemoveTree(const std::wstring &key) {
    LSTATUS r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

} // namespace

HINSTANCE AfxGetInstanceHandle() {
    Dl_info info{};
    if (::dladdr(&g_anchor, &info) && info.dli_fbase)
        return static_cast<HINSTANCE>(info.dli_fbase);
    return nullptr;
}

std::wstring AfxGetModulePath() {
    Dl_info info{};
    if (!::dladdr(&g_anchor, &info) || !info.dli_fname)
        return std::wstring();
    std::string path = info.dli_fname;
    // Resolves links and relative parts; if that fails, the loader's name is used as it is.
    // realpath allocates its result, so it is freed once copied.
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return sc::Utf8ToWide(path);
}

COleControlModule::COleControlModule() {
    m_hInstance = AfxGetInstanceHandle();
}
COleControlModule::~COleControlModule() = default;

// The module file itself is registered as the library, so the handle argument is not used. The
// writes stop at the first failure, and keys already written stay.
BOOL AfxOleRegisterTypeLib(HINSTANCE, REFGUID typeLib, const wchar_t *helpString, const wchar_t *version) {
    std::wstring path = AfxGetModulePath();
    if (path.empty())
        return FALSE;
    std::wstring key = L"TypeLib\\" + sc::com::GuidToString(typeLib) + L"\\" + (version ? version : L"1.0");
    // Keeps the final slash: "/a/b.so" gives "/a/". Without a slash, npos + 1 wraps to 0 and dir
    // is empty.
    std::wstring dir = path.substr(0, path.find_last_of(L'/') + 1);
    return SetDefault(key, helpString ? helpString : L"") && SetDefault(key + L"\\0\\linux", path) &&
           SetDefault(key + L"\\FLAGS", L"0") && SetDefault(key + L"\\HELPDIR", dir);
}

BOOL AfxOleUnregisterTypeLib(REFGUID typeLib, WORD major, WORD minor) {
    std::wstring lib = L"TypeLib\\" + sc::com::GuidToString(typeLib);
    if (!RemoveTree(lib + L"\\" + std::to_wstring(major) + L"." + std::to_wstring(minor)))
        return FALSE;
    // The library key goes when no other version is left.
    HKEY k;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, lib.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
        wchar_t name[64];
        DWORD len = 64;
        // Asking for the first subkey is enough. An answer other than ERROR_NO_MORE_ITEMS, even an
        // error, counts as not empty, so the library key stays.
        bool empty =
            RegEnumKeyExW(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
        RegCloseKey(k);
        if (empty)
            return RemoveTree(lib);
    }
    return TRUE;
}

// Null texts are replaced here, so later code need not test them; an empty progId_ means that no
// ProgID keys are written. The typeLib pointer is followed again in UpdateRegistry and must stay
// valid until then.
COleObjectFactory::COleObjectFactory(REFCLSID clsid, Creator create, const Registration &registration)
    : clsid_(clsid), create_(create), registration_(registration) {
    progId_ = registration.progId ? registration.progId : L"";
    typeName_ = registration.typeName ? registration.typeName : L"";
    typeLibVersion_ = registration.typeLibVersion ? registration.typeLibVersion : L"1.0";
    threadingModel_ = registration.threadingModel ? registration.threadingModel : L"Apartment";
    Factories().push_back(this);
}

COleObjectFactory::~COleObjectFactory() {
    auto &list = Factories();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

HRESULT COleObjectFactory::QueryInterface(REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *object = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT COleObjectFactory::CreateInstance(IUnknown *outer, REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    IUnknown *created = create_ ? create_() : nullptr;
    if (!created)
        return E_OUTOFMEMORY;
    // The new object starts with the creator's reference and QueryInterface adds the caller's.
    // After the Release below, success leaves the caller's reference, while failure leaves none
    // from this call.
    HRESULT hr = created->QueryInterface(riid, object);
    created->Release(); // the creator's reference
    return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
    g_locks += lock ? 1 : -1;
    return S_OK;
}

// Registering stops at the first failed write and does not undo earlier ones. Unregistering still
// tries the ProgID when the class key could not be removed, and reports the failure.
BOOL COleObjectFactory::UpdateRegistry(BOOL registerIt) {
    std::wstring clsid = sc::com::GuidToString(clsid_);
    std::wstring key = L"CLSID\\" + clsid;
    if (!registerIt) {
        // The ProgID goes only while it still names this class.
        bool ours = false;
        if (!progId_.empty()) {
            std::wstring named;
            ours = sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, progId_ + L"\\CLSID", L"", named) &&
                   _wcsicmp(named.c_str(), clsid.c_str()) == 0;
        }
        bool ok = RemoveTree(key);
        if (ours)
            ok = RemoveTree(progId_) && ok;
        return ok;
    }
    std::wstring path = AfxGetModulePath();
    if (path.empty())
        return FALSE;
    bool ok = SetDefault(key, typeName_) && SetDefault(key + L"\\InprocServer32", path) &&
              SetNamed(key + L"\\InprocServer32", L"ThreadingModel", threadingModel_);
    if (ok && !progId_.empty())
        ok = SetDefault(key + L"\\ProgID", progId_) && SetDefault(progId_, typeName_) &&
             SetDefault(progId_ + L"\\CLSID", clsid);
    if (ok && registration_.isControl) {
        ok = SetDefault(key + L"\\Control", L"") && SetDefault(key + L"\\MiscStatus", L"0") &&
             SetDefault(key + L"\\MiscStatus\\1", std::to_wstring(registration_.miscStatus));
        // A bitmap id of 101 is written as the module path followed by ", 101"; 0 means no bitmap.
        if (ok && registration_.toolboxBitmap)
            ok = SetDefault(key + L"\\ToolboxBitmap32",
                            path + L", " + std::to_wstring(registration_.toolboxBitmap));
    }
    if (ok && registration_.typeLib)
        ok = SetDefault(key + L"\\TypeLib", sc::com::GuidToString(*registration_.typeLib)) &&
             SetDefault(key + L"\\Version", typeLibVersion_);
    return ok ? TRUE : FALSE;
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL registerIt) {
    bool ok = true;
    // The update stands to the left of &&, so one failed factory does not keep the others from
    // being updated.
    for (COleObjectFactory *f : Factories())
        ok = f->UpdateRegistry(registerIt) && ok;
    return ok ? TRUE : FALSE;
}

HRESULT COleObjectFactory::GetClassObject(REFCLSID clsid, REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (COleObjectFactory *f : Factories())
        if (f->clsid_ == clsid)
            return f->QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT COleObjectFactory::CanUnloadNow() {
    return S_FALSE;
} // libraries stay loaded for the process
