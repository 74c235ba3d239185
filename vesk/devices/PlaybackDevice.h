// The output half of the transport: plays one hardware output device from a multichannel ring
// that a producer (the audio player) keeps filled. The render thread takes frames from the ring,
// runs the effect chain, silences muted channels, reduces to the playback bit depth, measures a
// peak per channel, and then tells the producer on the device queue how many frames have been
// played: those the stream has had for as long as its output latency, so the played position is
// what is heard and the end of a range comes once its last frame has sounded. Behind it the graph
// converts rate and channels to the device's and applies volume and rate. A stream that the
// sound server loses is reported on the device queue.
//
// Always held by a shared pointer. Threads: the owner (initialisation, start, stop, setters), the
// real-time render thread (no lock, no allocation; failures are published as codes), and the
// device queue (notifications in the order posted, release of replaced effect chains).
#pragma once

#include "vesk/devices/PlaybackGraph.h"
#include "vesk/devices/RealtimeHandoff.h"
#include "vesk/foundation/Devices.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"
#include "vesk/support/RingBuffer.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {
class Stream;
}

namespace vesk {

class AudioEffect;

struct PlaybackDeviceDescription {
    devices::AudioDeviceID deviceID = 0; // 0: the system's default output
    AudioFormat inputFormat;             // what the producer writes into the ring
    AudioFormat outputFormat;            // rate and channels played; its width is the bit depth

    static PlaybackDeviceDescription playbackDevice(AudioFormat input, AudioFormat output,
                                                    devices::AudioDeviceID deviceID);
};

class PlaybackDevice {
public:
    // Sees each render after the effects, mutes and bit depth, on the render thread: the first
    // `played` of `frames` frames came from the ring, the rest is silence. Takes no lock and
    // allocates nothing.
    class RenderTap {
    public:
        virtual ~RenderTap() = default;
        virtual void rendered(const float* const* channels, Int32 channelCount, Int64 played,
                              uint32_t frames) = 0;
    };

    using FramesCallback = std::function<void(Int64)>;
    using LossCallback = std::function<void(const pxo::Error&)>;
    using EffectChain = std::vector<std::shared_ptr<AudioEffect>>;

    static constexpr Int32 kMaxMutes = 32;
    // Error codes of the render path and initialisation.
    static constexpr Int32 kNoOutputUnitError = 84;
    static constexpr Int32 kRenderError = 333;
    static constexpr Int32 kStreamLostError = 86;

    // The ring answers refused writes by `ringWrites`.
    explicit PlaybackDevice(const ring::WritePolicy& ringWrites = ring::kEngineWrites);
    ~PlaybackDevice();
    PlaybackDevice(const PlaybackDevice&) = delete;
    PlaybackDevice& operator=(const PlaybackDevice&) = delete;

    // Builds queue, ring, peaks and graph. May be called again (another device after a failure):
    // the first pipeline is torn down. On false the reason is in lastError().
    bool initWithPlaybackDeviceDescription(const PlaybackDeviceDescription& description);
    // Flushes the ring, asks the producer for half a ring and starts rendering: with a filler set,
    // only once it has filled the ring, so the stream's first frames are the producer's. False when
    // not initialised or the stream does not start (the reason is then in lastError()).
    bool start();
    // Halts rendering; returns once the render thread has left for good. start() resumes.
    void stop();
    bool isRunning() const;

    // Published atomically; the chain it replaces is released on the device queue once the
    // render thread has let go of it.
    void setEffectChain(const EffectChain& chain);

    // Before start(); the tap must outlive the device's rendering (nullptr removes it).
    void setRenderTap(RenderTap* tap);

    // Any finite gain >= 0 (an amplify preview exceeds 1); otherwise false with an error.
    bool setMixerOutputGain(float gain);
    float mixerOutputGain() const;
    // 0.1 to 2.0; otherwise false with an error.
    bool setPlaybackRate(float rate);
    float playbackRate() const;

    // Channels outside the flags (0..31) answer false and change nothing.
    void setChannelMuted(Int64 channel, bool muted);
    bool isChannelMuted(Int64 channel) const;
    // The last render's peak; 0 for a channel the device does not have.
    float peakForChannel(Int32 channel) const;

