#pragma once
// Paths shared by several views: the conversion into the form layers take (a copy whose last
// subpath is closed when it ends in a curve without a close, so curved outlines stroke as closed
// shapes) and the inner-shadow band along a rectangle's top edge.

#include "platform/ui/Path.h"

#include <QRectF>

#include <optional>

// The band between an oval and a smaller one inside it, which is cut out.
uip::Path NRUIOvalRing(const QRectF& outer, const QRectF& inner);

// None for a path with no elements.
std::optional<uip::Path> NRUICreateCGPathRefFromNSBezierPath(const uip::Path& path);

// A band `depth` deep along the top edge of rect whose lower edge arches up to a third of the
// depth below the top in the middle: the shape toolbars, status bars and scroll views fill with
// a fading shadow.
uip::Path NRUIInnerShadowBandPath(const QRectF& rect, double depth);
