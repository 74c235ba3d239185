/*
 * Puts a bound project through revision switches, selections, listener changes and teardown, and
 * judges it by the strings its recording listener wrote down. Most tests bind to a revision, clear
 * the listener, act, pump the main queue and then compare. The pump matters because events are
 * posted to that queue, so a comparison made before it would see nothing yet. State such as the
 * active id or the channel count is set within the call and can be read at once.
 */
#include "ProjectFixture.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/support/SelectionManager.h"

namespace morva::test {
namespace {

using vesk::Range;
using vesk::Selection;

class ProjectCore : public ProjectTest {};

// bind() registers the listener before it switches, which is why this first switch is heard at
// all. The missing previous revision is reported as -1.
TEST_F(ProjectCore, BindingReportsOneSwitchFromNone) {
    bind(m_initial);
    EXPECT_EQ(m_listener->events(), (Strings{"switch(" + std::to_string(m_initial.value) + ",-1)"}));
    EXPECT_EQ(m_project->activeRevisionID(), m_initial);
    EXPECT_TRUE(m_listener->allOnMainThread());
}

// A delivery keeps the revision it came from but reads the active one when it runs. Going a to b
// to c before a pump therefore gives (c,a) and (c,b), not (b,a) and (c,b).
TEST_F(ProjectCore, SwitchOrderingAndRefusals) {
    const auto a = revisionWithAudio(m_initial, 100);
    const auto b = revisionWithAudio(a, 100);
    const auto c = revisionWithAudio(b, 100);
    bind(a);
    m_listener->clear();

    // The same id: nothing at all.
    m_project->setActiveRevisionID(a);
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());

    // Two switches before the first delivery both report the latest revision.
    m_project->setActiveRevisionID(b);
    m_project->setActiveRevisionID(c);
    pumpMainQueue();
    const auto switched = [](RevisionID to, RevisionID from) {
        return "switch(" + std::to_string(to.value) + "," + std::to_string(from.value) + ")";
    };
    EXPECT_EQ(m_listener->events(), (Strings{switched(c, a), switched(c, b)}));
    EXPECT_EQ(m_document->playbackSourceRevision(), c);

    // An id the document does not hold is refused with error 1 naming it.
    m_listener->clear();
    m_project->setActiveRevisionID(RevisionID(4711));
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), (Strings{"error(1)"}));
    EXPECT_NE(m_listener->lastError().description.find("4711"), std::string::npos);
    EXPECT_EQ(m_project->activeRevisionID(), c);
}

// No bind() here: the project has no document, so there is nothing to check the id 99 against and
// it is stored as given. TearDown still calls deinit() on this project, so that has to work
// without an init().
TEST_F(ProjectCore, BeforeInitASwitchOnlyStoresTheId) {
    m_project = std::make_shared<MorvaProject>();
    EXPECT_EQ(m_project->activeRevisionID(), RevisionID(0));
    auto listener = newListener();
    m_project->setActiveRevisionID(RevisionID(99));
    pumpMainQueue();
    EXPECT_EQ(m_project->activeRevisionID(), RevisionID(99));
    EXPECT_TRUE(listener->events().empty());
    // Queries answer empty values and commands do nothing.
    EXPECT_EQ(m_project->document(), nullptr);
    EXPECT_TRUE(m_project->allSelections().empty());
    EXPECT_EQ(m_project->cursorPosition(), 0);
    m_project->selectAll();
    m_project->moveCursorToPosition(10);
    pumpMainQueue();
    EXPECT_TRUE(listener->events().empty());
}

TEST_F(ProjectCore, SwitchingBackRestoresEachRevisionsSelections) {
    const auto older = revisionWithAudio(m_initial, 1000);
    const auto newer = revisionWithAudio(older, 1000);
    bind(older);
    m_project->selectRange(Range(10, 20));
    // Selecting a range does not store it for the revision, so the test saves it by hand under the
    // id that the later switch looks up.
    writableSelectionManager(*m_project)->saveCurrentSelectionsForRevisionID(older);
    m_project->setActiveRevisionID(newer);
    pumpMainQueue();
    m_listener->clear();
    // Nothing stored for the newer one: the selections stay and nobody hears of them.
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(10, 20)}}));
    EXPECT_EQ(m_listener->count("selections"), 0);

    // Range takes a start and a length, so this is frames 500 to 599. It differs from the older
    // revision's range so that each switch below shows whose selections came back.
    m_project->selectRange(Range(500, 100));
    writableSelectionManager(*m_project)->saveCurrentSelectionsForRevisionID(newer);
    m_project->setActiveRevisionID(older);
    pumpMainQueue();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(10, 20)}}));
    m_project->setActiveRevisionID(newer);
    pumpMainQueue();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(500, 100)}}));
}

