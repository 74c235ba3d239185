// The working copy of an unsaved document: written off the main thread, one write at a time, a
// burst of edits coalesced to its last revision, and an end that waits for what was asked.
#include "ProjectFixture.h"
#include "ScriptedTransport.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace morva::test {
namespace {

// Holds each working copy at its start until opened, and notes which revision it was for and on
// which thread it ran.
class WriteGate {
public:
    void enter(RevisionID revision) {
        std::unique_lock lock(m_mutex);
        m_entered.push_back(revision);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool waitUntilEntered(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, dispatch::kStateWaitLimit, [&] { return m_entered.size() >= count; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<RevisionID> entered() const {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RevisionID> m_entered;
    std::vector<std::thread::id> m_threads;
    bool m_open = false;
};

class WorkingCopy : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        m_document->setTransport(std::make_unique<ScriptedTransport>());
        const RevisionID audio = revisionWithAudio(m_initial, 1000);
        ASSERT_TRUE(m_document->save(audio));
        bind(audio);
        m_project->setWorkingCopyHookForTesting([this](RevisionID revision) { m_gate.enter(revision); });
    }
    void TearDown() override {
        m_gate.open();
        if (m_project) m_project->cancelWorkingCopy();
        ProjectTest::TearDown();
    }

    // A marker dropped at the cursor: one more finished revision, which the window then shows.
    RevisionID edit() {
        m_project->dropMarker();
        return m_project->activeRevisionID();
    }
    void askForCopy(RevisionID revision) {
        m_project->saveWorkingCopy(revision, [this](RevisionID written, bool ok) {
            m_told.push_back({written, ok});
        });
    }
    // The revision the bundle reopens at, with its marker count, read as the next start reads it.
    std::pair<RevisionID, size_t> bundleOnDisk() {
        auto reopened = std::make_shared<vesk::WaveDocument>();
        auto opened = reopened->initWithDataAtPath(m_document->path(), false,
                                                   vesk::WaveDocument::BundleAccess::ReadOnly);
        EXPECT_TRUE(opened) << opened.error().description;
        if (!opened) return {};
        return {opened.value(), reopened->markers(opened.value()).size()};
    }

    WriteGate m_gate;
    std::vector<std::pair<RevisionID, bool>> m_told;
};

TEST_F(WorkingCopy, ABurstOfEditsWritesItsLastRevisionOffTheMainThread) {
    const RevisionID first = edit();
    askForCopy(first);
    // The call has returned while its write is held: the main thread did not write.
    ASSERT_TRUE(m_gate.waitUntilEntered(1));
    RevisionID last;
    for (int n = 0; n < 3; ++n) {
        last = edit();
        askForCopy(last);
    }
    EXPECT_EQ(m_project->writtenWorkingCopy(), std::nullopt);
    m_gate.open();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_told.size() == 2; }));
    EXPECT_EQ(m_gate.entered(), (std::vector<RevisionID>{first, last}))
        << "the revisions between are skipped";
    for (const auto& thread : m_gate.threads())
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(m_told, (std::vector<std::pair<RevisionID, bool>>{{first, true}, {last, true}}));
    EXPECT_EQ(m_project->writtenWorkingCopy(), std::optional<RevisionID>(last));
    EXPECT_EQ(bundleOnDisk(), std::make_pair(last, size_t(4)));
    // What counts as saved stays as it was: the document still holds unsaved changes.
    EXPECT_TRUE(m_document->changedSinceSave());
}

TEST_F(WorkingCopy, EditsGoOnWhileCopiesAreWrittenAndTheLastOneReachesTheDisk) {
    m_gate.open();
    RevisionID last;
    for (int n = 0; n < 20; ++n) {
        last = edit();
        askForCopy(last);
    }
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_told.empty() && m_told.back().first == last; }));
    EXPECT_TRUE(m_told.back().second);
    EXPECT_EQ(bundleOnDisk(), std::make_pair(last, size_t(20)));
}

TEST_F(WorkingCopy, AnEndDuringAWriteWaitsBoundedAndKeepsTheLatestEdit) {
    askForCopy(edit());
    ASSERT_TRUE(m_gate.waitUntilEntered(1));
    const RevisionID latest = edit();
    askForCopy(latest);
    // A write that does not end holds the end only as long as the limit.
    EXPECT_FALSE(m_project->finishWorkingCopy(std::chrono::milliseconds(0)));
    m_gate.open();
    // The end runs no main queue again: what it keeps is on disk when the wait returns.
    ASSERT_TRUE(m_project->finishWorkingCopy(
        std::chrono::duration_cast<std::chrono::milliseconds>(dispatch::kStateWaitLimit)));
    EXPECT_EQ(m_project->writtenWorkingCopy(), std::optional<RevisionID>(latest));
    EXPECT_EQ(bundleOnDisk(), std::make_pair(latest, size_t(2)));
}

TEST_F(WorkingCopy, ASaveDropsTheCopyStillWaitingAndNothingWritesAfterIt) {
    askForCopy(edit());
    ASSERT_TRUE(m_gate.waitUntilEntered(1));
    const RevisionID latest = edit();
    askForCopy(latest);
    // The save waits for the write under way, here let go from another thread.
    std::thread opener([&] { m_gate.open(); });
    EXPECT_TRUE(m_project->saveBundle(latest));
    opener.join();
    const size_t writtenBeforeTheSaveEnded = m_gate.entered().size();
    ASSERT_TRUE(m_project->finishWorkingCopy(
        std::chrono::duration_cast<std::chrono::milliseconds>(dispatch::kStateWaitLimit)));
    pumpMainQueue();
    EXPECT_EQ(m_gate.entered().size(), writtenBeforeTheSaveEnded) << "a copy was written after the save";
    EXPECT_FALSE(m_document->changedSinceSave());
    EXPECT_EQ(bundleOnDisk(), std::make_pair(latest, size_t(2)));
}

TEST_F(WorkingCopy, AFailedWriteIsToldAndLeavesTheCopyBeforeIt) {
    m_gate.open();
    const RevisionID first = edit();
    askForCopy(first);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_told.size() == 1; }));
    // The disk fills up at the history, the copy's last write (after eight slot indexes and the
    // clip state).
    foundation::testing::failNth(foundation::testing::FileOperation::Rename, 10);
    const RevisionID second = edit();
    askForCopy(second);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_told.size() == 2; }));
    foundation::testing::clearFailures();
    EXPECT_EQ(m_told, (std::vector<std::pair<RevisionID, bool>>{{first, true}, {second, false}}));
    EXPECT_EQ(m_project->writtenWorkingCopy(), std::optional<RevisionID>(first));
    EXPECT_EQ(bundleOnDisk(), std::make_pair(first, size_t(1)));
}

} // namespace
} // namespace morva::test
