#pragma once
// A waveform view under the mouse: 1028 x 300 points, so the waveform is 1000 points wide and,
// showing frames 0 to 10,000, one point is ten frames (x = frame / 10). Events go through the
// view's Qt event handlers as a window would send them; the delegate writes every report down.
// Stereo channel 0 spans y 170 to 280 (outer band from 247 up), channel 1 y 20 to 130 (outer band
// up to 53).

#include "morva/waveform/tests/RecordingWaveDelegate.h"
#include "morva/waveform/tests/WaveViewFixture.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

namespace wavetest {

class MouseView : public TestWaveView {
public:
    vesk::Int64 contextMarkerID() const { return m_contextMarkerID; }
    bool autoscrolling() const { return m_autoScrollTimer != nullptr; }
    int32_t eventState() const { return static_cast<int32_t>(m_eventState); }

protected:
    using TestWaveView::TestWaveView;
    friend class uip::View;
};

class WaveViewMouseTest : public ::testing::Test {
protected:
    static constexpr double kInner0 = 200, kOuter0 = 270, kInner1 = 100, kOuter1 = 30;

    void TearDown() override;
    // A view of the document showing the range, with no selections or markers.
    void make(int channels = 2, vesk::Int64 documentLength = 100000,
              vesk::Range shown = vesk::Range(0, 10000));

    void press(double x, double y, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton);
    void doublePress(double x, double y, Qt::KeyboardModifiers modifiers = {});
    void drag(double x, double y, Qt::KeyboardModifiers modifiers = {});
    void release(double x, double y, Qt::KeyboardModifiers modifiers = {},
                 Qt::MouseButton button = Qt::LeftButton);
    void click(double x, double y, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton);
    // Click, release, second press of the double-click, release.
    void doubleClick(double x, double y, Qt::KeyboardModifiers modifiers = {});
    // The pointer moving with no button held (the view's window made active for hover).
    void hover(double x, double y);
    void wheel(double x, double y, QPoint pixelDelta, QPoint angleDelta);
    void pinch(Qt::NativeGestureType type, double x, double y, double value = 0);
    // The reports since the last call.
    std::vector<std::string> takeLog();

    std::unique_ptr<MouseView> view;
    std::shared_ptr<RecordingWaveDelegate> delegate;

private:
    void send(QEvent::Type type, double x, double y, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers);
    Qt::MouseButtons m_held;
};

} // namespace wavetest
