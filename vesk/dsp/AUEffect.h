// An installed effect plug-in run as an in-place chunk effect, with its bypass switch, presets
// and, for the plug-in panel, its controls.
#pragma once

#include "vesk/dsp/AudioEffect.h"
#include "vesk/foundation/AudioUnitUtils.h"

#include "platform/plugins/PluginPorts.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace dispatch {
class Queue;
}
namespace plugins {
class PluginInstance;
class World;
} // namespace plugins

namespace vesk::effects {

struct AUEffectPreset {
    Int32 number = 0; // the preset's place in the plug-in's presets sorted by name
    std::string name;
    bool operator==(const AUEffectPreset&) const = default;
};

// Why a plug-in cannot do its work in this host.
enum class AUEffectLimit {
    Measures,        // it measures sound rather than changing it
    SetUpOutOfSight, // it is set up only in an interface of its own that cannot be shown here
};

// Told when a plug-in's controls change (a control was set, or a preset or a new instance changed
// them all). Called on the thread that made the change.
class AUParameterObserver {
public:
    virtual ~AUParameterObserver() = default;
    virtual void parameterDidChange(Int32 control) = 0; // a port index, or AUEffect::kAnyParameter
};

// Made with std::make_shared and held by shared pointer in effect chains; the jobs of its queue
// hold it too, so whoever lets go of it last waits for nothing, and it may go on its own queue.
// The render thread calls processWithoutWaiting(), which
// only tries the effect's render lock and passes the chunk through dry when it is held: by
// process() on another thread, by a reset, or for the moment a new instance is swapped in.
// Whatever changes a plug-in's own state (a restore, a preset with state, a file, a new format)
// is done on a standby instance made with everything the running one holds, run on silence off
// the render thread until the plug-in has taken it, and then swapped in; so settling never runs
// the instance that plays. Instantiations (initLater()), remakes, resets and values given later
// run as jobs on a queue of the effect's own, and instances are freed on a worker, so no caller of
// those waits on a plug-in; init(), setParameter() and waitForParameters() do wait and are for
// workers. Controls, bypass and numbers by message reach the running instance at its next block
// without a lock. Everything but the two process calls runs on the owner's thread (the main
// thread in the application). Observers are held weakly.
class AUEffect : public AudioEffect, public std::enable_shared_from_this<AUEffect> {
public:
    static constexpr Int64 kMaxChunkSize = 512;
    static constexpr size_t kMaxChannels = 32;
    static constexpr Int32 kAnyParameter = -1;
    // How long a remake or a reset runs a standby for its worker: long enough to read a long
    // impulse response on a busy machine, and an end for a worker that never finishes. A value set
    // later is loaded for as long as it takes.
    static constexpr std::chrono::seconds kSettleLimit{10};

    AUEffect();
    ~AUEffect() override;

    // Finds, instantiates at the format's rate, checks the channels of and starts the plug-in;
    // on failure lastErrorMessage() says why. A second call replaces the first instance.
    bool init(const AudioComponentDescription& description, const AudioFormat& format);
    // init() as a job on the effect's queue; done (when given) is told there whether it was made.
    // `looking` is told there first when the job waits on the plug-in scanner to find the plug-in;
    // a stop asked for then gives the making up.
    void initLater(const AudioComponentDescription& description, const AudioFormat& format,
                   std::function<void(bool made)> done = {}, std::function<void()> looking = {},
                   std::stop_token stop = {});
    // Checks that the instance runs at the rate with the format's channels on its main buses.
    bool SetRateAndChannels(plugins::PluginInstance& unit, int channelCount, double sampleRate);
    // Whether the plug-in runs, or will once the remake asked last is done, at the format's rate
    // and channel count.
    bool runsAt(const AudioFormat& format) const;
    // Makes the plug-in anew at the format (an instance cannot change its rate) with the control
    // values, bypass, present preset, state and name it had, as a job on the effect's queue; the
    // running instance plays on until then, and the observers, then done (when given), are told
    // on that queue whether it was made. False at once, with no instance left running and
    // lastErrorMessage() saying why, when the plug-in cannot take the format's channels. A failed
    // remake leaves the effect as a failed init leaves it, with its name.
    bool remakeAtFormat(const AudioFormat& format, std::function<void(bool made)> done = {});

