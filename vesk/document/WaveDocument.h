// The engine's document: its revision history, editing sessions, markers, metadata, cursor,
// playback settings and the events it reports.
//
// Ownership: always made with std::make_shared and used through shared pointers (events need the
// document's weak self reference); it owns its audio clip and its transport, and holds its event
// handler only weakly. Threads: the main thread and one worker at a time per document (the
// controller runs one long operation at a time), and beside them a writer of working copies
// (saveWorkingCopy). The history is guarded by the document's own
// mutex, which is never held while a handler, the transport or the main queue is called.
// Record references handed out stay valid while the revision is in the map; their content is
// kept apart by the editing-session protocol, not by a lock.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/document/IWaveDocumentEventHandler.h"
#include "vesk/document/WaveDocumentCopyInfo.h"
#include "vesk/document/WaveDocumentRevision.h"
#include "vesk/document/WaveDocumentTransport.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vesk {

class AudioClip;
class AudioEffect;
class AudioGenerator;
class AudioProcess;
class AudioFormatConverter;

// The id a new marker gets in a list: the highest id plus one, never below 1.
Int64 newMarkerID(const std::vector<Marker>& markers);

// The clip's checksum of the revision's audio (AudioClip::checkSumForRevision): equal checksums count
// as the same audio; markers, metadata and the playback format do not enter it. 0 once the clip is gone.
Int64 calculateChecksumForWaveDocumentRevision(const WaveDocumentRevision& revision,
                                               std::weak_ptr<AudioClip> clip);

class WaveDocument : public std::enable_shared_from_this<WaveDocument> {
public:
    // Event kinds, grouped by the shape of their arguments.
    enum class EventTypeVoid : Int32 {
        DidBeginPlayback = 0,
        DidEndPlayback = 1,
        DidBeginPaste = 2,
        DidChangeLoopStatus = 3,
        DidRebase = 4,
    };
    enum class EventTypeInt64 : Int32 {
        DidChangePlaybackPosition = 0,
        DidChangeRecordingPosition = 1,
        DidChangeCursorPosition = 2,
    };
    enum class EventTypeFloat32 : Int32 {
        DidUpdateEffectProgress = 0,
        DidUpdatePasteProgress = 1,
        DidUpdateImportProgress = 2,
        DidUpdateExportProgress = 3,
        DidUpdateSaveProgress = 4,
    };
    enum class EventTypeString : Int32 { DidBeginApplyingEffect = 0 };
    enum class EventTypePath : Int32 {
        DidBeginImport = 0,
        DidBeginExport = 1,
        DidBeginSaveOperation = 2,
    };
    enum class EventTypeStatus : Int32 {
        DidFinishExport = 0,
        DidFinishSaveOperation = 1,
    };
    enum class EventTypeOptDocRevID : Int32 {
        DidBeginRecording = 0,
        DidEndRecording = 1,
        DidFinishApplyingEffect = 2,
        DidFinishPaste = 3,
        DidFinishImport = 4,
    };
    enum class EventTypeError : Int32 { DidPostError = 0 };
    enum class EventTypeDocRevIDDocRevIDBool : Int32 {
        DidBeginEditingSession = 0,
        DidDiscardEditingSession = 1,
        DidFinishEditingSession = 2,
    };

    using HandlerRef = std::weak_ptr<IWaveDocumentEventHandler>;
    using DocumentRef = std::weak_ptr<WaveDocument>;
    template <typename... Args> using EventFunction = std::function<void(HandlerRef, DocumentRef, Args...)>;

    WaveDocument();
    ~WaveDocument();
    WaveDocument(const WaveDocument&) = delete;
    WaveDocument& operator=(const WaveDocument&) = delete;

    // Gives the document its clip and its history in one step (creating or opening a bundle).
    // The next revision id becomes the highest given id plus one (at least 1); the saved
    // revision and the playback source become `savedRevision`, and the document counts as
    // unchanged.
    void adoptClipAndHistory(std::shared_ptr<AudioClip> clip, std::vector<WaveDocumentRevision> revisions,
                             WaveDocumentRevisionID savedRevision);

    // Replaces the transport (nullptr: the device transport every document starts with). Call
    // before the document is shared with other threads.
    void setTransport(std::unique_ptr<WaveDocumentTransport> transport);
    TransportState transportState() const;

