// Markers, metadata, undo and redo through the project, and the commands' guard while recording.
#include "ProjectFixture.h"
#include "ScriptedTransport.h"

#include "vesk/support/SelectionManager.h"

#include <functional>
#include <set>

namespace morva::test {
namespace {

using vesk::Marker;
using vesk::Range;
using vesk::Selection;
using Markers = std::vector<Marker>;
using Selections = std::vector<Selection>;

// Runs marker, metadata and history commands through the project on a 1000-frame revision with two
// point markers and one region, and checks the markers, undo labels and number of revisions that
// result. The marker and metadata commands have made their revision by the time they return, so
// active() is read at once, while listener events are read after pumpMainQueue. The document
// starts with two revisions, the empty m_initial and its child m_audio, and a command that is
// refused or has nothing to do leaves that count as it was. A scripted transport, installed before
// the project is bound, lets a test put the document into the recording state.
class MarkerCommands : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        auto transport = std::make_unique<ScriptedTransport>();
        // The document takes ownership in the next line, so the raw pointer is taken first. It is
        // valid as long as the document keeps this transport.
        m_transport = transport.get();
        m_document->setTransport(std::move(transport));
        m_audio = revisionWithAudio(m_initial, 1000, false,
                                    {{1, 100, 0, "Marker #1"}, {2, 200, 50, "Marker #2"}, {3, 600, 0, "c"}});
        bind(m_audio);
        m_listener->clear();
    }
    size_t revisionCount() const { return m_document->allDocumentRevisions().size(); }
    RevisionID active() const { return m_project->activeRevisionID(); }
    // Gives each marker as caption@location+length, such as "Marker #2@200+50". The project's
    // order is kept, so the expected lists also check that the markers come sorted by location.
    Strings captions() const {
        Strings out;
        for (const auto& marker : m_project->allMarkers())
            out.push_back(marker.caption + "@" + std::to_string(marker.location) + "+" +
                          std::to_string(marker.length));
        return out;
    }

    ScriptedTransport* m_transport = nullptr;
    RevisionID m_audio;
};

TEST_F(MarkerCommands, DropMarkerNumbersOnFromTheMarkersThereAre) {
    // With nothing selected the marker is a point at the cursor. It becomes #4 although #3 is
    // free, because there are already three markers.
    ASSERT_TRUE(m_document->setCursorPositionInFrames(m_audio, 321));
    m_project->dropMarker();
    const RevisionID point = active();
    EXPECT_EQ(m_document->undoLabel(point), "Add Marker");
    EXPECT_EQ(captions(), (Strings{"Marker #1@100+0", "Marker #2@200+50", "Marker #4@321+0", "c@600+0"}));

    // The selections are given out of order, yet the one at 10 gets #5 and the one at 800 gets #6:
    // the numbers follow position.
    m_project->setSelections({{Range(800, 20)}, {Range(10, 5)}});
    m_project->dropMarker();
    // One command makes one revision however many selections it marks: the two from the setup, the
    // point marker's, and this one.
    EXPECT_EQ(revisionCount(), 4u);
    EXPECT_EQ(m_document->undoLabel(active()), "Add Marker");
    EXPECT_EQ(captions(), (Strings{"Marker #5@10+5", "Marker #1@100+0", "Marker #2@200+50", "Marker #4@321+0",
                                   "c@600+0", "Marker #6@800+20"}));
    // Marker commands store no selections: the selections stay as they were over undo.
    m_project->undo();
    EXPECT_EQ(active(), point);
    EXPECT_EQ(m_project->allSelections().size(), 2u);
}

TEST_F(MarkerCommands, DetectedSilencesAreNumberedOnPastTheHighestCaption) {
    // The numbers follow the order of the ranges given here, not their position: 700 comes first
    // and gets #3, one past the highest caption #2. The number of markers plays no part, unlike in
    // dropMarker.
    m_project->addMarkersForRanges({Range(700, 10), Range(300, 20)});
    EXPECT_EQ(m_document->undoLabel(active()), "Detect Silence");
    EXPECT_EQ(captions(), (Strings{"Marker #1@100+0", "Marker #2@200+50", "Marker #4@300+20", "c@600+0",
                                   "Marker #3@700+10"}));
    const auto markers = m_project->allMarkers();
    // A set drops duplicates, so it is as large as the marker list only if the new markers have
    // ids of their own.
    std::set<Int64> ids;
    for (const auto& marker : markers)
        ids.insert(marker.ID);
    EXPECT_EQ(ids.size(), markers.size());
    // An empty list makes no revision, so no undo step appears that changes nothing.
    m_project->addMarkersForRanges({});
    EXPECT_EQ(revisionCount(), 3u);
}

