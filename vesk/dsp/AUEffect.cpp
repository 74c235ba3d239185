#include "vesk/dsp/AUEffect.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/plugins/ChosenPlugin.h"
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/PluginUI.h"
#include "platform/plugins/PluginWorld.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <lv2/state/state.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

namespace vesk::effects {

namespace {
// What the platform answered for a preset it did not have.
constexpr int kInvalidPresetStatus = -50;
// Blocks a standby runs with nothing in hand before it counts as settled: some plug-ins only ask
// their worker for a load in a block after the one that took the file.
constexpr int kQuietBlocks = 8;

// A file the plug-in writes (where it saves what it measured, say) rather than one it reads. LV2
// data do not say which; the plug-ins' labels do.
bool writtenByPlugin(const plugins::ParameterInfo& parameter) {
    const std::string label = utils::str::lowercase(parameter.label);
    for (const char* word : {"save", "output", "export", "record"})
        if (label.find(word) != std::string::npos) return true;
    return false;
}

// Whether the plug-in says it could not load its file. Some tell how a load went only on an output
// control named "Load status": 0 once a file is in use, its default while it holds none.
bool loadFailed(const plugins::PluginInstance& unit) {
    return std::ranges::any_of(unit.ports(), [&](const plugins::PortInfo& port) {
        if (port.type != plugins::PortType::Control || port.isInput ||
            utils::str::lowercase(port.name).find("load status") == std::string::npos)
            return false;
        const float status = unit.portValue(port.index);
        return status != 0.0f && status != port.defaultValue;
    });
}

// Whether the plug-in's own state keeps the file under one of the keys.
bool stateHolds(const plugins::StateProperties& state, const std::vector<std::string>& keys,
                const std::string* path = nullptr) {
    return std::ranges::any_of(state, [&](const plugins::StateProperty& property) {
        if (std::ranges::find(keys, property.key) == keys.end()) return false;
        if (!path) return true;
        const std::string held(
            reinterpret_cast<const char*>(property.value.data()),
            strnlen(reinterpret_cast<const char*>(property.value.data()), property.value.size()));
        return held == *path;
    });
}

bool sameLayout(const AudioFormat& a, const AudioFormat& b) {
    return a.sampleRate == b.sampleRate && a.channelCount == b.channelCount;
}

size_t channelsOf(const AudioFormat& format) {
    return static_cast<size_t>(std::max(0, format.channelCount));
}

std::string refusalOf(const plugins::ChosenPlugin& chosen) {
    using Refusal = plugins::ChosenPlugin::Refusal;
    const std::string bundle = "The plug-in bundle " + utils::str::quotedName(Path(chosen.bundle));
    switch (chosen.refusal) {
    case Refusal::Unreadable:
        return bundle + " could not be read: reading it ended or hung Morva\u2019s plug-in scanner. Its "
                        "plug-ins can be used once it is installed again or updated.";
    case Refusal::NotRead:
        return bundle + " could not be read: Morva\u2019s plug-in scanner could not be started. Try "
                        "again, or install Morva again.";
    case Refusal::None:
    case Refusal::NotListed:
        break;
    }
    return "Couldn't find an AudioUnit for the given component description.";
}
} // namespace

AUEffect::AUEffect() = default;

// The queue's jobs hold the effect, so none is left to wait for; the running instance is freed on a
// worker by its own deleter.
AUEffect::~AUEffect() = default;

bool AUEffect::init(const AudioComponentDescription& description, const AudioFormat& format) {
    waitForParameters();
    return initNow(description, format);
}

void AUEffect::initLater(const AudioComponentDescription& description, const AudioFormat& format,
                         std::function<void(bool made)> done, std::function<void()> looking,
                         std::stop_token stop) {
    laterRemake([this, description, format, looking = std::move(looking),
                 stop] { return initNow(description, format, looking, stop); },
                std::move(done));
}

bool AUEffect::initNow(const AudioComponentDescription& description, const AudioFormat& format,
                       const std::function<void()>& looking, std::stop_token stop) {
    std::lock_guard changing(m_changeLock);
    {
        std::lock_guard lock(m_unitLock);
        m_wanted = format;
    }
    install({}, format);
    m_needsPreset.store(false, std::memory_order_relaxed);
    m_presentPreset.reset();
    m_component = description;

    // Loads the plug-in's own bundle, after the scanner has read it where it must.
    const plugins::ChosenPlugin chosen = plugins::loadChosenPlugin(description.uri, stop, looking);
    const auto found = chosen.world ? chosen.world->effect(description.uri) : std::nullopt;
    if (!found) {
        VESK_WARN("Couldn't find component matching description");
        fail(refusalOf(chosen));
        return false;
    }
    {
        std::lock_guard lock(m_unitLock);
        m_world = chosen.world;
    }
    m_name = utils::audio::audioUnitName(description);
    m_manufacturer = utils::audio::audioUnitManufactuerer(description);
    // Some plug-ins cannot even be freed safely once made, so a layout they cannot take is
    // refused before there is an instance.
    if (!acceptsChannels(found->audioInputs, found->audioOutputs, format.channelCount)) {
        VESK_WARN("SetRateAndChannels() failed");
        return false;
    }
    auto unit = makeInstance(format);
    if (!unit) return false;
    m_needsPreset.store(presetsGiveFiles(*unit), std::memory_order_relaxed);
    install({std::move(unit), {}, format}, format);
    return true;
}

bool AUEffect::presetsGiveFiles(plugins::PluginInstance& unit) const {
    // A plug-in with no file parameter whose presets name files gets its file from a preset.
    if (!unit.keepsState() ||
        std::ranges::any_of(unit.parameters(), [](const plugins::ParameterInfo& parameter) {
            return parameter.isPath && parameter.writable;
        }))
        return false;
    return std::ranges::any_of(world()->presets(m_component.uri),
                               [&](const auto& preset) { return unit.presetNamesFile(preset.uri); });
}

std::shared_ptr<plugins::PluginInstance> AUEffect::makeInstance(const AudioFormat& format) {
    auto made = plugins::PluginInstance::create(world(), m_component.uri, format.sampleRate);
    if (!made) {
        VESK_WARN("AudioComponentInstanceNew() failed");
        fail("Couldn't create instance of the audio unit.");
        return nullptr;
    }
    // Freeing runs the plug-in's clean-up and waits for its worker and for instances being made:
    // whoever lets go last, the main thread among them, never waits for that.
    std::shared_ptr<plugins::PluginInstance> unit(made.release(), [](plugins::PluginInstance* released) {
        dispatch::globalQueue(dispatch::Priority::Background)->async([released] { delete released; });
    });
    if (!SetRateAndChannels(*unit, format.channelCount, format.sampleRate)) {
        VESK_WARN("SetRateAndChannels() failed");
        return nullptr;
    }
    if (!unit->connectPorts()) {
        VESK_WARN("Couldn't set kAudioUnitProperty_SetRenderCallback");
        fail("Couldn't set a render callback for the audio unit.");
        return nullptr;
    }
    unit->activate();
    return unit;
}

bool AUEffect::SetRateAndChannels(plugins::PluginInstance& unit, int channelCount, double sampleRate) {
    // An instance runs at the rate it was made with.
    if (!(sampleRate > 0) || unit.sampleRate() != sampleRate) {
        VESK_WARN("couldn't set kAudioUnitProperty_SampleRate");
        fail("This effect doesn't support the current sampling rate.");
        return false;
    }
    return acceptsChannels(unit.mainAudioInputs(), unit.mainAudioOutputs(), channelCount);
}

bool AUEffect::runsAt(const AudioFormat& format) const {
    std::lock_guard lock(m_unitLock);
    return m_unit && sameLayout(m_wanted, format);
}

AudioFormat AUEffect::wantedFormat() const {
    std::lock_guard lock(m_unitLock);
    return m_wanted;
}

std::optional<AUEffect::Standby> AUEffect::standbyFor(plugins::PluginInstance& running,
                                                      const AudioFormat& format, bool withState,
                                                      const std::string& replaced) {
    auto unit = makeInstance(format);
    if (!unit) return std::nullopt;
    Standby standby{unit, {}, format};
    for (const uint32_t port : running.controlInputs()) {
        const float value = running.portValue(port);
        (void)unit->setPortValue(port, value);
        standby.controls.emplace_back(port, value);
    }
    // The plug-in's state may be saved while it renders; only a restore may not overlap a render,
    // and this one goes into an instance nothing renders.
    std::optional<plugins::StateProperties> state;
    if (withState && running.keepsState()) state = running.saveState();
    if (state) (void)unit->restoreState(*state);
    for (const auto& parameter : running.parameters()) {
        if (!parameter.writable || parameter.uri == replaced) continue;
        const auto value = running.parameterValue(parameter.uri);
        if (!value) continue;
        if (state && stateHolds(*state, running.stateKeys(parameter.uri)))
            unit->rememberParameter(parameter.uri, *value);
        else
            (void)unit->setParameter(parameter.uri, *value);
    }
    return standby;
}

void AUEffect::install(Standby standby, const AudioFormat& format) {
    std::shared_ptr<plugins::PluginInstance> replaced;
    {
        std::lock_guard owner(m_unitLock);
        // Controls are set under m_unitLock: none set meanwhile is lost.
        if (m_unit && standby.unit)
            for (const auto& [port, given] : standby.controls)
                if (const float now = m_unit->portValue(port); now != given)
                    (void)standby.unit->setPortValue(port, now);
        replaced = std::exchange(m_unit, standby.unit);
        m_format = format;
        // The render thread gives up the old instance at the end of its block at the latest.
        std::lock_guard render(m_renderLock);
        m_rendered = m_unit.get();
        m_renderedChannels = static_cast<size_t>(std::max(0, format.channelCount));
    }
    // The old instance goes here, off the render thread, or with the last interface holding it.
}

std::shared_ptr<plugins::PluginInstance> AUEffect::running() const {
    std::lock_guard lock(m_unitLock);
    return m_unit;
}

std::shared_ptr<plugins::World> AUEffect::world() const {
    std::lock_guard lock(m_unitLock);
    return m_world;
}

bool AUEffect::remakeAtFormat(const AudioFormat& format, std::function<void(bool made)> done) {
    {
        std::lock_guard lock(m_unitLock);
        m_wanted = format;
    }
    // Some plug-ins cannot even be freed safely once made at channels they refuse: their
    // description refuses them here, at once.
    const auto world = this->world();
    const auto found = world ? world->effect(m_component.uri) : std::nullopt;
    if (!found || !acceptsChannels(found->audioInputs, found->audioOutputs, format.channelCount)) {
        if (!found) fail("Couldn't find an AudioUnit for the given component description.");
        install({}, format);
        // Nor does what a job in hand installs meanwhile play on.
        laterRemake([this, format] {
            std::lock_guard changing(m_changeLock);
            if (sameLayout(wantedFormat(), format)) install({}, format);
            return false;
        });
        return false;
    }
    laterRemake([this, format] { return remake(format); }, std::move(done));
    return true;
}

bool AUEffect::remake(const AudioFormat& format) {
    std::unique_lock changing(m_changeLock);
    {
        std::lock_guard lock(m_unitLock);
        // Asked again since, or made at the format meanwhile by a standby taking a value.
        if (!sameLayout(m_wanted, format) || (m_unit && sameLayout(m_format, format))) return true;
    }
    if (const auto old = running()) {
        if (!replaceRunning(*old, format)) {
            install({}, format);
            return false;
        }
    } else {
        auto unit = makeInstance(format);
        if (!unit) return false;
        m_needsPreset.store(presetsGiveFiles(*unit), std::memory_order_relaxed);
        install({std::move(unit), {}, format}, format);
    }
    changing.unlock();
    notifyObservers(kAnyParameter);
    return true;
}

bool AUEffect::replaceRunning(plugins::PluginInstance& old, const AudioFormat& format) {
    auto standby = standbyFor(old, format, true);
    if (!standby) return false;
    const size_t channels = channelsOf(format);
    settle(*standby->unit, channels);
    // What the restored state did not bring back is sent again.
    for (const auto& parameter : old.parameters())
        if (const auto value = old.parameterValue(parameter.uri);
            value && parameter.writable && standby->unit->parameterValue(parameter.uri) != value &&
            standby->unit->setParameter(parameter.uri, *value))
            settle(*standby->unit, channels);
    install(std::move(*standby), format);
    return true;
}

void AUEffect::laterRemake(std::function<bool()> change, std::function<void(bool)> done) {
    m_remakesPending.fetch_add(1, std::memory_order_acq_rel);
    later(
        [this, change = std::move(change)] {
            const bool changed = change();
            m_remakesPending.fetch_sub(1, std::memory_order_acq_rel);
            return changed;
        },
        std::move(done), false);
}

namespace {

std::string layoutWords(int channels) {
    switch (channels) {
    case 0:
        return "no";
    case 1:
        return "mono";
    case 2:
        return "stereo";
    default:
        return std::to_string(channels) + "-channel";
    }
}

// What the plug-in takes and what the document is, and the conversion that would let it work.
std::string layoutRefusal(int inputs, int outputs, int channelCount) {
    if (inputs != outputs)
        return "This effect takes " + layoutWords(inputs) + " sound in and gives " + layoutWords(outputs) +
               " sound out, and the document is " + layoutWords(channelCount) + ".";
    std::string refusal = "This effect takes " + layoutWords(inputs) + " sound, and the document is " +
                          layoutWords(channelCount) + ".";
    if (inputs == 1 || inputs == 2)
        refusal += " To use it, convert the document to " + layoutWords(inputs) + " first.";
    return refusal;
}

} // namespace

bool AUEffect::acceptsChannels(int inputs, int outputs, int channelCount) {
    if (inputs != channelCount) {
        VESK_WARN("couldn't set kAudioUnitProperty_StreamFormat on kAudioUnitScope_Input");
        fail(layoutRefusal(inputs, outputs, channelCount));
        return false;
    }
    if (outputs != channelCount) {
        VESK_WARN("couldn't set kAudioUnitProperty_StreamFormat on kAudioUnitScope_Output");
        fail(layoutRefusal(inputs, outputs, channelCount));
        return false;
    }
    if (static_cast<size_t>(channelCount) > kMaxChannels) {
        VESK_WARN("couldn't set kAudioUnitProperty_StreamFormat on kAudioUnitScope_Global");
        fail("This effect doesn't support the current audio format [global bus].");
        return false;
    }
    return true;
}

bool AUEffect::process(SampleChunk& chunk) {
    // A reset or remake asked before this chunk applies to it.
    if (m_remakesPending.load(std::memory_order_acquire) > 0) waitForParameters();
    std::lock_guard lock(m_renderLock);
    return render(chunk);
}

bool AUEffect::processWithoutWaiting(SampleChunk& chunk) {
    std::unique_lock lock(m_renderLock, std::try_to_lock);
    return lock.owns_lock() ? render(chunk) : true; // dry: the chunk stays as it came
}

bool AUEffect::render(SampleChunk& chunk) {
    if (!m_rendered) return false;
    const size_t frames = chunk.empty() ? 0 : chunk.front().size();
    if (frames == 0) return true;

    const size_t channels = m_renderedChannels;
    if (chunk.size() < channels) return false;
    for (size_t channel = 0; channel < channels; ++channel)
        if (chunk[channel].size() < frames) return false;
    if (static_cast<Int64>(frames) > kMaxChunkSize) {
        VESK_WARN("sample chunk too large: %zu. We can handle at most: %lld", frames,
                  static_cast<long long>(kMaxChunkSize));
        return false;
    }
    if (!m_rendered->enabledPort() && AudioEffect::isBypassed()) return true;

    for (size_t channel = 0; channel < channels; ++channel)
        m_inputPointers[channel] = chunk[channel].data();
    m_rendered->run(m_inputPointers.data(), static_cast<uint32_t>(frames));
    return true;
}

void AUEffect::reset() {
    laterRemake([this] { return restart(); });
}

bool AUEffect::restart() {
    std::unique_lock changing(m_changeLock);
    const auto live = running();
    if (!live) return false;
    if (!live->hasWorker()) {
        // Nothing to build: the render thread plays dry for the moment of the restart.
        std::lock_guard render(m_renderLock);
        live->deactivate();
        live->activate();
        return true;
    }
    // A plug-in that builds on its worker what its controls ask for (a convolver routing its
    // response, say) would play its first blocks without it.
    if (!replaceRunning(*live, wantedFormat())) return false;
    changing.unlock();
    notifyObservers(kAnyParameter);
    return true;
}

Int64 AUEffect::latencyInFrames() {
    const auto unit = running();
    return unit ? static_cast<Int64>(unit->latency()) : 0;
}

bool AUEffect::isBypassed() const {
    const auto unit = running();
    if (unit && unit->enabledPort()) return unit->portValue(*unit->enabledPort()) <= 0.0f;
    return AudioEffect::isBypassed();
}

void AUEffect::setIsBypassed(bool bypassed) {
    AudioEffect::setIsBypassed(bypassed);
    std::lock_guard lock(m_unitLock);
    if (m_unit && m_unit->enabledPort())
        (void)m_unit->setPortValue(*m_unit->enabledPort(), bypassed ? 0.0f : 1.0f);
}

std::vector<AUEffectPreset> AUEffect::factoryPresets() const {
    std::vector<AUEffectPreset> presets;
    const auto world = this->world();
    for (const auto& preset : world ? world->presets(m_component.uri) : std::vector<plugins::PresetInfo>{})
        presets.push_back({static_cast<Int32>(presets.size()), preset.label});
    return presets;
}

bool AUEffect::setPreset(const AUEffectPreset& preset) {
    const auto world = this->world();
    const auto presets = world ? world->presets(m_component.uri) : std::vector<plugins::PresetInfo>{};
    const bool known = preset.number >= 0 && static_cast<size_t>(preset.number) < presets.size();
    const auto unit = running();
    if (!unit || !known || !unit->presetReadable(presets[static_cast<size_t>(preset.number)].uri)) {
        VESK_WARN("AudioUnitSetProperty(kAudioUnitProperty_PresentPreset) failed: %i", kInvalidPresetStatus);
        return false;
    }
    const std::string uri = presets[static_cast<size_t>(preset.number)].uri;
    m_presentPreset = AUEffectPreset{preset.number, presets[static_cast<size_t>(preset.number)].label};
    if (!unit->keepsState()) {
        // Port values reach the render thread on their own.
        (void)unit->restorePreset(uri);
        notifyObservers(kAnyParameter);
        reset();
        return true;
    }
    // Its state may name a file the plug-in loads: a standby takes it on the queue, and is reset
    // by being new.
    later([this, uri] {
        std::unique_lock changing(m_changeLock);
        const auto live = running();
        if (!live) return false;
        const AudioFormat format = wantedFormat();
        auto standby = standbyFor(*live, format, false);
        if (!standby || !standby->unit->restorePreset(uri)) return false;
        settle(*standby->unit, channelsOf(format));
        if (givingUp()) return false;
        const bool givesFile = standby->unit->presetNamesFile(uri);
        install(std::move(*standby), format);
        if (givesFile) m_needsPreset.store(false, std::memory_order_relaxed);
        changing.unlock();
        notifyObservers(kAnyParameter);
        return true;
    });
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
    if (const auto unit = running())
        std::copy_if(unit->ports().begin(), unit->ports().end(), std::back_inserter(controls),
                     [](const plugins::PortInfo& port) { return port.type == plugins::PortType::Control; });
    return controls;
}

float AUEffect::controlValue(Int32 port) const {
    const auto unit = running();
    return unit && port >= 0 ? unit->portValue(static_cast<uint32_t>(port)) : 0.0f;
}

bool AUEffect::setControlValue(Int32 port, float value) {
    {
        std::lock_guard lock(m_unitLock);
        if (!m_unit || port < 0 || !m_unit->setPortValue(static_cast<uint32_t>(port), value)) return false;
    }
    notifyObservers(port);
    return true;
}

std::vector<plugins::ParameterInfo> AUEffect::parameters() const {
    const auto unit = running();
    return unit ? unit->parameters() : std::vector<plugins::ParameterInfo>();
}

std::optional<plugins::ParameterValue> AUEffect::parameterValue(const std::string& uri) const {
    const auto unit = running();
    return unit ? unit->parameterValue(uri) : std::nullopt;
}

bool AUEffect::setParameter(const std::string& uri, const plugins::ParameterValue& value) {
    std::unique_lock changing(m_changeLock);
    const auto live = running();
    if (!live || !live->acceptsParameter(uri, value)) return false;
    const auto* path = std::get_if<std::string>(&value);
    if (!path) {
        // A number goes to the running instance as a message, which its next block delivers.
        if (!live->setParameter(uri, value)) return false;
        changing.unlock();
        notifyObservers(kAnyParameter);
        return true;
    }
    const AudioFormat format = wantedFormat();
    auto standby = standbyFor(*live, format, true, uri);
    if (!standby) return false;
    plugins::PluginInstance& unit = *standby->unit;
    const bool sent = unit.setParameter(uri, value);
    if (sent) settle(unit, channelsOf(format));
    if (givingUp()) return false;
    // Taken once the plug-in says it holds the file: in a report, or in its own state (such a
    // plug-in would take the file from a saved session; some take files only that way).
    bool taken = sent && unit.reportedParameter(uri) && unit.parameterValue(uri) == value;
    if (!taken && unit.keepsState()) taken = restoreParameter(unit, channelsOf(format), uri, value);
    if (!taken || loadFailed(unit)) return false;
    install(std::move(*standby), format);
    changing.unlock();
    notifyObservers(kAnyParameter);
    return true;
}

void AUEffect::later(std::function<bool()> change, std::function<void(bool)> done, bool givesValue) {
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(m_parameterQueueLock);
        if (!m_parameterQueue) m_parameterQueue = dispatch::makeSerialQueue("AUEffect parameters");
        queue = m_parameterQueue;
    }
    uint64_t serial = 0;
    if (givesValue) {
        m_parametersTaking.fetch_add(1, std::memory_order_acq_rel);
        serial = m_lastValueSerial.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    // The job keeps the effect: whoever lets go of it last never waits for its queue, and the
    // effect may go on its own queue.
    queue->async(
        [this, self = shared_from_this(), change = std::move(change), done = std::move(done), serial] {
            bool changed = false;
            if (serial == 0) {
                changed = change();
            } else if (serial > m_givenUpThrough.load(std::memory_order_acquire)) {
                m_givingSerial.store(serial, std::memory_order_release);
                changed = change();
                m_givingSerial.store(0, std::memory_order_release);
            }
            if (serial != 0) m_parametersTaking.fetch_sub(1, std::memory_order_acq_rel);
            if (done) done(changed);
        });
}

void AUEffect::stopTakingParameters() {
    const uint64_t last = m_lastValueSerial.load(std::memory_order_acquire);
    uint64_t through = m_givenUpThrough.load(std::memory_order_acquire);
    while (through < last &&
           !m_givenUpThrough.compare_exchange_weak(through, last, std::memory_order_acq_rel)) {
    }
}

bool AUEffect::givingUp() const {
    const uint64_t serial = m_givingSerial.load(std::memory_order_acquire);
    return serial != 0 && serial <= m_givenUpThrough.load(std::memory_order_acquire);
}

void AUEffect::setParameterLater(const std::string& uri, plugins::ParameterValue value,
                                 std::function<void(bool taken)> done) {
    later([this, uri, value = std::move(value)] { return setParameter(uri, value); }, std::move(done));
}

void AUEffect::whenParametersTaken(std::function<void()> then) {
    later([] { return true; }, [then = std::move(then)](bool) { then(); });
}

void AUEffect::waitForParameters() {
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(m_parameterQueueLock);
        queue = m_parameterQueue;
    }
    if (queue) queue->sync([] {});
}