    // Ignored unless initialised. Never replaced while the device queue runs a callback: a call
    // returns once any running callback has finished.
    void OnNeedsNewData(FramesCallback callback);
    void OnDidPlayFrames(FramesCallback callback);
    // The producer's: start() calls it with the frames it wants before it starts the stream, and
    // it returns once the producer has written them, so the stream's first frames are the
    // producer's.
    void OnFillBeforeStart(FramesCallback callback);
    // Told on the device queue, once per start, that the running stream was lost; the device
    // renders nothing more until it is stopped and started again.
    void OnStreamLost(LossCallback callback);

    pxo::Error lastError() const;
    const PlaybackDeviceDescription& deviceDescription() const { return m_deviceDescription; }
    Int64 ringCapacity() const;
    // The ring's input frames per channel; the ring has inputFormat.channelCount channels.
    static Int64 ringCapacityForRate(Float32 sampleRate);

    // --- The producer's side (one thread: the player's queue).
    // Drops everything played before: the render thread plays silence until the producer has
    // served the flush, then skips what was written before it. Any thread.
    void requestRingFlush();
    bool ringFlushPending() const;
    // Producer: marks everything written so far as flushed.
    void serveRingFlush();
    // Producer: writes n frames of every input channel; returns n, 0 when refused.
    Int64 writeToRing(const SymmetricBufferList* list, Int64 n);
    Int64 framesInRing() const;

private:
    struct Notice {
        Int64 framesNeeded = 0;
        Int64 framesPlayed = 0;
        const EffectChain* retiredChain = nullptr;
        Int32 lost = 0; // non-zero: the stream was lost with this status
    };

    static void renderSource(void* self, float* const* channels, uint32_t frames);
    void render(float* const* channels, uint32_t frames);
    // Render thread: of the frames rendered and not yet reported, those now heard.
    Int64 framesHeard(Int64 rendered, bool flushing);
    void streamLost(Int32 status);
    void takeNewEffectChain();
    void runEffects(float* const* channels, uint32_t frames);
    void reduceBitDepth(float* const* channels, uint32_t frames) const;
    void handleNotice(const Notice& notice);
    bool buildGraph();
    void tearDown();
    void recordError(pxo::Error error) const;

    const ring::WritePolicy m_ringWrites;
    PlaybackDeviceDescription m_deviceDescription;
    std::atomic<bool> m_initialised{false};
    std::atomic<RenderTap*> m_renderTap{nullptr};

    std::unique_ptr<MultiChannelRingBuffer> m_ring;
    PlaybackGraph m_graph;
    std::unique_ptr<audio::Stream> m_stream;
    std::unique_ptr<RealtimeHandoff<Notice>> m_deviceQueue;

    // Ring flush: requests counted by anyone, served by the producer, carried out by the render
    // thread.
    std::atomic<uint64_t> m_flushRequests{0};
    std::atomic<uint64_t> m_flushesServed{0};
    std::atomic<Int64> m_flushMark{0};
    Int64 m_framesWritten = 0; // producer only
    Int64 m_framesRead = 0;    // render thread only

    // Render thread only, made at initialisation.
    Int64 m_previousFrameCount = 0;
    Int64 m_unheardFrames = 0; // rendered, reported once the stream's latency has passed
    SampleChunk m_effectChunk;
    std::vector<float> m_discard;
    SymmetricBufferList m_discardList;
    const EffectChain* m_chain = nullptr;

    std::atomic<const EffectChain*> m_pendingChain{nullptr};
    std::array<std::atomic<bool>, kMaxMutes> m_mutes{};
    std::array<std::atomic<float>, MultiChannelRingBuffer::kMaxChannels> m_peaks{};
    mutable std::atomic<Int32> m_renderFault{0}; // the code of a render-path failure, 0 for none

    mutable std::mutex m_callbackLock; // the callbacks; held while the device queue runs one
    FramesCallback m_needsNewData;
    FramesCallback m_didPlayFrames;
    FramesCallback m_fillBeforeStart;
    LossCallback m_streamLost;

    mutable std::mutex m_errorLock;
    mutable pxo::Error m_lastError; // also recorded by lastError() from a published code
};

} // namespace vesk
