// Writing, inserting, deleting and cropping a revision's samples, and the marker edits with them.
#include "OperationsFixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace vesk::test {
namespace {

using SampleEdits = OperationsTest;

// The first field counts up from 1, because size() is read before the push: the first pair gets 1,
// the second 2. Label and numbering carry no meaning for the tests, which compare places only.
std::vector<Marker> markersAt(const std::vector<std::pair<Int64, Int64>>& locationsAndLengths) {
    std::vector<Marker> markers;
    for (const auto& [location, length] : locationsAndLengths)
        markers.push_back(Marker{static_cast<Int64>(markers.size() + 1), location, length, "m"});
    return markers;
}

// Keeps the order of the marker list, so a comparison with an expected table also fails when an
// edit reorders markers. Ids and labels are left out, so a table needs to state only location and
// length.
std::vector<std::pair<Int64, Int64>> placesOf(const std::vector<Marker>& markers) {
    std::vector<std::pair<Int64, Int64>> places;
    for (const auto& marker : markers)
        places.emplace_back(marker.location, marker.length);
    return places;
}

// Writing 20 frames at 90 into 100 frames replaces frames 90 to 99 and appends 10 more, so the
// length becomes 90 + 20 = 110. The marker at 99 lies inside the overwritten part and still stays
// put.
TEST_F(SampleEdits, WriteOverwritesAndLengthensWithoutMovingMarkers) {
    const auto revision = sessionWithAudio(100);
    setMarkers(revision, {50, 99});
    auto written = m_document->writeSamples(revision, 90,
                                            {std::vector<float>(20, -1.0f), std::vector<float>(20, -2.0f)});
    ASSERT_TRUE(written);
    EXPECT_EQ(written.value(), 20);
    EXPECT_EQ(m_document->lengthInFrames(revision), 110);
    // Frame 95 is inside the written part and frame 89 is the last one before it, so together they
    // pin where the write starts. The two channels got different values, which would expose
    // swapped channels.
    EXPECT_EQ(channel(revision, 1)[95], -2.0f);
    EXPECT_EQ(channel(revision, 0)[89], stair(89, 0));
    EXPECT_EQ(locations(revision), (std::vector<Int64>{50, 99}));

    // One channel of samples is offered to a revision that holds two. The clip refuses this
    // itself, and its code passes through unposted, unlike the document's own refusals such as 56,
    // which also arrive as events.
    auto wrongShape = m_document->writeSamples(revision, 0, {std::vector<float>(3, 0.0f)});
    EXPECT_FALSE(wrongShape) << "the clip's error comes back";
    EXPECT_EQ(wrongShape.error().code, 333);
    EXPECT_EQ(events(), Strings{}) << "and is not posted";
}

// An insert must shift markers by the number of frames really inserted. A refused insert reports 0
// frames, so the markers have to stay where the audio stayed.
TEST_F(SampleEdits, InsertMovesMarkersFromTheOffsetOnAndARefusedInsertMovesNone) {
    const auto revision = sessionWithAudio(100);
    setMarkers(revision, {39, 40, 80});
    auto inserted =
        m_document->insertSamples(revision, 40, {std::vector<float>(5, 0.5f), std::vector<float>(5, 0.5f)});
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted.value(), 5);
    // The offset itself counts as moved: the marker at 40 goes to 45 with the audio it marked,
    // while the one at 39 stays.
    EXPECT_EQ(locations(revision), (std::vector<Int64>{39, 45, 85}));
    // The sample that was at frame 40 now sits at 40 + 5 = 45, the same shift its marker got.
    EXPECT_EQ(channel(revision, 0)[45], stair(40, 0));

    // Offset 500 is past the end of the 105 frames present after the first insert. A caller has to
    // look at the returned count, since testing the result for success does not tell a refusal
    // apart.
    auto beyondTheEnd =
        m_document->insertSamples(revision, 500, {std::vector<float>(5, 0.5f), std::vector<float>(5, 0.5f)});
    ASSERT_TRUE(beyondTheEnd) << "a refused insert is a value of 0, not an error";
    EXPECT_EQ(beyondTheEnd.value(), 0);
    EXPECT_EQ(locations(revision), (std::vector<Int64>{39, 45, 85}));
    EXPECT_EQ(m_document->lengthInFrames(revision), 105);
}

