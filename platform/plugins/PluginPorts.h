// What the host knows of each port of a plug-in: its role, and for controls the range a panel
// shows. Plain values, made by the World under its lock and copied freely afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plugins {

enum class PortType { Audio, Control, Atom, CV, Unknown };

struct PortInfo {
    uint32_t index = 0;
    std::string symbol;
    std::string name;
    PortType type = PortType::Unknown;
    bool isInput = false;
    bool isMainAudio = false;        // an audio port of the main group (or any, with no main group)
    bool connectionOptional = false; // may be left unconnected
    // Controls: range, default and how a panel shows them.
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    bool toggled = false;
    bool integer = false;
    bool enumeration = false; // one of the scale points
    bool logarithmic = false;
    bool sampleRate = false;    // the bounds are fractions of the sample rate
    bool notOnGUI = false;      // not for a panel
    std::string units;          // the unit's symbol ("dB", "ms"); empty when none is given
    bool enablesPlugin = false; // the lv2:enabled switch: 0 bypasses the plug-in
    std::vector<std::pair<float, std::string>> scalePoints;
    uint32_t minimumBufferSize = 0; // atom ports: the buffer size asked for
    bool carriesMessages = false;   // atom ports: designated lv2:control, the port for patch messages
};

// A value the plug-in takes (patch:writable) or reports (patch:readable) by message through its
// atom ports rather than by a port of its own.
struct ParameterInfo {
    std::string uri;
    std::string label; // the URI when the plug-in gives none
    bool isPath = false;
    bool isNumber = false; // atom:Float, Double, Int, Long or Bool
    bool integer = false;  // Int, Long or Bool
    bool writable = true;  // else only reported
    // Numbers: the range and default, where the plug-in gives them.
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> defaultValue;
    std::string rangeUri; // rdfs:range; empty when none is given
};

// A parameter's value: a file's path, or a number.
using ParameterValue = std::variant<std::string, double>;

} // namespace plugins
