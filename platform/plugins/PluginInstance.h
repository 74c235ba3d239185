// One running LV2 plug-in: our stand-in for an effect-unit instance. It owns a buffer for every
// port (control values at their defaults, atom sequences, scratch for outputs nobody reads) and
// renders the main audio channels in place. The instance keeps its world alive.
// Not thread-safe, except for the control values: its owner serialises every other call; run()
// allocates nothing and takes no lock. Control values cross threads through one atomic a port:
// any thread may set an input, run() copies the inputs in before it renders and publishes the
// outputs after, so a panel never waits on the render thread nor the render thread on a panel.
// A change count tells run() whether any input changed, so a block nobody wrote to reads no input;
// each atomic has a cache line of its own, so a writer never evicts what the render thread uses.
#pragma once

#include "platform/plugins/ParameterMessages.h"
#include "platform/plugins/PluginPorts.h"
#include "platform/plugins/PluginStateProperties.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct LilvInstanceImpl LilvInstance;
typedef struct LilvStateImpl LilvState;

namespace plugins {

class World;
class HostFeatures;

class PluginInstance {
public:
    // Instantiates the effect at the rate. nullptr when the world has no such effect, when it
    // requires a feature the host does not give, when the rate is not positive or when the
    // plug-in's own instantiation fails (a missing binary, say).
    static std::unique_ptr<PluginInstance> create(std::shared_ptr<World> world, const std::string& uri,
                                                  double sampleRate);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const std::string& uri() const { return m_uri; }
    const std::shared_ptr<World>& world() const { return m_world; }
    double sampleRate() const { return m_sampleRate; }
    int mainAudioInputs() const { return static_cast<int>(m_mainInputs.size()); }
    int mainAudioOutputs() const { return static_cast<int>(m_mainOutputs.size()); }

    // Connects every port to a buffer of the instance's own (inputs that carry no main channel,
    // side chains among them, read silence); false when a port the plug-in needs is of a kind this
    // host cannot feed.
    [[nodiscard]] bool connectPorts();
    void activate();
    void deactivate();

    // Renders `frames` (at most the 512-frame maximum block) frames in place over one buffer per
    // main channel; there must be as many buffers as main inputs, and as many main outputs.
    void run(float* const* channels, uint32_t frames);

    const std::vector<PortInfo>& ports() const { return m_ports; }
    // The last value set of a control input, the value the last run() left in a control output;
    // 0 for any other port. Any thread.
    float portValue(uint32_t index) const;
    // Sets an input control, clamped to its range, for the next run(); false for any other port
    // and for a value that is not finite. Setting the value a control has is no change. Any thread.
    bool setPortValue(uint32_t index, float value);
    // The parameters the plug-in takes or reports by message.
    const std::vector<ParameterInfo>& parameters() const { return m_parameters->parameters(); }
    // Whether the parameter is writable and the value of its kind (a path, a finite number).
    bool acceptsParameter(const std::string& uri, const ParameterValue& value) const {
        return m_parameters->accepts(uri, value);
    }
    // Sends a writable parameter a value of its kind (patch:Set through the atom input designated
    // lv2:control, else the first) for the next run(); false for anything else, for a plug-in without an atom
    // input, and when the messages not yet run leave no room. Any thread but the render thread, as are the
    // three below.
    bool setParameter(const std::string& uri, const ParameterValue& value);
    // Holds a value the plug-in took another way (in restored state) as if it had been sent.
    void rememberParameter(const std::string& uri, const ParameterValue& value) {
        m_parameters->remember(uri, value);
    }
    // The keys under which the plug-in may keep a parameter in its state: its URI, and for a URI
    // with an empty plug-in part ("http://host//ports#name", as some plug-ins' data name their
    // files) the one such a plug-in uses itself, "<its URI>/ports#name".
    std::vector<std::string> stateKeys(const std::string& uri) const;
    // What a patch:Set message (an interface's) sets of the plug-in's parameters; none for others.
    std::optional<std::pair<std::string, ParameterValue>> parameterSetBy(const LV2_Atom* atom,
                                                                         uint32_t size) const {
        return m_parameters->setBy(atom, size);
    }
    // What the plug-in last reported of the parameter on its atom outputs, else what was last sent.
    std::optional<ParameterValue> parameterValue(const std::string& uri) { return m_parameters->value(uri); }
    // Whether the plug-in itself reported the parameter since it was last sent.
    bool reportedParameter(const std::string& uri) { return m_parameters->reported(uri); }
    // Whether every message sent has been run and the worker's jobs are done and answered.
    bool settled() const;

