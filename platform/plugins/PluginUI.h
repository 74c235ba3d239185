// A plug-in's own X11 user interface, embedded in a native window the host gives it. Only X11
// interfaces are embedded (X11 in X11 needs no wrapper); a plug-in whose interfaces are all of
// other kinds, or need a feature we do not give, has none here and its host shows a generic view.
// An interface's library, once loaded, stays loaded until the process ends: the toolkits under
// interfaces register types that outlive any unload and cannot load again. The interface talks
// to the instance's control values: its writes go to the host's callback, and idle() shows it
// every control that changed since it last saw it (a preset, an output the render published).
// Parameters it sets by message (a file chosen in its own dialog, say) go to the host's callback
// as well, for the host to give the instance.
// Owned by its host's panel; the instance must outlive it. Main thread only (the thread of the
// window system connection whose window is the parent).
#pragma once

#include "platform/plugins/PluginPorts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct LV2UI_Descriptor;

namespace plugins {

class PluginInstance;
class World;

// Where an embeddable interface of a plug-in lives.
struct PluginUIDescription {
    std::string uri;
    std::string binaryPath;
    std::string bundlePath; // ends with a slash
};

class PluginUI {
public:
    enum class Failure {
        LibraryNotLoaded,   // the binary is missing or cannot be loaded
        NoDescriptor,       // the library does not describe an interface of that URI
        InstantiationFailed // the interface refused to start
    };

    struct Host {
        std::function<void(uint32_t port, float value)> writeControl; // a control the interface set
        std::function<void(int width, int height)> resize;            // the size the interface asks
        // A parameter the interface set with a patch:Set message.
        std::function<void(const std::string& uri, const ParameterValue& value)> setParameter;
    };

    struct Created {
        std::unique_ptr<PluginUI> ui;                   // null on failure
        Failure failure = Failure::InstantiationFailed; // why, when ui is null
    };

    // The first X11 interface of the instance's plug-in whose required features we give.
    static std::optional<PluginUIDescription> findEmbeddable(const PluginInstance& instance);
    // Whether the effect can be set up only in interfaces of its own that this host cannot show:
    // it has interfaces, none embeddable, and each needs the instance itself (instance or data
    // access), so it may work on the plug-in past the ports and messages a host drives; and the
    // plug-in has nothing else that sets it: no preset, no parameter it takes by message (a file,
    // say), and no control input a panel shows that an interface says it follows. An interface
    // that needs neither access only shows what the host could show. Any thread but the render
    // thread.
    static bool setUpOnlyInUnshownInterfaces(const World& world, const std::string& uri);
    // Loads the interface and starts it as a child of `parentWindow` (an X11 window id). The
    // interface sees every control value before this returns.
    static Created create(const PluginUIDescription& description, PluginInstance& instance,
                          uintptr_t parentWindow, Host host);
    ~PluginUI();
    PluginUI(const PluginUI&) = delete;
    PluginUI& operator=(const PluginUI&) = delete;

    // The interface's own X11 window.
    uintptr_t window() const { return m_window; }
    // The last size the interface asked for; none when it never asked.
    std::optional<std::pair<int, int>> requestedSize() const { return m_requestedSize; }
    // Shows the interface the controls that changed, then lets it run once. Does nothing more
    // once the interface has said it is closed.
    void idle();
    bool isClosed() const { return m_closed; }

private:
    PluginUI(PluginInstance& instance, Host host);
    void write(uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
    void showChangedControls();

    PluginInstance& m_instance;
    Host m_host;
    void* m_library = nullptr;
    const LV2UI_Descriptor* m_descriptor = nullptr;
    void* m_handle = nullptr;
    uintptr_t m_window = 0;
    std::optional<std::pair<int, int>> m_requestedSize;
    bool m_closed = false;
    uint32_t m_eventTransfer = 0; // the protocol of the messages it writes
    std::vector<float> m_shown;   // by port index, the control values the interface has seen

    struct Features;
    std::unique_ptr<Features> m_features;
};

} // namespace plugins
