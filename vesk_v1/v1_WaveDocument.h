// The older generation's document: a ".rix" bundle, one AudioClip holding the samples and the map
// of revisions, each recording the clip's block lists, format, markers and metadata at one moment.
// Always made in a shared pointer (v1_vesk::WaveDocument::create). It takes no lock of its own:
// one thread at a time; the callbacks go to the main queue while the delivery flag is set.
// Operations queued on its two serial queues hold it until they have run; the transport's reports
// hold it weakly.
#pragma once

#include "platform/dispatch/Dispatch.h"
#include "vesk_v1/v1_AudioClip.h"
#include "vesk_v1/v1_AudioFileType.h"
#include "vesk_v1/v1_AudioFileWriter.h"
#include "vesk_v1/v1_WaveDocumentRevision.h"
#include "vesk_v1/v1_WaveDocumentTransport.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace v1_vesk {

class AudioEffect;
class AudioProcess;

class WaveDocument : public std::enable_shared_from_this<WaveDocument> {
public:
    static std::shared_ptr<WaveDocument> create() {
        return std::shared_ptr<WaveDocument>(new WaveDocument());
    }
    ~WaveDocument();
    WaveDocument(const WaveDocument&) = delete;
    WaveDocument& operator=(const WaveDocument&) = delete;

    // Loads a ".rix" bundle. A damaged or crafted bundle is refused with a warning naming what it
    // breaks; read-only loading creates, appends to and cuts nothing in the bundle.
    [[nodiscard]] bool loadFromPath(const std::string& path, BundleAccess access = BundleAccess::ReadWrite);
    [[nodiscard]] bool v1_loadFromPath(const std::string& path,
                                       BundleAccess access = BundleAccess::ReadWrite);
    // The rule the last refused load found broken, for the caller's error text.
    const std::string& loadProblem() const { return m_loadProblem; }
    [[nodiscard]] bool v1_createAtPath(const std::string& path, const AudioFormat& workFormat,
                                       const AudioFormat& playbackFormat);
    // Writes "metadata.dta" (atomically), then keeps the clip's samples. Refused when read-only.
    [[nodiscard]] bool v1_save();
    BundleAccess bundleAccess() const { return m_access; }
    const std::string& path() const { return m_path; }
    bool changedSinceSave() const;

    // Revisions. An unknown id changes nothing (restoreRevision warns) or throws std::out_of_range.
    Int32 saveRevision(const std::string& label);
    void restoreRevision(Int32 id);
    WaveDocumentRevision activeDocumentRevision() const;
    WaveDocumentRevision documentRevisionByID(Int32 id) const;
    std::vector<WaveDocumentRevision> allDocumentRevisions() const;
    std::vector<WaveDocumentRevision> documentRevisionsInUndoChain() const;
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    std::string undoLabel() const;
    std::string redoLabel() const;
    Int32 activeRevisionUID() const { return m_activeRevisionUID; }
    Int32 nextRevisionUID() const { return m_nextRevisionUID; }

    // Reading.
    Int64 lengthInFrames() const;
    double lengthInSeconds() const;
    // One list per channel, each served whole or empty, filled into outData in place of its content
    // (its lists keep their memory, so a whole-file loop allocates once). Returns channel 0's count.
    Int64 readSamples(Int64 start, Int64 count, SampleChunk& outData) const;
    std::vector<Marker> markers() const;
    const WaveDocumentMetadata& metadata() const { return m_metadata; }
    AudioFormat playbackFormat() const { return m_playbackFormat; }
    std::shared_ptr<AudioClip> audioClip() const { return m_audioClip; }

    // Sample access, forwarded to the clip: markers and revisions stay as they are.
    Int64 writeSamplesToChannel(Int32 channel, const float* samples, Int64 offset, Int64 count);
    Int64 insertSamplesToChannel(Int32 channel, const float* samples, Int64 offset, Int64 count);
    Int64 readSamplesFromChannel(Int32 channel, Int64 offset, Int64 count, float* out);
    // Per channel, the largest sample of each whole bucket from offset until the bucket that
    // reaches offset + length (never past the channel's end), one list appended to out per channel.
    // Returns the number of values in out's first list.
    Int64 readSamplesMaxAvg(Int64 offset, Int64 length, Int64 framesPerValue,
                            std::vector<std::vector<float>>& out);
    double secondTimestampForFrameOffset(Int64 frames) const;

    // Range edits on the caller's thread. A range outside the document is refused with a warning.
    Int64 deleteSamplesInRange(Int64 offset, Int64 length);
    Int64 trimToRange(Int64 offset, Int64 length);

