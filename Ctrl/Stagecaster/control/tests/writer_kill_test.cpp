// The files a host has the control write through sccontainer (the space script and the frame)
// are always either the old or the new whole file, however the writer is stopped.
#include <base_testing/container_session.h>
#include <base_testing/kill_test.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WriterKillTest : public sc::testing::ContainerSession {
protected:
    void SetUp() override {
        sc::testing::ContainerSession::SetUp();
        ASSERT_TRUE(Register("libStagecaster.so"));
    }

    // Runs sccontainer in the test folder on `commands` (in the calling process: it replaces it).
    [[noreturn]] void ExecContainer(const fs::path &commands) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        const std::string bin = Bin("sccontainer");
        ::execl(bin.c_str(), "sccontainer", commands.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }

    // Runs the session once to completion; returns how long it took in microseconds.
    int RunOnce(const fs::path &commands) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        if (pid == 0)
            ExecContainer(commands);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << commands;
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                .count());
    }

    // Kills the session at random moments while it writes `target`.
    void Check(const std::string &commands, const std::string &target) {
        const fs::path file = dir / "commands.txt";
        std::ofstream(file) << commands;
        const int took = RunOnce(file);
        const std::string newContent = sc::testing::ReadWholeFile((dir / target).string());
        ASSERT_GT(newContent.size(), 100000u);
        sc::testing::KillTestResult r =
            sc::testing::RunKillTest((dir / target).string(), "the old file", newContent,
                                     [&] { ExecContainer(file); }, sc::testing::KillTestRuns(20), took);
        EXPECT_EQ(r.torn, 0) << r.firstTorn;
        EXPECT_GT(r.killedMidway, 0);
        std::printf("%s kill test: %d runs, %d killed midway, %d torn\n", target.c_str(), r.runs,
                    r.killedMidway, r.torn);
    }
};

} // namespace

TEST_F(WriterKillTest, GetScriptToAFile) {
    std::string script = "<SpaceInfo><Resource><Back Id='1'/><ObjectCluster>";
    // Few items (reading many takes long) with long names, so the file is large.
    for (int i = 1; i <= 300; ++i)
        script += "<Object Id='" + std::to_string(i) + "' Alias='" + std::string(400, 'a' + i % 26) + "'/>";
    script += "</ObjectCluster></Resource></SpaceInfo>";
    std::ofstream(dir / "large.xml") << script;
    Check("resetview large.xml\ngetscript out.xml\n", "out.xml");
}

TEST_F(WriterKillTest, SaveImage) {
    Check("create\nshow\ntick 1\nsaveimage shot.bmp\n", "shot.bmp");
}