// The read-only check has to come first in each of these operations, marker-only ones included,
// because finished revisions are what undo and redo return to.
TEST_F(SampleEdits, EveryWritingOperationRefusesAReadOnlyRevisionAndPostsTheError) {
    const auto finished = finishedRevisionWithAudio(0, 100);
    const SampleChunk chunk{std::vector<float>(5, 0.0f), std::vector<float>(5, 0.0f)};
    // Each entry reduces its call to the error code, so operations with different result types fit
    // one table. The map keeps one entry per name, so a repeated name would silently drop a case.
    const std::map<std::string, std::function<int32_t()>> operations{
        {"write", [&] { return m_document->writeSamples(finished, 0, chunk).error().code; }},
        {"insert", [&] { return m_document->insertSamples(finished, 0, chunk).error().code; }},
        {"delete", [&] { return m_document->deleteSamples(finished, {Range(0, 10)}).error().code; }},
        {"crop", [&] { return m_document->cropRange(finished, Range(0, 10)).error().code; }},
        {"removeIn",
         [&] { return m_document->removeMarkersAndSelectionsInRange_nonewrev(finished, 0, 1).error().code; }},
        {"removeOutside",
         [&] {
             return m_document->removeMarkersAndSelectionsOutsideRange_nonewrev(finished, 0, 1).error().code;
         }},
        {"moveLeft",
         [&] {
             return m_document->moveMarkersAndSelectionsAfterOffsetToLeftByLength_nonewrev(finished, 0, 1)
                 .error()
                 .code;
         }},
        {"moveRight",
         [&] {
             return m_document->moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(finished, 0, 1)
                 .error()
                 .code;
         }},
    };
    for (const auto& [name, run] : operations) {
        EXPECT_EQ(run(), 56) << name;
        EXPECT_EQ(events(), Strings{"error(56)"}) << name;
        EXPECT_EQ(m_handler->lastError().description, "Can not write to a read only revision!");
        // Clearing after each run lets the next one expect exactly one error event, whatever order
        // the map yields its entries in.
        m_handler->clear();
    }
    // After all the refused calls the first channel still holds its 100 original samples.
    EXPECT_EQ(channel(finished, 0), stairs(framesFrom(0, 100), 0));
}

// These operations look at a marker's location and ignore its length. With start 100 and length 50
// both 100 and 150 count as inside, while {99, 5} counts as outside although it reaches to 104.
TEST_F(SampleEdits, MarkerOperationsChangeLocationsOnlyAndIncludeBothEnds) {
    const auto revision = sessionWithAudio(10);
    // The markers lie far beyond the 10 frames of audio on purpose: these operations work on the
    // numbers alone and do not clamp to the length of the revision.
    const auto input = markersAt({{99, 5}, {100, 7}, {120, 0}, {150, 3}, {151, 0}});
    using Edit = std::function<status(WaveDocumentRevisionID)>;
    struct Case {
        const char* name;
        Edit edit;
        std::vector<std::pair<Int64, Int64>> expected;
    };
    const std::vector<Case> cases{
        {"remove in [100, 150]",
         [&](auto r) { return m_document->removeMarkersAndSelectionsInRange_nonewrev(r, 100, 50); },
         {{99, 5}, {151, 0}}},
        {"remove outside [100, 150]",
         [&](auto r) { return m_document->removeMarkersAndSelectionsOutsideRange_nonewrev(r, 100, 50); },
         {{100, 7}, {120, 0}, {150, 3}}},
        {"move left from 120",
         [&](auto r) {
             // From 120 on, locations drop by 20, so {120, 0} becomes {100, 0} and now shares its
             // location with {100, 7}. Neither is merged or dropped, and their order in the list
             // stays.
             return m_document->moveMarkersAndSelectionsAfterOffsetToLeftByLength_nonewrev(r, 120, 20);
         },
         {{99, 5}, {100, 7}, {100, 0}, {130, 3}, {131, 0}}},
        {"move right from 120",
         [&](auto r) {
             // The offset is inclusive here too: 120 becomes 140, and {100, 7} stays although it
             // is the marker just before it.
             return m_document->moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(r, 120, 20);
         },
         {{99, 5}, {100, 7}, {140, 0}, {170, 3}, {171, 0}}},
    };
    for (const auto& testCase : cases) {
        // The full input is put back before each case, so a case never sees the markers left by
        // the one before and one session can serve them all.
        ASSERT_TRUE(m_document->replaceMarkers(revision, input));
        ASSERT_TRUE(testCase.edit(revision)) << testCase.name;
        EXPECT_EQ(placesOf(m_document->markers(revision)), testCase.expected) << testCase.name;
    }
    ASSERT_TRUE(m_document->replaceMarkers(revision, {}));
    EXPECT_TRUE(m_document->removeMarkersAndSelectionsInRange_nonewrev(revision, 0, 10))
        << "no markers is fine";
}

TEST_F(SampleEdits, DeleteAndCropMarkerTables) {
    // One row runs either a crop or a delete, chosen by the flag, on a fresh revision of 1000
    // frames. Its name appears in each failure message, since the rows share the same assertions.
    struct Case {
        const char* name;
        bool crop;
        Range range;
        // A length of 0 makes a point, anything longer a region. For the delete of [100, 150),
        // {90, 30} loses frames 100 to 119 and becomes {90, 10}, while {120, 500} loses its first
        // 30 frames and becomes {100, 470}. {110, 10} has no audio left and goes; {60, 40} ends at
        // 100 and is untouched.
        std::vector<std::pair<Int64, Int64>> before;
        // Crop results are counted from the start of the range: cropping to [100, 150) turns {140,
        // 20} into {40, 10} and {90, 15}, which reaches to 105, into {0, 5}. {150, 9} keeps no
        // audio and goes, whereas a point at 150 stays as {50, 0}.
        std::vector<std::pair<Int64, Int64>> after;
        // Also shows that a crop may overrun the end: [900, 1200) on 1000 frames keeps 100, and
        // the region {950, 200} is cut to {50, 50} at the end of the audio.
        Int64 lengthAfter;
    };
    // Points go by their location, both ends of the range included; a region keeps what is left
    // of its audio and goes only when none is left.
    const std::vector<Case> cases{
        {"delete [100, 150)",
         false,
         Range(100, 50),
         {{99, 0}, {100, 0}, {120, 0}, {150, 0}, {151, 0}},
         {{99, 0}, {101, 0}},
         950},
        {"delete [100, 150) shrinks the regions it reaches",
         false,
         Range(100, 50),
         {{90, 30}, {50, 200}, {120, 500}, {100, 50}, {110, 10}, {150, 5}, {60, 40}},
         {{90, 10}, {50, 150}, {100, 470}, {100, 5}, {60, 40}},
         950},
        {"crop to [100, 150)",
         true,
         Range(100, 50),
         {{99, 0}, {100, 0}, {150, 0}, {151, 0}},
         {{0, 0}, {50, 0}},
         50},
        {"crop to [100, 150) keeps the regions' audio inside it",
         true,
         Range(100, 50),
         {{100, 4}, {150, 9}, {50, 200}, {140, 20}, {90, 15}, {50, 50}},
         {{0, 4}, {0, 50}, {40, 10}, {0, 5}},
         50},
        {"crop to [900, 1200) removes no tail",
         true,
         Range(900, 300),
         {{899, 0}, {900, 0}, {999, 0}, {1000, 0}, {950, 200}},
         {{0, 0}, {99, 0}, {100, 0}, {50, 50}},
         100},
        {"crop to an empty range keeps only points at its start",
         true,
         Range(400, 0),
         {{399, 0}, {400, 0}, {400, 2}, {401, 0}},
         {{0, 0}},
         0},
    };
    for (const auto& testCase : cases) {
        // A new session per row, because each edit shortens the audio and the tables are written
        // against 1000 frames.
        const auto revision = sessionWithAudio(1000);
        ASSERT_TRUE(m_document->replaceMarkers(revision, markersAt(testCase.before)));
        if (testCase.crop) {
            // The value of a crop is the new length of the revision, so it must agree with
            // lengthInFrames below.
            auto cropped = m_document->cropRange(revision, testCase.range);
            ASSERT_TRUE(cropped) << testCase.name;
            EXPECT_EQ(cropped.value(), testCase.lengthAfter) << testCase.name;
        } else {
            ASSERT_TRUE(m_document->deleteSamples(revision, {testCase.range})) << testCase.name;
        }
        EXPECT_EQ(m_document->lengthInFrames(revision), testCase.lengthAfter) << testCase.name;
        EXPECT_EQ(placesOf(m_document->markers(revision)), testCase.after) << testCase.name;
    }
}

// The range is half-open on the audio: frames 100 to 149 remain, which is 50 frames, and both
// channels are cut at the same place.
TEST_F(SampleEdits, CropKeepsExactlyTheRangesAudio) {
    const auto revision = sessionWithAudio(1000);
    ASSERT_TRUE(m_document->cropRange(revision, Range(100, 50)));
    EXPECT_EQ(channel(revision, 0), stairs(framesFrom(100, 150), 0));
    EXPECT_EQ(channel(revision, 1), stairs(framesFrom(100, 150), 1));
}

// All ranges of one delete refer to the audio as it was before the call. Removing them one by one
// without care would shift the later ones, so each list is tried in every order and must give the
// same result.
TEST_F(SampleEdits, DeletingSeveralRangesRemovesTheSameAudioInAnyOrder) {
    struct Case {
        std::vector<Range> ranges;
        std::vector<std::pair<Int64, Int64>> removed; // [begin, end) of the original audio
    };
    const std::vector<Case> cases{
        {{Range(0, 10), Range(100, 10), Range(500, 20)}, {{0, 10}, {100, 110}, {500, 520}}},
        {{Range(990, 10), Range(0, 1)}, {{0, 1}, {990, 1000}}},
        // Overlapping ranges remove their union.
        {{Range(100, 50), Range(120, 80)}, {{100, 200}}},
        {{Range(100, 100), Range(120, 10)}, {{100, 200}}},
        {{Range(300, 10), Range(300, 0), Range(310, 0), Range(200, 0)}, {{300, 310}}},
    };
    for (const auto& testCase : cases) {
        // Builds the expected audio independently of the delete: the original frame numbers
        // outside all the removed spans, in ascending order.
        std::vector<Int64> kept;
        for (Int64 frame = 0; frame < 1000; ++frame)
            if (std::none_of(testCase.removed.begin(), testCase.removed.end(),
                             [&](const auto& r) { return frame >= r.first && frame < r.second; }))
                kept.push_back(frame);
        auto ranges = testCase.ranges;
        // next_permutation visits only the orders after the one it starts from, so the list has to
        // begin sorted. Range(300, 0) then comes before Range(300, 10), and the four distinct
        // ranges of the last case give 24 orders.
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
            return std::pair(a.m_begin, a.m_length) < std::pair(b.m_begin, b.m_length);
        });
        do {
            const auto revision = sessionWithAudio(1000);
            ASSERT_TRUE(m_document->deleteSamples(revision, ranges));
            std::string order;
            // Spells out the current order, for example "[0+10][100+10][500+20]", so a failure
            // shows which permutation broke.
            for (const auto& range : ranges)
                order += "[" + std::to_string(range.m_begin) + "+" + std::to_string(range.m_length) + "]";
            EXPECT_EQ(channel(revision, 0), stairs(kept, 0)) << order;
            EXPECT_EQ(channel(revision, 1), stairs(kept, 1)) << order;
        } while (std::next_permutation(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
            // Has to be the same ordering as in the sort above. The call returns false once the
            // last permutation has been used, which ends the loop.
            return std::pair(a.m_begin, a.m_length) < std::pair(b.m_begin, b.m_length);
        }));
    }
}

// Taking frames out of one channel alone would put the channels out of step, so a range that names
// channels is silenced in place, and only ranges without channels shorten the audio.
TEST_F(SampleEdits, AChannelSubsetRangeIsSilencedOnItsChannelsBeforeOtherRangesAreRemoved) {
    const auto revision = sessionWithAudio(1000);
    setMarkers(revision, {10, 25, 600});
    // The subset range sits after the removed one: silenced on the unshortened audio.
    ASSERT_TRUE(m_document->deleteSamples(revision, {Range(500, 100, {1}), Range(0, 20)}));
    EXPECT_EQ(m_document->lengthInFrames(revision), 980);
    const auto left = channel(revision, 0);
    const auto right = channel(revision, 1);
    EXPECT_EQ(left, stairs(framesFrom(20, 1000), 0)) << "the other channel keeps its audio";
    for (Int64 frame = 0; frame < 980; ++frame) {
        // Maps a frame of the shortened audio back over the 20 removed ones. The silence over
        // original frames 500 to 599 therefore shows up at 480 to 579.
        const Int64 original = frame + 20;
        EXPECT_EQ(right[frame], original >= 500 && original < 600 ? 0.0f : stair(original, 1)) << frame;
    }
    // The marker at 10 went with the removed range; 25 and 600 moved left by 20. A real delete of
    // [500, 600) would have taken the point at 600 as well, as the end counts for points.
    EXPECT_EQ(locations(revision), (std::vector<Int64>{5, 580})) << "the subset range's markers stay";
    EXPECT_EQ(events(), (Strings{"beginEffect(Silence Audio)", "effectProgress(0.00)",
                                 "finishEffect(" + std::to_string(revision.value) + ")"}));

    // Naming both channels explicitly still means silencing and not removal. Range(290, 100, {0,
    // 1}) also overruns the 300 frames, and only its part inside the audio is silenced, so nothing
    // is appended.
    const auto silenceOnly = sessionWithAudio(300);
    ASSERT_TRUE(m_document->deleteSamples(silenceOnly, {Range(0, 10, {0}), Range(290, 100, {0, 1})}));
    EXPECT_EQ(m_document->lengthInFrames(silenceOnly), 300) << "silencing keeps the length";
    EXPECT_EQ(channel(silenceOnly, 1)[5], stair(5, 1));
    EXPECT_EQ(channel(silenceOnly, 0)[5], 0.0f);
    EXPECT_EQ(channel(silenceOnly, 1)[295], 0.0f);
}

// The subset range starts at 5000, far beyond the 1000 frames, and is passed over. The other two
// each remove 100 frames, which leaves 800, the original frames 100 to 899.
TEST_F(SampleEdits, ASubsetRangeWithNothingToSilenceIsSkippedAndTheRestOfTheDeleteProceeds) {
    const auto revision = sessionWithAudio(1000);
    ASSERT_TRUE(m_document->deleteSamples(revision, {Range(0, 100), Range(5000, 10, {1}), Range(900, 100)}));
    EXPECT_EQ(m_document->lengthInFrames(revision), 800);
    EXPECT_EQ(channel(revision, 1), stairs(framesFrom(100, 900), 1));
    EXPECT_EQ(events(), Strings{}) << "nothing was silenced and nothing failed";
}

// Each refused call also meets the condition tested next, so the code that comes back shows which
// test ran first: 55 for the empty list, 56 for read-only, 57 for recording.
TEST_F(SampleEdits, DeleteRefusesInTheOrderEmptyListReadOnlyRecording) {
    const auto finished = finishedRevisionWithAudio(0, 100);
    EXPECT_EQ(m_document->deleteSamples(finished, {}).error().code, 55) << "tested before read-only";
    m_transport->m_state = TransportState::Recording;
    EXPECT_EQ(m_document->deleteSamples(finished, {Range(0, 1)}).error().code, 56)
        << "tested before recording";
    const auto revision = sessionWithAudio(100);
    m_transport->m_state = TransportState::Recording;
    setMarkers(revision, {50});
    auto refused = m_document->deleteSamples(revision, {Range(0, 60)});
    EXPECT_EQ(refused.error().code, 57);
    EXPECT_EQ(refused.error().description, "can not delete while recording!");
    EXPECT_EQ(events(), (Strings{"error(57)"}));
    EXPECT_EQ(m_document->lengthInFrames(revision), 100);
    EXPECT_EQ(locations(revision), std::vector<Int64>{50});
    // The refusal comes before playback is touched: no stop or any other call reached the
    // transport.
    EXPECT_TRUE(m_transport->m_calls.empty());
}

// A range without channels must lie fully inside the audio. Range(990, 20) would end at 1010 and
// Range(-5, 10) starts before 0; neither is trimmed to fit, in contrast to a crop or a silenced
// range.
TEST_F(SampleEdits, ADeleteThatRemovesNothingFailsAndTheCutWithIt) {
    for (const Range& range : {Range(1000, 10), Range(990, 20), Range(-5, 10)}) {
        SCOPED_TRACE(std::to_string(range.m_begin) + "+" + std::to_string(range.m_length));
        const auto revision = sessionWithAudio(1000);
        auto deleted = m_document->deleteSamples(revision, {range});
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().code, 59);
        EXPECT_EQ(events(), Strings{"error(59)"});
        EXPECT_EQ(m_document->lengthInFrames(revision), 1000);
    }
    const auto source = finishedRevisionWithAudio(0, 1000);
    const auto target = m_document->beginEditingSession(source, "Cut", true, "test");
    ASSERT_TRUE(target);
    // The range ends at 1005 in a source of 1000 frames, so the delete inside the cut fails and
    // its code is handed on to the caller.
    auto cut = m_document->cut(source, target.value(), Range(995, 10));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().code, 59) << "the cut says why";
}

TEST_F(SampleEdits, CropRefusesInTheOrderReadOnlyRecordingChannelSubset) {
    const auto finished = finishedRevisionWithAudio(0, 100);
    m_transport->m_state = TransportState::Recording;
    // All three reasons to refuse hold at once here, and read-only wins. The calls below take away
    // one reason at a time to bring out the next code.
    EXPECT_EQ(m_document->cropRange(finished, Range(0, 1, {0})).error().code, 56);
    const auto revision = sessionWithAudio(100);
    m_transport->m_state = TransportState::Recording;
    EXPECT_EQ(m_document->cropRange(revision, Range(0, 1, {0})).error().code, 57);
    // With recording over, only the channel list is left to object to. Channels must keep one
    // common length, so a crop cannot apply to some of them.
    m_transport->m_state = TransportState::Idle;
    auto subset = m_document->cropRange(revision, Range(0, 1, {0}));
    EXPECT_EQ(subset.error().code, 58);
    EXPECT_EQ(subset.error().description, "can only trim samples from all channels at the same time!");
    EXPECT_EQ(m_document->lengthInFrames(revision), 100);
    EXPECT_TRUE(m_transport->m_calls.empty());
}

// The remembered frame is a plain number that does not follow the audio: after deleting frames 0
// to 99 playback resumes at 800 and not at 700. It resumes only when that frame is still inside
// the new length.
TEST_F(SampleEdits, DeleteAndCropResumePlaybackAtTheRememberedFrameWhileItIsInside) {
    struct Case {
        const char* name;
        bool crop;
        Range range;
        // The 2 in "play(2,800)" is a placeholder that the loop replaces. Deleting [700, 1000)
        // leaves 700 frames and cropping to 500 leaves 500, so 800 is outside and no play call
        // follows.
        Strings calls;
    };
    const std::vector<Case> cases{
        {"delete before the cursor", false, Range(0, 100), {"stop", "play(2,800)"}},
        {"delete up to the end", false, Range(700, 300), {"stop"}},
        {"crop keeping 900 frames", true, Range(50, 900), {"stop", "destroyPlayback", "play(2,800)"}},
        {"crop keeping 500 frames", true, Range(0, 500), {"stop", "destroyPlayback"}},
    };
    for (const auto& testCase : cases) {
        const auto revision = sessionWithAudio(1000);
        startPlayingAt(revision, 800);
        if (testCase.crop)
            ASSERT_TRUE(m_document->cropRange(revision, testCase.range));
        else
            ASSERT_TRUE(m_document->deleteSamples(revision, {testCase.range}));
        auto calls = testCase.calls;
        // Only the play call carries a revision id, which is not known until the session exists.
        for (auto& call : calls)
            if (call.starts_with("play(")) call = "play(" + std::to_string(revision.value) + ",800)";
        EXPECT_EQ(m_transport->m_calls, calls) << testCase.name;
        // Puts the transport back to idle so that the audio of the next case is not set up while
        // playback counts as running.
        m_transport->m_state = TransportState::Idle;
    }
    // Nothing was playing, so there is neither a stop nor a play, only the dropped player.
    const auto idle = sessionWithAudio(1000);
    ASSERT_TRUE(m_document->cropRange(idle, Range(0, 10)));
    EXPECT_EQ(m_transport->m_calls, Strings{"destroyPlayback"}) << "crop always drops the player";
}

// Removing whole frames only changes which parts of the stored samples a revision refers to. A
// copy of the audio would show here as a new or longer sample file.
TEST_F(SampleEdits, DeleteAndCropOnAllChannelsWriteNoSamples) {
    const auto revision = sessionWithAudio(5000);
    // Sizes are keyed by full path, so a file that appears or vanishes makes the maps differ just
    // as a grown one does.
    auto sampleFileSizes = [&] {
        std::map<std::string, std::uintmax_t> sizes;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_directory))
            if (entry.path().filename() == "samples.float32")
                sizes[entry.path().string()] = entry.file_size();
        return sizes;
    };
    const auto before = sampleFileSizes();
    // Without this an unexpected directory layout would give two empty maps, and the final
    // comparison would pass without testing anything.
    ASSERT_FALSE(before.empty());
    // Removes 100 + 1000 + 10 frames and leaves 3890, so the crop below to 2000 frames starting at
    // 100 lies inside what is left.
    ASSERT_TRUE(m_document->deleteSamples(revision, {Range(10, 100), Range(2000, 1000), Range(4000, 10)}));
    ASSERT_TRUE(m_document->cropRange(revision, Range(100, 2000)));
    EXPECT_EQ(m_document->lengthInFrames(revision), 2000);
    EXPECT_EQ(sampleFileSizes(), before);
}

} // namespace
} // namespace vesk::test
