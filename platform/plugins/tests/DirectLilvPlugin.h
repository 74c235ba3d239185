// Test and benchmark support: a plug-in run straight through lilv, with nothing of ours in
// between (its own world, no host features, every control at its default, audio in place).
// The reference our host is compared with; only for plug-ins that need no feature (mda's).
#pragma once

#include <lilv/lilv.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace plugins::testing {

class DirectLilvPlugin {
public:
    DirectLilvPlugin(const std::string& uri, double sampleRate) : m_world(lilv_world_new()) {
        lilv_world_load_all(m_world);
        LilvNode* node = lilv_new_uri(m_world, uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_world), node);
        lilv_node_free(node);
        m_instance = plugin ? lilv_plugin_instantiate(plugin, sampleRate, nullptr) : nullptr;
        if (!m_instance) throw std::runtime_error("cannot instantiate " + uri);

        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        m_controls.resize(ports);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, m_controls.data());
        LilvNode* audio = lilv_new_uri(m_world, LILV_URI_AUDIO_PORT);
        LilvNode* control = lilv_new_uri(m_world, LILV_URI_CONTROL_PORT);
        LilvNode* input = lilv_new_uri(m_world, LILV_URI_INPUT_PORT);
        for (uint32_t index = 0; index < ports; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            if (lilv_port_is_a(plugin, port, control))
                lilv_instance_connect_port(m_instance, index, &m_controls[index]);
            else if (lilv_port_is_a(plugin, port, audio))
                (lilv_port_is_a(plugin, port, input) ? m_inputs : m_outputs).push_back(index);
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(input);
        lilv_instance_activate(m_instance);
    }
    ~DirectLilvPlugin() {
        lilv_instance_deactivate(m_instance);
        lilv_instance_free(m_instance);
        lilv_world_free(m_world);
    }
    DirectLilvPlugin(const DirectLilvPlugin&) = delete;
    DirectLilvPlugin& operator=(const DirectLilvPlugin&) = delete;

    // One buffer per audio input (and output), rendered in place.
    void run(float* const* channels, uint32_t frames) {
        for (size_t channel = 0; channel < m_inputs.size(); ++channel) {
            lilv_instance_connect_port(m_instance, m_inputs[channel], channels[channel]);
            lilv_instance_connect_port(m_instance, m_outputs[channel], channels[channel]);
        }
        lilv_instance_run(m_instance, frames);
    }

private:
    LilvWorld* m_world;
    LilvInstance* m_instance = nullptr;
    std::vector<float> m_controls;
    std::vector<uint32_t> m_inputs;
    std::vector<uint32_t> m_outputs;
};

} // namespace plugins::testing
