#include "duvaver2/NRUIKit/NRUILabelFitting.h"

std::vector<bool> NRUILabelsThatFit(std::span<const QRectF> rects, std::span<const size_t> priority,
                                    double gap) {
    std::vector<bool> shown(rects.size(), false);
    std::vector<QRectF> kept;
    const double margin = gap / 2;
    for (const size_t index : priority) {
        if (index >= rects.size() || shown[index]) continue;
        const QRectF room = rects[index].adjusted(-margin, -margin, margin, margin);
        bool fits = true;
        for (const QRectF& other : kept)
            fits = fits && !room.intersects(other.adjusted(-margin, -margin, margin, margin));
        if (!fits && !kept.empty()) continue;
        shown[index] = true;
        kept.push_back(rects[index]);
    }
    return shown;
}
