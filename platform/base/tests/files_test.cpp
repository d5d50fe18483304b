/*
 * Checks file search, handles, mappings and whole-file reads through Windows-style calls on a real
 * folder tree, and ends with the clock that can be stopped. Paths are written with backslashes and
 * often in another case than on disk, so most tests also prove that names are resolved without
 * regard to case. The fixture builds the tree in a temporary folder and makes it the current one,
 * which lets the tests use relative paths. The current folder and the clock mode belong to the
 * whole process, so a test that changes them has to put them back.
 */
#include "base/clock.h"
#include "base/filefind.h"
#include "base/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <unistd.h>

namespace fs = std::filesystem;

// Gives each test a fresh tree and makes it the current folder. The current folder is shared by
// all threads, so two of these tests cannot run at once in one process.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        // The process id and the test name keep test processes running side by side out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("sc-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "Resource/s/Map/bsp/scripts");
        // A folder with a file's extension, so that a search for *.shader meets a directory too.
        fs::create_directories(dir_ / "Resource/s/Map/bsp/scripts/sub.shader");
        // The names are near misses for *.shader: another case, no dot, one letter too many. Each
        // file holds its own name as content, which makes base.shader 11 bytes long.
        for (const char *name : {"base.shader", "Sky.SHADER", "notes.txt", "shader", "b.shaderx"})
            std::ofstream(dir_ / "Resource/s/Map/bsp/scripts" / name) << name;
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The folder is left before it is removed, so the process is not left in a current folder
        // that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Collects the names in the order the finder gives them; the expected lists depend on that
    // order.
    std::vector<std::wstring> Find(const wchar_t *pattern, bool skipDirs = true) {
        std::vector<std::wstring> names;
        CFileFind finder;
        for (BOOL more = finder.FindFile(pattern); more;) {
            // FindNextFile loads an entry and returns whether another one follows. The last entry
            // therefore comes with FALSE and still has to be read, which is why the result is only
            // tested at the top of the loop.
            more = finder.FindNextFile();
            if (skipDirs && finder.IsDirectory())
                continue;
            names.push_back(finder.GetFileName().str());
        }
        return names;
    }
    fs::path old_, dir_;
};

TEST_F(FilesTest, FindFileMatchesWildcardsWithoutCase) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(Find(L"resource\\S\\MAP\\bsp\\scripts\\*.shader"), (V{L"base.shader", L"Sky.SHADER"}));
    EXPECT_EQ(Find(L"Resource\\s\\Map\\bsp\\scripts\\?ase.*"), (V{L"base.shader"}));
    // The pattern *.* also takes "shader", which has no dot. The order ignores case: "shader"
    // comes before "Sky.SHADER", although a capital S has the smaller code.
    EXPECT_EQ(Find(L"Resource\\s\\Map\\bsp\\scripts\\*.*"),
              (V{L"b.shaderx", L"base.shader", L"notes.txt", L"shader", L"Sky.SHADER"}));
    EXPECT_EQ(Find(L"Resource\\s\\Map\\bsp\\scripts\\NOTES.TXT"), (V{L"notes.txt"}));
    EXPECT_EQ(Find(L"Resource\\s\\Map\\bsp\\scripts\\*.wav"), V{});
    EXPECT_EQ(Find(L"Resource\\missing\\*.*"), V{});
}

TEST_F(FilesTest, FindFileReportsDirectoriesDotsAndPaths) {
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile(L"Resource\\s\\Map\\bsp\\scripts\\*"));
    int dots = 0, dirs = 0;
    bool sawBase = false;
    for (BOOL more = TRUE; more;) {
        more = finder.FindNextFile();
        dots += finder.IsDots();
        dirs += finder.IsDirectory();
        if (finder.GetFileName() == L"base.shader") {
            sawBase = true;
            EXPECT_EQ(finder.GetFilePath(), L"Resource\\s\\Map\\bsp\\scripts\\base.shader");
            EXPECT_EQ(finder.GetFileTitle(), L"base");
            EXPECT_EQ(finder.GetLength(), 11u);
            EXPECT_EQ(finder.GetRoot(), L"Resource\\s\\Map\\bsp\\scripts\\");
        }
    }
    EXPECT_EQ(dots, 2);
    // The two dot entries count as directories as well, so they appear in both sums.
    EXPECT_EQ(dirs, 3); // ".", ".." and sub.shader
    EXPECT_TRUE(sawBase);
}

