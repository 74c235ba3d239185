// Cut then paste one second in the middle of a stereo document (44.1 kHz) through the project, as
// the user does it: select, cut, put the cursor there, paste and wait for the paste to conclude.
// Within one document and one format both edits share the stored blocks, so the one-hour
// document should cost what the one-minute one does: the hour's line reports its time over the
// minute's, measured in the same run ("vs minute", goal at most 1.5). Each document is written
// once per run into a private temporary directory (the hour is about 1.3 GB).
#include "morva/project/MorvaProject.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using vesk::Int64;
using vesk::Range;

constexpr Int64 kRate = 44100;
constexpr Int64 kWriteBlock = 1 << 20;

struct StereoDocument {
    std::filesystem::path directory;
    std::shared_ptr<vesk::WaveDocument> document;
    vesk::WaveDocumentRevisionID revision;
    Int64 frames = 0;

    explicit StereoDocument(Int64 seconds) : frames(seconds * kRate) {
        dispatch::setMainThread();
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-edit-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        directory = pattern;
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("rix2")});
        document = std::make_shared<vesk::WaveDocument>();
        auto created = document->initNewAtPathWithFormat(
            vesk::Path(pattern).pathByAppendingPathComponent("Edit.rix2"), vesk::formats::k44Khz32BitStereo,
            vesk::formats::k44Khz32BitStereo);
        if (!created) std::abort();
        auto session = document->beginEditingSession(created.value(), "Write", true, "bench");
        if (!session) std::abort();
        // A cheap noise that changes every sample; one block written over and over.
        vesk::SampleChunk block(2, std::vector<float>(static_cast<size_t>(kWriteBlock)));
        std::uint32_t state = 22222;
        for (auto& channel : block)
            for (auto& sample : channel) {
                state = state * 1664525u + 1013904223u;
                sample = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
            }
        for (Int64 at = 0; at < frames; at += kWriteBlock) {
            if (frames - at < kWriteBlock)
                for (auto& channel : block)
                    channel.resize(static_cast<size_t>(frames - at));
            if (!document->writeSamples(session.value(), at, block)) std::abort();
        }
        if (!document->finishEditingSession(session.value(), "")) std::abort();
        if (!document->flushBuffersToDisk()) std::abort();
        revision = session.value();
        while (dispatch::drainMainQueue() > 0) {
        }
    }
    ~StereoDocument() {
        document.reset();
        std::filesystem::remove_all(directory);
    }
};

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
