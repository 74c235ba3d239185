// Rendering the peaks of a whole one-hour stereo document (44.1 kHz) for a screen width of 1536
// columns, beside the plain minimum and maximum scan of the same samples held in memory and read
// from the sample files, which are the limits the rendering can approach. The document is written once per
// run into a private temporary directory (about 1.3 GB) and is read back from the page cache.
#include "HourDocument.h"
#include "SampleFileScan.h"
#include "vesk/document/SampleStatistics.h"
#include "vesk/document/WaveDocument.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vesk;

constexpr Int64 kFrames = bench::kHourFrames;
constexpr Int64 kColumns = 1536;
using bench::hour;

void setCounters(benchmark::State& state) {
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(kFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderWaveFormOfOneHourStereo(benchmark::State& state) {
    auto& document = hour();
    std::vector<std::vector<Peak>> peaks;
    for (auto _ : state) {
        auto columns = document.document->renderWaveFormEx(document.revision, Range(0, kFrames), kColumns,
                                                           WaveDocument::WaveFormModePeaks, peaks);
        if (!columns || columns.value() != kColumns) state.SkipWithError("wrong number of columns");
        benchmark::DoNotOptimize(peaks.data());
    }
    setCounters(state);
}
BENCHMARK(BM_RenderWaveFormOfOneHourStereo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same buckets scanned straight from memory: no store, no copies.
void BM_MinMaxScanInMemory(benchmark::State& state) {
    auto& document = hour();
    const Int64 bucket = kFrames / kColumns;
    std::vector<std::vector<Peak>> peaks(2);
    for (auto _ : state) {
        for (size_t c = 0; c < 2; ++c) {
            peaks[c].clear();
            for (Int64 at = 0; at + bucket <= kFrames && peaks[c].size() < kColumns; at += bucket)
                peaks[c].push_back(
                    stats::minMax(document.samples[c].data() + at, static_cast<size_t>(bucket)));
        }
        benchmark::DoNotOptimize(peaks.data());
    }
    setCounters(state);
}
BENCHMARK(BM_MinMaxScanInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same buckets read from the cached sample files with one pread each into a reused buffer:
// the floor for peaks that come from disk.
void BM_MinMaxScanOfTheSampleFiles(benchmark::State& state) {
    auto& document = hour();
    const auto files = bench::sampleFilesOf(document.directory, kFrames);
    std::vector<float> buffer;
    std::vector<std::vector<Peak>> peaks;
    for (auto _ : state) {
        for (auto& channel : peaks)
            channel.clear();
        if (!bench::scanSampleFiles(files, kFrames, kColumns, buffer, peaks))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(peaks.data());
    }
    setCounters(state);
}
BENCHMARK(BM_MinMaxScanOfTheSampleFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
