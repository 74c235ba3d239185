/*
 * Builds the world the project tests run in: a new document in a temporary bundle, an in-memory
 * clipboard, revisions with known samples, and a project with a listener that turns callbacks into
 * strings. SetUp() makes the document, revisionWithAudio() adds audio to it, and bind() then
 * attaches a project. Nothing here runs the main queue by itself, so the helpers pump it by hand
 * at points where a test expects events to have arrived. TearDown() waits for background work,
 * since the clipboard store and the engine settings are shared by all tests in the process.
 */
#include "ProjectFixture.h"

#include "morva/project/TemporaryBundle.h"

#include "morva/project/ZBPasteBoardManager.h"
#include "platform/dispatch/Dispatch.h"
#include "testsupport/Staircase.h"
#include "testsupport/TaggedSoundFile.h"
#include "vesk/foundation/Config.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/support/SelectionManager.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <future>

namespace morva::test {

void pumpMainQueue() {
    // A block may queue others, so one drain is not enough: the loop ends with the first drain
    // that found nothing to run.
    while (dispatch::drainMainQueue() > 0) {
    }
}

Strings RecordingListener::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void RecordingListener::clear() {
    std::lock_guard lock(m_mutex);
    // The recorded positions, the last error and the main-thread flag are kept, so
    // allOnMainThread() also covers what came before a clear.
    m_events.clear();
}

Int64 RecordingListener::count(const std::string& event) const {
    // Works on the copy from events() and so needs no lock of its own. The whole string must
    // match, arguments included.
    const auto all = events();
    return std::count(all.begin(), all.end(), event);
}

pxo::Error RecordingListener::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void RecordingListener::projectDidSwitchActiveRevision(ProjectRef, RevisionID revision, RevisionID previous) {
    record("switch(" + std::to_string(revision.value) + "," + std::to_string(previous.value) + ")");
}

void RecordingListener::projectDidChangePlaybackPosition(ProjectRef project) {
    // After deinit() the project has no document; the event is then recorded without a position.
    // The lock ends with this block because record() takes the same mutex, which cannot be locked
    // twice by one thread.
    if (auto document = project->document()) {
        std::lock_guard lock(m_mutex);
        playbackPositions.push_back(document->cursorPositionInFrames(project->activeRevisionID()));
    }
    record("playbackPosition");
}

void RecordingListener::projectDidPostError(ProjectRef, pxo::Error error) {
    // Recorded before the lock is taken, for record() locks too, and before the error is moved
    // from.
    record("error(" + std::to_string(error.code) + ")");
    std::lock_guard lock(m_mutex);
    m_lastError = std::move(error);
}

std::string RecordingListener::progress(const std::string& name, vesk::Float32 value) {
    char text[32];
    // Two fixed decimals make progress comparable as text: 0.5 for an import becomes
    // "importProgress(0.50)".
    std::snprintf(text, sizeof text, "%.2f", value);
    return name + "Progress(" + text + ")";
}

void RecordingListener::record(std::string event) {
    std::lock_guard lock(m_mutex);
    // Once a callback has come on another thread the flag stays false.
    m_allOnMain = m_allOnMain && dispatch::isMainThread();
    m_events.push_back(std::move(event));
}

void ProjectTest::SetUp() {
    ASSERT_FALSE(m_tempDir.path().empty());
    ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
    vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("rix2")});
    m_document = std::make_shared<vesk::WaveDocument>();
    auto created =
        m_document->initNewAtPathWithFormat(vesk::Path(m_tempDir / "Project.rix2"),
                                            vesk::formats::k44Khz32BitStereo, vesk::AudioFormat{44100, 2, 2});
    ASSERT_TRUE(created) << created.error().description;
    m_initial = created.value();
}

void ProjectTest::TearDown() {
    if (m_project) {
        // A long command still running needs its project, so it is finished before deinit(). A
        // test that did not bind has no project to wait for.
        pumpUntilIdle();
        m_project->deinit();
    }
    // A copy of the clipboard's audio that the close left to the removals' thread reads the engine
    // settings the next test sets.
    std::promise<void> drained;
    // The block runs behind the removals already waiting and not on this thread, which would
    // otherwise block itself in the wait. That wait also keeps the promise alive until it is set.
    beforeLaterBundleRemovals([&drained] { drained.set_value(); });
    drained.get_future().wait();
    pumpMainQueue();
    // The clipboard would keep this test's document alive.
    ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
}

vesk::SampleChunk ProjectTest::samples(RevisionID revision) const {
    vesk::SampleChunk out;
    (void)m_document->readSamples(revision, vesk::Range(0, m_document->lengthInFrames(revision)), out);
    return out;
}

void ProjectTest::pumpUntilIdle() {
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_project->isRunningLongCommand(); }));
    // The command's last events may still be queued when it stops counting as running.
    pumpMainQueue();
}

RevisionID ProjectTest::revisionWithAudio(RevisionID stem, Int64 frames, bool mono,
                                          const std::vector<vesk::Marker>& markers) {
    auto session = m_document->beginEditingSession(stem, "Audio", true, "test");
    EXPECT_TRUE(session);
    const RevisionID revision = session.value();
    auto clip = m_document->audioClip();
    const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(revision);
    const auto channels = static_cast<size_t>(clip->audioFormat(clipRevision).channelCount);
    // The staircase continues at the clip's present end: on a stem of 1000 frames, 100 more are
    // numbered 1000 to 1099. Tests can thus compute an expected sample from its frame number
    // alone.
    const Int64 end = clip->lengthInFrames(clipRevision);
    if (frames > 0) {
        EXPECT_TRUE(
            clip->writeSamples(clipRevision, end, testsupport::staircaseChunk(channels, frames, end)));
    }
    // Converted after the write, which used the channel count the clip had before.
    if (mono) {
        EXPECT_TRUE(m_document->convertToMono(revision, false));
    }
    if (!markers.empty()) {
        EXPECT_TRUE(m_document->addMarkers(revision, markers));
    }
    EXPECT_TRUE(m_document->finishEditingSession(revision, ""));
    pumpMainQueue();
    return revision;
}

void ProjectTest::bind(RevisionID revision) {
    m_project = std::make_shared<MorvaProject>();
    m_project->init(m_document);
    // The order matters: registering needs the new project, and the listener has to be in place
    // before the switch to hear it.
    m_listener = newListener();
    m_project->setActiveRevisionID(revision);
    pumpMainQueue();
}

std::shared_ptr<RecordingListener> ProjectTest::newListener() {
    auto listener = std::make_shared<RecordingListener>();
    m_project->registerListener(listener);
    return listener;
}

void BoundProjectTest::SetUp() {
    ProjectTest::SetUp();
    // Needs the document from the base SetUp(), which therefore runs first.
    m_audio = revisionWithAudio(m_initial, 1000);
    bind(m_audio);
    m_listener->clear();
}

std::shared_ptr<vesk::SelectionManager> writableSelectionManager(const MorvaProject& project) {
    // Only the const is dropped. The result shares the project's own manager, so changes made
    // through it are changes to the project.
    return std::const_pointer_cast<vesk::SelectionManager>(project.selectionManager());
}

void writeFloatWave(const vesk::Path& path, const vesk::SampleChunk& audio, const std::string& title,
                    const std::string& artist) {
    testsupport::writeTaggedSoundFile(path.string(), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, audio,
                                      {.title = title, .artist = artist});
}

} // namespace morva::test
