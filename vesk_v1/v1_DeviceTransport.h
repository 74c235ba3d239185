// The older document's playback and recording on the machine's devices: its playback device,
// recording device, player and recorder, each made on the first call that needs it and released
// when a run ends or an edit invalidates it, the transport state, the playback volume, and the
// effect and probe chains the devices receive copies of. Owned by its document (which outlives
// it) and called on whichever thread runs the document operation; the player's and recorder's
// reports reach the document on the main queue and hold it weakly.
#pragma once

#include "vesk_v1/v1_WaveDocumentTransport.h"

#include <vector>

namespace v1_vesk {

class WaveDocument;

class DeviceTransport final : public WaveDocumentTransport {
public:
    explicit DeviceTransport(WaveDocument& document);
    ~DeviceTransport() override;
    DeviceTransport(const DeviceTransport&) = delete;
    DeviceTransport& operator=(const DeviceTransport&) = delete;

    State transportState() const override { return m_transportState; }
    void playFromSampleOffset(Int64 offset) override;
    void playRange(Int64 begin, Int64 length, Int64 startPosition) override;
    void recordAtSampleOffset(Int64 offset) override;
    // A recording is committed as the revision "Recording"; a playback keeps player and device.
    void stop() override;

    Int64 playbackPositionInFrames() override;
    double playbackPositionInSeconds() override;
    void setPlaybackPositionInFrames(Int64 position) override;
    Int64 recordingPositionInFrames() override;
    double recordingPositionInSeconds() override;
    void setRecordingPositionInFrames(Int64 position) override;

    float playbackLevelForChannel(Int32 channel) override;
    float playbackPeakForChannel(Int32 channel) override;
    float recordingLevelForchannel(Int32 channel) override;
    float recordingPeakForchannel(Int32 channel) override;
    float playbackVolume() override;
    void setPlaybackVolume(float volume) override;

    // Made on first use; empty when they cannot be made (with a warning).
    std::shared_ptr<PlaybackDevice> playbackDevice() override;
    std::shared_ptr<RecordingDevice> recordingDevice() override;
    std::shared_ptr<AudioPlayer> audioPlayer() override;
    std::shared_ptr<AudioRecorder> audioRecorder() override;

    void addEffectToDSPChain(const std::shared_ptr<AudioEffect>& effect) override;
    void removeEffectFromDSPChain(const std::shared_ptr<AudioEffect>& effect) override;
    void emptyDSPChain() override;
    void addAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe) override;
    void removeAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>& probe) override;
    void emptyProbeChain() override;

    // Player before device, recorder before device: each detaches and drains before its device goes.
    void destroyPlaybackDeviceAndPlayer() override;
    void destroyRecordingDeviceAndRecorder() override;

private:
    void handProbeChainToDevices();

    WaveDocument& m_document;
    State m_transportState = State::Idle;
    std::shared_ptr<PlaybackDevice> m_playbackDevice;
    std::shared_ptr<RecordingDevice> m_recordingDevice;
    std::shared_ptr<AudioRecorder> m_audioRecorder;
    std::shared_ptr<AudioPlayer> m_audioPlayer;
    float m_playbackVolume = 1.0f;
    std::vector<std::shared_ptr<AudioEffect>> m_dspChain;
    AnalyzerProbeChain::Probes m_probeChain;
};

} // namespace v1_vesk
