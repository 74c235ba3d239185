/*
 * Drives one LV2 plug-in from instantiation to freeing. create() checks that the host provides the
 * required features, instantiates the plug-in and describes its ports; connectPorts() and
 * activate() must follow before run() processes blocks. Control values exist twice: plain floats
 * that the plug-in's ports point at, and atomics that setPortValue() and portValue() use, with
 * run() copying between them. States and presets set ports through the same setPortValue() path.
 * Preset loading and the port and feature queries hold the world's mutex, while instantiating and
 * freeing hold its separate libraries mutex.
 */
#include "platform/plugins/PluginInstance.h"

#include "platform/plugins/HostFeatures.h"
#include "platform/plugins/HostNodes.h"
#include "platform/plugins/LilvLibrary.h"
#include "platform/plugins/PluginWorld.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plugins {

namespace {

constexpr uint32_t kDefaultAtomBufferSize = 8192;

// Storage is counted in 64-bit words so the atoms in it are 8-byte aligned. The size is rounded up
// to whole words: 8193 bytes become (8193 + 7) / 8 = 1025 words, or 8200 bytes; smaller requests
// get the default, 1024 words.
std::vector<uint64_t> atomBuffer(uint32_t minimumBytes) {
    const uint32_t bytes = std::max(minimumBytes, kDefaultAtomBufferSize);
    return std::vector<uint64_t>((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
}

} // namespace

PluginInstance::PluginInstance(std::shared_ptr<World> world, std::string uri, double sampleRate)
    : m_world(std::move(world)), m_uri(std::move(uri)),
      m_features(std::make_unique<HostFeatures>(static_cast<float>(sampleRate))), m_sampleRate(sampleRate) {}

// Returns null when the effect is not found, needs a feature the host does not provide, has no
// library or fails to instantiate. The two mutexes are taken one after the other, never nested.
std::unique_ptr<PluginInstance> PluginInstance::create(std::shared_ptr<World> world, const std::string& uri,
                                                       double sampleRate) {
    // Written as a negated comparison so that a NaN rate is refused too, along with zero and
    // negative ones.
    if (!world || !(sampleRate > 0)) return nullptr;
    std::unique_ptr<PluginInstance> instance(new PluginInstance(world, uri, sampleRate));
    const LilvPlugin* plugin = nullptr;
    {
        std::lock_guard lock(world->mutex());
        plugin = world->findEffect(uri);
        if (!plugin) return nullptr;
        LilvNodes* required = lilv().lilv_plugin_get_required_features(plugin);
        bool provided = true;
        // One missing feature settles the answer, and the remaining ones are no longer looked up;
        // an empty list counts as provided.
        MORVA_LILV_FOREACH(nodes, i, required)
        provided =
            provided && HostFeatures::provides(lilv().lilv_node_as_uri(lilv().lilv_nodes_get(required, i)));
        lilv().lilv_nodes_free(required);
        if (!provided) return nullptr;
        // Instantiating reads the library's address, which lilv looks up in the loaded data on
        // first use: asked here, it is only read once the world's lock is let go.
        if (!lilv().lilv_plugin_get_library_uri(plugin)) return nullptr;
    }
    {
        // The plug-in's own instantiation may take its time: queries of the world go on meanwhile.
        std::lock_guard libraries(world->librariesMutex());
        instance->m_instance =
            lilv().lilv_plugin_instantiate(plugin, sampleRate, instance->m_features->features());
    }
    if (!instance->m_instance) return nullptr;
    // The worker gets the instance's handle, so it can only start once the instance exists, and
    // the destructor stops it before the instance is freed. The interface pointer is null for a
    // plug-in without a worker extension.
    instance->m_features->worker().start(
        static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance->m_instance, LV2_WORKER__interface)),
        lilv_instance_get_handle(instance->m_instance));
    instance->m_keepsState = lilv_instance_get_extension_data(instance->m_instance, LV2_STATE__interface);
    LilvState* defaultState = nullptr;
    {
        std::lock_guard lock(world->mutex());
        instance->m_ports = world->describePorts(plugin);
        instance->m_inPlaceBroken = lilv().lilv_plugin_has_feature(plugin, world->nodes().inPlaceBroken);
        if (lilv().lilv_plugin_has_latency(plugin))
            instance->m_latencyPort = lilv().lilv_plugin_get_latency_port_index(plugin);
        // Only a plug-in whose data declares a default state gets one loaded; otherwise
        // defaultState stays null and the ports keep their described defaults.
        if (lilv().lilv_world_ask(world->lilvWorld(), lilv().lilv_plugin_get_uri(plugin),
                                  world->nodes().stateState, nullptr))
            defaultState = lilv().lilv_state_new_from_world(
                world->lilvWorld(), instance->m_features->uridMap(), lilv().lilv_plugin_get_uri(plugin));
    }

