/*
 * Finds a plug-in's X11 interface, loads its library and runs it inside a parent window.
 * findEmbeddable() picks the description that create() then opens; after that the owner calls
 * idle() repeatedly. Values flow two ways: showChangedControls() sends the interface control
 * values that differ from those in m_shown, and write() takes what the interface sets, records
 * plain values in m_shown and passes them to the host's callbacks. The world is queried under its
 * mutex, while the running interface works on the instance directly.
 */
#include "platform/plugins/PluginUI.h"

#include "platform/plugins/HostFeatures.h"
#include "platform/plugins/HostNodes.h"
#include "platform/plugins/LilvLibrary.h"
#include "platform/plugins/PluginInstance.h"
#include "platform/plugins/PluginWorld.h"

#include <lv2/atom/atom.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace plugins {

namespace {

// Both given() and the array sizes in Features follow this list, so a feature added here also
// needs its entry in create(), or the interface would be accepted without receiving it.
constexpr std::array kGivenFeatures = {LV2_UI__parent,     LV2_UI__resize,        LV2_URID__map,
                                       LV2_URID__unmap,    LV2_UI__idleInterface, LV2_INSTANCE_ACCESS_URI,
                                       LV2_DATA_ACCESS_URI};

bool given(const char* feature) {
    for (const char* candidate : kGivenFeatures)
        if (std::strcmp(candidate, feature) == 0) return true;
    return false;
}

// The features the interface requires, its own description read first. Call under the world's mutex.
std::vector<std::string> requiredFeatures(const World& world, const LilvUI* ui) {
    lilv().lilv_world_load_resource(world.lilvWorld(), lilv().lilv_ui_get_uri(ui));
    LilvNodes* required = lilv().lilv_world_find_nodes(world.lilvWorld(), lilv().lilv_ui_get_uri(ui),
                                                       world.nodes().requiredFeature, nullptr);
    // Copied into strings, because the nodes' text goes away when the collection is freed below.
    std::vector<std::string> features;
    MORVA_LILV_FOREACH(nodes, i, required)
    features.emplace_back(lilv().lilv_node_as_uri(lilv().lilv_nodes_get(required, i)));
    lilv().lilv_nodes_free(required);
    return features;
}

// An X11 interface whose required features we give.
bool embeddable(const World& world, const LilvUI* ui, const std::vector<std::string>& required) {
    // An interface that requires nothing passes the second test, as all_of is true of an empty
    // list.
    return lilv().lilv_ui_is_a(ui, world.nodes().x11UI) &&
           std::ranges::all_of(required, [](const std::string& feature) { return given(feature.c_str()); });
}

// Whether the interface says it follows a port of the plug-in (an interface may serve several
// plug-ins, each notification naming its own): one built on the plug-in's controls. Call under
// the world's mutex, after the interface's description is read.
bool followsPorts(const World& world, const LilvUI* ui, const LilvPlugin* plugin) {
    LilvNodes* notifications = lilv().lilv_world_find_nodes(world.lilvWorld(), lilv().lilv_ui_get_uri(ui),
                                                            world.nodes().portNotification, nullptr);
    bool follows = false;
    MORVA_LILV_FOREACH(nodes, i, notifications) {
        LilvNode* of = lilv().lilv_world_get(world.lilvWorld(), lilv().lilv_nodes_get(notifications, i),
                                             world.nodes().uiPlugin, nullptr);
        // A notification that names no plug-in counts for whichever one is asked about. With two
        // notifications naming A and B, asking about B gives false after the first and true after
        // the second; with none at all the answer stays false.
        follows = follows || !of || lilv().lilv_node_equals(of, lilv().lilv_plugin_get_uri(plugin));
        lilv().lilv_node_free(of);
    }
    lilv().lilv_nodes_free(notifications);
    return follows;
}

// Gives an empty string when the URI cannot be parsed as a file's. The parsed path is lilv's
// allocation, so it goes back through lilv_free after the copy.
std::string pathOf(const LilvNode* fileUri) {
    char* path = lilv().lilv_file_uri_parse(lilv().lilv_node_as_uri(fileUri), nullptr);
    std::string result = path ? path : "";
    lilv().lilv_free(path);
    return result;
}

} // namespace

