// The older document's transport on a virtual card with speakers and a microphone.
#include "v1_DeviceTestSupport.h"
#include "v1_FixtureBundle.h"
#include "vesk/devices/tests/RecordingTestSupport.h"
#include "vesk_v1/v1_AudioPlayer.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include "platform/plugins/tests/Lv2TestPlugins.h"

namespace v1_test {
namespace {

using v1_vesk::AudioFormat;
using v1_vesk::WaveDocument;
using State = v1_vesk::WaveDocumentTransport::State;

constexpr AudioFormat kStereo44{44100, 2, 4};

// Gives each test a virtual card that it advances itself by stepping, so playback and capture move
// by known frame counts. The document is created by makeDocument, not by SetUp, because the tests
// need different lengths.
class OlderTransport : public BundleTest {
protected:
    void SetUp() override {
        m_card = std::make_shared<audio::VirtualBackend>();
        m_card->setDevices({audio::VirtualBackend::simpleDevice("speakers", 0, 2, 44100),
                            recording_test::microphone("mic", 44100)});
        m_card->setDefaultDevice(audio::Direction::Input, "mic");
        audio::setBackend(m_card);
    }
    void TearDown() override {
        // The document goes first, so that whatever its transport still holds is released while
        // the virtual card is still the backend.
        m_document.reset();
        audio::setBackend(nullptr);
    }
    // A document of `frames` frames of the known signal, as one committed revision.
    void makeDocument(Int64 frames) {
        m_document = WaveDocument::create();
        ASSERT_TRUE(m_document->v1_createAtPath(bundlePath(), kStereo44, kStereo44));
        std::vector<float> samples(static_cast<size_t>(frames));
        // With zero frames nothing is written and no revision is saved, which leaves a new
        // document with its single first revision and no unsaved change.
        for (Int32 c = 0; c < 2 && frames > 0; ++c) {
            for (Int64 i = 0; i < frames; ++i)
                samples[static_cast<size_t>(i)] = signal(i, c);
            m_document->audioClip()->writeSamplesToChannel(c, samples.data(), 0, frames);
        }
        if (frames > 0) m_document->saveRevision("Signal");
    }
    // Runs body once and reports whether the warning appeared in the log, so the calls inside take
    // effect on the document as well.
    bool logged(const std::string& warning, const std::function<void()>& body) {
        const std::string log = capturedLog(body);
        return log.find(warning) != std::string::npos;
    }

