#pragma once
// Shared by the button tests: the animator's test clock, stepped by hand, and a view drawn as on
// screen over white.

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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
