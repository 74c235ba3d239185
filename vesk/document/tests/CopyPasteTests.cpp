// Copy, cut and paste: shared blocks within a document, streaming (and converting) otherwise,
// markers per mode and path, and failures that must not pass for success.
#include "AudioDocumentFixture.h"

#include "platform/foundation/File.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace vesk::test {
namespace {

using Strings = std::vector<std::string>;
using Paste = AudioDocumentTest;
const AudioFormat kStereo = formats::k44Khz32BitStereo;
// Same rate as the stereo format, so pasting from it into a stereo document differs in channel
// count alone.
const AudioFormat kMono{44100.0f, 1, 4};

// The chunk's frames [begin, end), all channels.
SampleChunk slice(const SampleChunk& chunk, Int64 begin, Int64 end) {
    SampleChunk out;
    for (const auto& list : chunk)
        out.emplace_back(list.begin() + begin, list.begin() + end);
    return out;
}

// The channel count comes from the first chunk, so the list must not be empty and the later chunks
// need at least as many channels.
SampleChunk joined(std::initializer_list<SampleChunk> chunks) {
    SampleChunk out(chunks.begin()->size());
    for (const auto& chunk : chunks)
        for (size_t c = 0; c < out.size(); ++c)
            out[c].insert(out[c].end(), chunk[c].begin(), chunk[c].end());
    return out;
}

// Keeps the document's own marker order, so the comparisons also check that markers stay sorted by
// location after a paste.
std::vector<Int64> markerLocations(const WaveDocument& document, WaveDocumentRevisionID revision) {
    std::vector<Int64> locations;
    for (const auto& marker : document.markers(revision))
        locations.push_back(marker.location);
    return locations;
}

TEST_F(Paste, WithinOneDocumentCutCopyAndEveryModeShareBlocksAndReadBackTheSource) {
    const auto audio = staircaseChunk(2, 1000);
    const auto stem = finishedRevision(audio);
    // Taken after the stem is written. The comparison at the end of the test shows that no cut,
    // copy or paste in between added to the sample files.
    const auto sizes = sampleFileSizes();

    // Cut [100, 300): the record points into the stem, the session loses the range.
    const auto cutSession = session(stem);
    // Range takes a start and a length, so this covers frames 100 to 299. The samples are read
    // through the read-only stem, while the removal happens in the session.
    auto cut = m_document->cut(stem, cutSession, Range(100, 200));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut.value().m_sourceDocument, m_document);
    EXPECT_EQ(cut.value().m_sourceRevisionID, stem);
    EXPECT_EQ(allSamples(*m_document, cutSession), joined({slice(audio, 0, 100), slice(audio, 300, 1000)}));
    // Finishing makes the shortened revision read-only, so the cases below can each open their own
    // session on top of it.
    ASSERT_TRUE(m_document->finishEditingSession(cutSession, ""));

