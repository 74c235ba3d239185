// A project bound to a document in a temporary bundle, as the editor window binds it, and a
// listener that writes down what it hears.
#pragma once

#include "morva/project/MorvaProject.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morva::test {

using testsupport::TempDir;

using Strings = std::vector<std::string>;
using vesk::Int64;
using RevisionID = vesk::WaveDocumentRevisionID;

// Runs every main-queue block that is waiting, and those they queue.
void pumpMainQueue();

// Records "name" or "name(args)" per callback; every call must come on the main thread.
class RecordingListener : public MorvaProjectEventListener {
public:
    Strings events() const;
    void clear();
    Int64 count(const std::string& event) const;
    bool allOnMainThread() const { return m_allOnMain; }
    pxo::Error lastError() const;

    void projectDidBeginRecording(ProjectRef) override { record("beginRecording"); }
    void projectDidSwitchActiveRevision(ProjectRef, RevisionID revision, RevisionID previous) override;
    void projectDidUpdateSelections(ProjectRef) override { record("selections"); }
    void projectDidChangeCursorPosition(ProjectRef) override { record("cursor"); }
    void projectDidChangePlaybackPosition(ProjectRef project) override;
    void projectDidChangeRecordingPosition(ProjectRef) override { record("recordingPosition"); }
    void projectDidFinishRecording(ProjectRef) override { record("finishRecording"); }
    void projectDidBeginPlayback(ProjectRef) override { record("beginPlayback"); }
    void projectDidFinishPlayback(ProjectRef) override { record("finishPlayback"); }
    void projectDidBeginImport(ProjectRef, vesk::Path path) override {
        record("beginImport(" + path.string() + ")");
    }
    void projectDidUpdateImportProgress(ProjectRef, vesk::Float32 p) override {
        record(progress("import", p));
    }
    void projectDidFinishImport(ProjectRef, vesk::Path) override { record("finishImport"); }
    void projectDidBeginExport(ProjectRef, vesk::Path path) override {
        record("beginExport(" + path.string() + ")");
    }
    void projectDidUpdateExportProgress(ProjectRef, vesk::Float32 p) override {
        record(progress("export", p));
    }
    void projectDidFinishExport(ProjectRef, vesk::Path) override { record("finishExport"); }
    void projectDidBeginSaveOperation(ProjectRef, vesk::Path path) override {
        record("beginSave(" + path.string() + ")");
    }
    void projectDidUpdateSaveProgress(ProjectRef, vesk::Float32 p) override { record(progress("save", p)); }
    void projectDidFinishSaveOperation(ProjectRef, vesk::Path) override { record("finishSave"); }
    void projectDidBeginApplyingEffect(ProjectRef, std::string name) override {
        record("beginEffect(" + name + ")");
    }
    void projectDidUpdateEffectProgress(ProjectRef, vesk::Float32 p) override {
        record(progress("effect", p));
    }
    void projectDidFinishApplyingEffect(ProjectRef, std::string) override { record("finishEffect"); }
    void projectDidBeginPaste(ProjectRef) override { record("beginPaste"); }
    void projectDidUpdatePasteProgress(ProjectRef, vesk::Float32 p) override { record(progress("paste", p)); }
    void projectDidFinishPaste(ProjectRef) override { record("finishPaste"); }
    void projectDidChangeLoopStatus(ProjectRef) override { record("loopStatus"); }
    void projectDidRebase(ProjectRef) override { record("rebase"); }
    void projectDidPostError(ProjectRef, pxo::Error error) override;
    void projectDidChangeVisibleRange(ProjectRef) override { record("visibleRange"); }
    void projectDidChangePlaybackEffects(ProjectRef) override { record("playbackEffects"); }

    // Playback positions as the project's document reports them when the callback arrives.
    std::vector<Int64> playbackPositions;

private:
    static std::string progress(const std::string& name, vesk::Float32 value);
    void record(std::string event);

    mutable std::mutex m_mutex;
    Strings m_events;
    pxo::Error m_lastError;
    bool m_allOnMain = true;
};

class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A finished revision on `stem` with `frames` more frames of the staircase (continuing the
    // stem's frame numbers), made mono on request, with the markers added.
    RevisionID revisionWithAudio(RevisionID stem, Int64 frames, bool mono = false,
                                 const std::vector<vesk::Marker>& markers = {});
    // Binds a fresh project as the editor window does: init, register, switch to `revision`.
    void bind(RevisionID revision);
    std::shared_ptr<RecordingListener> newListener();
    // Every frame of the revision, one list per channel.
    vesk::SampleChunk samples(RevisionID revision) const;
    // Pumps the main queue until the project's long commands are done.
    void pumpUntilIdle();

    TempDir m_tempDir;
    std::shared_ptr<vesk::WaveDocument> m_document;
    RevisionID m_initial;
    std::shared_ptr<MorvaProject> m_project;
    std::shared_ptr<RecordingListener> m_listener;
};

// A project bound to a revision of 1000 frames of the staircase, its listener cleared.
class BoundProjectTest : public ProjectTest {
protected:
    void SetUp() override;
    RevisionID m_audio;
};

// The project's selection manager as the project holds it, for arranging what no command does (a
// revision's stored selections, a manager left after deinit); the user interface reads it only.
std::shared_ptr<vesk::SelectionManager> writableSelectionManager(const MorvaProject& project);

// Writes a 44.1 kHz float WAVE of the chunk with a title and an artist tag when they are given.
void writeFloatWave(const vesk::Path& path, const vesk::SampleChunk& audio, const std::string& title = {},
                    const std::string& artist = {});

} // namespace morva::test