bool AUEffect::restoreParameter(plugins::PluginInstance& standby, size_t channels, const std::string& uri,
                                const plugins::ParameterValue& value) {
    const auto known = std::ranges::find(standby.parameters(), uri, &plugins::ParameterInfo::uri);
    const auto* path = std::get_if<std::string>(&value);
    if (known == standby.parameters().end() || !known->writable || !known->isPath || !path)
        return false; // numbers travel as messages only
    for (const std::string& key : standby.stateKeys(uri)) {
        auto state = standby.saveState();
        if (!state) return false;
        std::erase_if(*state, [&](const plugins::StateProperty& kept) { return kept.key == key; });
        plugins::StateProperty property{key, known->rangeUri, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, {}};
        property.value.assign(path->begin(), path->end());
        property.value.push_back(0);
        state->push_back(std::move(property));
        if (!standby.restoreState(*state)) continue;
        settle(standby, channels);
        if (givingUp()) return false;
        // Taken only when the plug-in keeps the file in its own state afterwards.
        if (const auto kept = standby.saveState(); kept && stateHolds(*kept, {key}, path)) {
            standby.rememberParameter(uri, value);
            return true;
        }
    }
    return false;
}

void AUEffect::settle(plugins::PluginInstance& standby, size_t channels) {
    std::vector<std::vector<float>> silence(channels, std::vector<float>(kMaxChunkSize));
    std::array<float*, kMaxChannels> pointers{};
    // A value the user gave is loaded for as long as the plug-in takes, until the user gives up.
    const bool forAValue = m_givingSerial.load(std::memory_order_acquire) != 0;
    const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    int quiet = 0;
    while (forAValue ? !givingUp() : std::chrono::steady_clock::now() < deadline) {
        for (size_t channel = 0; channel < channels; ++channel) {
            std::ranges::fill(silence[channel], 0.0f);
            pointers[channel] = silence[channel].data();
        }
        standby.run(pointers.data(), static_cast<uint32_t>(kMaxChunkSize));
        if (!standby.settled()) {
            quiet = 0;
            // The worker has a job in hand; its reply is delivered by a later block.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (++quiet == kQuietBlocks) {
            return;
        }
    }
    if (!forAValue)
        VESK_WARN(
            "the plug-in's worker did not finish within %lld s",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kSettleLimit).count()));
}

