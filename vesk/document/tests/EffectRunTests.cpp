// Effect chains, processes and generators run over a revision's audio.
#include "OperationsFixture.h"
#include "vesk/document/tests/AudioDocumentFixture.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/dsp/AudioProcess.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace vesk::test {
namespace {

// Adds 0.5 to every sample of every channel, remembers its chunk lengths and can fail a chunk.
class ScriptedEffect : public effects::BuiltInEffect {
public:
    // The default failOnChunk of 0 never matches, because the count it is compared with is at
    // least 1 by then.
    explicit ScriptedEffect(Int64 maximum = 0, int failOnChunk = 0)
        : m_maximum(maximum), m_failOnChunk(failOnChunk) {}
    bool process(SampleChunk& chunk) override {
        // The length is noted before the failure check, so m_chunks also holds the chunk that was
        // refused. A refused chunk is returned with its samples unchanged.
        m_chunks.push_back(static_cast<Int64>(chunk.at(0).size()));
        if (static_cast<int>(m_chunks.size()) == m_failOnChunk) return false;
        for (auto& samples : chunk)
            for (auto& sample : samples)
                sample += 0.5f;
        return true;
    }
    std::string descriptiveName() override { return "Scripted"; }
    Int64 maxSampleChunkSize() override { return m_maximum; }
    // Only counts the calls. m_chunks carries over from run to run, so a test that compares chunk
    // lengths needs a new effect or must allow for the earlier ones.
    void reset() override { ++m_resets; }

    Int64 m_maximum;
    int m_failOnChunk;
    std::vector<Int64> m_chunks;
    int m_resets = 0;
};

// Frame k of a run holds -(k + 1) on every channel.
class CountingGenerator : public AudioGenerator {
public:
    // Appends to each channel the caller supplies, and moves m_position on only after the channel
    // loop so that all channels get the same values. In a 2000-frame run asked for in chunks of
    // 512, the last chunk starts at position 1536 and its 464 frames end at -(1536 + 463 + 1) =
    // -2000.
    Optional<Int64> generateAudio(Int64 frames, SampleChunk& chunk) override {
        m_requests.push_back(frames);
        if (m_failAt > 0 && static_cast<int>(m_requests.size()) == m_failAt)
            return PXO_ERROR(91, "generator broke");
        for (auto& samples : chunk)
            for (Int64 i = 0; i < frames; ++i)
                samples.push_back(-static_cast<float>(m_position + i + 1));
        m_position += frames;
        return frames;
    }
    std::string descriptiveName() override { return "Count"; }
    // Rewinds the values but not m_requests, so the call count that m_failAt is compared with runs
    // on across runs.
    void reset() override { m_position = 0; }

    Int64 m_position = 0;
    // The number of the request that fails, counted from 1; 0 means none does.
    int m_failAt = 0;
    std::vector<Int64> m_requests;
};

// Trims the range's last `trim` frames (or appends silence for a negative trim) and reports.
class TrimmingProcess : public AudioProcess {
public:
    explicit TrimmingProcess(Int64 trim, bool success = true) : m_trim(trim), m_success(success) {}
    // With Range(100, 800), whose end is 900, a trim of 100 deletes frames 800 to 899 and a trim
    // of -50 inserts 50 silent frames at 900. What the clip returns is dropped: the outcome
    // reported is the one given to the constructor.
    void processAudioClipRange(std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                               Range range) override {
        didBegin();
        didChangeProgress(0.5);
        if (m_trim > 0)
            (void)clip->deleteSamples(revision, range.end() - m_trim, m_trim);
        else if (m_trim < 0)
            (void)clip->insertSamples(
                revision, range.end(),
                SampleChunk(static_cast<size_t>(clip->audioFormat(revision).channelCount),
                            std::vector<float>(static_cast<size_t>(-m_trim), 0.0f)));
        didChangeProgress(1.0);
        didFinish(m_success);
    }
    std::string descriptiveName() override { return "Trim"; }

