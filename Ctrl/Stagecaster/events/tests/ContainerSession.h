// Runs the built control in the test container from a private folder with a private registry
// (the engine registered), and reads what the container printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace eventtest {

namespace fs = std::filesystem;

class ContainerSession : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("sc-ev-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "registry");
        ::setenv("SC_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        ASSERT_EQ(Run("'" + Bin("regsvr") + "' '" + std::string(SC_BINARY_DIR) + "/lib/libStagecaster.so'"),
                  0)
            << err;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Bin(const char *name) { return std::string(SC_BINARY_DIR) + "/bin/" + name; }
    std::string Read(const std::string &name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void Write(const std::string &name, const std::string &text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // Runs `command` in the test folder with `input` on standard input; its exit status.
    int Run(const std::string &command, const std::string &input = std::string()) {
        Write("stdin.txt", input);
        std::string cmd = "cd '" + dir.string() + "' && " + command + " <stdin.txt >stdout.txt 2>stderr.txt";
        int raw = std::system(cmd.c_str());
        out = Read("stdout.txt");
        err = Read("stderr.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The output lines of the last run.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The position of the first line at or after `from` that begins with `prefix`, or -1.
    static int Find(const std::vector<std::string> &lines, const std::string &prefix, int from = 0) {
        for (int i = from; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return i;
        return -1;
    }
    static int Count(const std::vector<std::string> &lines, const std::string &prefix) {
        int n = 0;
        for (const std::string &l : lines)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }

    fs::path dir;
    std::string out, err;
};

} // namespace eventtest
