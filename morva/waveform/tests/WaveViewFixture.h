#pragma once
// A waveform view under test: made at a frame, fed a format, a pyramid, selections and markers,
// refreshed through its real background load, and painted offscreen.

#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/tests/SyntheticWave.h"

#include <QColor>
#include <QImage>

#include <memory>

namespace wavetest {

// Counts the drawings of each content layer and lets a test open a marker's context menu.
class TestWaveView : public ZBWaveView {
public:
    int waveDraws = 0;
    int gridDraws = 0;

    void setContextMarkerID(vesk::Int64 id) { m_contextMarkerID = id; }
    void setClickLocation(vesk::Int64 frame) { m_clickLocation = frame; }
    bool cursorHidden() const { return m_cursorLayer->isHidden(); }
    QRectF cursorLayerFrame() const { return m_cursorLayer->frame(); }

protected:
    using ZBWaveView::ZBWaveView;
    friend class uip::View;
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
};

struct Document {
    int channels = 2;
    double rate = 44100;
    vesk::Int64 length = 44100 * 60;
};

struct WaveViewUnderTest {
    std::unique_ptr<TestWaveView> view;
    std::shared_ptr<WaveDelegate> delegate;

    // A view of the frame with the scheme, a delegate answering from the formula, and the document's
    // format, length and pyramid; nothing visible yet.
    WaveViewUnderTest(const QRectF& frame, const Document& document, const QString& scheme = "DEFAULT");

    // Shows the range: sets it and refreshes through the background load.
    void show(const vesk::Range& range);
    // markDirty, then pumps the main queue until every refresh has marked its layers, and paints.
    void refresh();
    QImage paint(double scale = 1.0);
};

// The colour of a point of the view's own coordinates (y up) in an image painted at scale 1.
QColor colorAt(const QImage& image, double x, double y);
// Colours within a small tolerance (16-bit rounding of the paint system).
bool sameColor(const QColor& a, const QColor& b);
QColor hexColor(const char* digits);
// The colour over white of `digits` at `alpha`.
QColor overWhite(const char* digits, double alpha);

} // namespace wavetest