    auto copied = m_document->copy(stem, Range(600, 50));
    ASSERT_TRUE(copied);
    struct Case {
        std::string what;
        WaveDocumentCopyInfo info;
        Range target;
        WaveDocument::PasteMode mode;
        SampleChunk expected; // the cut session's 800 frames after the paste
    };
    // What the cut leaves: 800 frames, in which frame 100 is the source's frame 300.
    const auto after = joined({slice(audio, 0, 100), slice(audio, 300, 1000)});
    // Overwriting at 700 with 200 frames covers the last 100 and extends the revision to 900.
    // Replacing 500 frames from 10 with the 50 copied ones gives 800 - 500 + 50 = 350. An insert
    // at 800 is allowed because it touches the end and leaves no gap.
    const std::vector<Case> cases{
        {"insert the cut", cut.value(), Range(0, 0), WaveDocument::PasteModeInsert,
         joined({slice(audio, 100, 300), after})},
        {"overwrite with the cut", cut.value(), Range(700, 0), WaveDocument::PasteModeOverwrite,
         joined({slice(after, 0, 700), slice(audio, 100, 300)})},
        {"overwrite a range with the copy", copied.value(), Range(10, 500),
         WaveDocument::PasteModeOverwriteRange,
         joined({slice(after, 0, 10), slice(audio, 600, 650), slice(after, 510, 800)})},
        {"insert the copy at the end", copied.value(), Range(800, 0), WaveDocument::PasteModeInsert,
         joined({after, slice(audio, 600, 650)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = session(cutSession);
        auto pasted = m_document->paste(target, c.info, c.target, c.mode);
        ASSERT_TRUE(pasted);
        // The returned range starts where the target does but has the source's length, even when a
        // target range of another length was replaced.
        EXPECT_EQ(pasted.value(), Range(c.target.m_begin, c.info.m_sourceRange.m_length));
        EXPECT_EQ(allSamples(*m_document, target), c.expected);
        SampleChunk back;
        m_document->readSamples(target, pasted.value(), back);
        SampleChunk source;
        m_document->readSamples(stem, c.info.m_sourceRange, source);
        EXPECT_EQ(back, source);
        // Sharing blocks posts no progress, unlike the streaming paste.
        EXPECT_EQ(pumpedEvents(),
                  (Strings{"beginPaste", "finishPaste(" + std::to_string(target.value) + ")"}));
        ASSERT_TRUE(m_document->discardEditingSession(target));
    }
    EXPECT_EQ(sampleFileSizes(), sizes) << "no sample was written";
}

// Where the clipboard audio comes from, and what it reads as in the target's stereo format.
enum class Path { SharedBlocks, Streaming, Converting };

TEST_F(Paste, MarkersAndAudioFollowTheModeOnEveryPath) {
    // The source uses stairs 5000 to 5199, outside the target's 0 to 1999, so a pasted frame can
    // be told from one of the target's own.
    const auto sourceAudio = staircaseChunk(2, 200, 5000);
    const auto targetAudio = staircaseChunk(2, 2000);
    const auto sourceInHere = finishedRevision(sourceAudio);
    const auto stem = finishedRevision(targetAudio);
    auto stereo = makeDocument("stereo", kStereo);
    const auto stereoSource = finishedRevision(*stereo.document, *stereo.clip, 0, sourceAudio, kStereo);
    auto mono = makeDocument("mono", kMono);
    const auto monoSource =
        finishedRevision(*mono.document, *mono.clip, 0, staircaseChunk(1, 200, 5000), kMono);
    pumpedEvents();

    // What a mono source must read as in the stereo target: its one channel on both sides.
    const SampleChunk duplicated{sourceAudio[0], sourceAudio[0]};
    const auto silence = constant(2, 100, 0.0f);
    const Range all(300, 100);
    const Range channel0(300, 100, {0});
    // One paste of 200 frames at 300, with the markers and length it must leave. The three paths
    // are listed for the same mode so that a difference between them stands out.
    struct Case {
        Path path;
        WaveDocument::PasteMode mode;
        Range target;
        std::vector<Int64> markers; // from 100, 300, 350, 400 and 1500
        Int64 length;
    };
    using W = WaveDocument;
    // Overwrite leaves markers and length alone. Insert moves what lies at or after 300 by 200,
    // including the marker exactly at 300. Overwriting [300, 400) drops the markers at 300, 350
    // and even 400, and moves 1500 by 200 - 100 to 1600, with a length of 2000 - 100 + 200 = 2100.
    const std::vector<Case> cases{
        {Path::SharedBlocks, W::PasteModeOverwrite, all, {100, 300, 350, 400, 1500}, 2000},
        {Path::Streaming, W::PasteModeOverwrite, all, {100, 300, 350, 400, 1500}, 2000},
        {Path::Converting, W::PasteModeOverwrite, all, {100, 300, 350, 400, 1500}, 2000},
        {Path::SharedBlocks, W::PasteModeInsert, all, {100, 500, 550, 600, 1700}, 2200},
        {Path::Streaming, W::PasteModeInsert, all, {100, 500, 550, 600, 1700}, 2200},
        {Path::Converting, W::PasteModeInsert, all, {100, 500, 550, 600, 1700}, 2200},
        {Path::SharedBlocks, W::PasteModeOverwriteRange, all, {100, 1600}, 2100},
        {Path::Streaming, W::PasteModeOverwriteRange, all, {100, 1600}, 2100},
        {Path::Converting, W::PasteModeOverwriteRange, all, {100, 1600}, 2100},
        // One channel's range: removed from every channel when blocks are shared, silenced on
        // channel 0 (the length kept) when streaming, and the audio inserted on every channel.
        {Path::SharedBlocks, W::PasteModeOverwriteRange, channel0, {100, 1600}, 2100},
        {Path::Streaming, W::PasteModeOverwriteRange, channel0, {100, 500, 550, 600, 1700}, 2200},
        {Path::Converting, W::PasteModeOverwriteRange, channel0, {100, 500, 550, 600, 1700}, 2200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(c.path) << " mode " << c.mode
                                          << (c.target.m_validForAllChanels ? "" : " on channel 0"));
        const auto target = session(stem);
        for (Int64 location : {100, 300, 350, 400, 1500})
            ASSERT_TRUE(m_document->addMarkerForRange(target, location, 0, "m"));
        WaveDocumentCopyInfo info;
        SampleChunk pastedAudio = sourceAudio;
        if (c.path == Path::SharedBlocks) info = m_document->copy(sourceInHere, Range(0, 200)).value();
        if (c.path == Path::Streaming) info = stereo.document->copy(stereoSource, Range(0, 200)).value();
        if (c.path == Path::Converting) {
            info = mono.document->copy(monoSource, Range(0, 200, {0})).value();
            pastedAudio = duplicated;
        }
        // Measured after the sources and the session are ready, so a difference could come from
        // the paste alone.
        const auto sizes = sampleFileSizes();

        auto pasted = m_document->paste(target, info, c.target, c.mode);
        ASSERT_TRUE(pasted);
        // The range is the same in each mode and path, because it describes the pasted audio and
        // not what was replaced.
        EXPECT_EQ(pasted.value(), Range(300, 200));
        EXPECT_EQ(markerLocations(*m_document, target), c.markers);
        EXPECT_EQ(m_document->lengthInFrames(target), c.length);

        // The length tells the two kinds of range overwrite apart: 2200 means that nothing was
        // removed and the audio was inserted, 2100 that frames 300 to 399 are gone.
        SampleChunk expected;
        if (c.mode == W::PasteModeOverwrite)
            expected = joined({slice(targetAudio, 0, 300), pastedAudio, slice(targetAudio, 500, 2000)});
        else if (c.mode == W::PasteModeInsert || c.length == 2200)
            expected = joined({slice(targetAudio, 0, 300), pastedAudio, slice(targetAudio, 300, 2000)});
        else
            expected = joined({slice(targetAudio, 0, 300), pastedAudio, slice(targetAudio, 400, 2000)});
        // The silenced stretch was [300, 400) on channel 0. The 200 inserted frames push it to
        // [500, 600), which is where the zeros are expected.
        if (c.mode == W::PasteModeOverwriteRange && c.length == 2200)
            std::fill(expected[0].begin() + 500, expected[0].begin() + 600, 0.0f);
        EXPECT_EQ(allSamples(*m_document, target), expected);
        // The other two paths have to write samples into this document, so the file sizes are
        // compared for shared blocks alone.
        if (c.path == Path::SharedBlocks) {
            EXPECT_EQ(sampleFileSizes(), sizes);
        }
        ASSERT_TRUE(m_document->discardEditingSession(target));
        pumpedEvents();
    }
}

// Sine of 1 kHz made at 48 kHz, compared with the ideal one at 44.1 kHz away from the edges.
double worstSineError(const std::vector<float>& samples, double rate) {
    const auto ideal = sine(1, static_cast<Int64>(samples.size()), 1000, rate)[0];
    double worst = 0;
    for (size_t i = 200; i + 200 < samples.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(samples[i]) - ideal[i]));
    return worst;
}

TEST_F(Paste, AcrossRatesAndChannelsThePastedLengthIsExactAndASineKeepsItsFrequency) {
    auto source = makeDocument("source", AudioFormat{48000.0f, 1, 4});
    // One frame more than a second, so the converted length is not a whole number and the rounding
    // matters.
    const Int64 frames = 48001;
    const auto copied = finishedRevision(*source.document, *source.clip, 0, sine(1, frames, 1000, 48000),
                                         AudioFormat{48000.0f, 1, 4});
    auto info = source.document->copy(copied, Range(0, frames));
    ASSERT_TRUE(info);
    // 48001 × 44100 / 48000 = 44100.92, which rounds to 44101. Truncation would lose the last
    // frame.
    const Int64 expected = std::llround(frames * 44100.0 / 48000.0);
    const auto stem = finishedRevision(constant(2, 1000, 0.25f));

    // The paste position is the end of the 1000-frame stem, so insert and overwrite must both
    // append and give the same length, 1000 + 44101 = 45101.
    for (auto mode : {WaveDocument::PasteModeInsert, WaveDocument::PasteModeOverwrite}) {
        SCOPED_TRACE(mode);
        const auto target = session(stem);
        auto pasted = m_document->paste(target, info.value(), Range(1000, 0), mode);
        ASSERT_TRUE(pasted);
        EXPECT_EQ(pasted.value(), Range(1000, expected));
        EXPECT_EQ(m_document->lengthInFrames(target), 1000 + expected);
        SampleChunk audio;
        m_document->readSamples(target, pasted.value(), audio);
        EXPECT_EQ(audio[0], audio[1]) << "mono goes to both channels";
        EXPECT_LT(worstSineError(audio[0], 44100), 2e-3);

        const auto events = pumpedEvents();
        // Rounds up to whole chunks of 512 source frames: 48001 frames make 94, the last of them
        // partial. With begin and finish that is 96 events.
        const size_t chunks = (frames + 511) / 512;
        ASSERT_EQ(events.size(), chunks + 2);
        EXPECT_EQ(events.front(), "beginPaste");
        EXPECT_EQ(events[1], "pasteProgress(0.00)");
        // Index 94 is the last progress event. Before the final chunk 93 × 512 = 47616 frames are
        // done, and 47616 / 48001 prints as 0.99, so 1.00 is not reached.
        EXPECT_EQ(events[chunks], "pasteProgress(0.99)") << "counts source frames, before the chunk";
        EXPECT_EQ(events.back(), "finishPaste(" + std::to_string(target.value) + ")");
        ASSERT_TRUE(m_document->discardEditingSession(target));
    }
}

TEST_F(Paste, APasteThatStopsEarlyFails) {
    auto other = makeDocument("other", kStereo);
    const auto copied = finishedRevision(*other.document, *other.clip, 0, staircaseChunk(2, 2000), kStereo);
    auto info = other.document->copy(copied, Range(0, 2000));
    const auto stem = finishedRevision(staircaseChunk(2, 100));

    // The disk fills on the second chunk: the insert is refused, and the first chunk's samples
    // leave the sample files, so the room told is the room the paste started with.
    auto target = session(stem);
    const auto sizes = sampleFileSizes();
    // Armed after the session and the size measurement, so the count starts with the paste's own
    // writes.
    foundation::testing::failNth(foundation::testing::FileOperation::Write, 3, false);
    auto refused = m_document->pasteInsert(target, info.value(), 50);
    foundation::testing::clearFailures();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 46);
    EXPECT_EQ(refused.error().cause, pxo::Cause::Storage);
    EXPECT_EQ(sampleFileSizes(), sizes);
    // The file sizes and the revision's length are separate checks: samples could be taken back
    // from the files while the session still listed them.
    EXPECT_EQ(m_document->lengthInFrames(target), 100);
    // The error appears twice because pasteInsert wraps paste, and both post it.
    EXPECT_EQ(pumpedEvents(), (Strings{"beginPaste", "pasteProgress(0.00)", "finishPaste(error 46)",
                                       "error(46)", "error(46)"}));
    ASSERT_TRUE(m_document->discardEditingSession(target));

    // A source whose rate the converter cannot take: nothing comes out although frames remain.
    auto broken = makeDocument("broken", kStereo);
    // The rate of 0 is accepted when the revision is stored and copied, so the fault shows up at
    // the paste.
    const auto noRate =
        finishedRevision(*broken.document, *broken.clip, 0, staircaseChunk(2, 700), AudioFormat{0.0f, 2, 4});
    target = session(stem);
    auto unconverted =
        m_document->pasteOverwrite(target, broken.document->copy(noRate, Range(0, 700)).value(), 0);
    ASSERT_FALSE(unconverted);
    EXPECT_EQ(unconverted.error().code, 47);
    EXPECT_EQ(unconverted.error().description, "Could not convert the pasted audio!");
    // No progress is posted, since the converter delivers nothing at all, but the paste that began
    // is still closed with its error.
    EXPECT_EQ(pumpedEvents(), (Strings{"beginPaste", "finishPaste(error 47)", "error(47)", "error(47)"}));

    // An insert that leaves a gap is refused by the store, and so is the paste.
    auto gap = m_document->pasteInsert(target, info.value(), 500);
    ASSERT_FALSE(gap);
    EXPECT_EQ(gap.error().code, 46);
}

TEST_F(Paste, RefusalsComeBeforeAnyPasteEvent) {
    const auto stem = finishedRevision(staircaseChunk(2, 100));
    const auto target = session(stem);

    // Copying needs a finished revision, because the record points at the source instead of
    // holding samples, and an open session could change under it.
    auto writable = m_document->copy(target, Range(0, 10));
    ASSERT_FALSE(writable);
    EXPECT_EQ(writable.error().code, 56);
    // Just the opening of the message is compared, so the explanation after it can be reworded.
    EXPECT_EQ(writable.error().description.substr(0, 58),
              "Copy can only be performed on readonly revisions because w");
    EXPECT_EQ(pumpedEvents(), Strings{"error(56)"});

    auto cutReadOnly = m_document->cut(stem, stem, Range(0, 10));
    ASSERT_FALSE(cutReadOnly);
    EXPECT_EQ(cutReadOnly.error().description, "Can not cut from a read only revision!");

    // A default copy record has no source document, and this is found before the paste begins.
    auto empty = m_document->pasteInsert(target, WaveDocumentCopyInfo{}, 0);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, 55);
    EXPECT_EQ(empty.error().description, "Source Document is nullptr!");
    auto readOnly = m_document->paste(stem, m_document->copy(stem, Range(0, 10)).value(), Range(0, 0),
                                      WaveDocument::PasteModeInsert);
    ASSERT_FALSE(readOnly);
    EXPECT_EQ(readOnly.error().code, 56);
    // In order: the cut's error, the empty paste's error twice because it went through
    // pasteInsert, and the direct paste's error once. No beginPaste or finishPaste is among them.
    EXPECT_EQ(pumpedEvents(), (Strings{"error(56)", "error(55)", "error(55)", "error(56)"}))
        << "the wrapper posts once more";
    EXPECT_EQ(m_document->lengthInFrames(target), 100);
}

