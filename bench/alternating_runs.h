// Two timed operations of one benchmark in turn, in runs of `run` calls each, so that the
// machine's drift between two rows does not enter their ratio. The first call of each run, which
// meets the device state or caches the other operation left, is not counted. Sets the counters
// FIRST_ms and SECOND_ms (the medians) and ratio (FIRST over SECOND).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

template <typename First, typename Second>
void AlternatingRuns(benchmark::State &state, int run, const std::string &firstName, First &&first,
                     const std::string &secondName, Second &&second) {
    std::vector<double> firstMs, secondMs;
    auto timeRun = [run](std::vector<double> &ms, auto &&operation) {
        for (int i = 0; i < run; ++i) {
            const auto start = std::chrono::steady_clock::now();
            operation();
            if (i > 0)
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
        }
    };
    for (auto _ : state) {
        timeRun(firstMs, first);
        timeRun(secondMs, second);
    }
    if (firstMs.empty() || secondMs.empty())
        return;
    std::sort(firstMs.begin(), firstMs.end());
    std::sort(secondMs.begin(), secondMs.end());
    const double a = firstMs[firstMs.size() / 2], b = secondMs[secondMs.size() / 2];
    state.counters[firstName + "_ms"] = a;
    state.counters[secondName + "_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0.0;
}
