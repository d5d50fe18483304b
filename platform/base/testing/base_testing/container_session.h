// The one fixture for tests that run the built tools (regsvr, sccontainer, rigwriter ...) as a
// host would: each test gets a private folder with a private registry, runs commands there with
// text on standard input, and reads back what they printed.
#pragma once

#include <gtest/gtest.h>

#include "base_testing/scoped_env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sc::testing {

namespace fs = std::filesystem;

// What one run printed, and how it ended.
struct SessionRun {
    int status = -1; // the exit status; -1 when the program did not exit normally (a crash)
    std::string out, err;
    std::vector<std::string> lines; // `out` line by line

    // The rest of every output line that begins with `prefix`, in order.
    std::vector<std::string> After(const std::string &prefix) const {
        std::vector<std::string> found;
        for (const std::string &line : lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line.substr(prefix.size()));
        return found;
    }
    // The container's method results ("result: ...") and SpaceAction events.
    std::vector<std::string> Results() const { return After("result: "); }
    std::vector<std::string> SpaceActions() const { return After("event SpaceAction "); }
};

inline std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ContainerSession : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's names hold '/': the folder stays one level under the temporary
        // folder so that TearDown removes all of it.
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("sc-session-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir / "registry");
        registryEnv_.Set("SC_REGISTRY_DIR", (dir / "registry").string());
    }
    void TearDown() override {
        fs::remove_all(dir);
        registryEnv_.Restore();
    }

    // A program or a shared library of the build.
    static std::string Bin(const char *name) { return std::string(SC_BINARY_DIR) + "/bin/" + name; }
    static std::string Lib(const char *name) { return std::string(SC_BINARY_DIR) + "/lib/" + name; }

    // Files of the test folder (a relative name) or anywhere else (an absolute path).
    std::string Read(const fs::path &name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void Write(const fs::path &name, const std::string &text) const {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs a shell command in the test folder with `input` on standard input.
    SessionRun Exec(const std::string &command, const std::string &input = std::string()) const {
        Write("stdin.txt", input);
        const std::string cmd =
            "cd '" + dir.string() + "' && (" + command + ") <stdin.txt >stdout.txt 2>stderr.txt";
        SessionRun run;
        // In the sanitized build the leak checker's own tracer now and then crashes at exit
        // (it then says so, and reports no leak): such a run says nothing of the session and is
        // made again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int raw = std::system(cmd.c_str());
            run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            run.out = Read("stdout.txt");
            run.err = Read("stderr.txt");
            if (run.status == 0 ||
                run.err.find("LeakSanitizer has encountered a fatal error") == std::string::npos)
                break;
        }
        run.lines = SplitLines(run.out);
        return run;
    }

    // Registers a shared library of the build (the engine module, the tests' own control).
    ::testing::AssertionResult Register(const char *library) const {
        const SessionRun r = Exec("'" + Bin("regsvr") + "' '" + Lib(library) + "'");
        if (r.status == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "regsvr " << library << " failed: " << r.err;
    }

    // sccontainer with `arguments`, running `commands` (one a line).
    SessionRun Container(const std::string &commands, const std::string &arguments = std::string()) const {
        return Exec("'" + Bin("sccontainer") + "'" + (arguments.empty() ? "" : " " + arguments), commands);
    }

    fs::path dir;

private:
    sc::testing::ScopedEnv registryEnv_;
};

} // namespace sc::testing