TEST_F(Paste, CutWhilePlayingStopsFirstAndAFailedDuplicationKeepsTheRemoval) {
    const auto stem = finishedRevision(staircaseChunk(2, 100));
    auto target = session(stem);
    m_transport->m_state = TransportState::Playing;
    auto cut = m_document->cut(stem, target, Range(10, 20));
    ASSERT_TRUE(cut);
    // The stop has to come before the removal, so that the transport is not playing blocks while
    // they are taken out.
    EXPECT_EQ(m_transport->m_calls.front(), "stop");
    EXPECT_EQ(m_document->lengthInFrames(target), 80);
    ASSERT_TRUE(m_document->discardEditingSession(target));
    pumpedEvents();

    // The copy runs past its revision's end, so the blocks cannot be shared.
    target = session(stem);
    // Frames 90 to 109 are asked for, but the revision ends at 100. The copy succeeds all the
    // same, and the fault comes to light when the paste tries to share the blocks.
    auto pasted =
        m_document->pasteOverwriteRange(target, m_document->copy(stem, Range(90, 20)).value(), Range(0, 50));
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().code, 44);
    EXPECT_EQ(pasted.error().description, "could not duplicate data and overwrite in ::paste_async()");
    // The 50 target frames are removed before the duplication is tried, so 100 - 50 remain. A
    // caller that wants the old state back has to discard the session.
    EXPECT_EQ(m_document->lengthInFrames(target), 50) << "nothing is rolled back";
    EXPECT_EQ(pumpedEvents(), (Strings{"beginPaste", "finishPaste(error 44)", "error(44)", "error(44)"}));
}

