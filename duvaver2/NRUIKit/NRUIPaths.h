#pragma once
// Conversion of a toolkit path into the form layers take: a copy whose last subpath is closed when
// it ends in a curve without a close, so curved outlines stroke as closed shapes.

#include "platform/ui/Path.h"

#include <optional>

// None for a path with no elements.
std::optional<uip::Path> NRUICreateCGPathRefFromNSBezierPath(const uip::Path& path);
