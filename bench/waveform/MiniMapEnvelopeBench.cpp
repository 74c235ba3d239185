// The overview envelope of a 10-hour stereo document at 1600 columns, rendered as the overview
// controller renders it (WaveDocument::renderMiniMap over the whole document), beside its floor in
// the same run: a minimum and maximum pass (AVX2 where the processor has it) over the same sample
// files, one large pread per column into a reused buffer. The files are read from the page cache.
// Target: the envelope within 1.5x the floor.
#include "TenHourDocument.h"
#include "bench/document/SampleFileScan.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using vesk::Int64;

constexpr Int64 kColumns = 1600;

void BM_MiniMapEnvelopeOfTenHours(benchmark::State& state) {
    auto& ten = bench::tenHours();
    std::vector<std::vector<float>> envelope;
    for (auto _ : state) {
        for (auto& channel : envelope)
            channel.clear();
        const auto rendered = ten.hour.document->renderMiniMap(
            ten.revision, vesk::Range(0, bench::kTenHourFrames), kColumns, envelope);
        if (!rendered || envelope.size() != 2 || envelope[0].empty()) state.SkipWithError("no envelope");
        benchmark::DoNotOptimize(envelope.data());
    }
    state.counters["columns"] = envelope.empty() ? 0.0 : static_cast<double>(envelope[0].size());
}
BENCHMARK(BM_MiniMapEnvelopeOfTenHours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_MiniMapFloorMinMaxOfTheSampleFiles(benchmark::State& state) {
    auto& ten = bench::tenHours();
    // 160 columns an hour: no column straddles two hours, so each is one read of the hour's file.
    std::vector<float> buffer;
    std::vector<std::vector<vesk::Peak>> peaks;
    for (auto _ : state) {
        peaks.clear();
        for (Int64 hour = 0; hour < 10; ++hour)
            if (!bench::scanSampleFiles(ten.sampleFiles, ten.hour.frames, kColumns / 10, buffer, peaks))
                state.SkipWithError("the sample files cannot be read");
        benchmark::DoNotOptimize(peaks.data());
    }
}
BENCHMARK(BM_MiniMapFloorMinMaxOfTheSampleFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
