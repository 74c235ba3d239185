// Saving a bundle and saving it under another path: events, failures part-way (through the file
// layer's fault hook) and what stays on disk.
#include "BundleFixture.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileCallCount.h"
#include "vesk/foundation/LongFileWork.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {
namespace {

using ID = WaveDocumentRevisionID;
using Events = std::vector<std::string>;
using ClipRevisions = std::set<AudioClipRevisionID>;
using foundation::testing::FileOperation;

// A document in Old.mrv saved at revision 1 (100 frames), with a finished, unsaved revision 2
// (30 more frames) whose samples are already in the sample files.
class SaveTest : public BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        m_document = createdDocument("Old.mrv");
        ASSERT_TRUE(m_document->save(editedRevision(*m_document, 0, 100)));
        ASSERT_EQ(editedRevision(*m_document, 1, 30), ID(2));
        m_document->audioClip()->flushBuffersToDisk();
        pump();
        // Reopening makes new documents with handlers of their own.
        m_events = m_handler;
        m_events->clear();
        m_transport->m_calls.clear();
    }

    Events events() {
        pump();
        return m_events->events();
    }

    // Opens the bundle in a fresh document; checks it stands at `revision` with the samples the
    // document under test holds for it.
    void expectReopensAt(const std::string& name, ID revision, size_t revisionCount) {
        auto reopened = newDocument();
        auto opened =
            reopened->initWithDataAtPath(bundlePath(name), false, WaveDocument::BundleAccess::ReadOnly);
        ASSERT_TRUE(opened) << opened.error().description;
        EXPECT_EQ(opened.value(), revision);
        EXPECT_EQ(reopened->allDocumentRevisions().size(), revisionCount);
        EXPECT_EQ(channelSamples(*reopened, revision, 1), channelSamples(*m_document, revision, 1));
    }

    // Both channels of every revision the document holds.
    std::map<ID, std::vector<std::vector<float>>> samplesByRevision(WaveDocument& document) {
        std::map<ID, std::vector<std::vector<float>>> samples;
        for (const auto& revision : document.allDocumentRevisions())
            samples[revision.UID] = {channelSamples(document, revision.UID, 0),
                                     channelSamples(document, revision.UID, 1)};
        return samples;
    }

    // The clip revisions the bundle's clip state lists.
    ClipRevisions listedClipRevisions(const std::string& name) {
        AudioClip clip;
        EXPECT_TRUE(clip.loadFromPath(bundlePath(name).pathByAppendingPathComponent(kClipSubpath), true));
        const auto ids = clip.revisionIDs();
        return ClipRevisions(ids.begin(), ids.end());
    }

    static ClipRevisions namedClipRevisions(const WaveDocument& document) {
        ClipRevisions named;
        for (const auto& revision : document.allDocumentRevisions())
            named.insert(revision.state.audioClipRevisionID);
        return named;
    }

    std::shared_ptr<WaveDocument> m_document;
    std::shared_ptr<SaveRecordingHandler> m_events;
};

TEST_F(SaveTest, SaveReportsBeginAndFinishAndMovesTheSavedRevision) {
    EXPECT_TRUE(m_document->changedSinceSave());
    ASSERT_TRUE(m_document->save(2));
    EXPECT_EQ(events(), (Events{"beginSave(Old.mrv)", "finishSave(ok)"}));
    EXPECT_FALSE(m_document->changedSinceSave());
    EXPECT_EQ(m_document->initialDocumentRevisionID(), ID(2));
    EXPECT_TRUE(m_transport->m_calls.empty()); // a plain save leaves the transport alone
    expectReopensAt("Old.mrv", 2, 3);
}