    Int64 m_trim;
    bool m_success;
};

class EffectRuns : public OperationsTest {
protected:
    // Disarms file failures before the base teardown. A test that leaves early on a failed ASSERT
    // may skip its own clearFailures(), and the armed failure would otherwise hit the teardown or
    // a later test.
    void TearDown() override {
        ::foundation::testing::clearFailures();
        OperationsTest::TearDown();
    }
    std::string finished(WaveDocumentRevisionID revision) const {
        return "finishEffect(" + std::to_string(revision.value) + ")";
    }
};

// Gives count copies of value followed by tail: repeated(512, 117, {96}) stands for 117 * 512 + 96
// = 60000 frames.
std::vector<Int64> repeated(Int64 value, size_t count, std::vector<Int64> tail = {}) {
    std::vector<Int64> result(count, value);
    result.insert(result.end(), tail.begin(), tail.end());
    return result;
}

TEST_F(EffectRuns, ChunkSizesFollowTheRangeLengthAndNeverExceedTheEffectsMaximum) {
    struct Case {
        Int64 length;
        Int64 maximum;
        std::vector<Int64> chunks;
    };
    // The sizes fit one rule: a hundredth of the length, but at least 512, then capped by the
    // effect's maximum if that is not 0. So 100000 frames give chunks of 1000, 1000 frames give
    // 512 and the remaining 488, and 60000 frames would give 600 but are held to 512.
    const std::vector<Case> cases{
        {100000, 0, repeated(1000, 100)},
        {1000, 0, {512, 488}},
        {300, 0, {300}},
        {60000, 512, repeated(512, 117, {96})},
        {1000, 256, {256, 256, 256, 232}}, // a maximum below 512 is kept too
        {100, 1000, {100}},
    };
    for (const auto& [length, maximum, chunks] : cases) {
        const auto revision = sessionWithAudio(length);
        // Made anew for each case, since the chunk lengths and resets of an earlier run would
        // still be counted.
        auto effect = std::make_shared<ScriptedEffect>(maximum);
        ASSERT_TRUE(m_document->applyEffectsOnRange(revision, {effect}, Range(0, length), {}));
        EXPECT_EQ(effect->m_chunks, chunks) << length << " frames, maximum " << maximum;
        EXPECT_EQ(effect->m_resets, 1);
        EXPECT_EQ(channel(revision, 1).back(), stair(length - 1, 1) + 0.5f);
    }
}

TEST_F(EffectRuns, ProgressIsTheShareDoneBeforeEachChunk) {
    const auto revision = sessionWithAudio(100000);
    ASSERT_TRUE(m_document->applyEffectsOnRange(revision, {std::make_shared<ScriptedEffect>()},
                                                Range(0, 100000), {}));
    Strings expected{"beginEffect(Scripted)"};
    // A hundred chunks of 1000 frames start at shares 0.00 to 0.99, so 1.00 is not reported. The
    // text is cut to four characters just as the handler cuts it.
    for (int i = 0; i < 100; ++i)
        expected.push_back("effectProgress(" + std::to_string(i / 100.0f).substr(0, 4) + ")");
    expected.push_back(finished(revision));
    EXPECT_EQ(events(), expected);

    // A chain is announced and finished once, whatever the number of effects, and its progress
    // counts frames, not effects. The chunks of 512 and 488 frames start at shares 0 and 0.512,
    // and both effects add 0.5, which gives the 1.0 checked below.
    const auto chain = sessionWithAudio(1000);
    ASSERT_TRUE(m_document->applyEffectsOnRange(
        chain, {std::make_shared<ScriptedEffect>(), std::make_shared<ScriptedEffect>()}, Range(0, 1000), {}));
    EXPECT_EQ(events(), (Strings{"beginEffect(Effects ...)", "effectProgress(0.00)", "effectProgress(0.51)",
                                 finished(chain)}));
    EXPECT_EQ(channel(chain, 0)[7], stair(7, 0) + 1.0f) << "every effect of the chain ran";
}

// The 2000 frames run in chunks of 512, so the third starts at frame 1024. Its share of 0.51 is
// missing from the events: a chunk's progress carries the share done before it, but is posted only
// after the chunk has gone through.
TEST_F(EffectRuns, AnEffectThatFailsOnItsThirdChunkFailsTheCallAndKeepsTheFirstTwoChunks) {
    const auto revision = sessionWithAudio(2000);
    startPlayingAt(revision, 100);
    auto effect = std::make_shared<ScriptedEffect>(0, 3);
    auto result = m_document->applyEffectsOnRange(revision, {effect}, Range(0, 2000), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 44);
    EXPECT_EQ(result.error().description, "Effect failed for unknown reasons");
    const auto samples = channel(revision, 0);
    EXPECT_EQ(samples[1023], stair(1023, 0) + 0.5f);
    EXPECT_EQ(samples[1024], stair(1024, 0)) << "the failing chunk is not written";
    EXPECT_EQ(events(), (Strings{"beginEffect(Scripted)", "effectProgress(0.00)", "effectProgress(0.25)",
                                 "finishEffect(error 44)", "error(44)"}))
        << "the returned failure is also posted";
    EXPECT_EQ(m_transport->m_calls, (Strings{"stop", "destroyPlayback"})) << "playback is not resumed";
}

TEST_F(EffectRuns, AFailedChunkWriteFailsTheCall) {
    // The audio is written before the failure is armed, so that the setup's own writes are not the
    // ones that fail. The failing second write still belongs to the first chunk, which is why not
    // even effectProgress(0.00) is expected.
    const auto revision = sessionWithAudio(2000);
    ::foundation::testing::failNth(::foundation::testing::FileOperation::Write, 2, false);
    auto result =
        m_document->applyEffectsOnRange(revision, {std::make_shared<ScriptedEffect>()}, Range(0, 2000), {});
    ::foundation::testing::clearFailures();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 46);
    EXPECT_EQ(events(), (Strings{"beginEffect(Scripted)", "finishEffect(error 46)", "error(46)"}));
}

