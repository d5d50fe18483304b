// Two timed operations of one benchmark in turn, in runs of `run` calls each, so that the
// machine's drift between two rows does not enter their ratio. The first call of each run, which
// meets the device state or caches the other operation left, is not counted. Sets the counters
// FIRST_ms and SECOND_ms (the medians) and ratio (FIRST over SECOND); and the same of the
// processor time the whole process spent (all its threads), FIRST_cpu_ms, SECOND_cpu_ms and
// cpu_ratio, which a machine shared with other work disturbs less than the time on the clock;
// and FIRST_faults and SECOND_faults, the medians of the minor page faults the process took in
// one call (memory the C library had returned to the system and the call touched again).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

// The processor time of the whole process in milliseconds.
inline double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

// The minor page faults the process has taken so far.
inline double ProcessMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

template <typename First, typename Second>
void AlternatingRuns(benchmark::State &state, int run, const std::string &firstName, First &&first,
                     const std::string &secondName, Second &&second) {
    std::vector<double> firstMs, secondMs, firstCpu, secondCpu, firstFaults, secondFaults;
    auto timeRun = [run](std::vector<double> &ms, std::vector<double> &cpu, std::vector<double> &faults,
                         auto &&operation) {
        for (int i = 0; i < run; ++i) {
            const double startFaults = ProcessMinorFaults();
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = ProcessCpuMs();
            operation();
            if (i > 0) {
                cpu.push_back(ProcessCpuMs() - startCpu);
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
                faults.push_back(ProcessMinorFaults() - startFaults);
            }
        }
    };
    for (auto _ : state) {
        timeRun(firstMs, firstCpu, firstFaults, first);
        timeRun(secondMs, secondCpu, secondFaults, second);
    }
    if (firstMs.empty() || secondMs.empty())
        return;
    auto median = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double a = median(firstMs), b = median(secondMs);
    state.counters[firstName + "_ms"] = a;
    state.counters[secondName + "_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0.0;
    const double ca = median(firstCpu), cb = median(secondCpu);
    state.counters[firstName + "_cpu_ms"] = ca;
    state.counters[secondName + "_cpu_ms"] = cb;
    state.counters["cpu_ratio"] = cb > 0 ? ca / cb : 0.0;
    state.counters[firstName + "_faults"] = median(firstFaults);
    state.counters[secondName + "_faults"] = median(secondFaults);
}
