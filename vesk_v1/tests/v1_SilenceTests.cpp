/*
 * Checks silence detection on mono documents built from alternating stretches of tone and zeros,
 * whose edges are known in frames. Most tests build such a document, run the detection in the
 * background through detect, which pumps the main queue until the result arrives, and compare the
 * ranges found. The last test calls the window function directly and carries its state from one
 * window to the next.
 */
#include "vesk_v1/tests/v1_DocumentFixture.h"
#include "vesk_v1/v1_SilenceDetection.h"

#include <cmath>
#include <limits>

namespace v1_test {
namespace {

using namespace v1_vesk;

constexpr double kRate = 44100;

// A mono document of tone and digital silence, in seconds: {tone, silence, tone, ...}.
std::shared_ptr<WaveDocument> toneAndSilence(const std::string& path, const std::vector<double>& seconds) {
    auto document = WaveDocument::create();
    EXPECT_TRUE(document->createAtPathWithFormat(path, {kRate, 1, 4}, {kRate, 1, 4}));
    int64_t at = 0;
    for (size_t part = 0; part < seconds.size(); ++part) {
        std::vector<float> samples(static_cast<size_t>(seconds[part] * kRate), 0.0f);
        // Even parts are tone with a peak of 0.5, far above the 0.01 threshold that detect uses;
        // odd parts keep their zeros.
        if (part % 2 == 0)
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] =
                    static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate));
        document->writeSamplesToChannel(0, samples.data(), at, static_cast<int64_t>(samples.size()));
        at += static_cast<int64_t>(samples.size());
    }
    return document;
}

std::vector<Range> detect(WaveDocument& document, bool* began = nullptr, double minimumSeconds = 0.5) {
    // The callbacks write to these locals, so the function must not return before the last
    // callback has run.
    bool finished = false;
    std::vector<Range> ranges;
    EXPECT_TRUE(document.detectSilence_async(
        0.01, minimumSeconds,
        [&] {
            if (began) *began = true;
        },
        {},
        [&](std::vector<Range> found) {
            ranges = std::move(found);
            finished = true;
        }));
    EXPECT_TRUE(waitFor(finished));
    return ranges;
}

class Silence : public BundleTest {};

TEST_F(Silence, ASecondOfSilenceBetweenTonesIsFound) {
    auto document = toneAndSilence(bundlePath(), {1, 1, 1});
    const auto ranges = detect(*document);
    ASSERT_EQ(ranges.size(), 1u);
    // Each edge may be off by up to 512 frames, and the length by twice that, because both edges
    // count.
    EXPECT_NEAR(static_cast<double>(ranges[0].begin()), 44100, 512);
    EXPECT_NEAR(static_cast<double>(ranges[0].length()), 44100, 1024);
}

TEST_F(Silence, AShortSilenceIsNotReported) {
    // 0.3 s is below the default minimum of 0.5 s.
    auto document = toneAndSilence(bundlePath(), {1, 0.3, 1});
    EXPECT_TRUE(detect(*document).empty());
}

TEST_F(Silence, NoSilenceIsLongEnoughForAnEndlessMinimum) {
    auto document = toneAndSilence(bundlePath(), {1, 1, 1});
    EXPECT_TRUE(detect(*document, nullptr, std::numeric_limits<double>::infinity()).empty());
}

TEST_F(Silence, ASilenceUpToTheEndClosesAtTheLength) {
    // No tone follows to close the silence, so the end of the document has to: 44100 + 66150 =
    // 110250 frames.
    auto document = toneAndSilence(bundlePath(), {1, 1.5});
    const auto ranges = detect(*document);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].end(), document->lengthInFrames());
}

TEST_F(Silence, AnEmptyDocumentBeginsAndFindsNothing) {
    auto document = toneAndSilence(bundlePath(), {});
    bool began = false;
    EXPECT_TRUE(detect(*document, &began).empty());
    // The begin callback runs even without frames, so a caller can pair it with the final one.
    EXPECT_TRUE(began);
}

TEST(SilenceWindow, OpensAndClosesAtTheFirstFramePastTheThreshold) {
    bool inSilence = false;
    int64_t start = -1, end = -1;
    EXPECT_FALSE(detectSilence({}, 0, 0.01, inSilence, start, end));
    EXPECT_FALSE(inSilence);
    // An open silence is no result yet: the function returns false but keeps the start in the
    // caller's variables for the next window.
    EXPECT_FALSE(detectSilence({0, 0, 0, 0}, 100, 0.01, inSilence, start, end));
    EXPECT_TRUE(inSilence);
    EXPECT_EQ(start, 100);
    // The window starts at frame 104 and its third sample is loud, so the silence ends at 104 + 2
    // = 106. The end is exclusive, giving 100 to 105, six frames across two windows.
    EXPECT_TRUE(detectSilence({0, 0, 1, -1}, 104, 0.01, inSilence, start, end));
    EXPECT_FALSE(inSilence);
    EXPECT_EQ(end, 106);
}

} // namespace
} // namespace v1_test
