#include "vesk/dsp/AUEffect.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/PluginWorld.h"
#include "vesk/foundation/Log.h"

#include <lv2/state/state.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace vesk::effects {

namespace {
// What the platform answered for a preset it did not have.
constexpr int kInvalidPresetStatus = -50;
// Long enough for a worker to read a long impulse response on a busy machine.
constexpr auto kSettleTime = std::chrono::seconds(10);
} // namespace

AUEffect::AUEffect() = default;

AUEffect::~AUEffect() {
    waitForParameters(); // the queue's blocks use this effect
}

bool AUEffect::init(const AudioComponentDescription& description, const AudioFormat& format) {
    waitForParameters();
    if (m_unit)
        for (const auto& observer : aliveObservers())
            observer->unitWillBeReplaced();
    std::lock_guard lock(m_lock);
    m_ready = false;
    m_unit.reset();
    m_presentPreset.reset();
    m_format = format;
    m_component = description;

    const auto world = plugins::currentWorld();
    const auto found = world->effect(description.uri);
    if (!found) {
        VESK_WARN("Couldn't find component matching description");
        m_lastErrorMessage = "Couldn't find an AudioUnit for the given component description.";
        return false;
    }
    m_name = utils::audio::audioUnitName(description);
    m_manufacturer = utils::audio::audioUnitManufactuerer(description);
    // Some plug-ins cannot even be freed safely once made, so a layout they cannot take is
    // refused before there is an instance.
    if (!acceptsChannels(found->audioInputs, found->audioOutputs, format.channelCount)) {
        VESK_WARN("SetRateAndChannels() failed");
        return false;
    }
    m_unit = plugins::PluginInstance::create(world, description.uri, format.sampleRate);
    if (!m_unit) {
        VESK_WARN("AudioComponentInstanceNew() failed");
        m_lastErrorMessage = "Couldn't create instance of the audio unit.";
        return false;
    }
    if (!SetRateAndChannels(*m_unit, format.channelCount, format.sampleRate)) {
        VESK_WARN("SetRateAndChannels() failed");
        return false;
    }
    if (!m_unit->connectPorts()) {
        VESK_WARN("Couldn't set kAudioUnitProperty_SetRenderCallback");
        m_lastErrorMessage = "Couldn't set a render callback for the audio unit.";
        return false;
    }
    m_unit->activate();
    m_ready = true;
    return true;
}

bool AUEffect::SetRateAndChannels(plugins::PluginInstance& unit, int channelCount, double sampleRate) {
    // An instance runs at the rate it was made with.
    if (!(sampleRate > 0) || unit.sampleRate() != sampleRate) {
        VESK_WARN("couldn't set kAudioUnitProperty_SampleRate");
        m_lastErrorMessage = "This effect doesn't support the current sampling rate.";
        return false;
    }
    return acceptsChannels(unit.mainAudioInputs(), unit.mainAudioOutputs(), channelCount);
}

bool AUEffect::runsAt(const AudioFormat& format) const {
    return m_ready && m_format.sampleRate == format.sampleRate &&
           m_format.channelCount == format.channelCount;
}

bool AUEffect::remakeAtFormat(const AudioFormat& format) {
    waitForParameters();
    std::vector<std::pair<uint32_t, float>> values;
    std::vector<std::pair<std::string, plugins::ParameterValue>> parameters;
    std::optional<plugins::StateProperties> state;
    if (m_ready) {
        for (const uint32_t port : m_unit->controlInputs())
            values.emplace_back(port, m_unit->portValue(port));
        for (const auto& parameter : m_unit->parameters())
            if (const auto value = m_unit->parameterValue(parameter.uri); value && parameter.writable)
                parameters.emplace_back(parameter.uri, *value);
        std::lock_guard lock(m_lock);
        if (m_unit->keepsState()) state = m_unit->saveState();
    }
    const std::string name = m_name;
    const auto preset = m_presentPreset;
    const bool remade = init(m_component, format);
    m_name = name;
    if (!remade) return false;
    m_presentPreset = preset;
    for (const auto& [port, value] : values)
        (void)m_unit->setPortValue(port, value);
    if (state) {
        {
            std::lock_guard lock(m_lock);
            (void)m_unit->restoreState(*state);
        }
        settle();
    }
    // What the restored state did not bring back is sent again.
    for (const auto& [uri, value] : parameters)
        if (m_unit->parameterValue(uri) != value) (void)setParameter(uri, value);
    notifyObservers(kAnyParameter);
    return true;
}

