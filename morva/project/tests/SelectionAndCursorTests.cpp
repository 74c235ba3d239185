/*
 * Checks how the project turns ranges, seconds, markers and cursor moves into selections and
 * cursor positions, and which events a listener hears. The stretch between markers is tested as a
 * plain function; the other tests drive a project bound to 44100 frames of audio. They call the
 * project, pump the main queue where events matter, then compare its state with exact ranges. A
 * Range is written as begin and length, not begin and end. Several tests build on the selection
 * left by their previous step, so their statements can't be reordered freely.
 */
#include "ProjectFixture.h"

#include "morva/project/VisibleRangeBetweenMarkers.h"
#include "vesk/support/SelectionManager.h"

namespace morva::test {
namespace {

using vesk::Marker;
using vesk::Range;
using vesk::Selection;

// IDs count from 1 in the order of the list, since the size is read before the marker is added:
// {500, 100} gives 500 the ID 1 and 100 the ID 2. The list is not sorted here, so unsorted rows
// reach the tested code as written.
std::vector<Marker> markersAt(const std::vector<Int64>& locations) {
    std::vector<Marker> markers;
    for (Int64 location : locations)
        markers.push_back(Marker{static_cast<Int64>(markers.size()) + 1, location, 0, ""});
    return markers;
}

struct BetweenMarkersCase {
    std::vector<Int64> markers;
    Int64 frame;
    Range expected;
};

TEST(VisibleRangeBetweenMarkers, PicksTheStretchAroundTheFrame) {
    const Range visible(0, 1000);
    // With markers at 100 and 500, frame 300 gives Range(100, 400), which runs from 100 up to 500.
    // The rows with the frame exactly on a marker pin results that differ with the marker's place
    // among the others, so they can't be derived from one another.
    const std::vector<BetweenMarkersCase> cases = {
        {{}, 300, visible},
        {{1001}, 300, visible},        // one frame beyond the end: ignored
        {{1000}, 300, Range(0, 1000)}, // on the end: inside
        {{400}, 400, Range(400, 600)},
        {{400}, 399, Range(0, 400)},
        {{500, 100}, 300, Range(100, 400)}, // order of the list does not matter
        {{100, 500}, 100, Range(0, 100)},
        {{100, 500}, 500, Range(500, 500)},
        {{100, 500}, 50, Range(0, 100)},
        {{100, 500, 800}, 300, Range(100, 400)},
        {{100, 500, 800}, 500, Range(500, 0)},
        {{100, 500, 800}, 900, Range(800, 200)},
        {{100, 500, 800}, 50, Range(0, 100)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleRangeBetweenMarkers(visible, markersAt(c.markers), c.frame), c.expected)
            << "frame " << c.frame << ", " << c.markers.size() << " markers";
    }
    // With no marker inside, the visible range comes back with its own channels.
    const Range onOne(0, 1000, {1});
    EXPECT_EQ(visibleRangeBetweenMarkers(onOne, {}, 5), onOne);
}

// The base SetUp has to run first because it provides m_initial and the listener. Clearing the
// listener last leaves each test with only the events of its own calls.
class Selections : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        m_audio = revisionWithAudio(m_initial, 44100);
        bind(m_audio);
        m_listener->clear();
    }
    RevisionID m_audio;
};

TEST_F(Selections, SelectRangeIsHeardTwiceEvenFromNothing) {
    m_project->selectRange(Range(10, 20));
    // The events are read only after the main queue has been pumped; the selection itself can be
    // read without that, as the tests of seconds ranges do.
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), (Strings{"selections", "selections"}));
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(10, 20)}}));
}

TEST_F(Selections, SelectAllOnAnEmptyDocumentSelectsNothingLong) {
    // m_initial has no frames, so selecting all gives one selection of length zero, not an empty
    // list.
    m_project->setActiveRevisionID(m_initial);
    m_project->selectAll();
    EXPECT_EQ(m_project->selectionManager()->allSelections(0), (std::vector<Selection>{{Range(0, 0)}}));
}

