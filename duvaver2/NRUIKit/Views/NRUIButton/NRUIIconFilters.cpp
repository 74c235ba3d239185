/*
 * Works in two steps: the button's state becomes a list of plain filter values that can be
 * compared, and that list becomes closures that each change a QImage in place, kept in the same
 * order.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconFilters.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "platform/ui/Filter.h"

std::vector<NRUIIconFilter> NRUIIconFiltersForState(uint64_t state, bool switchIsOn, double bloomRadius) {
    std::vector<NRUIIconFilter> filters;
    if (switchIsOn || state == NRUIButton::Active)
        filters.push_back({NRUIIconFilter::Kind::Bloom, bloomRadius, 0.5});
    if (state == NRUIButton::Disabled) filters.push_back({NRUIIconFilter::Kind::Desaturation});
    return filters;
}

std::vector<uip::LayerFilter> NRUILayerFilters(const std::vector<NRUIIconFilter>& filters) {
    std::vector<uip::LayerFilter> layerFilters;
    for (const NRUIIconFilter& filter : filters) {
        if (filter.kind == NRUIIconFilter::Kind::Bloom) {
            // Captures the filter by copy, since the closure is returned and outlives both the
            // loop variable and, possibly, the caller's vector.
            layerFilters.push_back([filter](QImage& image) {
                image = uip::Filter::bloomed(uip::Image(image), filter.radius, filter.intensity).qImage();
            });
        } else {
            layerFilters.push_back([](QImage& image) { uip::Filter::desaturate(image); });
        }
    }
    return layerFilters;
}
