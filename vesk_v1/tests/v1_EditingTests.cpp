/*
 * Edits a loaded document of 300 staircase frames and checks the samples, the markers and the
 * revision that each edit leaves behind. A committed edit adds a revision with its own label and
 * makes it active; marker changes made without commit stay in the document and go into the next
 * revision. Sample edits also move or drop markers and stop a playing transport, so some tests
 * place markers or a PretendTransport first.
 */
#include "vesk_v1/tests/v1_DocumentFixture.h"

namespace v1_test {
namespace {

using namespace v1_vesk;

WaveDocumentMetadata titled(const std::string& title) {
    WaveDocumentMetadata metadata;
    metadata.title = title;
    return metadata;
}

class Editing : public BundleTest {
protected:
    void SetUp() override { m_document = loadedDocument(bundlePath(), 300); }
    void placeMarkersAt(std::initializer_list<int64_t> locations) {
        std::vector<Marker> markers;
        for (int64_t location : locations)
            markers.push_back({location, location, 0, "at " + std::to_string(location)});
        m_document->replaceMarkers(markers, false);
    }
    std::vector<int64_t> markerLocations() const {
        std::vector<int64_t> locations;
        for (const auto& marker : m_document->markers())
            locations.push_back(marker.location);
        return locations;
    }
    std::shared_ptr<WaveDocument> m_document;
};

TEST_F(Editing, DeleteRemovesTheRangeAndTheMarkersInItAndMovesLaterOnes) {
    placeMarkersAt({99, 100, 150, 200, 201});
    EXPECT_EQ(m_document->deleteSamplesInRange(100, 100), 100);
    EXPECT_EQ(m_document->lengthInFrames(), 200);
    // The range covers frames 100 to 199, but the marker at 200 goes too: the end counts as inside
    // for markers. The one at 201 moves by 100 to 101.
    EXPECT_EQ(markerLocations(), (std::vector<int64_t>{99, 101}));
    EXPECT_EQ(m_document->activeDocumentRevision().label, "Delete Samples");
    const auto left = channelSamples(*m_document, 0), right = channelSamples(*m_document, 1);
    EXPECT_EQ(left[99], staircase(99, 0));
    EXPECT_EQ(left[100], staircase(200, 0));
    EXPECT_EQ(right[100], staircase(200, 1));
}

TEST_F(Editing, TrimKeepsTheRangeAndTheMarkersOnItsEnds) {
    placeMarkersAt({99, 100, 200, 201});
    EXPECT_EQ(m_document->trimToRange(100, 100), 100);
    // Markers at 100 and 200 become 0 and 100. The second then sits one past the last frame, 99,
    // and is still kept.
    EXPECT_EQ(markerLocations(), (std::vector<int64_t>{0, 100}));
    EXPECT_EQ(channelSamples(*m_document, 1).front(), staircase(100, 1));
    EXPECT_EQ(channelSamples(*m_document, 0).back(), staircase(199, 0));
    EXPECT_EQ(m_document->activeDocumentRevision().label, "Trim Samples");
}

TEST_F(Editing, TrimOfTheWholeDocumentStillCommits) {
    const int32_t before = m_document->activeRevisionUID();
    // The count is cut to the 300 frames there are; deleteSamplesInRange, by contrast, refuses a
    // count that runs past the end.
    EXPECT_EQ(m_document->trimToRange(0, 1000), 300);
    EXPECT_NE(m_document->activeRevisionUID(), before);
    EXPECT_EQ(m_document->activeDocumentRevision().label, "Trim Samples");
}

TEST_F(Editing, RangesOutsideTheDocumentAreRefusedAndChangeNothing) {
    const int32_t before = m_document->activeRevisionUID();
    EXPECT_EQ(m_document->deleteSamplesInRange(250, 51), 0);
    EXPECT_EQ(m_document->deleteSamplesInRange(-1, 10), 0);
    EXPECT_EQ(m_document->deleteSamplesInRange(10, 0), 0);
    EXPECT_EQ(m_document->trimToRange(301, 5), 0);
    EXPECT_EQ(m_document->lengthInFrames(), 300);
    EXPECT_EQ(m_document->activeRevisionUID(), before);
}

TEST_F(Editing, EachMarkerEditCommitsItsLabel) {
    m_document->replaceMarkers({{3, 10, 0, "a"}, {7, 20, 0, "b"}}, false);
    const int64_t id = m_document->addMarkerForRange(30, 5, true);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(m_document->markers().back().caption, "marker #8");
    EXPECT_EQ(newMarkerID({}), 1);

    // The edits run in order and build on each other: marker 8 must exist until the replace
    // empties the list. The last one names an ID that is not there and still commits.
    const std::vector<std::pair<std::function<void()>, std::string>> edits = {
        {[&] { m_document->renameMarkerByID(8, "eight"); }, "Rename Marker"},
        {[&] { m_document->changeMarkerLocationByID(8, 40); }, "Change Marker Location"},
        {[&] { m_document->changeMarkerLengthByID(8, 2); }, "Change Marker Length"},
        {[&] { m_document->changeMarkerLocationAndLengthByID(8, 50, 3); }, "Resize Marker"},
        {[&] { m_document->removeMarkerByID(3, true); }, "Delete Marker"},
        {[&] { m_document->replaceMarkers({}, true); }, "Replace Markers"},
        {[&] { m_document->updateMetadata(titled("T"), true); }, "Change Metadata"},
        {[&] { m_document->renameMarkerByID(99, "nobody"); }, "Rename Marker"},
    };
    for (const auto& [edit, label] : edits) {
        edit();
        EXPECT_EQ(m_document->activeDocumentRevision().label, label);
    }
    EXPECT_EQ(m_document->metadata().title, "T");
    // Three commits follow the removal of marker 3 (replace, metadata, rename), so active minus 3
    // is the revision right after it. Its markers are unchanged by the later empty list.
    EXPECT_EQ(m_document->documentRevisionByID(m_document->activeRevisionUID() - 3).state.markers.back(),
              (Marker{8, 50, 3, "eight"}));
}

TEST_F(Editing, UncommittedMarkerChangesRideOnTheNextCommit) {
    const int32_t before = m_document->activeRevisionUID();
    m_document->addMarkerForRange(5, 0, false);
    m_document->removeMarkerByID(42, false);
    EXPECT_EQ(m_document->activeRevisionUID(), before);
    // The marker at 5 lies before the deleted range, so it stays and is stored with this commit.
    m_document->deleteSamplesInRange(200, 10);
    EXPECT_EQ(m_document->activeDocumentRevision().state.markers.size(), 1u);
}

TEST_F(Editing, NextMarkerIsTheFirstStrictlyLaterOne) {
    const std::vector<Marker> markers{{1, 50, 0, ""}, {2, 10, 0, ""}, {3, 10, 0, ""}, {4, 30, 0, ""}};
    Marker next{};
    // The list is not sorted. Marker 3 shares location 10 and is passed over, and 30 beats 50
    // although 50 comes first.
    EXPECT_TRUE(WaveDocument::findNextMarkerForMarkerInMarkerList(markers, markers[1], &next));
    EXPECT_EQ(next.ID, 4);
    next = {};
    EXPECT_FALSE(WaveDocument::findNextMarkerForMarkerInMarkerList(markers, markers[0], &next));
    EXPECT_EQ(next.ID, 0);
}

TEST_F(Editing, BucketMaximaStopBeforeAPartialBucket) {
    auto document = loadedDocument(m_dir / "Short.rix", 25);
    std::vector<std::vector<float>> out{{-7.0f}};
    EXPECT_EQ(document->readSamplesMaxAvg(0, 25, 10, out), 1);
    ASSERT_EQ(out.size(), 3u) << "earlier contents stay";
    // Frames 0 to 9 and 10 to 19 give one value each; frames 20 to 24 do not fill a bucket and are
    // left out. The values rise, so each maximum is the last frame of its bucket.
    EXPECT_EQ(out[1], (std::vector<float>{staircase(9, 0), staircase(19, 0)}));
    EXPECT_EQ(out[2], (std::vector<float>{staircase(9, 1), staircase(19, 1)}));

    std::vector<std::vector<float>> within;
    EXPECT_EQ(document->readSamplesMaxAvg(3, 4, 0, within), 4) << "0 frames per value reads single frames";
    std::vector<std::vector<float>> none;
    EXPECT_EQ(document->readSamplesMaxAvg(0, 0, 5, none), 0);

    const std::vector<float> negative{-0.5f, -0.25f, -0.75f};
    document->writeSamplesToChannel(0, negative.data(), 0, 3);
    std::vector<std::vector<float>> signedMax;
    document->readSamplesMaxAvg(0, 3, 3, signedMax);
    // The maximum is signed: neither 0 nor the value of largest size, -0.75, wins.
    EXPECT_EQ(signedMax[0], (std::vector<float>{-0.25f}));
}

TEST_F(Editing, EditsWhilePlayingPlayOnFromTheSameFrameIfItStillExists) {
    auto calls = std::make_shared<PretendTransport::Calls>();
    // The document takes over the transport, so the test keeps the shared calls to set its state
    // and see what was asked of it.
    m_document->setTransport(std::make_unique<PretendTransport>(calls));
    calls->state = WaveDocumentTransport::State::Playing;
    calls->frames = 150;
    m_document->deleteSamplesInRange(0, 100);
    // 200 frames remain, so frame 150 exists and play starts there again, by number; it is not
    // shifted by the 100 frames deleted before it.
    EXPECT_EQ(calls->playedFrom, (std::vector<int64_t>{150}));

    calls->frames = 190;
    m_document->deleteSamplesInRange(0, 100);
    EXPECT_EQ(calls->playedFrom.size(), 1u) << "frame 190 no longer exists in 100 frames";
    EXPECT_EQ(calls->stops, 2);

    calls->state = WaveDocumentTransport::State::Recording;
    // While recording, both edits do nothing and return 0.
    EXPECT_EQ(m_document->deleteSamplesInRange(0, 10), 0);
    EXPECT_EQ(m_document->trimToRange(0, 10), 0);
    EXPECT_EQ(m_document->lengthInFrames(), 100);
}

} // namespace
} // namespace v1_test
