/*
 * Builds a 60 by 40 window holding one background view, changes the view's settings and checks
 * both the values it reports and the pixels it draws. Each test makes its own Fixture, whose
 * constructor sizes and shows the window before anything is read. Drawn results go from
 * Fixture::draw() through pixelYUp, which counts rows from the bottom edge, into expectColor. A
 * test that changes a setting calls setNeedsDisplay before it draws.
 */
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowBackground.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <memory>

namespace {

constexpr int kWidth = 60, kHeight = 40;

struct Fixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Needs window to be declared first, since members are initialised in order of declaration and
    // this one takes its parent from it. The parent deletes the view, so the pointer stays a plain
    // one.
    NRUIWindowBackground* background =
        uip::View::create<NRUIWindowBackground>(QRectF(0, 0, kWidth, kHeight), window.get());
    Fixture() {
        window->resize(kWidth, kHeight);
        // Showing delivers the resize events a hidden widget holds back.
        window->show();
    }
    QImage draw() { return uitest::display(*background); }
};

// Red, green and blue may each be off by 2, so that rounding while drawing fails no test; alpha is
// not compared.
void expectColor(const QColor& actual, const uip::Color& expected, const char* where) {
    const QColor wanted = expected.toQColor();
    EXPECT_NEAR(actual.red(), wanted.red(), 2) << where;
    EXPECT_NEAR(actual.green(), wanted.green(), 2) << where;
    EXPECT_NEAR(actual.blue(), wanted.blue(), 2) << where;
}

TEST(NRUIWindowBackground, JoiningAWindowSetsTheDefaults) {
    Fixture f;
    EXPECT_TRUE(f.background->strokes());
    EXPECT_FALSE(f.background->drawsInnerShadow());
    EXPECT_EQ(f.background->cornerRadius(), 4);
    EXPECT_EQ(f.background->shadowHeight(), 5);
    EXPECT_TRUE(f.background->mouseDownCanMoveWindow());
    // The stroke colour follows the brightness: the level -2 stroke colour is passed through
    // nsColorWithLevel with the new value, 1.
    f.background->setBrightness(1);
    EXPECT_EQ(f.background->colorForKey(kNRUIStrokeColorNormal),
              NRUIColor::nsColorWithLevel(NRUIColor::uiStrokeColorWithLevel(-2), 1));
}

TEST(NRUIWindowBackground, BorderOnFourSidesSquareTopAndRoundedBottomCorners) {
    Fixture f;
    const QImage image = f.draw();
    uitest::saveSnapshot(image, "window-background-stroked");
    const uip::Color stroke = f.background->colorForKey(kNRUIStrokeColorNormal);
    const uip::Color fill = f.background->colorForKey(kNRUIBackgroundColorNormal);
    using uitest::pixelYUp;
    expectColor(pixelYUp(image, 0, 20), stroke, "left border");
    expectColor(pixelYUp(image, kWidth - 1, 20), stroke, "right border");
    expectColor(pixelYUp(image, 30, 0), stroke, "bottom border");
    expectColor(pixelYUp(image, 30, kHeight - 1), stroke, "top border");
    expectColor(pixelYUp(image, 30, 20), fill, "inside");
    // Top corners are square: the pixel just inside the corner is background.
    expectColor(pixelYUp(image, 1, kHeight - 2), fill, "top left corner");
    expectColor(pixelYUp(image, kWidth - 2, kHeight - 2), fill, "top right corner");
    // Bottom corners: the stroke colour outside the 4-point rounding.
    expectColor(pixelYUp(image, 1, 1), stroke, "bottom left corner");
    expectColor(pixelYUp(image, kWidth - 2, 1), stroke, "bottom right corner");
    // At 5 points from both edges the pixel is past the 4-point radius, so the arc no longer
    // reaches it.
    expectColor(pixelYUp(image, 5, 5), fill, "inside the bottom left rounding");
}

TEST(NRUIWindowBackground, WithoutStrokesTheWholeBoundsIsBackground) {
    Fixture f;
    f.background->setDrawsWindowBorder(false);
    EXPECT_FALSE(f.background->strokes());
    f.background->setNeedsDisplay();
    const QImage image = f.draw();
    const uip::Color fill = f.background->colorForKey(kNRUIBackgroundColorNormal);
    // These are pixels that the border or the area outside the rounding would otherwise cover, so
    // finding the fill here shows that both are gone.
    for (const QPoint corner : {QPoint(0, 0), QPoint(kWidth - 1, 0), QPoint(0, kHeight - 1), QPoint(30, 0)})
        expectColor(uitest::pixelYUp(image, corner.x(), corner.y()), fill, "edge");

    // Until it joins another window.
    QWidget other;
    // The new parent takes over deleting the view. It is declared after the fixture and so
    // destroyed first, taking the view along before the first window goes.
    f.background->setParent(&other);
    EXPECT_TRUE(f.background->strokes());
}

TEST(NRUIWindowBackground, InnerShadowBandIsDeepAtTheSidesAndShallowInTheMiddle) {
    Fixture f;
    // With the border on, the top row would differ from the fill even without a shadow.
    f.background->setStrokes(false);
    f.background->setDrawsInnerShadow(true);
    f.background->setShadowHeight(6);
    const uip::Path band = f.background->bezierPathForKey(kNRUIInnerShadowPath);
    // 6 points deep at the sides, about 2 in the middle.
    EXPECT_TRUE(band.contains({0.1, kHeight - 5.5}));
    // With a height of 6 the band ends near y 34 at the side, 40 - 6: 34.5 is inside and 33.5 is
    // not.
    EXPECT_FALSE(band.contains({0.1, kHeight - 6.5}));
    EXPECT_TRUE(band.contains({kWidth / 2.0, kHeight - 1.5}));
    EXPECT_FALSE(band.contains({kWidth / 2.0, kHeight - 2.5}));

    f.background->setNeedsDisplay();
    const QImage image = f.draw();
    uitest::saveSnapshot(image, "window-background-inner-shadow");
    // Taken from the drawn image, far below the band, so that shaded compares two drawn colours
    // exactly.
    const QColor fill = uitest::pixelYUp(image, kWidth / 2, kHeight / 2);
    const auto shaded = [&](int x, int y) { return uitest::pixelYUp(image, x, y) != fill; };
    EXPECT_TRUE(shaded(1, kHeight - 1));
    EXPECT_TRUE(shaded(1, kHeight - 3));
    EXPECT_FALSE(shaded(1, kHeight - 8));
    EXPECT_TRUE(shaded(kWidth / 2, kHeight - 1));
    EXPECT_FALSE(shaded(kWidth / 2, kHeight - 4));
}

TEST(NRUIWindowBackground, ClickCanEndTextEditingInTheWindow) {
    Fixture f;
    auto* field = new QLineEdit(f.window.get());
    field->setGeometry(100, 100, 50, 20);
    field->show();
    QApplication::setActiveWindow(f.window.get());
    field->setFocus();
    ASSERT_EQ(f.window->focusWidget(), field);

    const auto click = [&] {
        const QPointF at = f.background->mapFromBounds({30, 20});
        QMouseEvent press(QEvent::MouseButtonPress, at, f.background->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.background, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, f.background->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.background, &release);
    };
    click();
    EXPECT_EQ(f.window->focusWidget(), field);

    f.background->setDiscardWindowsFirstResponderOnClick(true);
    click();
    EXPECT_FALSE(field->hasFocus());
    // The window's own record of its focus widget is checked too, because it can outlast the loss
    // of keyboard focus.
    EXPECT_NE(f.window->focusWidget(), field);
}

} // namespace
