// Runs the built control in the test container from a private folder with a private registry
// (the engine registered), and reads what the container printed.
#pragma once

#include <base_testing/container_session.h>

#include <string>
#include <vector>

namespace eventtest {

namespace fs = std::filesystem;

class ContainerSession : public sc::testing::ContainerSession {
protected:
    void SetUp() override {
        sc::testing::ContainerSession::SetUp();
        ASSERT_TRUE(Register("libStagecaster.so"));
    }

    // Runs `command` in the test folder with `input` on standard input; its exit status. The
    // output stays in `out` and `err`.
    int Run(const std::string &command, const std::string &input = std::string()) {
        last = Exec(command, input);
        out = last.out;
        err = last.err;
        return last.status;
    }
    // The output lines of the last run.
    std::vector<std::string> Lines() const { return last.lines; }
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

    sc::testing::SessionRun last;
    std::string out, err;
};

} // namespace eventtest