bool AUEffect::acceptsChannels(int inputs, int outputs, int channelCount) {
    if (inputs != channelCount) {
        VESK_WARN("couldn't set kAudioUnitProperty_StreamFormat on kAudioUnitScope_Input");
        m_lastErrorMessage = "This effect doesn't support the current audio format [input bus].";
        return false;
    }
    if (outputs != channelCount) {
        VESK_WARN("couldn't set kAudioUnitProperty_StreamFormat on kAudioUnitScope_Output");
        m_lastErrorMessage = "This effect doesn't support the current audio format [output bus].";
        return false;
    }
    if (static_cast<size_t>(channelCount) > kMaxChannels) {
        VESK_WARN("couldn't set kAudioUnitProperty_StreamFormat on kAudioUnitScope_Global");
        m_lastErrorMessage = "This effect doesn't support the current audio format [global bus].";
        return false;
    }
    return true;
}

bool AUEffect::process(SampleChunk& chunk) {
    std::lock_guard lock(m_lock);
    if (!m_ready) return false;
    const size_t frames = chunk.empty() ? 0 : chunk.front().size();
    if (frames == 0) return true;

    const auto channels = static_cast<size_t>(m_format.channelCount);
    if (chunk.size() < channels) return false;
    for (size_t channel = 0; channel < channels; ++channel)
        if (chunk[channel].size() < frames) return false;
    if (static_cast<Int64>(frames) > kMaxChunkSize) {
        VESK_WARN("sample chunk too large: %zu. We can handle at most: %lld", frames,
                  static_cast<long long>(kMaxChunkSize));
        return false;
    }
    if (!m_unit->enabledPort() && AudioEffect::isBypassed()) return true;

    for (size_t channel = 0; channel < channels; ++channel)
        m_inputPointers[channel] = chunk[channel].data();
    m_unit->run(m_inputPointers.data(), static_cast<uint32_t>(frames));
    return true;
}

void AUEffect::reset() {
    std::lock_guard lock(m_lock);
    if (!m_ready) return;
    m_unit->deactivate();
    m_unit->activate();
}

bool AUEffect::isBypassed() const {
    if (m_ready && m_unit->enabledPort()) return m_unit->portValue(*m_unit->enabledPort()) <= 0.0f;
    return AudioEffect::isBypassed();
}

void AUEffect::setIsBypassed(bool bypassed) {
    AudioEffect::setIsBypassed(bypassed);
    if (m_ready && m_unit->enabledPort())
        (void)m_unit->setPortValue(*m_unit->enabledPort(), bypassed ? 0.0f : 1.0f);
}

std::vector<AUEffectPreset> AUEffect::factoryPresets() const {
    std::vector<AUEffectPreset> presets;
    for (const auto& preset : plugins::currentWorld()->presets(m_component.uri))
        presets.push_back({static_cast<Int32>(presets.size()), preset.label});
    return presets;
}

bool AUEffect::setPreset(const AUEffectPreset& preset) {
    const auto presets = plugins::currentWorld()->presets(m_component.uri);
    const bool known = preset.number >= 0 && static_cast<size_t>(preset.number) < presets.size();
    bool restored = false;
    if (m_ready && known) {
        // Port values reach the render thread on their own; only a plug-in's own state cannot
        // change under a render.
        std::lock_guard restoring(m_restoreLock);
        std::unique_lock lock(m_lock, std::defer_lock);
        if (m_unit->keepsState()) lock.lock();
        restored = m_unit->restorePreset(presets[static_cast<size_t>(preset.number)].uri);
    }
    if (!restored) {
        VESK_WARN("AudioUnitSetProperty(kAudioUnitProperty_PresentPreset) failed: %i", kInvalidPresetStatus);
        return false;
    }
    m_presentPreset = AUEffectPreset{preset.number, presets[static_cast<size_t>(preset.number)].label};
    notifyObservers(kAnyParameter);
    reset();
    return true;
}

bool AUEffect::getPreset(AUEffectPreset& preset) const {
    if (!m_presentPreset) {
        VESK_WARN("AudioUnitGetProperty(kAudioUnitProperty_PresentPreset) failed: %i", kInvalidPresetStatus);
        return false;
    }
    preset = *m_presentPreset;
    return true;
}

std::vector<plugins::PortInfo> AUEffect::controls() const {
    std::vector<plugins::PortInfo> controls;
    if (m_ready)
        std::copy_if(m_unit->ports().begin(), m_unit->ports().end(), std::back_inserter(controls),
                     [](const plugins::PortInfo& port) { return port.type == plugins::PortType::Control; });
    return controls;
}

float AUEffect::controlValue(Int32 port) const {
    return m_ready && port >= 0 ? m_unit->portValue(static_cast<uint32_t>(port)) : 0.0f;
}

bool AUEffect::setControlValue(Int32 port, float value) {
    if (!m_ready || port < 0 || !m_unit->setPortValue(static_cast<uint32_t>(port), value)) return false;
    notifyObservers(port);
    return true;
}

std::vector<plugins::ParameterInfo> AUEffect::parameters() const {
    return m_ready ? m_unit->parameters() : std::vector<plugins::ParameterInfo>();
}

std::optional<plugins::ParameterValue> AUEffect::parameterValue(const std::string& uri) const {
    return m_ready ? m_unit->parameterValue(uri) : std::nullopt;
}

