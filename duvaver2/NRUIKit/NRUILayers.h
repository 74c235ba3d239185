#pragma once
// Placing a layer that shows an image at a size that changes with a control's state (icons, check
// marks): the image is rendered afresh once per size, and the layer's move and resize animate.
// Main thread.

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <QPointF>
#include <QSizeF>

struct NRUIImageLayerPlacement {
    QPointF position; // the layer's centre
    QSizeF size;
    double resizeDuration = 0;
    // A layer just made takes its place and size at once.
    bool fresh = false;
    // While the window is resized live the layer follows at once.
    bool inLiveResize = false;
};

// Moves the layer to the position; when its size differs, shows the image rendered at the size in
// whole points at `scale` and resizes the layer over the duration.
void NRUIPlaceImageLayer(uip::Layer& layer, const uip::Image& image, const NRUIImageLayerPlacement& placement,
                         double scale);
