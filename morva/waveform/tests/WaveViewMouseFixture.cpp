/*
 * Turns positions in the view's own coordinates into Qt mouse, wheel and gesture events and
 * delivers them to the view, while a recording delegate logs what the view reports. make() must
 * come first, since the other helpers use its view and delegate. Events are sent, not posted, so
 * the view has handled each one when a helper returns. m_held carries the pressed button from a
 * press through the drags to the release.
 */
#include "morva/waveform/tests/WaveViewMouseFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

namespace wavetest {

void WaveViewMouseTest::TearDown() {
    // The delegate keeps a raw pointer to the view, so the two are parted before the view goes. A
    // test that never called make() has no view.
    if (view) view->setDelegate({});
    view.reset();
}

// Each call replaces both view and delegate, so a test can run many cases in a row, each with an
// empty log. The width of 1028 leaves 1000 points of waveform beside the 28-point scale.
void WaveViewMouseTest::make(int channels, vesk::Int64 documentLength, vesk::Range shown) {
    view.reset(uip::View::create<MouseView>(QRectF(0, 0, 1028, 300)));
    delegate = std::make_shared<RecordingWaveDelegate>(channels, 44100.0);
    delegate->view = view.get();
    view->setDelegate(delegate);
    view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
        nullptr, 0, documentLength, {}, {}, {}, vesk::AudioFormat{44100.0f, channels, 4}, false);
    view->setRepresentedRange(shown);
}

void WaveViewMouseTest::send(QEvent::Type type, double x, double y, Qt::MouseButton button,
                             Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const QPointF local = view->mapFromBounds({x, y});
    QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(view.get(), &event);
}

void WaveViewMouseTest::press(double x, double y, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    m_held = button;
    // Qt counts the button just pressed among the held ones, but no longer counts it on its
    // release, hence the order in which press() and release() update m_held.
    send(QEvent::MouseButtonPress, x, y, button, m_held, modifiers);
}

void WaveViewMouseTest::doublePress(double x, double y, Qt::KeyboardModifiers modifiers) {
    m_held = Qt::LeftButton;
    send(QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, m_held, modifiers);
}

void WaveViewMouseTest::drag(double x, double y, Qt::KeyboardModifiers modifiers) {
    send(QEvent::MouseMove, x, y, Qt::NoButton, m_held, modifiers);
}

void WaveViewMouseTest::release(double x, double y, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    m_held = Qt::NoButton;
    send(QEvent::MouseButtonRelease, x, y, button, m_held, modifiers);
}

void WaveViewMouseTest::click(double x, double y, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    press(x, y, modifiers, button);
    release(x, y, modifiers, button);
}

// Follows Qt's own sequence, in which the second press arrives as a double-click event in place of
// a normal press.
void WaveViewMouseTest::doubleClick(double x, double y, Qt::KeyboardModifiers modifiers) {
    click(x, y, modifiers);
    doublePress(x, y, modifiers);
    release(x, y, modifiers);
}

void WaveViewMouseTest::hover(double x, double y) {
    if (!view->isActiveWindow()) {
        view->show();
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
    }
    send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton, {});
}

void WaveViewMouseTest::wheel(double x, double y, QPoint pixelDelta, QPoint angleDelta) {
    const QPointF local = view->mapFromBounds({x, y});
    QWheelEvent event(local, view->mapToGlobal(local), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      pixelDelta.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
    QApplication::sendEvent(view.get(), &event);
}

void WaveViewMouseTest::pinch(Qt::NativeGestureType type, double x, double y, double value) {
    const QPointF local = view->mapFromBounds({x, y});
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, local, local,
                              view->mapToGlobal(local), value, QPointF());
    QApplication::sendEvent(view.get(), &event);
}

std::vector<std::string> WaveViewMouseTest::takeLog() {
    std::vector<std::string> log;
    // The swap empties the delegate's log, so the next call returns only what was reported since.
    log.swap(delegate->log);
    return log;
}

} // namespace wavetest