TEST_F(Selections, SecondsRanges) {
    // The two times are ends in either order, not a start and a duration: 0.25 s is frame 11025
    // and 0.5 s is frame 22050, which leaves a length of 11025.
    m_project->selectSecondsRange(0.5, 0.25);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(11025, 11025)}}));
    m_project->selectSecondsRange(0.5, 2.0); // cut to the length
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(22050, 22050)}}));
    m_project->selectSecondsRange(-1.0, 0.5); // from the start to the given end
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(0, 22050)}}));
    // 1.0 s is frame 44100, just past the last frame. The range expected below is the one left by
    // the call before, so this step depends on it.
    m_project->selectSecondsRange(1.0, 3.0); // begins at the length: nothing changes
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(0, 22050)}}));
}

TEST_F(Selections, ToBeginAndToEndFollowTheCursor) {
    m_project->moveCursorToPosition(0);
    // Both calls that would select nothing long come before the first real selection, so an empty
    // list shows that they added none. Later, from frame 100 to the end is 44100 - 100 = 44000
    // frames.
    m_project->selectToBegin();
    EXPECT_TRUE(m_project->allSelections().empty());
    m_project->moveCursorToDocumentEnd();
    m_project->selectToEnd();
    EXPECT_TRUE(m_project->allSelections().empty());
    m_project->selectToBegin();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(0, 44100)}}));
    m_project->moveCursorToPosition(100);
    m_project->selectToEnd();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 44000)}}));
}

TEST_F(Selections, VisibleRangeOnOneChannel) {
    m_project->setVisibleRange(Range(100, 50));
    m_project->selectVisibleRange(1);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 50, {1})}}));
    m_project->selectVisibleRange();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 50)}}));
}

TEST_F(Selections, InvalidRangesAndChannelsAreRefusedWithError3) {
    m_project->selectRange(Range(10, 20));
    pumpMainQueue();
    // Channels count from 0 and the audio has two, so 2 is the first one refused. Each call must
    // post exactly one error and leave Range(10, 20) selected.
    const std::vector<std::function<void()>> refused = {
        [&] { m_project->selectRange(Range(-1, 20)); },
        [&] { m_project->selectRange(Range(10, -20)); },
        [&] { m_project->selectRange(Range(10, 20, {2})); },
        [&] { m_project->selectRange(Range(10, 20, {-1})); },
        [&] {
            // One bad selection refuses the whole list: the valid Range(0, 5) must not be taken
            // either.
            m_project->setSelections({Selection{Range(0, 5)}, Selection{Range(10, 20, {0, 7})}});
        },
        [&] { m_project->selectVisibleRange(5); },
        [&] { m_project->addSelection(Selection{Range(30, 5, {3})}); },
        [&] { m_project->selectVisibleRangeBetweenMarkers(3, 2); },
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        m_listener->clear();
        refused[i]();
        pumpMainQueue();
        EXPECT_EQ(m_listener->events(), (Strings{"error(3)"})) << "case " << i;
        EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(10, 20)}})) << "case " << i;
    }
    // This reads the error of the last entry in the list, whose second argument is channel 2. An
    // entry added after it would change the description checked here.
    EXPECT_NE(m_listener->lastError().description.find("channels {2}"), std::string::npos);
}

