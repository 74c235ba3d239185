/*
 * Builds the benchmarks' shared audio: a clip in a fresh temporary folder is adopted by a
 * document, a session begun on revision 0 receives the noise block by block, and the session is
 * finished before the clip is flushed. The in-memory samples are the source of those writes, so
 * both copies hold the same signal.
 */
#include "HourDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

using namespace vesk;

namespace {

constexpr Int64 kFrames = kHourFrames;
constexpr Int64 kWriteBlock = 1 << 20;

} // namespace

HourDocument::HourDocument() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-hour-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern names the real folder from here on.
    if (!mkdtemp(pattern.data())) std::abort();
    directory = pattern;
    clip = std::make_shared<AudioClip>();
    if (!clip->createAtPath(Path(pattern).pathByAppendingPathComponent("clip"), formats::k44Khz32BitStereo))
        std::abort();
    WaveDocumentRevision first;
    first.UID = 0;
    first.readonly = true;
    first.state.playbackFormat = formats::k44Khz32BitStereo;
    document = std::make_shared<WaveDocument>();
    document->adoptClipAndHistory(clip, {first}, 0);
    auto session = document->beginEditingSession(0, "Write", true, "bench");
    revision = session.value();

    // A cheap noise that changes every sample, so no bucket is trivially flat.
    samples.assign(2, std::vector<float>(static_cast<size_t>(kFrames)));
    // The fixed seed makes every run's noise identical; state carries on from the first channel
    // into the second, so the two differ.
    std::uint32_t state = 22222;
    for (auto& channel : samples)
        for (auto& sample : channel) {
            state = state * 1664525u + 1013904223u;
            sample = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
        }
    SampleChunk block(2);
    // 158,760,000 frames take 152 writes, the last of 425,024 frames.
    for (Int64 at = 0; at < kFrames; at += kWriteBlock) {
        const Int64 n = std::min(kWriteBlock, kFrames - at);
        for (size_t c = 0; c < 2; ++c)
            block[c].assign(samples[c].begin() + at, samples[c].begin() + at + n);
        if (!document->writeSamples(revision, at, block)) std::abort();
    }
    if (!document->finishEditingSession(revision, "")) std::abort();
    clip->flushBuffersToDisk();
}

HourDocument::~HourDocument() {
    // Both references go before the folder that holds the clip's files.
    document.reset();
    clip.reset();
    std::filesystem::remove_all(directory);
}

HourDocument& hour() {
    static HourDocument document;
    return document;
}

} // namespace bench
