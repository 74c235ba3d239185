// Our stand-in for the platform's effect-component registry: the LV2 plug-ins installed on this
// machine (read from LV2_PATH, else lilv's default folders), loaded through lilv. A World is one
// loaded snapshot of the bundles' manifests; a plug-in's own description is read when it is first
// asked about. Instances keep the world they came from alive, since their code and data belong to
// it. Any thread may call a World; it serialises its lilv calls with its own mutex, held only for
// queries of the loaded data and never across a plug-in's own code, so the render thread must
// never call it but the main thread may. The list of installed effects, and the world a chosen
// plug-in is made in, come from PluginCatalogue.h.
#pragma once

#include "platform/plugins/PluginPorts.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct LilvWorldImpl LilvWorld;
typedef struct LilvPluginImpl LilvPlugin;

namespace plugins {

// Effects take audio in and give audio out; music effects also take MIDI or other events.
// Instruments are not effects and are never listed.
enum class PluginKind { Effect, MusicEffect };

struct PluginInfo {
    std::string uri;   // the plug-in's stable id
    std::string name;  // "" when the plug-in gives none
    std::string maker; // the author's name, else the project's; "" when neither is given
    PluginKind kind = PluginKind::Effect;
    int audioInputs = 0;                   // the main input group's ports, else every audio input
                                           // but side chains
    int audioOutputs = 0;                  // likewise for outputs
    bool requiredFeaturesProvided = false; // every feature it requires is one the host gives
    std::string bundle;                    // the folder of the bundle that declares it

    bool operator==(const PluginInfo&) const = default;
};

struct PresetInfo {
    std::string uri;
    std::string label;
};

struct HostNodes; // the URIs the host asks lilv about, made once per world

class World {
public:
    // Loads these bundle folders, looking at stop before each: null once a stop is asked for.
    // beforeEach, if given, is told the place of each bundle before it is loaded; then, bundle by
    // bundle, its place again before the LV2 extension descriptions its manifest names are read
    // apart; then the count of bundles before the data they share (those descriptions, plug-in
    // classes) is loaded.
    static std::shared_ptr<World> load(const std::vector<std::string>& bundles, std::stop_token stop,
                                       const std::function<void(size_t)>& beforeEach = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The URIs of every plug-in each bundle folder declares, the folders as loaded. Reads no
    // plug-in's own description.
    std::unordered_map<std::string, std::vector<std::string>> pluginsByBundle() const;
    // The effect or music effect with this URI.
    std::optional<PluginInfo> effect(const std::string& uri) const;
    // The parameters the effect lets a host write, then those it only reports, each by label;
    // none for an unknown URI.
    std::vector<ParameterInfo> parameters(const std::string& uri) const;
    // The plug-in's presets, sorted by label.
    std::vector<PresetInfo> presets(const std::string& uri) const;
    // Whether the effect says it is an analyser: one that measures the sound going through it
    // rather than changing it (meters, scopes, tuners).
    bool isAnalyser(const std::string& uri) const;

    // For the plug-in layer's own use: lilv calls happen under mutex().
    std::mutex& mutex() const { return m_mutex; }
    // Held across instantiating and freeing plug-ins, which change lilv's list of open plug-in
    // libraries and run the plug-in's own code: only threads that may wait on a plug-in take it.
    std::mutex& librariesMutex() const { return m_librariesMutex; }
    LilvWorld* lilvWorld() const { return m_world; }
    const HostNodes& nodes() const { return *m_nodes; }
    // The plug-in if it is an effect or music effect; call under mutex().
    const LilvPlugin* findEffect(const std::string& uri) const;
    // Describes every port of a plug-in; call under mutex().
    std::vector<PortInfo> describePorts(const LilvPlugin* plugin) const;

private:
    World() = default;
    // Every question about a plug-in reads its data files, so each is described once per world.
    const std::optional<PluginInfo>& describe(const LilvPlugin* plugin) const;
    std::optional<PluginInfo> describeAfresh(const LilvPlugin* plugin) const;

    mutable std::mutex m_mutex;
    mutable std::mutex m_librariesMutex;
    mutable std::unordered_map<const LilvPlugin*, std::optional<PluginInfo>> m_descriptions;
    LilvWorld* m_world = nullptr;
    std::unique_ptr<HostNodes> m_nodes;
};

} // namespace plugins
