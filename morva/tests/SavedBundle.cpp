/*
 * Writes a stereo document bundle straight through the engine's document classes, in one editing
 * session whose handle the sample write, the finish and the save all take, and reads a bundle's
 * length back.
 */
#include "morva/tests/SavedBundle.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"

#include <gtest/gtest.h>

#include <memory>

namespace programtest {

void configureEngineForBundles() {
    dispatch::setMainThread();
    vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
    vesk::registerDocumentFileBackends();
}

// The samples are interleaved, so an even count gives both channels the same length. A failed
// ASSERT ends only this function, and the caller runs on unless it checks for a fatal failure.
void writeSavedBundle(const std::string& path, int rate, const std::vector<int16_t>& samples) {
    auto document = std::make_shared<vesk::WaveDocument>();
    const float rateHz = float(rate);
    ASSERT_TRUE(document->initNewAtPathWithFormat(vesk::Path(path), {rateHz, 2, 4}, {rateHz, 2, 2}));
    const auto session = document->beginEditingSession(0, "Noise", true, "test");
    ASSERT_TRUE(session);
    vesk::SampleChunk chunk(2);
    // Even indexes fill channel 0 and odd ones channel 1, scaled into [-1, 1): -32768 becomes -1.0
    // and 16384 becomes 0.5.
    for (size_t i = 0; i < samples.size(); ++i)
        chunk[i % 2].push_back(float(samples[i]) / 32768.0f);
    ASSERT_TRUE(document->writeSamples(session.value(), 0, chunk));
    ASSERT_TRUE(document->finishEditingSession(session.value(), ""));
    ASSERT_TRUE(document->save(session.value()));
}

// Empty when the bundle does not open, which keeps that failure apart from a length of zero.
std::optional<int64_t> savedLength(const std::string& bundle) {
    vesk::WaveDocument document;
    auto opened =
        document.initWithDataAtPath(vesk::Path(bundle), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    if (!opened) return std::nullopt;
    return document.lengthInFrames(opened.value());
}

} // namespace programtest
