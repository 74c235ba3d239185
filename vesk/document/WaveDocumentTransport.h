// The document's seam to its transport (playback and recording devices with their player and
// recorder). The document owns exactly one transport and calls it from whichever thread runs the
// document operation, never while holding a document lock. Documents get the device transport
// (DeviceTransport.h); NoDeviceTransport, for tests, is always idle and every call succeeds
// without doing anything.
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace vesk {

class AudioEffect;

// What the document keeps for every playback run: applied to each new player and device, and
// pushed to a running one whenever it changes.
struct PlaybackSettings {
    float volume = 1.0f;
    float rate = 1.0f;
    std::map<Int64, bool> mutes; // a missing channel is not muted
    std::vector<std::shared_ptr<AudioEffect>> effectChain;
};

enum class TransportState : Int32 { Idle = 0, Recording = 1, Playing = 2 };

class WaveDocumentTransport {
public:
    virtual ~WaveDocumentTransport() = default;

    virtual TransportState state() const = 0;
    // Ends a playback or recording run; the cursor stays where the run was. Safe in every state.
    virtual status pause() = 0;
    // Like pause, a take keeping what reached the input by `pressed`, the moment of the press
    // that ends it (no later than now), however long the press took to arrive here.
    virtual status pauseAt(std::chrono::steady_clock::time_point /*pressed*/) { return pause(); }
    // Like pause, then the cursor goes to frame 0. Safe in every state.
    virtual status stop() = 0;
    virtual status playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset) = 0;
    // Plays the range (clamped to the revision) from its begin; while playing only moves there.
    virtual status playRange(WaveDocumentRevisionID revision, Range range) = 0;
    // Records into the revision's clip revision from the offset (clamped to the revision).
    virtual status recordAtSampleOffset(WaveDocumentRevisionID revision, Int64 offset) = 0;
    // Moves the running player (playing) or recorder (recording) to the frame; fails when the
    // player or recorder for the revision cannot be obtained.
    virtual status repositionRun(WaveDocumentRevisionID revision, Int64 frame) = 0;
    // Stop the device, clear every callback into the document, release device and player (or
    // recorder); made again on next use.
    virtual void destroyPlaybackDeviceAndPlayer() = 0;
    virtual void destroyRecordingDeviceAndRecorder() = 0;
    // Gives a running player and device the document's current settings.
    virtual void applyPlaybackSettings(const PlaybackSettings& settings) = 0;
    // Tells a running player whether the range it plays loops.
    virtual void applyLooping(bool) {}
    // While ready, the input a recording into the revision would use is opened and its server
    // reached ahead of a press, capturing nothing, so a take begins at the press without waiting
    // for the server; not ready, it is let go. Asked again, it follows a change of the input
    // device or of the revision's format. Main thread.
    virtual void keepInputReady(WaveDocumentRevisionID, bool) {}
    // Whether an input stands by now. Main thread.
    virtual bool isInputReady() const { return false; }
    // The running playback or recording device's last peak for the channel; 0 without one.
    virtual float playbackPeakForChannel(Int32 channel) const = 0;
    virtual float recordingPeakForChannel(Int32 channel) const = 0;
};

class NoDeviceTransport final : public WaveDocumentTransport {
public:
    TransportState state() const override { return TransportState::Idle; }
    status pause() override { return true; }
    status stop() override { return true; }
    status playFromSampleOffset(WaveDocumentRevisionID, Int64) override { return true; }
    status playRange(WaveDocumentRevisionID, Range) override { return true; }
    status recordAtSampleOffset(WaveDocumentRevisionID, Int64) override { return true; }
    status repositionRun(WaveDocumentRevisionID, Int64) override { return true; }
    void destroyPlaybackDeviceAndPlayer() override {}
    void destroyRecordingDeviceAndRecorder() override {}
    void applyPlaybackSettings(const PlaybackSettings&) override {}
    float playbackPeakForChannel(Int32) const override { return 0.0f; }
    float recordingPeakForChannel(Int32) const override { return 0.0f; }
};

} // namespace vesk
