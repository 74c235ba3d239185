#pragma once
// Shared by the control tests: the animator's test clock, stepped by hand, a view drawn as on
// screen over white, clicks, a recorder of the actions sent and colour comparisons.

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

// A left click on the view: pressed at one point and released at another, in bounds coordinates.
inline void click(uip::View& view, const QPointF& pressAt, const QPointF& releaseAt) {
    const QPointF press = view.mapFromBounds(pressAt), release = view.mapFromBounds(releaseAt);
    QMouseEvent down(QEvent::MouseButtonPress, press, view.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, release, view.mapToGlobal(release), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &up);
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
