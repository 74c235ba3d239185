// Silence detection over the whole one-hour stereo document beside its floor: a plain threshold
// pass that reads the same revision in the same one-second chunks and counts the quiet samples.
// Both are timed in the same iterations, alternating which runs first, and the first pass counts
// too; the detection may cost at most 1.5 times the floor.
#include "HourDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using namespace vesk;

constexpr double kThreshold = 0.01;
constexpr double kMinimumSeconds = 0.5;
constexpr Int64 kChunkFrames = 44100;
constexpr double kAllowedRatio = 1.5;

Int64 quietSamplesOf(const WaveDocument& document, WaveDocumentRevisionID revision, SampleChunk& chunk) {
    Int64 quiet = 0;
    for (Int64 at = 0; at < bench::kHourFrames; at += kChunkFrames) {
        const Int64 read = document.readSamples(revision, Range(at, kChunkFrames), chunk);
        for (const auto& channel : chunk)
            for (Int64 i = 0; i < read; ++i)
                quiet += std::fabs(channel[size_t(i)]) < float(kThreshold);
    }
    return quiet;
}

void BM_DetectSilenceOfOneHourStereoAgainstAThresholdPass(benchmark::State& state) {
    auto& hour = bench::hour();
    SampleChunk chunk;
    double detectSeconds = 0, floorSeconds = 0;
    bool detectFirst = false;
    const auto timed = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const auto detect = [&] {
            auto found = hour.document->detectSilence(hour.revision, kThreshold, kMinimumSeconds);
            if (!found) state.SkipWithError("the detection failed");
            benchmark::DoNotOptimize(found);
        };
        const auto floor = [&] {
            benchmark::DoNotOptimize(quietSamplesOf(*hour.document, hour.revision, chunk));
        };
        detectFirst = !detectFirst;
        if (detectFirst) detectSeconds += timed(detect);
        floorSeconds += timed(floor);
        if (!detectFirst) detectSeconds += timed(detect);
    }
    const double ratio = detectSeconds / floorSeconds;
    state.counters["floor ms"] = floorSeconds * 1000.0 / double(state.iterations());
    state.counters["detect ms"] = detectSeconds * 1000.0 / double(state.iterations());
    state.counters["detect/floor"] = ratio;
    // The figures stay readable when the goal is missed.
    std::fprintf(stderr, "detection %.0f ms, floor %.0f ms: %.3f of the floor\n", detectSeconds * 1000.0,
                 floorSeconds * 1000.0, ratio);
    if (ratio > kAllowedRatio)
        state.SkipWithError("the detection costs more than 1.5 times the threshold pass");
}
BENCHMARK(BM_DetectSilenceOfOneHourStereoAgainstAThresholdPass)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
