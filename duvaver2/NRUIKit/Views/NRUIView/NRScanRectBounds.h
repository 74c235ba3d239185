#pragma once
// Every toolkit view's bounds aligned to device pixels, for drawing that must land on whole pixels.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <QRectF>

// The view's bounds passed through its own centerScanRect.
QRectF scanRectBounds(const NRUIView& view);
