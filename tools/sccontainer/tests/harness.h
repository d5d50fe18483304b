// Runs the built tools against a private registry folder, capturing their output.
#pragma once

#include <base_testing/container_session.h>

#include <string>

namespace fs = std::filesystem;

using RunResult = sc::testing::SessionRun;

class ToolTest : public sc::testing::ContainerSession {
protected:
    static std::string Slurp(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Runs `command` in the test folder with `input` on standard input.
    RunResult Run(const std::string &command, const std::string &input = std::string()) {
        return Exec(command, input);
    }
    void RegisterTestControl() { ASSERT_TRUE(Register("libScTestCtrl.so")); }
    // The container on the tests' own control.
    RunResult Container(const std::string &script) {
        return sc::testing::ContainerSession::Container(script, "--progid SCTEST.TestCtrl.1");
    }

    const fs::path &dir_ = dir;
};
