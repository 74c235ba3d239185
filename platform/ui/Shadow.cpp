#include "platform/ui/Shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace uip {

namespace {

// One pass of a running-sum box blur over a line of alpha values with the given stride.
void boxBlurLine(uint8_t* line, int count, ptrdiff_t stride, int radius, std::vector<uint8_t>& scratch) {
    scratch.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        scratch[size_t(i)] = line[i * stride];
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < count) ? scratch[size_t(i)] : 0;
    for (int i = 0; i < count; ++i) {
        line[i * stride] = uint8_t(sum / window);
        const int leaving = i - radius, entering = i + radius + 1;
        if (leaving >= 0) sum -= scratch[size_t(leaving)];
        if (entering < count) sum += scratch[size_t(entering)];
    }
}

// `alpha`'s alpha channel filled with color, on an image of its size.
QImage filledSilhouette(const QImage& alpha, const Color& color) {
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(color.toQColor());
    {
        QPainter painter(&shadow);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, alpha);
    }
    return shadow;
}

} // namespace

QImage shadowImage(const QImage& source, const Color& color, double radius) {
    // Pixel for pixel: a copy at ratio 1 shares the source's pixels.
    QImage pixels = source;
    pixels.setDevicePixelRatio(1.0);
    QImage shadow;
    if (radius <= 0) {
        // Nothing to blur: the source's own alpha serves, without a copy of it.
        shadow = filledSilhouette(pixels, color);
    } else {
        const int grow = int(std::ceil(radius));
        QImage alpha(source.width() + 2 * grow, source.height() + 2 * grow, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter painter(&alpha);
            painter.drawImage(grow, grow, pixels);
        }
        // Three box passes each way come close to a Gaussian of the same reach.
        const int boxRadius = std::max(1, int(std::lround(radius / 3.0)));
        std::vector<uint8_t> scratch;
        for (int pass = 0; pass < 3; ++pass) {
            for (int y = 0; y < alpha.height(); ++y)
                boxBlurLine(alpha.scanLine(y), alpha.width(), 1, boxRadius, scratch);
            for (int x = 0; x < alpha.width(); ++x)
                boxBlurLine(alpha.bits() + x, alpha.height(), alpha.bytesPerLine(), boxRadius, scratch);
        }
        shadow = filledSilhouette(alpha, color);
    }
    shadow.setDevicePixelRatio(source.devicePixelRatio());
    return shadow;
}

} // namespace uip
