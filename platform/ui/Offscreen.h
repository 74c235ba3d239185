// Offscreen buffers that compositing reuses from frame to frame. Main thread only.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace uip {

// buffer as a transparent premultiplied image of the logical size at the scale; its pixels are
// reused when it already has the right pixel size.
QImage& clearedOffscreen(QImage& buffer, const QSizeF& size, double scale);

// A cleared image for one compositing pass, on memory that every pass on the main thread shares
// while none holds it: each view kept an image of its own size though only the pass uses it, and
// every one cost fresh pages. A pass begun while another holds the memory gets an image of its
// own. Copies of the image must not outlive the borrower.
class BorrowedOffscreen {
public:
    BorrowedOffscreen(const QSizeF& size, double scale);
    ~BorrowedOffscreen();
    BorrowedOffscreen(const BorrowedOffscreen&) = delete;
    BorrowedOffscreen& operator=(const BorrowedOffscreen&) = delete;

    QImage& image() { return m_image; }

private:
    QImage m_image;
    bool m_holdsShared = false;
};

class Canvas;

// Whether a device coordinate lies on a pixel boundary, within rounding.
bool isOnDevicePixelBoundary(double coordinate);

// The pixel size of an offscreen image of the logical size at the scale.
QSize offscreenPixelSize(const QSizeF& size, double scale);

// Whether area, in the painter's current coordinates, maps onto whole device pixels with no
// rotation or shear.
bool coversWholeDevicePixels(const QPainter& painter, const QRectF& area);

// Whether an image of `pixels` drawn into area lands one to one on the device's pixels: then it
// looks the same as its content drawn there directly.
bool copiesOneToOne(const QPainter& painter, const QRectF& area, const QSize& pixels);

// Draws an offscreen image made at the canvas's scale into area. Where its pixels land one to
// one on the device's, they are copied without smoothing, which is many times faster.
void drawOffscreen(Canvas& canvas, const QImage& image, const QRectF& area, double opacity = 1.0);

} // namespace uip
