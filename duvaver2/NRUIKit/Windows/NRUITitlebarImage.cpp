#include "duvaver2/NRUIKit/Windows/NRUITitlebarImage.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/Path.h"

#include <cmath>

namespace {

constexpr double kPartWidth = 32;

// The narrowest width whose image has the same three parts as one `width` wide: the bar is the
// same all along between its ends, so a narrower one holds the same ends as long as they do not
// meet, and its right end lands on whole device pixels, where the cut copies them unchanged.
double narrowestWidthWithTheSameParts(double width, double scale) {
    for (double narrow = 3 * kPartWidth; narrow < width; ++narrow) {
        const double shift = (width - narrow) * scale;
        if (std::abs(shift - std::round(shift)) < 1e-9) return narrow;
    }
    return width;
}

} // namespace

uip::Image NRUICreateTitlebarImage(double width, double height, int64_t brightness,
                                   bool showsBaselineSeparator, double scale) {
    return uip::Image::render({width, height}, scale, [&](uip::Canvas& canvas) {
        const double w = width, h = height;
        uip::Path gradientPath = uip::Path::roundedRect({1, 1, w - 2, h - 3}, 3, 3);
        gradientPath.appendRect({1, 0, w - 2, 12});
        uip::Path highlightPath = uip::Path::roundedRect({1, 1, w - 2, h - 2}, 4, 4);
        highlightPath.appendRect({1, 0, 12, 12});
        highlightPath.appendRect({w - 13, 0, 12, 12});

        canvas.fillRect({0, 0, w, h}, NRUIColor::uiStrokeColorWithLevel(-2));
        canvas.fill(highlightPath, NRUIColor::uiWindowTitlebarHighlightColorWithLevel(brightness));
        NRUIColor::uiWindowTitlebarGradientWithLevel(brightness).fill(canvas, gradientPath, 90);
        if (showsBaselineSeparator) {
            canvas.fillRect({1, 1, w - 2, 1}, NRUIColor::uiWindowTitlebarSecondInnerShadowColor(brightness));
            canvas.fillRect({1, 0, w - 2, 1}, NRUIColor::uiWindowTitlebarBaseSeperatorColor(brightness));
        }
    });
}

NRUIThreePartImage NRUICreateTitlebarImageThreePart(double width, double height, int64_t brightness,
                                                    bool showsBaselineSeparator, double scale) {
    return NRUICutThreePartImage(NRUICreateTitlebarImage(narrowestWidthWithTheSameParts(width, scale), height,
                                                         brightness, showsBaselineSeparator, scale));
}

NRUIThreePartImage NRUICutThreePartImage(const uip::Image& image) {
    const QSizeF size = image.size();
    const auto part = [&](double x) {
        return uip::Image::render({kPartWidth, size.height()}, image.scale(), [&](uip::Canvas& canvas) {
            // The source image is drawn shifted so that its slice at x lands on the part.
            canvas.drawImage(image, QRectF(-x, 0, size.width(), size.height()));
        });
    };
    return {part(0), part(kPartWidth), part(size.width() - kPartWidth)};
}

void NRUIDrawThreePartImage(uip::Canvas& canvas, const NRUIThreePartImage& parts, const QRectF& rect) {
    const double capWidth = parts[0].size().width();
    const double rightWidth = parts[2].size().width();
    canvas.drawImage(parts[0], {rect.x(), rect.y(), capWidth, rect.height()});
    canvas.drawImage(parts[1],
                     {rect.x() + capWidth, rect.y(), rect.width() - capWidth - rightWidth, rect.height()});
    canvas.drawImage(parts[2], {rect.right() - rightWidth, rect.y(), rightWidth, rect.height()});
}
