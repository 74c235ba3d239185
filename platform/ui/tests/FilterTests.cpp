/*
 * Checks desaturation and bloom on small images whose results can be worked out by hand, and then
 * desaturation as a graphics effect on a live widget. Desaturation works in place on a QImage,
 * whereas bloom returns a new Image and leaves its source as it was.
 */
#include "platform/ui/Filter.h"

#include "UiTestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using uip::Color;
using uip::Image;

namespace {

Image filled(const Color& color, int size = 16) {
    return Image::render({double(size), double(size)}, 1.0, [&](uip::Canvas& canvas) {
        canvas.fillRect({0, 0, double(size), double(size)}, color);
    });
}

QImage desaturated(const Image& image) {
    // QImage shares its pixels until one side writes, so desaturating this copy does not alter the
    // image passed in.
    QImage pixels = image.qImage();
    uip::Filter::desaturate(pixels);
    return pixels;
}

} // namespace

TEST(UipFilter, DesaturatingPureRedGivesTheRec709Grey) {
    const QColor grey = desaturated(filled(Color::rgb(1, 0, 0))).pixelColor(3, 3);
    EXPECT_EQ(grey, QColor(54, 54, 54)); // 0.2126 x 255
    // Green weighs 0.7152, and 0.7152 x 255 is 182.4, hence 182.
    const QColor green = desaturated(filled(Color::rgb(0, 1, 0))).pixelColor(3, 3);
    EXPECT_EQ(green, QColor(182, 182, 182));
}

TEST(UipFilter, DesaturatingInPlaceWeighsEveryPixelAcrossRunsAndClearGaps) {
    const QRgb red = qRgba(255, 0, 0, 255), halfGreen = qRgba(0, 128, 0, 128);
    // Equal neighbours form runs, clear pixels break them, and each colour returns after a gap. A
    // grey carried over from the wrong pixel would show up as a mismatch.
    const QRgb source[] = {red, red, 0, red, halfGreen, halfGreen, 0, halfGreen};
    QImage pixels(8, 1, QImage::Format_ARGB32_Premultiplied);
    std::copy(std::begin(source), std::end(source), reinterpret_cast<QRgb*>(pixels.scanLine(0)));
    uip::Filter::desaturate(pixels);
    // The pixels are premultiplied, so the weight applies to the stored 128: 91.5 rounds to 92,
    // and the alpha stays 128.
    const QRgb grey = qRgba(54, 54, 54, 255), halfGrey = qRgba(92, 92, 92, 128); // 0.7152 x 128
    const QRgb expected[] = {grey, grey, 0, grey, halfGrey, halfGrey, 0, halfGrey};
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(0));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row[x], expected[x]) << "pixel " << x;
}

TEST(UipFilter, BloomBrightensAroundABrightSpotAndLeavesBlackBlack) {
    const Image spot = Image::render({32, 32}, 1.0, [](uip::Canvas& canvas) {
        canvas.fillRect({0, 0, 32, 32}, Color::rgb(0, 0, 0));
        // The spot covers 14 to 18 on both axes of a 32-wide image, so it sits in the same place
        // whether y runs up or down. The probe at x = 12 is two pixels outside it and can only be
        // lit by the bloom.
        canvas.fillRect({14, 14, 4, 4}, Color::rgb(1, 1, 1));
    });
    const Image bloomed = uip::Filter::bloomed(spot, 4, 1.0);
    uitest::saveSnapshot(bloomed.qImage(), "UipFilter.Bloom");
    EXPECT_EQ(spot.qImage().pixelColor(12, 16).lightness(), 0);
    EXPECT_GT(bloomed.qImage().pixelColor(12, 16).lightness(), 20);
    EXPECT_EQ(bloomed.qImage().pixelColor(16, 16), QColor(255, 255, 255));
    EXPECT_EQ(bloomed.qImage().pixelColor(0, 0).lightness(), 0);

    const Image black = uip::Filter::bloomed(filled(Color::rgb(0, 0, 0)), 4, 2.0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(black.qImage().pixelColor(x, y), QColor(0, 0, 0));
}

TEST(UipFilter, DesaturationEffectGreysAWidgetTree) {
    QWidget parent;
    parent.resize(20, 20);
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    parent.setPalette(palette);
    // The widget takes ownership of the effect and deletes it.
    parent.setGraphicsEffect(new uip::DesaturationEffect);
    const QImage grabbed = parent.grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(10, 10), QColor(54, 54, 54));
    // A disabled effect is bypassed, so the same widget must show its red again.
    parent.graphicsEffect()->setEnabled(false);
    EXPECT_EQ(parent.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
}
