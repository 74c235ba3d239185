// A full redraw of the waveform view: grid, wave and scala layers marked, then the view drawn
// offscreen as the window would paint it, 1600 x 400 points, stereo, at scale 1 and 2, with two
// selections, four markers (one selected, one narrow) and the grid. Zooms: a whole 10-hour
// 44.1 kHz document and a whole 1-minute one (the pyramid, width class 1536, the same size for
// both), one second (averages) and one frame per point (raw samples); the last two are loaded
// through the view's own background load from a delegate answering from generated samples.
// The floor paints what the same redraw draws (every rectangle, path, line and text, recorded once
// beforehand; paths smoothed where the view smooths them) straight into an image of the same size
// with QPainter: the cost of painting alone.
// Beside both, compositing the view's layers with nothing to redraw. Counters: median and p99 per
// redraw in milliseconds.
// Targets: p99 within 16.7 ms at every zoom and scale; median within 1.5x the floor; the 10-hour
// document within 1.2x of the 1-minute one.
#include "bench/OffscreenApplication.h"
#include "bench/ViewPainting.h"
#include "bench/waveform/FrameTimes.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/tests/SyntheticWave.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Canvas.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 44100;
constexpr double kWidth = 1600, kHeight = 400;

struct Zoom {
    vesk::Int64 documentLength;
    vesk::Int64 begin, length;
};

const Zoom kZooms[] = {
    {44100LL * 36000, 0, 44100LL * 36000}, // the whole 10-hour document
    {44100LL * 60, 0, 44100LL * 60},       // the whole 1-minute document
    {44100LL * 36000, 44100LL * 5400, 44100},
    {44100LL * 36000, 44100LL * 5400, 1572}, // one frame per point of the waveform area
};

// What one redraw paints, in the view's logical coordinates, y down as the image is.
struct Recording {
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
};

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine(Recording& recording, double scale)
        : QPaintEngine(QPaintEngine::AllFeatures), m_recording(recording), m_scale(scale) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyTransform)
            m_toLogical = state.transform() * QTransform::fromScale(1 / m_scale, 1 / m_scale);
        if (state.state() & DirtyBrush) m_brush = state.brush();
        if (state.state() & DirtyPen) m_pen = state.pen();
        if (state.state() & DirtyFont) m_font = state.font();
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
        Recording::Lines recorded{{}, m_pen, m_antialiased};
        for (int i = 0; i < count; ++i)
            recorded.lines.push_back(m_toLogical.map(lines[i]));
        m_recording.lines.push_back(std::move(recorded));
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        drawPath(path);
    }
    void drawTextItem(const QPointF& point, const QTextItem& item) override {
        m_recording.texts.push_back({m_toLogical.map(point), item.text(), item.font(), m_pen.color()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

private:
    Recording& m_recording;
    double m_scale;
    QTransform m_toLogical;
    QBrush m_brush;
    QPen m_pen;
    QFont m_font;
    bool m_antialiased = false;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(Recording& recording, double scale) : m_engine(recording, scale), m_scale(scale) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return static_cast<int>(kWidth * m_scale);
        case PdmHeight:
            return static_cast<int>(kHeight * m_scale);
        case PdmDevicePixelRatio:
            return static_cast<int>(m_scale);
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
    mutable RecordingEngine m_engine;
    double m_scale;
};

// A view of the zoom's document and range, decorated, its data loaded through its own refresh.
struct ViewAtZoom {
    std::unique_ptr<ZBWaveView> view;
    std::shared_ptr<wavetest::WaveDelegate> delegate;
    ZBSharedPeakPyramid pyramid;

    explicit ViewAtZoom(const Zoom& zoom)
        : view(uip::View::create<ZBWaveView>(QRectF(0, 0, kWidth, kHeight))),
          delegate(std::make_shared<wavetest::WaveDelegate>(2, kRate)),
          pyramid(wavetest::pyramid(zoom.documentLength, 2, kRate)) {
        view->switchColorScheme(QStringLiteral("DEFAULT"));
        view->setDelegate(delegate);
        view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
            pyramid, 0, zoom.documentLength, {}, {}, {}, {static_cast<float>(kRate), 2, 4}, false);
        const vesk::Range range(zoom.begin, zoom.length);
        wavetest::decorate(*view, range);
        view->setRepresentedRange(range);
        const int loadsBefore = delegate->averageLoads + delegate->rawLoads;
        view->markDirty();
        const bool loads =
            ZBWaveRenderingModeFor(zoom.length, kWidth, kRate) != ZBWaveRenderingMode::PeakLevels;
        dispatch::pumpMainQueueUntil(
            [&] { return !loads || delegate->averageLoads + delegate->rawLoads > loadsBefore; });
        // The load stores its data just after answering, then marks the layers on the main queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dispatch::drainMainQueue();
    }

    // Marks the grid, wave and scala layers (the pyramid handed over again, nothing else changed).
    void markAll() {
        view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
            pyramid, 0, 0, {}, {}, {}, {}, true);
    }
};

