/*
 * Tests how a project runs an edit as a session on a new revision: a step that succeeds leaves a
 * finished revision for concludeEditingSession to make active, and a step that fails leaves no
 * revision and one error. Long commands wrap the same two calls, with the session in the command's
 * body and the conclusion in the function it returns. They run one at a time, each handed the
 * revision to start from, and while one waits or runs other edits are refused. The last test
 * covers where the project and document are let go when the window closes first.
 */
#include "ProjectFixture.h"

#include "platform/dispatch/Dispatch.h"
#include "testsupport/ReleaseWitness.h"
#include "vesk/support/SelectionManager.h"

#include <atomic>
#include <future>
#include <thread>

namespace morva::test {
namespace {

using vesk::Range;
using vesk::Selection;

class EditingSessions : public BoundProjectTest {
protected:
    // A long command that adds a marker at `location` on the revision it starts from.
    MorvaProject::LongCommand addMarkerCommand(Int64 location, std::vector<RevisionID>* bases = nullptr) {
        // Runs the session when the queue calls it and hands back the conclusion, or an empty
        // function when the session failed and there is nothing to make active. The bases vector
        // is held by pointer and must live until the command has run.
        return [this, location, bases](RevisionID base) -> std::function<void()> {
            if (bases) bases->push_back(base);
            auto done = m_project->runEditingSession(
                base, kMarkerSession, [&](RevisionID revision) { return addMarker(revision, location); });
            if (!done) return {};
            return [this, revision = done.value()] {
                m_project->concludeEditingSession(revision, kMarkerSession);
            };
        };
    }

    // Drops the marker's own result and keeps only success or the error, which is what a session
    // step returns.
    vesk::status addMarker(RevisionID revision, Int64 location) {
        auto added = m_document->addMarkerForRange(revision, location, 0, "m");
        if (!added) return added.error();
        return true;
    }

    // Given to both the run and the conclusion of a session, so the two describe the same edit;
    // its first value shows up as the undo label.
    const MorvaProject::EditingSession kMarkerSession{"Add Marker", false, "MorvaProject::addMarker()", true,
                                                      true};
};

TEST_F(EditingSessions, ASessionFinishesAndBecomesActiveWithSelectionsKept) {
    m_project->selectRange(Range(5, 10));
    auto done = m_project->runEditingSession(m_audio, kMarkerSession,
                                             [&](RevisionID revision) { return addMarker(revision, 40); });
    ASSERT_TRUE(done);
    m_project->concludeEditingSession(done.value(), kMarkerSession);
    pumpMainQueue();
    EXPECT_EQ(m_project->activeRevisionID(), done.value());
    EXPECT_EQ(m_document->undoLabel(done.value()), "Add Marker");
    EXPECT_EQ(m_listener->count("switch(" + std::to_string(done.value().value) + "," +
                                std::to_string(m_audio.value) + ")"),
              1);
    EXPECT_EQ(m_listener->count("error(0)") + m_listener->count("error(56)"), 0);
    // Undoing brings back the selections stored for the base.
    m_project->selectRange(Range(100, 1));
    m_project->setActiveRevisionID(m_audio);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(5, 10)}}));
}

TEST_F(EditingSessions, AFailedStepDiscardsAndShowsItsErrorOnce) {
    // Counted ahead of both failures, since neither may leave a revision behind.
    const auto before = m_document->allDocumentRevisions().size();
    // Returned only (not posted by the document): the project shows it.
    auto failed = m_project->runEditingSession(m_audio, kMarkerSession, [](RevisionID) -> vesk::status {
        return PXO_ERROR(42, "operation refused");
    });
    EXPECT_FALSE(failed);
    // Posted by the document (a marker on a read-only revision): shown once, not twice.
    auto posted = m_project->runEditingSession(m_audio, kMarkerSession,
                                               [&](RevisionID) { return addMarker(m_audio, 1); });
    EXPECT_FALSE(posted);
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("error(42)"), 1);
    EXPECT_EQ(m_listener->count("error(56)"), 1);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), before);
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
}

TEST_F(EditingSessions, BeginningOnAnOpenRevisionFailsOnceAndChangesNothing) {
    auto open = m_document->beginEditingSession(m_audio, "Open", true, "MorvaProject::record()");
    ASSERT_TRUE(open);
    pumpMainQueue();
    m_listener->clear();
    // Counted with the open revision included, as that one stays until it is discarded at the end.
    const auto before = m_document->allDocumentRevisions().size();
    auto failed = m_project->runEditingSession(open.value(), kMarkerSession,
                                               [](RevisionID) { return vesk::status(true); });
    EXPECT_FALSE(failed);
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), (Strings{"error(6)"}));
    EXPECT_EQ(m_document->allDocumentRevisions().size(), before);
    (void)m_document->discardEditingSession(open.value());
}

