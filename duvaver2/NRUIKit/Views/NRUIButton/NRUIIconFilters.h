#pragma once
// The looks an icon button lays over its icon: a glow while pressed or switched on, grey while
// disabled. Described as values so that a button can say which it shows, and turned into layer
// filters for drawing. Main thread.

#include "platform/ui/Layer.h"

#include <cstdint>
#include <vector>

struct NRUIIconFilter {
    enum class Kind { Bloom, Desaturation };
    Kind kind;
    double radius = 0;    // bloom only
    double intensity = 0; // bloom only
    bool operator==(const NRUIIconFilter&) const = default;
};

// In order: a bloom of `bloomRadius` at intensity 0.5 when the button is a switch that is on or is
// pressed (state 1); desaturation when it is disabled (state 3).
std::vector<NRUIIconFilter> NRUIIconFiltersForState(uint64_t state, bool switchIsOn, double bloomRadius);
std::vector<uip::LayerFilter> NRUILayerFilters(const std::vector<NRUIIconFilter>& filters);
