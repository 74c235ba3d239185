/*
 * Checks that fonts measure in pixels and fall back when a family is absent, and that text is
 * measured and drawn where it should be. Measurements are compared with Qt's own font and layout
 * classes. The drawing tests paint into an image, save a snapshot before judging it, then compare
 * the box of dark pixels with the rectangle the text was given. Those boxes are y-up, so a QRect's
 * top() is its lowest row on screen and its bottom() the highest.
 */
#include "platform/ui/AttributedString.h"
#include "platform/ui/FontDatabaseMeanwhile.h"

#include "UiTestSupport.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>

#include <gtest/gtest.h>

using uip::AttributedString;
using uip::Color;
using uip::Font;

namespace {

// The bounding box of the dark pixels, in y-up pixel coordinates.
QRect darkBounds(const QImage& image) {
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel. An image
    // without dark pixels therefore returns an empty box, which callers check before using it.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 128) bounds |= QRect(x, image.height() - 1 - y, 1, 1);
    return bounds;
}

// Counts in device pixels with the same threshold as darkBounds, so a row taken from its box is
// judged alike.
int darkCountInRow(const QImage& image, int yUp) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += uitest::pixelYUp(image, x, yUp).lightness() < 128;
    return count;
}

} // namespace

TEST(UipFont, PointSizeIsPixelSize) {
    // An 11-point font measures as an 11-pixel font, so 21- and 22-point controls hold their titles.
    const Font font = Font::systemFont(11);
    EXPECT_EQ(font.qFont().pixelSize(), 11);
    const auto metrics = AttributedString("Click Me", font).lineMetrics();
    // The metrics are optional; stopping here keeps the lines below from reading an empty value.
    ASSERT_TRUE(metrics);
    EXPECT_GE(metrics->ascent + metrics->descent, 11.0);
    // For 11 pixels the limit is 14.85, so the rounded height is at most 15 and well within a
    // 21-point control.
    EXPECT_LE(metrics->ascent + metrics->descent, 11.0 * 1.35);
    EXPECT_LT(std::ceil(metrics->ascent + metrics->descent), 21.0);

    QFont pointSized = font.qFont();
    // Qt converts points by the screen's resolution: at 96 dots per inch, 11 points become about
    // 14.7 pixels, hence the taller font.
    pointSized.setPointSizeF(11);
    EXPECT_GT(QFontMetricsF(pointSized).height(), QFontMetricsF(font.qFont()).height());
}

TEST(UipFont, AbsentFamiliesFallBackToTheSystemFamily) {
    const QString systemFamily = Font::systemFont(11).family();
    for (const char* family : {"LucidaGrande", "OCRBStd", "OCRAStd"}) {
        // The fallback can be seen only where these families are not installed, so that is checked
        // first.
        EXPECT_FALSE(Font::isFamilyAvailable(family));
        const Font font = Font::named(family, 7.9);
        EXPECT_EQ(font.family(), systemFamily);
        // The size asked for is kept with its fraction, even though a QFont's pixel size is a
        // whole number.
        EXPECT_DOUBLE_EQ(font.pointSize(), 7.9);
    }
    EXPECT_EQ(Font::named(systemFamily, 12).withSize(20).qFont().pixelSize(), 20);
    EXPECT_TRUE(Font::boldSystemFont(12).qFont().bold());
}

TEST(UipFont, FamiliesLookedUpMeanwhileAnswerAsTheDatabase) {
    // The first family must be installed for this test and the last must not exist. The middle one
    // may be either, so it is only compared with the database.
    const QStringList families{"DejaVu Sans", "Helvetica Neue Light", "NoSuchFamilyAnywhere"};
    auto meanwhile = uip::readFontDatabaseMeanwhile(families);
    // Asked on the main thread while the worker asks the same.
    for (const QString& family : families)
        EXPECT_EQ(Font::isFamilyAvailable(family), QFontDatabase::hasFamily(family)) << family.toStdString();
    // Once the worker is done the questions are asked again, so answers it has left behind are
    // checked too.
    meanwhile.wait();
    EXPECT_TRUE(Font::isFamilyAvailable("DejaVu Sans"));
    EXPECT_FALSE(Font::isFamilyAvailable("NoSuchFamilyAnywhere"));
}

TEST(UipText, EmptyTextMakesNoLine) {
    // No line means an empty optional and not a line of zero width; whoever measures has to test
    // for it.
    EXPECT_FALSE(AttributedString("", Font::systemFont(11)).lineMetrics());
}

TEST(UipText, LineWidthGrowsWithTheText) {
    const Font font = Font::systemFont(11);
    const auto one = AttributedString("M", font).lineMetrics();
    const auto three = AttributedString("MMM", font).lineMetrics();
    ASSERT_TRUE(one && three);
    // Half a pixel of leeway allows for rounding in the glyph widths.
    EXPECT_NEAR(three->width, 3 * one->width, 0.5);
}