std::optional<std::string> AUEffect::missingFile() const {
    const auto unit = running();
    if (!unit) return std::nullopt;
    std::optional<std::string> missing;
    for (const auto& parameter : unit->parameters()) {
        if (!parameter.isPath || !parameter.writable || writtenByPlugin(parameter)) continue;
        const auto value = unit->parameterValue(parameter.uri);
        const auto* path = value ? std::get_if<std::string>(&*value) : nullptr;
        if (path && !path->empty()) return std::nullopt; // one of its files is enough
        if (!missing) missing = parameter.label;
    }
    return missing;
}

std::optional<AUEffectLimit> AUEffect::cannotWorkHere() const {
    const auto unit = running();
    if (!unit) return std::nullopt;
    std::vector<plugins::ParameterInfo> files;
    std::ranges::copy_if(unit->parameters(), std::back_inserter(files),
                         [](const auto& parameter) { return parameter.isPath && parameter.writable; });
    if (unit->world()->isAnalyser(unit->uri()) ||
        (!files.empty() && std::ranges::all_of(files, writtenByPlugin)))
        return AUEffectLimit::Measures;
    if (plugins::PluginUI::setUpOnlyInUnshownInterfaces(*unit->world(), unit->uri()))
        return AUEffectLimit::SetUpOutOfSight;
    return std::nullopt;
}

std::shared_ptr<plugins::PluginInstance> AUEffect::unit() const {
    return running();
}

void AUEffect::fail(std::string reason) {
    std::lock_guard lock(m_errorLock);
    m_lastErrorMessage = std::move(reason);
}

std::string AUEffect::lastErrorMessage() const {
    std::lock_guard lock(m_errorLock);
    return m_lastErrorMessage;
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
