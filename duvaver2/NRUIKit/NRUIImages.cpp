/*
 * Leaves tinting and fitting to uip::Image, and strips a colour profile by decoding the bytes in
 * memory, clearing the colour space and encoding the pixels again; a failure at any of these steps
 * gives none.
 */
#include "duvaver2/NRUIKit/NRUIImages.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>

QRectF NRUISourceRectForImage(const uip::Image& image) {
    return {QPointF(0, 0), image.size()};
}

uip::Image NRUITintedImage(const uip::Image& image, const uip::Color& color) {
    return image.tinted(color);
}

uip::Image NRUIResizedImage(const uip::Image& image, const QSizeF& size) {
    return image.resizedToFit(size);
}

std::optional<QByteArray> NRUIRemoveColorSyncProfileFromImageData(const QByteArray& data) {
    QBuffer input;
    input.setData(data);
    QImageReader reader(&input);
    const QByteArray format = reader.format();
    // Our image writers hold one image per file, so an image set could not be written back whole.
    if (format.isEmpty() || reader.imageCount() > 1) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // This drops only the tag: the pixel values are not converted to another colour space.
    image.setColorSpace(QColorSpace());

    QByteArray result;
    QBuffer output(&result);
    output.open(QIODevice::WriteOnly);
    // A buffer has no file name to take a format from, so the one detected on reading is passed
    // on.
    QImageWriter writer(&output, format);
    if (!writer.write(image)) return std::nullopt;
    return result;
}
