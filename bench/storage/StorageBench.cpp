// Edits copy block lists, never samples, so their cost must not depend on the clip's length;
// reads must come close to reading the sample files directly.
#include "platform/foundation/File.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using vesk::AudioClip;
using vesk::Int64;

namespace {

constexpr Int64 kRate = 44100;
constexpr Int64 kOneMinute = 60 * kRate;
constexpr Int64 kOneHour = 3600 * kRate;

// A saved stereo clip of the given length, made once per length and removed at exit.
struct ClipFixture {
    // Writes whole seconds only, so the length must be a multiple of kRate, as one minute and one
    // hour are.
    explicit ClipFixture(Int64 frames)
        : directory(vesk::utils::fs::tempFilePathWithFileExtension("benchclip")) {
        clip = std::make_shared<AudioClip>();
        if (!clip->createAtPath(directory, vesk::formats::k44Khz32BitStereo)) std::abort();
        vesk::SampleChunk second(2, std::vector<float>(kRate));
        for (Int64 done = 0; done < frames; done += kRate) {
            // A ramp that repeats every 1000 frames, the second channel 0.5 lower. Counting from
            // done keeps it unbroken across writes: the second write starts at 44100 % 1000 = 100,
            // which is 0.1.
            for (int c = 0; c < 2; ++c)
                for (Int64 i = 0; i < kRate; ++i)
                    second[c][i] = static_cast<float>((done + i) % 1000) / 1000.0f - 0.5f * c;
            // A failed write counts as 0 frames, so errors and short writes both abort.
            if (clip->writeSamples(0, done, second).value_or(0) != kRate) std::abort();
        }
        if (!clip->save()) std::abort();
    }
    ~ClipFixture() {
        // The fixture gives up its clip before the clip's files are deleted.
        clip.reset();
        vesk::utils::fs::deleteItemAtPath(directory);
    }
    vesk::Path directory;
    std::shared_ptr<AudioClip> clip;
};

// The map is never erased from and holds pointers, so a returned reference stays valid until exit.
// Benchmarks of one length share the clip, so they must leave revision 0 as they found it.
ClipFixture& fixture(Int64 frames) {
    static std::map<Int64, std::unique_ptr<ClipFixture>> fixtures;
    auto& slot = fixtures[frames];
    if (!slot) slot = std::make_unique<ClipFixture>(frames);
    return *slot;
}

// Each iteration is one editing session: a new revision, the edit, then the revision discarded.
template <typename Edit> void runEdit(benchmark::State& state, Edit edit) {
    auto& clip = *fixture(state.range(0)).clip;
    const Int64 middle = clip.lengthInFrames(0) / 2;
    for (auto _ : state) {
        // Every iteration branches from revision 0, so edits don't pile up and the middle stays
        // the same point.
        const auto revision = clip.allocateNewRevision(0);
        benchmark::DoNotOptimize(edit(clip, revision, middle));
        clip.discardRevision(revision);
    }
    state.counters["clip_minutes"] = static_cast<double>(state.range(0)) / kOneMinute;
}

void BM_DeleteOneSecondInTheMiddle(benchmark::State& state) {
    runEdit(state, [](AudioClip& clip, vesk::AudioClipRevisionID id, Int64 middle) {
        return clip.deleteSamples(id, middle, kRate);
    });
}

void BM_InsertTenthOfASecondInTheMiddle(benchmark::State& state) {
    const vesk::SampleChunk samples(2, std::vector<float>(kRate / 10, 0.25f));
    runEdit(state, [&](AudioClip& clip, vesk::AudioClipRevisionID id, Int64 middle) {
        return clip.insertSamples(id, middle, samples);
    });
}

void BM_DuplicateTenSecondsIntoTheMiddle(benchmark::State& state) {
    runEdit(state, [](AudioClip& clip, vesk::AudioClipRevisionID id, Int64 middle) {
        // The source starts a quarter of the way in. In the one-minute clip that is 15 s to 25 s,
        // clear of the insertion point at 30 s.
        return clip.duplicateDataAndInsert(0, middle / 2, 10 * kRate, id, middle);
    });
}

// About 1.5 s per channel, the same request size for both read benchmarks so that their
// throughputs compare.
constexpr Int64 kReadFrames = 65536;

void BM_ReadWholeClipThroughTheClip(benchmark::State& state) {
    auto& clip = *fixture(state.range(0)).clip;
    const Int64 length = clip.lengthInFrames(0);
    vesk::SampleChunk chunk;
    for (auto _ : state)
        for (Int64 offset = 0; offset < length; offset += kReadFrames)
            benchmark::DoNotOptimize(clip.readSamples(0, offset, kReadFrames, chunk));
    // Two channels of four-byte floats. It counts the clip's length, not the frames asked for, as
    // the last request runs past the end: an hour takes 2423 requests, with 31,808 frames left for
    // the last.
    state.SetBytesProcessed(state.iterations() * length * 2 * 4);
}

// The floor for the read through the clip: the same samples, fetched by byte offset with no block
// list between. The files are opened before the loop, so opening isn't timed.
void BM_ReadWholeClipFilesDirectly(benchmark::State& state) {
    const auto& fix = fixture(state.range(0));
    // Revision 0's length bounds the reads, which leaves out what the insert benchmark appended.
    const Int64 length = fix.clip->lengthInFrames(0);
    std::array<foundation::File, 2> files;
    for (int c = 0; c < 2; ++c) {
        const auto path = fix.directory.pathByAppendingPathComponent("channels/" + std::to_string(c))
                              .pathByAppendingPathComponent(vesk::kSamplesFilename);
        if (!files[c].open(path.string(), foundation::File::Mode::Read)) std::abort();
    }
    std::vector<float> buffer(kReadFrames);
    for (auto _ : state)
        for (Int64 offset = 0; offset < length; offset += kReadFrames)
            for (auto& file : files)
                benchmark::DoNotOptimize(file.readAt(offset * 4, buffer.data(), buffer.size() * 4));
    state.SetBytesProcessed(state.iterations() * length * 2 * 4);
}

} // namespace

BENCHMARK(BM_DeleteOneSecondInTheMiddle)->Arg(kOneMinute)->Arg(kOneHour);
// Every insert appends to the sample files: a fixed count keeps the files small.
BENCHMARK(BM_InsertTenthOfASecondInTheMiddle)->Arg(kOneMinute)->Arg(kOneHour)->Iterations(2000);
BENCHMARK(BM_DuplicateTenSecondsIntoTheMiddle)->Arg(kOneMinute)->Arg(kOneHour);
// One pass over the hour reads about 1.27 GB, hence the few iterations.
BENCHMARK(BM_ReadWholeClipThroughTheClip)->Arg(kOneHour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWholeClipFilesDirectly)->Arg(kOneHour)->Unit(benchmark::kMillisecond)->Iterations(3);
