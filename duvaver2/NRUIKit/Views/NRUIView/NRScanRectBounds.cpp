/*
 * Takes both the rectangle and the pixel alignment from the same view.
 */
#include "duvaver2/NRUIKit/Views/NRUIView/NRScanRectBounds.h"

QRectF scanRectBounds(const NRUIView& view) {
    return view.centerScanRect(view.bounds());
}
