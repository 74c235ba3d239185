// Cut then paste one second in the middle of a stereo document (44.1 kHz) through the project, as
// the user does it: select, cut, put the cursor there, paste and wait for the paste to conclude.
// Within one document and one format both edits share the stored blocks, so the one-hour
// document should cost what the one-minute one does: the hour's line reports its time over the
// minute's, measured in the same run ("vs minute", goal at most 1.5). Each document is written
// once per run into a private temporary directory (the hour is about 1.3 GB).
#include "StereoDocument.h"
#include "morva/project/MorvaProject.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using vesk::Int64;
using vesk::Range;

using bench::kRate;
using bench::StereoDocument;

StereoDocument& minute() {
    static StereoDocument document(60);
    return document;
}

StereoDocument& hour() {
    static StereoDocument document(3600);
    return document;
}

// A fresh project per run, as a new window would bind it.
void cutAndPasteOneSecondInTheMiddle(StereoDocument& stereo) {
    auto project = std::make_shared<MorvaProject>();
    project->init(stereo.document);
    project->setActiveRevisionID(stereo.revision);
    const Int64 middle = stereo.frames / 2;
    project->selectRange(Range(middle, kRate));
    project->cut();
    project->moveCursorToPosition(middle);
    project->paste();
    if (!dispatch::pumpMainQueueUntil([&] { return !project->isRunningLongCommand(); })) std::abort();
    while (dispatch::drainMainQueue() > 0) {
    }
    if (stereo.document->lengthInFrames(project->activeRevisionID()) != stereo.frames) std::abort();
    stereo.revision = project->activeRevisionID();
    project->deinit();
}

double g_minuteSeconds = 0;

double run(benchmark::State& state, StereoDocument& stereo) {
    // Both documents are written before either is timed, so the page cache's write-back of the
    // hour weighs on both alike.
    minute();
    hour();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cutAndPasteOneSecondInTheMiddle(stereo);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        total += took.count();
        state.SetIterationTime(took.count());
    }
    return total / static_cast<double>(state.iterations());
}

void BM_CutAndPasteOneSecondOfAMinute(benchmark::State& state) {
    g_minuteSeconds = run(state, minute());
}
// The same number of runs each: every run adds two revisions to the document's history.
constexpr int kRuns = 500;
BENCHMARK(BM_CutAndPasteOneSecondOfAMinute)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kRuns);

void BM_CutAndPasteOneSecondOfAnHour(benchmark::State& state) {
    const double seconds = run(state, hour());
    if (g_minuteSeconds > 0) state.counters["vs minute"] = seconds / g_minuteSeconds;
}
BENCHMARK(BM_CutAndPasteOneSecondOfAnHour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

} // namespace