TEST_F(SaveTest, FailedSaveLeavesTheBundleAtItsLastGoodSave) {
    struct Case {
        std::string what;
        FileOperation operation;
        int nth;
        int code;
    };
    // A save flushes and renames eight slot indexes, then the clip state, then the history.
    const std::vector<Case> cases = {
        {"sample flush of the first slot", FileOperation::Flush, 1, 24},
        {"index of the first slot", FileOperation::Rename, 1, 24},
        {"clip state", FileOperation::Rename, 9, 24},
        {"history", FileOperation::Rename, 10, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_events->clear();
        foundation::testing::failNth(c.operation, c.nth);
        auto saved = m_document->save(2);
        foundation::testing::clearFailures();
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().code, c.code);
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(events(),
                  (Events{"beginSave(Old.mrv)", "finishSave(" + code + ")", "error(" + code + ")"}));
        EXPECT_TRUE(m_document->changedSinceSave());
        EXPECT_EQ(m_document->initialDocumentRevisionID(), ID(1));
        expectReopensAt("Old.mrv", 1, 2);
    }
    ASSERT_TRUE(m_document->save(2));
    expectReopensAt("Old.mrv", 2, 3);
}

// The history on disk names the clip revision of a session that was open when it was saved; the
// session is discarded and the next save fails at the history.
TEST_F(SaveTest, FailedSaveAfterADiscardedSessionReopensAtTheLastGoodSave) {
    const ID session = editedRevision(*m_document, 2, 20, false);
    ASSERT_TRUE(m_document->save(2));
    const auto lastGoodSave = samplesByRevision(*m_document);
    ASSERT_EQ(lastGoodSave.size(), 4u);
    ASSERT_TRUE(m_document->discardEditingSession(session));

    foundation::testing::failNth(FileOperation::Rename,
                                 10); // eight slot indexes, the clip state, the history
    auto saved = m_document->save(2);
    foundation::testing::clearFailures();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, 23);
    {
        auto reopened = newDocument();
        auto opened =
            reopened->initWithDataAtPath(bundlePath("Old.mrv"), false, WaveDocument::BundleAccess::ReadOnly);
        ASSERT_TRUE(opened) << opened.error().description;
        EXPECT_EQ(opened.value(), ID(2));
        EXPECT_EQ(samplesByRevision(*reopened), lastGoodSave);
        EXPECT_FALSE(reopened->documentRevisionByID(session).readonly);
    }

    // The next save that writes its history drops the session's clip revision at once.
    ASSERT_TRUE(m_document->save(2));
    EXPECT_EQ(listedClipRevisions("Old.mrv"), namedClipRevisions(*m_document));
    expectReopensAt("Old.mrv", 2, 3);
}

TEST_F(SaveTest, ClipStateKeepsNoClipRevisionTheHistoryDoesNotName) {
    // Saved while open, discarded, saved again.
    const ID session = editedRevision(*m_document, 2, 20, false);
    ASSERT_TRUE(m_document->save(2));
    ASSERT_TRUE(m_document->discardEditingSession(session));
    ASSERT_TRUE(m_document->save(2));
    EXPECT_EQ(listedClipRevisions("Old.mrv"), namedClipRevisions(*m_document));
    expectReopensAt("Old.mrv", 2, 3);

    // A save cut short before its history leaves the clip revision of revision 4 unnamed: opening
    // drops it, and the opened document's next save leaves it out.
    ASSERT_EQ(editedRevision(*m_document, 2, 10), ID(4));
    const auto leftover = m_document->audioClipRevisionIDByDocumentRevisionID(4);
    foundation::testing::failNth(FileOperation::Rename, 10);
    ASSERT_FALSE(m_document->save(4));
    foundation::testing::clearFailures();
    ASSERT_TRUE(listedClipRevisions("Old.mrv").contains(leftover));
    auto lastGoodSave = samplesByRevision(*m_document);
    lastGoodSave.erase(ID(4)); // its history was never written
    m_document.reset();

    auto reopened = newDocument();
    ASSERT_TRUE(reopened->initWithDataAtPath(bundlePath("Old.mrv"), false));
    const auto held = reopened->audioClip()->revisionIDs();
    EXPECT_EQ(ClipRevisions(held.begin(), held.end()), namedClipRevisions(*reopened));
    const ID edit = editedRevision(*reopened, 2, 5);
    EXPECT_NE(reopened->audioClipRevisionIDByDocumentRevisionID(edit), leftover);
    ASSERT_TRUE(reopened->save(edit));
    EXPECT_EQ(listedClipRevisions("Old.mrv"), namedClipRevisions(*reopened));
    const auto expected = samplesByRevision(*reopened);
    for (const auto& [revision, samples] : lastGoodSave)
        EXPECT_EQ(expected.at(revision), samples) << revision.value;

    auto again = newDocument();
    auto opened =
        again->initWithDataAtPath(bundlePath("Old.mrv"), false, WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened) << opened.error().description;
    EXPECT_EQ(opened.value(), edit);
    EXPECT_EQ(samplesByRevision(*again), expected);
}

