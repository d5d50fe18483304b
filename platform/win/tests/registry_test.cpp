/*
 * Checks the registry functions against the text files that hold their data, one file for each
 * root key. The fixture points SC_REGISTRY_DIR at a folder of its own for each test, so the
 * machine's real data stays out of reach. Tests work from both ends: they write through the Reg
 * functions and read the raw file, or put a raw file in place and look at it through the
 * functions. Contents are kept in memory between calls, so a test that changes a file from outside
 * also moves its time stamp to force a fresh read.
 */
#include "win/registry.h"

#include <gtest/gtest.h>

#include "base_testing/scoped_env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Gives each test an empty registry folder and restores the environment afterwards. The last test
// of the file also runs this fixture from outside to check that restoring.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs and different tests apart.
        dir_ = fs::temp_directory_path() / ("sc-reg-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. The folder is not
        // created here: the first registry write makes it, and a test that places a file by hand
        // must create it first.
        fs::remove_all(dir_);
        registryEnv_.Set("SC_REGISTRY_DIR", dir_.string());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        registryEnv_.Restore();
    }
    // Returns the raw bytes of a file in the folder, or an empty string when it can't be opened.
    std::string Read(const char *file) {
        std::ifstream in(dir_ / file);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Asks for the size first and then for the data. A value that can't be read gives the text
    // "<missing>", so a comparison fails with a readable message instead of stopping the test.
    static std::wstring QueryString(HKEY k, const wchar_t *name) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(k, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return L"<missing>";
        // The size counts bytes and includes the stored terminator, so the string is cut at its
        // first null further down.
        std::wstring s(size / sizeof(wchar_t), L'\0');
        EXPECT_EQ(RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE *>(s.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        s.resize(wcslen(s.c_str()));
        return s;
    }
    fs::path dir_;
    sc::testing::ScopedEnv registryEnv_;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    HKEY k;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{X}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // A quote, a backslash, a line break and a non-ASCII letter are all characters that a
    // line-based text file has to escape or encode to give back unchanged.
    const wchar_t path[] = L"/opt/lib \"quoted\"\\x\n\u00e9.so";
    ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(path), sizeof path),
              ERROR_SUCCESS);
    const wchar_t model[] = L"Apartment";
    RegSetValueExW(k, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE *>(model), sizeof model);
    DWORD misc = 0x20191;
    RegSetValueExW(k, L"Misc", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&misc), 4);
    const BYTE blob[] = {0, 1, 0xFE, 0xFF};
    RegSetValueExW(k, L"Blob", 0, REG_BINARY, blob, sizeof blob);
    RegCloseKey(k);
    EXPECT_NE(Read("HKEY_CLASSES_ROOT.reg").find("ThreadingModel"), std::string::npos);

    // Another process would see the same: force a fresh read by touching the file's stamp.
    fs::last_write_time(dir_ / "HKEY_CLASSES_ROOT.reg",
                        fs::file_time_type::clock::now() + std::chrono::seconds(5));
    // The key was created in another letter case, so this also shows that key names are compared
    // without regard to case.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"clsid\\{x}\\INPROCSERVER32", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryString(k, nullptr), path);
    EXPECT_EQ(QueryString(k, L"threadingmodel"), L"Apartment");
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(k, L"Misc", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 0x20191u);
    BYTE small[2];
    size = sizeof small;
    // A buffer of 2 bytes for 4 bytes of data fails but sets size to the 4 needed. The next call
    // relies on that value as the length of its own buffer.
    EXPECT_EQ(RegQueryValueExW(k, L"Blob", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    BYTE got[4];
    EXPECT_EQ(RegQueryValueExW(k, L"Blob", nullptr, &type, got, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(got, got + 4), std::vector<BYTE>(blob, blob + 4));
    EXPECT_EQ(RegQueryValueExW(k, L"Nothing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);

    std::wstring s;
    EXPECT_TRUE(
        sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, L"CLSID\\{X}\\InprocServer32", L"ThreadingModel", s));
    EXPECT_EQ(s, L"Apartment");
    EXPECT_FALSE(sc::win::ReadRegistryString(HKEY_CURRENT_USER, L"CLSID\\{X}", L"", s))
        << "roots are separate";
}

TEST_F(RegistryTest, EnumerationAndDeletion) {
    // Setting a value by path creates the missing keys on the way, so the parent exists before its
    // own default value is set.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterCtrl.1\\CLSID", REG_SZ, L"{FC9}", 0),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueW(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterCtrl.1", REG_SZ, L"Stagecaster Control", 0),
        ERROR_SUCCESS);
    RegSetValueW(HKEY_CLASSES_ROOT, L"Other", REG_SZ, L"x", 0);
    wchar_t buf[64];
    LONG size = sizeof buf;
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"stagecaster.stagecasterctrl.1\\clsid", buf, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, L"{FC9}");

    std::vector<std::wstring> names;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        // The length goes in as the capacity in characters and comes out as the length of the
        // name, so it must be set again on each pass.
        DWORD len = 64;
        if (RegEnumKeyExW(HKEY_CLASSES_ROOT, i, name, &len, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    // Only direct subkeys are listed, so CLSID is absent. "Other" was created last but comes
    // first, which shows the names are ordered and not in creation order.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Other", L"STAGECASTER.StagecasterCtrl.1"}));

    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterCtrl.1"), ERROR_ACCESS_DENIED)
        << "a key with subkeys needs RegDeleteTree";
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Stagecaster.StagecasterCtrl.1"), ERROR_SUCCESS);
    HKEY k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterCtrl.1", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterCtrl.1"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Other", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // A null name means the default value. Deleting it leaves the key open and usable, so the
    // second attempt reports a missing value.
    EXPECT_EQ(RegDeleteValueW(k, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(k, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
    EXPECT_EQ(Read("HKEY_CLASSES_ROOT.reg").find("Stagecaster Control"), std::string::npos);
}

TEST_F(RegistryTest, MalformedFileIsReportedAndNeverOverwritten) {
    fs::create_directories(dir_);
    const std::string bad = "# HKEY_CLASSES_ROOT\n[Good]\n@=sz:\"ok\"\n[Broken]\n\"Name\"=dword:12zz\n";
    std::ofstream(dir_ / "HKEY_CLASSES_ROOT.reg") << bad;
    HKEY k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Good", 0, KEY_READ, &k), ERROR_BADDB);
    std::wstring err = sc::win::RegistryError();
    EXPECT_NE(err.find(L"HKEY_CLASSES_ROOT.reg:5"), std::wstring::npos)
        << std::string(err.begin(), err.end());
    // A write would have to rewrite the file from contents that were not fully read, so it is
    // refused with the same error.
    EXPECT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"New", REG_SZ, L"v", 0), ERROR_BADDB);
    EXPECT_EQ(Read("HKEY_CLASSES_ROOT.reg"), bad) << "the author's file is kept as it was";
    // Other roots are unaffected.
    EXPECT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\Test", REG_SZ, L"v", 0), ERROR_SUCCESS);

    // Each case pairs a malformed text with the line, counted from 1, that the error must name.
    struct Case {
        const char *text;
        int line;
    } cases[] = {
        {"\"v\"=sz:\"x\"\n", 1}, // a value before any key
        {"[K]\n@=sz:\"unterminated\n", 2}, {"[K]\n@=nonsense:1\n", 2},  {"[K\n", 1},
        {"[K]\n@=hex(3):0g\n", 2},         {"[K]\n\"a\"sz:\"x\"\n", 2},
    };
    for (const Case &c : cases) {
        std::ofstream(dir_ / "HKEY_LOCAL_MACHINE.reg", std::ios::trunc) << c.text;
        fs::last_write_time(dir_ / "HKEY_LOCAL_MACHINE.reg",
                            fs::file_time_type::clock::now() + std::chrono::seconds(c.line * 10 + 3));
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"K", 0, KEY_READ, &k), ERROR_BADDB) << c.text;
        std::wstring e = sc::win::RegistryError();
        EXPECT_NE(e.find(L".reg:" + std::to_wstring(c.line) + L":"), std::wstring::npos) << c.text;
    }
}

TEST_F(RegistryTest, ABatchWritesOnceAndADroppedBatchChangesNothing) {
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"Old", REG_SZ, L"kept", 0), ERROR_SUCCESS);
    const std::string before = Read("HKEY_CLASSES_ROOT.reg");
    {
        // While the batch lives, changes stay in memory. Commit writes them together; leaving the
        // scope without it takes them back.
        sc::win::RegistryBatch batch;
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, (L"New\\K" + std::to_wstring(i)).c_str(), REG_SZ, L"v", 0),
                      ERROR_SUCCESS);
        // Inside the batch the changes are seen but not yet written.
        std::wstring v;
        EXPECT_TRUE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, L"New\\K19", L"", v));
        EXPECT_EQ(Read("HKEY_CLASSES_ROOT.reg"), before);
        EXPECT_TRUE(batch.Commit());
    }
    const std::string after = Read("HKEY_CLASSES_ROOT.reg");
    EXPECT_NE(after.find("[New\\K19]"), std::string::npos) << after;
    EXPECT_NE(after.find("[Old]"), std::string::npos);

    {
        // Holds an added key and a deleted one, so the rollback has to work in both directions.
        sc::win::RegistryBatch dropped;
        ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"Half", REG_SZ, L"v", 0), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Old"), ERROR_SUCCESS);
        // Ends without Commit, as a registration that failed half-way.
    }
    EXPECT_EQ(Read("HKEY_CLASSES_ROOT.reg"), after);
    std::wstring v;
    // The unchanged file is not enough: the contents in memory must be back as well, with Half
    // gone and Old present.
    EXPECT_FALSE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, L"Half", L"", v));
    EXPECT_TRUE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, L"Old", L"", v));
    EXPECT_EQ(v, L"kept");
}

TEST_F(RegistryTest, TemporariesOfAStoppedWriterAreRemovedByTheNextWrite) {
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"A", REG_SZ, L"1", 0), ERROR_SUCCESS);
    // Imitates a writer that stopped before its temporary file replaced the real one.
    std::ofstream(dir_ / ".HKEY_CLASSES_ROOT.reg.tmp99999-0") << "half a registr";
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"B", REG_SZ, L"2", 0), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    // The order of a directory listing is unspecified, so the names are sorted before the
    // comparison. The lock file is expected to stay.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".lock", "HKEY_CLASSES_ROOT.reg"}));
}

TEST(RegistryTestEnvironment, TheRegistryFolderIsGivenBack) {
    // The variable has a known value before the fixture runs, so a fixture that merely removed it
    // would be caught.
    sc::testing::ScopedEnv before("SC_REGISTRY_DIR", "/registry-of-the-test-run");
    sc::testing::ExpectFixtureKeepsEnvironment<RegistryTest>({"SC_REGISTRY_DIR"});
}
