/*
 * Runs effects and processes over ranges of a document and checks what they leave in the samples,
 * markers and revisions. The _async methods return false for arguments they refuse; otherwise the
 * work reports through callbacks, which Outcome records, and the test waits for finish before it
 * looks at the document. Effects get the range in chunks and change samples in place, while a
 * process gets the clip itself and may change its length. A run that succeeds commits a revision
 * under a descriptive label; a failed one leaves the active revision as it was.
 */
#include "vesk_v1/tests/v1_DocumentFixture.h"
#include "vesk_v1/v1_AudioEffect.h"
#include "vesk_v1/v1_AudioProcess.h"

namespace v1_test {
namespace {

using namespace v1_vesk;

// Doubles every sample; notes each chunk's frame count; fails the chunk numbered failAt (1-based).
class Doubling final : public AudioEffect {
public:
    // A maxChunk of 0 sets no limit, and a failAt of 0 never matches because the count starts at
    // 1.
    explicit Doubling(int64_t maxChunk = 0, int failAt = 0) : m_maxChunk(maxChunk), m_failAt(failAt) {}
    bool process(SampleChunk& chunk) override {
        // Noted before the failure check, so a failing chunk is counted too. front() needs at
        // least one channel.
        chunkFrames.push_back(static_cast<int64_t>(chunk.front().size()));
        if (static_cast<int>(chunkFrames.size()) == m_failAt) return false;
        for (auto& list : chunk)
            for (auto& sample : list)
                sample *= 2;
        return true;
    }
    std::string descriptiveName() const override { return "Double"; }
    int64_t maxSampleChunkSize() const override { return m_maxChunk; }
    std::vector<int64_t> chunkFrames;

private:
    int64_t m_maxChunk;
    int m_failAt;
};

// Deletes the first `frames` frames of the range on every channel.
class Shortening final : public AudioProcess {
public:
    explicit Shortening(int64_t frames) : m_frames(frames) {}
    // The length argument is ignored; m_frames decides how much goes. Each channel loses the same
    // frames, which keeps the channels equally long. The process has to report m_begin and
    // m_finish itself, as the test waits on the latter.
    void processAudioClipRange(std::shared_ptr<AudioClip> clip, int64_t offset, int64_t) override {
        performEventCallback(m_begin);
        for (int c = 0; c < clip->audioFormat().channelCount; ++c)
            clip->deleteSamplesFromChannel(c, offset, m_frames);
        performEventCallback(m_finish, true);
    }
    std::string descriptiveName() const override { return "Shorten"; }

private:
    int64_t m_frames;
};

struct Outcome {
    bool began = false;
    bool finished = false;
    bool ok = false;
    std::vector<float> progress;
    // The callbacks hold a plain pointer to this Outcome, so it must outlive the run and stay
    // where it is; tests wait for finished before it leaves scope.
    std::function<void()> begin() {
        return [this] { began = true; };
    }
    std::function<void(float)> onProgress() {
        return [this](float p) { progress.push_back(p); };
    }
    std::function<void(bool)> finish() {
        return [this](bool result) {
            // ok is set before finished, because finished is what the tests wait on.
            ok = result;
            finished = true;
        };
    }
};

class Effects : public BundleTest {};

TEST_F(Effects, AWholeDocumentIsProcessedOnceAndCommittedUnderTheEffectsName) {
    auto document = loadedDocument(bundlePath(), 1000);
    auto effect = std::make_shared<Doubling>();
    Outcome run;
    ASSERT_TRUE(
        document->applyEffectOnRange_async(effect, 0, 1000, run.begin(), run.onProgress(), run.finish()));
    ASSERT_TRUE(waitFor(run.finished));
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(run.began);
    EXPECT_EQ(effect->chunkFrames, (std::vector<int64_t>{512, 488}));
    // Progress comes before each chunk, as frames done over frames in the range: 0/1000, then
    // 512/1000.
    EXPECT_EQ(run.progress, (std::vector<float>{0.0f, 0.512f}));
    EXPECT_EQ(document->activeDocumentRevision().label, "Double");
    const auto right = channelSamples(*document, 1);
    ASSERT_EQ(right.size(), 1000u);
    // 511 and 512 are the two sides of the chunk border; a frame skipped or processed twice there
    // would show.
    for (int64_t i : {0, 511, 512, 999})
        EXPECT_EQ(right[static_cast<size_t>(i)], 2 * staircase(i, 1)) << i;
}

TEST_F(Effects, ChunkSizesFollowTheRangeAndTheEffectsLimit) {
    auto document = loadedDocument(bundlePath(), 100000, 44100);
    // The numbers fit this rule: a hundredth of the range, lowered to the effect's limit, raised
    // to at least 512, and never more than the range. 100000 gives 1000, a limit of 700 cuts that
    // to 700, a limit of 100 ends at 512, and 10000 gives 100, raised to 512.
    const std::vector<std::tuple<int64_t, int64_t, int64_t>> cases = {
        // length, the effect's largest chunk, expected chunk
        {100000, 0, 1000},
        {10000, 0, 512},
        {300, 0, 300},
        {100000, 700, 700},
        {100000, 100, 512}};
    for (const auto& [length, most, expected] : cases) {
        auto effect = std::make_shared<Doubling>(most);
        Outcome run;
        ASSERT_TRUE(document->applyEffectOnRange_async(effect, 0, length, {}, {}, run.finish()));
        ASSERT_TRUE(waitFor(run.finished));
        EXPECT_EQ(effect->chunkFrames.front(), expected) << length << " " << most;
        int64_t total = 0;
        for (int64_t frames : effect->chunkFrames)
            total += frames;
        EXPECT_EQ(total, length) << "every frame of the range once";
    }
}

TEST_F(Effects, ARangeInsideLeavesEverythingAroundItUntouched) {
    auto document = loadedDocument(bundlePath(), 3000);
    Outcome run;
    ASSERT_TRUE(
        document->applyEffectOnRange_async(std::make_shared<Doubling>(), 1000, 1100, {}, {}, run.finish()));
    ASSERT_TRUE(waitFor(run.finished));
    const auto left = channelSamples(*document, 0);
    // Offset 1000 and length 1100 cover frames 1000 to 2099, so these four checks sit on both
    // sides of each end.
    EXPECT_EQ(left[999], staircase(999, 0));
    EXPECT_EQ(left[1000], 2 * staircase(1000, 0));
    EXPECT_EQ(left[2099], 2 * staircase(2099, 0));
    EXPECT_EQ(left[2100], staircase(2100, 0));
    EXPECT_EQ(left.size(), 3000u);
}

TEST_F(Effects, AFailedChunkChangesNothing) {
    auto document = loadedDocument(bundlePath(), 2000);
    const int32_t before = document->activeRevisionUID();
    Outcome run;
    // The first chunk succeeds and the second fails. The call itself still returns true, since the
    // failure is reported through finish.
    ASSERT_TRUE(
        document->applyEffectOnRange_async(std::make_shared<Doubling>(0, 2), 0, 2000, {}, {}, run.finish()));
    ASSERT_TRUE(waitFor(run.finished));
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(document->activeRevisionUID(), before);
    EXPECT_EQ(channelSamples(*document, 0)[0], staircase(0, 0));
}

TEST_F(Effects, RefusedArguments) {
    auto document = loadedDocument(bundlePath(), 100);
    auto effect = std::make_shared<Doubling>();
    EXPECT_FALSE(document->applyEffectOnRange_async(effect, 0, 0, {}, {}, {}));
    EXPECT_FALSE(document->applyEffectOnRange_async(effect, 50, 51, {}, {}, {}));
    EXPECT_FALSE(document->applyProcessOnRange_async(std::make_shared<Shortening>(1), -1, 10, {}, {}, {}));
    EXPECT_FALSE(document->changeSampleRate_async(0, true, {}, {}, {}));
    EXPECT_FALSE(document->convertToStereo_async({}, {}, {}));
    auto mono = loadedDocument(m_dir / "Mono.rix", 100, 100, 1);
    EXPECT_FALSE(mono->convertToMono_async(true, {}, {}, {}));
}

TEST_F(Effects, AShorteningProcessMovesLaterMarkersLeft) {
    auto document = loadedDocument(bundlePath(), 1000);
    document->replaceMarkers({{1, 100, 0, ""}, {2, 300, 0, ""}, {3, 600, 0, ""}}, false);
    Outcome run;
    ASSERT_TRUE(document->applyProcessOnRange_async(std::make_shared<Shortening>(100), 300, 200, run.begin(),
                                                    run.onProgress(), run.finish()));
    ASSERT_TRUE(waitFor(run.finished));
    EXPECT_TRUE(run.began);
    EXPECT_EQ(document->lengthInFrames(), 900);
    EXPECT_EQ(document->activeDocumentRevision().label, "Shorten");
    std::vector<int64_t> locations;
    for (const auto& marker : document->markers())
        locations.push_back(marker.location);
    // Losing 100 frames from 300 on leaves the marker at 100 alone and moves 600 to 500. The
    // marker at the start of the range, 300, moves by the full 100 as well.
    EXPECT_EQ(locations, (std::vector<int64_t>{100, 200, 500}));
}

TEST_F(Effects, MixdownSumsAndChannelConversionsKeepTheLength) {
    auto document = loadedDocument(bundlePath(), 5000);
    Outcome toMono;
    ASSERT_TRUE(document->convertToMono_async(true, {}, {}, toMono.finish()));
    ASSERT_TRUE(waitFor(toMono.finished));
    EXPECT_EQ(document->audioClip()->audioFormat().channelCount, 1);
    EXPECT_EQ(document->activeDocumentRevision().label, "Convert To Mono [Mixdown]");
    const auto mono = channelSamples(*document, 0);
    ASSERT_EQ(mono.size(), 5000u);
    // Mixdown adds the channels without halving: frame 1 gives 1 + 1001 = 1002.
    for (int64_t i : {0, 4095, 4096, 4999})
        EXPECT_EQ(mono[static_cast<size_t>(i)], staircase(i, 0) + staircase(i, 1)) << i;

    Outcome toStereo;
    ASSERT_TRUE(document->convertToStereo_async({}, {}, toStereo.finish()));
    ASSERT_TRUE(waitFor(toStereo.finished));
    EXPECT_EQ(document->activeDocumentRevision().label, "Convert To Stereo");
    EXPECT_EQ(document->lengthInFrames(), 5000);
    // The new channel is a copy of the single one. That is why the plain conversion below gives
    // the same samples again, where a mixdown would double them.
    EXPECT_EQ(channelSamples(*document, 1), mono);

    Outcome plain;
    ASSERT_TRUE(document->convertToMono_async(false, {}, {}, plain.finish()));
    ASSERT_TRUE(waitFor(plain.finished));
    EXPECT_EQ(document->activeDocumentRevision().label, "Convert To Mono");
    EXPECT_EQ(document->lengthInFrames(), 5000);
    EXPECT_EQ(channelSamples(*document, 0), mono);
}

TEST_F(Effects, ChangingTheRateWithAndWithoutResampling) {
    for (const bool resample : {true, false}) {
        SCOPED_TRACE(resample);
        auto document = loadedDocument(m_dir / (resample ? "Resample.rix" : "Relabel.rix"), 44100, 44100);
        document->replaceMarkers({{1, 1000, 300, ""}, {2, 44001, 0, ""}}, false);
        Outcome run;
        ASSERT_TRUE(document->changeSampleRate_async(22050, resample, {}, run.onProgress(), run.finish()));
        ASSERT_TRUE(waitFor(run.finished));
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(document->audioClip()->audioFormat().sampleRate, 22050.0f);
        EXPECT_EQ(document->activeDocumentRevision().label, "Change Sample Rate");
        const auto markers = document->markers();
        ASSERT_EQ(markers.size(), 2u);
        if (resample) {
            EXPECT_EQ(document->lengthInFrames(), 22050);
            EXPECT_EQ(markers[0], (Marker{1, 500, 150, ""}));
            // 44001 halves to 22000.5 and is expected as 22000.
            EXPECT_EQ(markers[1].location, 22000);
            EXPECT_FALSE(run.progress.empty());
        } else {
            // Without resampling just the rate changes: frames, markers and samples keep their
            // numbers, so the sound lasts two seconds instead of one.
            EXPECT_EQ(document->lengthInFrames(), 44100);
            EXPECT_EQ(markers[0], (Marker{1, 1000, 300, ""}));
            EXPECT_EQ(channelSamples(*document, 0)[7], staircase(7, 0));
        }
    }
}

TEST_F(Effects, ResampleRefusesASubRangeAndTheDocumentStaysAsItWas) {
    auto document = loadedDocument(bundlePath(), 1000);
    auto process = std::make_shared<processes::Resample>();
    process->init(50, true);
    EXPECT_EQ(process->descriptiveName(), "Resample");
    const int32_t before = document->activeRevisionUID();
    Outcome run;
    ASSERT_TRUE(document->applyProcessOnRange_async(process, 10, 100, {}, {}, run.finish()));
    ASSERT_TRUE(waitFor(run.finished));
    // The range is valid for the document, so the call accepts it; the refusal of a partial range
    // comes through finish.
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(document->activeRevisionUID(), before);
    EXPECT_EQ(document->lengthInFrames(), 1000);
}

} // namespace
} // namespace v1_test