    instance->m_parameters =
        std::make_unique<ParameterMessages>(world->parameters(uri), instance->m_features->uridMap());
    // Mapped once here because run() writes both types into the atom headers on each block and
    // should not look up URIs there.
    instance->m_sequenceType = instance->m_features->map(LV2_ATOM__Sequence);
    instance->m_chunkType = instance->m_features->map(LV2_ATOM__Chunk);
    // Both value arrays have one slot per port of any type and are indexed by port number, so port
    // indices must stay below the port count.
    instance->m_controlValues.resize(instance->m_ports.size());
    // Assigned as a new vector since atomics can be neither copied nor moved, which resize() would
    // require.
    instance->m_sharedValues = std::vector<OwnLine<std::atomic<float>>>(instance->m_ports.size());
    for (PortInfo& port : instance->m_ports) {
        // At 48000 Hz a maximum of 0.5 becomes 24000. This changes m_ports itself, and must come
        // before the defaults are stored below and before any state is restored, because
        // setPortValue() clamps to these bounds.
        if (port.sampleRate) { // bounds given as fractions of the rate this instance runs at
            port.minimum *= static_cast<float>(sampleRate);
            port.maximum *= static_cast<float>(sampleRate);
            port.defaultValue *= static_cast<float>(sampleRate);
        }
        if (port.type == PortType::Control) {
            instance->m_controlValues[port.index] = port.defaultValue;
            instance->m_sharedValues[port.index].value.store(port.defaultValue, std::memory_order_relaxed);
            (port.isInput ? instance->m_controlInputs : instance->m_controlOutputs).push_back(port.index);
        }
        if (port.enablesPlugin) instance->m_enabledPort = port.index;
        // Both lists follow port order; run() pairs the nth main input with the nth main output
        // and the nth channel.
        if (port.type == PortType::Audio && port.isMainAudio)
            (port.isInput ? instance->m_mainInputs : instance->m_mainOutputs).push_back(port.index);
    }
    // Restored last, since it finds ports by symbol, clamps to the scaled bounds and stores into
    // the shared values. Those stores count as changes, so the first run() hands them to the
    // plug-in.
    if (defaultState) {
        instance->restoreState(defaultState);
        lilv().lilv_state_free(defaultState);
    }
    return instance;
}

// An instance that create() gave up on before instantiation has nothing to stop or free. Otherwise
// the order matters: worker first, then deactivation, then freeing.
PluginInstance::~PluginInstance() {
    if (!m_instance) return;
    m_features->worker().stop();
    // Some plug-ins free in their clean-up what only their activation made: take every instance
    // through the whole life cycle, with every port connected, before freeing it.
    if (!m_everActivated) {
        (void)connectPorts();
        activate();
    }
    deactivate();
    // Freeing closes the plug-in's library, which its world keeps a list of.
    std::lock_guard libraries(m_world->librariesMutex());
    lilv().lilv_instance_free(m_instance);
}