// There is no pump between a switch and its check: the selection manager must have the new channel
// count by the time setActiveRevisionID() returns.
TEST_F(ProjectCore, ChannelCountFollowsTheActiveRevision) {
    const auto stereo = revisionWithAudio(m_initial, 100);
    const auto mono = revisionWithAudio(stereo, 100, true);
    bind(stereo);
    EXPECT_EQ(m_project->selectionManager()->channelCount(), 2);
    m_project->setActiveRevisionID(mono);
    EXPECT_EQ(m_project->selectionManager()->channelCount(), 1);
    m_project->setActiveRevisionID(stereo);
    EXPECT_EQ(m_project->selectionManager()->channelCount(), 2);
}

// One "visibleRange" at the end proves several things together: the double registration delivers
// once, the null and dead entries do no harm, and unregistering a listener that was not registered
// leaves the others alone.
TEST_F(ProjectCore, ListenerRegistry) {
    bind(m_initial);
    m_listener->clear();
    m_project->registerListener(m_listener); // twice: still one entry
    m_project->registerListener(nullptr);
    auto gone = newListener();
    gone.reset(); // a dead entry is skipped
    auto never = std::make_shared<RecordingListener>();
    m_project->unregisterListener(never);
    m_project->setVisibleRange(Range(0, 10));
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), (Strings{"visibleRange"}));
    EXPECT_TRUE(never->events().empty());
}

TEST_F(ProjectCore, ListenerListIsTakenWhenTheEventIsHandled) {
    bind(m_initial);
    auto late = std::make_shared<RecordingListener>();
    // A single drain is used on purpose. pumpMainQueue() would go on to run the delivery as well,
    // and the listener list could no longer be changed between handling and delivery.
    m_document->dispatchEvent(vesk::WaveDocument::EventTypeVoid::DidRebase);
    // The document's own block runs the handler; the delivery it posts has not run yet.
    dispatch::drainMainQueue();
    m_project->registerListener(late);
    m_project->unregisterListener(m_listener);
    pumpMainQueue();
    EXPECT_TRUE(late->events().empty());
    EXPECT_EQ(m_listener->count("rebase"), 1);
}

TEST_F(ProjectCore, VisibleRangeAndContextMarker) {
    bind(m_initial);
    m_listener->clear();
    m_project->setVisibleRange(Range(0, 1000));
    // Unlike a switch to the same revision, setting an equal range is reported again, hence the
    // count of 2.
    m_project->setVisibleRange(Range(0, 1000));
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("visibleRange"), 2);
    EXPECT_EQ(m_project->visibleRange(), Range(0, 1000));

    EXPECT_FALSE(m_project->contextMarker());
    m_project->setContextMarker(vesk::Marker{3, 40, 0, "Here"});
    EXPECT_EQ(m_project->contextMarker().value().location, 40);
    m_project->setContextMarker({});
    EXPECT_FALSE(m_project->contextMarker());
}

TEST_F(ProjectCore, AfterDeinitNothingArrives) {
    bind(m_initial);
    // Taken before deinit() so that the manager outlives the project's use of it and can still be
    // changed below.
    auto selections = writableSelectionManager(*m_project);
    m_project->deinit();
    // Cleared without a pump first, so anything deinit() itself had queued would arrive in the
    // pump below and fail the test.
    m_listener->clear();
    (void)selections->setSelection(Selection{Range(0, 10)});
    m_project->selectAll();
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());
    EXPECT_EQ(m_project->document(), nullptr);
    EXPECT_EQ(m_project->activeRevisionID(), m_initial);
}

} // namespace
} // namespace morva::test
