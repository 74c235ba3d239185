// The document's events, relayed one for one to the listeners on the main queue.
#include "morva/project/MorvaProject.h"

#include "vesk/document/WaveDocument.h"
#include "vesk/support/SelectionManager.h"

#include <utility>

namespace {
// What the finish callbacks carry in place of the document's result; listeners read the outcome
// from the project.
constexpr const char* kFinishedPlaceholder = "finished";
} // namespace

using Listener = MorvaProjectEventListener;
using ProjectRef = std::shared_ptr<MorvaProject>;
using DocumentRef = std::weak_ptr<vesk::WaveDocument>;

void MorvaProject::documentDidChangeCursorPosition(DocumentRef, Int64) {
    // A move while playing: the player's next report says where it goes on from.
    m_playhead.reset();
    // The new position is not handed on; listeners get the project and ask it. The estimate is
    // already reset by then, so they cannot read a frame carried on from before the move.
    relay([](Listener& listener, const ProjectRef& project) {
        listener.projectDidChangeCursorPosition(project);
    });
}

void MorvaProject::documentDidBeginPlayback(DocumentRef) {
    // Without this the floor of the previous run would survive, and a run starting slightly
    // earlier would be held at the old frame until time caught up.
    m_playhead.reset();
    relay([](Listener& listener, const ProjectRef& project) { listener.projectDidBeginPlayback(project); });
}

void MorvaProject::documentDidChangePlaybackPosition(DocumentRef, Int64 position) {
    // The estimate needs frames per second of real time: 44100 Hz played at rate 0.5 moves on by
    // 22050 frames each second. The time is taken on arrival here, as the event carries none.
    if (auto bound = document())
        m_playhead.report(position, PlayheadEstimate::Clock::now(),
                          workingFormat().sampleRate * static_cast<double>(bound->playbackRate()));
    relay([](Listener& listener, const ProjectRef& project) {
        listener.projectDidChangePlaybackPosition(project);
    });
}

void MorvaProject::documentDidEndPlayback(DocumentRef) {
    relay([](Listener& listener, const ProjectRef& project) { listener.projectDidFinishPlayback(project); });
}

void MorvaProject::documentDidBeginRecording(DocumentRef, pxo::optional<RevisionID> revision) {
    // Only a report naming the revision made by record() counts. The flag decides in
    // documentDidEndRecording() whether the take is kept or dropped.
    if (revision && revision.value() == m_recordingRevision) m_recordingBegan = true;
    relay([](Listener& listener, const ProjectRef& project) { listener.projectDidBeginRecording(project); });
}

void MorvaProject::documentDidChangeRecordingPosition(DocumentRef, Int64) {
    relay([](Listener& listener, const ProjectRef& project) {
        listener.projectDidChangeRecordingPosition(project);
    });
}

// Closes the editing session that record() opened. The take is dropped if it never began or cannot
// be finished; otherwise it is kept and its frames are selected.
void MorvaProject::documentDidEndRecording(DocumentRef, pxo::optional<RevisionID> revision) {
    auto bound = writableDocument();
    // Emptied before any check, so a frame noted by stop() for one take can never set the end of a
    // later one, even when this report is ignored.
    const std::optional<Int64> stoppedAt = std::exchange(m_stoppedRecordingEndFrame, std::nullopt);
    // A revision whose recording never started was discarded; a report naming it changes nothing.
    if (bound && revision && !m_recordingRevision.isNone() && revision.value() == m_recordingRevision &&
        bound->hasDocumentRevision(m_recordingRevision)) {
        // Discarding yields the revision to go back to, which becomes active again. The recording
        // revision is cleared even if the discard fails, so a repeated end report no longer
        // matches.
        const auto dropTake = [&] {
            if (auto previous = bound->discardEditingSession(m_recordingRevision))
                setActiveRevisionID(previous.value());
            m_recordingRevision = RevisionID();
        };
        // This case still reaches the relay at the end, so listeners hear that recording finished
        // although no take was kept.
        if (!m_recordingBegan) {
            // A take whose start failed, here or on the worker, recorded nothing: the document stays
            // as it was, with no revision to undo and nothing to save.
            dropTake();
        } else if (!bound->finishEditingSession(m_recordingRevision, "Recording")) {
            // The document has posted why; the listeners see that error, not a finished recording.
            dropTake();
            // Returning here skips the relay below.
            return;
        } else {
            // stop() notes the end frame before it stops the document; after a plain pause there
            // is none, and the take's own cursor marks the end. A start of 44100 and an end of
            // 132300 give 88200 recorded frames.
            const Int64 end = stoppedAt.value_or(bound->cursorPositionInFrames(m_recordingRevision));
            const Int64 recorded = end - m_recordingStartFrame;
            // A take that ended where it started adds no selection, but its finished revision
            // stays.
            if (auto selections = writableSelectionManager(); selections && recorded > 0) {
                (void)selections->setSelection(vesk::Selection{vesk::Range(m_recordingStartFrame, recorded)});
                // Saved after the selection is set, so the take's revision is stored with its own
                // frames selected.
                selections->saveCurrentSelectionsForRevisionID(m_recordingRevision);
            }
        }
    }
    relay([](Listener& listener, const ProjectRef& project) { listener.projectDidFinishRecording(project); });
}

