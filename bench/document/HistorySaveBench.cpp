// Saving a document after one edit, and reopening it read-only, when its history holds 10, 300 or
// 1000 revisions. Every revision is a short delete somewhere in a minute of stereo audio, so the
// n-th revision's block list holds about n blocks and the channel index files grow with the square
// of the history. Beside them, the floor: writing (and reading back) the same number of bytes as
// plain files, which is what any save or open of these files has to pay.
#include "platform/foundation/File.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"
#include "vesk/storage/AudioClip.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vesk;

constexpr Int64 kFrames = 44100LL * 60;

struct Bundle {
    std::filesystem::path directory;
    Path path;
    std::shared_ptr<WaveDocument> document;
    WaveDocumentRevisionID revision{0};
    Int64 edits = 0;

    explicit Bundle(Int64 revisions) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-history-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        directory = pattern;
        cfg::setWaveDocumentFileExtensions({Path("mrv")}); // what the application names its bundles
        path = Path(pattern).pathByAppendingPathComponent("History.mrv");
        document = std::make_shared<WaveDocument>();
        auto created =
            document->initNewAtPathWithFormat(path, formats::k44Khz32BitStereo, AudioFormat{44100, 2, 2});
        if (!created) std::abort();
        revision = created.value();
        auto session = document->beginEditingSession(revision, "Write", true, "bench");
        if (!session) std::abort();
        const SampleChunk audio(2, std::vector<float>(static_cast<size_t>(kFrames), 0.25f));
        if (!document->writeSamples(session.value(), 0, audio)) std::abort();
        revision = finished(session.value());
        while (edits + 2 < revisions)
            editOnce();
        if (!document->save(revision)) std::abort();
    }
    ~Bundle() {
        document.reset();
        std::filesystem::remove_all(directory);
    }

    WaveDocumentRevisionID finished(WaveDocumentRevisionID session) {
        auto done = document->finishEditingSession(session, "");
        if (!done) std::abort();
        return done.value();
    }

    // Deletes ten frames at a position that walks through the audio, cutting one more block.
    void editOnce() {
        auto session = document->beginEditingSession(revision, "Delete", true, "bench");
        if (!session) std::abort();
        const Int64 at = (edits * 7919 * 97) % (kFrames / 2) + 1;
        if (!document->deleteSamples(session.value(), {Range(at, 10)})) std::abort();
        revision = finished(session.value());
        ++edits;
    }

    // The bundle's property lists (the channel index files among them) and their sizes.
    std::vector<std::pair<std::string, std::uintmax_t>> plistFiles() const {
        std::vector<std::pair<std::string, std::uintmax_t>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path.string()))
            if (entry.is_regular_file() && entry.path().extension() == ".plist")
                files.emplace_back(entry.path().string(), entry.file_size());
        return files;
    }
};

void setBytes(benchmark::State& state, const Bundle& bundle) {
    std::uintmax_t bytes = 0;
    for (const auto& [name, size] : bundle.plistFiles())
        bytes += size;
    state.counters["plist MB"] = static_cast<double>(bytes) / 1e6;
}

void withHistoriesOf10To1000(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10)->Arg(300)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_SaveAfterOneEdit(benchmark::State& state) {
    Bundle bundle(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        bundle.editOnce();
        state.ResumeTiming();
        if (!bundle.document->save(bundle.revision)) state.SkipWithError("save failed");
    }
    setBytes(state, bundle);
}
BENCHMARK(BM_SaveAfterOneEdit)->Apply(withHistoriesOf10To1000);

void BM_ReopenReadOnly(benchmark::State& state) {
    Bundle bundle(state.range(0));
    for (auto _ : state) {
        auto reopened = std::make_shared<WaveDocument>();
        auto opened = reopened->initWithDataAtPath(bundle.path, false, WaveDocument::BundleAccess::ReadOnly);
        if (!opened) state.SkipWithError("reopen failed");
        benchmark::DoNotOptimize(opened);
    }
    setBytes(state, bundle);
}
BENCHMARK(BM_ReopenReadOnly)->Apply(withHistoriesOf10To1000);

// The floor: the bundle's property-list bytes written as plain files (atomically, as saves do,
// in mebibyte pieces from one buffer) and read back the same way.
constexpr size_t kPiece = size_t{1} << 20;

void BM_FloorWriteSameBytes(benchmark::State& state) {
    Bundle bundle(state.range(0));
    const auto files = bundle.plistFiles();
    for (auto _ : state) {
        const std::string piece(kPiece, 'x');
        for (const auto& [name, size] : files) {
            foundation::Replacement replacement;
            if (!replacement.begin(name + ".floor", foundation::Links::Refuse))
                state.SkipWithError("open failed");
            for (std::uintmax_t done = 0; done < size; done += kPiece)
                (void)replacement.file().write(piece.data(), std::min<std::uintmax_t>(kPiece, size - done));
            if (!replacement.commit()) state.SkipWithError("write failed");
        }
    }
    setBytes(state, bundle);
}
BENCHMARK(BM_FloorWriteSameBytes)->Apply(withHistoriesOf10To1000);

void BM_FloorReadSameBytes(benchmark::State& state) {
    Bundle bundle(state.range(0));
    const auto files = bundle.plistFiles();
    for (auto _ : state) {
        std::vector<char> piece(kPiece);
        for (const auto& [name, size] : files) {
            foundation::File file;
            if (!file.open(name, foundation::File::Mode::Read)) state.SkipWithError("open failed");
            for (std::uintmax_t done = 0; done < size; done += kPiece)
                benchmark::DoNotOptimize(file.readAt(static_cast<int64_t>(done), piece.data(), kPiece));
        }
    }
    setBytes(state, bundle);
}
BENCHMARK(BM_FloorReadSameBytes)->Apply(withHistoriesOf10To1000);

} // namespace
