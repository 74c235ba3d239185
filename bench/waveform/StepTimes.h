// The median and 99th percentile of a benchmark's timed steps, as counters in milliseconds whose
// names begin with the prefix.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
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

} // namespace bench