    // The plug-in's own state, for another instance of it or for later; none when it keeps none.
    std::optional<StateProperties> saveState();
    // Restores saved state; false when the plug-in keeps none or refuses it. Must not overlap run().
    bool restoreState(const StateProperties& properties);

    // The control inputs' port indices, in port order.
    const std::vector<uint32_t>& controlInputs() const { return m_controlInputs; }
    // The lv2:enabled control, where the plug-in has one.
    std::optional<uint32_t> enabledPort() const { return m_enabledPort; }
    // The frames by which the output lags the input, as the plug-in's latency output last said; 0
    // for a plug-in that reports none. Any thread.
    uint32_t latency() const;

    // Whether the plug-in does slow work (loading a file, building a filter) on a worker thread.
    bool hasWorker() const;
    // Whether the plug-in keeps state of its own beyond its port values.
    bool keepsState() const { return m_keepsState; }
    // Restores a preset's port values (as setPortValue does) and, where the plug-in keeps state,
    // its state; false when the preset cannot be loaded. Must not overlap run() when keepsState().
    bool restorePreset(const std::string& presetUri);
    // Whether the preset can be loaded. Any thread but the render thread, as is the one below.
    bool presetReadable(const std::string& presetUri) const;
    // Whether the preset's state names a file: a value of a parameter whose range is atom:Path.
    bool presetNamesFile(const std::string& presetUri) const;

    // For plug-in user interfaces that need the instance itself, and its URID map.
    LilvInstance* lilvInstance() const { return m_instance; }
    HostFeatures& hostFeatures() const { return *m_features; }

private:
    static constexpr size_t kCacheLine = 64;
    template <typename T> struct alignas(kCacheLine) OwnLine { T value; };

    PluginInstance(std::shared_ptr<World> world, std::string uri, double sampleRate);
    void restoreState(const LilvState* state);
    // The preset's state as lilv reads it from the world; null when it cannot. The caller frees it.
    LilvState* loadPreset(const std::string& presetUri) const;
    void setPortValueFromState(const char* symbol, const void* value, uint32_t size, uint32_t type);

    std::shared_ptr<World> m_world; // outlives everything below
    std::string m_uri;
    std::unique_ptr<HostFeatures> m_features;
    LilvInstance* m_instance = nullptr;
    double m_sampleRate;
    bool m_active = false;
    bool m_everActivated = false;
    bool m_inPlaceBroken = false;
    bool m_keepsState = false;

    std::vector<PortInfo> m_ports;
    std::vector<float> m_controlValues; // by port index, what the plug-in reads and writes; run() only
    std::vector<OwnLine<std::atomic<float>>> m_sharedValues; // by port index, what other threads see
    OwnLine<std::atomic<uint64_t>> m_inputChanges{0};        // counts input changes; release after the value
    uint64_t m_inputChangesSeen = 0;                         // run() only
    std::vector<uint32_t> m_controlInputs;
    std::vector<uint32_t> m_controlOutputs;
    std::vector<uint32_t> m_mainInputs;
    std::vector<uint32_t> m_mainOutputs;
    std::optional<uint32_t> m_enabledPort;
    std::optional<uint32_t> m_latencyPort;
    std::vector<float> m_silence;                  // every input no chunk feeds reads this
    std::vector<std::vector<float>> m_scratch;     // outputs nobody reads
    std::vector<std::vector<float>> m_mainScratch; // main outputs of a plug-in that cannot work in place
    std::unique_ptr<ParameterMessages> m_parameters;
    std::vector<std::vector<uint64_t>> m_atomInputs; // aligned sequence buffers
    std::vector<std::vector<uint64_t>> m_atomOutputs;
    // The atom ports designated for messages, by place in the lists above; without one, messages
    // go to the first input and replies are read from every output.
    std::optional<size_t> m_messageInput;
    std::optional<size_t> m_messageOutput;
    uint32_t m_sequenceType = 0;
    uint32_t m_chunkType = 0;
};

} // namespace plugins