    // --- Revisions and queries. An id the document does not hold throws std::out_of_range.
    bool hasDocumentRevision(WaveDocumentRevisionID revision) const;
    // For a reader on another thread, whose revision the history may drop at any moment (a
    // discarded session, a history started anew): what `read` answers, or nothing when the
    // revision had gone, or went while it ran, and a lookup of it failed. A failed lookup while the
    // revision is still held is a fault of the caller's and passes on.
    template <typename Read>
    std::optional<std::invoke_result_t<Read&>> readUnlessGone(WaveDocumentRevisionID revision,
                                                              Read&& read) const;
    // What the renderers and the silence detection answer for a revision that has gone: no fault,
    // so nothing is posted.
    static constexpr Int32 kGoneRevisionError = 60;
    static pxo::Error goneRevisionError(WaveDocumentRevisionID revision);
    const WaveDocumentRevision& documentRevisionByID(WaveDocumentRevisionID revision) const;
    const WaveDocumentState& documentStateByID(WaveDocumentRevisionID revision) const;
    // Writable without the read-only check.
    WaveDocumentState& mutableDocumentStateByID(WaveDocumentRevisionID revision);
    const std::vector<Marker>& markers(WaveDocumentRevisionID revision) const;
    AudioClipRevisionID audioClipRevisionIDByDocumentRevisionID(WaveDocumentRevisionID revision) const;

    Int64 lengthInFrames(WaveDocumentRevisionID revision) const;
    double lengthInSeconds(WaveDocumentRevisionID revision) const;
    double convertFromFramesToSeconds(WaveDocumentRevisionID revision, Int64 frames) const;
    Int64 convertFromSecondsToFrames(WaveDocumentRevisionID revision, double seconds) const;

    Int64 cursorPositionInFrames(WaveDocumentRevisionID revision) const;
    // The cursor as last stored, before a revision's length limits it: whether it moved, asked of
    // no lock and no block list. Any thread.
    Int64 storedCursorPosition() const { return m_cursor.load(); }
    double cursorPositionInSeconds(WaveDocumentRevisionID revision) const;
    [[nodiscard]] status setCursorPositionInFrames(WaveDocumentRevisionID revision, Int64 frames);

    bool changedSinceSave() const;
    WaveDocumentRevisionID initialDocumentRevisionID() const;

    // The kinds a document can import, and their extensions in that order (duplicates kept).
    static std::vector<AudioFileType> supportedImportAudioFileTypes();
    static std::vector<std::string> supportedImportAudioFileExtensions();

    [[nodiscard]] status setPlaybackFormat(WaveDocumentRevisionID revision, AudioFormat format);
    AudioFormat proposedExportFormat(WaveDocumentRevisionID revision) const;

    void setPlaybackSourceRevision(WaveDocumentRevisionID revision);
    WaveDocumentRevisionID playbackSourceRevision() const;
    void destroyPlaybackDeviceAndPlayer();
    void destroyRecordingDeviceAndRecorder();

