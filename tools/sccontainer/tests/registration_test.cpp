/*
 * Checks how the test control gets into the private registry, how it is found there, and how it
 * leaves. Lookups go through COM calls in the test process, while registering and unregistering by
 * hand runs the regsvr tool, so both sides must agree on the same registry files. The later tests
 * damage entries, files or the registration run itself and expect a specific error, with the
 * earlier data kept.
 */
#include "harness.h"

#include "com/com.h"
#include "base/strings.h"
#include "win/registry.h"

#include <base_testing/kill_test.h>

#include <fcntl.h>

namespace {
const wchar_t *kProgId = L"SCTEST.TestCtrl.1";
const wchar_t *kClsidKey = L"CLSID\\{0B3C8E52-6F1D-4A77-8E2B-5D9C1A4F7E60}\\InprocServer32";

// The name may be a ProgID or a "{CLSID}" string; the tests below use both.
HRESULT Create(const wchar_t *name, IDispatch **out) {
    return sc::com::CreateInstance(name, IID_IDispatch, reinterpret_cast<void **>(out));
}
} // namespace

TEST_F(ToolTest, RegisterCreateUnregister) {
    IDispatch *d = nullptr;
    EXPECT_EQ(Create(kProgId, &d), REGDB_E_CLASSNOTREG) << "nothing is registered yet";
    EXPECT_EQ(d, nullptr);
    RegisterTestControl();

    std::wstring path;
    ASSERT_TRUE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, kClsidKey, L"", path));
    // The registered path is expected in canonical form, so the library's own path is resolved
    // before comparing.
    EXPECT_EQ(fs::path(path), fs::canonical(Lib("libScTestCtrl.so")));
    std::wstring model;
    EXPECT_TRUE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, kClsidKey, L"ThreadingModel", model));
    EXPECT_EQ(model, L"Apartment");
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_EQ(sc::com::GuidToString(clsid), L"{0B3C8E52-6F1D-4A77-8E2B-5D9C1A4F7E60}");

    ASSERT_EQ(Create(kProgId, &d), S_OK)
        << std::string(sc::com::LastErrorText().begin(), sc::com::LastErrorText().end());
    // The object answers the engine interface: a script comes back empty before any view exists.
    VARIANT result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Id 5 is GetSpaceScript. No window was created, so OnCreate has not made a space and the
    // answer is an empty string.
    ASSERT_EQ(d->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    VariantClear(&result);
    EXPECT_EQ(d->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    d->Release();
    IUnknown *u = nullptr;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&u)),
        S_OK);
    u->Release();

    RunResult r = Run("'" + Bin("regsvr") + "' -u '" + Lib("libScTestCtrl.so") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Create(kProgId, &d), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&u)),
        REGDB_E_CLASSNOTREG);
    // The direct ProgID lookup reports a missing name with its own code, unlike Create above.
    EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(Slurp(dir_ / "registry/HKEY_CLASSES_ROOT.reg").find("TestCtrl"), std::string::npos)
        << "unregistration leaves no entry behind";
}

