// The older document's seam to playback and recording. The document owns one and calls it on
// whichever thread runs the document operation. Every document starts with DeviceTransport
// (v1_DeviceTransport.h); tests may install another with setTransport. Every call here is idle:
// no device, state 0, positions and levels 0, nothing made.
#pragma once

#include "vesk_v1/v1_AnalyzerProbe.h"
#include "vesk_v1/v1_AudioEffect.h"
#include "vesk_v1/v1_Types.h"

#include <memory>

namespace v1_vesk {

class AudioPlayer;
class AudioRecorder;
class PlaybackDevice;
class RecordingDevice;

class WaveDocumentTransport {
public:
    enum class State : Int32 { Idle = 0, Recording = 1, Playing = 2 };

    virtual ~WaveDocumentTransport() = default;

    virtual State transportState() const { return State::Idle; }
    virtual void playFromSampleOffset(Int64) {}
    virtual void playRange(Int64 /*begin*/, Int64 /*length*/, Int64 /*startPosition*/) {}
    virtual void recordAtSampleOffset(Int64) {}
    virtual void stop() {}

    virtual Int64 playbackPositionInFrames() { return 0; }
    virtual double playbackPositionInSeconds() { return 0; }
    virtual void setPlaybackPositionInFrames(Int64) {}
    virtual Int64 recordingPositionInFrames() { return 0; }
    virtual double recordingPositionInSeconds() { return 0; }
    virtual void setRecordingPositionInFrames(Int64) {}

    virtual float playbackLevelForChannel(Int32) { return 0; }
    virtual float playbackPeakForChannel(Int32) { return 0; }
    virtual float recordingLevelForchannel(Int32) { return 0; }
    virtual float recordingPeakForchannel(Int32) { return 0; }
    virtual float playbackVolume() { return 1; }
    virtual void setPlaybackVolume(float) {}

    virtual std::shared_ptr<PlaybackDevice> playbackDevice() { return nullptr; }
    virtual std::shared_ptr<RecordingDevice> recordingDevice() { return nullptr; }
    virtual std::shared_ptr<AudioPlayer> audioPlayer() { return nullptr; }
    virtual std::shared_ptr<AudioRecorder> audioRecorder() { return nullptr; }

    virtual void addEffectToDSPChain(const std::shared_ptr<AudioEffect>&) {}
    virtual void removeEffectFromDSPChain(const std::shared_ptr<AudioEffect>&) {}
    virtual void emptyDSPChain() {}
    virtual void addAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>&) {}
    virtual void removeAnalyzerProbe(const std::shared_ptr<AnalyzerProbe>&) {}
    virtual void emptyProbeChain() {}

    // Stop the device, clear its callbacks, release device and player (or recorder).
    virtual void destroyPlaybackDeviceAndPlayer() {}
    virtual void destroyRecordingDeviceAndRecorder() {}
};

} // namespace v1_vesk
