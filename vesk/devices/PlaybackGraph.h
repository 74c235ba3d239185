// The playback device's signal path behind its source: the input rate to the output rate, the
// input channels to the output channels with the output volume, the output rate to the device's
// rate with the playback rate folded in, and the output channels to the device's. A stage whose
// two sides are equal is skipped, so the common case runs one resampler. Changes of volume and
// rate never jump: the volume moves to its new value over a few milliseconds, the first rate away
// from 1 fades from the plain path over to the variable-rate one, which then glides.
//
// Made and configured on the owner's thread; render() runs on the real-time thread and takes no
// lock and allocates nothing. Volume and rate may be set from any thread.
#pragma once

#include "vesk/foundation/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct soxr;

namespace vesk {

// Channel mapping by the engine converter's rules: two to one sums the pair; otherwise one to
// many duplicates, many to fewer keeps the first channels, fewer to many zero-fills the rest.
void mapChannels(const float* const* in, Int32 inChannels, float* const* out, Int32 outChannels,
                 uint32_t frames, float gain);

class PlaybackGraph {
public:
    static constexpr uint32_t kSliceFrames = 512; // the source is pulled in slices of at most this
    static constexpr Int32 kMaxChannels = 32;
    static constexpr uint32_t kRampFrames = 256; // a volume change or a fade, about 5 ms

    // Fills `frames` frames (at most kSliceFrames) of every input channel at the input rate.
    using Source = void (*)(void* context, float* const* channels, uint32_t frames);

    struct Formats {
        double inputRate = 0;
        Int32 inputChannels = 0;
        double outputRate = 0;
        Int32 outputChannels = 0;
        double deviceRate = 0;
        Int32 deviceChannels = 0;
    };

    PlaybackGraph() = default;
    PlaybackGraph(const PlaybackGraph&) = delete;
    PlaybackGraph& operator=(const PlaybackGraph&) = delete;

    // False with a reason when a resampler cannot be made or a channel count is outside 1..32.
    bool build(const Formats& formats, Source source, void* context, std::string& failure);

    // Real-time thread: fills `frames` frames of every device channel.
    void render(float* const* device, uint32_t frames);

    void setGain(float gain) { m_gain.store(gain, std::memory_order_relaxed); }
    float gain() const { return m_gain.load(std::memory_order_relaxed); }
    void setRate(float rate) { m_rate.store(rate, std::memory_order_relaxed); }
    float rate() const { return m_rate.load(std::memory_order_relaxed); }

private:
    // Channel buffers of one slice each.
    struct Bus {
        std::vector<float> storage;
        std::array<float*, kMaxChannels> channels{};
        void make(Int32 channelCount, uint32_t frames);
    };
    using Render = void (PlaybackGraph::*)(float* const* out, uint32_t frames);
    // A resampler that pulls its input from the render step before it, a slice at a time.
    struct Stage {
        PlaybackGraph* graph = nullptr;
        Render upstream = nullptr;
        soxr* handle = nullptr;
        Int32 channels = 0;
        Bus pulled;
        std::vector<float> interleavedIn;
        std::vector<float> interleavedOut;

        ~Stage();
        bool make(PlaybackGraph* owner, Render from, double inputRate, double outputRate, Int32 channelCount,
                  bool variable, std::string& failure);
        void release();
        explicit operator bool() const { return handle != nullptr; }
        // Fills `frames` frames of every channel; what the resampler cannot give yet is silence.
        void render(float* const* out, uint32_t frames);
        // The resampler's input function (soxr_input_fn_t).
        static size_t pull(void* self, const void** data, size_t requested);
    };

    // The steps, each filling `frames` frames of its channels.
    void renderSourceSlice(float* const* out, uint32_t frames); // input channels, input rate
    void renderInput(float* const* out, uint32_t frames);       // input channels, output rate
    void renderOutput(float* const* out, uint32_t frames);      // output channels with the volume
    void renderTimed(float* const* out, uint32_t frames);       // the same at the playback rate
    void fade(float* const* out, uint32_t frames);

    Formats m_formats;
    Source m_source = nullptr;
    void* m_context = nullptr;
    Stage m_inputStage;  // input rate to output rate; none when equal
    Stage m_varispeed;   // the playback rate; used only away from 1
    Stage m_deviceStage; // output rate to device rate; none when equal
    // Render thread.
    float m_appliedRate = 1.0f; // the rate the varispeed runs at
    float m_appliedGain = 1.0f; // the volume of the last frame rendered
    float m_rampFrom = 1.0f;
    float m_rampTo = 1.0f;
    uint32_t m_rampAt = kRampFrames;
    bool m_onVarispeed = false;
    enum class Fade { None, Out, In } m_fade = Fade::None;
    uint32_t m_fadeAt = 0;
    Bus m_input;     // input channels at the output rate
    Bus m_resampled; // output channels at the device rate
    std::atomic<float> m_gain{1.0f};
    std::atomic<float> m_rate{1.0f};
};

} // namespace vesk