    // Renders at most 512 frames of the format's channels in place, waiting for the render lock
    // and for the resets and remakes asked before it (behind any value set later). Refuses (false, chunk
    // unchanged) a chunk with fewer channels or shorter channels, and any chunk after a failed init.
    bool process(SampleChunk& chunk) override;
    // process() for the render thread: a chunk that finds the render lock held passes dry.
    bool processWithoutWaiting(SampleChunk& chunk) override;
    std::string descriptiveName() override { return m_name; }
    // Restarts the plug-in, keeping its control values and state, as a job on the effect's queue:
    // the running instance is deactivated and activated between two blocks, but one with a worker
    // is replaced by a standby that has run on silence until its worker built what its controls
    // ask for (the running one would play its first blocks without it).
    void reset() override;
    AudioEffectType audioEffectType() override { return AudioEffectType::AudioUnit; }
    Int64 maxSampleChunkSize() override { return kMaxChunkSize; }
    // What the plug-in's latency output said after its last block; 0 when it has none.
    Int64 latencyInFrames() override;
    // The plug-in's own enabled switch where it has one, else the host passes chunks unchanged.
    bool isBypassed() const override;
    void setIsBypassed(bool bypassed) override;
    double tailTime() const { return 0; }

    std::vector<AUEffectPreset> factoryPresets() const;
    // Restores the preset's port values, tells the observers and resets. For a plug-in that keeps
    // state of its own the whole preset (which may name a file) is taken on the effect's queue, as
    // values set later are: a standby instance takes it and replaces the running one once its
    // worker is done, then the observers are told. False when there is no such preset or it
    // cannot be read.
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
    // Sets a writable parameter and tells the observers; false, with the running instance
    // untouched, when the plug-in has no such parameter or does not take the value. A number goes
    // to the running instance as a message its next block delivers. A file goes to a standby
    // instance, which runs on silence until the plug-in says it holds the file (its worker may load
    // it first) and is then swapped in. A plug-in that keeps state of its own and does not confirm
    // the message is given the file as restored state, as a saved session would give it.
    bool setParameter(const std::string& uri, const plugins::ParameterValue& value);
    // Sets the parameter as setParameter does, on the effect's own queue, so a plug-in loading a
    // long file holds up no caller; values set later are taken in the order they were set. The
    // observers, then done (when given), are told on that queue whether the plug-in took it.
    void setParameterLater(const std::string& uri, plugins::ParameterValue value,
                           std::function<void(bool taken)> done = {});
    // Whether a value or a preset's state set later is still being given to the plug-in. Any thread.
    bool takingParameters() const { return m_parametersTaking.load(std::memory_order_acquire) > 0; }
    // Gives up the values and presets' states set later and not yet taken, the one being loaded
    // included: each ends untaken, with the running instance as it was. A load ends only when the
    // plug-in has taken it or it is given up, however long it takes. Any thread.
    void stopTakingParameters();
    // Waits until every value set later has been given. Any thread but the effect's queue; off the
    // main thread where a load may be long.
    void waitForParameters();
    // Calls `then` on the effect's queue once every value set later so far has been given.
    void whenParametersTaken(std::function<void()> then);
    // When the plug-in reads files and holds none, the label of its first file parameter; none
    // when it holds one (one is enough) or reads none. Files it writes (where it saves what it
    // measured, say) are never missing.
    std::optional<std::string> missingFile() const;
    // Why the plug-in cannot do its work here, when it cannot: it says it is an analyser, or every
    // file it has is one it writes (where it saves what it measured), so what it gives back is not
    // a changed sound; or it is set up only in interfaces of its own this host cannot show. Taken
    // from what the plug-in declares, never from its output (an amplifier at 0 dB changes nothing
    // and still works). None before a successful init. Any thread but the render thread.
    std::optional<AUEffectLimit> cannotWorkHere() const;
    // Whether the plug-in has its file only from a preset whose state names one, and has been
    // given none yet. Any thread.
    bool needsPreset() const { return m_needsPreset.load(std::memory_order_relaxed); }
    // The running instance, for plug-in user interfaces; null before a successful init. A holder
    // keeps a replaced instance alive until it lets go.
    std::shared_ptr<plugins::PluginInstance> unit() const;

    // Why the last init or remake failed. Any thread.
    std::string lastErrorMessage() const;

    std::string m_name = "Unnamed AU Effect"; // the owner may overwrite it with its menu title
    std::string m_manufacturer;

private:
    // A new instance taking over from the running one, and the control values it was given then.
    struct Standby {
        std::shared_ptr<plugins::PluginInstance> unit;
        std::vector<std::pair<uint32_t, float>> controls;
        AudioFormat format;
    };

