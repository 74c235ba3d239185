#pragma once
// Colour filters on offscreen images, and a graphics effect that desaturates a whole widget tree
// (the editor's locked state). The image filters may run on any thread; the effect belongs to the
// widget it is installed on and runs on the main thread.

#include "platform/ui/Image.h"

#include <QGraphicsEffect>

namespace uip {

namespace Filter {

// Saturation 0 in place: every pixel becomes its Rec. 709 luma (0.2126 R + 0.7152 G + 0.0722 B),
// alpha kept, the pixels left premultiplied.
void desaturate(QImage& pixels);
// A glow: the image blurred over `radius` logical pixels is added to it, scaled by `intensity`.
// Black stays black; bright areas spill light onto their surroundings.
Image bloomed(const Image& image, double radius, double intensity);

} // namespace Filter

// Draws the widget it is set on (and its children) desaturated.
class DesaturationEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override;
};

} // namespace uip
