#pragma once
// Conversion of a toolkit path into the form layers take: a copy whose last subpath is closed when
// it ends in a curve without a close, so curved outlines stroke as closed shapes.

#include "platform/ui/Path.h"

#include <optional>

// The band between an oval and a smaller one inside it, which is cut out.
uip::Path NRUIOvalRing(const QRectF& outer, const QRectF& inner);

// None for a path with no elements.
std::optional<uip::Path> NRUICreateCGPathRefFromNSBezierPath(const uip::Path& path);
