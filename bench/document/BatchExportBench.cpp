// The batch export of 100 marker regions covering the one-hour stereo document to FLAC, beside one
// export of the whole hour to FLAC: the per-file costs (opening, tags, flushing, the move into
// place) may add at most a fifth. Both are timed in the same iterations, alternating which runs
// first, each from a synced disk; the written files are removed after each iteration.
#include "HourDocument.h"

#include "morva/project/BatchExportJob.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

    // Wall-clock time is the goal; the process's processor time shows how much of a miss is the
    // disk (each file is synced on its own) rather than the work, and the time the exporting thread
    // spent ready but waiting for a processor shows how much is other programs' load.
    struct Cost {
        double wall = 0, processor = 0, queued = 0;
    };
    Cost batchCost, wholeCost;
    bool batchFirst = false;
    const auto processorSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const auto queuedSeconds = [] {
        unsigned long long running = 0, waiting = 0;
        if (std::FILE* stats = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(stats, "%llu %llu", &running, &waiting) != 2) waiting = 0;
            std::fclose(stats);
        }
        return double(waiting) * 1e-9;
    };
    // Each export starts with nothing left for the disk to write: otherwise whichever runs after
    // the document's creation or the other export pays for their writeback.
    const auto timed = [&](Cost& cost, auto&& work) {
        ::sync();
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = processorSeconds();
        const double queuedStart = queuedSeconds();
        work();
        cost.processor += processorSeconds() - processorStart;
        cost.queued += queuedSeconds() - queuedStart;
        cost.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
        if (batchFirst) timed(batchCost, batch);
        timed(wholeCost, whole);
        if (!batchFirst) timed(batchCost, batch);
        std::filesystem::remove_all(folder);
    }
    const double ratio = batchCost.wall / wholeCost.wall;
    const double iterations = double(state.iterations());
    state.counters["whole ms"] = wholeCost.wall * 1000.0 / iterations;
    state.counters["batch ms"] = batchCost.wall * 1000.0 / iterations;
    state.counters["batch/whole"] = ratio;
    state.counters["cpu batch/whole"] = batchCost.processor / wholeCost.processor;
    // The figures stay readable when the goal is missed.
    std::fprintf(stderr,
                 "batch %.0f ms, whole file %.0f ms: %.3f of the whole file "
                 "(processor time %.0f ms against %.0f ms: %.3f; waiting for a processor %.0f ms "
                 "against %.0f ms)\n",
                 batchCost.wall * 1000.0, wholeCost.wall * 1000.0, ratio, batchCost.processor * 1000.0,
                 wholeCost.processor * 1000.0, batchCost.processor / wholeCost.processor,
                 batchCost.queued * 1000.0, wholeCost.queued * 1000.0);
    if (ratio > kAllowedRatio)
        state.SkipWithError("the batch costs more than 1.2 times the whole-file export");
}
BENCHMARK(BM_BatchExportOf100MarkersAgainstOneWholeFileExport)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