// What the interface is given at instantiation, kept on the heap by the PluginUI for as long as
// the interface runs. `list` points into `features`, and two of those point at the members above
// them, so the object must stay where it is. The extra slot in `list` holds the closing null.
struct PluginUI::Features {
    LV2UI_Resize resize;
    LV2_Extension_Data_Feature dataAccess;
    std::array<LV2_Feature, kGivenFeatures.size()> features;
    std::array<const LV2_Feature*, kGivenFeatures.size() + 1> list;
};

std::optional<PluginUIDescription> PluginUI::findEmbeddable(const PluginInstance& instance) {
    const World& world = *instance.world();
    // Held to the end, since the helpers need it and the nodes belong to the world; the result
    // holds only copied strings.
    std::lock_guard lock(world.mutex());
    const LilvPlugin* plugin = world.findEffect(instance.uri());
    if (!plugin) return std::nullopt;
    std::optional<PluginUIDescription> found;
    LilvUIs* uis = lilv().lilv_plugin_get_uis(plugin);
    MORVA_LILV_FOREACH(uis, i, uis) {
        const LilvUI* ui = lilv().lilv_uis_get(uis, i);
        // Tested before requiredFeatures() so that descriptions of other kinds of interface are
        // not loaded for nothing.
        if (!lilv().lilv_ui_is_a(ui, world.nodes().x11UI) ||
            !embeddable(world, ui, requiredFeatures(world, ui)))
            continue;
        found = PluginUIDescription{lilv().lilv_node_as_uri(lilv().lilv_ui_get_uri(ui)),
                                    pathOf(lilv().lilv_ui_get_binary_uri(ui)),
                                    pathOf(lilv().lilv_ui_get_bundle_uri(ui))};
        break;
    }
    lilv().lilv_uis_free(uis);
    return found;
}

// True when the plug-in has interfaces, each of them requires access into the instance and cannot
// be embedded here, and nothing else offers a way to set it up: no preset, no writable parameter,
// and no panel control that an interface follows.
bool PluginUI::setUpOnlyInUnshownInterfaces(const World& world, const std::string& uri) {
    bool onlyUnshown = false, setFromControls = false;
    {
        std::lock_guard lock(world.mutex());
        const LilvPlugin* plugin = world.findEffect(uri);
        if (!plugin) return false;
        LilvUIs* uis = lilv().lilv_plugin_get_uis(plugin);
        // `eachUnshown` starts true and would stay so for a plug-in without interfaces; `any`
        // rules that case out.
        bool any = false, eachUnshown = true, followed = false;
        MORVA_LILV_FOREACH(uis, i, uis) {
            const LilvUI* ui = lilv().lilv_uis_get(uis, i);
            any = true;
            const auto required = requiredFeatures(world, ui);
            const bool reachesIn = std::ranges::any_of(required, [](const std::string& feature) {
                return feature == LV2_INSTANCE_ACCESS_URI || feature == LV2_DATA_ACCESS_URI;
            });
            // A single interface that can be embedded, or that does not reach into the instance,
            // settles this as false. An X11 interface requiring instance access alone is
            // embeddable, since that feature is given.
            eachUnshown = eachUnshown && reachesIn && !embeddable(world, ui, required);
            // Relies on requiredFeatures() above having loaded the interface's description.
            followed = followed || followsPorts(world, ui, plugin);
        }
        lilv().lilv_uis_free(uis);
        onlyUnshown = any && eachUnshown;
        setFromControls = onlyUnshown && followed &&
                          std::ranges::any_of(world.describePorts(plugin), [](const PortInfo& port) {
                              return port.isInput && port.type == PortType::Control && !port.notOnGUI;
                          });
    }
    // Many interfaces reach into the instance only to draw it. Presets and parameters taken by
    // message (files among them) carry what the plug-in holds; controls do when its interface
    // follows them, since one that follows none may keep its setting in the instance alone.
    if (!onlyUnshown || setFromControls || !world.presets(uri).empty()) return false;
    // Parameters that are merely reported do not count, and a plug-in with no parameters gives
    // true.
    return std::ranges::none_of(world.parameters(uri),
                                [](const ParameterInfo& parameter) { return parameter.writable; });
}