TEST_F(SaveTest, SaveAsCopiesTheBundleContinuesInTheCopyAndLeavesTheOriginal) {
    const auto original = contentsOf(bundlePath("Old.mrv"));
    // An older document in the way, closed.
    FakeTransport* const transport = m_transport;
    {
        auto older = createdDocument("New.mrv");
        ASSERT_TRUE(older->save(editedRevision(*older, 0, 10)));
    }
    m_transport = transport;
    m_transport->m_state = TransportState::Playing;

    ASSERT_TRUE(m_document->saveToPath(bundlePath("New.mrv"), 2));
    EXPECT_EQ(m_transport->m_calls, Events{"stop"});
    EXPECT_EQ(events(), (Events{"beginSave(New.mrv)", "saveProgress(0.2)", "saveProgress(0.4)",
                                "saveProgress(0.6)", "saveProgress(0.8)", "finishSave(ok)", "rebase"}));
    EXPECT_EQ(m_document->path(), bundlePath("New.mrv"));
    EXPECT_FALSE(m_document->changedSinceSave());
    EXPECT_EQ(changesSince(original, bundlePath("Old.mrv")), std::vector<std::string>{});
    expectReopensAt("New.mrv", 2, 3);
    expectReopensAt("Old.mrv", 1, 2);

    // Later edits and saves land in the copy only.
    ASSERT_EQ(editedRevision(*m_document, 2, 10), ID(3));
    ASSERT_TRUE(m_document->save(3));
    EXPECT_EQ(changesSince(original, bundlePath("Old.mrv")), std::vector<std::string>{});
    expectReopensAt("New.mrv", 3, 4);
}