// Allocates the buffers anew and points each port at one, so it must not overlap run(). Returns
// false when a port of unknown type is not optional; such ports are connected to null, and the
// remaining ports are still connected.
bool PluginInstance::connectPorts() {
    m_silence.assign(HostFeatures::kMaxBlockLength, 0.0f);
    m_scratch.clear();
    m_mainScratch.clear();
    m_atomInputs.clear();
    m_atomOutputs.clear();
    m_messageInput.reset();
    m_messageOutput.reset();
    bool connectable = true;
    for (const PortInfo& port : m_ports) {
        void* buffer = nullptr;
        switch (port.type) {
        case PortType::Control:
            buffer = &m_controlValues[port.index];
            break;
        case PortType::Audio:
        case PortType::CV:
            // run() connects the main ports to the chunk; until then they have buffers of their own.
            if (port.isMainAudio && !port.isInput && m_inPlaceBroken)
                m_mainScratch.emplace_back(HostFeatures::kMaxBlockLength, 0.0f);
            // All inputs can share one block of zeros because they are only read. Outputs each
            // need their own buffer, or they would overwrite one another.
            if (port.isInput) {
                buffer = m_silence.data();
            } else {
                // Growing the outer vector moves the inner ones without moving their samples, so
                // pointers already given to the plug-in stay valid.
                m_scratch.emplace_back(HostFeatures::kMaxBlockLength, 0.0f);
                buffer = m_scratch.back().data();
            }
            break;
        case PortType::Atom: {
            auto& buffers = port.isInput ? m_atomInputs : m_atomOutputs;
            buffers.push_back(atomBuffer(port.minimumBufferSize));
            buffer = buffers.back().data();
            // Remembers the position among the atom buffers, not the port number; if several ports
            // are flagged, the last one wins.
            if (port.carriesMessages) (port.isInput ? m_messageInput : m_messageOutput) = buffers.size() - 1;
            break;
        }
        case PortType::Unknown:
            connectable = connectable && port.connectionOptional;
            break;
        }
        lilv_instance_connect_port(m_instance, port.index, buffer);
    }
    return connectable;
}

// Repeated calls do nothing. m_everActivated stays set after deactivate(), which is how the
// destructor knows whether the life cycle was already gone through.
void PluginInstance::activate() {
    if (m_active) return;
    lilv_instance_activate(m_instance);
    m_active = true;
    m_everActivated = true;
}

void PluginInstance::deactivate() {
    if (!m_active) return;
    lilv_instance_deactivate(m_instance);
    m_active = false;
}

