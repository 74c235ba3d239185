// An installed effect plug-in run as an in-place chunk effect, with its bypass switch, presets
// and, for the plug-in panel, its controls.
#pragma once

#include "vesk/dsp/AudioEffect.h"
#include "vesk/foundation/AudioUnitUtils.h"

#include "platform/plugins/PluginPorts.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dispatch {
class Queue;
}
namespace plugins {
class PluginInstance;
}

namespace vesk::effects {

struct AUEffectPreset {
    Int32 number = 0; // the preset's place in the plug-in's presets sorted by name
    std::string name;
    bool operator==(const AUEffectPreset&) const = default;
};

// Told when a plug-in's controls change (a control was set, or a preset changed them all), and
// before its instance is replaced. Called on the thread that made the change.
class AUParameterObserver {
public:
    virtual ~AUParameterObserver() = default;
    virtual void parameterDidChange(Int32 control) = 0; // a port index, or AUEffect::kAnyParameter
    // The instance is still alive: whatever uses it lets go of it now.
    virtual void unitWillBeReplaced() {}
};

// Held by shared pointer in effect chains. process() may run on the render thread; it takes only
// the effect's own lock, which init, reset and the restore of a plug-in's own state also take, so
// none of them overlaps a render; a plug-in that takes state:threadSafeRestore is given a file as
// state while it renders. Controls, bypass and port-value presets never take it: their
// values reach the render at its next block. Everything but process() runs on the owner's thread
// (the main thread in the application), but for values set later, which the effect gives the plug-in
// on a queue of its own. Observers are held weakly.
class AUEffect : public AudioEffect {
public:
    static constexpr Int64 kMaxChunkSize = 512;
    static constexpr size_t kMaxChannels = 32;
    static constexpr Int32 kAnyParameter = -1;

    AUEffect();
    ~AUEffect() override;

    // Finds, instantiates at the format's rate, checks the channels of and starts the plug-in;
    // on failure m_lastErrorMessage says why. A second call replaces the first instance.
    bool init(const AudioComponentDescription& description, const AudioFormat& format);
    // Checks that the instance runs at the rate with the format's channels on its main buses.
    bool SetRateAndChannels(plugins::PluginInstance& unit, int channelCount, double sampleRate);
    // Whether the running instance takes the format's rate and channel count.
    bool runsAt(const AudioFormat& format) const;
    // Makes the plug-in anew at the format (an instance cannot change its rate) with the control
    // values, bypass, present preset and name it had, then tells the observers; on failure it is
    // left as a failed init leaves it, with its name, and m_lastErrorMessage says why.
    bool remakeAtFormat(const AudioFormat& format);

    // Renders at most 512 frames of the format's channels in place. Refuses (false, chunk
    // unchanged) a chunk with fewer channels or shorter channels, and any chunk after a failed init.
    bool process(SampleChunk& chunk) override;
    std::string descriptiveName() override { return m_name; }
    // Deactivates and activates the plug-in, keeping its control values.
    void reset() override;
    AudioEffectType audioEffectType() override { return AudioEffectType::AudioUnit; }
    Int64 maxSampleChunkSize() override { return kMaxChunkSize; }
    // The plug-in's own enabled switch where it has one, else the host passes chunks unchanged.
    bool isBypassed() const override;
    void setIsBypassed(bool bypassed) override;
    double tailTime() const { return 0; }

    std::vector<AUEffectPreset> factoryPresets() const;
    // Restores the preset's port values and state, tells the observers, then resets.
    bool setPreset(const AUEffectPreset& preset);
    // The last preset set; false before any.
    bool getPreset(AUEffectPreset& preset) const;

    // The plug-in's control ports (empty before a successful init).
    std::vector<plugins::PortInfo> controls() const;
    // A control's present value; 0 for anything else.
    float controlValue(Int32 port) const;
    // Sets an input control (clamped to its range) for the next render; false for anything else.
    bool setControlValue(Int32 port, float value);
    void addParameterObserver(std::weak_ptr<AUParameterObserver> observer);

    // The values the plug-in takes or reports by message (empty before a successful init).
    std::vector<plugins::ParameterInfo> parameters() const;
    // What the plug-in last told of a parameter, else what was last set; none when neither.
    std::optional<plugins::ParameterValue> parameterValue(const std::string& uri) const;
    // Sets a writable parameter and runs the plug-in on silence until it has taken the value (its
    // worker may load a file first), then tells the observers; false when the plug-in has no such
    // parameter or refuses the value. A plug-in that keeps state of its own and does not confirm
    // the message is given the value as restored state, as a saved session would give it.
    bool setParameter(const std::string& uri, const plugins::ParameterValue& value);
    // Sets the parameter as setParameter does, on the effect's own queue, so a plug-in loading a
    // long file holds up no caller; values set later are taken in the order they were set. The
    // observers, then done (when given), are told on that queue whether the plug-in took it.
    void setParameterLater(const std::string& uri, plugins::ParameterValue value,
                           std::function<void(bool taken)> done = {});
    // Whether a value set later is still being given to the plug-in. Any thread.
    bool takingParameters() const { return m_parametersTaking.load(std::memory_order_acquire) > 0; }
    // Waits until every value set later has been given. Any thread but the effect's queue; off the
    // main thread where a load may be long.
    void waitForParameters();
    // The label of the first file parameter that has no file yet; none when every one has.
    std::optional<std::string> missingFile() const;
    // The running instance, for plug-in user interfaces; null before a successful init.
    plugins::PluginInstance* unit() const;

    std::string m_name = "Unnamed AU Effect"; // the owner may overwrite it with its menu title
    std::string m_manufacturer;
    std::string m_lastErrorMessage;

private:
    // Checks main input and output channel counts against the format's; false with the reason.
    bool acceptsChannels(int inputs, int outputs, int channelCount);
    void notifyObservers(Int32 control);
    // Runs silent blocks until the plug-in's messages and worker jobs are done, or a time limit.
    void settle();
    bool restoreParameter(const std::string& uri, const plugins::ParameterValue& value);
    std::vector<std::shared_ptr<AUParameterObserver>> aliveObservers();

    mutable std::mutex m_lock;
    std::mutex m_restoreLock; // one restore of the plug-in's state at a time, some outside m_lock
    std::array<float*, kMaxChannels> m_inputPointers{};
    std::unique_ptr<plugins::PluginInstance> m_unit;
    bool m_ready = false; // init succeeded
    AudioFormat m_format;
    AudioComponentDescription m_component;
    std::optional<AUEffectPreset> m_presentPreset;     // the owner's thread only
    std::mutex m_parameterQueueLock;                   // a long command waits while the owner sets
    std::shared_ptr<dispatch::Queue> m_parameterQueue; // made at the first value set later
    std::atomic<int> m_parametersTaking{0};            // values set later and not yet given

    std::mutex m_observersLock;
    std::vector<std::weak_ptr<AUParameterObserver>> m_observers;
};

} // namespace vesk::effects