// Two Save As to one name at once, the first still copying when the second begins: one document
// takes the name and the other save is refused in words, never reported done, and goes on in its
// own bundle. Over a new name the copy that takes the name first wins; over an existing document
// the save that checked it first holds it to the end of its publish.
TEST_F(SaveTest, TwoSaveAsToOneNameAtOnceSaveOneDocumentAndRefuseTheOther) {
    FakeTransport* const transport = m_transport;
    auto second = createdDocument("Second.mrv");
    ASSERT_TRUE(second->save(editedRevision(*second, 0, 10)));
    {
        auto closed = createdDocument("Taken.mrv");
        ASSERT_TRUE(closed->save(editedRevision(*closed, 0, 20)));
    }
    m_transport = transport;
    struct Case {
        const char* name;
        bool firstWins;
        std::string refusal;
    };
    for (const Case& c :
         {Case{"Same.mrv", false,
               "Another document was saved as \u201CSame.mrv\u201D while this one was being copied."},
          Case{"Taken.mrv", true,
               "The document \u201CTaken.mrv\u201D is open in another Morva or window, or "
               "being saved there."}}) {
        SCOPED_TRACE(c.name);
        const Path firstPath = m_document->path(), secondPath = second->path();
        // The first copy waits in its first piece until the second save has ended.
        std::mutex lock;
        std::condition_variable changed;
        bool firstCopying = false, secondEnded = false;
        utils::fs::testing::setCopyPieceHook([&] {
            std::unique_lock held(lock);
            if (firstCopying) return;
            firstCopying = true;
            changed.notify_all();
            changed.wait_for(held, std::chrono::seconds(60), [&] { return secondEnded; });
        });
        auto first =
            std::async(std::launch::async, [&] { return m_document->saveToPath(bundlePath(c.name), 2); });
        {
            std::unique_lock held(lock);
            ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(60), [&] { return firstCopying; }));
        }
        const status secondSaved = second->saveToPath(bundlePath(c.name), 1);
        {
            std::lock_guard held(lock);
            secondEnded = true;
            changed.notify_all();
        }
        const status firstSaved = first.get();
        utils::fs::testing::setCopyPieceHook({});
        pump();

        const status& won = c.firstWins ? firstSaved : secondSaved;
        const status& refused = c.firstWins ? secondSaved : firstSaved;
        ASSERT_TRUE(won) << won.error().description;
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().happened, c.refusal);
        auto& winner = c.firstWins ? *m_document : *second;
        auto& loser = c.firstWins ? *second : *m_document;
        EXPECT_EQ(winner.path(), bundlePath(c.name));
        EXPECT_EQ(loser.path(), c.firstWins ? secondPath : firstPath);
        // The name holds the winner, which goes on saving there; the other goes on in its own.
        auto reopened = newDocument();
        ASSERT_TRUE(
            reopened->initWithDataAtPath(bundlePath(c.name), false, WaveDocument::BundleAccess::ReadOnly));
        const ID winnerRevision = c.firstWins ? 2 : 1;
        EXPECT_EQ(channelSamples(*reopened, winnerRevision, 1), channelSamples(winner, winnerRevision, 1));
        ASSERT_TRUE(winner.save(winnerRevision));
        ASSERT_TRUE(loser.save(c.firstWins ? 1 : 2));
        for (const auto& entry : std::filesystem::directory_iterator(m_directory))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".morva-copy")) << entry.path();
    }
}

TEST_F(SaveTest, SaveAsOntoItsOwnPathIsAPlainSave) {
    for (const std::string spelling : {"Old.mrv", "Old.mrv/", "./Old.mrv"}) {
        SCOPED_TRACE(spelling);
        m_events->clear();
        ASSERT_TRUE(m_document->saveToPath(Path(m_directory + "/" + spelling), 2));
        EXPECT_EQ(events(), (Events{"beginSave(Old.mrv)", "finishSave(ok)"}));
        EXPECT_EQ(m_document->path(), bundlePath("Old.mrv"));
        expectReopensAt("Old.mrv", 2, 3);
    }
}

TEST_F(SaveTest, SaveAsInsideItselfOrAroundItselfIsRefusedAndChangesNothing) {
    const auto original = contentsOf(bundlePath("Old.mrv"));

    // Into a new folder of the bundle, then onto one of its folders and onto the folder holding it,
    // which are no documents either.
    struct Case {
        std::string target;
        pxo::Cause cause;
        std::string happened;
        bool began;
    };
    const Case cases[] = {
        {"Old.mrv/Inside.mrv", pxo::Cause::Storage, "cannot be saved inside its own folder", true},
        {"Old.mrv/clip", pxo::Cause::File, "is not a Morva document", false},
        {"", pxo::Cause::File, "is not a Morva document", false},
    };
    for (const Case& c : cases) {
        const Path destination = c.target.empty() ? Path(m_directory) : bundlePath(c.target);
        SCOPED_TRACE(destination.m_value);
        m_events->clear();
        auto saved = m_document->saveToPath(destination, 2);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().code, 44);
        EXPECT_EQ(saved.error().cause, c.cause);
        EXPECT_NE(saved.error().happened.find(c.happened), std::string::npos) << saved.error().happened;
        const std::string name = std::filesystem::path(destination.m_value).filename().string();
        const Events expected = c.began ? Events{"beginSave(" + name + ")", "saveProgress(0.2)",
                                                 "saveProgress(0.4)", "finishSave(44)", "error(44)"}
                                        : Events{"error(44)"};
        EXPECT_EQ(events(), expected);
        EXPECT_EQ(m_document->path(), bundlePath("Old.mrv"));
        EXPECT_EQ(changesSince(original, bundlePath("Old.mrv")), std::vector<std::string>{});
    }
    ASSERT_TRUE(m_document->save(2));
    expectReopensAt("Old.mrv", 2, 3);
}

