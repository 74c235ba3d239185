/*
 * Converts between a control's value and slider travel, with both directions using the same curve
 * so that they undo each other, apart from rounding.
 */
#include "morva/panels/PluginControlScale.h"

#include <algorithm>
#include <cmath>

PluginControlScale::PluginControlScale(const plugins::PortInfo& port)
    : m_minimum(std::min(port.minimum, port.maximum)), m_maximum(std::max(port.minimum, port.maximum)),
      m_geometric(port.logarithmic && m_minimum > 0 && m_maximum > 0), m_integer(port.integer) {}

float PluginControlScale::valueAtTravel(double travel) const {
    const double t = std::clamp(travel, 0.0, 1.0);
    // From 20 to 20000, half travel gives 20 * 1000^0.5, about 632; linear would give 10010.
    if (m_geometric) return rounded(m_minimum * std::pow(static_cast<double>(m_maximum) / m_minimum, t));
    return rounded(m_minimum + t * (static_cast<double>(m_maximum) - m_minimum));
}

double PluginControlScale::travelOfValue(float value) const {
    // Equal bounds leave no range to divide by, so the slider rests at 0.
    if (m_maximum <= m_minimum) return 0;
    const double v = std::clamp(value, m_minimum, m_maximum);
    if (m_geometric) return std::log(v / m_minimum) / std::log(static_cast<double>(m_maximum) / m_minimum);
    return (v - m_minimum) / (static_cast<double>(m_maximum) - m_minimum);
}

bool PluginControlScale::accepts(double value) const {
    return std::isfinite(value) && value >= m_minimum && value <= m_maximum;
}

float PluginControlScale::rounded(double value) const {
    return static_cast<float>(m_integer ? std::round(value) : value);
}