// NaN equals no value, so the first showChangedControls() sends every control, whatever it holds.
PluginUI::PluginUI(PluginInstance& instance, Host host)
    : m_instance(instance), m_host(std::move(host)),
      m_shown(instance.ports().size(), std::numeric_limits<float>::quiet_NaN()),
      m_features(std::make_unique<Features>()) {}

// Each early return destroys the half-built object, whose destructor copes with a missing handle
// or library. Success is told by the non-null pointer, as the second member is the same there as
// after a failed instantiation.
PluginUI::Created PluginUI::create(const PluginUIDescription& description, PluginInstance& instance,
                                   uintptr_t parentWindow, Host host) {
    std::unique_ptr<PluginUI> ui(new PluginUI(instance, std::move(host)));
    // RTLD_NOW makes an unresolved function fail here rather than at its first call, RTLD_LOCAL
    // keeps the library's symbols from later loaded ones, and RTLD_NODELETE leaves its code mapped
    // after dlclose.
    ui->m_library = dlopen(description.binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!ui->m_library) return {nullptr, Failure::LibraryNotLoaded};
    const auto descriptorAt =
        reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(ui->m_library, "lv2ui_descriptor"));
    // Descriptors are numbered from 0 until a null one. A library without the entry function skips
    // the loop and ends as NoDescriptor.
    for (uint32_t index = 0; descriptorAt && !ui->m_descriptor; ++index) {
        const LV2UI_Descriptor* candidate = descriptorAt(index);
        if (!candidate) break;
        if (candidate->URI && description.uri == candidate->URI) ui->m_descriptor = candidate;
    }
    if (!ui->m_descriptor || !ui->m_descriptor->instantiate) return {nullptr, Failure::NoDescriptor};

    Features& features = *ui->m_features;
    // The interface may ask for a size while it is still being instantiated, before the caller has
    // the object, so the request is stored as well as passed on. The raw pointer stays good when
    // the unique_ptr is moved out.
    features.resize = {ui.get(), [](LV2UI_Feature_Handle self, int width, int height) {
                           auto* owner = static_cast<PluginUI*>(self);
                           owner->m_requestedSize = std::pair(width, height);
                           if (owner->m_host.resize) owner->m_host.resize(width, height);
                           return 0;
                       }};
    LilvInstance* plugin = instance.lilvInstance();
    features.dataAccess = {lilv_instance_get_descriptor(plugin)->extension_data};
    HostFeatures& hostFeatures = instance.hostFeatures();
    // Set before instantiation, because write() compares against it and the interface may write
    // from within its instantiate call.
    ui->m_eventTransfer =
        hostFeatures.uridMap()->map(hostFeatures.uridMap()->handle, LV2_ATOM__eventTransfer);
    // The parent feature carries the window's number itself in place of a pointer. The idle
    // feature has no data; its presence says that the host will call idle.
    features.features = {{
        {LV2_UI__parent, reinterpret_cast<void*>(parentWindow)},
        {LV2_UI__resize, &features.resize},
        {LV2_URID__map, hostFeatures.uridMap()},
        {LV2_URID__unmap, hostFeatures.uridUnmap()},
        {LV2_UI__idleInterface, nullptr},
        {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(plugin)},
        {LV2_DATA_ACCESS_URI, &features.dataAccess},
    }};
    for (size_t i = 0; i < features.features.size(); ++i)
        features.list[i] = &features.features[i];
    features.list.back() = nullptr;

    LV2UI_Widget widget = nullptr;
    ui->m_handle = ui->m_descriptor->instantiate(
        ui->m_descriptor, instance.uri().c_str(), description.bundlePath.c_str(),
        [](LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
            static_cast<PluginUI*>(self)->write(port, size, protocol, buffer);
        },
        ui.get(), &widget, features.list.data());
    if (!ui->m_handle) return {nullptr, Failure::InstantiationFailed};
    // For an X11 interface the widget is a window number, not a pointer to an object.
    ui->m_window = reinterpret_cast<uintptr_t>(widget);
    // Needs m_handle, which port_event takes, so it comes after the assignment above.
    ui->showChangedControls();
    return {std::move(ui), Failure::InstantiationFailed};
}