TEST(Wildcard, Cases) {
    struct Case {
        const wchar_t *pattern, *name;
        bool match;
    } cases[] = {
        {L"*.cha", L"A.CHA", true}, {L"*.cha", L"a.cha.bak", false}, {L"a*b*c", L"aXbYc", true},
        {L"a*b*c", L"aXbY", false}, {L"???", L"abc", true},          {L"???", L"ab", false},
        {L"*", L".hidden", true},   {L"*.", L"noext", true},         {L"*.", L"has.ext", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sc::WildcardMatch(c.pattern, c.name), c.match)
            << testing::PrintToString(std::wstring(c.pattern)) << " vs "
            << testing::PrintToString(std::wstring(c.name));
}

TEST_F(FilesTest, ReadOnlyMappingSeesTheFileBytes) {
    {
        // The inner block closes the stream, so all 10000 bytes are in the file before it is
        // opened for mapping.
        std::ofstream out(dir_ / "Resource/s/data.bin", std::ios::binary);
        for (int i = 0; i < 10000; ++i)
            out.put(static_cast<char>(i & 0xFF));
    }
    HANDLE f = CreateFileW(L"RESOURCE\\S\\DATA.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 10000u);
    HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(CloseHandle(f)); // the mapping keeps the file open
    // A length of 0 maps everything from the offset to the end of the file.
    auto *whole = static_cast<const BYTE *>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole[0], 0);
    EXPECT_EQ(whole[9999], 9999 & 0xFF);
    auto *part = static_cast<const BYTE *>(MapViewOfFile(m, FILE_MAP_READ, 0, 5000, 16)); // not page-aligned
    ASSERT_NE(part, nullptr);
    // The system maps from page boundaries, so the view has to point into its page. With 4096-byte
    // pages, a view that began at the boundary would show 4096 & 0xFF = 0 instead of 5000 & 0xFF =
    // 136.
    EXPECT_EQ(part[0], 5000 & 0xFF);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 20000, 0), nullptr);
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_EQ(whole[1234], 1234 & 0xFF); // views outlive the mapping handle
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(part));
    // A view or handle that was already released is reported as a failure.
    EXPECT_FALSE(UnmapViewOfFile(part));
    EXPECT_FALSE(CloseHandle(m));

    sc::MappedFile mapped;
    ASSERT_TRUE(mapped.Open(L"Resource\\s\\data.bin"));
    EXPECT_EQ(mapped.Size(), 10000u);
    // The bytes are unsigned: as a signed char this one would read as -1.
    EXPECT_EQ(mapped.Data()[255], 255);
}

