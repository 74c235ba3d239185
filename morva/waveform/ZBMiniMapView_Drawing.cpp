// The overview strip's wave layer: the channels' centre lines and the envelope, both highlighted
// under the box.
#include "morva/waveform/ZBMiniMapView.h"
#include "platform/ui/Canvas.h"

#include <algorithm>

void ZBMiniMapView::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (&layer != m_waveLayer.get()) {
        NRUIView::drawLayerInContext(layer, canvas);
        return;
    }
    // Mode 2 shows the background alone.
    if (m_mode == ZBWaveDisplayMode::RecordingHidden) return;
    canvas.saveGraphicsState();
    // Every rectangle lies on whole device pixels, where smoothing only costs.
    canvas.setAntialiasing(false);
    drawGrid(canvas);
    drawEnvelope(canvas);
    canvas.restoreGraphicsState();
}

void ZBMiniMapView::drawGrid(uip::Canvas& canvas) {
    if (m_data.empty()) return;
    const QRectF box = displayRangeRect();
    for (size_t c = 0; c < m_data.size(); ++c) {
        const QRectF channel = channelRect(static_cast<Int64>(c));
        const double mid = channel.y() + channel.height() * 0.5;
        canvas.fillRect(centerScanRect(QRectF(channel.x(), mid, channel.width(), 1)), m_gridStrokeColor);
        canvas.fillRect(centerScanRect(QRectF(box.x(), mid, box.width(), 1)), m_waveFormFillColorSelected);
    }
    if (m_data.size() == 2) {
        const QRectF wave = waveFormRect();
        canvas.fillRect(centerScanRect(QRectF(wave.x(), wave.y() + wave.height() * 0.5, wave.width(), 1)),
                        m_seperatorStrokeColor);
    }
}

void ZBMiniMapView::drawEnvelope(uip::Canvas& canvas) {
    if (m_data.empty() || m_data.front().empty()) return;
    const QRectF box = displayRangeRect();
    for (size_t c = 0; c < m_data.size(); ++c) {
        if (m_data[c].empty()) continue;
        drawChannelEnvelope(canvas, m_data[c], channelRect(static_cast<Int64>(c)), box);
    }
}

void ZBMiniMapView::drawChannelEnvelope(uip::Canvas& canvas, const std::vector<float>& values,
                                        const QRectF& rect, const QRectF& box) {
    canvas.saveGraphicsState();
    canvas.clipToRect(rect);
    const double columnWidth = rect.width() / static_cast<double>(values.size());
    const double mid = rect.y() + rect.height() * 0.5 + 0.5;
    // Bars of one colour go to the canvas as one list, ended by the first bar of the other colour.
    m_run.clear();
    bool runSelected = false;
    const auto flush = [&] {
        if (!m_run.empty())
            canvas.fillRects(m_run, runSelected ? m_waveFormFillColorSelected : m_waveFormFillColorNormal);
        m_run.clear();
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const double x = static_cast<double>(i) * columnWidth;
        const bool selected = box.x() <= x && x <= box.x() + box.width();
        if (selected != runSelected) {
            flush();
            runSelected = selected;
        }
        const double height = static_cast<double>(std::min(1.0f, values[i])) * rect.height();
        // Expanded outward to whole points.
        m_run.push_back(QRectF(QRectF(x, mid - height / 2, columnWidth, height).toAlignedRect()));
    }
    flush();
    canvas.restoreGraphicsState();
}
