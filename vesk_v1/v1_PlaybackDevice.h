// The older engine's output device: the engine's playback device (its ring, graph, render thread
// and device queue) with the older generation's effects, level meters and analyzer probes. The
// player fills the ring; each render runs the effect chain, measures level and peak per channel,
// feeds the probes and, on the device queue, asks for more frames and reports what was played.
//
// Held by a shared pointer, made by the older document for one playback run. Threads: the owner
// (initialisation, start, chains, gain), the render thread (no lock, no allocation), the device
// queue (the two callbacks) and the player's queue (the producer side).
#pragma once

#include "vesk/devices/PlaybackDevice.h"
#include "vesk_v1/v1_AnalyzerProbe.h"
#include "vesk_v1/v1_AudioEffect.h"
#include "vesk_v1/v1_LevelMeters.h"
#include "vesk_v1/v1_RingBuffer.h"

#include <functional>
#include <memory>
#include <vector>

namespace v1_vesk {

// deviceID 0 is the system's default output; input is the ring's format, output what is played.
using PlaybackDeviceDescription = vesk::PlaybackDeviceDescription;

class PlaybackDevice : private vesk::PlaybackDevice::RenderTap {
public:
    using FramesCallback = std::function<void(Int64)>;
    using EffectChain = std::vector<std::shared_ptr<AudioEffect>>;
    using ProbeChain = AnalyzerProbeChain::Probes;

    PlaybackDevice();
    ~PlaybackDevice() override;
    PlaybackDevice(const PlaybackDevice&) = delete;
    PlaybackDevice& operator=(const PlaybackDevice&) = delete;

    // False with a warning when no output stream can be made on the device or the description
    // cannot be played (the output width outside 1 to 4 bytes). Above the device's rate the
    // output rate is lowered to it.
    bool initWithPlaybackDeviceDescription(const PlaybackDeviceDescription& description);
    // Empties the ring, asks the producer for half a ring and starts rendering.
    bool start();
    // Does nothing: the document ends playback by releasing the device.
    void stop() {}

    float levelForChannel(Int32 channel) const;
    float peakForChannel(Int32 channel) const;
    void setMixerOutputGain(float gain);
    float mixerOutputGain() const;

    // Stored only once initialised; run on the device queue.
    void OnNeedsNewData(FramesCallback callback);
    void OnDidPlayFrames(FramesCallback callback);
    // Fills the ring before start() starts rendering and returns once it has.
    void OnFillBeforeStart(FramesCallback callback);

    // Copies of the lists, published atomically; a render sees the old or the new list whole.
    void setEffectChain(const EffectChain& chain);
    void setProbeChain(const ProbeChain& chain);

    const PlaybackDeviceDescription& deviceDescription() const { return m_device.deviceDescription(); }

    // The producer's side (the player's queue): see vesk::PlaybackDevice.
    Int64 ringCapacity() const { return m_device.ringCapacity(); }
    Int64 framesInRing() const { return m_device.framesInRing(); }
    Int64 writeToRing(const SymmetricBufferList* list, Int64 frames) {
        return m_device.writeToRing(list, frames);
    }
    // Empties the ring without touching the reader's side: the render thread plays silence until
    // the producer serves the flush, then skips everything written before it.
    void requestRingFlush() { m_device.requestRingFlush(); }
    bool ringFlushPending() const { return m_device.ringFlushPending(); }
    void serveRingFlush() { m_device.serveRingFlush(); }

private:
    void rendered(const float* const* channels, Int32 channelCount, Int64 played, uint32_t frames) override;

    vesk::PlaybackDevice m_device;
    AnalyzerProbeChain m_probes;
    LevelMeters m_meters;
};

} // namespace v1_vesk
