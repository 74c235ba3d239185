/*
 * Puts the older effects, meters and probes around the engine's playback device, which does the
 * actual playing. Control calls are forwarded to that device, and older effects are wrapped so
 * that they fit its chain. In return the device calls rendered() through the tap this object
 * registers, and there the meters and probes get their samples. The tap is attached only after a
 * successful initialisation, so before the first one the levels read 0.
 */
#include "vesk_v1/v1_PlaybackDevice.h"

#include "vesk/dsp/AudioEffect.h"
#include "vesk_v1/v1_Utils.h"

namespace v1_vesk {

namespace {

// An older effect in the engine device's chain.
class OlderEffect final : public vesk::effects::BuiltInEffect {
public:
    // Shares ownership, so the older effect lives at least as long as its adapter in the engine's
    // chain.
    explicit OlderEffect(std::shared_ptr<v1_vesk::AudioEffect> effect) : m_effect(std::move(effect)) {}
    bool process(SampleChunk& chunk) override { return m_effect->process(chunk); }
    std::string descriptiveName() override { return m_effect->descriptiveName(); }
    Int64 maxSampleChunkSize() override { return m_effect->maxSampleChunkSize(); }

private:
    std::shared_ptr<v1_vesk::AudioEffect> m_effect;
};

} // namespace

PlaybackDevice::PlaybackDevice() : m_device(kRingWrites) {}

PlaybackDevice::~PlaybackDevice() {
    // Stops the stream before the tap goes: no render reaches it afterwards.
    m_device.stop();
    m_device.setRenderTap(nullptr);
}

bool PlaybackDevice::initWithPlaybackDeviceDescription(const PlaybackDeviceDescription& description) {
    // Detached first and attached again only at the end: a failed attempt leaves no tap, and the
    // meters are cleared while none is registered.
    m_device.setRenderTap(nullptr);
    if (!m_device.initWithPlaybackDeviceDescription(description)) {
        const auto error = m_device.lastError();
        VESK_WARN("couldn't create output unit! (%s)", error.description.c_str());
        utils::os::deviceErrorBox("PlaybackDevice", error);
        return false;
    }
    const AudioFormat& input = description.inputFormat;
    // Read back from the device rather than from the description, because initialisation may have
    // lowered the output rate.
    const AudioFormat& output = m_device.deviceDescription().outputFormat;
    utils::log::log("[i] Input Format: %.0f/%d/%d\n", static_cast<double>(input.sampleRate),
                    input.bytePerSample * 8, input.channelCount);
    utils::log::log("[i] Output Format: %.0f/%d/%d\n", static_cast<double>(output.sampleRate),
                    output.bytePerSample * 8, output.channelCount);
    m_meters.reset();
    m_device.setRenderTap(this);
    return true;
}

bool PlaybackDevice::start() {
    return m_device.start();
}

float PlaybackDevice::levelForChannel(Int32 channel) const {
    return m_meters.level(channel);
}

float PlaybackDevice::peakForChannel(Int32 channel) const {
    return m_meters.peak(channel);
}

void PlaybackDevice::setMixerOutputGain(float gain) {
    (void)m_device.setMixerOutputGain(gain);
}

float PlaybackDevice::mixerOutputGain() const {
    return m_device.mixerOutputGain();
}

void PlaybackDevice::OnNeedsNewData(FramesCallback callback) {
    m_device.OnNeedsNewData(std::move(callback));
}

void PlaybackDevice::OnDidPlayFrames(FramesCallback callback) {
    m_device.OnDidPlayFrames(std::move(callback));
}

void PlaybackDevice::OnFillBeforeStart(FramesCallback callback) {
    m_device.OnFillBeforeStart(std::move(callback));
}

void PlaybackDevice::setEffectChain(const EffectChain& chain) {
    vesk::PlaybackDevice::EffectChain adapted;
    adapted.reserve(chain.size());
    // Null entries are dropped, since the adapter calls through its pointer unchecked; a chain of
    // three with one null becomes two adapters in the same order.
    for (const auto& effect : chain)
        if (effect) adapted.push_back(std::make_shared<OlderEffect>(effect));
    m_device.setEffectChain(adapted);
}

void PlaybackDevice::setProbeChain(const ProbeChain& chain) {
    m_probes.set(chain);
}

// Render thread. An empty ring counts as a whole block of silence.
void PlaybackDevice::rendered(const float* const* channels, Int32 channelCount, Int64 played,
                              uint32_t frames) {
    // With 300 of 512 frames played, only those 300 are measured, so the rest does not dilute the
    // level; with none played, all 512 count.
    const Int64 measured = played > 0 ? played : frames;
    for (Int32 c = 0; c < channelCount; ++c)
        m_meters.measure(c, channels[c], measured);
    // The probes get the whole block, including what lies past the played frames.
    m_probes.feed(channels, channelCount, frames);
}

} // namespace v1_vesk