TEST_F(ToolTest, BrokenRegistrationsFailWithClearErrors) {
    // A registered library that is gone.
    fs::copy_file(Lib("libScTestCtrl.so"), dir_ / "copy.so");
    {
        RunResult r = Run("'" + Bin("regsvr") + "' ./copy.so");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Removed only after registration succeeded, so the entry now points at a file that no longer
    // exists.
    fs::remove(dir_ / "copy.so");
    IDispatch *d = nullptr;
    EXPECT_EQ(Create(kProgId, &d), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(sc::com::LastErrorText().find(L"copy.so"), std::wstring::npos);

    // A library without DllGetClassObject.
    std::wstring noEntry = sc::Utf8ToWide(Lib("libsc_base.so"));
    // Replaces the library path under the same CLSID. The ProgID from the copy's registration
    // still leads here, so Create gets as far as loading this library and then lacks the entry
    // point.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, kClsidKey, REG_SZ, noEntry.c_str(), 0), ERROR_SUCCESS);
    EXPECT_EQ(Create(kProgId, &d), CO_E_ERRORINDLL);
    EXPECT_NE(sc::com::LastErrorText().find(L"DllGetClassObject"), std::wstring::npos);

    // A ProgID naming a malformed CLSID, and an unknown "{CLSID}".
    RegSetValueW(HKEY_CLASSES_ROOT, L"Bad.ProgId\\CLSID", REG_SZ, L"{not-a-guid}", 0);
    EXPECT_EQ(Create(L"Bad.ProgId", &d), REGDB_E_CLASSNOTREG);
    // Well formed but not registered, so it ends in the same code as the malformed one.
    EXPECT_EQ(Create(L"{00000000-1111-2222-3333-444444444444}", &d), REGDB_E_CLASSNOTREG);

    // A malformed registry file: a clear error naming the file, and the file is kept.
    Write(dir_ / "registry/HKEY_CLASSES_ROOT.reg", "[CLSID]\ngarbage line\n");
    EXPECT_EQ(Create(kProgId, &d), REGDB_E_READREGDB);
    EXPECT_NE(sc::com::LastErrorText().find(L"HKEY_CLASSES_ROOT.reg:2"), std::wstring::npos);
    RunResult r = Run("'" + Bin("regsvr") + "' '" + Lib("libScTestCtrl.so") + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("HKEY_CLASSES_ROOT.reg:2"), std::string::npos) << r.err;
    // The failed regsvr run must not have rewritten the file, as that would lose what a user could
    // still repair by hand.
    EXPECT_EQ(Slurp(dir_ / "registry/HKEY_CLASSES_ROOT.reg"), "[CLSID]\ngarbage line\n");
}

TEST_F(ToolTest, RegsvrRefusesWhatItCannotRegister) {
    // Each kind of failure has its own exit status: 2 for wrong usage, 3 for a library that does
    // not load, 4 for one that loads but lacks the needed export.
    struct Case {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {"", 2, "usage"},
        {"'" + (dir_ / "missing.so").string() + "'", 3, "cannot load"},
        {"'" + Lib("libsc_base.so") + "'", 4, "no DllRegisterServer"},
        {"-u '" + Lib("libsc_base.so") + "'", 4, "no DllUnregisterServer"},
    };
    for (const Case &c : cases) {
        RunResult r = Run("'" + Bin("regsvr") + "' " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

TEST_F(ToolTest, AKilledRegistrationLeavesTheOldOrTheWholeNewRegistry) {
    const fs::path file = dir_ / "registry/HKEY_CLASSES_ROOT.reg";
    // An unrelated entry that must survive the registration, which shows that new entries are
    // merged into the file.
    const std::string old = "# HKEY_CLASSES_ROOT\n[Earlier\\Entry]\n@=sz:\"kept\"\n";
    Write(file, old);
    // One undisturbed registration yields the complete new content. Together with the old text it
    // gives the two states a killed run may leave.
    RegisterTestControl();
    const std::string registered = Slurp(file);
    ASSERT_NE(registered.find("SCTEST.TestCtrl.1"), std::string::npos);
    ASSERT_NE(registered.find("[Earlier\\Entry]"), std::string::npos);

    // Worked out before the runs, so the callback only has to redirect its output and start the
    // tool.
    const std::string regsvr = Bin("regsvr"), library = Lib("libScTestCtrl.so");
    sc::testing::KillTestResult r = sc::testing::RunKillTest(
        file.string(), old, registered,
        [&] {
            // Standard output goes to /dev/null to keep the tool's messages out of the test's.
            // execl returns only if it fails; _exit then ends the process at once, without running
            // the test program's exit handlers.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(regsvr.c_str(), "regsvr", library.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        },
        sc::testing::KillTestRuns(30), 60000);
    // Torn means the file matched neither whole text; a single such run fails the test.
    EXPECT_EQ(r.torn, 0) << r.firstTorn;
    std::printf("registration kill test: %d runs, %d killed midway, %d torn\n", r.runs, r.killedMidway, r.torn);

    // The next registration clears what the killed ones left behind.
    RegisterTestControl();
    // Anything besides the lock and the registry files would be a leftover of an interrupted
    // write.
    for (const auto &e : fs::directory_iterator(dir_ / "registry"))
        EXPECT_TRUE(e.path().filename() == ".lock" || e.path().extension() == ".reg") << e.path();
}