    // --- Transport. A run's begin and end events follow on the main queue; failures of the
    // play calls have been posted. pause and stop are safe in every state.
    // From the offset to the revision's end (an offset past the end plays from the end to it).
    [[nodiscard]] status playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset);
    // Plays the range clamped to the revision, from its begin; `start` is not used. While playing
    // only the position moves to the range's begin.
    [[nodiscard]] status playRange(WaveDocumentRevisionID revision, Range range, Int64 start);
    // Records into the revision, which must be writable, from the offset clamped to [0, length];
    // the end event follows pause, stop, a failed clip write (posted) or an input change.
    [[nodiscard]] status recordAtSampleOffset(WaveDocumentRevisionID revision, Int64 offset);
    // See WaveDocumentTransport::keepInputReady. Main thread.
    void keepInputReady(WaveDocumentRevisionID revision, bool ready);
    bool isInputReady() const;
    [[nodiscard]] status pause();
    // A take keeps what reached the input by the moment of the press that ends it.
    [[nodiscard]] status pause(std::chrono::steady_clock::time_point pressed);
    [[nodiscard]] status stop();
    // At the end of the range, play it again from its begin instead of stopping.
    void setLooping(bool looping);
    bool looping() const;
    // The settings apply to the running player and every later one.
    void setPlaybackVolume(float volume);
    float playbackVolume() const;
    void setPlaybackRate(float rate);
    float playbackRate() const;
    void setChannelMuted(Int64 channel, bool muted);
    bool isChannelMuted(Int64 channel) const;
    float playbackPeakForChannel(Int32 channel) const;
    float recordingPeakForchannel(Int32 channel) const;
    AudioFormat playbackFormat(WaveDocumentRevisionID revision) const;
    PlaybackSettings playbackSettings() const;
    // After the user chose another output: playback goes on from the same time on the new one.
    void outputDeviceDidChange(WaveDocumentRevisionID revision);
    // After the user chose another input: a recording ends (cursor at 0) and is not restarted.
    void inputDeviceDidChange(WaveDocumentRevisionID revision);
    // The playback effect chain, handed to a running device as a whole on every change.
    void addEffectToDSPChain(std::shared_ptr<AudioEffect> effect);
    void removeEffectFromDSPChain(const std::shared_ptr<AudioEffect>& effect);
    void clearDSPChain();
    void updateDSPChain(std::vector<std::shared_ptr<AudioEffect>> chain);
    std::vector<std::shared_ptr<AudioEffect>> dspChain() const;

    // --- Editing sessions and history.
    [[nodiscard]] Result<WaveDocumentRevisionID> beginEditingSession(WaveDocumentRevisionID stem,
                                                                     const std::string& label,
                                                                     bool allocateNewAudioClipRevision,
                                                                     const std::string& writer);
    // An empty label keeps the one given when the session began.
    [[nodiscard]] Result<WaveDocumentRevisionID> finishEditingSession(WaveDocumentRevisionID revision,
                                                                      const std::string& label);
    [[nodiscard]] Result<WaveDocumentRevisionID> discardEditingSession(WaveDocumentRevisionID revision);
    // Makes a finished revision the history's first: every other revision goes, with the clip
    // revisions only they name, so nothing is undone past it. The document then differs from its
    // bundle until the next save. Refused, changing nothing, while an editing session is open.
    // No other thread may edit a revision that goes (call it once the active revision is this one);
    // a view's worker still reading one is answered that it has gone (readUnlessGone).
    [[nodiscard]] status startHistoryAt(WaveDocumentRevisionID revision);

    WaveDocumentRevisionID undo(WaveDocumentRevisionID revision) const;
    WaveDocumentRevisionID redo(WaveDocumentRevisionID revision) const;
    bool canUndo(WaveDocumentRevisionID revision) const;
    bool canRedo(WaveDocumentRevisionID revision) const;
    std::string undoLabel(WaveDocumentRevisionID revision) const;
    std::string redoLabel(WaveDocumentRevisionID revision) const;
    std::vector<WaveDocumentRevision> allDocumentRevisions() const;
    // From the document's first revision to the newest one reachable by next links from `revision`.
    std::vector<WaveDocumentRevision> documentRevisionsInUndoChain(WaveDocumentRevisionID revision) const;
    // Tolerates unknown ids (they count as changed).
    bool didAudioDataChangeBetweenRevisions(WaveDocumentRevisionID a, WaveDocumentRevisionID b) const;

    // --- Markers and metadata. Every marker mutator refuses a read-only revision.
    [[nodiscard]] Result<Int64> addMarkerForRange(WaveDocumentRevisionID revision, Int64 location,
                                                  Int64 length, const std::string& caption);
    [[nodiscard]] status addMarkers(WaveDocumentRevisionID revision, const std::vector<Marker>& markers);
    [[nodiscard]] status removeMarkerByID(WaveDocumentRevisionID revision, Int64 markerID);
    [[nodiscard]] status removeMarkers(WaveDocumentRevisionID revision, const std::vector<Marker>& markers);
    [[nodiscard]] status removeMarkersByID(WaveDocumentRevisionID revision,
                                           const std::vector<Int64>& markerIDs);
    [[nodiscard]] status updateMarker(WaveDocumentRevisionID revision, const Marker& marker);
    [[nodiscard]] status replaceMarkers(WaveDocumentRevisionID revision, const std::vector<Marker>& markers);
    // Sorted by location.
    std::vector<Marker> allMarkers(WaveDocumentRevisionID revision) const;
    // The first marker of the list located strictly after `marker`; an empty result (no value,
    // no error) when there is none.
    static Result<Marker> findNextMarkerForMarkerInMarkerList(const std::vector<Marker>& markers,
                                                              const Marker& marker);
    WaveDocumentMetadata metadata(WaveDocumentRevisionID revision) const;
    // No read-only check: metadata of a finished revision may be changed in place.
    [[nodiscard]] status updateMetadata(WaveDocumentRevisionID revision,
                                        const WaveDocumentMetadata& metadata);

    // --- Events. May be called from any thread; handlers always run on the main thread.
    // Install the handler before other threads use the document; empty switches events off.
    void setEventHandler(HandlerRef handler);
    void dispatchEvent(EventTypeVoid event) const;
    void dispatchEvent(EventTypeInt64 event, Int64 value) const;
    void dispatchEvent(EventTypeFloat32 event, Float32 value) const;
    void dispatchEvent(EventTypeString event, std::string value) const;
    void dispatchEvent(EventTypePath event, Path value) const;
    void dispatchEvent(EventTypeStatus event, status value) const;
    void dispatchEvent(EventTypeOptDocRevID event, pxo::optional<WaveDocumentRevisionID> value) const;
    void dispatchEvent(EventTypeError event, pxo::Error value) const;
    // Delivered before it returns: directly on the main thread, otherwise the caller waits for
    // the main queue to run it.
    void dispatchEvent(EventTypeDocRevIDDocRevIDBool event, WaveDocumentRevisionID first,
                       WaveDocumentRevisionID second, bool flag) const;
    // Raises the error event with a copy and hands the error back.
    pxo::Error postError(pxo::Error error);
    pxo::Error postError(pxo::Error error) const;

    // --- Sample operations, effects, processes, generators, conversion
    // They work in place on a read-write revision (except readSamples and detectSilence), run on
    // the caller's thread and raise their events through the document's event dispatch. Edits of
    // all channels only rearrange block lists; writes append new samples.

    // Only {1.0, 1.0} is accepted.
    struct EffectCurve {
        Float32 start = 1.0f;
        Float32 end = 1.0f;
    };
    enum GeneratorWriteMode : Int32 {
        GeneratorWriteModeInsert = 0,
        GeneratorWriteModeOverwrite = 1,
    };

    // Frames read (channel 0's count); `out` gets one list per channel of the revision.
    Int64 readSamples(WaveDocumentRevisionID revision, Range range, SampleChunk& out) const;
    [[nodiscard]] Result<Int64> writeSamples(WaveDocumentRevisionID revision, Int64 offset,
                                             const SampleChunk& samples);
    // Markers at or after the offset move right when the whole chunk went in.
    [[nodiscard]] Result<Int64> insertSamples(WaveDocumentRevisionID revision, Int64 offset,
                                              const SampleChunk& samples);
    // Channel-subset ranges are silenced first, then all-channel ranges are removed, each list
    // from its end; waiting ranges are adjusted so that the same audio goes in any order.
    [[nodiscard]] status deleteSamples(WaveDocumentRevisionID revision, std::vector<Range> ranges);
    // The revision's length afterwards.
    [[nodiscard]] Result<Int64> cropRange(WaveDocumentRevisionID revision, Range range);
    // Marker edits by location only (both ends of a range included).
    [[nodiscard]] status removeMarkersAndSelectionsInRange_nonewrev(WaveDocumentRevisionID revision,
                                                                    Int64 begin, Int64 length);
    [[nodiscard]] status removeMarkersAndSelectionsOutsideRange_nonewrev(WaveDocumentRevisionID revision,
                                                                         Int64 begin, Int64 length);
    [[nodiscard]] status
    moveMarkersAndSelectionsAfterOffsetToLeftByLength_nonewrev(WaveDocumentRevisionID revision, Int64 offset,
                                                               Int64 length);
    [[nodiscard]] status
    moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(WaveDocumentRevisionID revision, Int64 offset,
                                                                Int64 length);

    // A failed run returns its error as well as raising it in the finish event, so the caller
    // discards the session.
    [[nodiscard]] status applyEffectsOnRange(WaveDocumentRevisionID revision,
                                             std::vector<std::shared_ptr<AudioEffect>> effects, Range range,
                                             EffectCurve curve);
    [[nodiscard]] status applyProcessOnRange(WaveDocumentRevisionID revision,
                                             std::shared_ptr<AudioProcess> process, Range range,
                                             EffectCurve curve);
    [[nodiscard]] status applyGeneratorAtOffsetForLength(WaveDocumentRevisionID revision,
                                                         std::shared_ptr<AudioGenerator> generator,
                                                         Int64 offset, Int64 length, GeneratorWriteMode mode);

    // Silent stretches of a finished revision.
    [[nodiscard]] Result<std::vector<Range>> detectSilence(WaveDocumentRevisionID revision, double threshold,
                                                           double minimumSeconds) const;

    [[nodiscard]] status convertToMono(WaveDocumentRevisionID revision, bool mixdown);
    [[nodiscard]] status convertToStereo(WaveDocumentRevisionID revision);
    [[nodiscard]] status changeSampleRate(WaveDocumentRevisionID revision, Int64 rate, bool resample);

    // --- Import and export. Long operations on the caller's thread; they stop the transport and
    // report progress through the import and export events.
    // Decodes the file in chunks of 10 seconds into the revision's clip format and writes them from
    // `offset` (within [0, length]) on; a document bundle's markers are added, moved by the offset.
    [[nodiscard]] status importFileAtOffset(WaveDocumentRevisionID revision, const Path& path, Int64 offset,
                                            const AudioFileReaderFlags& flags);
    // Writes the range (a begin outside the revision counts as 0, the length is cut at its end) in
    // `format` to a file of `type`. An existing file at path is replaced only by a finished one.
    [[nodiscard]] status exportRangeToPath(WaveDocumentRevisionID revision, const Path& path,
                                           AudioFileType type, Range range, AudioFormat format,
                                           const AudioFileWriterFlags& flags);
    // The whole revision; the format's sample width becomes the revision's playback width, also
    // for a read-only revision.
    [[nodiscard]] status exportToPath(WaveDocumentRevisionID revision, const Path& path, AudioFileType type,
                                      AudioFormat format, const AudioFileWriterFlags& flags);

    // --- Bundles: creating, opening and saving. A document object gets its bundle once, from one
    // of the two init calls (a failed one leaves it without a clip); saves go to that bundle
    // until saveToPath moves the document to its copy. Run on the caller's thread; events reach
    // the handler on the main queue.
    enum class BundleAccess {
        ReadWrite,
        // Nothing in the bundle is appended to, cut or created, so reading a bundle that another
        // document has open loses none of that document's unsaved samples. Saves are refused.
        ReadOnly,
    };
    // The revision to open at: the one the last save named. A bundle that another document holds
    // read-write can only be opened read-only (code 32 otherwise).
    [[nodiscard]] Result<WaveDocumentRevisionID>
    initWithDataAtPath(const Path& path, bool force, BundleAccess access = BundleAccess::ReadWrite);
    // Replaces whatever is at path with a new bundle; the work format must be 32-bit.
    [[nodiscard]] Result<WaveDocumentRevisionID>
    initNewAtPathWithFormat(const Path& path, AudioFormat workFormat, AudioFormat playbackFormat);
    // `revision` becomes the one the bundle reopens at; like every revision argument it must be
    // one the document holds.
    [[nodiscard]] status save(WaveDocumentRevisionID revision);
    // Writes the bundle as save does, so that it reopens at `revision`, but tells no one and leaves
    // the document's saved state as it was: a working copy that outlives a crash. Any thread, while
    // editing sessions go on elsewhere: it writes the finished revisions only (an open session's
    // record is its writer's alone), so `revision` must be a finished one. Errors are returned, not
    // posted; an id the document does not hold (any more) is one of them.
    [[nodiscard]] status saveWorkingCopy(WaveDocumentRevisionID revision);
    // Save as: copies the bundle to path, continues in the copy and saves it there. Its own path
    // is a plain save; a path inside the bundle, or enclosing it, is refused.
    [[nodiscard]] status saveToPath(const Path& path, WaveDocumentRevisionID revision);
    [[nodiscard]] status flushBuffersToDisk();
    // The bundle and the clip the document works in; empty until an init call succeeded.
    Path path() const;
    // Where the bundle's folder is now: path(), or where the folder went when it was moved while
    // the document held it for editing (the document keeps it open); empty when it was deleted.
    // A save is refused with code 46 once the folder is no longer at path(); saveToPath copies
    // from where it is now. Any thread.
    Path bundleLocation() const;
    bool bundleIsGone() const { return bundleLocation() != path(); }
    std::shared_ptr<AudioClip> audioClip() const { return m_audioClip; }
    BundleAccess bundleAccess() const;

    // --- Copy, paste, paste-mix and rendering
    // Rendering only reads: any thread, several calls at once, no session needed. The renderers a
    // view calls from its workers (renderWaveFormEx, renderMiniMap, renderWaveFormLevels) answer a
    // revision that has gone, or goes while they read, with kGoneRevisionError, not posted.
    // Copy, cut and the pastes run synchronously on the caller's thread; the pastes share the
    // document's one converter, so at most one paste or paste-mix runs per document at a time.
    using Peak = vesk::Peak;
    // Values outside the enumerators are refused by renderWaveFormEx.
    enum WaveFormMode : Int32 { WaveFormModePeaks = 0, WaveFormModeRaw = 1 };
    enum PasteMode : Int32 { PasteModeOverwrite = 0, PasteModeOverwriteRange = 1, PasteModeInsert = 2 };

    // Minimum and maximum of each bucket of `framesPerBucket` frames from the range's begin; the
    // range's last bucket may be shorter, but only when a whole bucket would still fit.
    Int64 readPeaksMaxAvgEx(WaveDocumentRevisionID revision, Range range, Int64 framesPerBucket,
                            std::vector<std::vector<Peak>>& out) const;
    // Largest magnitude of each whole bucket that starts inside the range and fits in the revision.
    // A `buffer` kept by a caller that reads several ranges holds the samples between its calls.
    Int64 readSamplesMagnitude(WaveDocumentRevisionID revision, Range range, Int64 framesPerBucket,
                               std::vector<std::vector<Float32>>& out, SampleChunk* buffer = nullptr) const;
    // Peaks for `width` columns (buckets, or one peak per frame when range and width are close).
    [[nodiscard]] Result<Int64> renderWaveFormEx(WaveDocumentRevisionID revision, Range range, Int64 width,
                                                 WaveFormMode mode,
                                                 std::vector<std::vector<Peak>>& out) const;
    // Appends about `desiredSize` magnitudes per channel to `out` for the overview strip.
    [[nodiscard]] status renderMiniMap(WaveDocumentRevisionID revision, Range range, Int64 desiredSize,
                                       std::vector<std::vector<Float32>>& out) const;

    // Copy records positions only, so it accepts read-only revisions only.
    [[nodiscard]] Result<WaveDocumentCopyInfo> copy(WaveDocumentRevisionID revision, Range range);
    [[nodiscard]] Result<WaveDocumentCopyInfo> cut(WaveDocumentRevisionID source,
                                                   WaveDocumentRevisionID target, Range range);
    // The pasted region: {the range's begin, frames pasted, all channels}.
    [[nodiscard]] Result<Range> paste(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info, Range range,
                                      PasteMode mode);
    [[nodiscard]] Result<Range> pasteOverwrite(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info,
                                               Int64 offset);
    [[nodiscard]] Result<Range> pasteInsert(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info,
                                            Int64 offset);
    [[nodiscard]] Result<Range> pasteOverwriteRange(WaveDocumentRevisionID revision,
                                                    WaveDocumentCopyInfo info, Range range);
    // Sums the clipboard audio onto the previous revision's audio from `offset` on, at unit gain
    // (the two gains are not applied), growing the revision where the sum runs past its end.
    [[nodiscard]] Result<Range> pasteMix(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info,
                                         Int64 offset, Float32 sourceGain, Float32 mixGain);

