// Channel and sample-rate conversion of a revision, and silence detection over one.
#include "OperationsFixture.h"
#include "vesk/document/tests/AudioDocumentFixture.h"

#include "platform/foundation/File.h"
#include "vesk/document/DocumentSilenceDetector.h"

#include <cmath>
#include <functional>

namespace vesk::test {
namespace {

// Adds to the operations fixture what the conversion cases need: sessions with a chosen channel
// layout, the channel count read back from the clip's format, and the text of a successful finish
// event. The silence detection cases run on the same class through an alias, so a change to its
// teardown affects both groups.
class Conversions : public OperationsTest {
protected:
    // Drops armed write failures before the base fixture tears down, so a failure left over from a
    // case that ended early cannot strike the teardown or the next case.
    void TearDown() override {
        ::foundation::testing::clearFailures();
        OperationsTest::TearDown();
    }

    // A session whose clip revision holds exactly the given channels.
    WaveDocumentRevisionID sessionWithChannels(const SampleChunk& chunk) {
        // EXPECT is used here because gtest's ASSERT macros cannot return from a function that
        // yields a value.
        auto session = m_document->beginEditingSession(0, "Audio", true, "test");
        EXPECT_TRUE(session);
        const auto clip = clipRevision(session.value());
        auto format = m_clip->audioFormat(clip);
        // The channel count must be in the clip's format before the write, because the chunk
        // written below has exactly that many channels. A one-list chunk gives a mono session,
        // which convertToStereo needs.
        format.channelCount = static_cast<Int32>(chunk.size());
        m_clip->setAudioFormat(clip, format);
        EXPECT_TRUE(m_document->writeSamples(session.value(), 0, chunk));
        // Lets the setup's events arrive and then throws them away, so a later comparison of the
        // event list starts with the operation being checked.
        pump();
        m_handler->clear();
        return session.value();
    }