// Processes one block in place. It needs connectPorts() and activate() first, at most
// kMaxBlockLength frames, a main output for each main input, and a channel pointer for each main
// port of either direction.
void PluginInstance::run(float* const* channels, uint32_t frames) {
    // A size covering only the sequence body means no events. Resetting it on each block keeps the
    // plug-in from reading the previous block's events again.
    for (auto& buffer : m_atomInputs) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->atom.type = m_sequenceType;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
    if (!m_atomInputs.empty()) {
        // Without a flagged message port, messages go to the first atom input. The capacity passed
        // excludes the atom header: 8192 - 8 = 8184 bytes.
        auto& buffer = m_atomInputs[m_messageInput.value_or(0)];
        m_parameters->deliver(reinterpret_cast<LV2_Atom_Sequence*>(buffer.data()),
                              static_cast<uint32_t>(buffer.size() * sizeof(uint64_t) - sizeof(LV2_Atom)));
    }
    // By LV2 convention an output's size tells the plug-in how much room it has and the type is
    // Chunk until it writes a sequence. The plug-in overwrites this header, so it is set again
    // before each run.
    for (auto& buffer : m_atomOutputs) {
        auto* atom = reinterpret_cast<LV2_Atom*>(buffer.data());
        atom->size = static_cast<uint32_t>(buffer.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        atom->type = m_chunkType;
    }
    // Reconnected on each block, as the caller may pass other channel pointers. Input and output
    // share a buffer unless the plug-in cannot work in place.
    for (size_t channel = 0; channel < m_mainInputs.size(); ++channel) {
        lilv_instance_connect_port(m_instance, m_mainInputs[channel], channels[channel]);
        lilv_instance_connect_port(m_instance, m_mainOutputs[channel],
                                   m_inPlaceBroken ? m_mainScratch[channel].data() : channels[channel]);
    }
    // Acquire: every value stored before a change was counted is visible below.
    if (const uint64_t changes = m_inputChanges.value.load(std::memory_order_acquire);
        changes != m_inputChangesSeen) {
        // A value stored just before its change is counted may already be copied in this block;
        // the count then causes one more, harmless copy in the next.
        m_inputChangesSeen = changes;
        for (const uint32_t port : m_controlInputs)
            m_controlValues[port] = m_sharedValues[port].value.load(std::memory_order_relaxed);
    }
    lilv_instance_run(m_instance, frames);
    for (const uint32_t port : m_controlOutputs)
        m_sharedValues[port].value.store(m_controlValues[port], std::memory_order_relaxed);
    m_features->worker().deliverResponses();
    // After the replies: a plug-in tells what its worker did from its work_response.
    if (m_messageOutput)
        m_parameters->collect(
            reinterpret_cast<const LV2_Atom_Sequence*>(m_atomOutputs[*m_messageOutput].data()));
    else
        for (const auto& buffer : m_atomOutputs)
            m_parameters->collect(reinterpret_cast<const LV2_Atom_Sequence*>(buffer.data()));
    // Such a plug-in wrote to separate buffers, so its output replaces the input in the channels
    // only now, after the run.
    if (m_inPlaceBroken)
        for (size_t channel = 0; channel < m_mainOutputs.size(); ++channel)
            std::copy_n(m_mainScratch[channel].data(), frames, channels[channel]);
}

// Reads the shared copy, so a value just set is returned before any block has used it, and an
// output shows what the last run() published. Unknown indices and other port types give 0.
float PluginInstance::portValue(uint32_t index) const {
    return index < m_ports.size() && m_ports[index].type == PortType::Control
               ? m_sharedValues[index].value.load(std::memory_order_relaxed)
               : 0.0f;
}

// Refuses outputs, ports that are not controls, and NaN or infinity; a value out of range is
// clamped and still returns true.
bool PluginInstance::setPortValue(uint32_t index, float value) {
    if (index >= m_ports.size() || m_ports[index].type != PortType::Control || !m_ports[index].isInput ||
        !std::isfinite(value))
        return false;
    const PortInfo& port = m_ports[index];
    // std::clamp needs ordered bounds, so reversed ones are swapped: with minimum 1 and maximum
    // -1, a value of 2 becomes 1.
    const float clamped =
        std::clamp(value, std::min(port.minimum, port.maximum), std::max(port.minimum, port.maximum));
    // Only a real change is counted, sparing run() the copy. The release pairs with run()'s
    // acquire, so the value must be stored before the count goes up.
    if (m_sharedValues[index].value.exchange(clamped, std::memory_order_relaxed) != clamped)
        m_inputChanges.value.fetch_add(1, std::memory_order_release);
    return true;
}

// Refused without an atom input, because run() delivers messages only when there is one and the
// message would otherwise keep waiting.
bool PluginInstance::setParameter(const std::string& uri, const ParameterValue& value) {
    const bool hasAtomInput = std::ranges::any_of(
        m_ports, [](const PortInfo& port) { return port.type == PortType::Atom && port.isInput; });
    return hasAtomInput && m_parameters->send(uri, value);
}

// Needs both no parameter message waiting and an idle worker. Messages are delivered inside run(),
// so they do not drain while no blocks are processed.
bool PluginInstance::settled() const {
    return !m_parameters->waiting() && m_features->worker().idle();
}

std::optional<StateProperties> PluginInstance::saveState() {
    return saveStateProperties(m_instance, *m_features);
}

bool PluginInstance::restoreState(const StateProperties& properties) {
    return restoreStateProperties(m_instance, *m_features, properties);
}

bool PluginInstance::hasWorker() const {
    return m_features->worker().started();
}

// Takes the value published by the last run(), rounded to whole frames: 63.6 gives 64. No latency
// port, or a negative or non-finite value, gives 0.
uint32_t PluginInstance::latency() const {
    if (!m_latencyPort) return 0;
    const float frames = portValue(*m_latencyPort);
    return std::isfinite(frames) && frames > 0 ? static_cast<uint32_t>(std::lround(frames)) : 0;
}

// The caller owns the returned state and must free it with lilv_state_free. Null means an invalid
// URI or no state under it.
LilvState* PluginInstance::loadPreset(const std::string& presetUri) const {
    std::lock_guard lock(m_world->mutex());
    LilvNode* preset = lilv().lilv_new_uri(m_world->lilvWorld(), presetUri.c_str());
    if (!preset) return nullptr;
    // Presets often live in files that the bundle's manifest only refers to, so their data must be
    // loaded before the state can be built.
    lilv().lilv_world_load_resource(m_world->lilvWorld(), preset);
    LilvState* state = lilv().lilv_state_new_from_world(m_world->lilvWorld(), m_features->uridMap(), preset);
    lilv().lilv_node_free(preset);
    return state;
}

std::vector<std::string> PluginInstance::stateKeys(const std::string& uri) const {
    std::vector<std::string> keys{uri};
    const auto authority = uri.find("://");
    const auto emptyPart = authority == std::string::npos ? authority : uri.find("//ports#", authority + 3);
    if (emptyPart != std::string::npos) keys.push_back(m_uri + uri.substr(emptyPart + 1));
    return keys;
}

// Looks at the preset's data without building a state: true when its state node has a property
// whose declared range is an atom path. An invalid URI or a preset without a state node gives
// false.
bool PluginInstance::presetNamesFile(const std::string& presetUri) const {
    std::lock_guard lock(m_world->mutex());
    LilvWorld* world = m_world->lilvWorld();
    const HostNodes& n = m_world->nodes();
    LilvNode* preset = lilv().lilv_new_uri(world, presetUri.c_str());
    if (!preset) return false;
    lilv().lilv_world_load_resource(world, preset);
    LilvNode* state = lilv().lilv_world_get(world, preset, n.stateState, nullptr);
    bool namesFile = false;
    if (state) {
        // Collects the properties with that range from everything loaded in the world, whichever
        // plug-in declares them.
        LilvNodes* files = lilv().lilv_world_find_nodes(world, nullptr, n.range, n.atomPath);
        MORVA_LILV_FOREACH(nodes, i, files)
        namesFile =
            namesFile || lilv().lilv_world_ask(world, state, lilv().lilv_nodes_get(files, i), nullptr);
        lilv().lilv_nodes_free(files);
        lilv().lilv_node_free(state);
    }
    lilv().lilv_node_free(preset);
    return namesFile;
}

bool PluginInstance::presetReadable(const std::string& presetUri) const {
    LilvState* state = loadPreset(presetUri);
    if (state) lilv().lilv_state_free(state);
    return state != nullptr;
}

// True means the preset was loaded and handed to lilv, not that each value was accepted; ports
// that refuse theirs are skipped silently.
bool PluginInstance::restorePreset(const std::string& presetUri) {
    LilvState* state = loadPreset(presetUri);
    if (!state) return false;
    restoreState(state);
    lilv().lilv_state_free(state);
    return true;
}

void PluginInstance::restoreState(const LilvState* state) {
    // Without an instance lilv restores the port values only, which leaves the plug-in untouched.
    lilv().lilv_state_restore(
        state, m_keepsState ? m_instance : nullptr,
        [](const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
            // lilv takes a plain function pointer, so the lambda captures nothing and gets the
            // instance through the user data argument.
            static_cast<PluginInstance*>(self)->setPortValueFromState(symbol, value, size, type);
        },
        this, 0, m_features->features());
}

void PluginInstance::setPortValueFromState(const char* symbol, const void* value, uint32_t size,
                                           uint32_t type) {
    auto port = std::find_if(m_ports.begin(), m_ports.end(),
                             [&](const PortInfo& candidate) { return candidate.symbol == symbol; });
    // A state may name a symbol this plug-in does not have; that value is ignored and the others
    // still apply.
    if (port == m_ports.end()) return;
    float number;
    // Type and size must both match before the bytes are read; other types are dropped. Conversion
    // to float may round: the integer 16777217 becomes 16777216. setPortValue() then clamps the
    // number and refuses output ports.
    if (type == m_features->map(LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&number, value, sizeof number);
    else if (type == m_features->map(LV2_ATOM__Double) && size == sizeof(double))
        number = static_cast<float>(*static_cast<const double*>(value));
    else if ((type == m_features->map(LV2_ATOM__Int) || type == m_features->map(LV2_ATOM__Bool)) &&
             size == sizeof(int32_t))
        number = static_cast<float>(*static_cast<const int32_t*>(value));
    else if (type == m_features->map(LV2_ATOM__Long) && size == sizeof(int64_t))
        number = static_cast<float>(*static_cast<const int64_t*>(value));
    else
        return;
    (void)setPortValue(port->index, number);
}

} // namespace plugins