// Counting on from the number of markers named a new marker after one that a deleted marker's
// neighbour already carried.
TEST_F(MarkerCommands, NewMarkerNamesCountPastTheHighestNumberInUseAndNeverRepeatOne) {
    // The expected number is one more than the larger of the marker count and the highest number
    // in use. Three markers with highest #2 give 4, and one marker #9 gives 10. Leading zeros are
    // read as a number, so #007 gives 8. Captions without digits add to the count alone. A number
    // that has no successor in 64 bits, or does not fit at all, is passed over: a lone
    // #9223372036854775807 gives 1 + 1 = 2.
    const struct {
        Strings existing;
        std::string dropped;
    } cases[] = {
        {{"Marker #1", "Marker #3", "Marker #4"}, "Marker #5"},
        {{"Marker #9"}, "Marker #10"},
        {{"Marker #007", "x"}, "Marker #8"},
        {{"Marker #2", "Marker #x", "Marker #"}, "Marker #4"},
        {{"Marker #9223372036854775807"}, "Marker #2"},
        {{"Marker #99999999999999999999", "Marker #2"}, "Marker #3"},
    };
    for (const auto& c : cases) {
        Markers markers;
        for (size_t i = 0; i < c.existing.size(); ++i)
            markers.push_back({0, static_cast<Int64>(i) * 10, 0, c.existing[i]});
        // Each case hangs its own revision below the empty first one, so no case sees the markers
        // of another.
        m_project->setActiveRevisionID(revisionWithAudio(m_initial, 1000, false, markers));
        pumpMainQueue();
        // The existing markers stand ten frames apart from 0 on, so a marker dropped at 500 sorts
        // last and back() finds it.
        ASSERT_TRUE(m_document->setCursorPositionInFrames(active(), 500));
        m_project->dropMarker();
        const auto made = m_project->allMarkers();
        ASSERT_EQ(made.size(), c.existing.size() + 1);
        EXPECT_EQ(made.back().caption, c.dropped) << c.existing.front();
    }
}

TEST_F(MarkerCommands, DeleteSelectedMarkersPrefersTheContextMarker) {
    auto selections = m_project->selectionManager();
    // Nothing selected and no context marker: nothing happens.
    m_project->deleteSelectedMarkers();
    EXPECT_EQ(revisionCount(), 2u);

    m_project->selectMarker(1, true);
    m_project->selectMarker(2, true);
    // Two markers are selected and a third is the context marker. Only the third may go, since a
    // context menu acts on the marker it was opened for.
    m_project->setContextMarker(Marker{3, 600, 0, "c"});
    m_project->deleteSelectedMarkers();
    EXPECT_EQ(m_document->undoLabel(active()), "Delete Markers");
    EXPECT_EQ(captions(), (Strings{"Marker #1@100+0", "Marker #2@200+50"}));
    EXPECT_FALSE(m_project->contextMarker());
    // The selection survives into the new revision, and the context marker is used up, so the same
    // command now deletes markers 1 and 2.
    EXPECT_EQ(selections->selectedMarkerIDs(), (std::vector<Int64>{1, 2}));

    m_project->deleteSelectedMarkers();
    EXPECT_TRUE(captions().empty());
    // No markers left: delete all does nothing.
    const auto before = revisionCount();
    m_project->deleteAllMarkers();
    EXPECT_EQ(revisionCount(), before);
}

TEST_F(MarkerCommands, DeleteAllMarkersAndUndo) {
    m_project->deleteAllMarkers();
    EXPECT_EQ(m_document->undoLabel(active()), "Delete All Markers");
    EXPECT_TRUE(captions().empty());
    m_project->undo();
    EXPECT_EQ(captions().size(), 3u);
}

