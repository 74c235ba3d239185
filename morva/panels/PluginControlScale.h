// How one control of a plug-in maps to a slider's travel from 0 to 1 and back: geometric for a
// logarithmic control whose bounds are both above 0, else linear; integer controls round.
// Plain values; any thread.
#pragma once

#include "platform/plugins/PluginPorts.h"

class PluginControlScale {
public:
    explicit PluginControlScale(const plugins::PortInfo& port);

    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }
    bool isGeometric() const { return m_geometric; }

    float valueAtTravel(double travel) const;
    double travelOfValue(float value) const;
    // Whether a typed value lies inside the bounds.
    bool accepts(double value) const;

private:
    float rounded(double value) const;

    float m_minimum;
    float m_maximum;
    bool m_geometric;
    bool m_integer;
};
