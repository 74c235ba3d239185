// Per-step wall times of a waveform benchmark, reported as the median and the 99th percentile in
// milliseconds (counters "medianMs" and "p99Ms", after an optional prefix naming the step's part).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

inline void reportPercentiles(benchmark::State& state, std::vector<double>& milliseconds,
                              const std::string& prefix = {}) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters[prefix + "medianMs"] = milliseconds[milliseconds.size() / 2];
    state.counters[prefix + "p99Ms"] =
        milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 99 / 100)];
}

// Runs `work` once per iteration and reports its percentiles, the first run's time alone
// ("firstMs": the first touch of what later runs reuse) and the slowest run ("maxMs": a one-off
// such as a cache made at the first unchanged frame, which p99 of many runs hides).
template <class Work> void timedIterations(benchmark::State& state, Work&& work) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (milliseconds.empty()) return;
    state.counters["firstMs"] = milliseconds.front();
    state.counters["maxMs"] = *std::max_element(milliseconds.begin(), milliseconds.end());
    reportPercentiles(state, milliseconds);
}

} // namespace bench