TEST_F(EditingSessions, LongCommandsRunOneAtATimeAndChain) {
    std::vector<RevisionID> bases;
    m_project->enqueueLongCommand(addMarkerCommand(100, &bases));
    m_project->enqueueLongCommand(addMarkerCommand(200, &bases));
    EXPECT_TRUE(m_project->isRunningLongCommand());
    EXPECT_TRUE(m_project->refuseWhileBusy("cut"));
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_project->isRunningLongCommand(); }));
    pumpMainQueue();
    ASSERT_EQ(bases.size(), 2u);
    EXPECT_EQ(bases[0], m_audio);
    EXPECT_NE(bases[1], m_audio); // the second started from the first one's revision
    const auto markers = m_document->allMarkers(m_project->activeRevisionID());
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].location, 100);
    EXPECT_EQ(markers[1].location, 200);
    // From the one refuseWhileBusy call made while the queue was busy; the call below finds it
    // idle and answers false.
    EXPECT_EQ(m_listener->count("error(2)"), 1);
    EXPECT_FALSE(m_project->refuseWhileBusy("cut"));
}

// Counts what the project says about its rule for document commands.
struct AcceptanceListener : MorvaProjectEventListener {
    void projectDidBeginRecording(ProjectRef) override {}
    void projectDidChangeCommandAcceptance(ProjectRef project) override {
        // Asks the project at the moment of the call, so the list holds the state each
        // announcement found: one command alone gives false, then true.
        answers.push_back(project->acceptsDocumentCommands());
    }
    std::vector<bool> answers;
};

TEST_F(EditingSessions, WhileALongCommandRunsUndoAndRedoAreRefusedAndTheQueueAnnouncesBusyAndIdle) {
    auto acceptance = std::make_shared<AcceptanceListener>();
    m_project->registerListener(acceptance);
    m_project->enqueueLongCommand(addMarkerCommand(100));
    pumpUntilIdle();
    const RevisionID marked = m_project->activeRevisionID();
    m_project->undo();
    ASSERT_EQ(m_project->activeRevisionID(), m_audio); // both undo and redo are possible now
    pumpMainQueue();
    EXPECT_EQ(acceptance->answers, (std::vector<bool>{false, true}));
    m_listener->clear();

    std::promise<void> release;
    // Keeps the queue busy until release is set. The empty function it returns concludes nothing,
    // so m_audio stays active and the redo to marked is still open at the end.
    m_project->enqueueLongCommand([held = release.get_future().share()](RevisionID) {
        held.wait();
        return std::function<void()>();
    });
    EXPECT_FALSE(m_project->acceptsDocumentCommands());
    m_project->undo();
    m_project->redo();
    pumpMainQueue();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_listener->count("error(2)"), 2);
    // The two refused commands add no entry: only the start of the held one does.
    EXPECT_EQ(acceptance->answers, (std::vector<bool>{false, true, false}));

    release.set_value();
    pumpUntilIdle();
    pumpMainQueue();
    EXPECT_EQ(acceptance->answers, (std::vector<bool>{false, true, false, true}));
    m_project->redo();
    EXPECT_EQ(m_project->activeRevisionID(), marked);
}

// A window closed while its project's long command ran leaves the command's hold on the document
// and on the project as their last: both must go on the main thread, whose objects they own.
TEST_F(EditingSessions, ACommandThatOutlivesItsWindowLetsTheDocumentAndTheProjectGoOnTheMainThread) {
    // The project hands out shared_from_this, so its own destructor tells where it went.
    struct WitnessedProject : MorvaProject {
        explicit WitnessedProject(std::promise<std::thread::id>& gone) : gone(gone) {}
        ~WitnessedProject() override { gone.set_value(std::this_thread::get_id()); }
        // A reference, so the promise has to outlive the project; it is declared ahead of it in
        // the test.
        std::promise<std::thread::id>& gone;
    };
    std::promise<std::thread::id> projectGone;
    auto projectWent = projectGone.get_future();
    testsupport::ReleaseWitness documentRelease;
    std::shared_ptr<MorvaProject> project = std::make_shared<WitnessedProject>(projectGone);
    project->init(documentRelease.witness(m_document));
    project->setActiveRevisionID(m_audio);
    std::promise<void> release;
    project->enqueueLongCommand(
        [document = project->document(), held = release.get_future().share()](RevisionID) {
            held.wait();
            return std::function<void()>();
        });
    project->deinit(); // the window closes
    // Gives up the test's own hold, which leaves the project to the queued command alone.
    project.reset();
    pumpMainQueue();
    ASSERT_FALSE(documentRelease.released());

    release.set_value();
    // Polls with a wait of zero seconds: blocking here would stop the main queue, through which
    // both must be let go.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
        return documentRelease.released() &&
               projectWent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(documentRelease.releasingThread(), std::this_thread::get_id());
    EXPECT_EQ(projectWent.get(), std::this_thread::get_id());
}

} // namespace
} // namespace morva::test