void MorvaProject::documentDidBeginApplyingEffect(DocumentRef, std::string name) {
    // The name is captured by value, because the parameter is gone once this call returns and the
    // closure must not depend on it.
    relay([name](Listener& listener, const ProjectRef& project) {
        listener.projectDidBeginApplyingEffect(project, name);
    });
}

void MorvaProject::documentDidUpdateEffectProgress(DocumentRef, vesk::Float32 progress) {
    // The progress value is passed on as the document reports it, neither scaled nor clamped. The
    // paste, import, export and save handlers do the same.
    relay([progress](Listener& listener, const ProjectRef& project) {
        listener.projectDidUpdateEffectProgress(project, progress);
    });
}

// The resulting revision is dropped here, so a listener cannot tell from the callback whether the
// effect produced one.
void MorvaProject::documentDidFinishApplyingEffect(DocumentRef, pxo::optional<RevisionID>) {
    relay([](Listener& listener, const ProjectRef& project) {
        listener.projectDidFinishApplyingEffect(project, kFinishedPlaceholder);
    });
}

void MorvaProject::documentDidBeginPaste(DocumentRef) {
    relay([](Listener& listener, const ProjectRef& project) { listener.projectDidBeginPaste(project); });
}

void MorvaProject::documentDidUpdatePasteProgress(DocumentRef, vesk::Float32 progress) {
    relay([progress](Listener& listener, const ProjectRef& project) {
        listener.projectDidUpdatePasteProgress(project, progress);
    });
}

void MorvaProject::documentDidFinishPaste(DocumentRef, pxo::optional<RevisionID>) {
    // Sent whether or not the paste came with a revision.
    relay([](Listener& listener, const ProjectRef& project) { listener.projectDidFinishPaste(project); });
}

void MorvaProject::documentDidBeginImport(DocumentRef, vesk::Path path) {
    relay([path](Listener& listener, const ProjectRef& project) {
        listener.projectDidBeginImport(project, path);
    });
}

void MorvaProject::documentDidUpdateImportProgress(DocumentRef, vesk::Float32 progress) {
    relay([progress](Listener& listener, const ProjectRef& project) {
        listener.projectDidUpdateImportProgress(project, progress);
    });
}

void MorvaProject::documentDidFinishImport(DocumentRef, pxo::optional<RevisionID>) {
    relay([](Listener& listener, const ProjectRef& project) {
        // The path is only the placeholder text, not the file named when the import began, so
        // listeners must not open it.
        listener.projectDidFinishImport(project, vesk::Path(kFinishedPlaceholder));
    });
}

void MorvaProject::documentDidBeginExport(DocumentRef, vesk::Path path) {
    relay([path](Listener& listener, const ProjectRef& project) {
        listener.projectDidBeginExport(project, path);
    });
}

void MorvaProject::documentDidUpdateExportProgress(DocumentRef, vesk::Float32 progress) {
    relay([progress](Listener& listener, const ProjectRef& project) {
        listener.projectDidUpdateExportProgress(project, progress);
    });
}

// The status is not passed on: this callback says that the export ended, not that it succeeded.
void MorvaProject::documentDidFinishExport(DocumentRef, vesk::status) {
    relay([](Listener& listener, const ProjectRef& project) {
        listener.projectDidFinishExport(project, vesk::Path(kFinishedPlaceholder));
    });
}

void MorvaProject::documentDidBeginSaveOperation(DocumentRef, vesk::Path path) {
    relay([path](Listener& listener, const ProjectRef& project) {
        listener.projectDidBeginSaveOperation(project, path);
    });
}

void MorvaProject::documentDidUpdateSaveProgress(DocumentRef, vesk::Float32 progress) {
    relay([progress](Listener& listener, const ProjectRef& project) {
        listener.projectDidUpdateSaveProgress(project, progress);
    });
}

// As with exports, a failed save arrives here looking the same as a successful one, and the path
// names no real bundle.
void MorvaProject::documentDidFinishSaveOperation(DocumentRef, vesk::status) {
    relay([](Listener& listener, const ProjectRef& project) {
        listener.projectDidFinishSaveOperation(project, vesk::Path(kFinishedPlaceholder));
    });
}

void MorvaProject::documentDidChangeLoopStatus(DocumentRef) {
    relay(
        [](Listener& listener, const ProjectRef& project) { listener.projectDidChangeLoopStatus(project); });
}

void MorvaProject::documentDidRebase(DocumentRef) {
    relay([](Listener& listener, const ProjectRef& project) { listener.projectDidRebase(project); });
}

void MorvaProject::documentDidPostError(DocumentRef, pxo::Error error) {
    // Copied before the next statement moves the error into the closure; swapping the two would
    // store a moved-from value. Only the latest error is kept.
    m_lastRelayedError = error;
    relay([error = std::move(error)](Listener& listener, const ProjectRef& project) {
        listener.projectDidPostError(project, error);
    });
}