bool AUEffect::setParameter(const std::string& uri, const plugins::ParameterValue& value) {
    if (!m_ready) return false;
    const bool sent = m_unit->setParameter(uri, value);
    if (sent) settle();
    bool taken = sent;
    // Such a plug-in would take it from a saved session; some take files only that way.
    if (m_unit->keepsState() && !(sent && m_unit->reportedParameter(uri)))
        taken = restoreParameter(uri, value) || sent;
    if (!taken) return false;
    notifyObservers(kAnyParameter);
    return true;
}

void AUEffect::setParameterLater(const std::string& uri, plugins::ParameterValue value,
                                 std::function<void(bool taken)> done) {
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(m_parameterQueueLock);
        if (!m_parameterQueue) m_parameterQueue = dispatch::makeSerialQueue("AUEffect parameters");
        queue = m_parameterQueue;
    }
    m_parametersTaking.fetch_add(1, std::memory_order_acq_rel);
    queue->async([this, uri, value = std::move(value), done = std::move(done)] {
        const bool taken = setParameter(uri, value);
        m_parametersTaking.fetch_sub(1, std::memory_order_acq_rel);
        if (done) done(taken);
    });
}

void AUEffect::waitForParameters() {
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(m_parameterQueueLock);
        queue = m_parameterQueue;
    }
    if (queue) queue->sync([] {});
}

bool AUEffect::restoreParameter(const std::string& uri, const plugins::ParameterValue& value) {
    const auto known = std::ranges::find(m_unit->parameters(), uri, &plugins::ParameterInfo::uri);
    if (known == m_unit->parameters().end() || !known->writable) return false;
    plugins::StateProperty property{uri, known->rangeUri, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, {}};
    if (const auto* path = std::get_if<std::string>(&value); path && known->isPath) {
        property.value.assign(path->begin(), path->end());
        property.value.push_back(0);
    } else {
        return false; // numbers travel as messages only
    }
    std::unique_lock restoring(m_restoreLock);
    std::optional<plugins::StateProperties> state;
    {
        std::lock_guard lock(m_lock);
        state = m_unit->saveState();
    }
    if (!state) return false;
    std::erase_if(*state, [&](const plugins::StateProperty& kept) { return kept.key == uri; });
    state->push_back(std::move(property));
    bool restored = false;
    if (m_unit->restoresAlongsideRun()) {
        // Such a plug-in loads while renders go on.
        restored = m_unit->restoreState(*state);
    } else {
        std::lock_guard lock(m_lock);
        restored = m_unit->restoreState(*state);
    }
    restoring.unlock(); // a preset chosen meanwhile need not wait for the worker
    if (restored) settle();
    return restored;
}

void AUEffect::settle() {
    const auto channels = static_cast<size_t>(m_format.channelCount);
    std::vector<std::vector<float>> silence(channels, std::vector<float>(kMaxChunkSize));
    std::array<float*, kMaxChannels> pointers{};
    const auto deadline = std::chrono::steady_clock::now() + kSettleTime;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(m_lock);
            for (size_t channel = 0; channel < channels; ++channel) {
                std::ranges::fill(silence[channel], 0.0f);
                pointers[channel] = silence[channel].data();
            }
            m_unit->run(pointers.data(), static_cast<uint32_t>(kMaxChunkSize));
            if (m_unit->settled()) return;
        }
        // The worker has a job in hand; its reply is delivered by a later block.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    VESK_WARN("the plug-in's worker did not finish within %lld s",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kSettleTime).count()));
}

std::optional<std::string> AUEffect::missingFile() const {
    for (const auto& parameter : parameters()) {
        if (!parameter.isPath || !parameter.writable) continue;
        const auto value = m_unit->parameterValue(parameter.uri);
        const auto* path = value ? std::get_if<std::string>(&*value) : nullptr;
        if (!path || path->empty()) return parameter.label;
    }
    return std::nullopt;
}

plugins::PluginInstance* AUEffect::unit() const {
    return m_ready ? m_unit.get() : nullptr;
}

void AUEffect::addParameterObserver(std::weak_ptr<AUParameterObserver> observer) {
    std::lock_guard lock(m_observersLock);
    m_observers.push_back(std::move(observer));
}

std::vector<std::shared_ptr<AUParameterObserver>> AUEffect::aliveObservers() {
    std::vector<std::shared_ptr<AUParameterObserver>> alive;
    std::lock_guard lock(m_observersLock);
    std::erase_if(m_observers, [](const auto& observer) { return observer.expired(); });
    for (const auto& observer : m_observers)
        if (auto strong = observer.lock()) alive.push_back(std::move(strong));
    return alive;
}

void AUEffect::notifyObservers(Int32 control) {
    for (const auto& observer : aliveObservers())
        observer->parameterDidChange(control);
}

} // namespace vesk::effects
