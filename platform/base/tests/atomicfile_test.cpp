#include "base/atomicfile.h"
#include "base_testing/kill_test.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sc-atomic.XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    int EntryCount() const {
        int n = 0;
        for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(dir_))
            ++n;
        return n;
    }
    std::string dir_;
};

TEST_F(AtomicFileTest, WritesNewAndReplacesOldLeavingNoTemporary) {
    std::string target = Path("out.bin");
    ASSERT_TRUE(sc::WriteFileAtomic(target, "first", 5));
    EXPECT_EQ(sc::testing::ReadWholeFile(target), "first");
    ASSERT_TRUE(sc::WriteFileAtomic(target, "second!", 7));
    EXPECT_EQ(sc::testing::ReadWholeFile(target), "second!");
    EXPECT_EQ(EntryCount(), 1);
}

TEST_F(AtomicFileTest, SystemPathsResolveCaseInsensitively) {
    std::filesystem::create_directory(Path("Folder"));
    std::string winPath = dir_ + "\\folder\\File.txt";
    ASSERT_TRUE(sc::WriteFileAtomic(std::wstring(winPath.begin(), winPath.end()), "x", 1));
    EXPECT_EQ(sc::testing::ReadWholeFile(Path("Folder/File.txt")), "x");
}

TEST_F(AtomicFileTest, DiscardedOrFailedWritesLeaveTheTargetUntouched) {
    std::string target = Path("keep.txt");
    ASSERT_TRUE(sc::WriteFileAtomic(target, "old", 3));
    {
        sc::AtomicFile file;
        ASSERT_TRUE(file.Open(target));
        ASSERT_TRUE(file.Write("partial"));
        // Destroyed without Commit.
    }
    EXPECT_EQ(sc::testing::ReadWholeFile(target), "old");
    EXPECT_EQ(EntryCount(), 1);

    std::string error;
    EXPECT_FALSE(sc::WriteFileAtomic(Path("missing/x.txt"), "y", 1, &error));
    EXPECT_NE(error.find("missing/x.txt"), std::string::npos) << error;
    EXPECT_FALSE(sc::WriteFileAtomic(dir_, "y", 1, &error)); // a folder is not a file
    EXPECT_TRUE(std::filesystem::is_directory(dir_));

    sc::AtomicFile unopened;
    EXPECT_FALSE(unopened.Write("z"));
    EXPECT_FALSE(unopened.Commit());
}