// The window's backing store, for the view and the floor alike.
QImage targetImage(double scale) {
    return bench::windowBackingStore(QSizeF(kWidth, kHeight), scale);
}

void redraw(benchmark::State& state, bool markLayers) {
    bench::offscreenApplication();
    ViewAtZoom at(kZooms[state.range(0)]);
    const double scale = static_cast<double>(state.range(1));
    QImage target = targetImage(scale);
    bench::timedIterations(state, [&] {
        if (markLayers) at.markAll();
        QPainter painter(&target);
        at.view->displayInto(painter);
    });
}

void BM_WaveViewRedraw(benchmark::State& state) {
    redraw(state, true);
}
// The same view drawn again with nothing marked: compositing its layers alone.
void BM_WaveViewCompositeOnly(benchmark::State& state) {
    redraw(state, false);
}

void BM_WaveViewFloorPaintingAlone(benchmark::State& state) {
    bench::offscreenApplication();
    ViewAtZoom at(kZooms[state.range(0)]);
    const double scale = static_cast<double>(state.range(1));
    Recording recording;
    {
        RecordingDevice device(recording, scale);
        QPainter painter(&device);
        uip::Canvas canvas(painter, kHeight);
        // The background and the cursor are plain coloured layers.
        canvas.fillRect(QRectF(0, 0, kWidth, kHeight), uip::Color::rgb(1, 1, 1));
        const auto& layers = at.view->layer().sublayers().front()->sublayers();
        for (const auto& layer : layers) {
            if (auto* drawer = layer->delegate()) drawer->drawLayerInContext(*layer, canvas);
        }
        canvas.fillRect(at.view->cursorRect(), uip::Color::rgb(0.3f, 0.4f, 0.45f));
    }
    state.counters["rects"] = static_cast<double>(recording.fills.size());
    state.counters["texts"] = static_cast<double>(recording.texts.size());
    QImage target = targetImage(scale);
    bench::timedIterations(state, [&] {
        QPainter painter(&target);
        for (const auto& fill : recording.fills)
            painter.fillRect(fill.rect, fill.colour);
        for (const auto& shape : recording.shapes) {
            painter.setRenderHint(QPainter::Antialiasing, shape.antialiased);
            painter.setBrush(shape.brush);
            painter.setPen(shape.pen);
            painter.drawPath(shape.path);
        }
        for (const auto& lines : recording.lines) {
            painter.setRenderHint(QPainter::Antialiasing, lines.antialiased);
            painter.setPen(lines.pen);
            painter.drawLines(lines.lines.data(), static_cast<int>(lines.lines.size()));
        }
        for (const auto& text : recording.texts) {
            painter.setFont(text.font);
            painter.setPen(text.colour);
            painter.drawText(text.baseline, text.text);
        }
    });
}

void zoomsAndScales(benchmark::internal::Benchmark* bench) {
    for (int zoom = 0; zoom < 4; ++zoom)
        for (int scale = 1; scale <= 2; ++scale)
            bench->Args({zoom, scale});
    bench->ArgNames({"zoom", "scale"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_WaveViewRedraw)->Apply(zoomsAndScales);
BENCHMARK(BM_WaveViewCompositeOnly)->Apply(zoomsAndScales);
BENCHMARK(BM_WaveViewFloorPaintingAlone)->Apply(zoomsAndScales);
BENCHMARK_MAIN();