TEST_F(EffectRuns, RefusalsAndRunsThatDoNothing) {
    const auto revision = sessionWithAudio(1000);
    auto effect = std::make_shared<ScriptedEffect>();
    startPlayingAt(revision, 10);
    // An empty chain and an empty range both succeed silently, without an event and without
    // stopping playback. The refused curves do post an error, but they too are turned down before
    // the transport is touched.
    EXPECT_TRUE(m_document->applyEffectsOnRange(revision, {}, Range(0, 1000), {}));
    EXPECT_TRUE(m_document->applyEffectsOnRange(revision, {effect}, Range(5, 0), {}));
    for (const auto curve : {WaveDocument::EffectCurve{1.0f, 0.5f},
                             WaveDocument::EffectCurve{std::numeric_limits<float>::quiet_NaN(), 1.0f}})
        EXPECT_EQ(m_document->applyEffectsOnRange(revision, {effect}, Range(0, 1000), curve).error().code,
                  58);
    EXPECT_EQ(events(), (Strings{"error(58)", "error(58)"}));
    EXPECT_TRUE(m_transport->m_calls.empty()) << "playback is not touched";
    m_handler->clear();

    // These two effects give different maximums, 0 and 512, and are refused as a chain. This check
    // comes later than the curve check: playback has already been stopped, but the playback device
    // is not destroyed, beginEffect is not posted and no effect has received a chunk.
    auto mixed = m_document->applyEffectsOnRange(revision, {effect, std::make_shared<ScriptedEffect>(512)},
                                                 Range(0, 1000), {});
    EXPECT_EQ(mixed.error().code, 22);
    EXPECT_EQ(events(), Strings{"error(22)"}) << "posted, no other event";
    EXPECT_EQ(m_transport->m_calls, Strings{"stop"}) << "and playback stays stopped";
    EXPECT_TRUE(effect->m_chunks.empty());

    // This helper clears both the transport's calls and the recorded events, so the checks on them
    // have to come before it.
    const auto readOnly = finishedRevisionWithAudio(0, 10);
    EXPECT_EQ(m_document->applyEffectsOnRange(readOnly, {effect}, Range(0, 10), {}).error().code, 56);
    // After all the refusals above, the first revision still holds its original staircase.
    EXPECT_EQ(channel(revision, 0), stairs(framesFrom(0, 1000), 0));
}

