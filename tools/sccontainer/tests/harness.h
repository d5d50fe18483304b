// Runs the built tools against a private registry folder, capturing their output.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out, err;
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sc-tool-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "registry");
        ::setenv("SC_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Bin(const char *name) { return std::string(SC_BINARY_DIR) + "/bin/" + name; }
    static std::string Lib(const char *name) { return std::string(SC_BINARY_DIR) + "/lib/" + name; }

    static std::string Slurp(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void Write(const fs::path &p, const std::string &text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // Runs `command` in the test folder with `input` on standard input.
    RunResult Run(const std::string &command, const std::string &input = std::string()) {
        Write(dir_ / "stdin.txt", input);
        std::string cmd =
            "cd '" + dir_.string() + "' && (" + command + ") <stdin.txt >stdout.txt 2>stderr.txt";
        int raw = std::system(cmd.c_str());
        RunResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(dir_ / "stdout.txt");
        r.err = Slurp(dir_ / "stderr.txt");
        return r;
    }

    void RegisterTestControl() {
        RunResult r = Run("'" + Bin("regsvr") + "' '" + Lib("libScTestCtrl.so") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
    }

    RunResult Container(const std::string &script) {
        return Run("'" + Bin("sccontainer") + "' --progid SCTEST.TestCtrl.1", script);
    }

    fs::path dir_;
};
