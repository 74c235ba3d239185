/*
 * Checks images made by drawing into a canvas, the images derived from them by tinting and
 * resizing, and images looked up by name. Canvas drawing has y upward while a QImage counts its
 * rows from the top, so a probe either uses pixelYUp or converts by hand. Named images may be
 * drawn on demand or ahead of time, and both ways must give the same pixels; Image::drawNamed
 * serves as the reference.
 */
#include "platform/ui/Image.h"
#include "platform/ui/NamedImagesInAdvance.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

using uip::Color;
using uip::Image;

namespace {

// A black 4 x 4 square in the middle of an 8 x 8 transparent image.
Image blackSquare() {
    return Image::render({8, 8}, 1.0, [](uip::Canvas& canvas) {
        canvas.fillRect({2, 2, 4, 4}, Color::rgb(0, 0, 0));
    });
}

} // namespace

TEST(UipImage, RenderHasTheSizeAndScaleAsked) {
    // 10 x 5 points at scale 2 are 20 x 10 pixels. The bottom point row fills the last two pixel
    // rows, 8 and 9, of the QImage.
    const Image image = Image::render({10, 5}, 2.0, [](uip::Canvas& canvas) {
        canvas.fillRect({0, 0, 10, 1}, Color::rgb(1, 0, 0)); // the bottom row
    });
    EXPECT_EQ(image.size(), QSizeF(10, 5));
    EXPECT_EQ(image.scale(), 2.0);
    EXPECT_EQ(image.qImage().size(), QSize(20, 10));
    EXPECT_EQ(image.qImage().pixelColor(0, 9), QColor(Qt::red));
    EXPECT_EQ(image.qImage().pixelColor(0, 0).alpha(), 0);
    // An image without area is null, not an empty picture.
    EXPECT_TRUE(Image::render({0, 5}, 1.0, [](uip::Canvas&) {}).isNull());
}

TEST(UipImage, OpaqueTintGivesTheSilhouetteInTheTint) {
    const Image tinted = blackSquare().tinted(Color::rgb(1, 0, 0));
    EXPECT_EQ(tinted.qImage().pixelColor(4, 4), QColor(255, 0, 0));
    EXPECT_EQ(tinted.qImage().pixelColor(0, 0).alpha(), 0);
}

TEST(UipImage, HalfTransparentTintLaysTheSilhouetteOverTheImage) {
    // Half of 255 red over opaque black gives about 128 red, and the alpha stays full because the
    // image below is kept. Outside the square there is no silhouette, so nothing is tinted.
    const Image tinted = blackSquare().tinted(Color::rgb(1, 0, 0, 0.5f));
    const QColor centre = tinted.qImage().pixelColor(4, 4);
    EXPECT_NEAR(centre.red(), 128, 2);
    EXPECT_EQ(centre.green(), 0);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(tinted.qImage().pixelColor(0, 0).alpha(), 0);
}

TEST(UipImage, ResizeFitsAndCentresOnTheFreeAxis) {
    const Image wide = Image::render({20, 10}, 1.0, [](uip::Canvas& canvas) {
        canvas.fillRect({0, 0, 20, 10}, Color::rgb(0, 0, 1));
    });
    const Image fitted = wide.resizedToFit({16, 16});
    uitest::saveSnapshot(fitted.qImage(), "UipImage.ResizedToFit");
    ASSERT_EQ(fitted.size(), QSizeF(16, 16));
    // Drawn 16 x 8 at y = 4: rows 4..11 from the bottom are blue (their edges smoothed), the rest
    // transparent.
    EXPECT_EQ(uitest::pixelYUp(fitted.qImage(), 8, 5), QColor(0, 0, 255));
    EXPECT_EQ(uitest::pixelYUp(fitted.qImage(), 8, 10), QColor(0, 0, 255));
    EXPECT_EQ(uitest::pixelYUp(fitted.qImage(), 8, 3).alpha(), 0);
    EXPECT_EQ(uitest::pixelYUp(fitted.qImage(), 8, 12).alpha(), 0);

    // The width limits the scale to 0.5, so the picture is 10 x 5 and is centred from y = 17.5 to
    // 22.5: row 20 is inside and row 25 is outside.
    const Image tall = wide.resizedToFit({10, 40});
    EXPECT_EQ(uitest::pixelYUp(tall.qImage(), 5, 20), QColor(0, 0, 255));
    EXPECT_EQ(uitest::pixelYUp(tall.qImage(), 5, 25).alpha(), 0);
}

TEST(UipImage, ResizeToAnEmptySizeOrOfANullImageIsNull) {
    EXPECT_TRUE(blackSquare().resizedToFit({0, 16}).isNull());
    EXPECT_TRUE(blackSquare().resizedToFit({16, 0}).isNull());
    EXPECT_TRUE(Image().resizedToFit({16, 16}).isNull());
    EXPECT_TRUE(Image().tinted(Color::rgb(1, 0, 0)).isNull());
}

TEST(UipImage, NamedImagesFallBackToDrawingsOfOurOwn) {
    for (const char* name : {"checkmark", "dropdownicon", "infosign", "traffic-close", "traffic-close-hover",
                             "traffic-close-unsaved-down", "traffic-minimise", "traffic-zoom-down",
                             "traffic-disabled", "traffic-graphite"}) {
        const Image image = Image::named(name);
        ASSERT_FALSE(image.isNull()) << name;
        uitest::saveSnapshot(image.qImage(), QStringLiteral("UipImage.Named.") + name);
    }
    EXPECT_TRUE(Image::named("no-such-image").isNull());
    // A known prefix is not enough: an unknown button after it still gives a null image.
    EXPECT_TRUE(Image::named("traffic-sideways").isNull());
}

TEST(UipImage, NamedImagesDrawnInAdvanceAreTheOnesDrawnOnDemand) {
    // The other tests here do not ask for these names, so no earlier request for them can stand in
    // for the drawing in advance. The last name has no drawing, and listing it must not make it an
    // image.
    const QStringList names{"traffic-zoom-hover", "traffic-minimise-down", "no-such-image-ahead"};
    // Has to stay in scope during the lookups, since destroying it stops the drawing in advance.
    const uip::NamedImagesInAdvance ahead(names);
    // Asked at once, so the first may still be coming and is waited for.
    for (const QString& name : names.first(2)) {
        const Image image = Image::named(name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.qImage(), Image::drawNamed(name).qImage()) << name.toStdString();
        EXPECT_EQ(image.scale(), Image::drawNamed(name).scale());
    }
    EXPECT_TRUE(Image::named("no-such-image-ahead").isNull());
}

TEST(UipImage, ImagesLeftUndrawnWhenTheAdvanceStopsAreDrawnOnDemand) {
    const QStringList names{"traffic-close-unsaved", "traffic-close-unsaved-hover", "traffic-zoom",
                            "traffic-minimise-hover", "traffic-close-down"};
    { const uip::NamedImagesInAdvance stoppedAtOnce(names); }
    // The object above is gone at once, so some or all of these may never have been started. Each
    // name must still give a complete image, without waiting for work that was given up.
    for (const QString& name : names) {
        const Image image = Image::named(name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.qImage(), Image::drawNamed(name).qImage()) << name.toStdString();
    }
}
