// The in-place chunk effect that playback chains and range edits run, and the built-in effects.
#pragma once

#include "vesk/foundation/Types.h"

#include <atomic>
#include <string>

namespace vesk {

// The render thread reads the bypass flag and the gain; a lock inside an atomic would block it.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<float>::is_always_lock_free);

enum class AudioEffectType : Int32 { BuiltIn = 0, AudioUnit = 1 };

// Held by shared pointer in effect chains. process() runs on a global queue that applies the
// effect, processWithoutWaiting() on the audio render thread; the bypass flag is set from the
// main thread.
class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    // Transforms the chunk in place without changing its channel count or lengths; false on failure.
    virtual bool process(SampleChunk& chunk) = 0;
    // process() for the render thread, which must never wait: an effect that cannot run at once
    // leaves the chunk as it is.
    virtual bool processWithoutWaiting(SampleChunk& chunk) { return process(chunk); }
    virtual std::string descriptiveName() = 0;
    // Forgets state carried from one chunk to the next.
    virtual void reset() {}
    virtual AudioEffectType audioEffectType() = 0;
    // The longest chunk process() accepts, in frames; 0 for any length.
    virtual Int64 maxSampleChunkSize() { return 0; }
    // The frames by which the output lags the input, known once a chunk has been processed.
    virtual Int64 latencyInFrames() { return 0; }
    virtual bool isBypassed() const { return m_bypassed.load(std::memory_order_relaxed); }
    virtual void setIsBypassed(bool bypassed) { m_bypassed.store(bypassed, std::memory_order_relaxed); }

private:
    // Relaxed: a lone flag read by the render thread; nothing else is published with it.
    std::atomic<bool> m_bypassed{false};
};

namespace effects {

// Built-in effects keep no state between chunks, allocate nothing and block nowhere in process().
class BuiltInEffect : public AudioEffect {
public:
    AudioEffectType audioEffectType() override { return AudioEffectType::BuiltIn; }
};

// Multiplies every sample by a linear gain (1 when made; negative gains are stored as 0).
class Gain : public BuiltInEffect {
public:
    bool process(SampleChunk& chunk) override;
    std::string descriptiveName() override { return "Amplify"; }
    void setGain(float gain);
    float gain() const { return m_gain.load(std::memory_order_relaxed); }

private:
    std::atomic<float> m_gain{1.0f}; // set from the main thread while playback may read it
};

class Mute : public BuiltInEffect {
public:
    bool process(SampleChunk& chunk) override;
    std::string descriptiveName() override { return "Silence Audio"; }
};

// Exchanges the two channels of a stereo chunk; mono passes unchanged, anything else fails.
class SwapChannels : public BuiltInEffect {
public:
    bool process(SampleChunk& chunk) override;
    std::string descriptiveName() override { return "Swap Channels"; }
};

// Flips every sample's sign bit, so applying it twice restores the chunk exactly.
class InvertSamples : public BuiltInEffect {
public:
    bool process(SampleChunk& chunk) override;
    std::string descriptiveName() override { return "Invert Samples"; }
};

} // namespace effects
} // namespace vesk
