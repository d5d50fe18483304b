#include "base/atomicfile.h"
#include "base_testing/kill_test.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>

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
