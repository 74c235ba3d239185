// Median and 99th percentile counters of per-run times, for goals a frame's time must meet.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

// Sets "median<unit>" and "p99<unit>" from the timed runs ("medianMs" and "p99Ms" by default).
inline void reportPercentiles(benchmark::State& state, std::vector<double>& values,
                              const std::string& unit = "Ms") {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters["median" + unit] = values[values.size() / 2];
    state.counters["p99" + unit] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

} // namespace bench
