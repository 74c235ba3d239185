#include "ProjectFixture.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/support/SelectionManager.h"

#include <atomic>

namespace morva::test {
namespace {

using vesk::Range;
using vesk::Selection;

class EditingSessions : public BoundProjectTest {
protected:
    // A long command that adds a marker at `location` on the revision it starts from.
    MorvaProject::LongCommand addMarkerCommand(Int64 location, std::vector<RevisionID>* bases = nullptr) {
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

    vesk::status addMarker(RevisionID revision, Int64 location) {
        auto added = m_document->addMarkerForRange(revision, location, 0, "m");
        if (!added) return added.error();
        return true;
    }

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
    EXPECT_EQ(m_listener->count("error(2)"), 1);
    EXPECT_FALSE(m_project->refuseWhileBusy("cut"));
}

} // namespace
} // namespace morva::test
