// The older document's seam to its playback and recording devices with their player and recorder.
// The document owns one and calls it on whichever thread runs the document operation. The default
// has no device: it is always idle and every call does nothing.
#pragma once

#include "vesk_v1/v1_Types.h"

namespace v1_vesk {

class WaveDocumentTransport {
public:
    enum class State : Int32 { Idle = 0, Recording = 1, Playing = 2 };

    virtual ~WaveDocumentTransport() = default;
    virtual State transportState() const = 0;
    virtual Int64 playbackPositionInFrames() const = 0;
    virtual double playbackPositionInSeconds() const = 0;
    virtual void stop() = 0;
    virtual void playFromSampleOffset(Int64 frame) = 0;
    // Stop the device, clear its callbacks, release device and player (or recorder).
    virtual void destroyPlaybackDeviceAndPlayer() = 0;
    virtual void destroyRecordingDeviceAndRecorder() = 0;
};

class NoDeviceTransport final : public WaveDocumentTransport {
public:
    State transportState() const override { return State::Idle; }
    Int64 playbackPositionInFrames() const override { return 0; }
    double playbackPositionInSeconds() const override { return 0; }
    void stop() override {}
    void playFromSampleOffset(Int64) override {}
    void destroyPlaybackDeviceAndPlayer() override {}
    void destroyRecordingDeviceAndRecorder() override {}
};

} // namespace v1_vesk