// The third argument of Range names the channels to process. Channel 0 must keep its staircase
// throughout, and channel 1 changes only up to frame 999, as the end of the range is exclusive.
TEST_F(EffectRuns, AChannelSubsetRangeWritesOnlyItsChannels) {
    const auto revision = sessionWithAudio(1500);
    ASSERT_TRUE(m_document->applyEffectsOnRange(revision, {std::make_shared<ScriptedEffect>()},
                                                Range(0, 1000, {1}), {}));
    EXPECT_EQ(channel(revision, 0), stairs(framesFrom(0, 1500), 0));
    const auto right = channel(revision, 1);
    EXPECT_EQ(right[999], stair(999, 1) + 0.5f);
    EXPECT_EQ(right[1000], stair(1000, 1));
}

// Long operations run on the global queues; a channel the revision lacks must not end the process there.
TEST_F(EffectRuns, ChannelsTheRevisionLacksAreIgnoredOnAWorkerQueue) {
    const auto revision = sessionWithAudio(1000);
    auto effect = std::make_shared<ScriptedEffect>();
    std::atomic<bool> done = false;
    std::vector<bool> results;
    dispatch::globalQueue()->async([&] {
        // The revision has channels 0 and 1 only. The first two ranges therefore select nothing
        // and still succeed, while the third keeps channel 1 and drops -1 and 7.
        for (const Range& range : {Range(0, 1000, {2}), Range(0, 1000, {-1}), Range(0, 600, {-1, 1, 7})})
            results.push_back(
                static_cast<bool>(m_document->applyEffectsOnRange(revision, {effect}, range, {})));
        // Set after the last result is stored, so once the waiting thread sees true it can read
        // results without a lock.
        done = true;
    });
    // The test's thread runs the main queue while it waits, so blocks that the worker's calls send
    // there are carried out.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return done.load(); }));
    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(channel(revision, 0), stairs(framesFrom(0, 1000), 0));
    const auto right = channel(revision, 1);
    EXPECT_EQ(right[599], stair(599, 1) + 0.5f) << "the existing channel of the last range is processed";
    EXPECT_EQ(right[600], stair(600, 1));
    // Only the 600-frame range leaves a trace: its chunks of 512 and 88 frames start at shares 0
    // and 512 / 600 = 0.853.
    EXPECT_EQ(events(), (Strings{"beginEffect(Scripted)", "effectProgress(0.00)", "effectProgress(0.85)",
                                 "finishEffect(" + std::to_string(revision.value) + ")"}))
        << "ranges naming no existing channel run nothing and raise no event";
}

// Range(100, 1000) on 600 frames is cut to 500 frames, which fit in one chunk, and the revision
// does not grow. Range(700, 10) starts beyond the audio and fails, but only after beginEffect, so
// it also gets a finishEffect carrying the error.
TEST_F(EffectRuns, ARangePastTheEndIsProcessedUpToTheEndAndARangeOutsideFails) {
    const auto revision = sessionWithAudio(600);
    auto effect = std::make_shared<ScriptedEffect>();
    ASSERT_TRUE(m_document->applyEffectsOnRange(revision, {effect}, Range(100, 1000), {}));
    EXPECT_EQ(effect->m_chunks, (std::vector<Int64>{500}));
    EXPECT_EQ(m_document->lengthInFrames(revision), 600);
    EXPECT_EQ(channel(revision, 0)[599], stair(599, 0) + 0.5f);
    events();
    m_handler->clear();
    auto outside = m_document->applyEffectsOnRange(revision, {effect}, Range(700, 10), {});
    EXPECT_EQ(outside.error().code, 44);
    EXPECT_EQ(events(), (Strings{"beginEffect(Scripted)", "finishEffect(error 44)", "error(44)"}));
}