// Only a document is replaced: a link in the way goes as the link, whatever it points to, and a
// file or folder that is no document is refused in words and kept.
TEST_F(SaveTest, SaveAsReplacesALinkItselfAndRefusesWhatIsNoDocument) {
    namespace sfs = std::filesystem;
    ASSERT_TRUE(utils::fs::createDir(bundlePath("Elsewhere/photos")));
    std::ofstream(bundlePath("Elsewhere/victim.txt").m_value) << "my thesis";
    std::ofstream(bundlePath("Elsewhere/photos/one.jpg").m_value) << "a photo";
    sfs::create_symlink("Elsewhere/victim.txt", bundlePath("ToText.mrv").m_value);
    sfs::create_symlink(bundlePath("Elsewhere/photos").m_value, bundlePath("ToFolder.mrv").m_value);
    std::ofstream(bundlePath("Text.mrv").m_value) << "notes";
    ASSERT_TRUE(utils::fs::createDir(bundlePath("Folder.mrv")));
    std::ofstream(bundlePath("Folder.mrv/own.txt").m_value) << "mine";
    const auto elsewhere = contentsOf(bundlePath("Elsewhere"));

    for (const std::string link : {"ToText.mrv", "ToFolder.mrv"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(m_document->saveToPath(bundlePath(link), 2));
        EXPECT_FALSE(sfs::is_symlink(bundlePath(link).m_value));
        expectReopensAt(link, 2, 3);
        EXPECT_EQ(changesSince(elsewhere, bundlePath("Elsewhere")), std::vector<std::string>{});
    }

    for (const std::string other : {"Text.mrv", "Folder.mrv"}) {
        SCOPED_TRACE(other);
        const auto before = contentsOf(Path(m_directory));
        (void)events();
        m_events->clear();
        auto saved = m_document->saveToPath(bundlePath(other), 2);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().cause, pxo::Cause::File);
        EXPECT_EQ(saved.error().happened, "\u201C" + other +
                                              "\u201D is not a Morva document, so Morva does not "
                                              "replace it.");
        EXPECT_EQ(events(), Events{"error(44)"});
        EXPECT_EQ(changesSince(before, Path(m_directory)), std::vector<std::string>{});
    }
}

TEST_F(SaveTest, FailedSaveInTheCopyKeepsTheDocumentOnItsByteIdenticalBundle) {
    const auto original = contentsOf(bundlePath("Old.mrv"));
    foundation::testing::failNth(FileOperation::Rename, 3); // the third slot index of the copy
    auto saved = m_document->saveToPath(bundlePath("New.mrv"), 2);
    foundation::testing::clearFailures();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, 24);
    EXPECT_EQ(events(), (Events{"beginSave(New.mrv)", "saveProgress(0.2)", "saveProgress(0.4)",
                                "saveProgress(0.6)", "saveProgress(0.8)", "finishSave(24)"}));
    EXPECT_EQ(m_document->path(), bundlePath("Old.mrv"));
    EXPECT_TRUE(m_document->changedSinceSave());
    EXPECT_EQ(changesSince(original, bundlePath("Old.mrv")), std::vector<std::string>{});

    // The half-written copy never took the name, and the next save goes to the document's own bundle.
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("New.mrv")));
    ASSERT_TRUE(m_document->save(2));
    expectReopensAt("Old.mrv", 2, 3);
}

