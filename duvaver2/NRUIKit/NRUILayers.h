#pragma once
// Animating a control's layers: the current transaction's timing, and placing a layer that shows
// an image at a size that changes with the control's state (icons, check marks), rendered afresh
// once per size while the layer's move and resize animate. Main thread.

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <QPointF>
#include <QSizeF>

// Within the current transaction: the layer changes take effect at once (during a live resize, for
// a layer just made) or animate over duration.
void NRUIAnimateLayerChanges(bool atOnce, double duration);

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