// The waveform's own selection gestures go through the project too: a grid step that selects adds
// to what is selected, a dragged range is only proposed, markers are picked one or several.
TEST_F(Selections, AddedRangesProposedRangesAndSelectedMarkersGoThroughTheProject) {
    m_project->selectRange(Range(10, 20));
    pumpMainQueue();
    m_listener->clear();
    // Adding posts a single event, where selectRange posts two, hence the clear just before.
    m_project->addSelection(Selection{Range(100, 50)});
    pumpMainQueue();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(10, 20)}, {Range(100, 50)}}));
    EXPECT_EQ(m_listener->count("selections"), 1);

    m_project->setProposedSelection(Selection{Range(200, 10)});
    ASSERT_TRUE(m_project->selectionManager()->hasProposedSelection());
    EXPECT_EQ(m_project->selectionManager()->proposedSelection(), Selection{Range(200, 10)});
    EXPECT_EQ(m_project->allSelections().size(), 2u) << "a proposal selects nothing yet";

    // The flag says whether the marker joins those already selected: 5 with true is added to 3,
    // while 7 with false replaces both.
    m_project->selectMarker(3, false);
    m_project->selectMarker(5, true);
    EXPECT_EQ(m_project->selectedMarkerIDs(), (std::vector<Int64>{3, 5}));
    m_project->selectMarker(7, false);
    EXPECT_EQ(m_project->selectedMarkerIDs(), (std::vector<Int64>{7}));
    m_project->deselectAllMarkers();
    EXPECT_TRUE(m_project->selectedMarkerIDs().empty());
}

// A move is a verb, followed by a colon and a number where the verb needs one.
struct CursorCase {
    Int64 from;
    std::string move;
    Int64 expected;
};

TEST_F(Selections, CursorMovesStayInsideTheDocument) {
    const std::vector<CursorCase> cases = {
        {10, "position:-5", 0}, {10, "position:99999", 44100}, {10, "seconds:0.5", 22050},
        {10, "end", 44100},     {30000, "beginning", 0},
    };
    for (const auto& c : cases) {
        m_project->moveCursorToPosition(c.from);
        // Without a colon find returns npos, and substr(0, npos) is the whole string, so "end" is
        // its own verb. Numbers are parsed only for the two verbs that carry one. A verb not
        // listed below moves nothing.
        const auto colon = c.move.find(':');
        const std::string verb = c.move.substr(0, colon);
        if (verb == "position") m_project->moveCursorToPosition(std::stoll(c.move.substr(colon + 1)));
        if (verb == "seconds") m_project->moveCursorToSecondsPosition(std::stod(c.move.substr(colon + 1)));
        if (verb == "end") m_project->moveCursorToDocumentEnd();
        if (verb == "beginning") m_project->moveCursorToDocumentBeginning();
        // The cursor may stand at 44100, the length itself, one past the last frame; -5 is held at
        // 0.
        EXPECT_EQ(m_project->cursorPosition(), c.expected) << c.move;
    }
}

struct MarkerMoveCase {
    std::vector<Int64> markers;
    Int64 from;
    bool next;
    Int64 expected;
};

TEST_F(Selections, CursorMovesToTheNearestMarkerStrictlyBeyondIt) {
    // Where no marker lies beyond the cursor in the asked direction, it stays put: 900 with the
    // last marker at 800 remains 900. A marker under the cursor doesn't count, so from 500 the
    // next is 800 and the previous 100.
    const std::vector<MarkerMoveCase> cases = {
        {{}, 50, true, 50},
        {{400}, 50, true, 400},
        {{400}, 400, true, 400},
        {{400}, 400, false, 400},
        {{400}, 500, false, 400},
        {{100, 500, 800}, 500, true, 800},
        {{100, 500, 800}, 900, true, 900},
        {{100, 500, 800}, 500, false, 100},
        {{100, 500, 800}, 50, false, 50},
        {{800, 100, 500}, 300, true, 500},
    };
    for (const auto& c : cases) {
        // Each row gets a new revision on top of m_audio with no frames of its own, only the
        // markers, so the positions still lie within the audio below.
        bind(revisionWithAudio(m_audio, 0, false, markersAt(c.markers)));
        m_project->moveCursorToPosition(c.from);
        if (c.next)
            m_project->moveCursorToNextMarker();
        else
            m_project->moveCursorToPrevMarker();
        EXPECT_EQ(m_project->cursorPosition(), c.expected)
            << (c.next ? "next" : "previous") << " from " << c.from << ", " << c.markers.size() << " markers";
        m_project->deinit();
    }
}

} // namespace
} // namespace morva::test
