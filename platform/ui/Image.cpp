/*
 * Makes images by painting into transparent premultiplied pixels whose device pixel ratio carries
 * the scale. Named images come from a cache, then from those drawn in advance, then from resources
 * or a fallback drawing. Tinting and fitting paint this image into a new one through the same
 * render step, so the original stays as it was.
 */
#include "platform/ui/Image.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/ImageFallbacks.h"
#include "platform/ui/NamedImagesInAdvance.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace uip {

namespace {

// Drawn once at twice its own size, so it stays sharp on the denser screens too.
constexpr double kSvgScale = 2.0;

Image renderedSvg(const QString& path) {
    QSvgRenderer renderer(path);
    // The default size comes from the SVG itself; 16 by 16 becomes 32 by 32 pixels with a logical
    // size of 16 by 16. A file that cannot be parsed or has no size gives a null image.
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) return {};
    QImage pixels(size * kSvgScale, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        renderer.render(&painter);
    }
    pixels.setDevicePixelRatio(kSvgScale);
    return Image(std::move(pixels));
}

} // namespace

Image::Image(QImage image) : m_image(std::move(image)) {}

Image Image::render(const QSizeF& size, double scale, const std::function<void(Canvas&)>& draw) {
    if (!(size.width() > 0) || !(size.height() > 0) || !(scale > 0)) return {};
    // Rounding up keeps a fractional edge inside the image: 10.2 logical pixels at scale 2 need
    // 20.4, so 21 are made.
    QImage pixels(static_cast<int>(std::ceil(size.width() * scale)),
                  static_cast<int>(std::ceil(size.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) return {};
    pixels.setDevicePixelRatio(scale);
    pixels.fill(Qt::transparent);
    {
        // The painter must be gone before the pixels are moved into the result, hence the inner
        // block; the same holds for the SVG above.
        QPainter painter(&pixels);
        Canvas canvas(painter, size.height());
        draw(canvas);
    }
    return Image(std::move(pixels));
}

Image Image::named(const QString& name) {
    static QHash<QString, Image> cache;
    if (const auto cached = cache.constFind(name); cached != cache.constEnd()) return *cached;
    const std::optional<Image> drawnInAdvance = NamedImagesInAdvance::take(name);
    const Image image = drawnInAdvance ? *drawnInAdvance : drawNamed(name);
    // A null result is not kept, so the next call for that name searches again.
    if (!image.isNull()) cache.insert(name, image);
    return image;
}

Image Image::drawNamed(const QString& name) {
    Image image;
    for (const char* directory : {":/toolkit/images/", ":/images/"}) {
        const QString path = QString::fromLatin1(directory) + name;
        // A PNG that exists but fails to load falls through to the SVG of the same name, then to
        // the next directory.
        if (QFile::exists(path + QStringLiteral(".png")) && image.m_image.load(path + QStringLiteral(".png")))
            break;
        if (QFile::exists(path + QStringLiteral(".svg"))) {
            image = renderedSvg(path + QStringLiteral(".svg"));
            if (!image.isNull()) break;
        }
    }
    if (image.isNull()) image = drawnFallbackImage(name);
    return image;
}

QSizeF Image::size() const {
    return m_image.deviceIndependentSize();
}
double Image::scale() const {
    return m_image.devicePixelRatio();
}

Image Image::tinted(const Color& tint) const {
    if (isNull()) return {};
    const QRectF whole(QPointF(0, 0), size());
    const Image silhouette = render(size(), scale(), [&](Canvas& canvas) {
        // The tint is laid down opaque and DestinationIn keeps it where this image has alpha. The
        // tint's own alpha is applied later, as the silhouette's opacity over the image.
        canvas.fillRect(whole, tint.withAlphaComponent(1.0f));
        canvas.drawImage(*this, whole, 1.0, QPainter::CompositionMode_DestinationIn);
    });
    if (tint.alphaComponent() == 1.0f) return silhouette;
    return render(size(), scale(), [&](Canvas& canvas) {
        canvas.drawImage(*this, whole);
        canvas.drawImage(silhouette, whole, tint.alphaComponent());
    });
}

Image Image::resizedToFit(const QSizeF& target) const {
    if (isNull() || !(target.width() > 0) || !(target.height() > 0)) return {};
    const QSizeF own = size();
    QRectF drawn(QPointF(0, 0), target);
    if (own != target) {
        const float xRatio = static_cast<float>(target.width() / own.width());
        const float yRatio = static_cast<float>(target.height() / own.height());
        // The smaller ratio fits both axes. An image of 100 by 50 in a 40 by 40 target has ratios
        // 0.4 and 0.8, is drawn 40 by 20, and moves 10 along the free vertical axis.
        const float factor = std::min(xRatio, yRatio);
        drawn.setSize(QSizeF(own.width() * factor, own.height() * factor));
        if (yRatio > xRatio)
            drawn.moveTop((target.height() - drawn.height()) * 0.5);
        else if (xRatio > yRatio)
            drawn.moveLeft((target.width() - drawn.width()) * 0.5);
    }
    return render(target, scale(), [&](Canvas& canvas) { canvas.drawImage(*this, drawn); });
}

} // namespace uip