// A Save As over another document whose last write fails keeps that document as it was: the copy
// is saved whole before it takes the name.
TEST_F(SaveTest, SaveAsOverADocumentWhoseSaveFailsKeepsThatDocument) {
    FakeTransport* const transport = m_transport;
    {
        auto older = createdDocument("New.mrv");
        ASSERT_TRUE(older->save(editedRevision(*older, 0, 10)));
    }
    m_transport = transport;
    const auto original = contentsOf(bundlePath("Old.mrv"));
    const auto replaced = contentsOf(bundlePath("New.mrv"));
    foundation::testing::failNth(FileOperation::Rename, 10); // the history, the save's last write
    auto saved = m_document->saveToPath(bundlePath("New.mrv"), 2);
    foundation::testing::clearFailures();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, 23);
    EXPECT_EQ(m_document->path(), bundlePath("Old.mrv"));
    EXPECT_TRUE(m_document->changedSinceSave());
    EXPECT_EQ(changesSince(replaced, bundlePath("New.mrv")), std::vector<std::string>{});
    EXPECT_EQ(changesSince(original, bundlePath("Old.mrv")), std::vector<std::string>{});

    ASSERT_TRUE(m_document->saveToPath(bundlePath("New.mrv"), 2));
    expectReopensAt("New.mrv", 2, 3);
}

// A disk that keeps no permissions (a FAT or FUSE mount refuses chmod with ENOSYS) still takes a
// Save As.
TEST_F(SaveTest, SaveAsToADiskThatKeepsNoPermissionsSaves) {
    foundation::testing::failNth(FileOperation::SetMode, 1);
    auto saved = m_document->saveToPath(bundlePath("New.mrv"), 2);
    const int refusals = foundation::testing::plannedCalls(FileOperation::SetMode);
    foundation::testing::clearFailures();
    ASSERT_TRUE(saved) << saved.error().description;
    EXPECT_GE(refusals, 1);
    expectReopensAt("New.mrv", 2, 3);
}

// The bundle's folder moved away while open: a save says so, in words, and writes nothing; Save As
// copies the folder from where it went. Deleted, Save As says the same.
TEST_F(SaveTest, ABundleMovedOrDeletedWhileOpenIsToldAndSaveAsCopiesFromWhereItWent) {
    std::filesystem::rename(bundlePath("Old.mrv").m_value, bundlePath("Moved.mrv").m_value);
    const auto moved = contentsOf(bundlePath("Moved.mrv"));
    EXPECT_TRUE(m_document->bundleIsGone());
    EXPECT_EQ(m_document->bundleLocation(), bundlePath("Moved.mrv"));
    auto saved = m_document->save(2);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, 46);
    EXPECT_EQ(saved.error().cause, pxo::Cause::Storage);
    EXPECT_EQ(saved.error().happened, "The folder of the document \u201COld.mrv\u201D is no longer in " +
                                          m_directory +
                                          ": it was moved or deleted while the document was open.");
    EXPECT_EQ(events(), Events{"error(46)"});
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("Old.mrv")));
    EXPECT_EQ(changesSince(moved, bundlePath("Moved.mrv")), std::vector<std::string>{});

    ASSERT_TRUE(m_document->saveToPath(bundlePath("New.mrv"), 2));
    EXPECT_FALSE(m_document->bundleIsGone());
    expectReopensAt("New.mrv", 2, 3);
    EXPECT_EQ(changesSince(moved, bundlePath("Moved.mrv")), std::vector<std::string>{});

    utils::fs::deleteItemAtPath(bundlePath("New.mrv"));
    EXPECT_TRUE(m_document->bundleIsGone());
    EXPECT_EQ(m_document->bundleLocation(), Path());
    pump();
    m_events->clear();
    saved = m_document->saveToPath(bundlePath("Other.mrv"), 2);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, 46);
    // Told from inside Save As, the way out is a sound file.
    EXPECT_EQ(saved.error().advice,
              "Save it as a sound file instead: choose a sound-file type such as WAVE in Save As\u2026.");
    EXPECT_EQ(events(), Events{"error(46)"});
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("Other.mrv")));
}

