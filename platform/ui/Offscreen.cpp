/*
 * Makes transparent offscreen images sized in device pixels and draws them back onto a canvas.
 * BorrowedOffscreen lends one static block of memory to one pass at a time, with the held flag as
 * its only guard, and falls back to an image with its own memory. drawOffscreen() turns smoothing
 * off when the target area matches the image pixel for pixel.
 */
#include "platform/ui/Offscreen.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace uip {

QSize offscreenPixelSize(const QSizeF& size, double scale) {
    // Rounds up so that a fraction of a pixel still has room: a width of 10.5 at scale 1.5 is
    // 15.75, which gives 16 pixels.
    return {int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))};
}

QImage& clearedOffscreen(QImage& buffer, const QSizeF& size, double scale) {
    const QSize pixels = offscreenPixelSize(size, scale);
    if (buffer.size() != pixels) buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(scale);
    buffer.fill(Qt::transparent);
    return buffer;
}

namespace {

struct SharedOffscreenMemory {
    std::unique_ptr<quint32[]> pixels;
    size_t capacity = 0; // in pixels
    bool held = false;
};

SharedOffscreenMemory& sharedOffscreenMemory() {
    static SharedOffscreenMemory memory;
    return memory;
}

} // namespace

BorrowedOffscreen::BorrowedOffscreen(const QSizeF& size, double scale) {
    SharedOffscreenMemory& shared = sharedOffscreenMemory();
    const QSize pixels = offscreenPixelSize(size, scale);
    // m_holdsShared stays false here, so the destructor of a nested borrower does not release
    // memory that the outer one still uses.
    if (shared.held || pixels.isEmpty()) {
        clearedOffscreen(m_image, size, scale);
        return;
    }
    const size_t needed = size_t(pixels.width()) * size_t(pixels.height());
    // The block only grows; a smaller pass uses the front of it. Replacing it is possible only
    // because nobody holds it at this point.
    if (needed > shared.capacity) {
        shared.pixels.reset(new quint32[needed]);
        shared.capacity = needed;
    }
    shared.held = m_holdsShared = true;
    // The image wraps the block without owning it, with rows packed at 4 bytes per pixel. The
    // block still holds the previous pass's pixels, hence the fill below.
    m_image = QImage(reinterpret_cast<uchar*>(shared.pixels.get()), pixels.width(), pixels.height(),
                     qsizetype(pixels.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(scale);
    m_image.fill(Qt::transparent);
}

BorrowedOffscreen::~BorrowedOffscreen() {
    if (m_holdsShared) sharedOffscreenMemory().held = false;
}

bool isOnDevicePixelBoundary(double coordinate) {
    return std::abs(coordinate - std::round(coordinate)) < 0.01;
}

bool coversWholeDevicePixels(const QPainter& painter, const QRectF& area) {
    const QTransform& transform = painter.combinedTransform();
    // Transform types are ordered, and those above TxScale rotate, shear or project; even a
    // quarter turn is refused.
    if (transform.type() > QTransform::TxScale) return false;
    const QRectF device = transform.mapRect(area);
    return isOnDevicePixelBoundary(device.left()) && isOnDevicePixelBoundary(device.top()) &&
           isOnDevicePixelBoundary(device.right()) && isOnDevicePixelBoundary(device.bottom());
}

bool copiesOneToOne(const QPainter& painter, const QRectF& area, const QSize& pixels) {
    if (!coversWholeDevicePixels(painter, area)) return false;
    const QRectF device = painter.combinedTransform().mapRect(area);
    // Lying on pixel boundaries is not enough: 100 image pixels stretched over 200 device pixels
    // are aligned but not one to one.
    return std::abs(device.width() - pixels.width()) < 0.01 &&
           std::abs(device.height() - pixels.height()) < 0.01;
}

void drawOffscreen(Canvas& canvas, const QImage& image, const QRectF& area, double opacity) {
    QPainter& painter = canvas.painter();
    const bool oneToOne = copiesOneToOne(painter, area, image.size());
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (oneToOne) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(Image(image), area, opacity);
    // The painter belongs to the canvas, so its own hint is put back for later drawing.
    if (oneToOne) painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace uip
