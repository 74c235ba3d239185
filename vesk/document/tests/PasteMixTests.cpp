// Paste-mix: the clipboard audio summed onto the previous revision's audio, at unit gain.
#include "AudioDocumentFixture.h"

#include <cmath>

namespace vesk::test {
namespace {

using Strings = std::vector<std::string>;
const AudioFormat kStereo = formats::k44Khz32BitStereo;

// Holds the source document next to the copy info taken from it. A temporary Mixed lives to the
// end of the full expression, so `clipboard(...).info` handed straight to pasteMix still has its
// document during the call.
struct Mixed {
    OtherDocument clipboard;
    WaveDocumentCopyInfo info;
};

class PasteMixTest : public AudioDocumentTest {
protected:
    // A clipboard of `frames` frames of `value` in another stereo document.
    Mixed clipboard(Int64 frames, float value, Int64 copyLength = -1) {
        Mixed mixed;
        // The running m_count gives each clipboard document of a test its own name.
        mixed.clipboard = makeDocument("clipboard" + std::to_string(m_count++), kStereo);
        const auto revision = finishedRevision(*mixed.clipboard.document, *mixed.clipboard.clip, 0,
                                               constant(2, frames, value), kStereo);
        // The default copyLength of -1 copies what was written. 0 is a real, empty copy, and a
        // length above `frames` reaches past the end of the source, which FailuresAndEmptyCopies
        // uses.
        mixed.info =
            mixed.clipboard.document->copy(revision, Range(0, copyLength < 0 ? frames : copyLength)).value();
        return mixed;
    }
    int m_count = 0;
};

// The revision's channel 0 as runs of equal values: {value, frames}.
std::vector<std::pair<float, Int64>> runs(const SampleChunk& audio) {
    std::vector<std::pair<float, Int64>> out;
    for (float sample : audio[0]) {
        // The empty check must come first, since back() needs an element. A new run starts at 0
        // frames and the increment below counts its first sample: 0.8, 0.8, 0.7 gives {0.8, 2},
        // {0.7, 1}. Samples are compared exactly, so expected sums must be formed with the same
        // float addition.
        if (out.empty() || out.back().first != sample) out.push_back({sample, 0});
        ++out.back().second;
    }
    return out;
}

TEST_F(PasteMixTest, SumsWithoutClippingAndGrowsPastTheEnd) {
    const auto stem = finishedRevision(constant(2, 1000, 0.8f));
    const auto mix = clipboard(600, 0.7f);
    struct Case {
        Int64 offset;
        std::vector<std::pair<float, Int64>> runs;
    };
    // With 600 frames at offset 700 of 1000, 300 overlap and 300 extend the session to 1300. The
    // sum of 1.5 lies above full scale and has to survive unclipped.
    const std::vector<Case> cases{
        {700, {{0.8f, 700}, {0.8f + 0.7f, 300}, {0.7f, 300}}}, // inside, then past the old end
        {1000, {{0.8f, 1000}, {0.7f, 600}}},                   // at the end: appended unchanged
        {0, {{0.8f + 0.7f, 600}, {0.8f, 400}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // A new session per case on the same stem, discarded at the end, keeps one case's mix out
        // of the next.
        const auto target = session(stem);
        auto mixed = m_document->pasteMix(target, mix.info, c.offset, 1.0f, 1.0f);
        ASSERT_TRUE(mixed);
        EXPECT_EQ(mixed.value(), Range(c.offset, 600));
        const auto audio = allSamples(*m_document, target);
        EXPECT_EQ(runs(audio), c.runs);
        EXPECT_EQ(audio[0], audio[1]);
        // The progress values are chunk starts over the pasted length, with chunks of 512 frames:
        // 0 / 600 and 512 / 600 = 0.85.
        EXPECT_EQ(pumpedEvents(), (Strings{"beginPaste", "pasteProgress(0.00)", "pasteProgress(0.85)",
                                           "finishPaste(" + std::to_string(target.value) + ")"}));
        ASSERT_TRUE(m_document->discardEditingSession(target));
    }
}

TEST_F(PasteMixTest, TheBaseComesFromThePreviousRevision) {
    const auto stem = finishedRevision(constant(2, 1000, 0.25f));
    const auto target = session(stem);
    // Frames 100..299 become -0.5 in this session only. A base taken from the session would give
    // -0.5 + 0.5 = 0 at 150..249 instead of 0.75.
    ASSERT_TRUE(m_document->writeSamples(target, 100, constant(2, 200, -0.5f)));
    auto mixed = m_document->pasteMix(target, clipboard(100, 0.5f).info, 150, 1.0f, 1.0f);
    ASSERT_TRUE(mixed);
    // 100..149 keep this session's write; 150..249 are the stem's audio plus the clipboard's.
    EXPECT_EQ(runs(allSamples(*m_document, target)),
              (std::vector<std::pair<float, Int64>>{
                  {0.25f, 100}, {-0.5f, 50}, {0.75f, 100}, {-0.5f, 50}, {0.25f, 700}}));
}

TEST_F(PasteMixTest, AClipboardOfAnotherRateAndChannelCountIsConvertedToTheExactLength) {
    auto source = makeDocument("mono48", AudioFormat{48000.0f, 1, 4});
    const Int64 frames = 24000;
    const auto copied = finishedRevision(*source.document, *source.clip, 0, sine(1, frames, 1000, 48000),
                                         AudioFormat{48000.0f, 1, 4});
    const auto stem = finishedRevision(constant(2, 100, 0.0f));
    const auto target = session(stem);
    auto mixed =
        m_document->pasteMix(target, source.document->copy(copied, Range(0, frames)).value(), 0, 1, 1);
    ASSERT_TRUE(mixed);
    // 24000 frames at 48000 Hz last half a second, which is 22050 frames at 44100 Hz. The silent
    // stem of 100 frames adds nothing, so the result can be compared with a plain sine.
    EXPECT_EQ(mixed.value(), Range(0, 22050));
    EXPECT_EQ(m_document->lengthInFrames(target), 22050);
    const auto audio = allSamples(*m_document, target);
    const auto ideal = sine(1, 22050, 1000, 44100)[0];
    double worst = 0;
    // The outer 200 frames at each end are left out of the error bound. Channel 1 is compared, so
    // the mono source must have reached the second channel too.
    for (size_t i = 200; i < 21850; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(audio[1][i]) - ideal[i]));
    EXPECT_LT(worst, 2e-3);
}

TEST_F(PasteMixTest, FailuresAndEmptyCopies) {
    const auto stem = finishedRevision(constant(2, 1000, 0.1f));
    auto target = session(stem);

    auto readOnly = m_document->pasteMix(stem, clipboard(10, 0.5f).info, 0, 1, 1);
    ASSERT_FALSE(readOnly);
    EXPECT_EQ(readOnly.error().code, 56);
    EXPECT_EQ(readOnly.error().description, "Can not cut from a read only revision!");
    auto empty = m_document->pasteMix(target, WaveDocumentCopyInfo{}, 0, 1, 1);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, 55);
    // Both refusals come before the paste begins: the errors are posted without a beginPaste or
    // finishPaste.
    EXPECT_EQ(pumpedEvents(), (Strings{"error(56)", "error(55)"}));

    // An empty copy is a success: the range has length 0 at the offset, and begin and finish are
    // posted with no progress between them.
    auto nothing = m_document->pasteMix(target, clipboard(10, 0.5f, 0).info, 20, 1, 1);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing.value(), Range(20, 0));
    const auto finish = "finishPaste(" + std::to_string(target.value) + ")";
    EXPECT_EQ(pumpedEvents(), (Strings{"beginPaste", finish}));

    // 1000 of the 1100 copied frames exist: the chunks before the short one stay mixed in.
    auto pastEnd = m_document->pasteMix(target, clipboard(1000, 0.5f, 1100).info, 0, 1, 1);
    ASSERT_FALSE(pastEnd);
    EXPECT_EQ(pastEnd.error().code, 64);
    EXPECT_EQ(pastEnd.error().description, "Could not read source data!");
    // The second chunk wants frames 512..1023 but the source has only 488 left, so its read fails
    // before its progress is reported. finishPaste carries the error, which is then posted by
    // itself as well.
    EXPECT_EQ(pumpedEvents(),
              (Strings{"beginPaste", "pasteProgress(0.00)", "finishPaste(error 64)", "error(64)"}));
    EXPECT_EQ(runs(allSamples(*m_document, target)),
              (std::vector<std::pair<float, Int64>>{{0.1f + 0.5f, 512}, {0.1f, 488}}));
}

} // namespace
} // namespace vesk::test