// Writes one after another share the thread's buffers: each starts clean of the one before.
TEST_F(AtomicFileTest, EachWriteStartsCleanOfTheOneBefore) {
    std::string error = "unset";
    EXPECT_FALSE(sc::WriteFileAtomic(Path("missing/a-rather-long-file-name.txt"), "y", 1, &error));
    const std::string failure = error;
    ASSERT_TRUE(sc::WriteFileAtomic(Path("b"), "short", 5, &error));
    EXPECT_EQ(error, failure); // a success leaves the caller's text alone
    ASSERT_TRUE(sc::WriteFileAtomic(Path("a-much-longer-name-than-the-first.bin"), "long", 4));
    EXPECT_EQ(sc::testing::ReadWholeFile(Path("b")), "short");
    EXPECT_EQ(sc::testing::ReadWholeFile(Path("a-much-longer-name-than-the-first.bin")), "long");
    EXPECT_EQ(EntryCount(), 2); // no temporaries left behind

    // A file opened again on its own target's name writes that target.
    sc::AtomicFile file;
    ASSERT_TRUE(file.Open(Path("b")));
    ASSERT_TRUE(file.Open(file.TargetPath()));
    ASSERT_TRUE(file.Write("again"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(sc::testing::ReadWholeFile(Path("b")), "again");
    EXPECT_EQ(EntryCount(), 2);
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheReplacedFile) {
    std::string target = Path("mode.txt");
    ASSERT_TRUE(sc::WriteFileAtomic(target, "a", 1));
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(sc::WriteFileAtomic(target, "b", 1));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, ALinkIsFollowedAndOnlyRegularFilesAreReplaced) {
    std::string real = Path("real.txt");
    std::string link = Path("link.txt");
    ASSERT_TRUE(sc::WriteFileAtomic(real, "old", 3));
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(sc::WriteFileAtomic(link, "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(sc::testing::ReadWholeFile(real), "new");

    // A link to a device is refused, and the device is left alone.
    std::string device = Path("null.txt");
    std::filesystem::create_symlink("/dev/null", device);
    std::string error;
    EXPECT_FALSE(sc::WriteFileAtomic(device, "x", 1, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_symlink(device));
}

TEST_F(AtomicFileTest, AKilledWriterLeavesTheOldOrTheNewWholeContent) {
    std::string target = Path("big.bin");
    std::string oldContent(300000, 'o');
    std::string newContent;
    for (int i = 0; i < 2000000; ++i)
        newContent.push_back(static_cast<char>('a' + i % 26));
    auto result = sc::testing::RunKillTest(
        target, oldContent, newContent,
        [&] {
            sc::AtomicFile file;
            if (!file.Open(target))
                return;
            // Many small writes so that kills land in the middle of the content.
            for (size_t at = 0; at < newContent.size(); at += 4096)
                file.Write(newContent.data() + at, std::min<size_t>(4096, newContent.size() - at));
            file.Commit();
        },
        sc::testing::KillTestRuns(40), 20000);
    EXPECT_EQ(result.torn, 0) << result.firstTorn;
    EXPECT_GT(result.killedMidway, 0);
}

} // namespace

namespace {

// A writer in a child process that has opened its temporary file and written part of the
// content, then waits to be killed or told to finish (a byte on `go`: 'c' commits).
struct ChildWriter {
    pid_t pid = -1;
    int go = -1;
    ChildWriter(const std::string &target, const std::string &content) {
        int ready[2], cmd[2];
        if (::pipe(ready) != 0 || ::pipe(cmd) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(cmd[1]);
            sc::AtomicFile file;
            char c = file.Open(target) && file.Write(content) ? 'r' : 'x';
            (void)!::write(ready[1], &c, 1);
            if (::read(cmd[0], &c, 1) == 1 && c == 'c')
                ::_exit(file.Commit() ? 0 : 1);
            ::_exit(2);
        }
        ::close(ready[1]);
        ::close(cmd[0]);
        go = cmd[1];
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c != 'r')
            pid = -1;
        ::close(ready[0]);
    }
    int Finish(char c) {
        (void)!::write(go, &c, 1);
        ::close(go);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(go);
    }
};

std::vector<std::string> Temporaries(const std::string &dir) {
    std::vector<std::string> names;
    for (auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            names.push_back(e.path().filename().string());
    return names;
}

} // namespace

// A writer killed with SIGKILL leaves its temporary file; the next write of the same target
// removes it. The temporary file of a writer still running stays, and that writer still commits.
TEST_F(AtomicFileTest, TheNextWriteRemovesTheTemporariesOfKilledWriters) {
    const std::string target = Path("scene.spa"), other = Path("other.spa");
    ASSERT_TRUE(sc::WriteFileAtomic(target, "old", 3));

    ChildWriter live(target, "from the live writer");
    ASSERT_GT(live.pid, 0);
    ChildWriter killed(target, std::string(100000, 'k'));
    ASSERT_GT(killed.pid, 0);
    killed.Kill();
    ChildWriter killedOther(other, "o");
    ASSERT_GT(killedOther.pid, 0);
    killedOther.Kill();
    ASSERT_EQ(Temporaries(dir_).size(), 3u);

    ASSERT_TRUE(sc::WriteFileAtomic(target, "new", 3));
    EXPECT_EQ(sc::testing::ReadWholeFile(target), "new");
    // The killed writer's file is gone; the live writer's and the other target's stay.
    std::vector<std::string> left = Temporaries(dir_);
    ASSERT_EQ(left.size(), 2u);
    const std::string livePrefix = ".scene.spa.tmp" + std::to_string(live.pid) + "-";
    EXPECT_TRUE(left[0].starts_with(livePrefix) || left[1].starts_with(livePrefix));
    EXPECT_TRUE(left[0].starts_with(".other.spa.tmp") || left[1].starts_with(".other.spa.tmp"));

    EXPECT_EQ(live.Finish('c'), 0);
    EXPECT_EQ(sc::testing::ReadWholeFile(target), "from the live writer");
    ASSERT_TRUE(sc::WriteFileAtomic(other, "x", 1));
    EXPECT_TRUE(Temporaries(dir_).empty());
    EXPECT_EQ(EntryCount(), 2);
}

// A name that only looks like a temporary file's, and one whose writer's process id is taken by
// a running process, are kept; so is a link.
TEST_F(AtomicFileTest, OnlyTheTemporariesOfGoneWritersAreRemoved) {
    const std::string target = Path("t.bin");
    const std::string running = ".t.bin.tmp" + std::to_string(::getpid()) + "-999999";
    const std::vector<std::string> kept = {
        running,          ".t.bin.tmpx-1", ".t.bin.tmp-1",        ".t.bin.tmp12",
        ".t.bin.tmp1-2x", ".t.bin.tmp0-1", "t.bin.tmp999999999-1"};
    for (const std::string &name : kept)
        std::ofstream(Path(name)) << "keep";
    // A process id no process has: past the system's highest.
    std::ifstream maxFile("/proc/sys/kernel/pid_max");
    long pidMax = 4194304;
    maxFile >> pidMax;
    const std::string gone = ".t.bin.tmp" + std::to_string(pidMax + 1) + "-0";
    std::ofstream(Path(gone)) << "left by a killed writer";
    const std::string link = ".t.bin.tmp" + std::to_string(pidMax + 1) + "-1";
    std::filesystem::create_symlink(Path("t.bin.tmp999999999-1"), Path(link));

    ASSERT_TRUE(sc::WriteFileAtomic(target, "x", 1));
    EXPECT_FALSE(std::filesystem::exists(Path(gone)));
    for (const std::string &name : kept)
        EXPECT_EQ(sc::testing::ReadWholeFile(Path(name)), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(Path(link)));
}