    // Markers; edits commit their fixed label (some only when asked).
    Int64 addMarkerForRange(Int64 location, Int64 length, bool commit);
    void renameMarkerByID(Int64 id, const std::string& caption);
    void removeMarkerByID(Int64 id, bool commit);
    void changeMarkerLocationByID(Int64 id, Int64 location);
    void changeMarkerLengthByID(Int64 id, Int64 length);
    void changeMarkerLocationAndLengthByID(Int64 id, Int64 location, Int64 length);
    void replaceMarkers(const std::vector<Marker>& markers, bool commit);
    static bool findNextMarkerForMarkerInMarkerList(const std::vector<Marker>& markers, Marker marker,
                                                    Marker* next);
    // Marker upkeep for edits that move audio; they commit nothing and look at locations only.
    void shiftMarkersAfterOffsetToLeftByLength(Int64 offset, Int64 length);
    void shiftMarkersAfterOffsetToRightByLength(Int64 offset, Int64 length);
    void removeMarkersInRange(Int64 offset, Int64 length);
    void removeMarkersOutsideRange(Int64 offset, Int64 length);

    void updateMetadata(const WaveDocumentMetadata& metadata, bool commit);

    // Saving and creation.
    [[nodiscard]] bool save();
    void flushBuffersToDisk();
    void rebaseAtPath(const std::string& path);
    // Copies the bundle to path on the file-operation queue and goes on there. False while the
    // transport runs; finish reports whether the copy and the save there succeeded.
    bool saveToPath_async(const std::string& path, std::function<void(std::string)> begin,
                          std::function<void(double)> progress,
                          std::function<void(bool, std::string)> finish);
    [[nodiscard]] bool createAtPathWithFormat(const std::string& path, const AudioFormat& format,
                                              const AudioFormat& playbackFormat);

    // Background file work on the file-operation queue; the result comes through finish.
    bool importFileAtOffset_async(const std::string& path, Int64 offset,
                                  std::function<void(std::string)> begin,
                                  std::function<void(Int64, Int64)> progress,
                                  std::function<void(bool, std::string)> finish);
    bool exportRangeToPath_async(const std::string& path, AudioFileType type, Int64 offset, Int64 length,
                                 const AudioFormat& format, const AudioFileWriterFlags& flags,
                                 std::function<void(std::string)> begin,
                                 std::function<void(Int64, Int64)> progress,
                                 std::function<void(bool, std::string)> finish);
    bool exportToPath_async(const std::string& path, AudioFileType type, const AudioFormat& format,
                            const AudioFileWriterFlags& flags, std::function<void(std::string)> begin,
                            std::function<void(Int64, Int64)> progress,
                            std::function<void(bool, std::string)> finish);
    bool detectSilence_async(double threshold, double minimumSeconds, std::function<void()> begin,
                             std::function<void(float)> progress,
                             std::function<void(std::vector<Range>)> finish);

    // Effects, processes and conversions on the audio-effect queue.
    bool applyEffectOnRange_async(std::shared_ptr<AudioEffect> effect, Int64 offset, Int64 length,
                                  std::function<void()> begin, std::function<void(float)> progress,
                                  std::function<void(bool)> finish);
    bool applyProcessOnRange_async(std::shared_ptr<AudioProcess> process, Int64 offset, Int64 length,
                                   std::function<void()> begin, std::function<void(float)> progress,
                                   std::function<void(bool)> finish);
    bool convertToMono_async(bool mixdown, std::function<void()> begin, std::function<void(float)> progress,
                             std::function<void(bool)> finish);
    bool convertToStereo_async(std::function<void()> begin, std::function<void(float)> progress,
                               std::function<void(bool)> finish);
    bool changeSampleRate_async(Int64 newRate, bool resample, std::function<void()> begin,
                                std::function<void(float)> progress, std::function<void(bool)> finish);

