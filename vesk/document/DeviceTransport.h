// The document's transport on real devices: per playback run it makes a playback device for the
// configured output (falling back to the system's default) and an audio player on it, wires their
// reports to the document's cursor and events, and tears both down when the run ends. Recording
// joins it with the recorder.
//
// Threads: every state change runs on the main thread; a call from another thread waits while
// the main queue runs it. Reports of a run that has ended (end, position) are ignored, and a
// report never reaches a destroyed document.
#pragma once

#include "vesk/document/WaveDocumentTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vesk {

class AudioPlayer;
class PlaybackDevice;
class WaveDocument;

class DeviceTransport final : public WaveDocumentTransport {
public:
    static constexpr Int32 kBusyError = 1;

    explicit DeviceTransport(WaveDocument& document);
    ~DeviceTransport() override;

    TransportState state() const override { return m_state.load(); }
    status pause() override;
    status stop() override;
    status playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset) override;
    status playRange(WaveDocumentRevisionID revision, Range range) override;
    status repositionRun(WaveDocumentRevisionID revision, Int64 frame) override;
    void destroyPlaybackDeviceAndPlayer() override;
    void destroyRecordingDeviceAndRecorder() override {}
    void applyPlaybackSettings(const PlaybackSettings& settings) override;
    float playbackPeakForChannel(Int32 channel) const override;

    // The run's device and player, made on first use; empty with `error` set when they cannot be.
    std::shared_ptr<PlaybackDevice> playbackDevice(WaveDocumentRevisionID revision, pxo::Error& error);
    std::shared_ptr<AudioPlayer> audioPlayer(WaveDocumentRevisionID revision, pxo::Error& error);

private:
    status playRange_main(WaveDocumentRevisionID revision, Range range);
    status pause_main();
    // Runs on the main thread, waiting for it from elsewhere.
    template <typename Call> auto onMainThread(Call call);
    void playerDidReachEnd(WaveDocumentRevisionID revision);
    void playerDidChangePosition(Int64 position, Int64 length);

    WaveDocument& m_document;
    std::atomic<TransportState> m_state{TransportState::Idle};
    // Counts runs: a report carries the run it came from and is ignored once that run is over.
    std::atomic<uint64_t> m_run{0};
    Range m_lastPlayedRange;
    std::shared_ptr<PlaybackDevice> m_playbackDevice;
    std::shared_ptr<AudioPlayer> m_player;
};

} // namespace vesk
