// The overview envelope of a 10-hour stereo document at 1600 columns, rendered as the overview
// controller renders it (WaveDocument::renderMiniMap over the whole document), beside its floor in
// the same run: a minimum and maximum pass (AVX2 where the processor has it) over the same sample
// files, one large pread per column into a reused buffer. The files are read from the page cache.
// Target: the envelope within 1.5x the floor.
#include "TenHourDocument.h"
#include "platform/foundation/File.h"
#include "vesk/document/SampleStatistics.h"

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
    const Int64 bucket = bench::kTenHourFrames / kColumns;
    std::vector<float> buffer(static_cast<size_t>(bucket));
    std::vector<std::vector<vesk::Peak>> peaks(ten.sampleFiles.size());
    for (auto _ : state) {
        for (size_t c = 0; c < ten.sampleFiles.size(); ++c) {
            foundation::File file;
            if (!file.open(ten.sampleFiles[c], foundation::File::Mode::Read))
                state.SkipWithError("open failed");
            peaks[c].clear();
            for (Int64 column = 0; column < kColumns; ++column) {
                const Int64 frame = column * bucket % ten.hour.frames;
                (void)file.readAt(frame * 4, buffer.data(), buffer.size() * 4);
                peaks[c].push_back(vesk::stats::minMax(buffer.data(), buffer.size()));
            }
        }
        benchmark::DoNotOptimize(peaks.data());
    }
}
BENCHMARK(BM_MiniMapFloorMinMaxOfTheSampleFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