TEST_F(EffectRuns, PlaybackResumesAtTheSameTimeAfterASuccessfulRun) {
    const auto revision = sessionWithAudio(100000);
    startPlayingAt(revision, 88200);
    ASSERT_TRUE(
        m_document->applyEffectsOnRange(revision, {std::make_shared<ScriptedEffect>()}, Range(0, 1000), {}));
    EXPECT_EQ(m_transport->m_calls,
              (Strings{"stop", "destroyPlayback", "play(" + std::to_string(revision.value) + ",88200)"}));
    m_transport->m_calls.clear();
    // Set by hand so that the next run finds a recording under way. The earlier calls are cleared
    // first because the whole log is compared.
    m_transport->m_state = TransportState::Recording;
    ASSERT_TRUE(
        m_document->applyEffectsOnRange(revision, {std::make_shared<ScriptedEffect>()}, Range(0, 1000), {}));
    EXPECT_EQ(m_transport->m_calls, (Strings{"stop", "destroyPlayback"}))
        << "recording ends and does not resume";

    // A generator resumes at the same time too, also after inserting audio before it.
    startPlayingAt(revision, 88200);
    ASSERT_TRUE(m_document->applyGeneratorAtOffsetForLength(revision, std::make_shared<CountingGenerator>(),
                                                            0, 1000, WaveDocument::GeneratorWriteModeInsert));
    // Inserting 1000 frames at 0 moves the old frame 88200 to 89200, yet playback restarts at
    // 88200: the position is kept, not the audio that was heard there.
    EXPECT_EQ(m_transport->m_calls,
              (Strings{"stop", "destroyPlayback", "play(" + std::to_string(revision.value) + ",88200)"}));
}

// Markers at or after the start of the range move by the change in length, and earlier ones stay.
// Removing 100 frames takes 100 to 0 and 500 to 400, while adding 50 takes them to 150 and 550; 99
// is kept in both cases. The failing case changes no length, so its markers stay put.
TEST_F(EffectRuns, ProcessesShiftMarkersByTheChangeOfLengthAndReportFailure) {
    struct Case {
        Int64 trim;
        bool success;
        std::vector<Int64> markers;
        Strings finish;
    };
    for (const auto& [trim, success, markers, finish] :
         std::vector<Case>{{100, true, {99, 0, 400}, {}},
                           {-50, true, {99, 150, 550}, {}},
                           {0, false, {99, 100, 500}, {"finishEffect(error 45)", "error(45)"}}}) {
        const auto revision = sessionWithAudio(1000);
        setMarkers(revision, {99, 100, 500});
        startPlayingAt(revision, 10);
        auto process = std::make_shared<TrimmingProcess>(trim, success);
        auto result = m_document->applyProcessOnRange(revision, process, Range(100, 800), {});
        EXPECT_EQ(locations(revision), markers) << trim;
        EXPECT_EQ(m_document->lengthInFrames(revision), 1000 - trim);
        Strings expected{"beginEffect(Trim)", "effectProgress(0.50)", "effectProgress(1.00)"};
        // An empty finish list stands for success. That event contains the revision's number,
        // which is not known when the table is built.
        if (finish.empty()) expected.push_back(finished(revision));
        expected.insert(expected.end(), finish.begin(), finish.end());
        EXPECT_EQ(events(), expected) << trim;
        if (success) {
            EXPECT_TRUE(result) << trim;
        } else {
            ASSERT_FALSE(result) << "a failed process fails the call";
            EXPECT_EQ(result.error().code, 45);
        }
        // Checked for the failing case too: a failed process resumes playback, whereas a failed
        // effect chain leaves it stopped.
        EXPECT_EQ(m_transport->m_calls.back(), "play(" + std::to_string(revision.value) + ",10)") << trim;
    }
}

