// Per-step wall times of a waveform benchmark, reported as the median and the 99th percentile in
// milliseconds (counters "medianMs" and "p99Ms", after an optional prefix naming the step's part).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

// One timed step of an iteration; its percentiles are reported after `prefix`.
struct TimedStep {
    std::string prefix;
    std::function<void()> work;
};

// Runs the steps in turn once per iteration, each timed on its own: alternated, they carry the same
// load, so ratios between them hold on a busy machine. The first step is the benchmark's own time
// (for benchmarks using manual time); for it alone, the first run's time is also reported
// ("firstMs": the first touch of what later runs reuse) and the slowest run ("maxMs": a one-off
// such as a cache made at the first unchanged frame, which p99 of many runs hides).
inline void alternatedIterations(benchmark::State& state, const std::vector<TimedStep>& steps) {
    std::vector<std::vector<double>> milliseconds(steps.size());
    for (auto _ : state) {
        for (std::size_t index = 0; index < steps.size(); ++index) {
            const auto start = std::chrono::steady_clock::now();
            steps[index].work();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            milliseconds[index].push_back(took.count());
            if (index == 0) state.SetIterationTime(took.count() / 1000);
        }
    }
    if (steps.empty() || milliseconds.front().empty()) return;
    state.counters["firstMs"] = milliseconds.front().front();
    state.counters["maxMs"] = *std::max_element(milliseconds.front().begin(), milliseconds.front().end());
    for (std::size_t index = 0; index < steps.size(); ++index)
        reportPercentiles(state, milliseconds[index], steps[index].prefix);
}

template <class Work> void timedIterations(benchmark::State& state, Work&& work) {
    alternatedIterations(state, {{"", std::forward<Work>(work)}});
}

} // namespace bench
