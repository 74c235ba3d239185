// The document's transport on real devices: per playback run it makes a playback device for the
// configured output (falling back to the system's default) and an audio player on it, wires their
// reports to the document's cursor and events, and tears both down when the run ends. A recording
// run does the same with a recording device for the configured input and an audio recorder.
//
// Threads: every state change runs on the main thread; a call from another thread waits while
// the main queue runs it. Reports of a run that has ended (end, position) are ignored, and a
// report never reaches a destroyed document.
//
// When opening devices may wait for a sound server, the main thread never does: a run is accepted
// at once (the state changes, success is returned) while its device is found, opened and started
// on a global queue, and the run begins on the main queue once that is done, with the same events
// and errors, in the same order, as a run started in place. A pause or stop while a playback run
// starts drops it without events; a recording run that is being started ends once it has begun,
// so the take and the controller's editing session end as for any recording.
#pragma once

#include "vesk/document/WaveDocumentTransport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vesk {

class AudioPlayer;
class AudioRecorder;
class PlaybackDevice;
class RecordingDevice;
class WaveDocument;
struct PlaybackDeviceDescription;
struct RecordingDeviceDescription;

class DeviceTransport final : public WaveDocumentTransport {
public:
    static constexpr Int32 kBusyError = 1;
    static constexpr Int32 kRecordingBusyError = 57;
    static constexpr Int32 kReadOnlyError = 56;

    explicit DeviceTransport(WaveDocument& document);
    ~DeviceTransport() override;

    TransportState state() const override { return m_state.load(); }
    status pause() override;
    status pauseAt(std::chrono::steady_clock::time_point pressed) override;
    status stop() override;
    status playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset) override;
    status playRange(WaveDocumentRevisionID revision, Range range) override;
    status recordAtSampleOffset(WaveDocumentRevisionID revision, Int64 offset) override;
    status repositionRun(WaveDocumentRevisionID revision, Int64 frame) override;
    void destroyPlaybackDeviceAndPlayer() override;
    void destroyRecordingDeviceAndRecorder() override;
    void applyPlaybackSettings(const PlaybackSettings& settings) override;
    void applyLooping(bool looping) override;
    void keepInputReady(WaveDocumentRevisionID revision, bool ready) override;
    bool isInputReady() const override;
    float playbackPeakForChannel(Int32 channel) const override;
    float recordingPeakForChannel(Int32 channel) const override;

    // The run's device and recorder, made on first use; empty with `error` set when they cannot be.
    std::shared_ptr<RecordingDevice> recordingDevice(WaveDocumentRevisionID revision, pxo::Error& error);
    std::shared_ptr<AudioRecorder> audioRecorder(WaveDocumentRevisionID revision, pxo::Error& error);

private:
    struct PlaybackPlan;
    // A playback device and its player; both started unless the player refused to play.
    struct StartedPlayback {
        std::shared_ptr<PlaybackDevice> device;
        std::shared_ptr<AudioPlayer> player;
        bool playing = false;
    };
    // A recording device and its recorder, started.
    struct StartedRecording {
        std::shared_ptr<RecordingDevice> device;
        std::shared_ptr<AudioRecorder> recorder;
    };
    enum class PendingEnd { None, Pause, Stop };

    status playRange_main(WaveDocumentRevisionID revision, Range range);
    PlaybackPlan playbackPlan(WaveDocumentRevisionID revision, Range range);
    // Opens the output, makes its player play the range, and only then starts the output, so that
    // the first frames it asks for are the range's. Touches no transport or document state, so it
    // may run on any thread; empty with `error` set when there is no device or player, and with
    // the player's error when it refused to play.
    StartedPlayback startPlayback(const PlaybackPlan& plan, pxo::Error& error);
    // The tail of a playback start on the main thread, with the run started (empty on failure).
    status beginPlayback(Range range, StartedPlayback started, pxo::Error error);
    status beginRecording(WaveDocumentRevisionID revision, StartedRecording started, pxo::Error error);
    // What opening a device needs from the document, read on the main thread.
    PlaybackDeviceDescription playbackDescription(WaveDocumentRevisionID revision) const;
    RecordingDeviceDescription recordingDescription(WaveDocumentRevisionID revision) const;
    std::function<void(const pxo::Error&)> playbackLossHandler();
    // Installs the document's reports on a recorder of the run now starting.
    void reportFromRecorder(AudioRecorder& recorder);
    // Marks the run as starting, calls `open(error)` on a global queue and hands what it made, with
    // the error, to `begin` on the main queue; a run that has ended meanwhile hands it to `drop`.
    template <typename Open, typename Begin, typename Drop>
    void startElsewhere(Open open, Begin begin, Drop drop);
    void waitForAStartInFlight() const;
    // Counts a start handed to another thread until its last step on the main queue.
    std::shared_ptr<std::atomic<int>> startInFlight();
    status recordAtSampleOffset_main(WaveDocumentRevisionID revision, Int64 offset);
    // A take keeps what reached the input by `pressed`.
    status pause_main(std::chrono::steady_clock::time_point pressed = std::chrono::steady_clock::now());
    status endRecording(std::chrono::steady_clock::time_point pressed);
    // For reports of the run now starting: the document, or nothing once that run has ended or
    // the document has gone or changed its transport.
    std::function<std::shared_ptr<WaveDocument>()> currentRun();
    // Runs on the main thread, waiting for it from elsewhere.
    template <typename Call> auto onMainThread(Call call);
    // Main thread: starts, keeps or drops the input standing by, as wanted and as a press now
    // would record.
    void refreshStandby();
    void dropStandby();
    void playerDidReachEnd(WaveDocumentRevisionID revision);
    void playerDidChangePosition(Int64 position, Int64 length);

    WaveDocument& m_document;
    std::atomic<TransportState> m_state{TransportState::Idle};
    // A device, a player or a run exists; until then calls run on the caller's thread.
    std::atomic<bool> m_holdsRun{false};
    // Counts runs: a report carries the run it came from and is ignored once that run is over.
    std::atomic<uint64_t> m_run{0};
    Range m_lastPlayedRange;
    std::shared_ptr<PlaybackDevice> m_playbackDevice;
    std::shared_ptr<AudioPlayer> m_player;
    WaveDocumentRevisionID m_recordingTarget{0};
    std::shared_ptr<RecordingDevice> m_recordingDevice;
    std::shared_ptr<AudioRecorder> m_recorder;
    // Main thread: a run is accepted and its device is being opened elsewhere.
    bool m_starting = false;
    PendingEnd m_pendingEnd = PendingEnd::None; // asked of a recording run while it starts
    // Starts from the press until the main queue has begun (or dropped) their run; any thread.
    std::shared_ptr<std::atomic<int>> m_startsInFlight = std::make_shared<std::atomic<int>>(0);
    // Main thread: the input standing by for the next take (or being started elsewhere) and what
    // it is made for; whether one is wanted, for which revision's format; and the wishes counted,
    // so that a start overtaken by a newer one is dropped.
    std::shared_ptr<RecordingDevice> m_standby;
    std::unique_ptr<RecordingDeviceDescription> m_standbyFor;
    bool m_standbyWanted = false;
    WaveDocumentRevisionID m_standbyRevision{0};
    uint64_t m_standbyRequests = 0;
};

} // namespace vesk
