// Test support: kills a writer at random moments and checks what it leaves behind.
#pragma once

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sc::testing {

inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct KillTestResult {
    int runs = 0;
    int killedMidway = 0; // runs where the writer had not finished when it was killed
    int torn = 0;         // runs that left neither the old nor the new whole content
    std::string firstTorn;
};

// Runs `write` (which must write `newContent` to `target`) in a child process `runs` times and
// sends SIGKILL after a random delay of up to `maxDelayUs`. Before each run the target is reset
// to `oldContent`. Counts the runs after which the target is neither old nor new content.
inline KillTestResult RunKillTest(const std::string &target, const std::string &oldContent,
                                  const std::string &newContent, const std::function<void()> &write,
                                  int runs, int maxDelayUs, unsigned seed = 1) {
    KillTestResult result;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay(0, maxDelayUs);
    for (int i = 0; i < runs; ++i) {
        {
            std::ofstream reset(target, std::ios::binary | std::ios::trunc);
            reset << oldContent;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            write();
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(delay(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status))
            ++result.killedMidway;
        std::string now = ReadWholeFile(target);
        if (now != oldContent && now != newContent) {
            if (result.torn++ == 0)
                result.firstTorn = "run " + std::to_string(i) + ": " + std::to_string(now.size()) + " bytes";
        }
        ++result.runs;
    }
    return result;
}

inline int KillTestRuns(int defaultRuns) {
    const char *env = std::getenv("SC_KILL_RUNS");
    return env ? std::atoi(env) : defaultRuns;
}

} // namespace sc::testing