// A process whose samples do not go in, into the document or its scratch file, is the disk's fault.
TEST_F(EffectRuns, AProcessWhoseWriteFailsIsToldAsTheDisksFault) {
    struct Case {
        const char* name;
        std::shared_ptr<AudioProcess> process;
        // Which write fails, counted from 1 after the session's audio is in place.
        int failingWrite;
    };
    auto fade = std::make_shared<processes::Fade>();
    fade->init(1, 0);
    // A reversal goes through a scratch file first, so its write 1 fails there and write 3 in the
    // document. The fade has no such step, and its first write already goes to the document.
    const std::vector<Case> cases = {
        {"a fade's write into the document", fade, 1},
        {"a reversal's scratch write", std::make_shared<processes::Reverse>(), 1},
        {"a reversal's write into the document", std::make_shared<processes::Reverse>(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto revision = sessionWithAudio(1000);
        ::foundation::testing::failNth(::foundation::testing::FileOperation::Write, c.failingWrite, false);
        auto result = m_document->applyProcessOnRange(revision, c.process, Range(0, 1000), {});
        ::foundation::testing::clearFailures();
        ASSERT_FALSE(result);
        // A process that merely reports failure also ends with code 45, so the cause and the
        // wording are checked as well.
        EXPECT_EQ(result.error().code, 45);
        EXPECT_EQ(result.error().cause, pxo::Cause::Storage);
        EXPECT_NE(result.error().happened.find("the processed audio"), std::string::npos)
            << result.error().happened;
        m_handler->clear();
    }
}

// The disk fills part-way through an effect or a process: all the run had written leaves the
// sample files and the revision holds its audio as before, so the room told is the room the run
// started with and the same run then goes in.
TEST_F(EffectRuns, ARunTheDiskRefusesPartWayGivesBackEverySampleItWrote) {
    auto gain = std::make_shared<effects::Gain>();
    gain->setGain(0.5f);
    auto fade = std::make_shared<processes::Fade>();
    fade->init(1, 0);
    const struct {
        const char* name;
        // Each chunk of the stereo chain takes one write per channel, so writes 1 to 4 complete
        // two chunks and the fifth opens the third.
        int failingWrite;
        std::function<status(WaveDocumentRevisionID)> run;
    } cases[] = {
        {"an effect chain, on its third chunk", 5,
         [&](auto revision) {
             return m_document->applyEffectsOnRange(revision, {gain}, Range(0, 5000), {});
         }},
        {"a fade, on its second channel", 3,
         [&](auto revision) { return m_document->applyProcessOnRange(revision, fade, Range(0, 5000), {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto revision = sessionWithAudio(5000);
        // Channel 0 is the telling one to compare. By the time of the failure the chain has
        // written two chunks into it, and the fade, which fails on its second channel, has already
        // dealt with it.
        const auto before = channel(revision, 0);
        (void)refusedPartWay(c.failingWrite, [&] { return c.run(revision); });
        EXPECT_EQ(channel(revision, 0), before);
        // Runs the same operation on the same revision, with the same effect or process object, to
        // show that the refusal left all of them usable.
        EXPECT_TRUE(c.run(revision));
        m_handler->clear();
    }
}

// Each call removes one fault from the call before it, so the codes reveal the order of the
// checks: missing process, read-only revision, empty range, then curve. An empty range is an error
// here, although an effect chain accepts it as nothing to do.
TEST_F(EffectRuns, ProcessRefusalsComeInTheirOrder) {
    const auto revision = sessionWithAudio(100);
    const auto readOnly = finishedRevisionWithAudio(0, 10);
    auto process = std::make_shared<TrimmingProcess>(0);
    EXPECT_EQ(m_document->applyProcessOnRange(readOnly, nullptr, Range(0, 0), {2, 2}).error().code, 55);
    EXPECT_EQ(m_document->applyProcessOnRange(readOnly, process, Range(0, 0), {2, 2}).error().code, 56);
    EXPECT_EQ(m_document->applyProcessOnRange(revision, process, Range(0, 0), {2, 2}).error().code, 57);
    EXPECT_EQ(m_document->applyProcessOnRange(revision, process, Range(0, 10), {2, 2}).error().code, 58);
    EXPECT_EQ(events(), (Strings{"error(55)", "error(56)", "error(57)", "error(58)"}));
    EXPECT_TRUE(m_transport->m_calls.empty());
}

TEST_F(EffectRuns, AProcessOutlivingItsDocumentCallsNothing) {
    const auto revision = sessionWithAudio(100);
    auto process = std::make_shared<TrimmingProcess>(0);
    // A normal run first, so that the process has been used by the document before the document
    // goes away.
    ASSERT_TRUE(m_document->applyProcessOnRange(revision, process, Range(0, 100), {}));
    auto clip = m_clip;
    // Events of that first run are drained and cleared before the reset, so anything recorded
    // later must come from the direct call below.
    pump();
    m_handler->clear();
    m_document.reset();
    // With a trim of 0 the process leaves the clip alone and only makes its begin, progress and
    // finish reports.
    process->processAudioClipRange(clip, 0, Range(0, 0)); // must not touch the gone document
    EXPECT_EQ(events(), Strings{}) << "no begin, progress or finish of the gone document";
}

TEST_F(EffectRuns, GeneratorModesAndMarkers) {
    struct Case {
        WaveDocument::GeneratorWriteMode mode;
        Int64 lengthAfter;
        std::vector<Int64> markers;
        // -1 marks the mode in which frame 500 is overwritten and so ends up nowhere.
        Int64 firstOldFrameAfter; // where original frame 500 ends up
    };
    // Inserting 2000 frames at 500 gives 1000 + 2000 = 3000 frames and moves the markers at 500
    // and 700 by 2000. Overwriting from 500 runs past the old end, giving 500 + 2000 = 2500
    // frames, and leaves the markers alone.
    for (const auto& [mode, lengthAfter, markers, frame500] :
         std::vector<Case>{{WaveDocument::GeneratorWriteModeInsert, 3000, {499, 2500, 2700}, 2500},
                           {WaveDocument::GeneratorWriteModeOverwrite, 2500, {499, 500, 700}, -1}}) {
        const auto revision = sessionWithAudio(1000);
        setMarkers(revision, {499, 500, 700});
        auto generator = std::make_shared<CountingGenerator>();
        generator->m_position = 77; // reset before the first chunk
        ASSERT_TRUE(m_document->applyGeneratorAtOffsetForLength(revision, generator, 500, 2000, mode));
        EXPECT_EQ(generator->m_requests, (std::vector<Int64>{512, 512, 512, 464})) << mode;
        EXPECT_EQ(m_document->lengthInFrames(revision), lengthAfter) << mode;
        EXPECT_EQ(locations(revision), markers) << mode;
        const auto left = channel(revision, 0);
        EXPECT_EQ(left[499], stair(499, 0));
        // Without the reset, the starting position of 77 would make this -78.
        EXPECT_EQ(left[500], -1.0f);
        EXPECT_EQ(left[2499], -2000.0f);
        if (frame500 >= 0) {
            EXPECT_EQ(left[static_cast<size_t>(frame500)], stair(500, 0)) << mode;
        }
        // A generator reports the share done after each chunk, unlike an effect chain: 512, 1024,
        // 1536 and 2000 of 2000 frames, the last being 1.00.
        EXPECT_EQ(events(), (Strings{"beginEffect(Count)", "effectProgress(0.25)", "effectProgress(0.51)",
                                     "effectProgress(0.76)", "effectProgress(1.00)", finished(revision)}))
            << mode;
    }
}

TEST_F(EffectRuns, GeneratorFailuresAreReportedEverywhereAndKeepEarlierChunks) {
    const auto revision = sessionWithAudio(1000);
    auto generator = std::make_shared<CountingGenerator>();
    // The value 2 is neither of the two modes used above. It is refused only when the first chunk
    // is about to be written, so the generator has been asked once and the events already include
    // beginEffect.
    auto unsupported = m_document->applyGeneratorAtOffsetForLength(revision, generator, 0, 2000,
                                                                   WaveDocument::GeneratorWriteMode(2));
    EXPECT_EQ(unsupported.error().code, 666);
    EXPECT_EQ(generator->m_requests.size(), 1u);
    EXPECT_EQ(m_document->lengthInFrames(revision), 1000) << "nothing is written";
    EXPECT_EQ(events(), (Strings{"beginEffect(Count)", "finishEffect(error 666)", "error(666)"}));
    m_handler->clear();

    generator->m_failAt = 3;
    // m_failAt is compared with the size of this list. If the request from the first run were left
    // in it, the failure would come one chunk too early.
    generator->m_requests.clear();
    auto broken = m_document->applyGeneratorAtOffsetForLength(revision, generator, 0, 2000,
                                                              WaveDocument::GeneratorWriteModeInsert);
    EXPECT_EQ(broken.error().code, 91);
    // 1000 + 2 * 512 = 2024: when the generator itself fails, the chunks already inserted stay,
    // and its own code 91 is passed on.
    EXPECT_EQ(m_document->lengthInFrames(revision), 2024) << "two chunks went in";
    EXPECT_EQ(events(), (Strings{"beginEffect(Count)", "effectProgress(0.25)", "effectProgress(0.51)",
                                 "finishEffect(error 91)", "error(91)"}));
    m_handler->clear();

    EXPECT_EQ(m_document
                  ->applyGeneratorAtOffsetForLength(revision, generator, 0, 0,
                                                    WaveDocument::GeneratorWriteModeInsert)
                  .error()
                  .code,
              44);
    // The length is 0 again, which alone gives 44, so the 56 shows that the read-only check comes
    // first.
    const auto readOnly = finishedRevisionWithAudio(0, 10);
    EXPECT_EQ(m_document
                  ->applyGeneratorAtOffsetForLength(readOnly, generator, 0, 0,
                                                    WaveDocument::GeneratorWriteModeInsert)
                  .error()
                  .code,
              56);
}

TEST_F(EffectRuns, AFailedGeneratorWriteFailsTheCall) {
    // Offset 1000 is the end of the audio, so overwriting there would lengthen the revision. The
    // unchanged length shows that the failed first write added nothing.
    const auto revision = sessionWithAudio(1000);
    ::foundation::testing::failNth(::foundation::testing::FileOperation::Write, 1, false);
    auto result =
        m_document->applyGeneratorAtOffsetForLength(revision, std::make_shared<CountingGenerator>(), 1000,
                                                    600, WaveDocument::GeneratorWriteModeOverwrite);
    ::foundation::testing::clearFailures();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 46);
    EXPECT_EQ(m_document->lengthInFrames(revision), 1000);
}

// The disk fills on the third of four chunks: the sample files shrink back to what they held, the
// revision and its markers are as they were, and a shorter tone then goes in.
TEST_F(EffectRuns, AToneTheDiskRefusesPartWayGivesBackEverySampleItWrote) {
    for (const auto mode :
         {WaveDocument::GeneratorWriteModeInsert, WaveDocument::GeneratorWriteModeOverwrite}) {
        SCOPED_TRACE(mode);
        const auto revision = sessionWithAudio(1000);
        setMarkers(revision, {499, 500, 700});
        const auto before = channel(revision, 1);
        // Creates a new generator on every call, so no position or request count is carried from
        // one mode to the next.
        const auto longTone = [&] {
            return m_document->applyGeneratorAtOffsetForLength(
                revision, std::make_shared<CountingGenerator>(), 500, 2000, mode);
        };
        // The tone's chunks are 512, 512, 512 and 464 frames with one write per channel, so the
        // fifth write is the first of the third chunk.
        EXPECT_EQ(refusedPartWay(5, longTone).code, 46);
        EXPECT_EQ(channel(revision, 1), before);
        EXPECT_EQ(locations(revision), (std::vector<Int64>{499, 500, 700}));

        ASSERT_TRUE(m_document->applyGeneratorAtOffsetForLength(
            revision, std::make_shared<CountingGenerator>(), 500, 600, mode));
        // Inserting 600 frames gives 1000 + 600 = 1600, while overwriting from 500 ends at 500 +
        // 600 = 1100. Frames left over from the refused tone would make either figure larger.
        EXPECT_EQ(m_document->lengthInFrames(revision),
                  mode == WaveDocument::GeneratorWriteModeInsert ? 1600 : 1100);
        EXPECT_EQ(channel(revision, 0)[500], -1.0f);
        m_handler->clear();
    }
}

} // namespace
} // namespace vesk::test
