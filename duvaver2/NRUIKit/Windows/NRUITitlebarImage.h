#pragma once
// The custom title bar's background: a themed image rendered once (a 1-point frame in the stroke
// colour on the left, right and top, a highlight line under the top edge, the gradient body and,
// optionally, the baseline separator), cut into a left cap, a stretchable middle and a right cap
// of 32 points each, which every redraw only stretches across the title bar. Main thread.

#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

#include <array>
#include <cstdint>

using NRUIThreePartImage = std::array<uip::Image, 3>;

// width x height points at `scale`, colours of the current style at the brightness level.
uip::Image NRUICreateTitlebarImage(double width, double height, int64_t brightness,
                                   bool showsBaselineSeparator, double scale);
// The left 32 points, the 32 after them and the right 32 points of the image.
NRUIThreePartImage NRUICutThreePartImage(const uip::Image& image);
// The three parts of the image of that width, drawn no wider than it takes to give the same parts.
NRUIThreePartImage NRUICreateTitlebarImageThreePart(double width, double height, int64_t brightness,
                                                    bool showsBaselineSeparator, double scale);
// The caps at their own width and the rectangle's height at its two ends, the middle stretched
// between them.
void NRUIDrawThreePartImage(uip::Canvas& canvas, const NRUIThreePartImage& parts, const QRectF& rect);