TEST_F(SaveTest, SavingAtARevisionTheDocumentDoesNotHoldWritesNothing) {
    const auto original = contentsOf(bundlePath("Old.mrv"));
    EXPECT_THROW((void)m_document->save(99), std::out_of_range);
    EXPECT_THROW((void)m_document->saveToPath(bundlePath("New.mrv"), 99), std::out_of_range);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(m_transport->m_calls.empty());
    EXPECT_EQ(m_document->path(), bundlePath("Old.mrv"));
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("New.mrv")));
    EXPECT_EQ(changesSince(original, bundlePath("Old.mrv")), std::vector<std::string>{});
}

TEST_F(SaveTest, AWorkingCopyWrittenWhileASessionIsOpenLeavesTheSessionOutAndTheSavedStateAlone) {
    // A session another thread still writes: its record and audio are not the copy's to take.
    const ID open = editedRevision(*m_document, 2, 10, false);
    m_events->clear();
    ASSERT_TRUE(m_document->saveWorkingCopy(2));
    EXPECT_TRUE(events().empty()) << "a working copy tells no one";
    EXPECT_TRUE(m_document->changedSinceSave());
    EXPECT_EQ(m_document->initialDocumentRevisionID(), ID(1));
    expectReopensAt("Old.mrv", 2, 3);
    // A revision the document no longer holds, or one still open, is refused in words, never thrown.
    const auto unfinished = m_document->saveWorkingCopy(open);
    EXPECT_FALSE(unfinished);
    ASSERT_TRUE(m_document->discardEditingSession(open));
    const auto gone = m_document->saveWorkingCopy(open);
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().description.find("not a finished revision"), std::string::npos);
    expectReopensAt("Old.mrv", 2, 3);
}

TEST_F(BundleTest, SavingADocumentWithoutABundleIsRefused) {
    auto document = newDocument();
    for (auto result : {document->save(0), document->saveToPath(bundlePath("Any.mrv"), 0),
                        document->flushBuffersToDisk()}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, 1);
        EXPECT_EQ(result.error().description, "Audio Clip is NULL!");
    }
    pump();
    EXPECT_EQ(m_handler->events(), (Events{"error(1)", "error(1)", "error(1)"}));
    EXPECT_FALSE(utils::fs::pathExists(bundlePath("Any.mrv")));
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