TEST_F(FilesTest, MissingAndEmptyFilesFailCleanly) {
    EXPECT_EQ(CreateFileW(L"Resource\\nothing.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The error code is read straight after the failing call, before another call can replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    std::ofstream(dir_ / "empty.bin");
    HANDLE f = CreateFileW(L"empty.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // An empty file opens normally but cannot be mapped, so the failure comes one step later, with
    // its own error code.
    EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
    CloseHandle(f);
    sc::MappedFile mapped;
    EXPECT_FALSE(mapped.Open(L"empty.bin"));
    EXPECT_FALSE(mapped.Open(L"missing.bin"));
}

TEST_F(FilesTest, WriteThenReadBack) {
    HANDLE f = CreateFileW(L"Resource\\s\\out.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(f, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    CloseHandle(f);
    f = CreateFileW(L"resource\\S\\OUT.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Offset 6 is the "w" of "hello world". Five bytes remain, so the read of 16 succeeds with a
    // count of 5, and the zeroed buffer terminates the text.
    EXPECT_EQ(SetFilePointer(f, 6, nullptr, FILE_BEGIN), 6u);
    char buf[16] = {};
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "world");
    CloseHandle(f);
    EXPECT_NE(GetFileAttributesW(L"Resource\\S") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(DeleteFileW(L"Resource\\s\\Out.txt"));
    EXPECT_EQ(GetFileAttributesW(L"Resource\\s\\out.txt"), INVALID_FILE_ATTRIBUTES);
}

// Runs `open` on another thread; false when it is still blocked after a few seconds (a reader
// waiting for a FIFO's writer), which is then released by opening the FIFO for writing.
bool ReturnsAtOnce(const std::function<void()> &open, const fs::path &fifo) {
    // The future of std::async waits for its task when destroyed. Returning while the open is
    // still blocked would hang the test, so the task has to be released first.
    std::future<void> done = std::async(std::launch::async, open);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    // Without O_NONBLOCK this open could block in its turn if no reader were waiting; with it the
    // call fails at once.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    done.wait();
    if (writer >= 0)
        ::close(writer);
    return false;
}

TEST_F(FilesTest, EveryReaderOpensRegularFilesOnly) {
    ASSERT_EQ(::mkfifo((dir_ / "Resource/s/pipe.bin").c_str(), 0600), 0);
    std::ofstream(dir_ / "Resource/s/plain.bin") << "plain";
    struct Case {
        const char *name;
        const wchar_t *path;
        bool regular;
    } cases[] = {
        {"a FIFO", L"Resource\\s\\PIPE.bin", false},
        {"a folder", L"Resource\\S\\Map", false},
        {"a device", L"/dev/zero", false},
        {"a missing file", L"Resource\\s\\none.bin", false},
        {"a regular file", L"Resource\\s\\Plain.bin", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path fifo = dir_ / "Resource/s/pipe.bin";
        HANDLE handle = INVALID_HANDLE_VALUE;
        bool mapped = false, read = false;
        // The old content shows that a refused read empties the text instead of leaving it as it
        // was.
        std::string bytes = "old";
        // The lambdas write to these locals by reference. That works because ReturnsAtOnce comes
        // back only after its task has ended, on both of its paths.
        ASSERT_TRUE(ReturnsAtOnce(
            [&] {
                handle = CreateFileW(c.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            },
            fifo));
        ASSERT_TRUE(ReturnsAtOnce([&] { mapped = sc::MappedFile().Open(c.path); }, fifo));
        ASSERT_TRUE(ReturnsAtOnce([&] { read = sc::ReadRegularFile(std::wstring_view(c.path), bytes); }, fifo));
        EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.regular);
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        EXPECT_EQ(mapped, c.regular);
        EXPECT_EQ(read, c.regular);
        EXPECT_EQ(bytes, c.regular ? "plain" : "");
        EXPECT_EQ(sc::IsRegularFile(std::wstring_view(c.path)), c.regular);
    }
    // A write still opens what it names; only reads are restricted.
    HANDLE f = CreateFileW(L"Resource\\s\\plain.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    // A file larger than the reader's limit is not read.
    std::string bytes;
    // The limit is inclusive: "plain" has 5 bytes, so 4 refuses it and 5 accepts it. The write
    // handle above was opened with OPEN_EXISTING, which does not truncate.
    EXPECT_FALSE(sc::ReadRegularFile(std::wstring_view(L"Resource\\s\\plain.bin"), bytes, 4));
    EXPECT_TRUE(sc::ReadRegularFile(std::wstring_view(L"Resource\\s\\plain.bin"), bytes, 5));
}

TEST(Clock, ManualModeMovesOnlyWhenAdvanced) {
    uint64_t a = sc::ClockMilliseconds();
    uint64_t b = sc::ClockMilliseconds();
    EXPECT_GE(b, a);
    sc::SetManualClock(true);
    uint64_t start = sc::ClockMilliseconds();
    // Real time passes here, and the stopped clock must not show it.
    usleep(20000);
    EXPECT_EQ(sc::ClockMilliseconds(), start);
    sc::AdvanceManualClock(250);
    EXPECT_EQ(GetTickCount64(), start + 250);
    LARGE_INTEGER count, freq;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&freq);
    // Dividing the frequency by 1000 gives the counts per millisecond; at 10000000 a second that
    // is 10000. The counter must therefore follow the same manual clock as the tick count.
    EXPECT_EQ(count.QuadPart / (freq.QuadPart / 1000), static_cast<LONGLONG>(start + 250));
    sc::SetManualClock(false);
    // The manual clock moved 250 ms while little more than 20 ms really passed. Simply returning
    // to real time could step back by about 230 ms, which this check rules out.
    EXPECT_GE(sc::ClockMilliseconds(), start + 250); // back to real time, still monotonic
}