    // Playback and recording of the clip through the transport (v1_DeviceTransport.h unless a test
    // installs another; nullptr puts the device transport back); frames are clip frames.
    void setTransport(std::unique_ptr<WaveDocumentTransport> transport);
    WaveDocumentTransport::State transportState() const { return m_transport->transportState(); }
    void playFromSampleOffset(Int64 offset);
    void playRange(Int64 begin, Int64 length, Int64 startPosition);
    void recordAtSampleOffset(Int64 offset);
    void stop();
    Int64 playbackPositionInFrames();
    double playbackPositionInSeconds();
    void setPlaybackPositionInFrames(Int64 position);
    Int64 recordingPositionInFrames();
    double recordingPositionInSeconds();
    void setRecordingPositionInFrames(Int64 position);
    float playbackLevelForChannel(Int32 channel);
    float playbackPeakForChannel(Int32 channel);
    float recordingLevelForchannel(Int32 channel);
    float recordingPeakForchannel(Int32 channel);
    float playbackVolume();
    void setPlaybackVolume(float volume);
    std::shared_ptr<PlaybackDevice> playbackDevice();
    std::shared_ptr<RecordingDevice> recordingDevice();
    std::shared_ptr<AudioPlayer> audioPlayer();
    std::shared_ptr<AudioRecorder> audioRecorder();
    void addEffectToDSPChain(const std::shared_ptr<AudioEffect>& effect);
    void removeEffectFromDSPChain(const std::shared_ptr<AudioEffect>& effect);
    void emptyDSPChain();
    void addAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe);
    void removeAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe);
    void emptyProbeChain();
    // Stops (a recording is committed) and drops the playback device: the next one plays the format.
    void setPlaybackFormat(const AudioFormat& format);
    void destroyPlaybackDeviceAndPlayer();
    void destroyRecordingDeviceAndRecorder();

    // Callback slots; an empty function clears one.
    void OnRevisionChanged(std::function<void(bool audioChanged)> callback);
    void OnPlaybackStarted(std::function<void()> callback);
    void OnPlaybackPositionDidChange(std::function<void()> callback);
    void OnPlaybackStopped(std::function<void()> callback);
    void OnRecordingStarted(std::function<void()> callback);
    void OnRecordingPositionDidChange(std::function<void()> callback);
    void OnRecordingStopped(std::function<void()> callback);
    void setPerformEventCallbacksAlwaysOnMainThread(bool onMainThread);
    bool performsEventCallbacksAlwaysOnMainThread() const {
        return m_performEventCallbacksAlwaysOnMainThread;
    }

    // The one delivery rule of every callback: nothing for an empty function; at once when the flag
    // is off or the caller is on the main thread; otherwise a copy goes to the main queue.
    void performEventCallback(std::function<void()> callback) const;
    void performEventCallback(std::function<void(std::string)> callback, std::string value) const;
    void performEventCallback(std::function<void(Int64, Int64)> callback, Int64 a, Int64 b) const;
    void performEventCallback(std::function<void(bool)> callback, bool value) const;
    void performEventCallback(std::function<void(bool, std::string)> callback, bool value,
                              std::string text) const;
    void performEventCallback(std::function<void(double)> callback, double value) const;
    void performEventCallback(std::function<void(float)> callback, float value) const;

    const std::shared_ptr<dispatch::Queue>& fileOperationQueue() const { return m_fileOperationQueue; }
    const std::shared_ptr<dispatch::Queue>& audioEffectQueue() const { return m_audioEffectQueue; }

private:
    bool refuseLoad(const std::string& path, const std::string& rule);
    friend class DeviceTransport; // raises the transport's callback slots
    WaveDocument();
    void deliver(std::function<void()> call) const;

    // Where playback stood when an edit or a background operation paused it.
    struct PausedPlayback {
        bool paused = false;
        Int64 frames = 0;
        double seconds = 0;
    };
    PausedPlayback pausePlayback();
    // An edit on the caller's thread plays on from the old frame while it lies inside the document.
    void restartEditedPlayback(const PausedPlayback& paused);
    bool refuseWhileRecording(const char* warning);
    void stopIfNotIdle();
    // Background operations: pause (ending a recording), then from the queue release the devices
    // and play on at the same time of the (possibly resampled) document on the main queue.
    PausedPlayback pauseForBackgroundWork();
    void releaseDevicesAndResume(const PausedPlayback& paused, bool recordingToo);
    bool rangeInsideDocument(const char* operation, Int64 offset, Int64 length) const;
    static bool readsAllChannels(const SampleChunk& chunk, Int64 frames);
    void connectProcess(AudioProcess& process, std::function<void()> begin,
                        std::function<void(float)> progress, std::function<void(bool)> conclude);
    // Commits the label, or restores the active revision when the work failed.
    void commitOrRestore(bool ok, const std::string& label);
    // commitOrRestore, then finish.
    void concludeProcess(bool ok, const std::string& label, std::function<void(bool)> finish);
    void concludeConversion(bool ok, const std::string& label, std::function<void(bool)> finish);

    AudioFormat m_playbackFormat;
    WaveDocumentMetadata m_metadata;
    bool m_performEventCallbacksAlwaysOnMainThread = true;
    std::function<void(bool)> m_onRevisionChanged;
    std::function<void()> m_onPlaybackStarted;
    std::function<void()> m_onPlaybackPositionDidChange;
    std::function<void()> m_onPlaybackStopped;
    std::function<void()> m_onRecordingStarted;
    std::function<void()> m_onRecordingPositionDidChange;
    std::function<void()> m_onRecordingStopped;
    std::map<Int32, WaveDocumentRevision> m_revisions;
    Int32 m_nextRevisionUID = 0;
    Int32 m_activeRevisionUID = 0;
    Int32 m_savedRevisionUID = 0;
    bool m_modified = false;
    std::vector<Marker> m_markers;
    std::string m_path;
    std::string m_loadProblem;
    BundleAccess m_access = BundleAccess::ReadWrite;
    std::shared_ptr<AudioClip> m_audioClip;
    std::unique_ptr<WaveDocumentTransport> m_transport;
    std::shared_ptr<dispatch::Queue> m_fileOperationQueue;
    std::shared_ptr<dispatch::Queue> m_audioEffectQueue;
};

// The next marker id: one above the highest of the list (1 for an empty list).
Int64 newMarkerID(const std::vector<Marker>& markers);

// Tells two revisions' audio apart: only block file offsets, format and length enter it, so
// markers, labels and metadata never change it. Only equality of two values means anything.
uint64_t calculateChecksumForWaveDocumentRevision(const WaveDocumentRevision& revision);

} // namespace v1_vesk
