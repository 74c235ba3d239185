#pragma once
// Shared by the control tests: the animator's test clock, stepped by hand, a view drawn as on
// screen over white, real Qt mouse events sent through a view at points of its y-up bounds, a
// recorder of the actions sent and colour comparisons.

#include "platform/ui/Animator.h"
#include "platform/ui/Color.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override { uip::Animator::shared().useTestClock(true); }
    void TearDown() override { uip::Animator::shared().useTestClock(false); }
    static void advance(double seconds) { uip::Animator::shared().advance(seconds * 1000); }
};

inline QImage viewSnapshot(uip::View& view) {
    QImage image(view.width(), view.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.displayInto(painter);
    return image;
}

// Real Qt mouse events through the view's own event handling.
namespace mouse {

inline void send(uip::View& view, QEvent::Type type, const QPointF& boundsPoint, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF local = view.mapFromBounds(boundsPoint);
    QMouseEvent event(type, local, view.mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(&view, &event);
}
inline void press(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(view, QEvent::MouseButtonPress, p, button, button, modifiers);
}
inline void drag(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton) {
    send(view, QEvent::MouseMove, p, Qt::NoButton, button);
}
inline void release(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(view, QEvent::MouseButtonRelease, p, button, Qt::NoButton, modifiers);
}
inline void move(uip::View& view, const QPointF& p) {
    send(view, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}
inline void click(uip::View& view, const QPointF& p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    press(view, p, button, modifiers);
    release(view, p, button, modifiers);
}
inline void enter(uip::View& view, const QPointF& p) {
    const QPointF local = view.mapFromBounds(p);
    QEnterEvent event(local, local, view.mapToGlobal(local));
    QApplication::sendEvent(&view, &event);
}
inline void leave(uip::View& view) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&view, &event);
}

} // namespace mouse

// A left click on the view: pressed at one point and released at another, in bounds coordinates.
inline void click(uip::View& view, const QPointF& pressAt, const QPointF& releaseAt) {
    mouse::press(view, pressAt);
    mouse::release(view, releaseAt);
}

// Records the actions that reach it, in order.
struct Recorder : QObject, uip::Responder {
    std::vector<std::string> received;
    explicit Recorder(std::initializer_list<std::string> actions) {
        for (const auto& action : actions)
            respondTo(action, [this, action](QObject*) { received.push_back(action); });
    }
};

inline void expectNear(const uip::Color& actual, const uip::Color& expected, double tolerance = 1e-4) {
    EXPECT_NEAR(actual.redComponent(), expected.redComponent(), tolerance);
    EXPECT_NEAR(actual.greenComponent(), expected.greenComponent(), tolerance);
    EXPECT_NEAR(actual.blueComponent(), expected.blueComponent(), tolerance);
    EXPECT_NEAR(actual.alphaComponent(), expected.alphaComponent(), tolerance);
}

// A painted pixel within `tolerance` of the colour in each of red, green and blue.
inline bool near(const QColor& actual, const uip::Color& expected, int tolerance = 2) {
    const QColor wanted = expected.toQColor();
    return std::abs(actual.red() - wanted.red()) <= tolerance &&
           std::abs(actual.green() - wanted.green()) <= tolerance &&
           std::abs(actual.blue() - wanted.blue()) <= tolerance;
}
