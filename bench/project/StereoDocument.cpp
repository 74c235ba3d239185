/*
 * Builds a noise document on disk for the benchmarks: a new directory and bundle, then the full
 * length written in one editing session, finished and flushed. That session's identifier becomes
 * the revision the benchmarks start from. Every step that reports failure aborts the process, so
 * no benchmark runs on a half-written document.
 */
#include "StereoDocument.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/foundation/Config.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

using vesk::Int64;

namespace {

constexpr Int64 kWriteBlock = 1 << 20;

} // namespace

StereoDocument::StereoDocument(Int64 seconds, const char* extension) : frames(seconds * kRate) {
    dispatch::setMainThread();
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-project-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the string holds the real path.
    if (!mkdtemp(pattern.data())) std::abort();
    directory = pattern;
    vesk::cfg::setWaveDocumentFileExtensions({vesk::Path(extension)});
    document = std::make_shared<vesk::WaveDocument>();
    const std::string bundle = std::string("Edit.") + extension;
    auto created =
        document->initNewAtPathWithFormat(vesk::Path(pattern).pathByAppendingPathComponent(bundle),
                                          vesk::formats::k44Khz32BitStereo, vesk::formats::k44Khz32BitStereo);
    if (!created) std::abort();
    auto session = document->beginEditingSession(created.value(), "Write", true, "bench");
    if (!session) std::abort();
    // A cheap noise that changes every sample; one block written over and over.
    vesk::SampleChunk block(2, std::vector<float>(static_cast<size_t>(kWriteBlock)));
    std::uint32_t state = 22222;
    for (auto& channel : block)
        for (auto& sample : channel) {
            // Unsigned arithmetic wraps at 32 bits; read as signed and divided by 2^31, the state
            // gives samples from -1 to 1.
            state = state * 1664525u + 1013904223u;
            sample = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
        }
    // The last pass shrinks the block to what remains: 60 s is 2,646,000 frames, so the third
    // write has 548,848.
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

StereoDocument::~StereoDocument() {
    document.reset();
    if (!keepFiles) std::filesystem::remove_all(directory);
}

} // namespace bench
