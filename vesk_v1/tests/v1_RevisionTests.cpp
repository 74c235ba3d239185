/*
 * Exercises the revision history of a WaveDocument: how saved revisions get their ids and links,
 * how undo, redo and restore move among them, and what of this reaches the bundle on disk. Most
 * tests start from the fixture's empty 100 Hz stereo document and write frames to its clip before
 * they save a revision. Histories that need unusual contents are made by editing the dictionaries
 * of a fixture bundle, writing it and loading the result. The final test needs no document and
 * feeds extreme values straight to the checksum.
 */
#include "vesk_v1/tests/v1_FixtureBundle.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <plist/plist.h>

#include <stdexcept>

namespace v1_test {
namespace {

using namespace v1_vesk;

// googletest builds a new fixture object for each test, so ids start again at 0 and the tests can
// expect literal ids.
class Revisions : public BundleTest {
protected:
    void SetUp() override {
        m_document = WaveDocument::create();
        // A format reads {sample rate, channels, bytes per sample}. The second one is the playback
        // format, which the reload test expects back as {100, 2, 2}.
        ASSERT_TRUE(m_document->v1_createAtPath(bundlePath(), {100, 2, 4}, {100, 2, 2}));
    }
    // Adds frames of a constant 0.5 at the end of both channels. The write position is read again
    // for each channel, so the channels line up only while the clip's length does not grow after
    // channel 0 alone.
    void append(int64_t frames) {
        auto& clip = *m_document->audioClip();
        std::vector<float> samples(static_cast<size_t>(frames), 0.5f);
        for (int c = 0; c < 2; ++c)
            clip.writeSamplesToChannel(c, samples.data(), clip.lengthInFrames(), frames);
    }
    std::shared_ptr<WaveDocument> m_document;
};

TEST_F(Revisions, NewDocumentStartsAtTheInitialRevision) {
    const auto first = m_document->activeDocumentRevision();
    EXPECT_EQ(first.UID, 0);
    EXPECT_EQ(first.label, "Initial Revision");
    EXPECT_EQ(first.description, "A newly created rix document.");
    EXPECT_EQ(m_document->lengthInFrames(), 0);
    EXPECT_FALSE(m_document->canUndo());
    EXPECT_FALSE(m_document->changedSinceSave());
}

TEST_F(Revisions, SaveRevisionLinksLabelsAndReportsAudioChanges) {
    std::vector<bool> changes;
    // The test reads the collected flags without pumping the main queue, so the callbacks must not
    // wait for that queue.
    m_document->setPerformEventCallbacksAlwaysOnMainThread(false);
    m_document->OnRevisionChanged([&](bool audioChanged) { changes.push_back(audioChanged); });
    append(10);
    EXPECT_EQ(m_document->saveRevision("Record"), 1);
    m_document->saveRevision("Markers only"); // nothing new in the clip
    append(5);
    EXPECT_EQ(m_document->saveRevision(""), 3);
    EXPECT_EQ(m_document->activeDocumentRevision().label, "Revision 3");
    // Saving 3 also filled in the forward link of 2, which had none while it was the newest.
    EXPECT_EQ(m_document->documentRevisionByID(2).nextRevisionUID, 3);
    // One flag for each save: 10 new frames, nothing new, 5 new frames. The checksums below draw
    // the same line, equal for 1 and 2 and different for 2 and 3.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(calculateChecksumForWaveDocumentRevision(m_document->documentRevisionByID(1)),
              calculateChecksumForWaveDocumentRevision(m_document->documentRevisionByID(2)));
    EXPECT_NE(calculateChecksumForWaveDocumentRevision(m_document->documentRevisionByID(2)),
              calculateChecksumForWaveDocumentRevision(m_document->documentRevisionByID(3)));
    EXPECT_TRUE(m_document->changedSinceSave());