// A kill at any step of a save leaves on disk what the steps before it wrote: the bundle copied at
// that moment is what the killed process leaves behind. Opening that copy for editing keeps every
// saved revision whole and gives back the samples no index file on disk reaches.
TEST_F(BundleTest, AnOpenForEditingAfterAKillAtAnyStepOfASaveKeepsTheSavesAndGivesBackTheRest) {
    constexpr Int64 kSaved = 100, kUnsaved = 30;
    {
        auto document = createdDocument("Start.mrv");
        ASSERT_TRUE(document->save(editedRevision(*document, 0, kSaved)));
        pump();
    }
    const auto slotFile = [&](const std::string& bundle, int slot, const char* file) {
        return bundlePath(bundle).m_value + "/clip/channels/" + std::to_string(slot) + "/" + file;
    };
    std::vector<std::string> savedIndexes;
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
        savedIndexes.push_back(TempDir::readAll(slotFile("Start.mrv", slot, "index.plist")));

    int kills = 0;
    for (const auto operation :
         {FileOperation::Write, FileOperation::Flush, FileOperation::FlushData, FileOperation::Rename}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("failing " + std::to_string(static_cast<int>(operation)) + " #" +
                         std::to_string(nth));
            std::filesystem::remove_all(bundlePath("Work.mrv").m_value);
            std::filesystem::remove_all(bundlePath("Killed.mrv").m_value);
            std::filesystem::copy(bundlePath("Start.mrv").m_value, bundlePath("Work.mrv").m_value,
                                  std::filesystem::copy_options::recursive);
            std::map<ID, std::vector<float>> expected;
            bool saved = false;
            {
                auto document = newDocument();
                ASSERT_TRUE(document->initWithDataAtPath(bundlePath("Work.mrv"), false));
                const ID edit = editedRevision(*document, 1, kUnsaved);
                for (const ID revision : {ID(0), ID(1), edit})
                    expected[revision] = channelSamples(*document, revision, 1);
                foundation::testing::failNth(operation, nth);
                saved = static_cast<bool>(document->save(edit));
                foundation::testing::clearFailures();
                std::filesystem::copy(bundlePath("Work.mrv").m_value, bundlePath("Killed.mrv").m_value,
                                      std::filesystem::copy_options::recursive);
                pump();
            }
            auto reopened = newDocument();
            const auto opened = reopened->initWithDataAtPath(bundlePath("Killed.mrv"), false);
            ASSERT_TRUE(opened) << opened.error().description;
            EXPECT_EQ(opened.value(), saved ? ID(2) : ID(1));
            for (const auto& [revision, samples] : expected) {
                if (!(opened.value() < revision)) {
                    EXPECT_EQ(channelSamples(*reopened, revision, 1), samples);
                }
            }
            // A slot whose index was written before the kill keeps what that index reaches.
            for (int slot = 0; slot < kAudioClipChannelSlots; ++slot) {
                const bool indexed = TempDir::readAll(slotFile("Killed.mrv", slot, "index.plist")) !=
                                     savedIndexes[static_cast<size_t>(slot)];
                const Int64 frames = slot >= 2 ? 0 : indexed ? kSaved + kUnsaved : kSaved;
                EXPECT_EQ(std::filesystem::file_size(slotFile("Killed.mrv", slot, "samples.float32")),
                          static_cast<uintmax_t>(frames) * sizeof(float))
                    << "slot " << slot;
            }
            if (saved) break;
            ++kills;
        }
    }
    EXPECT_GT(kills, 20) << "a save has a step per slot index at least";
}

// The temporary files below a folder, by their path inside it.
std::set<std::string> temporaryFilesIn(const Path& folder) {
    std::set<std::string> found;
    for (const auto& [name, bytes] : contentsOf(folder))
        if (name.find(".tmp") != std::string::npos) found.insert(name);
    return found;
}

TEST_F(BundleTest, AnOpenForEditingRemovesWhatSavesKilledMidWayLeftAndNothingElse) {
    {
        auto document = createdDocument("Killed.mrv");
        ASSERT_TRUE(document->save(editedRevision(*document, 0, 40)));
        pump();
    }
    // Saves killed while each wrote a property list: their temporary files stay behind.
    for (const char* list : {"metadata.plist", "clip/state.plist", "clip/channels/3/index.plist"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            foundation::Replacement replacement;
            replacement.begin(bundlePath(std::string("Killed.mrv/") + list).m_value,
                              foundation::Links::Refuse);
            ::_exit(0); // no destructor runs: the temporary file stays, as after a kill
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    const auto left = temporaryFilesIn(bundlePath("Killed.mrv"));
    ASSERT_EQ(left.size(), 3u);
    // Files that only look alike are not ours to remove.
    const std::set<std::string> others = {".metadata.plist.tmp-notes", "clip/.state.plist.tmp12"};
    for (const auto& name : others)
        TempDir::writeAll(bundlePath("Killed.mrv/" + name).m_value, "keep");

    const auto readOnly = newDocument()->initWithDataAtPath(bundlePath("Killed.mrv"), false,
                                                            WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(readOnly) << readOnly.error().description;
    EXPECT_EQ(temporaryFilesIn(bundlePath("Killed.mrv")).size(), 5u) << "a read-only open removes nothing";

    auto document = newDocument();
    const auto opened = document->initWithDataAtPath(bundlePath("Killed.mrv"), false);
    ASSERT_TRUE(opened) << opened.error().description;
    EXPECT_EQ(temporaryFilesIn(bundlePath("Killed.mrv")), others);
}

} // namespace
} // namespace vesk::test