    // Checks main input and output channel counts against the format's; false with the reason.
    bool acceptsChannels(int inputs, int outputs, int channelCount);
    bool initNow(const AudioComponentDescription& description, const AudioFormat& format,
                 const std::function<void()>& looking = {}, std::stop_token stop = {});
    // Keeps the reason the last init or remake failed, for lastErrorMessage().
    void fail(std::string reason);
    // A new started instance at the format, freed on a worker; null with the reason kept.
    std::shared_ptr<plugins::PluginInstance> makeInstance(const AudioFormat& format);
    // A standby at the format holding the running instance's controls, parameters (but the one
    // being replaced) and, when asked, its own state; none when no instance can be made.
    std::optional<Standby> standbyFor(plugins::PluginInstance& running, const AudioFormat& format,
                                      bool withState, const std::string& replaced = {});
    // Makes the standby the running instance (a null one leaves none); controls set on the old one
    // since the standby was made go with it.
    void install(Standby standby, const AudioFormat& format);
    std::shared_ptr<plugins::PluginInstance> running() const;
    // The world the plug-in is made in; null before init found it.
    std::shared_ptr<plugins::World> world() const;
    // The format the owner asked for last, which standbys are made at.
    AudioFormat wantedFormat() const;
    // Whether the plug-in has its file only from presets that name one.
    bool presetsGiveFiles(plugins::PluginInstance& unit) const;
    // The queued work of remakeAtFormat() and reset(), under m_changeLock but for the observers.
    bool remake(const AudioFormat& format);
    bool restart();
    // Replaces the running instance by a settled standby at the format, with its state.
    bool replaceRunning(plugins::PluginInstance& old, const AudioFormat& format);
    // Runs a remake or reset on the queue, counted for process() rather than takingParameters().
    void laterRemake(std::function<bool()> change, std::function<void(bool)> done = {});
    // process() once the render lock is held.
    bool render(SampleChunk& chunk);
    void notifyObservers(Int32 control);
    // Runs an instance nothing else runs on silent blocks of the channels until its messages and
    // worker jobs are done: for a value set later, or until it is given up; for anything else (a
    // remake, a reset), or until a time limit.
    void settle(plugins::PluginInstance& instance, size_t channels);
    // Whether the value set later that the queue gives now has been given up.
    bool givingUp() const;
    // Gives a standby that keeps state of its own a file as restored state, and settles it.
    bool restoreParameter(plugins::PluginInstance& standby, size_t channels, const std::string& uri,
                          const plugins::ParameterValue& value);
    // Runs the change on the effect's queue, counted in takingParameters() until it has run when it
    // gives a value; then done, when given, with what the change answered.
    void later(std::function<bool()> change, std::function<void(bool)> done = {}, bool givesValue = true);
    std::vector<std::shared_ptr<AUParameterObserver>> aliveObservers();

    // The render side: what process() runs, under m_renderLock. Taken for a block, a reset or a
    // swap; never while a plug-in loads, restores or settles.
    std::mutex m_renderLock;
    plugins::PluginInstance* m_rendered = nullptr;
    size_t m_renderedChannels = 0;
    std::array<float*, kMaxChannels> m_inputPointers{};

    // The owner side: the running instance and its format. The render thread never takes it; lock
    // order is m_unitLock, then m_renderLock.
    mutable std::mutex m_unitLock;
    std::shared_ptr<plugins::World> m_world; // the chosen plug-in's, once init found it
    std::shared_ptr<plugins::PluginInstance> m_unit;
    AudioFormat m_format; // the running instance's
    AudioFormat m_wanted; // the last asked for; the running one's once its remake is done

    std::mutex m_changeLock; // one standby at a time
    AudioComponentDescription m_component;
    std::optional<AUEffectPreset> m_presentPreset;     // the owner's thread only
    std::mutex m_parameterQueueLock;                   // a long command waits while the owner sets
    std::shared_ptr<dispatch::Queue> m_parameterQueue; // made at the first value set later
    std::atomic<int> m_parametersTaking{0};            // values set later and not yet given
    std::atomic<uint64_t> m_lastValueSerial{0};        // of the values set later, from 1 on
    std::atomic<uint64_t> m_givenUpThrough{0};         // values up to this serial are given up
    std::atomic<uint64_t> m_givingSerial{0};           // the value the queue gives now; 0 between
    std::atomic<int> m_remakesPending{0};              // remakes and resets not yet done
    std::atomic<bool> m_needsPreset{false};

    mutable std::mutex m_errorLock; // the owner's thread and the queue both fail
    std::string m_lastErrorMessage;

    std::mutex m_observersLock;
    std::vector<std::weak_ptr<AUParameterObserver>> m_observers;
};

} // namespace vesk::effects
