// Median and 99th percentile counters of per-run times, for goals a frame's time must meet.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

// Sets "medianMs" and "p99Ms" from the timed runs, in milliseconds.
inline void reportPercentiles(benchmark::State& state, std::vector<double>& milliseconds) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["medianMs"] = milliseconds[milliseconds.size() / 2];
    state.counters["p99Ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 99 / 100)];
}

} // namespace bench
