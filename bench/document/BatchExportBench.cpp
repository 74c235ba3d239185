// The batch export of 100 marker regions covering the one-hour stereo document to FLAC, beside one
// export of the whole hour to FLAC: the per-file costs (opening, tags, flushing, the move into
// place) may add at most a fifth. Both are timed in the same iterations, alternating which runs
// first, each from a synced disk; the written files are removed after each iteration.
#include "HourDocument.h"

#include "morva/panels/BatchExportJob.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

using namespace vesk;

constexpr int kMarkers = 100;
constexpr double kAllowedRatio = 1.2;
const AudioFormat kFlacFormat{44100, 2, 3};

std::filesystem::path freshFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-batch-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void BM_BatchExportOf100MarkersAgainstOneWholeFileExport(benchmark::State& state) {
    auto& hour = bench::hour();
    std::vector<Marker> markers;
    for (int i = 0; i < kMarkers; ++i)
        markers.push_back({i + 1, bench::kHourFrames / kMarkers * i, 0, "Marker " + std::to_string(i + 1)});
    AudioFileWriterFlags flags;
    flags.writeMetadata = true;
    flags.metadata.artist = "Bench";

    double batchSeconds = 0, wholeSeconds = 0;
    bool batchFirst = false;
    // Each export starts with nothing left for the disk to write: otherwise whichever runs after
    // the document's creation or the other export pays for their writeback.
    const auto timed = [](auto&& work) {
        ::sync();
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const std::filesystem::path folder = freshFolder();
        const auto batch = [&] {
            const BatchExportRequest request{Path(folder.string()), AudioFileTypeFLAC, kFlacFormat, flags,
                                             true};
            if (exportMarkerRegions(*hour.document, hour.revision, markers, request) != 0)
                state.SkipWithError("a marker's file failed");
        };
        const auto whole = [&] {
            if (!hour.document->exportToPath(hour.revision, Path((folder / "whole.flac").string()),
                                             AudioFileTypeFLAC, kFlacFormat, flags))
                state.SkipWithError("the whole-file export failed");
        };
        batchFirst = !batchFirst;
        if (batchFirst) batchSeconds += timed(batch);
        wholeSeconds += timed(whole);
        if (!batchFirst) batchSeconds += timed(batch);
        std::filesystem::remove_all(folder);
    }
    const double ratio = batchSeconds / wholeSeconds;
    state.counters["whole ms"] = wholeSeconds * 1000.0 / double(state.iterations());
    state.counters["batch ms"] = batchSeconds * 1000.0 / double(state.iterations());
    state.counters["batch/whole"] = ratio;
    // The figures stay readable when the goal is missed.
    std::fprintf(stderr, "batch %.0f ms, whole file %.0f ms: %.3f of the whole file\n", batchSeconds * 1000.0,
                 wholeSeconds * 1000.0, ratio);
    if (ratio > kAllowedRatio)
        state.SkipWithError("the batch costs more than 1.2 times the whole-file export");
}
BENCHMARK(BM_BatchExportOf100MarkersAgainstOneWholeFileExport)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