TEST(UipText, MeasuringAgainFollowsEveryChangeOfTextAndFont) {
    // Each pair differs in one thing; the second is measured right after the first, as a view
    // measures label after label, and must come out as a fresh layout of it does.
    const auto freshWidth = [](const AttributedString& string) {
        // Lays the text out from scratch, returning width and height together, so that a change of
        // font that leaves the width alone can still be noticed.
        QTextLayout layout(string.string(), string.font().qFont());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Far wider than the samples, so the line never wraps and its natural width is that of the
        // whole text.
        line.setLineWidth(1e6);
        layout.endLayout();
        return std::pair(line.naturalTextWidth(), line.ascent() + line.descent());
    };
    const Font sans = Font::named("DejaVu Sans", 11);
    const struct {
        const char* change;
        AttributedString first, second;
    } cases[] = {
        {"text", {"MMMM", sans}, {"iiii", sans}},
        {"size", {"MMMM", sans}, {"MMMM", sans.withSize(17)}},
        {"weight", {"MMMM", Font::systemFont(11)}, {"MMMM", Font::boldSystemFont(11)}},
        {"family", {"iiii", sans}, {"iiii", Font::named("DejaVu Sans Mono", 11)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Going back to the first string also catches a result left over from the second.
        for (const AttributedString& string : {c.first, c.second, c.first}) {
            const auto metrics = string.lineMetrics();
            ASSERT_TRUE(metrics);
            // Compared exactly: the same text in the same font must give the same numbers, not
            // merely close ones.
            EXPECT_EQ(std::pair(metrics->width, metrics->ascent + metrics->descent), freshWidth(string));
        }
        // Makes sure the pair really measures differently; otherwise a stale result would pass
        // unnoticed.
        EXPECT_NE(c.first.lineMetrics()->width + c.first.lineMetrics()->ascent,
                  c.second.lineMetrics()->width + c.second.lineMetrics()->ascent);
    }
}

TEST(UipText, TextDrawnAtAYUpRectIsUprightAndInsideIt) {
    const AttributedString text("T", Font::systemFont(48), Color::rgb(0, 0, 0));
    for (const double scale : {1.0, 2.0}) {
        const QImage image = uitest::paint(
            100, 100,
            [&](uip::Canvas& canvas) {
                text.draw(canvas, {10, 10, 80, 60});
            },
            scale);
        uitest::saveSnapshot(image, QStringLiteral("UipText.UprightT.x%1").arg(scale));
        // At scale 2 this is (20, 20, 160, 120) in an image 200 pixels high, to match the box that
        // darkBounds counts in device pixels.
        const QRectF rect(10 * scale, 10 * scale, 80 * scale, 60 * scale); // in device pixels
        const QRect glyph = darkBounds(image);
        ASSERT_FALSE(glyph.isEmpty());
        EXPECT_TRUE(rect.contains(QRectF(glyph))) << glyph.x() << "," << glyph.y() << " " << glyph.width()
                                                  << "x" << glyph.height() << " at scale " << scale;
        // Laid out from the rectangle's top: the glyph sits in its upper part.
        EXPECT_GT(glyph.center().y(), rect.center().y());
        // A "T" is widest at its top: upright, the bar is at the high end of y.
        EXPECT_GT(darkCountInRow(image, glyph.bottom() - scale),
                  3 * darkCountInRow(image, glyph.top() + scale));
    }
}

TEST(UipText, LastVisibleLineIsTruncated) {
    const Font font = Font::systemFont(11);
    const AttributedString text("The quick brown fox jumps over the lazy dog again and again", font,
                                Color::rgb(0, 0, 0));
    const auto metrics = text.lineMetrics();
    ASSERT_TRUE(metrics);
    // Tall enough for exactly one line and much narrower than the text, so the text has to be cut.
    const QRectF oneLine(5, 5, 80, std::ceil(metrics->ascent + metrics->descent));
    const QImage image = uitest::paint(100, 40, [&](uip::Canvas& canvas) { text.draw(canvas, oneLine); });
    uitest::saveSnapshot(image, "UipText.Truncated");
    const QRect drawn = darkBounds(image);
    ASSERT_FALSE(drawn.isEmpty());
    // One pixel on each side allows for smoothed glyph edges.
    EXPECT_TRUE(oneLine.adjusted(-1, -1, 1, 1).contains(QRectF(drawn)));
    EXPECT_GT(drawn.width(), 60); // the line is filled up to the ellipsis, not left at the first word

    // Room for two lines but not three: the extra 2 is far less than a line's height.
    const QRectF twoLines(5, 5, 80, 2 * oneLine.height() + 2);
    const QImage wrapped = uitest::paint(100, 40, [&](uip::Canvas& canvas) { text.draw(canvas, twoLines); });
    uitest::saveSnapshot(wrapped, "UipText.TwoLinesTruncated");
    // Ink taller than one line's rectangle shows that a second line was drawn.
    EXPECT_GT(darkBounds(wrapped).height(), oneLine.height());
    EXPECT_TRUE(twoLines.adjusted(-1, -1, 1, 1).contains(QRectF(darkBounds(wrapped))));
}