// The cleanup function lives in the library, so it runs before dlclose. The features are still
// there during it, as members are destroyed after this body.
PluginUI::~PluginUI() {
    if (m_handle && m_descriptor->cleanup) m_descriptor->cleanup(m_handle);
    if (m_library) dlclose(m_library);
}

void PluginUI::idle() {
    // Once the interface has reported itself closed, its functions are not called from here again.
    if (m_closed) return;
    showChangedControls();
    const auto* idleInterface =
        m_descriptor->extension_data
            ? static_cast<const LV2UI_Idle_Interface*>(m_descriptor->extension_data(LV2_UI__idleInterface))
            : nullptr;
    // A nonzero result is how an LV2 interface says that its window was closed.
    if (idleInterface && idleInterface->idle && idleInterface->idle(m_handle) != 0) m_closed = true;
}

// Takes what the interface sends, by protocol: 0 is a plain float for a control input,
// m_eventTransfer an atom for an atom input. Whatever fits neither is dropped silently.
void PluginUI::write(uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    const auto& ports = m_instance.ports();
    // The test against 0 keeps plain values out of this branch even if the mapping had given 0.
    if (protocol != 0 && protocol == m_eventTransfer) {
        // A message to an atom input: the parameters it sets go to the host; the rest has no use here.
        if (port >= ports.size() || ports[port].type != PortType::Atom || !ports[port].isInput) return;
        const auto set = m_instance.parameterSetBy(static_cast<const LV2_Atom*>(buffer), size);
        if (set && m_host.setParameter) m_host.setParameter(set->first, set->second);
        return;
    }
    // Otherwise only plain control values.
    if (protocol != 0 || size != sizeof(float) || !buffer || port >= ports.size() ||
        ports[port].type != PortType::Control || !ports[port].isInput)
        return;
    float value;
    // Copied bytewise, since the buffer is untyped and need not be aligned for a float.
    std::memcpy(&value, buffer, sizeof value);
    if (!std::isfinite(value)) return;
    // What it wrote it has seen; a value clamped on the way is shown back at the next idle.
    m_shown[port] = value;
    // If the control's range is 0 to 1 and the interface writes 1.5, m_shown holds 1.5; once the
    // host has set the port, it reads 1, so the next idle finds a difference and sends 1.
    if (m_host.writeControl) m_host.writeControl(port, value);
}

void PluginUI::showChangedControls() {
    if (!m_descriptor->port_event) return;
    for (const PortInfo& port : m_instance.ports()) {
        // Control outputs pass too, so meters and the like follow what the last run() published.
        if (port.type != PortType::Control) continue;
        const float value = m_instance.portValue(port.index);
        if (value == m_shown[port.index]) continue;
        // Recorded before the call, because the interface may answer by writing the same port, and
        // write() must have the last word on m_shown.
        m_shown[port.index] = value;
        // Protocol 0 means one plain float; the buffer is a local, valid just for the call.
        m_descriptor->port_event(m_handle, port.index, sizeof value, 0, &value);
    }
}

} // namespace plugins