TEST_F(Paste, EmptyCopiesAndCopiesPastTheSourcesEnd) {
    auto other = makeDocument("other", kStereo);
    const auto copied = finishedRevision(*other.document, *other.clip, 0, staircaseChunk(2, 1000), kStereo);
    const auto stem = finishedRevision(staircaseChunk(2, 100));
    const auto target = session(stem);

    // An empty copy counts as a success on both paths. The returned range has the paste position
    // and length 0, and begin and finish are posted with no progress between them.
    auto shared = m_document->pasteInsert(target, m_document->copy(stem, Range(5, 0)).value(), 7);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared.value(), Range(7, 0));
    auto streamed = m_document->pasteInsert(target, other.document->copy(copied, Range(5, 0)).value(), 7);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed.value(), Range(7, 0));
    const auto finish = "finishPaste(" + std::to_string(target.value) + ")";
    EXPECT_EQ(pumpedEvents(), (Strings{"beginPaste", finish, "beginPaste", finish}));

    // 900 of the 1200 frames exist: those are pasted.
    auto partial =
        m_document->pasteInsert(target, other.document->copy(copied, Range(100, 1200)).value(), 100);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial.value(), Range(100, 900));
    // The third argument is the first stair, so the pasted part must be source frames 100 to 999,
    // placed right after the target's own 100.
    EXPECT_EQ(allSamples(*m_document, target), joined({staircaseChunk(2, 100), staircaseChunk(2, 900, 100)}));
}

