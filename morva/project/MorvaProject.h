// The controller of one open document: binds a vesk::WaveDocument, keeps what the engine does not
// (the active revision, the visible range, the context marker), tells its listeners on the main
// thread about every engine event, selects and moves the cursor, and edits the document: each
// change is one editing session, one revision with the selections that belong to it.
//
// Always made with std::make_shared. Calls come from the main thread, except that long commands
// run their work on the high-priority global queue, one at a time per project, in call order.
// Before init and after deinit the project has no document: commands log "Has no document!" and
// do nothing, queries answer empty values. Refused commands post an error to the listeners;
// commands with nothing to work on (no selection, an empty clipboard) or called while recording
// do nothing, silently. While a long command is queued or running, the other commands that change
// the document are refused (error 2).
//
// The user interface asks and commands through the project: its views, panels and menus read the
// transport's state and the playback settings here and change the document only through it
// (edits, cursor, transport, playback settings, the playback effect chain). Selections, of ranges
// and of markers, have the same one door: the user interface reads them from the selection
// manager but changes them only through the project's selection commands. Outside the project
// the document is changed only where it is made or opened (the application, before a project
// binds it) and by the jobs that save and export it. The user interface gets the document and the
// selection manager read-only, so a change that goes around the project does not build. It may
// read a revision's facts (length, formats, metadata, history labels) and the meters' levels from
// the document; the waveform's data path (peak levels, overview envelopes, a recording's live
// columns) and the jobs read its samples.
#pragma once

#include "morva/project/BatchExportJob.h"
#include "morva/project/ExportPanelJobs.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "morva/project/PlayheadEstimate.h"
#include "vesk/document/IWaveDocumentEventHandler.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentCopyInfo.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
class AudioEffect;
class AudioGenerator;
class AudioProcess;
class SelectionManager;
namespace effects {
class AUEffect;
}
} // namespace vesk