    // Two steps back from 3 reach 1, and the length drops from 15 frames to the 10 that revision 1
    // recorded.
    m_document->undo();
    m_document->undo();
    EXPECT_EQ(m_document->activeRevisionUID(), 1);
    EXPECT_EQ(m_document->lengthInFrames(), 10);
    // The undo label is that of the active revision, the redo label that of the one its forward
    // link names.
    EXPECT_EQ(m_document->undoLabel(), "Record");
    EXPECT_EQ(m_document->redoLabel(), "Markers only");
    std::vector<Int32> chain;
    // The chain runs from the root through the forward links, so it still holds 2 and 3 although 1
    // is active.
    for (const auto& revision : m_document->documentRevisionsInUndoChain())
        chain.push_back(revision.UID);
    EXPECT_EQ(chain, (std::vector<Int32>{0, 1, 2, 3}));
    // A new revision from 1 overwrites 1's forward link: the history follows the last branch.
    EXPECT_EQ(m_document->saveRevision("Branch"), 4);
    EXPECT_EQ(m_document->documentRevisionByID(1).nextRevisionUID, 4);
}

TEST_F(Revisions, UnknownIdsChangeNothing) {
    append(3);
    m_document->saveRevision("one");
    const auto revisions = m_document->allDocumentRevisions();
    // Restoring an unknown id is logged and ignored, while looking one up below throws.
    const std::string log = capturedLog([&] { m_document->restoreRevision(42); });
    EXPECT_NE(log.find("there is no revision 42"), std::string::npos);
    EXPECT_EQ(m_document->allDocumentRevisions(), revisions);
    EXPECT_EQ(m_document->activeRevisionUID(), 1);
    EXPECT_THROW(m_document->documentRevisionByID(42), std::out_of_range);
    // Revision 1 is the newest and has no forward link, so redo has nowhere to go.
    m_document->redo();
    EXPECT_EQ(m_document->allDocumentRevisions(), revisions);
}

TEST_F(Revisions, SavedBundleHasTheTableTypesAndReloadsEqual) {
    append(6);
    m_document->saveRevision("Record");
    ASSERT_TRUE(m_document->v1_save());
    EXPECT_FALSE(m_document->changedSinceSave());

    plist_t root = nullptr;
    const std::string xml = TempDir::readAll(bundlePath() + "/metadata.dta");
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    ASSERT_NE(root, nullptr);
    // Finds the type of a node by a path such as "revisions/1/label": dictionary key, array index,
    // dictionary key. A step that finds no node ends the walk with PLIST_NONE, which fails the
    // comparison instead of crashing.
    auto type = [&](const char* path) {
        plist_t node = root;
        std::string text = path, part;
        for (size_t start = 0; start <= text.size();) {
            // Without a further slash, find returns npos and min cuts it to the text's size. The
            // next start is then size + 1, which ends the loop after the last part.
            const size_t slash = std::min(text.find('/', start), text.size());
            part = text.substr(start, slash - start);
            node = plist_get_node_type(node) == PLIST_ARRAY ? plist_array_get_item(node, std::stoul(part))
                                                            : plist_dict_get_item(node, part.c_str());
            if (!node) return PLIST_NONE;
            start = slash + 1;
        }
        return plist_get_node_type(node);
    };
    EXPECT_EQ(type("info/version"), PLIST_REAL);
    EXPECT_EQ(type("format/sampleRate"), PLIST_REAL);
    EXPECT_EQ(type("playbackFormat/bytePerSample"), PLIST_UINT);
    EXPECT_EQ(type("size/lengthInSeconds"), PLIST_REAL);
    EXPECT_EQ(type("state/activeRevisionUID"), PLIST_UINT);
    EXPECT_EQ(type("revisions/1/flagged"), PLIST_BOOLEAN);
    EXPECT_EQ(type("revisions/1/label"), PLIST_STRING);
    EXPECT_EQ(type("revisions/1/lengthInSeconds"), PLIST_REAL);
    EXPECT_EQ(type("revisions/1/metadata/partOfCompilation"), PLIST_BOOLEAN);
    EXPECT_EQ(type("revisions/1/channels/channel_1/blocks/0/fileOffset"), PLIST_UINT);
    plist_t second = plist_array_get_item(plist_dict_get_item(root, "revisions"), 1);
    uint64_t uid = 0;
    plist_get_uint_val(plist_dict_get_item(second, "UID"), &uid);
    EXPECT_EQ(uid, 1u); // ascending id order
    // Frees the whole tree; the nodes fetched from it belong to it and are not freed one by one.
    plist_free(root);

    auto reopened = WaveDocument::create();
    ASSERT_TRUE(reopened->loadFromPath(bundlePath(), BundleAccess::ReadOnly));
    EXPECT_EQ(reopened->allDocumentRevisions(), m_document->allDocumentRevisions());
    EXPECT_EQ(reopened->playbackFormat(), (AudioFormat{100, 2, 2}));
    EXPECT_EQ(reopened->lengthInFrames(), 6);
}

TEST_F(Revisions, LoadedIdsStayBelowTheNextIdAndCyclesEndTheChain) {
    auto bundle = richBundle();
    (*bundle.rootDictionary()["state"].dictionary())["nextRevisionUID"] = int64_t{0};
    // With this link a walk back through the previous ids would never meet a root, so the chain
    // has to stop at a revision it has already seen. It lists three.
    bundle.revision(0)["previousRevisionUID"] = int64_t{2}; // 0 -> 1 -> 2 -> 0
    bundle.write(bundlePath("Cycle.rix"));
    auto document = WaveDocument::create();
    ASSERT_TRUE(document->loadFromPath(bundlePath("Cycle.rix"), BundleAccess::ReadOnly));
    EXPECT_EQ(document->documentRevisionsInUndoChain().size(), 3u);
    // The stored counter of 0 must not be taken over, because new revisions could then reuse ids
    // that the file already holds.
    EXPECT_EQ(document->nextRevisionUID(), 2);
}

// Records what the document asks of its transport; plays from frame 4 of a 100 Hz revision.
class PlayingTransport final : public WaveDocumentTransport {
public:
    explicit PlayingTransport(std::vector<std::string>& calls) : m_calls(calls) {}
    State transportState() const override { return m_state; }
    // Frame 4 at 100 Hz is 0.04 s, so this and the position in seconds must be changed together.
    Int64 playbackPositionInFrames() override { return 4; }
    double playbackPositionInSeconds() override { return 0.04; }
    void stop() override {
        m_calls.push_back("stop");
        m_state = State::Idle;
    }
    void playFromSampleOffset(Int64 frame) override {
        m_calls.push_back("play " + std::to_string(frame));
        m_state = State::Playing;
    }
    void destroyPlaybackDeviceAndPlayer() override { m_calls.push_back("release player"); }
    void destroyRecordingDeviceAndRecorder() override { m_calls.push_back("release recorder"); }

private:
    std::vector<std::string>& m_calls;
    // Starts as playing, so the document finds playback under way as soon as the transport is
    // attached.
    State m_state = State::Playing;
};

TEST_F(Revisions, RestoringOtherAudioWhilePlayingRestartsAtTheSameTime) {
    auto bundle = richBundle();
    bundle.revision(0)["format"] = formatDict(200.0, 2);
    bundle.write(bundlePath("Rates.rix"));
    std::vector<std::string> calls; // outlives the document, whose teardown releases its devices
    auto document = WaveDocument::create();
    ASSERT_TRUE(document->loadFromPath(bundlePath("Rates.rix"), BundleAccess::ReadOnly));
    // The document takes ownership of the transport, which is why the calls are recorded in a
    // vector outside it.
    document->setTransport(std::make_unique<PlayingTransport>(calls));
    document->restoreRevision(1); // markers and metadata only: playback goes on
    EXPECT_TRUE(calls.empty());
    document->restoreRevision(0);
    // 0.04 s at revision 0's 200 Hz is frame 8, not 4. The order counts too: playback stops before
    // the devices go, and starts again only after they are released.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "release player", "release recorder", "play 8"}));
}

TEST(Checksum, SaturatesInsteadOfWrapping) {
    WaveDocumentRevision revision;
    revision.state.format = {std::numeric_limits<float>::infinity(), 1, 4};
    revision.state.channels[0].blocks = {{0, std::numeric_limits<Int64>::max(), 1}};
    EXPECT_NO_FATAL_FAILURE(calculateChecksumForWaveDocumentRevision(revision));
    // Converting a float outside the integer's range is undefined in C++, so the checksum has to
    // bound the rate before it converts it.
    revision.state.format.sampleRate = -1e30f;
    EXPECT_EQ(calculateChecksumForWaveDocumentRevision(revision),
              (1u + 0u + 0u) ^ static_cast<uint64_t>(std::numeric_limits<Int64>::max()));
}

} // namespace
} // namespace v1_test