    std::shared_ptr<audio::VirtualBackend> m_card;
    std::shared_ptr<WaveDocument> m_document;
};

TEST_F(OlderTransport, PlaysFromTheLastFrameButNotFromTheLength) {
    makeDocument(1000);
    // A document of 1000 frames has positions 0 to 999; the length itself is already outside.
    EXPECT_TRUE(logged("play position out of bounds!", [&] { m_document->playFromSampleOffset(1000); }));
    EXPECT_EQ(m_document->transportState(), State::Idle);
    m_document->playFromSampleOffset(999);
    EXPECT_EQ(m_document->transportState(), State::Playing);
    EXPECT_EQ(m_document->playbackPositionInFrames(), 999);
    m_document->stop();
    EXPECT_EQ(m_document->transportState(), State::Idle);
}

TEST_F(OlderTransport, AZeroLengthOrOutOfBoundsRangeIsRefused) {
    makeDocument(1000);
    EXPECT_TRUE(logged("playback range may not be zero!", [&] { m_document->playRange(100, 0, 100); }));
    // 900 + 101 ends at 1001, one frame past the end, although the start is valid.
    EXPECT_TRUE(logged("play position out of bounds!", [&] { m_document->playRange(900, 101, 900); }));
    EXPECT_EQ(m_document->transportState(), State::Idle);
}

TEST_F(OlderTransport, TheEndOfTheDocumentStopsItOnce) {
    makeDocument(1000);
    int stopped = 0;
    m_document->OnPlaybackStopped([&] { ++stopped; });
    m_document->playFromSampleOffset(0);
    ASSERT_TRUE(stepUntil(*m_card, [&] { return m_document->transportState() == State::Idle; }));
    // Eight more periods after the stop give a repeated notification the chance to show up before
    // the count is checked.
    stepPeriods(*m_card, 8);
    EXPECT_EQ(stopped, 1);
}

TEST_F(OlderTransport, RecordingAtTheLengthAppendsAndEachStopCommitsOneRecording) {
    makeDocument(1000);
    // Counted beforehand because makeDocument has already saved a revision of its own.
    const size_t revisions = m_document->allDocumentRevisions().size();
    m_document->recordAtSampleOffset(1000);
    EXPECT_EQ(m_document->transportState(), State::Recording);
    // 2148 frames are four periods of 512 and 100 over. The part period must reach the document
    // too, so the expected length is 1000 + 2148 = 3148.
    m_card->step(2048 + 100);
    m_document->stop();
    // The second stop finds the transport idle and must not commit another revision.
    m_document->stop();
    EXPECT_EQ(m_document->transportState(), State::Idle);
    ASSERT_EQ(m_document->allDocumentRevisions().size(), revisions + 1);
    EXPECT_EQ(m_document->activeDocumentRevision().label, "Recording");
    EXPECT_EQ(m_document->lengthInFrames(), 1000 + 2048 + 100);
    EXPECT_EQ(m_document->undoLabel(), "Recording");
}

TEST_F(OlderTransport, TheVolumeSetWhileIdleCarriesIntoTheNextRun) {
    makeDocument(1000);
    // Set with no run under way, so the document has to keep the value and hand it to the player
    // used by the next run. 0.5 is exact in binary, which allows the plain comparisons below.
    m_document->setPlaybackVolume(0.5f);
    m_document->playFromSampleOffset(0);
    ASSERT_TRUE(m_document->audioPlayer());
    EXPECT_EQ(m_document->audioPlayer()->volume(), 0.5f);
    EXPECT_EQ(m_document->playbackVolume(), 0.5f);
    m_document->stop();
}

TEST_F(OlderTransport, ANewPlaybackFormatMarksTheDocumentChangedWithoutARevision) {
    makeDocument(0);
    ASSERT_FALSE(m_document->changedSinceSave());
    // The changed flag has to come from the format alone here, as no samples are edited and the
    // revision count stays at 1. The document keeps the two bytes per sample as given, whereas
    // AudioClip sets its own format to the size of float.
    m_document->setPlaybackFormat({48000, 2, 2});
    EXPECT_TRUE(m_document->changedSinceSave());
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 1u);
    EXPECT_EQ(m_document->playbackFormat().bytePerSample, 2);
}

TEST_F(OlderTransport, LevelsAndProbesFollowWhatPlays) {
    makeDocument(44100);
    auto probe = std::make_shared<v1_vesk::AnalyzerProbe>();
    m_document->addAnalyzerProbe(probe);
    m_document->playFromSampleOffset(0);
    // A peak on channel 1 shows that signal has gone through the playback chain, so by then the
    // probe must hold a block with both channels.
    ASSERT_TRUE(stepUntil(*m_card, [&] { return m_document->playbackPeakForChannel(1) > 0.5f; }));
    v1_vesk::SampleChunk seen;
    probe->getData(seen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(m_document->playbackLevelForChannel(0), 0.0f);
    m_document->removeAnalyzerProbe(probe);
    m_document->stop();
}

TEST(OlderPlugins, AnInstalledPlugInIsNamedByItsMakerAndAnUnknownOneIsNotFound) {
    // Selects the test plug-ins before the first lookup, since the names expected below come from
    // that set.
    plugins::testing::useTestPlugins();
    vesk::AudioComponentDescription delay;
    delay.uri = plugins::testing::kDelay;
    EXPECT_EQ(v1_vesk::utils::audio::audioUnitName(delay), "David Robillard: MDA Delay");
    // No plug-in has this identifier; the lookup answers with a fixed text instead of failing.
    delay.uri = "http://example.org/morva-tests#absent";
    EXPECT_EQ(v1_vesk::utils::audio::audioUnitName(delay), "Not Found!");
}

} // namespace
} // namespace v1_test
