#include "vesk_v1/v1_AnalyzerProbe.h"

#include <algorithm>
#include <thread>

namespace v1_vesk {

AnalyzerProbe::AnalyzerProbe() : m_samples(new std::atomic<float>[kMaxChannels * kMaxFrames]) {}

void AnalyzerProbe::setData(const SampleChunk& block) {
    std::vector<const float*> channels;
    Int64 frames = block.empty() ? 0 : static_cast<Int64>(block.front().size());
    for (const auto& channel : block) {
        channels.push_back(channel.data());
        frames = std::min(frames, static_cast<Int64>(channel.size()));
    }
    setData(channels.data(), static_cast<Int64>(channels.size()), frames);
}

void AnalyzerProbe::setData(const float* const* channels, Int64 channelCount, Int64 frames) {
    // A probe in both devices' chains has two writers; the later block simply waits for the next.
    if (m_writing.exchange(true, std::memory_order_acquire)) return;
    channelCount = std::clamp<Int64>(channelCount, 0, kMaxChannels);
    frames = std::clamp<Int64>(frames, 0, kMaxFrames);
    const uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    // Release stores: a reader that sees any of them also sees the odd sequence stored before.
    for (Int64 c = 0; c < channelCount; ++c)
        for (Int64 i = 0; i < frames; ++i)
            m_samples[c * kMaxFrames + i].store(channels[c][i], std::memory_order_release);
    m_channels.store(channelCount, std::memory_order_release);
    m_frames.store(frames, std::memory_order_release);
    m_sequence.store(sequence + 2, std::memory_order_release);
    m_writing.store(false, std::memory_order_release);
}

void AnalyzerProbe::getData(SampleChunk& out) const {
    for (;;) {
        const uint64_t before = m_sequence.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        const Int64 channels = m_channels.load(std::memory_order_acquire);
        const Int64 frames = m_frames.load(std::memory_order_acquire);
        out.resize(static_cast<size_t>(channels));
        for (Int64 c = 0; c < channels; ++c) {
            auto& channel = out[static_cast<size_t>(c)];
            channel.resize(static_cast<size_t>(frames));
            for (Int64 i = 0; i < frames; ++i)
                channel[static_cast<size_t>(i)] =
                    m_samples[c * kMaxFrames + i].load(std::memory_order_acquire);
        }
        // The loads above acquire, so this second look at the sequence cannot move before them.
        if (m_sequence.load(std::memory_order_relaxed) == before) return;
    }
}

AnalyzerProbeChain::~AnalyzerProbeChain() {
    delete m_current.exchange(nullptr);
}

void AnalyzerProbeChain::set(const Probes& probes) {
    const Probes* old = m_current.exchange(new Probes(probes));
    // Sequentially consistent with feed(): either the feed sees the new list before it uses the
    // old one, or this sees the feed's claim on the old one and waits for it to end.
    while (old && m_inUse.load() == old)
        std::this_thread::yield();
    delete old;
}

void AnalyzerProbeChain::feed(const float* const* channels, Int64 channelCount, Int64 frames) {
    const Probes* probes = m_current.load();
    for (;;) {
        m_inUse.store(probes);
        const Probes* again = m_current.load();
        if (again == probes) break;
        probes = again;
    }
    if (probes)
        for (const auto& probe : *probes)
            if (probe) probe->setData(channels, channelCount, frames);
    m_inUse.store(nullptr, std::memory_order_release);
}

} // namespace v1_vesk
