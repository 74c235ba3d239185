// Analyzer probes: what the older devices play and capture, last block by last block, for whoever
// wants to look at it. A probe is shared (shared pointer) by the document's probe chain and the
// devices' copies of it. setData runs on an audio thread and takes no lock and allocates nothing;
// getData may be called from any thread and never sees a block half written.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <atomic>
#include <memory>
#include <vector>

namespace v1_vesk {

class AnalyzerProbe {
public:
    // The largest block kept: the devices hand over periods of at most 512 frames.
    static constexpr Int64 kMaxChannels = 32;
    static constexpr Int64 kMaxFrames = 512;

    AnalyzerProbe();
    AnalyzerProbe(const AnalyzerProbe&) = delete;
    AnalyzerProbe& operator=(const AnalyzerProbe&) = delete;

    // Keeps a copy of the block (channels and frames beyond the largest block are left out). A
    // block handed over while another thread writes this probe is dropped, not waited for.
    void setData(const SampleChunk& block);
    void setData(const float* const* channels, Int64 channelCount, Int64 frames);
    // Replaces out by the last whole block; empty before the first.
    void getData(SampleChunk& out) const;

private:
    // The block is published like a sequence lock: odd while a writer copies in, so a reader
    // that saw it change copies again. Atomic elements keep the concurrent copy well defined.
    std::unique_ptr<std::atomic<float>[]> m_samples;
    std::atomic<Int64> m_channels{0};
    std::atomic<Int64> m_frames{0};
    std::atomic<uint64_t> m_sequence{0};
    std::atomic<bool> m_writing{false};
};

// The probes one device feeds. The device's audio thread feeds whichever list it finds; set()
// publishes a new list atomically and frees the old one once no feed uses it any more.
class AnalyzerProbeChain {
public:
    using Probes = std::vector<std::shared_ptr<AnalyzerProbe>>;

    AnalyzerProbeChain() = default;
    ~AnalyzerProbeChain();
    AnalyzerProbeChain(const AnalyzerProbeChain&) = delete;
    AnalyzerProbeChain& operator=(const AnalyzerProbeChain&) = delete;

    // One thread at a time, never the audio thread; waits for a feed that still reads the old list.
    void set(const Probes& probes);
    // The audio thread: every probe receives the block.
    void feed(const float* const* channels, Int64 channelCount, Int64 frames);

private:
    std::atomic<const Probes*> m_current{nullptr};
    std::atomic<const Probes*> m_inUse{nullptr};
};

} // namespace v1_vesk