    // Reads the count from the format stored for the clip revision, not from the samples, so it
    // shows whether a conversion updated the format itself.
    Int32 channelCount(WaveDocumentRevisionID revision) const {
        return m_clip->audioFormat(clipRevision(revision)).channelCount;
    }
    std::string finished(WaveDocumentRevisionID revision) const {
        return "finishEffect(" + std::to_string(revision.value) + ")";
    }
};

TEST_F(Conversions, MixdownSumsBothChannelsWithoutHalvingOrClipping) {
    // The three frames cover a sum above 1, a cancellation and a sum below -1. Halving would give
    // 0.6 for the first, and clipping would turn it into 1 and the last into -1.
    const auto small = sessionWithChannels({{0.6f, 0.5f, -1.0f}, {0.6f, -0.5f, -1.0f}});
    ASSERT_TRUE(m_document->convertToMono(small, true));
    EXPECT_EQ(channelCount(small), 1);
    // The expected value is written as 0.6f + 0.6f because the comparison is exact: the same
    // single-precision addition has to give the same bits.
    EXPECT_EQ(channel(small, 0), (std::vector<float>{0.6f + 0.6f, 0.0f, -2.0f}));
    EXPECT_EQ(events(), (Strings{"beginEffect(Convert To Mono [Mixdown])", "effectProgress(0.00)",
                                 "effectProgress(1.00)", finished(small)}))
        << "progress never passes 1";

    // A longer revision makes the mixdown run in several steps, which shows in the intermediate
    // progress values and checks that the sums stay in place across step borders.
    const auto staircase = sessionWithAudio(10000);
    ASSERT_TRUE(m_document->convertToMono(staircase, true));
    std::vector<float> sums;
    for (Int64 i = 0; i < 10000; ++i)
        sums.push_back(stair(i, 0) + stair(i, 1));
    EXPECT_EQ(channel(staircase, 0), sums);
    EXPECT_EQ(m_document->lengthInFrames(staircase), 10000);
    EXPECT_EQ(events(), (Strings{"beginEffect(Convert To Mono [Mixdown])", "effectProgress(0.00)",
                                 "effectProgress(0.20)", "effectProgress(0.40)", "effectProgress(0.61)",
                                 "effectProgress(0.81)", "effectProgress(1.00)", finished(staircase)}));
    // With the transport idle no "stop" is expected, but playback and recording are both
    // destroyed. The playing case in the next test gets the same two calls after a "stop".
    EXPECT_EQ(m_transport->m_calls, (Strings{"destroyPlayback", "destroyRecording"}));
}

TEST_F(Conversions, PlainMonoKeepsTheLeftChannelAndStereoThenCopiesIt) {
    const auto revision = sessionWithAudio(9000);
    m_transport->m_state = TransportState::Playing;
    ASSERT_TRUE(m_document->convertToMono(revision, false));
    EXPECT_EQ(channelCount(revision), 1);
    EXPECT_EQ(channel(revision, 0), stairs(framesFrom(0, 9000), 0));
    // Dropping to the left channel posts no progress, unlike the mixdown, so begin and finish
    // stand next to each other.
    EXPECT_EQ(events(), (Strings{"beginEffect(Convert To Mono)", finished(revision)}));
    EXPECT_EQ(m_transport->m_calls, (Strings{"stop", "destroyPlayback", "destroyRecording"}));
    m_handler->clear();

    // Shortened while mono: the old second channel is longer than the copy must be.
    ASSERT_TRUE(m_document->deleteSamples(revision, {Range(0, 1000)}));
    // The result is dropped on purpose: this call and the clear below take the deletion's events
    // out of the way, so the final comparison sees the stereo conversion alone.
    events();
    m_handler->clear();
    ASSERT_TRUE(m_document->convertToStereo(revision));
    EXPECT_EQ(channelCount(revision), 2);
    // Deleting frames 0 to 999 leaves 9000 - 1000 = 8000 frames, which begin at stair 1000. A
    // right channel revived from before the mono step would start at stair 0 or be 1000 frames too
    // long.
    EXPECT_EQ(channel(revision, 0), stairs(framesFrom(1000, 9000), 0));
    EXPECT_EQ(channel(revision, 1), channel(revision, 0));
    // The stereo copy reports progress twice and does not post 1.00 at the end, so a listener has
    // to take the finish event as the sign of completion.
    EXPECT_EQ(events(), (Strings{"beginEffect(Convert To Stereo)", "effectProgress(0.00)",
                                 "effectProgress(0.51)", finished(revision)}));
}

TEST_F(Conversions, WrongChannelCountsAndReadOnlyRevisionsAreRefusedAndChangeNothing) {
    const auto stereo = sessionWithAudio(100);
    const auto mono = sessionWithChannels({{1.0f, 2.0f}});
    const auto finishedRevision = finishedRevisionWithAudio(0, 10);
    // Pairs a call with the error code it must return. The lambdas hold the revisions by
    // reference, which works because those locals outlive the vector.
    struct Case {
        const char* name;
        std::function<status()> run;
        int32_t code;
    };
    // Codes are not unique to a cause: 57 answers both a mono source for convertToMono and a rate
    // of zero or below, while 53 is the stereo counterpart and 56 means the revision is read-only.
    const std::vector<Case> cases{
        {"mono of mono", [&] { return m_document->convertToMono(mono, true); }, 57},
        {"stereo of stereo", [&] { return m_document->convertToStereo(stereo); }, 53},
        {"mono of read-only", [&] { return m_document->convertToMono(finishedRevision, false); }, 56},
        {"stereo of read-only", [&] { return m_document->convertToStereo(finishedRevision); }, 56},
        {"rate of read-only", [&] { return m_document->changeSampleRate(finishedRevision, 22050, true); },
         56},
        {"rate of zero", [&] { return m_document->changeSampleRate(stereo, 0, true); }, 57},
        {"negative rate", [&] { return m_document->changeSampleRate(stereo, -44100, false); }, 57},
    };
    for (const auto& testCase : cases) {
        auto result = testCase.run();
        ASSERT_FALSE(result) << testCase.name;
        EXPECT_EQ(result.error().code, testCase.code) << testCase.name;
        // A single error event with no beginEffect before it shows that the refusal comes before
        // the effect starts.
        EXPECT_EQ(events(), Strings{"error(" + std::to_string(testCase.code) + ")"}) << testCase.name;
        m_handler->clear();
    }
    EXPECT_EQ(channelCount(mono), 1);
    // The right channel is read back because a mono conversion that had gone ahead would have
    // removed it.
    EXPECT_EQ(channel(stereo, 1), stairs(framesFrom(0, 100), 1));
    EXPECT_EQ(m_clip->audioFormat(clipRevision(stereo)).sampleRate, 44100.0f);
    // Refused calls must not disturb playback, so the checks have to come before the transport is
    // stopped or destroyed.
    EXPECT_TRUE(m_transport->m_calls.empty());
}

// With zero frames there is no step to report, so begin and finish follow each other directly. The
// format must still change to one channel.
TEST_F(Conversions, AnEmptyRevisionConvertsWithoutProgress) {
    const auto empty = sessionWithAudio(0);
    ASSERT_TRUE(m_document->convertToMono(empty, true));
    EXPECT_EQ(channelCount(empty), 1);
    EXPECT_EQ(events(), (Strings{"beginEffect(Convert To Mono [Mixdown])", finished(empty)}));
}

// A write that does not go in is the disk's fault, told in words, whether it was the scratch file's
// or the document's own, and whichever conversion met it.
TEST_F(Conversions, FailedWritesAreToldAsTheDisksFault) {
    struct Case {
        const char* name;
        bool stereo;
        // Number of the write that fails, counted from the moment it is armed, after the audio is
        // in place. For a mixdown of 5000 frames, write 1 goes to the scratch file and write 5 to
        // the document's channel. These numbers depend on the 5000 frames and on how the
        // conversions divide their work, so they must be adjusted when either changes.
        int failingWrite;
        std::function<status(WaveDocumentRevisionID)> run;
        int code;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"a scratch write of a mixdown", true, 1,
         [&](auto revision) { return m_document->convertToMono(revision, true); }, 48, "the converted audio"},
        {"a channel write of a mixdown", true, 5,
         [&](auto revision) { return m_document->convertToMono(revision, true); }, 48, "the converted audio"},
        {"a channel write of a stereo copy", false, 2,
         [&](auto revision) { return m_document->convertToStereo(revision); }, 48, "the converted audio"},
        {"a write of a resampled channel", true, 2,
         [&](auto revision) { return m_document->changeSampleRate(revision, 22050, true); }, 47,
         "the resampled audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stereo copy needs a mono source, since a stereo one would be refused with 53 before
        // anything was written.
        const auto revision =
            c.stereo ? sessionWithAudio(5000) : sessionWithChannels({std::vector<float>(5000, 0.25f)});
        ::foundation::testing::failNth(::foundation::testing::FileOperation::Write, c.failingWrite, false);
        // The failure is disarmed right after the run and before the assertions, so neither an
        // early return nor the next case's setup meets it.
        auto result = c.run(revision);
        ::foundation::testing::clearFailures();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        // The cause is checked apart from the code, because callers can tell a storage fault from
        // a bad request by it.
        EXPECT_EQ(result.error().cause, pxo::Cause::Storage);
        EXPECT_NE(result.error().happened.find(c.what), std::string::npos) << result.error().happened;
        // Just the last two events are compared, as the number of progress events before the
        // failure differs between cases. The effect is closed with its error first, and the error
        // itself is posted after that.
        const auto reported = events();
        EXPECT_EQ(Strings(reported.end() - 2, reported.end()),
                  (Strings{"finishEffect(error " + std::to_string(c.code) + ")",
                           "error(" + std::to_string(c.code) + ")"}));
        m_handler->clear();
    }
}

// A conversion the disk refuses after some of its samples went in gives them all back: the
// sample files are as they were.
TEST_F(Conversions, AConversionTheDiskRefusesPartWayGivesBackWhatItWrote) {
    // The write numbers are picked so that some samples have already gone in. In the mixdown,
    // write 5 is the first to reach the channel, so failing write 6 leaves one slice to take back.
    // Resampling fails at write 4, when the first channel is done.
    const struct {
        const char* name;
        bool stereo;
        int failingWrite;
        std::function<status(WaveDocumentRevisionID)> run;
    } cases[] = {
        {"a mixdown, on its second slice", true, 6,
         [&](auto revision) { return m_document->convertToMono(revision, true); }},
        {"a stereo copy, on its second slice", false, 2,
         [&](auto revision) { return m_document->convertToStereo(revision); }},
        {"a resampling, on its second channel", true, 4,
         [&](auto revision) { return m_document->changeSampleRate(revision, 22050, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto revision =
            c.stereo ? sessionWithAudio(5000) : sessionWithChannels({std::vector<float>(5000, 0.25f)});
        (void)refusedPartWay(c.failingWrite, [&] { return c.run(revision); });
        m_handler->clear();
    }
}

TEST_F(Conversions, SampleRateChangeKeepsTimePositionsAndScalesMarkersWhenResampling) {
    // Expected outcome for 176400 frames taken from 44100 to 22050. Resampling halves the length
    // to 88200 and the marker from 44100, 4410 to 22050, 2205. Without resampling the frames and
    // the marker stay, and the same audio lasts 8 s instead of 4.
    struct Case {
        bool resample;
        Int64 length;
        Marker marker;
    };
    for (const auto& [resample, length, marker] :
         std::vector<Case>{{true, 88200, {1, 22050, 2205, "m"}}, {false, 176400, {1, 44100, 4410, "m"}}}) {
        const auto revision = sessionWithAudio(176400);
        ASSERT_TRUE(m_document->replaceMarkers(revision, {{1, 44100, 4410, "m"}}));
        startPlayingAt(revision, 110250); // 2.5 s
        ASSERT_TRUE(m_document->changeSampleRate(revision, 22050, resample));
        EXPECT_EQ(m_clip->audioFormat(clipRevision(revision)).sampleRate, 22050.0f);
        // The length may be off by up to two frames, so the resampler's output is not held to an
        // exact count here.
        EXPECT_NEAR(static_cast<double>(m_document->lengthInFrames(revision)), static_cast<double>(length),
                    2.0)
            << resample;
        EXPECT_EQ(m_document->markers(revision), std::vector<Marker>{marker}) << resample;
        // The cursor keeps its time in both modes: 110250 / 44100 = 2.5 s, and 2.5 × 22050 =
        // 55125. Without resampling it therefore moves to a different frame of the unchanged
        // audio.
        EXPECT_EQ(m_document->cursorPositionInFrames(revision), 55125) << resample;
        // Playback made for the old rate is destroyed, and since the transport was playing it
        // starts again at the converted cursor.
        EXPECT_EQ(m_transport->m_calls,
                  (Strings{"stop", "destroyPlayback", "play(" + std::to_string(revision.value) + ",55125)"}));
        const auto received = events();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front(), "beginEffect(Change Sample Rate)");
        EXPECT_EQ(received.back(), finished(revision));
        // rfind with position 0 can match just at the start of the string, so it works as a prefix
        // test.
        for (const auto& event : received)
            EXPECT_NE(event.rfind("cursor(", 0), 0u) << "the cursor moves without an event";
        // Playback was restarted by the rate change, so the state is set back before the next case
        // prepares its revision.
        m_transport->m_state = TransportState::Idle;
    }
}

TEST_F(Conversions, SampleRateMarkerRatioIsASinglePrecisionQuotient) {
    // 100000 frames scale to 91874 in single precision, 91875 in double.
    const auto revision = sessionWithAudio(100010, 48000);
    ASSERT_TRUE(m_document->replaceMarkers(revision, {{1, 100000, 3, "m"}}));
    m_transport->m_state = TransportState::Recording;
    ASSERT_TRUE(m_document->changeSampleRate(revision, 44100, true));
    // The division is done in float and widened afterwards. The nearest float to 0.91875 lies
    // slightly below it, so 100000 times the ratio is about 91874.999, and the cast cuts that down
    // to 91874.
    const double ratio = static_cast<double>(44100.0f / 48000.0f);
    EXPECT_EQ(m_document->markers(revision)[0].location, static_cast<Int64>(100000 * ratio));
    // The literal repeats the check without the formula, so changing the quotient to double in
    // both places would still be noticed.
    EXPECT_EQ(m_document->markers(revision)[0].location, 91874);
    EXPECT_EQ(m_transport->m_calls, (Strings{"stop", "destroyPlayback"})) << "recording ends and stays ended";
}

using SilenceDetection = Conversions;

// The detector's own view of a chunk, for comparing what the document adapter hands it.
class ChunkSource : public SilenceDetector::Source {
public:
    ChunkSource(SampleChunk chunk, Float32 rate) : m_chunk(std::move(chunk)), m_rate(rate) {}
    AudioFormat audioFormat() override { return {m_rate, static_cast<Int32>(m_chunk.size()), 4}; }
    Int64 lengthInFrames() override { return static_cast<Int64>(m_chunk[0].size()); }
    // Cuts the request off at the end of the chunk and returns the number of frames delivered.
    // With 5000 frames, a request for 4096 at offset 4096 yields 904, and one at 5000 yields 0.
    // The output lists are emptied first, so a read past the end leaves no old samples behind.
    // Channels must be as long as the first, whose size is taken as the length.
    Int64 readSamples(Int64 offset, Int64 length, SampleChunk& chunk) override {
        chunk.assign(m_chunk.size(), {});
        const Int64 end = std::min(offset + length, lengthInFrames());
        if (offset >= end) return 0;
        for (size_t c = 0; c < m_chunk.size(); ++c)
            chunk[c].assign(m_chunk[c].begin() + offset, m_chunk[c].begin() + end);
        return end - offset;
    }

private:
    SampleChunk m_chunk;
    Float32 m_rate;
};

TEST_F(SilenceDetection, FindsTheDetectorsRangesAndReportsBeginProgressFinish) {
    // 1000 Hz: a second of tone, two of silence, two of tone.
    SampleChunk audio(2);
    for (Int64 i = 0; i < 5000; ++i) {
        const float value = i >= 1000 && i < 3000 ? 0.0f : 0.5f * std::sin(static_cast<float>(i) * 0.3f);
        // Both channels carry the same value, so the silence found must be marked as valid for all
        // of them.
        audio[0].push_back(value);
        audio[1].push_back(value);
    }
    auto session = m_document->beginEditingSession(0, "Audio", true, "test").value();
    auto format = m_clip->audioFormat(clipRevision(session));
    // At 1000 Hz a frame is a millisecond, which puts the silence at frames 1000 to 2999.
    format.sampleRate = 1000;
    m_clip->setAudioFormat(clipRevision(session), format);
    ASSERT_TRUE(m_document->writeSamples(session, 0, audio));
    // Detection is refused on a revision that can still be edited, so the session has to be
    // finished first.
    ASSERT_TRUE(m_document->finishEditingSession(session, ""));
    pump();
    m_handler->clear();

    auto ranges = m_document->detectSilence(session, 0.01, 1.0);
    ASSERT_TRUE(ranges);
    // The same detector runs directly over the chunk with the same arguments. Equal results show
    // that the document's adapter passes on rate, length and samples unchanged, and the bounds
    // below tie the result to the silence that was put in.
    ChunkSource source(audio, 1000);
    auto expected = SilenceDetector().detect(source, 0.01, 1.0, [](float) {});
    ASSERT_TRUE(expected);
    ASSERT_EQ(ranges.value().size(), 1u);
    EXPECT_EQ(ranges.value(), expected.value());
    EXPECT_GE(ranges.value()[0].m_begin, 1000);
    EXPECT_LE(ranges.value()[0].end(), 3000);
    EXPECT_TRUE(ranges.value()[0].m_validForAllChanels);

    const auto received = events();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received.front(), "beginEffect(Silence Detection)");
    EXPECT_EQ(received.back(), finished(session));
    // The loop leaves out the first and last events and requires progress in between, without
    // fixing how many reports there are.
    for (size_t i = 1; i + 1 < received.size(); ++i)
        EXPECT_EQ(received[i].rfind("effectProgress(", 0), 0u) << received[i];

    m_handler->clear();
    const auto busy = finishedRevisionWithAudio(0, 3000);
    auto none = m_document->detectSilence(busy, 0.01, 0.1);
    ASSERT_TRUE(none) << "no silence is an empty list";
    EXPECT_TRUE(none.value().empty());
}

// The code is 55 here, where the conversions use 56 for the opposite case of a read-only revision.
// The lone error event shows that nothing began.
TEST_F(SilenceDetection, IsRefusedOnARevisionThatCanStillChange) {
    const auto session = sessionWithAudio(100);
    auto refused = m_document->detectSilence(session, 0.01, 1.0);
    EXPECT_EQ(refused.error().code, 55);
    EXPECT_EQ(events(), Strings{"error(55)"});
}

// The panel of a window whose file is still coming in asks for the empty revision the history then
// drops: no fault, so nothing is posted, and nothing begins.
TEST_F(SilenceDetection, ARevisionTheHistoryDroppedIsAnsweredGone) {
    const auto dropped = finishedRevisionWithAudio(0, 100);
    // The second revision is built on the first, so starting the history at it leaves the first
    // one outside.
    const auto kept = finishedRevisionWithAudio(dropped, 100);
    ASSERT_TRUE(m_document->startHistoryAt(kept));
    pump();
    m_handler->clear();
    auto gone = m_document->detectSilence(dropped, 0.01, 1.0);
    ASSERT_FALSE(gone);
    // Callers can recognise this code and stay quiet, since no event tells the user about it.
    EXPECT_EQ(gone.error().code, WaveDocument::kGoneRevisionError);
    EXPECT_EQ(events(), Strings{});
}

TEST_F(SilenceDetection, ADetectorFailureComesAfterTheFinishEvent) {
    // The rate of 0.5 gets past the document's own checks and is rejected inside the detector,
    // after the effect has begun. The finish event names the revision and not the error, unlike a
    // failed conversion's, so the failure shows in the separate error event alone.
    const auto revision = finishedRevisionWithAudio(0, 100, 0.5f);
    auto failed = m_document->detectSilence(revision, 0.01, 1.0);
    EXPECT_EQ(failed.error().code, SilenceDetector::kInvalidSampleRate);
    EXPECT_EQ(events(), (Strings{"beginEffect(Silence Detection)", finished(revision),
                                 "error(" + std::to_string(SilenceDetector::kInvalidSampleRate) + ")"}));
}

TEST_F(SilenceDetection, TheDocumentAdapterFailsForAGoneDocument) {
    const auto revision = finishedRevisionWithAudio(0, 100);
    std::weak_ptr<WaveDocument> gone;
    {
        // The shared pointer is the sole owner, so the document dies at the closing brace and the
        // weak pointer is expired when the detector tries to use it.
        auto other = std::make_shared<WaveDocument>();
        gone = other;
    }
    auto result = DocumentSilenceDetector().detect(gone, revision, 0.01, 1.0, [](float) {});
    EXPECT_EQ(result.error().code, DocumentSilenceDetector::kDocumentExpired);
    EXPECT_EQ(result.error().description, "Document Pointer Expired!");
}

} // namespace
} // namespace vesk::test