// Pastes restructure the target, so a running transport is stopped first and stays stopped.
TEST_F(Paste, EveryPasteStopsAPlayingOrRecordingDocumentAndDoesNotResume) {
    auto other = makeDocument("other", kStereo);
    const auto elsewhere =
        finishedRevision(*other.document, *other.clip, 0, staircaseChunk(2, 1000), kStereo);
    const auto stem = finishedRevision(staircaseChunk(2, 1000));
    using Run = std::function<bool(WaveDocumentRevisionID)>;
    // One paste for each way in: shared blocks, streaming from another document, and mixing. Each
    // makes its copy record when called and reports just success or failure, so the loop can treat
    // them alike.
    const std::vector<std::pair<std::string, Run>> pastes{
        {"shared insert",
         [&](auto target) {
             return bool(m_document->pasteInsert(target, m_document->copy(stem, Range(0, 100)).value(), 10));
         }},
        {"streamed overwrite",
         [&](auto target) {
             return bool(m_document->pasteOverwrite(
                 target, other.document->copy(elsewhere, Range(0, 100)).value(), 10));
         }},
        {"mix", [&](auto target) {
             return bool(m_document->pasteMix(target, other.document->copy(elsewhere, Range(0, 100)).value(),
                                              10, 1, 1));
         }}};
    for (const auto& [name, paste] : pastes)
        for (const auto state : {TransportState::Playing, TransportState::Recording}) {
            SCOPED_TRACE(name + (state == TransportState::Playing ? " while playing" : " while recording"));
            const auto target = session(stem);
            // The cursor is placed before the transport state is set and the call list cleared, so
            // nothing from the setup can appear among the recorded calls.
            ASSERT_TRUE(m_document->setCursorPositionInFrames(target, 500));
            m_transport->m_state = state;
            m_transport->m_calls.clear();
            ASSERT_TRUE(paste(target));
            // A lone "stop" means that playback is neither destroyed nor started again, in
            // contrast to a sample-rate change, which resumes a playing document.
            EXPECT_EQ(m_transport->m_calls, Strings{"stop"});
            EXPECT_EQ(m_transport->m_state, TransportState::Idle);
            ASSERT_TRUE(m_document->discardEditingSession(target));
            pumpedEvents();
        }
}

} // namespace
} // namespace vesk::test