TEST_F(MarkerCommands, ChangingMarkers) {
    // The id picks the marker to replace; location, length and caption all come from the argument.
    m_project->updateMarker(Marker{3, 650, 10, "moved"});
    EXPECT_EQ(m_document->undoLabel(active()), "Change Marker(s)");
    EXPECT_EQ(captions().back(), "moved@650+10");

    // Moving markers in the waveform: the list replaces them all; the base keeps its selections.
    m_project->selectRange(Range(5, 5));
    const RevisionID base = active();
    // Id 9 is new to the revision and is accepted here, because the list is taken as a whole. The
    // single-marker command below refuses an id it cannot find.
    m_project->updateMarkers({Marker{1, 10, 0, "a"}, Marker{9, 20, 30, "b"}});
    EXPECT_EQ(m_document->undoLabel(active()), "Change Marker(s)");
    EXPECT_EQ(captions(), (Strings{"a@10+0", "b@20+30"}));
    // Selecting on the new revision must not reach back into the base, which undo has to show with
    // its own selection at 5.
    m_project->selectRange(Range(50, 5));
    m_project->undo();
    EXPECT_EQ(active(), base);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(5, 5)}}));

    // An id the revision does not have: the document refuses, the session is discarded.
    const auto before = revisionCount();
    m_project->updateMarker(Marker{42, 10, 0, "x"});
    pumpMainQueue();
    EXPECT_EQ(revisionCount(), before);
    EXPECT_EQ(active(), base);
    EXPECT_EQ(m_listener->count("error(57)"), 1);
}

// Each refusal leaves m_audio active and adds no revision, so the cases can run one after another
// on the same document. A marker fits when location plus length is at most 1000: 990 + 11 ends at
// 1001 and is refused. One bad entry refuses the whole list, as in the last case, where the range
// at 0 would fit.
TEST_F(MarkerCommands, MarkersOutsideTheDocumentOrWithOneIdTwiceAreRefused) {
    struct Case {
        const char* name;
        std::function<void()> command;
        std::string error;
    };
    const std::vector<Case> cases{
        {"negative location",
         [&] {
             m_project->updateMarker(Marker{1, -1, 0, "x"});
         },
         "The marker 1 at -1 with length 0 does not lie inside the document's 1000 frames!"},
        {"negative length",
         [&] {
             m_project->updateMarker(Marker{1, 10, -5, "x"});
         },
         "The marker 1 at 10 with length -5 does not lie inside the document's 1000 frames!"},
        {"end beyond",
         [&] {
             m_project->updateMarkers({Marker{1, 10, 0, "a"}, Marker{2, 990, 11, "b"}});
         },
         "The marker 2 at 990 with length 11 does not lie inside the document's 1000 frames!"},
        {"one id twice",
         [&] {
             m_project->updateMarkers({Marker{1, 10, 0, "a"}, Marker{1, 20, 0, "b"}});
         },
         "Two markers have the id 1!"},
        {"range beyond",
         [&] {
             m_project->addMarkersForRanges({Range(0, 5), Range(1000, 1)});
         },
         "The range at 1000 with length 1 does not lie inside the document's 1000 frames!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_listener->clear();
        c.command();
        pumpMainQueue();
        // Comparing the whole event list shows both that the error is told once and that no switch
        // to another revision was announced.
        EXPECT_EQ(m_listener->events(), (Strings{"error(3)"}));
        EXPECT_EQ(m_listener->lastError().description, c.error);
        EXPECT_EQ(revisionCount(), 2u);
        EXPECT_EQ(active(), m_audio);
    }
    // A marker ending exactly at the end fits.
    m_project->updateMarker(Marker{1, 990, 10, "end"});
    EXPECT_EQ(revisionCount(), 3u);
}

TEST_F(MarkerCommands, SelectingMarkedRanges) {
    m_project->setContextMarker(Marker{3, 600, 0, "c"});
    // This command takes its ranges from the markers of the revision and not from the context
    // marker. Point markers have no range, so only marker 2 contributes, and the context marker is
    // cleared all the same.
    m_project->selectMarkedRanges();
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(200, 50)}}));
    EXPECT_FALSE(m_project->contextMarker());

    // Only a point marker as context marker: everything is deselected, nothing selected.
    m_project->setContextMarker(Marker{3, 600, 0, "c"});
    // With true the old selection goes first, so the range at 200 is lost although the point
    // marker has nothing to put in its place.
    m_project->selectActiveMarkedRanges(true);
    EXPECT_TRUE(m_project->allSelections().empty());
    EXPECT_FALSE(m_project->contextMarker());

    m_project->selectRange(Range(0, 10));
    m_project->selectMarker(2, true);
    // With false the range of the selected marker joins the selection already there, and the
    // marker itself stays selected.
    m_project->selectActiveMarkedRanges(false);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(0, 10)}, {Range(200, 50)}}));
    EXPECT_EQ(m_project->selectedMarkers(), (Markers{{2, 200, 50, "Marker #2"}}));
}

