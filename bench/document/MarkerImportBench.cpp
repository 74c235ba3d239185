// Importing a bundle that holds 100,000 markers into a document that holds 100,000 more, beside
// the floor: opening the same bundle read-only and taking its markers, which any import of it has
// to pay. The goal: the import takes at most 1.2 times the floor.
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vesk;

constexpr Int64 kMarkers = 100000;
constexpr Int64 kFrames = 44100;
const AudioFormat kMono{44100, 1, 4};

// A saved mono bundle of one second with kMarkers markers, in a private folder.
struct MarkedBundle {
    std::filesystem::path directory;

    MarkedBundle() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-marker-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        directory = pattern;
        cfg::setWaveDocumentFileExtensions({Path("mrv")}); // what the application names its bundles
        registerDocumentFileBackends();                    // as the application does at start-up
        auto document = marked("Source.mrv");
        if (!document.first->save(document.second)) std::abort();
    }
    ~MarkedBundle() { std::filesystem::remove_all(directory); }

    Path path(const std::string& name) const { return Path((directory / name).string()); }

    // A new document with an open session of one second of audio and kMarkers markers.
    std::pair<std::shared_ptr<WaveDocument>, WaveDocumentRevisionID> marked(const std::string& name) const {
        std::filesystem::remove_all(path(name).string());
        auto document = std::make_shared<WaveDocument>();
        auto created = document->initNewAtPathWithFormat(path(name), kMono, kMono);
        if (!created) std::abort();
        auto session = document->beginEditingSession(created.value(), "Write", true, "bench");
        if (!session) std::abort();
        if (!document->writeSamples(session.value(), 0, SampleChunk(1, std::vector<float>(kFrames, 0.25f))))
            std::abort();
        std::vector<Marker> markers;
        for (Int64 i = 0; i < kMarkers; ++i)
            markers.push_back(Marker{i + 1, i % kFrames, 0, "marker " + std::to_string(i)});
        if (!document->addMarkers(session.value(), markers)) std::abort();
        auto finished = document->finishEditingSession(session.value(), "");
        if (!finished) std::abort();
        auto next = document->beginEditingSession(finished.value(), "Import", true, "bench");
        if (!next) std::abort();
        return {document, next.value()};
    }
};

void BM_LoadBundleMarkers(benchmark::State& state) {
    const MarkedBundle bundle;
    for (auto _ : state) {
        auto document = std::make_shared<WaveDocument>();
        auto opened = document->initWithDataAtPath(bundle.path("Source.mrv"), true,
                                                   WaveDocument::BundleAccess::ReadOnly);
        if (!opened || document->markers(opened.value()).size() != kMarkers) {
            state.SkipWithError("load failed");
            break;
        }
    }
}
BENCHMARK(BM_LoadBundleMarkers)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportBundleWithMarkers(benchmark::State& state) {
    const MarkedBundle bundle;
    for (auto _ : state) {
        state.PauseTiming();
        auto [document, session] = bundle.marked("Target.mrv");
        state.ResumeTiming();
        const auto imported = document->importFileAtOffset(session, bundle.path("Source.mrv"), kFrames, {});
        if (!imported || document->markers(session).size() != 2 * kMarkers) {
            state.SkipWithError(imported ? "markers went missing" : imported.error().description.c_str());
            break;
        }
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportBundleWithMarkers)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