private:
    [[nodiscard]] Result<WaveDocumentRevisionID> v2_createAtPath(const Path& path, AudioFormat workFormat,
                                                                 AudioFormat playbackFormat);
    [[nodiscard]] Result<WaveDocumentRevisionID> v2_loadFromPath(const Path& path, BundleAccess access);
    // Failures name `toldAs` in place of the bundle written (a Save As's copy, before it has its name).
    // A working copy leaves the saved revision and the count of revisions at the save as they were,
    // and leaves out the sessions still open. Callers hold m_saveOrder.
    enum class SaveKind { Saved, WorkingCopy };
    [[nodiscard]] status v2_save(WaveDocumentRevisionID revision, const Path& toldAs = {},
                                 SaveKind kind = SaveKind::Saved);
    [[nodiscard]] status rebaseAtPath(const Path& path);

    // Guarded by m_lock.
    Path m_path;
    BundleAccess m_bundleAccess = BundleAccess::ReadWrite;
    // Held on the bundle while the document has it read-write, so that a second writer, in this
    // process or another, is refused instead of saving over this one. Set only by the open,
    // create and save-as calls, which run one at a time.
    foundation::FolderLock m_bundleLock;

    // The document's converter (made on first use), reset and set up from `source` to `target`;
    // nullptr when the formats are equal and nothing needs converting.
    AudioFormatConverter* pasteConverterFor(const AudioFormat& source, const AudioFormat& target);
    std::shared_ptr<AudioFormatConverter> m_pasteConverter;

    void initEventMaps();
    HandlerRef eventHandler() const;
    DocumentRef weakSelf() const;
    template <typename Key, typename... Args>
    void dispatchAsync(const std::map<Key, EventFunction<Args...>>& map, Key event,
                       std::type_identity_t<Args>... args) const;

    const WaveDocumentRevision& revision_nolock(WaveDocumentRevisionID revision) const;
    AudioFormat clipFormat(WaveDocumentRevisionID revision) const;
    // Runs `edit` on the revision's markers under the lock, unless the revision is read-only
    // (error 56, posted, with the caller's context). `edit` may refuse with an error of its own,
    // which is posted too.
    status editMarkers(WaveDocumentRevisionID revision,
                       const std::function<std::optional<pxo::Error>(std::vector<Marker>&)>& edit,
                       std::source_location where = std::source_location::current());
    // The markers once [begin, begin + length) is removed: points inside it (ends included) go,
    // regions keep what is left of their audio, everything after it moves left.
    status removeAudioFromMarkers_nonewrev(WaveDocumentRevisionID revision, Int64 begin, Int64 length);
    // Clips the markers of a read-write revision to its audio; answers how many changed.
    size_t fitMarkersToLength_nonewrev(WaveDocumentRevisionID revision);
    // Error `code` (56 unless the operation has its own) with `message`, posted, when the revision
    // is read-only; the context names the caller.
    std::optional<pxo::Error>
    refusalOfReadOnly(WaveDocumentRevisionID revision, const char* message, Int32 code = 56,
                      std::source_location where = std::source_location::current()) const;

    std::atomic<Int64> m_cursor{0};

    std::map<EventTypeVoid, EventFunction<>> m_voidEvents;
    std::map<EventTypeInt64, EventFunction<Int64>> m_int64Events;
    std::map<EventTypeFloat32, EventFunction<Float32>> m_float32Events;
    std::map<EventTypeString, EventFunction<std::string>> m_stringEvents;
    std::map<EventTypePath, EventFunction<Path>> m_pathEvents;
    std::map<EventTypeStatus, EventFunction<status>> m_statusEvents;
    std::map<EventTypeOptDocRevID, EventFunction<pxo::optional<WaveDocumentRevisionID>>> m_optDocRevIDEvents;
    std::map<EventTypeError, EventFunction<pxo::Error>> m_errorEvents;
    std::map<EventTypeDocRevIDDocRevIDBool,
             EventFunction<WaveDocumentRevisionID, WaveDocumentRevisionID, bool>>
        m_sessionEvents;

    // Held by each whole save (save, saveWorkingCopy, saveToPath): two at once would write the
    // clip and the history in either order, and a save-as moves the bundle under the other.
    // Taken before m_lock, never while a handler or the main queue is called synchronously.
    std::mutex m_saveOrder;
    // Guards the history members below.
    mutable std::mutex m_lock;
    std::map<WaveDocumentRevisionID, WaveDocumentRevision> m_revisions;
    Int64 m_nextRevisionID = 1;
    WaveDocumentRevisionID m_playbackSourceRevision{0};
    Int64 m_revisionCountAtSave = 0;
    WaveDocumentRevisionID m_savedRevision{0};

    mutable std::mutex m_handlerLock;
    HandlerRef m_eventHandler;

    std::shared_ptr<AudioClip> m_audioClip;
    std::unique_ptr<WaveDocumentTransport> m_transport;

    // Changes the settings and gives them to the transport.
    void changePlaybackSettings(const std::function<void(PlaybackSettings&)>& change);
    std::atomic<bool> m_looping{false};
    mutable std::mutex m_settingsLock;
    PlaybackSettings m_playbackSettings;

    // Moves the cursor and raises the run's events.
    friend class DeviceTransport;
};

template <typename Read>
std::optional<std::invoke_result_t<Read&>> WaveDocument::readUnlessGone(WaveDocumentRevisionID revision,
                                                                        Read&& read) const {
    try {
        return read();
    } catch (const std::out_of_range&) {
        // The history drops a revision and its audio under m_lock, so once a lookup has failed
        // this answers whether that was the drop.
        if (hasDocumentRevision(revision)) throw;
        return std::nullopt;
    }
}

} // namespace vesk