class MorvaProject : public vesk::IWaveDocumentEventHandler,
                     public std::enable_shared_from_this<MorvaProject> {
public:
    using RevisionID = vesk::WaveDocumentRevisionID;
    using Int64 = vesk::Int64;

    MorvaProject() = default;
    ~MorvaProject() override = default;
    MorvaProject(const MorvaProject&) = delete;
    MorvaProject& operator=(const MorvaProject&) = delete;

    // What the editor window keeps here. The project reads only the lock, for its rule
    // (acceptsDocumentCommands); the path and the sample kind are the window's alone.
    pxo::optional<vesk::Path> representedPath;
    bool sourceHoldsFloatSamples = true;
    std::atomic<bool> userInterfaceLocked{false};

    // --- Binding
    void init(std::shared_ptr<vesk::WaveDocument> document);
    void deinit();
    // Read access for the user interface: every change goes through the commands below.
    std::shared_ptr<const vesk::WaveDocument> document() const;
    std::shared_ptr<const vesk::SelectionManager> selectionManager() const;

    // --- Active revision. An id the document does not hold is refused (error 1).
    RevisionID activeRevisionID() const { return RevisionID(m_activeRevisionID.load()); }
    void setActiveRevisionID(RevisionID revision);

    // --- Visible range and context marker
    vesk::Range visibleRange() const;
    void setVisibleRange(vesk::Range range);
    pxo::optional<vesk::Marker> contextMarker() const;
    void setContextMarker(pxo::optional<vesk::Marker> marker);

    // --- Listeners (held weakly; registration order is delivery order)
    void registerListener(const std::shared_ptr<MorvaProjectEventListener>& listener);
    void unregisterListener(const std::shared_ptr<MorvaProjectEventListener>& listener);
    void notifyListenersAboutChangedSelections();

    // --- Selections
    std::vector<vesk::Selection> allSelections() const;
    // The selections that hold audio, for cut, copy, delete and crop: one of length 0 only marks a
    // place (the cursor's), so cropping to it would empty the document.
    std::vector<vesk::Selection> selectionsHoldingAudio() const;
    void deselectAll();
    void selectAll();
    void selectRange(vesk::Range range);
    void selectVisibleRange();
    void selectVisibleRange(Int64 channel);
    void selectVisibleRangeBetweenMarkers(Int64 frame);
    void selectVisibleRangeBetweenMarkers(Int64 frame, Int64 channel);
    void selectSecondsRange(double beginSeconds, double endSeconds);
    void selectToBegin();
    void selectToEnd();
    void setSelections(std::vector<vesk::Selection> selections);
    // One more selection beside those there are.
    void addSelection(vesk::Selection selection);
    // The selection a drag is making, shown until the drag reports its result (setSelections).
    void setProposedSelection(vesk::Selection selection);
    // The markers selected in the waveform: this one alone or added to the others; none.
    void selectMarker(Int64 markerID, bool addToExistingSelection);
    void deselectAllMarkers();
    std::vector<Int64> selectedMarkerIDs() const;

    // --- Cursor
    Int64 cursorPosition() const;
    // The cursor as shown: while the document plays, the playhead where it is heard now (moved on
    // from the player's last report); otherwise the cursor.
    Int64 shownCursorPosition() const;
    void moveCursorToPosition(Int64 frame);
    void moveCursorToDocumentBeginning();
    void moveCursorToDocumentEnd();
    void moveCursorToSecondsPosition(double seconds);
    void moveCursorToNextMarker();
    void moveCursorToPrevMarker();

    // --- Editing through the process-wide clipboard (ZBPasteBoardManager). Cut, delete and crop
    // work on the first selection (delete on all of them); the pastes insert at the cursor, run
    // as long commands and select what they pasted.
    void cut();
    void copy();
    void paste();
    void pasteOverwrite();
    void pasteMix();
    void deleteSelected();
    void crop();

    // --- Markers of the active revision
    std::vector<vesk::Marker> allMarkers() const;
    std::vector<vesk::Marker> selectedMarkers() const;
    // New markers are captioned "Marker #N", N counting on past the number of markers and past the
    // highest N a caption already carries, so no two captions made here are the same.
    void dropMarker();
    // The detected silences, captioned on from the highest "Marker #N" there is.
    void addMarkersForRanges(const std::vector<vesk::Range>& ranges);
    // The context marker when one is set, otherwise the selected markers.
    void deleteSelectedMarkers();
    void deleteAllMarkers();
    void updateMarker(const vesk::Marker& marker);
    void updateMarkers(const std::vector<vesk::Marker>& markers);
    void selectMarkedRanges();
    void selectActiveMarkedRanges(bool replace);

    // --- Metadata and formats of the active revision
    vesk::WaveDocumentMetadata metadata() const;
    void updateMetadata(const vesk::WaveDocumentMetadata& metadata);
    vesk::Path documentPath() const;
    vesk::AudioFormat playbackFormat() const;
    // The stored samples' format: the clip's rate and channels, 4 bytes per sample.
    vesk::AudioFormat workingFormat() const;

    // --- History: the active revision's previous or next revision, when it has one. Refused while
    // a long command runs (error 2): it would conclude on the revision undo left.
    void undo();
    void redo();

    // --- Writes a sound file's audio over the document from the cursor on (a long command).
    void importFile(const vesk::Path& path, bool importMetadata);
    // Reads in, with its tags, the sound file that a new empty document stands for (a long
    // command): what it holds becomes the first revision of the history, so that nothing is undone
    // past it, and the bundle is saved at it. `done` hears that revision on the main queue once
    // the save has run; a file that did not come in is told as an error instead.
    void readInRepresentedFile(const vesk::Path& path, std::function<void(RevisionID)> done);

    // --- The one route of every export that writes the revision to a file (Save of the represented
    // file, Save As): a long command, so no edit overlaps it, that writes as the request says and
    // then brings the bundle into the state `represented` asks for (exportDocument; the native type
    // saves the bundle at the destination instead). `done` hears on the main queue whether the file
    // was written.
    void exportRevision(RevisionID revision, ExportRequest request, RepresentedKind represented,
                        std::function<void(bool written)> done);
    // The batch export (exportMarkerRegions) as a long command; `done` hears on the main queue how
    // many files failed.
    void batchExport(RevisionID revision, std::vector<vesk::Marker> markers, BatchExportRequest request,
                     std::function<void(size_t failed)> done);

    // --- The bundle the document works in. The document posts a failed save itself.
    // Saves it in place; `revision` becomes the one it reopens at. True when saved. Main thread.
    bool saveBundle(RevisionID revision);
    // Continues the document in a bundle at the destination (moveDocumentToBundle) as a long
    // command, so its window waits for it to close; `done` hears on the main queue whether it moved.
    void moveToBundle(const vesk::Path& destination, std::function<void(bool moved)> done);
    // The same at once, on the main thread, and only while no command writes the document: how the
    // end of a session that allows no question keeps it. True when moved.
    bool moveToBundleNow(const vesk::Path& destination);
    // Writes the bundle so that it reopens at `revision`, telling no one and leaving what counts as
    // saved as it was (WaveDocument::saveWorkingCopy); only while no command writes the document.
    // True when written. Main thread.
    bool saveWorkingCopy(RevisionID revision);
    // For a window about to delete its temporary bundle: the sample files are closed as they are.
    void leaveSampleFilesForRemoval();

    // --- Transport of the active revision (main thread). Record starts a recording at the cursor
    // into a new revision, which is finished when the document reports the recording's end. A
    // take ended by record, pause or stop keeps what reached the input by `pressed`, the moment of
    // the user's press.
    using Moment = std::chrono::steady_clock::time_point;
    void record(Moment pressed = std::chrono::steady_clock::now());
    void play();
    void playSelection();
    void pause(Moment pressed = std::chrono::steady_clock::now());
    void stop(Moment pressed = std::chrono::steady_clock::now());
    void toggleLoop();
    // What the transport is doing; Idle without a document.
    vesk::TransportState transportState() const;
    bool isRecording() const { return transportState() == vesk::TransportState::Recording; }
    // A take stopped whose end the document has yet to report: its revision is not finished yet.
    bool isEndingTake() const { return m_stoppedRecordingEndFrame.has_value(); }
    // Stops playing or recording, if it runs.
    void stopTransport();
    // Playback settings the document keeps across runs; without a document the queries answer no
    // loop, unit volume and rate, nothing muted.
    bool looping() const;
    float playbackVolume() const;
    void setPlaybackVolume(float volume);
    float playbackRate() const;
    void setPlaybackRate(float rate);
    bool isChannelMuted(Int64 channel) const;
    void setChannelMuted(Int64 channel, bool muted);
    // The chosen input or output device changed: the document's runs move to it.
    void audioDevicesDidChange(bool input, bool output);
    // The devices changed without a choice in this window (the launch's choice, the server's
    // default, a device that came or went): a run going on stays on its device, as a device the
    // user chose in another window leaves it; the next run uses the new one.
    void audioDevicesDidChangeElsewhere(bool input, bool output);
    // While ready, the input is opened ahead of a press of Record, capturing nothing, so that a
    // take begins at the press (the window asks for it while it is the one the user works in). It
    // follows the active revision's format and, asked again, the chosen input.
    void keepInputReady(bool ready);

    // --- Effects, processes, generators and conversions: each one long command and one revision,
    // refused while recording. Values the engine cannot run with are refused at the call.
    // A plug-in that cannot do its work here (one that measures sound, one set up only in an
    // interface that cannot be shown here) is refused, and so is one without the file it reads or
    // the preset that names its file: it would turn the range into silence, or leave it as it was.
    void applyEffects(std::vector<std::shared_ptr<vesk::AudioEffect>> effects);
    // Why a plug-in cannot be applied, in words for the user (`what` is the developer's); none
    // when it can.
    struct ApplyRefusal {
        std::string what;
        std::string happened;
        std::string advice;
    };
    static std::optional<ApplyRefusal> refusalToApply(const vesk::effects::AUEffect& plugin);
    // The playback effect chain (the rack and the effect panels' previews): playback runs through
    // it until it is applied or cleared. Without a document it is empty and edits do nothing.
    std::vector<std::shared_ptr<vesk::AudioEffect>> playbackEffects() const;
    void addPlaybackEffect(std::shared_ptr<vesk::AudioEffect> effect);
    // Every entry that is this effect leaves the chain.
    void removePlaybackEffect(const std::shared_ptr<vesk::AudioEffect>& effect);
    void reorderPlaybackEffects(std::vector<std::shared_ptr<vesk::AudioEffect>> chain);
    void clearPlaybackEffects();
    // Takes the chain out of playback and applies it (applyEffects); while recording the chain
    // stays as it is.
    void applyPlaybackEffects();
    void applyProcessOnSelectedRanges(std::shared_ptr<vesk::AudioProcess> process);
    void applyGeneratorAtPosition(std::shared_ptr<vesk::AudioGenerator> generator, Int64 start, Int64 length,
                                  vesk::WaveDocument::GeneratorWriteMode mode);
    // Half the total before the document and half after it (an odd total loses a frame).
    void applyGeneratorAroundDocumentWithTotalLength(std::shared_ptr<vesk::AudioGenerator> generator,
                                                     Int64 totalLength,
                                                     vesk::WaveDocument::GeneratorWriteMode mode);
    void convertToMono();
    void convertToMonoMixdown();
    void convertToStereo();
    // Truncated to whole hertz; without `resample` only the rate the audio is labelled with changes.
    void convertSampleRate(float sampleRate, bool resample);
    // Of the format used for playback and export; the stored samples stay 32-bit float.
    void changeBitDepth(Int64 bitDepth);

    // --- Engine events (main thread), relayed to the listeners
    void documentDidChangeCursorPosition(std::weak_ptr<vesk::WaveDocument>, Int64) override;
    void documentDidBeginPlayback(std::weak_ptr<vesk::WaveDocument>) override;
    void documentDidChangePlaybackPosition(std::weak_ptr<vesk::WaveDocument>, Int64) override;
    void documentDidEndPlayback(std::weak_ptr<vesk::WaveDocument>) override;
    void documentDidBeginRecording(std::weak_ptr<vesk::WaveDocument>, pxo::optional<RevisionID>) override;
    void documentDidChangeRecordingPosition(std::weak_ptr<vesk::WaveDocument>, Int64) override;
    void documentDidEndRecording(std::weak_ptr<vesk::WaveDocument>,
                                 pxo::optional<RevisionID> revision) override;
    void documentDidBeginApplyingEffect(std::weak_ptr<vesk::WaveDocument>, std::string name) override;
    void documentDidUpdateEffectProgress(std::weak_ptr<vesk::WaveDocument>, vesk::Float32 progress) override;
    void documentDidFinishApplyingEffect(std::weak_ptr<vesk::WaveDocument>,
                                         pxo::optional<RevisionID>) override;
    void documentDidBeginPaste(std::weak_ptr<vesk::WaveDocument>) override;
    void documentDidUpdatePasteProgress(std::weak_ptr<vesk::WaveDocument>, vesk::Float32 progress) override;
    void documentDidFinishPaste(std::weak_ptr<vesk::WaveDocument>, pxo::optional<RevisionID>) override;
    void documentDidBeginImport(std::weak_ptr<vesk::WaveDocument>, vesk::Path path) override;
    void documentDidUpdateImportProgress(std::weak_ptr<vesk::WaveDocument>, vesk::Float32 progress) override;
    void documentDidFinishImport(std::weak_ptr<vesk::WaveDocument>, pxo::optional<RevisionID>) override;
    void documentDidBeginExport(std::weak_ptr<vesk::WaveDocument>, vesk::Path path) override;
    void documentDidUpdateExportProgress(std::weak_ptr<vesk::WaveDocument>, vesk::Float32 progress) override;
    void documentDidFinishExport(std::weak_ptr<vesk::WaveDocument>, vesk::status) override;
    void documentDidBeginSaveOperation(std::weak_ptr<vesk::WaveDocument>, vesk::Path path) override;
    void documentDidUpdateSaveProgress(std::weak_ptr<vesk::WaveDocument>, vesk::Float32 progress) override;
    void documentDidFinishSaveOperation(std::weak_ptr<vesk::WaveDocument>, vesk::status) override;
    void documentDidChangeLoopStatus(std::weak_ptr<vesk::WaveDocument>) override;
    void documentDidRebase(std::weak_ptr<vesk::WaveDocument>) override;
    void documentDidPostError(std::weak_ptr<vesk::WaveDocument>, pxo::Error error) override;

    // --- For the commands: the editing session, errors and the long-command queue.
    struct EditingSession {
        std::string label;
        bool newAudioClipRevision = true;
        // "MorvaProject::<operation>()"; the document quotes it to a session based on the open one.
        std::string writer;
        // Snapshots that undo and redo bring back: the selections current when the command
        // begins go with the base revision, those it leaves with the new one.
        bool storesSelectionsForBase = true;
        bool storesSelectionsForNewRevision = true;
    };
    using Operation = std::function<vesk::status(RevisionID)>;
    // Begins a session on `base`, runs `operate` on the new revision and finishes it; a failed
    // operation or finish discards the new revision. Returns the finished revision, or the error,
    // which has been shown to the listeners exactly once. Any thread.
    Result<RevisionID> runEditingSession(RevisionID base, const EditingSession& session,
                                         const Operation& operate);
    // Stores the selections for the new revision and makes it active (main thread).
    void concludeEditingSession(RevisionID newRevision, const EditingSession& session);

    // Shows the error to the listeners unless the document has just posted it itself.
    void postError(pxo::Error error);

    // Work of a long command: runs on the global queue with the base revision taken when it
    // starts and returns what to do on the main queue afterwards (may be empty).
    using LongCommand = std::function<std::function<void()>(RevisionID base)>;
    void enqueueLongCommand(LongCommand command);
    // True while a long command is queued or running; `refuseWhileBusy` then posts error 2.
    bool isRunningLongCommand() const;
    bool refuseWhileBusy(const std::string& command);
    // The one rule for every control that can send a command that changes the document (menus,
    // toolbar, record, keys): none runs without a document, while a long operation runs or is
    // queued, or while the document records. The window is locked only from the operation's begin
    // to its end event, and its revision becomes the active one after that: a command in between
    // would act on the revision about to be replaced. Listeners hear when the long-command queue
    // turns busy or idle (projectDidChangeCommandAcceptance). Main thread.
    bool acceptsDocumentCommands() const {
        return document() && !userInterfaceLocked && !isRunningLongCommand() && !isRecording();
    }

private:
    // Fed by the playback reports on the main thread.
    PlayheadEstimate m_playhead;

    using ListenerList = std::vector<std::weak_ptr<MorvaProjectEventListener>>;
    using Delivery = std::function<void(MorvaProjectEventListener&, const std::shared_ptr<MorvaProject>&)>;

    // Posts the delivery to every live listener of a copy of the list, on the main queue,
    // keeping the project alive until it has run.
    void relay(Delivery delivery);
    // The bound document and selection manager, for the commands that change them.
    std::shared_ptr<vesk::WaveDocument> writableDocument() const;
    std::shared_ptr<vesk::SelectionManager> writableSelectionManager() const;
    // The document and the active revision, or nothing (with the log line) when unbound.
    std::shared_ptr<vesk::WaveDocument> boundDocument() const;
    void followChannelCount(const vesk::WaveDocument& document, RevisionID revision);
    // Makes every plug-in of the playback chain that runs at another rate or channel count anew at
    // the revision's format; one that cannot run at it leaves the chain, the listeners hear so
    // and its reason is posted in words.
    void refitEffectChain(vesk::WaveDocument& document, RevisionID revision);
    bool isValidSelection(const vesk::Range& range, const char* signature);
    // A command's whole session on the calling thread; `conclusionStep` (what the command does
    // once its revision is finished, e.g. select the cropped document) runs before the
    // selections are stored and the new revision becomes active.
    void runEditingCommand(RevisionID base, const EditingSession& session, const Operation& operate,
                           const std::function<void(RevisionID)>& conclusionStep = {});
    // The same conclusion for a long command to hand to the main queue: `selectionStep`, then the
    // stores and the switch; nothing when the session failed.
    std::function<void()> laterConclusion(const Result<RevisionID>& done, const EditingSession& session,
                                          std::function<void()> selectionStep = {});
    // Paste, paste overwrite and paste mix: the clipboard as it is now, at the cursor.
    using PasteOperation = std::function<Result<vesk::Range>(vesk::WaveDocument&, RevisionID,
                                                             vesk::WaveDocumentCopyInfo, Int64 offset)>;
    void enqueuePaste(const EditingSession& session, PasteOperation paste);
    // Error 3 unless [location, location + length) lies inside the active revision.
    bool fitsActiveRevision(const std::string& subject, Int64 location, Int64 length, const char* signature);
    // Error 3 for a marker outside the active revision or an id given twice.
    bool areValidMarkers(const std::vector<vesk::Marker>& markers, const char* signature);
    // The bound document when a command that changes it may go on: not while recording (silently).
    std::shared_ptr<vesk::WaveDocument> documentUnlessRecording() const;
    // Effects and processes run on the selections inside the new revision, or on all of it.
    std::vector<vesk::Range> selectedRangesOrWholeRevision(const vesk::WaveDocument& document,
                                                           RevisionID revision) const;
    // A generator's long command: `generate` writes its parts into the new revision and answers
    // the spans it wrote, which are selected afterwards.
    using GeneratorRun = std::function<Result<std::vector<vesk::Range>>(vesk::WaveDocument&, RevisionID)>;
    void enqueueGenerator(const std::shared_ptr<vesk::AudioGenerator>& generator,
                          const std::string& operation, vesk::WaveDocument::GeneratorWriteMode mode,
                          GeneratorRun generate);
    // Error 6 for a write mode or generator settings the engine cannot run with.
    bool isRunnableGenerator(const std::shared_ptr<vesk::AudioGenerator>& generator,
                             vesk::WaveDocument::GeneratorWriteMode mode, const char* signature);
    // A conversion's long command: the selections are stored for the base and cleared first.
    using Conversion = std::function<vesk::status(vesk::WaveDocument&, RevisionID base, RevisionID revision)>;
    void enqueueConversion(const EditingSession& session, Conversion convert);
    void startNextLongCommand();
    void relayCommandAcceptance();
    // Tells the listeners that the project changed the playback chain itself.
    void relayChangedPlaybackEffects();

    std::shared_ptr<vesk::WaveDocument> m_document;
    std::shared_ptr<vesk::SelectionManager> m_selectionManager;
    std::atomic<Int64> m_activeRevisionID{0};
    vesk::Range m_visibleRange;
    pxo::optional<vesk::Marker> m_contextMarker;
    ListenerList m_listeners;
    mutable std::mutex m_mutex;

    bool m_inputReady = false; // main thread
    // Written by the record command.
    Int64 m_recordingStartFrame = 0;
    RevisionID m_recordingRevision; // none until the first recording
    // Whether the take into m_recordingRevision has begun: one that never did recorded nothing.
    bool m_recordingBegan = false;
    // Where a recording ended by stop got to: the stop has taken the cursor home before the end
    // of the recording is handled.
    std::optional<Int64> m_stoppedRecordingEndFrame;

    // The document's error last relayed (main thread), so a returned failure is shown once.
    std::optional<pxo::Error> m_lastRelayedError;

    mutable std::mutex m_longCommandMutex;
    std::deque<LongCommand> m_longCommands;
    bool m_longCommandRunning = false;
};
