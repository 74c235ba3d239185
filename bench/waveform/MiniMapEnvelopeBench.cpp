// The overview envelope at 1600 columns of a stereo hour, of ten hours, and of an hour imported from
// a WAVE file as an opened file is, rendered as the overview controller renders it
// (WaveDocument::renderMiniMap over the whole document), beside its floor in the same run: a minimum and
// maximum pass (AVX2 where the processor has it) over the same sample files, one large pread per column into
// a reused buffer. The files are read from the page cache. Each iteration times the envelope, then the floor;
// "vs_floor" is the median of the first over the median of the second. Target: within 1.3x the floor.
#include "TenHourDocument.h"
#include "bench/Median.h"
#include "bench/document/SampleFileScan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using vesk::Int64;
using Clock = std::chrono::steady_clock;
using bench::median;

constexpr Int64 kColumns = 1600;

template <typename Work> double secondsOf(Work&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The engine's hour exported to a float WAVE file and imported into a document of its own, as the
// editor opens a sound file: its blocks are the import's, not the writes of the engine's hour.
struct ImportedHour {
    std::filesystem::path directory;
    std::shared_ptr<vesk::WaveDocument> document;
    vesk::WaveDocumentRevisionID revision;
    std::vector<std::string> sampleFiles;

    ImportedHour() {
        auto& source = bench::tenHours().hour;
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-import-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        directory = pattern;
        const vesk::Path wave((directory / "hour.wav").string());
        vesk::AudioFileWriterFlags flags;
        flags.floatSamples = true;
        if (!source.document->exportToPath(source.revision, wave, vesk::AudioFileTypeWAV,
                                           vesk::formats::k44Khz32BitStereo, flags))
            std::abort();
        document = std::make_shared<vesk::WaveDocument>();
        auto created = document->initNewAtPathWithFormat(vesk::Path((directory / "Imported.rix2").string()),
                                                         vesk::formats::k44Khz32BitStereo,
                                                         vesk::formats::k44Khz32BitStereo);
        if (!created) std::abort();
        auto session = document->beginEditingSession(created.value(), "Import", true, "bench");
        if (!session || !document->importFileAtOffset(session.value(), wave, 0, {}) ||
            !document->finishEditingSession(session.value(), "") || !document->flushBuffersToDisk())
            std::abort();
        revision = session.value();
        if (document->lengthInFrames(revision) != source.frames) std::abort();
        std::filesystem::remove(wave.string());
        sampleFiles = bench::sampleFilesOf(directory, source.frames);
        if (sampleFiles.size() != 2) std::abort();
    }
    ~ImportedHour() {
        document.reset();
        std::filesystem::remove_all(directory);
    }
};

ImportedHour& importedHour() {
    static ImportedHour hour;
    return hour;
}

// The envelope of the first `hours` hours of the revision against the floor over the same frames of
// the sample files, which hold an hour.
void envelopeAgainstFloor(benchmark::State& state, vesk::WaveDocument& document,
                          vesk::WaveDocumentRevisionID revision, Int64 hours,
                          const std::vector<std::string>& sampleFiles) {
    const Int64 hourFrames = bench::tenHours().hour.frames;
    std::vector<std::vector<float>> envelope;
    std::vector<float> buffer;
    std::vector<std::vector<vesk::Peak>> peaks;
    std::vector<double> rendered, floor;
    for (auto _ : state) {
        for (auto& channel : envelope)
            channel.clear();
        const double envelopeSeconds = secondsOf([&] {
            if (!document.renderMiniMap(revision, vesk::Range(0, hours * hourFrames), kColumns, envelope))
                state.SkipWithError("no envelope");
        });
        if (envelope.size() != 2 || envelope[0].empty()) state.SkipWithError("no envelope");
        benchmark::DoNotOptimize(envelope.data());
        // Whole columns within each hour, so each is one read of the hour's file.
        const double floorSeconds = secondsOf([&] {
            peaks.clear();
            for (Int64 hour = 0; hour < hours; ++hour)
                if (!bench::scanSampleFiles(sampleFiles, hourFrames, kColumns / hours, buffer, peaks))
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
    auto& ten = bench::tenHours();
    envelopeAgainstFloor(state, *ten.hour.document, ten.hour.revision, 1, ten.sampleFiles);
}
BENCHMARK(BM_MiniMapEnvelopeOfAnHour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_MiniMapEnvelopeOfTenHours(benchmark::State& state) {
    auto& ten = bench::tenHours();
    envelopeAgainstFloor(state, *ten.hour.document, ten.revision, 10, ten.sampleFiles);
}
BENCHMARK(BM_MiniMapEnvelopeOfTenHours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_MiniMapEnvelopeOfAnImportedHour(benchmark::State& state) {
    auto& imported = importedHour();
    envelopeAgainstFloor(state, *imported.document, imported.revision, 1, imported.sampleFiles);
}
BENCHMARK(BM_MiniMapEnvelopeOfAnImportedHour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace
