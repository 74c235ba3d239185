// Queries, cursor, playback format and playback source of a document.
#include "DocumentFixture.h"

#include <stdexcept>

namespace vesk::test {
namespace {

using RevisionQueries = DocumentTest;

// An id the document never issued is a caller mistake, so these calls throw, whereas refusals on a
// known revision, such as code 56 for a read-only one, come back as an error result. The counts
// and flags checked at the end prove that the id lookup runs before any side effect.
TEST_F(RevisionQueries, UnknownRevisionIdsThrowOutOfRange) {
    const WaveDocumentRevisionID unknown{42};
    // Playing is the state in which a format change or a source switch acts on the transport, so
    // an empty call list at the end means something. With an idle transport, most of these calls
    // would leave no trace anyway.
    m_transport->m_state = TransportState::Playing;
    EXPECT_THROW((void)m_document->documentRevisionByID(unknown), std::out_of_range);
    EXPECT_THROW((void)m_document->mutableDocumentStateByID(unknown), std::out_of_range);
    EXPECT_THROW((void)m_document->lengthInFrames(unknown), std::out_of_range);
    EXPECT_THROW((void)m_document->cursorPositionInFrames(unknown), std::out_of_range);
    EXPECT_THROW((void)m_document->setPlaybackFormat(unknown, formats::k44Khz32BitStereo), std::out_of_range);
    EXPECT_THROW(m_document->setPlaybackSourceRevision(unknown), std::out_of_range);
    EXPECT_THROW((void)m_document->beginEditingSession(unknown, "x", true, "t"), std::out_of_range);
    EXPECT_THROW((void)m_document->finishEditingSession(unknown, ""), std::out_of_range);
    EXPECT_THROW((void)m_document->discardEditingSession(unknown), std::out_of_range);
    EXPECT_THROW((void)m_document->canUndo(unknown), std::out_of_range);
    EXPECT_THROW((void)m_document->addMarkerForRange(unknown, 0, 0, "m"), std::out_of_range);
    EXPECT_THROW((void)m_document->metadata(unknown), std::out_of_range);
    // Nothing was made or changed by the refused calls.
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 1u);
    EXPECT_FALSE(m_document->changedSinceSave());
    EXPECT_TRUE(m_transport->m_calls.empty()) << "refused before the transport was touched";
}

// The checksum is the rate, plus the sum over channels of each block's size and twice its file
// offset (summed as a float), plus the channel count, plus the length.
TEST_F(RevisionQueries, TheAudioChecksumFollowsTheBlocksAndIgnoresMarkers) {
    const auto first = finishedRevisionWithAudio(0, 1000); // one block per channel: size 1000 at 0
    // Each of the two channels adds 1000 + 2 * 0, so the sum is 44100 + 2000 + 2 + 1000 = 47102.
    EXPECT_EQ(calculateChecksumForWaveDocumentRevision(m_document->documentRevisionByID(first), m_clip),
              44100 + 2 * 1000 + 2 + 1000);

    auto session = m_document->beginEditingSession(first, "Overwrite", true, "test");
    ASSERT_TRUE(session);
    // The 100 frames land inside the existing 1000, so the length stays 1000 while each channel's
    // single block is split in three. New samples go to the end of the file data, which is why the
    // middle block has offset 1000.
    ASSERT_TRUE(m_document->writeSamples(session.value(), 500, staircaseChunk(2, 100)));
    // Blocks [0, 500) at 0, [500, 600) appended at 1000 and [600, 1000) at 600.
    const Int64 blocks = 500 + (100 + 2 * 1000) + (400 + 2 * 600);
    const auto& overwritten = m_document->documentRevisionByID(session.value());
    // Per channel the blocks give 500 + 2100 + 1600 = 4200, so the total is 44100 + 8400 + 2 +
    // 1000 = 53502. It differs from the 47102 before the overwrite although rate, channels and
    // length are the same.
    EXPECT_EQ(calculateChecksumForWaveDocumentRevision(overwritten, m_clip), 44100 + 2 * blocks + 2 + 1000);

    // The marker goes into a copy, so the document's own revision stays as it was and both can be
    // compared afterwards.
    WaveDocumentRevision withMarkers = overwritten;
    withMarkers.state.markers.push_back(Marker{1, 10, 0, "m"});
    EXPECT_EQ(calculateChecksumForWaveDocumentRevision(withMarkers, m_clip),
              calculateChecksumForWaveDocumentRevision(overwritten, m_clip));
    // A clip that is already gone yields 0 instead of an error, so callers must not take 0 for the
    // checksum of real audio.
    EXPECT_EQ(calculateChecksumForWaveDocumentRevision(overwritten, std::weak_ptr<AudioClip>()), 0);
}

// One cursor value is shared by the revisions, and the limit is applied on each read. Set to 1000
// through the longer revision, it reads as 600 in the 600-frame one and still as 1000 in the
// longer one, so the first read must not store its clamped result.
TEST_F(RevisionQueries, CursorReadsAreClampedToTheRevisionWithoutChangingIt) {
    const auto longer = finishedRevisionWithAudio(0, 1200);
    const auto shorter = finishedRevisionWithAudio(0, 600);
    ASSERT_TRUE(m_document->setCursorPositionInFrames(longer, 1000));
    EXPECT_EQ(m_document->cursorPositionInFrames(shorter), 600);
    EXPECT_EQ(m_document->cursorPositionInFrames(longer), 1000);
    EXPECT_DOUBLE_EQ(m_document->cursorPositionInSeconds(longer), 1000.0 / 44100.0);
}

// Unlike a read, a set clamps before it stores. The event carries the stored value, so asking for
// a huge frame reports 600, the revision's length, and asking for -5 reports 0. The end position
// itself is allowed.
TEST_F(RevisionQueries, SettingTheCursorClampsStoresAndRaisesOneEvent) {
    const auto revision = finishedRevisionWithAudio(0, 600);
    ASSERT_TRUE(m_document->setCursorPositionInFrames(revision, 1'000'000'000'000));
    EXPECT_EQ(m_document->cursorPositionInFrames(revision), 600);
    ASSERT_TRUE(m_document->setCursorPositionInFrames(revision, -5));
    EXPECT_EQ(m_document->cursorPositionInFrames(revision), 0);
    // Events are queued, so the handler's list is complete only after the pump.
    pump();
    EXPECT_EQ(m_handler->events(), (std::vector<std::string>{"cursor(600)", "cursor(0)"}));
    EXPECT_TRUE(m_transport->m_calls.empty()) << "an idle transport is not touched";
}

TEST_F(RevisionQueries, SettingTheCursorWhilePlayingMovesThePlayerOrReportsItsFailure) {
    const auto revision = finishedRevisionWithAudio(0, 600);
    m_transport->m_state = TransportState::Playing;
    ASSERT_TRUE(m_document->setCursorPositionInFrames(revision, 100));
    // The player is addressed with id 0, not with the id of the revision whose cursor was set. No
    // playback source has been chosen in this test.
    EXPECT_EQ(m_transport->m_calls, (std::vector<std::string>{"reposition(0,100)"}));

    // The cursor is stored before the player is moved, so a failing player leaves it at 200. The
    // caller gets the player's error, and the handler sees error(12) in place of a cursor(200)
    // event.
    m_transport->m_failReposition = true;
    auto result = m_document->setCursorPositionInFrames(revision, 200);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 12);
    EXPECT_EQ(m_document->cursorPositionInFrames(revision), 200) << "the cursor keeps the new value";
    pump();
    EXPECT_EQ(m_handler->events(), (std::vector<std::string>{"cursor(100)", "error(12)"}));
}

// Truncation is toward zero: 1.99999 s is 88199.559 frames and becomes 88199, and half a frame
// before zero becomes 0, where rounding down would give -1. Negative times pass through, so
// callers that need a valid position must limit it themselves.
TEST_F(RevisionQueries, FramesAndSecondsConvertByTruncationWithoutClamping) {
    EXPECT_EQ(m_document->convertFromSecondsToFrames(0, 1.99999), 88199);
    EXPECT_EQ(m_document->convertFromSecondsToFrames(0, -0.5 / 44100.0), 0);
    EXPECT_EQ(m_document->convertFromSecondsToFrames(0, -1.0), -44100);
    EXPECT_DOUBLE_EQ(m_document->convertFromFramesToSeconds(0, 88200), 2.0);
    const auto revision = finishedRevisionWithAudio(0, 441);
    EXPECT_EQ(m_document->lengthInFrames(revision), 441);
    EXPECT_DOUBLE_EQ(m_document->lengthInSeconds(revision), 0.01);
}

TEST_F(RevisionQueries, ChangedSinceSaveCountsRevisionsNotContent) {
    EXPECT_FALSE(m_document->changedSinceSave());
    auto session = m_document->beginEditingSession(0, "Cut", true, "test");
    ASSERT_TRUE(session);
    // An open session already counts as a revision, before it is finished. Discarding it removes
    // the revision again, which brings the flag back to false.
    EXPECT_TRUE(m_document->changedSinceSave());
    ASSERT_TRUE(m_document->discardEditingSession(session.value()));
    EXPECT_FALSE(m_document->changedSinceSave());

    session = m_document->beginEditingSession(0, "Cut", true, "test");
    ASSERT_TRUE(m_document->finishEditingSession(session.value(), ""));
    // Undo returns the id of the revision to go back to, here the parent 0. The undone revision
    // stays in the document, so the count is still above the saved one.
    const auto undone = m_document->undo(session.value());
    EXPECT_EQ(undone, WaveDocumentRevisionID(0));
    EXPECT_TRUE(m_document->changedSinceSave()) << "undo does not take a revision away";
    EXPECT_EQ(m_document->initialDocumentRevisionID(), WaveDocumentRevisionID(0));
}

// The read-only check has to come before the transport is stopped; otherwise a refused change
// would still interrupt playback. For a writable revision the stop and the release of the player
// happen without comparing the old and new format.
TEST_F(RevisionQueries, PlaybackFormatRefusesReadOnlyRevisionsAndStopsTheTransportOtherwise) {
    m_transport->m_state = TransportState::Playing;
    const AudioFormat sixteenBit{44100, 2, 2};
    auto refused = m_document->setPlaybackFormat(0, sixteenBit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 56);
    EXPECT_EQ(refused.error().description, "Can not write to a read only revision!");
    EXPECT_EQ(m_document->documentStateByID(0).playbackFormat, formats::k44Khz32BitStereo);
    EXPECT_TRUE(m_transport->m_calls.empty()) << "a refused change leaves playback running";

    auto session = m_document->beginEditingSession(0, "Bit depth", false, "test");
    ASSERT_TRUE(m_document->setPlaybackFormat(session.value(), formats::k44Khz32BitStereo));
    EXPECT_EQ(m_transport->m_calls, (std::vector<std::string>{"stop", "destroyPlayback"}))
        << "stops even when the format is unchanged";
    ASSERT_TRUE(m_document->setPlaybackFormat(session.value(), sixteenBit));
    EXPECT_EQ(m_document->documentStateByID(session.value()).playbackFormat, sixteenBit);
    pump();
    // The error event was queued by the refusal at the start. Finding it last also means that the
    // two accepted changes left no event behind it.
    EXPECT_EQ(m_handler->events().back(), "error(56)") << "or earlier: the refusal is posted";
}

// The clip and playback formats differ in all three fields, so the result shows where each one
// comes from: 48000 and 2 channels from the clip, 2 bytes per sample from the playback format.
TEST_F(RevisionQueries, ProposedExportFormatTakesClipRateAndChannelsAndPlaybackWidth) {
    auto session = m_document->beginEditingSession(0, "Convert", true, "test");
    const auto id = session.value();
    const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(id);
    m_clip->setAudioFormat(clipRevision, {48000, 2, 4});
    ASSERT_TRUE(m_document->setPlaybackFormat(id, {44100, 1, 2}));
    EXPECT_EQ(m_document->proposedExportFormat(id), (AudioFormat{48000, 2, 2}));
}

// The type list is spelled out here, so a new kind or a changed order has to be entered by hand.
// The extension list is built from it, type by type, with "aifc" as the one extra entry at the
// end.
TEST(ImportTypes, ListTheElevenKindsAndTheirExtensionsInOrder) {
    EXPECT_EQ(WaveDocument::supportedImportAudioFileTypes(),
              (std::vector<AudioFileType>{AudioFileTypeMP3, AudioFileTypeM4A, AudioFileTypeMP4,
                                          AudioFileTypeWAV, AudioFileTypeCAF, AudioFileTypeAIFF,
                                          AudioFileTypeOGG, AudioFileTypeFLAC, AudioFileTypeWaveDocument,
                                          AudioFileTypeNorvan2File, AudioFileTypeMorvaFile}));
    const auto extensions = WaveDocument::supportedImportAudioFileExtensions();
    std::vector<std::string> expected;
    for (const auto type : WaveDocument::supportedImportAudioFileTypes())
        for (const auto& extension : AudioFileTypeExtensions(type))
            expected.push_back(extension.string());
    expected.push_back("aifc"); // read as AIFF, never written
    EXPECT_EQ(extensions, expected);
    ASSERT_FALSE(extensions.empty());
    EXPECT_EQ(AudioFileTypeByExtension(extensions.front()), AudioFileTypeMP3);
    // Looking up "aifc" must give AIFF even though the AIFF extension list does not contain it.
    EXPECT_EQ(AudioFileTypeByExtension(extensions.back()), AudioFileTypeAIFF);
}

// Switching the source while playing resumes at the same time in the new revision, only when
// that time lies inside it at the new revision's own rate.
struct SourceSwitchCase {
    const char* name;
    // A rate of 0 keeps the default rate: in those cases frame 50000 stays frame 50000.
    Float32 newRate;
    // Counted in frames at the new revision's rate, so it is compared with the converted position,
    // not with the old one.
    Int64 newLength;
    std::vector<std::string> expectedCalls;
};

// The fixture is built anew for each case, so revision ids start over. The second revision made is
// 2, which is the id in the expected play calls.
class PlaybackSourceSwitch : public DocumentTest, public ::testing::WithParamInterface<SourceSwitchCase> {};

TEST_P(PlaybackSourceSwitch, ResumesAtTheSameTimeOnlyInsideTheNewRevision) {
    const auto& param = GetParam();
    const auto playing = finishedRevisionWithAudio(0, 60000);
    const auto next = finishedRevisionWithAudio(0, param.newLength, param.newRate);
    m_document->setPlaybackSourceRevision(playing);
    ASSERT_TRUE(m_document->setCursorPositionInFrames(playing, 50000));
    // Choosing the first source already releases the player, so the calls made during setup are
    // dropped here. Playing is set only afterwards, to keep the setup itself from pausing or
    // starting anything.
    m_transport->m_calls.clear();
    m_transport->m_state = TransportState::Playing;

    m_document->setPlaybackSourceRevision(next);
    EXPECT_EQ(m_transport->m_calls, param.expectedCalls);
    EXPECT_EQ(m_document->playbackSourceRevision(), next);
}

// Frames are converted by time and truncated: 50000 / 44100 * 48000 is 54421.77, so playback
// resumes at 54421, and at 22050 Hz it resumes at 25000. The length of 50001 is the tightest fit,
// with 50000 as its last frame. When the position lies outside, the old player is still paused and
// released, but nothing is started.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackSourceSwitch,
    ::testing::Values(
        SourceSwitchCase{"FasterRateLongEnough", 48000, 60000, {"pause", "destroyPlayback", "play(2,54421)"}},
        // 50000 frames at 44.1 kHz are frame 54421 at 48 kHz: past the end of 54000 frames.
        SourceSwitchCase{"FasterRatePositionPastTheEnd", 48000, 54000, {"pause", "destroyPlayback"}},
        SourceSwitchCase{"SameRateShorter", 0, 40000, {"pause", "destroyPlayback"}},
        SourceSwitchCase{"SameRateLonger", 0, 50001, {"pause", "destroyPlayback", "play(2,50000)"}},
        SourceSwitchCase{"SlowerRate", 22050, 30000, {"pause", "destroyPlayback", "play(2,25000)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without playback there is nothing to pause or resume, but the player is released all the same,
// so it does not stay tied to the previous source.
TEST_F(RevisionQueries, SwitchingTheSourceWhileIdleOnlyReleasesThePlayer) {
    const auto next = finishedRevisionWithAudio(0, 100);
    m_document->setPlaybackSourceRevision(next);
    EXPECT_EQ(m_transport->m_calls, (std::vector<std::string>{"destroyPlayback"}));
    EXPECT_EQ(m_document->playbackSourceRevision(), next);
}

TEST_F(RevisionQueries, DestroyingTheDocumentReleasesTheTransportObjects) {
    // The transport dies with the document, so it reports into a list that outlives both.
    struct Watch final : WaveDocumentTransport {
        std::vector<std::string>& seen;
        explicit Watch(std::vector<std::string>& s) : seen(s) {}
        // Reports Playing so that the document is destroyed as if in the middle of playback. Only
        // the two release calls are recorded; the other methods just succeed.
        TransportState state() const override { return TransportState::Playing; }
        status pause() override { return true; }
        status stop() override { return true; }
        status playFromSampleOffset(WaveDocumentRevisionID, Int64) override { return true; }
        status repositionRun(WaveDocumentRevisionID, Int64) override { return true; }
        void destroyPlaybackDeviceAndPlayer() override { seen.push_back("destroyPlayback"); }
        void destroyRecordingDeviceAndRecorder() override { seen.push_back("destroyRecording"); }
        status playRange(WaveDocumentRevisionID, Range) override { return true; }
        status recordAtSampleOffset(WaveDocumentRevisionID, Int64) override { return true; }
        void applyPlaybackSettings(const PlaybackSettings&) override {}
        float playbackPeakForChannel(Int32) const override { return 0.0f; }
        float recordingPeakForChannel(Int32) const override { return 0.0f; }
    };
    // Declared before the document, and so destroyed after it, because the transport keeps a
    // reference to this list.
    std::vector<std::string> seen;
    auto document = std::make_shared<WaveDocument>();
    document->setTransport(std::make_unique<Watch>(seen));
    // Dropping the test's pointer runs the destructor here, before the list is checked. Playback
    // must be released before recording.
    document.reset();
    EXPECT_EQ(seen, (std::vector<std::string>{"destroyPlayback", "destroyRecording"}));
}

} // namespace
} // namespace vesk::test
