/*
 * Loads LV2 bundles into one lilv world and answers questions about the plug-ins in them. load()
 * reads the bundles' manifests first and the data they share last, because the shared data is
 * found through the manifests. The queries by URI then take m_mutex and look the plug-in up with
 * findEffect(), which passes only what describe() accepts as an effect, so an instrument or a
 * plug-in without main audio both ways looks unknown to them. A world made without lilv answers
 * them all with nothing.
 */
#include "platform/plugins/PluginWorld.h"

#include "platform/plugins/HostFeatures.h"
#include "platform/plugins/HostNodes.h"
#include "platform/plugins/LilvLibrary.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

namespace plugins {

namespace {

// For nodes lilv still owns: the text is copied and the node left alone. A null node gives "".
// Nodes the caller must free go through takeString() instead.
std::string stringOf(const LilvNode* node) {
    const char* text = node ? lilv().lilv_node_as_string(node) : nullptr;
    return text ? text : "";
}

// Takes ownership of a node lilv handed out.
std::string takeString(LilvNode* node) {
    std::string text = stringOf(node);
    lilv().lilv_node_free(node);
    return text;
}

// A port may give several values for one predicate, and one match among them is enough.
bool portHas(const LilvPlugin* plugin, const LilvPort* port, const LilvNode* predicate,
             const LilvNode* value) {
    LilvNodes* values = lilv().lilv_port_get_value(plugin, port, predicate);
    bool found = false;
    MORVA_LILV_FOREACH(nodes, i, values)
    found = found || lilv().lilv_node_equals(lilv().lilv_nodes_get(values, i), value);
    lilv().lilv_nodes_free(values);
    return found;
}

// The plug-in's main input and output groups; null where it names none.
struct MainGroups {
    // Both collections belong to this object and are freed with it, so a copy would free them
    // twice.
    LilvNodes* inputs;
    LilvNodes* outputs;
    MainGroups(const LilvPlugin* plugin, const HostNodes& n)
        : inputs(lilv().lilv_plugin_get_value(plugin, n.mainInput)),
          outputs(lilv().lilv_plugin_get_value(plugin, n.mainOutput)) {}
    ~MainGroups() {
        lilv().lilv_nodes_free(inputs);
        lilv().lilv_nodes_free(outputs);
    }
    MainGroups(const MainGroups&) = delete;
    MainGroups& operator=(const MainGroups&) = delete;
    const LilvNode* of(bool isInput) const {
        const LilvNodes* groups = isInput ? inputs : outputs;
        // Where a plug-in names several main groups, the first one lilv gives counts. The node is
        // part of the collection and lives only as long as this object.
        return groups ? lilv().lilv_nodes_get_first(groups) : nullptr;
    }
};

// An audio port carries a main channel unless it is a side chain or lies outside a main group
// the plug-in names.
bool carriesMainAudio(const LilvPlugin* plugin, const LilvPort* port, bool isInput, const MainGroups& groups,
                      const HostNodes& n) {
    // Tested before the groups, so a side chain is left out even when it sits in the main group.
    // With three audio inputs, one of them a side chain, and no main input group named, two inputs
    // count as main.
    if (lilv().lilv_port_has_property(plugin, port, n.isSideChain)) return false;
    const LilvNode* mainGroup = groups.of(isInput);
    return !mainGroup || portHas(plugin, port, n.portGroup, mainGroup);
}

// lilv reports a range value the plug-in leaves out as NaN, which would spoil each comparison made
// with it.
float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The symbol of a control's unit: the unit's own symbol where the world describes it (a blank
// node of the plug-in's, or a unit of the units vocabulary), else the unit's name in its URI.
std::string unitSymbol(LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port, const HostNodes& n) {
    LilvNodes* units = lilv().lilv_port_get_value(plugin, port, n.unit);
    const LilvNode* unit = units ? lilv().lilv_nodes_get_first(units) : nullptr;
    // A world lookup hands out a node of its own, so it is taken and freed, while the unit itself
    // belongs to the collection.
    std::string symbol = unit ? takeString(lilv().lilv_world_get(world, unit, n.unitSymbol, nullptr)) : "";
    // A blank node has no name to fall back on, so its symbol stays empty.
    if (symbol.empty() && unit && lilv().lilv_node_is_uri(unit)) {
        const std::string uri = lilv().lilv_node_as_uri(unit);
        // A URI ending in "units#db" gives "db". Without a '#' or '/' the search gives npos, and
        // npos + 1 wraps to 0, which keeps the whole text.
        symbol = uri.substr(uri.find_last_of("#/") + 1);
    }
    lilv().lilv_nodes_free(units);
    return symbol;
}

// lilv's own file URIs mangle control characters in a folder's name.
std::string fileUri(const std::string& path) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // Bytes above 127 may be negative as plain char, and shifting one would index kHex out of
        // range.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("/-._~").find(c) != std::string_view::npos) {
            uri += c;
        } else {
            // Each other byte becomes its own escape: a space is 0x20 and gives "%20", a two-byte
            // UTF-8 letter gives two escapes, and a '%' in a name gives "%25".
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    return uri;
}

// The folder a bundle's file URI names, without its closing slash.
std::string folderOf(const LilvNode* bundleUri) {
    // lilv allocates the parsed path, so it is copied into a string and given back with lilv_free.
    char* parsed =
        bundleUri ? lilv().lilv_file_uri_parse(lilv().lilv_node_as_uri(bundleUri), nullptr) : nullptr;
    std::string folder = parsed ? parsed : "";
    lilv().lilv_free(parsed);
    // The root folder "/" keeps its slash. Other folders lose theirs, so they match the bundle
    // paths load() was given, to which it adds the slash itself.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Reads the LV2 extension data each bundle's manifest names, bundle by bundle, telling each
// bundle's place before its share, so that a file there that hangs or ends the process is charged
// to the bundle naming it rather than to all of them. Each manifest is read alone in a world of its
// own, without its dynamic manifest, for the files it names for any extension the loaded world
// declares: a file a bundle names for another bundle's extension is its own doing. The loaded
// world reads the same files again afterwards, which costs little. False once a stop is asked for.
bool readEachBundlesSharedData(LilvWorld* loaded, const HostNodes& loadedNodes,
                               const std::vector<std::string>& bundles, std::stop_token stop,
                               const std::function<void(size_t)>& beforeEach) {
    // Kept as text, because a node belongs to the world that made it and each bundle below gets a
    // new world.
    std::vector<std::string> extensions;
    // The null subject is the wildcard: lilv answers with each subject that has this type.
    LilvNodes* declared =
        lilv().lilv_world_find_nodes(loaded, nullptr, loadedNodes.type, loadedNodes.extension);
    if (declared) {
        MORVA_LILV_FOREACH(nodes, i, declared) {
            const LilvNode* node = lilv().lilv_nodes_get(declared, i);
            if (lilv().lilv_node_is_uri(node)) extensions.emplace_back(lilv().lilv_node_as_uri(node));
        }
    }
    lilv().lilv_nodes_free(declared);
    // With no extension declared there is nothing to read apart, and beforeEach is not called from
    // here.
    if (extensions.empty()) return !stop.stop_requested();

    for (size_t i = 0; i < bundles.size(); ++i) {
        if (stop.stop_requested()) return false;
        beforeEach(i);
        LilvWorld* alone = lilv().lilv_world_new();
        LilvNode* no = lilv().lilv_new_bool(alone, false);
        // Must be set before the bundle is loaded, since that is when lilv would run a dynamic
        // manifest.
        lilv().lilv_world_set_option(alone, LILV_OPTION_DYN_MANIFEST, no);
        lilv().lilv_node_free(no);
        LilvNode* uri = lilv().lilv_new_uri(alone, fileUri(bundles[i] + "/").c_str());
        if (uri) lilv().lilv_world_load_bundle(alone, uri);
        lilv().lilv_node_free(uri);
        for (const std::string& extension : extensions) {
            LilvNode* subject = lilv().lilv_new_uri(alone, extension.c_str());
            // The result is ignored: a bundle that names no file for this extension simply loads
            // nothing.
            if (subject) (void)lilv().lilv_world_load_resource(alone, subject);
            lilv().lilv_node_free(subject);
        }
        // Freed on each round, so what one bundle brought in cannot lead the next one's world to
        // its files.
        lilv().lilv_world_free(alone);
    }
    // Asked once more, since the stop may have come while the last bundle was being read.
    return !stop.stop_requested();
}

} // namespace

World::~World() {
    // The nodes were made in the lilv world, so they must go before it does.
    m_nodes.reset();
    if (m_world) lilv().lilv_world_free(m_world);
}

// Without the library the world holds no plug-in. lilv's own load of its whole path would do the
// same, but could not be stopped between bundles.
std::shared_ptr<World> World::load(const std::vector<std::string>& bundles, std::stop_token stop,
                                   const std::function<void(size_t)>& beforeEach) {
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<World> world(new World());
    // m_world and m_nodes both stay null here, so the queries must test for a world, or go through
    // findEffect(), before they touch either.
    if (!lilvLibrary()) return world;
    world->m_world = lilv().lilv_world_new();
    world->m_nodes = std::make_unique<HostNodes>(world->m_world);
    for (size_t i = 0; i < bundles.size(); ++i) {
        const std::string& folder = bundles[i];
        // Dropping the half-loaded world here frees it through its destructor.
        if (stop.stop_requested()) return nullptr;
        if (beforeEach) beforeEach(i);
        LilvNode* uri = lilv().lilv_new_uri(world->m_world, fileUri(folder + "/").c_str());
        if (uri) lilv().lilv_world_load_bundle(world->m_world, uri);
        lilv().lilv_node_free(uri);
    }
    // Reading the shared data apart serves only to tell the caller whose files are being read, so
    // it is skipped without a callback. With two bundles and some extension declared, beforeEach
    // hears 0, 1, then 0, 1 again, then 2.
    if (beforeEach && !readEachBundlesSharedData(world->m_world, *world->m_nodes, bundles, stop, beforeEach))
        return nullptr;
    if (beforeEach) beforeEach(bundles.size());
    // Needs the manifests of all bundles in place, since they say where the extension data lies.
    lilv().lilv_world_load_specifications(world->m_world);
    lilv().lilv_world_load_plugin_classes(world->m_world);
    return world;
}

std::unordered_map<std::string, std::vector<std::string>> World::pluginsByBundle() const {
    std::lock_guard lock(m_mutex);
    std::unordered_map<std::string, std::vector<std::string>> plugins;
    if (!m_world) return plugins;
    const LilvPlugins* all = lilv().lilv_world_get_all_plugins(m_world);
    MORVA_LILV_FOREACH(plugins, i, all) {
        const LilvPlugin* plugin = lilv().lilv_plugins_get(all, i);
        // A bundle with several plug-ins gathers them under one key. Instruments are included too,
        // because nothing here asks describe().
        plugins[folderOf(lilv().lilv_plugin_get_bundle_uri(plugin))].push_back(
            stringOf(lilv().lilv_plugin_get_uri(plugin)));
    }
    return plugins;
}

std::vector<ParameterInfo> World::parameters(const std::string& uri) const {
    std::lock_guard lock(m_mutex);
    std::vector<ParameterInfo> parameters;
    const LilvPlugin* plugin = findEffect(uri);
    if (!plugin) return parameters;
    const HostNodes& n = *m_nodes;
    // Gives nothing when the value is absent or is not a number, so a text value is not passed on
    // as 0. The node is freed in both cases.
    const auto number = [&](const LilvNode* subject, const LilvNode* predicate) -> std::optional<double> {
        LilvNode* value = lilv().lilv_world_get(m_world, subject, predicate, nullptr);
        if (!value) return std::nullopt;
        const std::optional<double> read = lilv().lilv_node_is_int(value) || lilv().lilv_node_is_float(value)
                                               ? std::optional<double>(lilv().lilv_node_as_float(value))
                                               : std::nullopt;
        lilv().lilv_node_free(value);
        return read;
    };
    // Asked of the plug-in, which loads its data files; the parameters are described there too.
    for (const bool writable : {true, false}) {
        // The writable round runs first, which is what lets the duplicate test below drop the
        // reported twin and not the writable one.
        LilvNodes* listed =
            lilv().lilv_plugin_get_value(plugin, writable ? n.patchWritable : n.patchReadable);
        MORVA_LILV_FOREACH(nodes, i, listed) {
            const LilvNode* parameter = lilv().lilv_nodes_get(listed, i);
            if (!lilv().lilv_node_is_uri(parameter)) continue;
            const std::string id = lilv().lilv_node_as_uri(parameter);
            // A parameter both written and reported is listed once, as writable.
            if (std::ranges::any_of(parameters, [&](const ParameterInfo& known) { return known.uri == id; }))
                continue;
            ParameterInfo info;
            info.uri = id;
            // The URI stands in until a label is found, so the list never shows a blank entry for
            // want of one.
            info.label = id;
            info.writable = writable;
            if (LilvNode* label = lilv().lilv_world_get(m_world, parameter, n.label, nullptr)) {
                info.label = lilv().lilv_node_as_string(label);
                lilv().lilv_node_free(label);
            }
            if (LilvNode* range = lilv().lilv_world_get(m_world, parameter, n.range, nullptr)) {
                info.rangeUri = lilv().lilv_node_as_string(range);
                lilv().lilv_node_free(range);
            }
            info.isPath = info.rangeUri == LV2_ATOM__Path;
            // A Bool counts as an integer and so as a number too, which lets it have a range and a
            // default below.
            info.integer = info.rangeUri == LV2_ATOM__Int || info.rangeUri == LV2_ATOM__Long ||
                           info.rangeUri == LV2_ATOM__Bool;
            info.isNumber =
                info.integer || info.rangeUri == LV2_ATOM__Float || info.rangeUri == LV2_ATOM__Double;
            if (info.isNumber) {
                info.minimum = number(parameter, n.minimum);
                info.maximum = number(parameter, n.maximum);
                info.defaultValue = number(parameter, n.defaultValue);
            }
            parameters.push_back(std::move(info));
        }
        lilv().lilv_nodes_free(listed);
    }
    // lilv's order is not the plug-in's; a panel shows them in the same order every time.
    std::ranges::sort(parameters, [](const ParameterInfo& a, const ParameterInfo& b) {
        // The writable flags are swapped between the sides, so true sorts before false: a writable
        // "Zoom" comes before a reported "Attack". The URI settles equal labels.
        return std::tie(b.writable, a.label, a.uri) < std::tie(a.writable, b.label, b.uri);
    });
    return parameters;
}

std::vector<PortInfo> World::describePorts(const LilvPlugin* plugin) const {
    const HostNodes& n = *m_nodes;
    const MainGroups mainGroups(plugin, n);

    const uint32_t count = lilv().lilv_plugin_get_num_ports(plugin);
    // Filled in one call, by port index. Ports that give no range get NaN, which finiteOr()
    // replaces below.
    std::vector<float> minimums(count), maximums(count), defaults(count);
    lilv().lilv_plugin_get_port_ranges_float(plugin, minimums.data(), maximums.data(), defaults.data());

    std::vector<PortInfo> ports(count);
    for (uint32_t index = 0; index < count; ++index) {
        const LilvPort* port = lilv().lilv_plugin_get_port_by_index(plugin, index);
        PortInfo& info = ports[index];
        info.index = index;
        // The symbol stays lilv's and is only copied, whereas the name is handed out and must be
        // freed.
        info.symbol = stringOf(lilv().lilv_port_get_symbol(plugin, port));
        info.name = takeString(lilv().lilv_port_get_name(plugin, port));
        info.isInput = lilv().lilv_port_is_a(plugin, port, n.inputPort);
        // The first kind that matches wins, and a port of none of these kinds keeps the default
        // type.
        if (lilv().lilv_port_is_a(plugin, port, n.audioPort))
            info.type = PortType::Audio;
        else if (lilv().lilv_port_is_a(plugin, port, n.controlPort))
            info.type = PortType::Control;
        else if (lilv().lilv_port_is_a(plugin, port, n.atomPort))
            info.type = PortType::Atom;
        else if (lilv().lilv_port_is_a(plugin, port, n.cvPort))
            info.type = PortType::CV;
        info.connectionOptional = lilv().lilv_port_has_property(plugin, port, n.connectionOptional);

        if (info.type == PortType::Audio)
            info.isMainAudio = carriesMainAudio(plugin, port, info.isInput, mainGroups, n);
        if (info.type == PortType::Control) {
            info.minimum = finiteOr(minimums[index], 0.0f);
            // A missing maximum becomes 1, or the minimum if that is higher: a minimum of 5 gives
            // a range of 5 to 5, not a reversed one.
            info.maximum = finiteOr(maximums[index], std::max(info.minimum, 1.0f));
            // A plug-in may state its minimum above its maximum, and std::clamp has undefined
            // behaviour with reversed bounds, so they are ordered first. With minimum 10, maximum
            // 0 and default 20 the result is 10.
            info.defaultValue =
                std::clamp(finiteOr(defaults[index], info.minimum), std::min(info.minimum, info.maximum),
                           std::max(info.minimum, info.maximum));
            info.toggled = lilv().lilv_port_has_property(plugin, port, n.toggled);
            info.integer = lilv().lilv_port_has_property(plugin, port, n.integer);
            info.enumeration = lilv().lilv_port_has_property(plugin, port, n.enumeration);
            info.logarithmic = lilv().lilv_port_has_property(plugin, port, n.logarithmic);
            info.sampleRate = lilv().lilv_port_has_property(plugin, port, n.sampleRate);
            info.notOnGUI = lilv().lilv_port_has_property(plugin, port, n.notOnGUI);
            info.units = unitSymbol(m_world, plugin, port, n);
            // Only an input can switch the plug-in on or off, so an output with this designation
            // is not taken for the switch.
            info.enablesPlugin = info.isInput && portHas(plugin, port, n.designation, n.enabled);
            LilvScalePoints* points = lilv().lilv_port_get_scale_points(plugin, port);
            MORVA_LILV_FOREACH(scale_points, i, points) {
                const LilvScalePoint* point = lilv().lilv_scale_points_get(points, i);
                info.scalePoints.emplace_back(
                    lilv().lilv_node_as_float(lilv().lilv_scale_point_get_value(point)),
                    stringOf(lilv().lilv_scale_point_get_label(point)));
            }
            lilv().lilv_scale_points_free(points);
            std::sort(info.scalePoints.begin(), info.scalePoints.end());
        }
        if (info.type == PortType::Atom) {
            LilvNodes* sizes = lilv().lilv_port_get_value(plugin, port, n.minimumSize);
            if (sizes && lilv().lilv_node_is_int(lilv().lilv_nodes_get_first(sizes)))
                info.minimumBufferSize = static_cast<uint32_t>(
                    std::max(0, lilv().lilv_node_as_int(lilv().lilv_nodes_get_first(sizes))));
            lilv().lilv_nodes_free(sizes);
            info.carriesMessages = portHas(plugin, port, n.designation, n.control);
        }
    }
    return ports;
}

const std::optional<PluginInfo>& World::describe(const LilvPlugin* plugin) const {
    // Call under m_mutex, as this may add to the map. A refusal is stored as an empty optional, so
    // a plug-in that is no effect is not read again either. The reference stays valid when later
    // entries are added, since an unordered_map does not move its elements.
    auto [described, added] = m_descriptions.try_emplace(plugin);
    if (added) described->second = describeAfresh(plugin);
    return described->second;
}

std::optional<PluginInfo> World::describeAfresh(const LilvPlugin* plugin) const {
    const HostNodes& n = *m_nodes;
    // Settled before the ports are walked, so an instrument is refused even if it also has audio
    // inputs.
    if (lilv().lilv_node_equals(lilv().lilv_plugin_class_get_uri(lilv().lilv_plugin_get_class(plugin)),
                                n.instrumentPlugin))
        return std::nullopt;

    PluginInfo info;
    bool takesEvents = false;
    const MainGroups mainGroups(plugin, n);
    for (uint32_t index = 0, count = lilv().lilv_plugin_get_num_ports(plugin); index < count; ++index) {
        const LilvPort* port = lilv().lilv_plugin_get_port_by_index(plugin, index);
        const bool isInput = lilv().lilv_port_is_a(plugin, port, n.inputPort);
        if (lilv().lilv_port_is_a(plugin, port, n.audioPort) &&
            carriesMainAudio(plugin, port, isInput, mainGroups, n))
            ++(isInput ? info.audioInputs : info.audioOutputs);
        // Any atom input is enough to make this a music effect, whatever else the plug-in takes.
        takesEvents = takesEvents || (isInput && lilv().lilv_port_is_a(plugin, port, n.atomPort));
    }
    // Main ports alone were counted, so a plug-in whose only audio input is a side chain is
    // refused here.
    if (info.audioInputs == 0 || info.audioOutputs == 0) return std::nullopt;

    info.uri = stringOf(lilv().lilv_plugin_get_uri(plugin));
    info.bundle = folderOf(lilv().lilv_plugin_get_bundle_uri(plugin));
    info.name = takeString(lilv().lilv_plugin_get_name(plugin));
    info.maker = takeString(lilv().lilv_plugin_get_author_name(plugin));
    // The project is asked only when no author is named, and its node is handed out, so it is
    // freed here.
    if (info.maker.empty()) {
        if (LilvNode* project = lilv().lilv_plugin_get_project(plugin)) {
            info.maker = takeString(lilv().lilv_world_get(m_world, project, n.doapName, nullptr));
            lilv().lilv_node_free(project);
        }
    }
    info.kind = takesEvents ? PluginKind::MusicEffect : PluginKind::Effect;

    // Starts true, so a plug-in that requires nothing passes. One feature the host lacks turns it
    // false for good, but the plug-in is still described and the caller decides.
    info.requiredFeaturesProvided = true;
    LilvNodes* required = lilv().lilv_plugin_get_required_features(plugin);
    MORVA_LILV_FOREACH(nodes, i, required)
    info.requiredFeaturesProvided =
        info.requiredFeaturesProvided && HostFeatures::provides(stringOf(lilv().lilv_nodes_get(required, i)));
    lilv().lilv_nodes_free(required);
    return info;
}

const LilvPlugin* World::findEffect(const std::string& uri) const {
    if (!m_world) return nullptr;
    // lilv gives null for text that is no URI, which then counts as an unknown plug-in.
    LilvNode* node = lilv().lilv_new_uri(m_world, uri.c_str());
    const LilvPlugin* plugin =
        node ? lilv().lilv_plugins_get_by_uri(lilv().lilv_world_get_all_plugins(m_world), node) : nullptr;
    lilv().lilv_node_free(node);
    // Tests whether the description exists, not what is in it, so an instrument found by its URI
    // still gives null.
    return plugin && describe(plugin) ? plugin : nullptr;
}

std::optional<PluginInfo> World::effect(const std::string& uri) const {
    std::lock_guard lock(m_mutex);
    // findEffect() takes no lock itself. It must stay so, because m_mutex is not recursive and is
    // already held here.
    const LilvPlugin* plugin = findEffect(uri);
    if (!plugin) return std::nullopt;
    // Costs only a map lookup, since findEffect() has just had the plug-in described.
    return describe(plugin);
}

std::vector<PresetInfo> World::presets(const std::string& uri) const {
    std::lock_guard lock(m_mutex);
    std::vector<PresetInfo> presets;
    const LilvPlugin* plugin = findEffect(uri);
    if (!plugin) return presets;
    LilvNodes* related = lilv().lilv_plugin_get_related(plugin, m_nodes->preset);
    MORVA_LILV_FOREACH(nodes, i, related) {
        const LilvNode* preset = lilv().lilv_nodes_get(related, i);
        // Must come before the label is asked for: a bundle's manifest often only points to the
        // preset's own file, and the label may be written there.
        lilv().lilv_world_load_resource(m_world, preset);
        presets.push_back(
            {stringOf(preset), takeString(lilv().lilv_world_get(m_world, preset, m_nodes->label, nullptr))});
    }
    lilv().lilv_nodes_free(related);
    // Presets with equal labels keep the order lilv gave them, and those without a label, whose
    // text is "", come first.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const PresetInfo& a, const PresetInfo& b) { return a.label < b.label; });
    return presets;
}

bool World::isAnalyser(const std::string& uri) const {
    std::lock_guard lock(m_mutex);
    const LilvPlugin* plugin = findEffect(uri);
    if (!plugin) return false;
    // Every class it names, not only the one lilv takes for it.
    LilvNodes* classes = lilv().lilv_plugin_get_value(plugin, m_nodes->type);
    // Stays true once one class matches, so a plug-in that names the analyser class beside others
    // still counts.
    bool analyser = false;
    MORVA_LILV_FOREACH(nodes, i, classes)
    analyser =
        analyser || lilv().lilv_node_equals(lilv().lilv_nodes_get(classes, i), m_nodes->analyserPlugin);
    lilv().lilv_nodes_free(classes);
    return analyser;
}

} // namespace plugins
