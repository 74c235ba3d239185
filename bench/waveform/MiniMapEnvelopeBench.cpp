// The overview envelope at 1600 columns of a stereo hour and of ten hours, rendered as the overview
// controller renders it (WaveDocument::renderMiniMap over the whole document), beside its floor in
// the same run: a minimum and maximum pass (AVX2 where the processor has it) over the same sample
// files, one large pread per column into a reused buffer. The files are read from the page cache.
// Each iteration times the envelope, then the floor; "vs_floor" is the median of the first over
// the median of the second. Target: within 1.3x the floor.
#include "TenHourDocument.h"
#include "bench/document/SampleFileScan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using vesk::Int64;
using Clock = std::chrono::steady_clock;

constexpr Int64 kColumns = 1600;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <typename Work> double secondsOf(Work&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The envelope of the first `hours` hours of the ten-hour document (the hour's own revision for
// one) against the floor over the same frames.
void envelopeAgainstFloor(benchmark::State& state, Int64 hours) {
    auto& ten = bench::tenHours();
    const auto revision = hours == 1 ? ten.hour.revision : ten.revision;
    std::vector<std::vector<float>> envelope;
    std::vector<float> buffer;
    std::vector<std::vector<vesk::Peak>> peaks;
    std::vector<double> rendered, floor;
    for (auto _ : state) {
        for (auto& channel : envelope)
            channel.clear();
        const double envelopeSeconds = secondsOf([&] {
            if (!ten.hour.document->renderMiniMap(revision, vesk::Range(0, hours * ten.hour.frames), kColumns,
                                                  envelope))
                state.SkipWithError("no envelope");
        });
        if (envelope.size() != 2 || envelope[0].empty()) state.SkipWithError("no envelope");
        benchmark::DoNotOptimize(envelope.data());
        // Whole columns within each hour, so each is one read of the hour's file.
        const double floorSeconds = secondsOf([&] {
            peaks.clear();
            for (Int64 hour = 0; hour < hours; ++hour)
                if (!bench::scanSampleFiles(ten.sampleFiles, ten.hour.frames, kColumns / hours, buffer,
                                            peaks))
                    state.SkipWithError("the sample files cannot be read");
        });
        benchmark::DoNotOptimize(peaks.data());
        rendered.push_back(envelopeSeconds);
        floor.push_back(floorSeconds);
        state.SetIterationTime(envelopeSeconds);
    }
    state.counters["columns"] = envelope.empty() ? 0.0 : static_cast<double>(envelope[0].size());
    state.counters["floor_ms"] = median(floor) * 1000;
    state.counters["vs_floor"] = median(rendered) / median(floor);
}

void BM_MiniMapEnvelopeOfAnHour(benchmark::State& state) {
    envelopeAgainstFloor(state, 1);
}
BENCHMARK(BM_MiniMapEnvelopeOfAnHour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_MiniMapEnvelopeOfTenHours(benchmark::State& state) {
    envelopeAgainstFloor(state, 10);
}
BENCHMARK(BM_MiniMapEnvelopeOfTenHours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
