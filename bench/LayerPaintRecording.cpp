/*
 * Captures what a layer tree paints by running its drawing code against a paint device that has no
 * pixels. recordSublayers puts a QPainter and a canvas on that device, and the painter passes
 * state changes and primitives to the device's engine. The engine keeps the latest transform,
 * brush, pen and antialiasing, and appends each supported primitive to the caller's recording with
 * the state it needs. paint() later replays those lists on another painter with no layer or
 * delegate involved.
 */
#include "bench/LayerPaintRecording.h"

#include "platform/ui/Canvas.h"

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPolygonF>

#include <utility>

namespace bench {

namespace {

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine(PaintRecording& recording, double scale)
        : QPaintEngine(QPaintEngine::AllFeatures), m_recording(recording), m_scale(scale) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        // Only the dirty parts are read; the members keep the rest from earlier updates. The
        // painter's transform ends in device pixels, so the scale is divided out last: at scale 2,
        // x = 5 under a translation of 10 becomes 30, then 15 in the recording.
        if (state.state() & DirtyTransform)
            m_toLogical = state.transform() * QTransform::fromScale(1 / m_scale, 1 / m_scale);
        if (state.state() & DirtyBrush) m_brush = state.brush();
        if (state.state() & DirtyPen) m_pen = state.pen();
        if (state.state() & DirtyHints) m_antialiased = state.renderHints().testFlag(QPainter::Antialiasing);
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            m_recording.fills.push_back({m_toLogical.mapRect(rects[i]), m_brush.color()});
    }
    void drawPath(const QPainterPath& path) override {
        m_recording.shapes.push_back({m_toLogical.map(path), m_brush, m_pen, m_antialiased});
    }
    void drawLines(const QLineF* lines, int count) override {
        PaintRecording::Lines recorded{{}, m_pen, m_antialiased};
        for (int i = 0; i < count; ++i)
            recorded.lines.push_back(m_toLogical.map(lines[i]));
        m_recording.lines.push_back(std::move(recorded));
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPainterPath path;
        // The points stay unmapped here, because drawPath applies m_toLogical and a second mapping
        // would move them twice.
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        drawPath(path);
    }
    void drawTextItem(const QPointF& point, const QTextItem& item) override {
        // Only the baseline point is mapped; the font is stored as it came. Text takes its colour
        // from the pen, not the brush.
        m_recording.texts.push_back({m_toLogical.map(point), item.text(), item.font(), m_pen.color()});
    }
    // QPaintEngine requires this override; pixmaps leave nothing in the recording.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

private:
    PaintRecording& m_recording;
    double m_scale;
    QTransform m_toLogical;
    QBrush m_brush;
    QPen m_pen;
    bool m_antialiased = false;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(PaintRecording& recording, const QSizeF& size, double scale)
        : m_engine(recording, scale), m_size(size), m_scale(scale) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return static_cast<int>(m_size.width() * m_scale);
        case PdmHeight:
            return static_cast<int>(m_size.height() * m_scale);
        case PdmDevicePixelRatio:
            return static_cast<int>(m_scale);
        // The fixed-point form keeps a fraction such as 1.5, which the whole-number metric above
        // cuts to 1.
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(m_scale * devicePixelRatioFScale());
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    // Mutable because paintEngine() is const yet must hand out a pointer through which the painter
    // changes the engine.
    mutable RecordingEngine m_engine;
    QSizeF m_size;
    double m_scale;
};

} // namespace

void PaintRecording::clear() {
    fills.clear();
    shapes.clear();
    lines.clear();
    texts.clear();
}

// Order holds within a kind but not between kinds: a fill recorded after a shape is painted
// beneath it. The painter's pen, brush, font and antialiasing hint are left changed, so a caller
// that needs them must save them.
void PaintRecording::paint(QPainter& painter) const {
    for (const auto& fill : fills)
        painter.fillRect(fill.rect, fill.colour);
    for (const auto& shape : shapes) {
        painter.setRenderHint(QPainter::Antialiasing, shape.antialiased);
        painter.setBrush(shape.brush);
        painter.setPen(shape.pen);
        painter.drawPath(shape.path);
    }
    for (const auto& run : lines) {
        painter.setRenderHint(QPainter::Antialiasing, run.antialiased);
        painter.setPen(run.pen);
        painter.drawLines(run.lines.data(), static_cast<int>(run.lines.size()));
    }
    for (const auto& text : texts) {
        painter.setFont(text.font);
        painter.setPen(text.colour);
        painter.drawText(text.baseline, text.text);
    }
}

void recordSublayers(const uip::Layer& root, const QSizeF& size, double scale, PaintRecording& into) {
    into.clear();
    RecordingDevice device(into, size, scale);
    // Declared after the device so that it is destroyed first and ends painting while the engine
    // still exists.
    QPainter painter(&device);
    uip::Canvas canvas(painter, size.height());
    for (const auto& layer : root.sublayers()) {
        if (layer->isHidden()) continue;
        const QRectF frame = layer->frame();
        // Filled before the translation, since the frame is in the root's coordinates, and before
        // the delegate check, so a layer without a delegate still leaves its background.
        if (!layer->backgroundColor().isClear()) canvas.fillRect(frame, layer->backgroundColor());
        auto* drawer = layer->delegate();
        if (!drawer) continue;
        // A layer draws in its bounds' coordinates.
        canvas.saveGraphicsState();
        // With frame x 100 and bounds x 30 the shift is 70, so content drawn at 30 lands on the
        // frame's edge at 100.
        canvas.translate(frame.x() - layer->bounds().x(), frame.y() - layer->bounds().y());
        drawer->drawLayerInContext(*layer, canvas);
        canvas.restoreGraphicsState();
    }
}

} // namespace bench
