/*
 * Checks the image helpers for tinting, resizing and stripping a colour profile against small
 * images made in code. The tint and resize tests read single pixels, with y counted upwards, at
 * points chosen inside and outside the painted shape. The profile test makes a round trip through
 * PNG data and compares what comes back.
 */
#include "duvaver2/NRUIKit/NRUIImages.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <gtest/gtest.h>

using uip::Color;
using uip::Image;

namespace {

// A black glyph (a 6 x 6 square with a 2 x 2 hole) on a transparent 10 x 10 image.
Image blackGlyph() {
    // The inner square runs the other way round, so its winding cancels the outer one and the
    // middle stays unpainted. Ink lies from 2 to 8 on both axes, except from 4 to 6.
    return Image::render({10, 10}, 1.0, [](uip::Canvas& canvas) {
        uip::Path glyph = uip::Path::rect({2, 2, 6, 6});
        glyph.appendReversed(uip::Path::rect({4, 4, 2, 2}));
        canvas.fill(glyph, Color::rgb(0, 0, 0));
    });
}

QByteArray pngWithProfile() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(200, 100, 50));
    // This only tags the image and converts no pixels, so the colour values stay 200, 100, 50.
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

TEST(NRUIImages, OpaqueTintMakesARedGlyphOnTransparency) {
    const Image tinted = NRUITintedImage(blackGlyph(), Color::rgb(1, 0, 0));
    uitest::saveSnapshot(tinted.qImage(), "NRUIImages.TintedRed");
    EXPECT_EQ(uitest::pixelYUp(tinted.qImage(), 3, 3), QColor(255, 0, 0));
    EXPECT_EQ(uitest::pixelYUp(tinted.qImage(), 4, 4).alpha(), 0); // the hole
    EXPECT_EQ(uitest::pixelYUp(tinted.qImage(), 0, 0).alpha(), 0);
    EXPECT_EQ(NRUISourceRectForImage(tinted), QRectF(0, 0, 10, 10));
}

TEST(NRUIImages, HalfTransparentTintLaysRedOverTheBlackGlyph) {
    const Image tinted = NRUITintedImage(blackGlyph(), Color::rgb(1, 0, 0, 0.5f));
    const QColor glyph = uitest::pixelYUp(tinted.qImage(), 3, 3);
    // Red at half opacity over black gives 255 x 0.5, about 128. Alpha stays 255 because the glyph
    // underneath is opaque.
    EXPECT_NEAR(glyph.red(), 128, 2);
    EXPECT_EQ(glyph.blue(), 0);
    EXPECT_EQ(glyph.alpha(), 255);
    EXPECT_EQ(uitest::pixelYUp(tinted.qImage(), 4, 4).alpha(), 0);
}

TEST(NRUIImages, ResizedImageDrawsAWideImageCentredVertically) {
    const Image wide = Image::render({20, 10}, 1.0, [](uip::Canvas& canvas) {
        canvas.fillRect({0, 0, 20, 10}, Color::rgb(0, 0, 0));
    });
    // The width limits the scale: 16 / 20 = 0.8 makes the image 16 x 8, leaving (16 - 8) / 2 = 4
    // empty rows above and below. Rows 3 and 12 are the nearest ones outside.
    const Image resized = NRUIResizedImage(wide, {16, 16});
    uitest::saveSnapshot(resized.qImage(), "NRUIImages.Resized20x10To16x16");
    ASSERT_EQ(resized.size(), QSizeF(16, 16));
    // 16 x 8 at y = 4.
    for (int y : {5, 10})
        EXPECT_EQ(uitest::pixelYUp(resized.qImage(), 8, y), QColor(0, 0, 0)) << y;
    for (int y : {0, 3, 12, 15})
        EXPECT_EQ(uitest::pixelYUp(resized.qImage(), 8, y).alpha(), 0) << y;
    // An empty target size and a null source both yield a null image.
    EXPECT_TRUE(NRUIResizedImage(wide, {0, 0}).isNull());
    EXPECT_TRUE(NRUIResizedImage(Image(), {16, 16}).isNull());
}

TEST(NRUIImages, RemovingTheColourProfileKeepsFormatAndPixels) {
    const QByteArray original = pngWithProfile();
    // Makes sure the encoded data really carries a profile. Otherwise the check after stripping
    // would pass without proving anything.
    ASSERT_TRUE(QImage::fromData(original).colorSpace().isValid());
    const auto stripped = NRUIRemoveColorSyncProfileFromImageData(original);
    ASSERT_TRUE(stripped);
    QBuffer buffer;
    buffer.setData(*stripped);
    EXPECT_EQ(QImageReader(&buffer).format(), "png");
    const QImage image = QImage::fromData(*stripped);
    EXPECT_FALSE(image.colorSpace().isValid());
    // PNG is lossless, so the colour can be compared exactly.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(200, 100, 50));
    // Data that cannot be decoded gives no result instead of empty data.
    EXPECT_FALSE(NRUIRemoveColorSyncProfileFromImageData("not an image"));
}
