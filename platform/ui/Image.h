#pragma once
// A bitmap image with a size in logical pixels and a scale (device pixels per logical pixel).
// A value that shares its pixels on copy. Images may be made on any thread; named() keeps a cache
// and is for the main thread only, drawNamed() is for any.

#include "platform/ui/Color.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace uip {

class Canvas;

class Image {
public:
    Image() = default;
    // Keeps the image's own device pixel ratio as its scale.
    explicit Image(QImage image);

    // A new transparent image of `size` at `scale`, drawn by `draw` in y-up coordinates.
    // An empty or invalid size gives a null image.
    static Image render(const QSizeF& size, double scale, const std::function<void(Canvas&)>& draw);
    // The image named `name`: a PNG or SVG in the toolkit's resources (":/toolkit/images/"), then in the
    // application's (":/images/"), then a drawing of our own for the few images the toolkit
    // names but does not ship. Null when none has the name. Kept once made, or taken from the
    // images drawn in advance (NamedImagesInAdvance).
    static Image named(const QString& name);
    // The same image, drawn afresh each time.
    static Image drawNamed(const QString& name);

    bool isNull() const { return m_image.isNull(); }
    QSizeF size() const;
    double scale() const;
    const QImage& qImage() const { return m_image; }

    // The image's silhouette filled with `tint`: opaque tints replace the image's colours; a tint
    // with alpha below 1 lays the silhouette over the image at that opacity.
    Image tinted(const Color& tint) const;
    // The whole image fitted into `size` keeping its aspect ratio and centred on the free axis.
    // A null image or an empty size gives a null image.
    Image resizedToFit(const QSizeF& size) const;

private:
    QImage m_image;
};

} // namespace uip
