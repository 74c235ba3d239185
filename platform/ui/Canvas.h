#pragma once
// Drawing in y-up coordinates: the origin is the bottom-left corner of the surface and y grows
// upwards, so frames and paths are used with the numbers the views give. Text and images are drawn
// upright through a local flip (drawUpright).
// A Canvas borrows a QPainter for one paint pass on the thread that paints; it owns nothing.

#include "platform/ui/Color.h"
#include "platform/ui/Path.h"

#include <QPainter>
#include <QRectF>

#include <functional>
#include <span>

namespace uip {

class Image;

class Canvas {
public:
    // `height` is the painted surface's height in logical pixels (the y-down flip axis). The
    // painter's state is saved here and restored when the canvas goes.
    Canvas(QPainter& painter, double height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QPainter& painter() { return m_painter; }
    // Device pixels per logical pixel of the surface being painted.
    double devicePixelRatio() const;

    void saveGraphicsState();
    void restoreGraphicsState();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Positive degrees turn anticlockwise, as y points up.
    void rotate(double degrees);
    void concat(const QTransform& transform);

    void setCompositionMode(QPainter::CompositionMode mode);
    // Multiplies the alpha of everything drawn until the graphics state is restored.
    void setAlpha(double alpha);
    void setAntialiasing(bool on);

    void fill(const Path& path, const Color& color);
    // Strokes with the path's own line width.
    void stroke(const Path& path, const Color& color);
    // Strokes the open line through `points`, `width` points wide with square ends. Wider than a
    // device pixel it goes segment by segment, which the raster engine draws with its line
    // rasteriser instead of outlining the joined path (several times slower); the overlapping ends
    // fill the joints, so the colour must be opaque or the joints show darker.
    void strokePolyline(std::span<const QPointF> points, double width, const Color& color);
    void fillRect(const QRectF& rect, const Color& color);
    // One fill of a whole list of rectangles in one colour (a pass of waveform bars).
    void fillRects(std::span<const QRectF> rects, const Color& color);
    void clip(const Path& path);
    void clipToRect(const QRectF& rect);

    void drawImage(const Image& image, const QRectF& destination, double opacity = 1.0,
                   QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

    // Aligns a rectangle to the device pixel grid under the current transform, so that its edges
    // fall between device pixels and a fill does not blur across two of them.
    QRectF centerScanRect(const QRectF& rect) const;

    // Runs `draw` with the painter in y-down coordinates whose (0, 0, width, height) covers `rect`,
    // for content that must not appear mirrored (text, images).
    void drawUpright(const QRectF& rect, const std::function<void(QPainter&, const QRectF&)>& draw);

private:
    QPainter& m_painter;
};

} // namespace uip
