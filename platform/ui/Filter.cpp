/*
 * Works on premultiplied 32-bit pixels. Desaturating replaces colours by greys in place; the bloom
 * blurs the four channels one after another as float planes and adds them back; the effect takes
 * the widget's rendered pixmap, desaturates it and paints it where the widget would be. The blur
 * runs as box passes along rows and columns, whose cost per sample does not grow with the radius.
 */
#include "platform/ui/Filter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace uip {

namespace {

// One pass of a running-sum box blur over `count` samples spaced `stride` apart, into `out`.
void boxBlurLine(const float* in, float* out, int count, int stride, int radius) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    float sum = 0;
    const auto at = [&](int i) { return in[std::clamp(i, 0, count - 1) * stride]; };
    for (int i = -radius; i <= radius; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        out[i * stride] = sum * scale;
        sum += at(i + radius + 1) - at(i - radius);
    }
}

// Three box passes each way approximate a Gaussian of standard deviation `sigma` (in pixels).
void gaussianBlur(std::vector<float>& plane, std::vector<float>& scratch, int width, int height,
                  double sigma) {
    const int radius = std::max(1, static_cast<int>(std::lround(sigma * std::sqrt(3.0) - 0.5)));
    // Rows go from plane to scratch and columns from scratch back to plane, so each pass leaves
    // its result in plane. The scratch buffer must be as large as the plane.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxBlurLine(plane.data() + y * width, scratch.data() + y * width, width, 1, radius);
        for (int x = 0; x < width; ++x)
            boxBlurLine(scratch.data() + x, plane.data() + x, height, width, radius);
    }
}

} // namespace

void Filter::desaturate(QImage& pixels) {
    pixels.convertTo(QImage::Format_ARGB32_Premultiplied);
    // Icons are mostly clear and of few colours: a clear pixel stays clear, and a run of one
    // colour is weighed once.
    QRgb last = 0, lastGrey = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = row[x];
            if (pixel == last) {
                row[x] = lastGrey;
                continue;
            }
            // Premultiplied components stay premultiplied under a weighted sum of them.
            const int luma = static_cast<int>(
                std::lround(0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)));
            last = pixel;
            // The weights sum to 1, so the grey exceeds neither the largest component nor alpha.
            // Opaque red (255, 0, 0) gives 54.2, stored as 54.
            lastGrey = qRgba(luma, luma, luma, qAlpha(pixel));
            row[x] = lastGrey;
        }
    }
}

Image Filter::bloomed(const Image& image, double radius, double intensity) {
    if (image.isNull()) return {};
    QImage pixels = image.qImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = pixels.width(), height = pixels.height();
    // The radius is in logical pixels: 4 at scale 2 gives a sigma of 4 device pixels. The negated
    // tests that follow also catch NaN, and then the image comes back without a glow.
    const double sigma = radius * image.scale() / 2;
    if (!(sigma > 0) || !(intensity > 0)) return Image(pixels);
    std::vector<float> plane(static_cast<size_t>(width) * height), scratch(plane.size());
    std::vector<float> glow[4];
    const auto channel = [](QRgb pixel, int c) {
        return c == 0 ? qRed(pixel) : c == 1 ? qGreen(pixel) : c == 2 ? qBlue(pixel) : qAlpha(pixel);
    };
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < width; ++x)
                plane[y * width + x] = static_cast<float>(channel(row[x], c));
        }
        // The blur overwrites the plane, which the next channel refills from the still unchanged
        // pixels; the glow is added once the four copies are made.
        gaussianBlur(plane, scratch, width, height, sigma);
        glow[c] = plane;
    }
    // A base of 200 with a glow of 150 at intensity 0.5 comes to 275 and is held at 255.
    const auto add = [intensity](int base, float extra) {
        return std::clamp(static_cast<int>(std::lround(base + intensity * extra)), 0, 255);
    };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const int alpha = add(qAlpha(row[x]), glow[3][i]);
            // Colour may not exceed alpha in premultiplied pixels.
            row[x] = qRgba(std::min(alpha, add(qRed(row[x]), glow[0][i])),
                           std::min(alpha, add(qGreen(row[x]), glow[1][i])),
                           std::min(alpha, add(qBlue(row[x]), glow[2][i])), alpha);
        }
    }
    return Image(std::move(pixels));
}

void DesaturationEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
    if (source.isNull()) return;
    QImage pixels = source.toImage();
    Filter::desaturate(pixels);
    pixels.setDevicePixelRatio(source.devicePixelRatio());
    painter->save();
    // The offset is in device coordinates already, so the painter's own transform would move and
    // scale the pixels a second time.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, pixels);
    painter->restore();
}

} // namespace uip