TEST_F(MarkerCommands, SelectMarkedRangesWithOnlyPointMarkersSelectsNothing) {
    m_project->updateMarkers({Marker{1, 10, 0, "a"}, Marker{2, 20, 0, "b"}});
    m_project->selectRange(Range(0, 10));
    // The earlier selection is dropped even though no marker supplies a new one.
    m_project->selectMarkedRanges();
    EXPECT_TRUE(m_project->allSelections().empty());
}

TEST_F(MarkerCommands, MetadataAndFormats) {
    vesk::WaveDocumentMetadata metadata;
    metadata.title = "Song";
    metadata.partOfCompilation = true;
    m_project->updateMetadata(metadata);
    EXPECT_EQ(m_document->undoLabel(active()), "Update Metadata");
    EXPECT_EQ(m_project->metadata(), metadata);
    m_project->undo();
    EXPECT_EQ(m_project->metadata(), vesk::WaveDocumentMetadata{});
    EXPECT_EQ(m_project->documentPath(), m_document->path());
    // The two formats agree in rate and channel count and differ in the last value alone, so
    // returning one for the other would be noticed.
    EXPECT_EQ(m_project->workingFormat(), (vesk::AudioFormat{44100.0f, 2, 4}));
    EXPECT_EQ(m_project->playbackFormat(), (vesk::AudioFormat{44100.0f, 2, 2}));
}

TEST_F(MarkerCommands, UndoAndRedoStopAtTheEndsOfTheHistory) {
    m_project->setActiveRevisionID(m_initial);
    pumpMainQueue();
    // Clears the events of the switch made by hand, so that the count at the end covers undo and
    // redo alone.
    m_listener->clear();
    m_project->undo();
    EXPECT_EQ(active(), m_initial);
    m_project->redo();
    EXPECT_EQ(active(), m_audio);
    m_project->redo();
    EXPECT_EQ(active(), m_audio);
    pumpMainQueue();
    // The event names the new revision first and the old one second. It may come once, from the
    // first redo: the undo at the start and the redo at the end have nowhere to go.
    EXPECT_EQ(m_listener->count("switch(" + std::to_string(m_audio.value) + "," +
                                std::to_string(m_initial.value) + ")"),
              1);
}

TEST_F(MarkerCommands, WhileRecordingTheEditsDoNothingButUndoSwitches) {
    // The selection, the copied audio and the selected marker give the edits below something to
    // work on. Without them, many would do nothing even when not recording, and the test would
    // prove little.
    m_project->selectRange(Range(0, 10));
    m_project->copy();
    m_project->selectMarker(1, true);
    pumpMainQueue();
    m_listener->clear();
    m_transport->m_state = vesk::TransportState::Recording;
    const std::vector<std::function<void()>> commands{
        [&] { m_project->cut(); },
        [&] { m_project->paste(); },
        [&] { m_project->pasteOverwrite(); },
        [&] { m_project->pasteMix(); },
        [&] { m_project->deleteSelected(); },
        [&] { m_project->crop(); },
        [&] { m_project->dropMarker(); },
        [&] { m_project->addMarkersForRanges({Range(0, 1)}); },
        [&] { m_project->deleteSelectedMarkers(); },
        [&] { m_project->deleteAllMarkers(); },
        [&] {
            m_project->updateMarker(Marker{1, 5, 0, "x"});
        },
        [&] { m_project->updateMarkers({}); },
        [&] { m_project->updateMetadata({}); },
        [&] { m_project->importFile(vesk::Path(m_tempDir / "any.wav"), true); },
        [&] { m_project->readInRepresentedFile(vesk::Path(m_tempDir / "any.wav"), {}); },
    };
    for (const auto& command : commands)
        command();
    // Checked before pumping, because a queued import could otherwise have finished by then.
    EXPECT_FALSE(m_project->isRunningLongCommand());
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());
    EXPECT_EQ(revisionCount(), 2u);
    m_project->undo();
    EXPECT_EQ(active(), m_initial);
}

} // namespace
} // namespace morva::test
