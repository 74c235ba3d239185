#pragma once
// What a view's layers paint, recorded once as plain rectangles, shapes, lines and texts in the view's
// logical coordinates (y down, as images are), and painted again straight with QPainter: the cost
// of painting a picture alone, without the view's own work to decide what to paint. Clips are
// not recorded: what a view clips away is painted whole.

#include "platform/ui/Layer.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace bench {

struct PaintRecording {
    struct Fill {
        QRectF rect;
        QColor colour;
    };
    struct Shape {
        QPainterPath path;
        QBrush brush;
        QPen pen;
        bool antialiased;
    };
    struct Lines {
        std::vector<QLineF> lines;
        QPen pen;
        bool antialiased;
    };
    struct Text {
        QPointF baseline;
        QString text;
        QFont font;
        QColor colour;
    };
    std::vector<Fill> fills;
    std::vector<Shape> shapes;
    std::vector<Lines> lines;
    std::vector<Text> texts;

    void clear();
    // Fills first, then shapes, lines and texts.
    void paint(QPainter& painter) const;
};

// Records the sublayers of `root` as a full redraw would paint them on a surface of `size`
// points at `scale`: a plain coloured layer as a fill of its frame, a drawn layer through its
// delegate. Clears `into` first, keeping its memory.
void recordSublayers(const uip::Layer& root, const QSizeF& size, double scale, PaintRecording& into);

} // namespace bench
