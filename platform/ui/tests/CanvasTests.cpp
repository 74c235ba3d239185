/*
 * Draws through Canvas into small images and probes single pixels, or compares returned rectangles
 * and painter state. Canvas coordinates are y-up while image rows count from the top, so the tests
 * either turn the row round by hand or probe with uitest::pixelYUp(). Probes are in device pixels:
 * where an image is painted at a scale of 2, canvas positions are doubled first. Many probes sit
 * just inside and just outside a shape's edge, so an error of a pixel or two shows.
 */
#include "platform/ui/Canvas.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using uip::Color;
using uip::Path;

namespace {
const Color kBlack = Color::rgb(0, 0, 0);
}

TEST(UipCanvas, OriginIsTheBottomLeftCorner) {
    const QImage image = uitest::paint(40, 30, [](uip::Canvas& canvas) {
        // In an image 30 high, y 0 to 5 are the rows 29 up to 25, so row 24 is the first white
        // one.
        canvas.fillRect({0, 0, 10, 5}, kBlack);
    });
    uitest::saveSnapshot(image, "UipCanvas.OriginBottomLeft");
    EXPECT_TRUE(uitest::isDark(image.pixelColor(0, 29))); // bottom row of the image
    EXPECT_TRUE(uitest::isDark(image.pixelColor(9, 25)));
    EXPECT_TRUE(uitest::isWhite(image.pixelColor(0, 0)));  // top row
    EXPECT_TRUE(uitest::isWhite(image.pixelColor(0, 24))); // just above the rectangle
}

TEST(UipCanvas, TransformsFollowYUp) {
    const QImage image = uitest::paint(40, 40, [](uip::Canvas& canvas) {
        // The rotation turns about the translated origin, so the bar covers x 19 to 21 and y 20 to
        // 35. Without the rotation it would cover (30, 20) instead, which has to be white.
        canvas.translate(20, 20);
        canvas.rotate(90); // anticlockwise: +x now points up
        canvas.fillRect({0, -1, 15, 2}, kBlack);
    });
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 20, 30)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 30, 20)));
}

TEST(UipCanvas, CenterScanRectAlignsToDevicePixels) {
    struct Case {
        double scale;
        QRectF rect, expected;
    };
    // Edges are rounded in device pixels, not position and size. At scale 1 the sides 10.3 and
    // 30.7 go to 10 and 31, giving a width of 21, though 20.4 alone would round to 20. At scale 2
    // they are 20.6 and 61.4 device pixels, rounded to 21 and 61, which is 10.5 and a width of 20.
    for (const Case& c :
         {Case{1.0, {10.3, 4.6, 20.4, 9.8}, {10, 5, 21, 9}},
          Case{2.0, {10.3, 4.6, 20.4, 9.8}, {10.5, 4.5, 20, 10}}, Case{1.0, {2, 3, 4, 5}, {2, 3, 4, 5}}}) {
        QImage image(100 * c.scale, 100 * c.scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.scale);
        QPainter painter(&image);
        uip::Canvas canvas(painter, 100);
        EXPECT_DOUBLE_EQ(canvas.devicePixelRatio(), c.scale);
        const QRectF aligned = canvas.centerScanRect(c.rect);
        EXPECT_NEAR(aligned.x(), c.expected.x(), 1e-9) << c.scale;
        EXPECT_NEAR(aligned.y(), c.expected.y(), 1e-9) << c.scale;
        EXPECT_NEAR(aligned.width(), c.expected.width(), 1e-9) << c.scale;
        EXPECT_NEAR(aligned.height(), c.expected.height(), 1e-9) << c.scale;
    }
}

TEST(UipCanvas, ClipAndStateRestore) {
    const QImage image = uitest::paint(40, 40, [](uip::Canvas& canvas) {
        canvas.saveGraphicsState();
        canvas.clip(Path::rect({0, 0, 20, 40}));
        canvas.fillRect({0, 0, 40, 20}, kBlack);
        canvas.restoreGraphicsState();
        // Lies outside the clip, so it appears only if restoring the state has removed the clip.
        canvas.fillRect({30, 30, 10, 10}, kBlack);
    });
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 10, 10)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 30, 10)));
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 35, 35)));
}

TEST(UipCanvas, FillRectsFillsEveryRectangleOfTheList) {
    const std::vector<QRectF> bars{{2, 2, 3, 10}, {10, 5, 3, 20}, {20, 0, 1, 1}};
    const QImage image = uitest::paint(30, 30, [&](uip::Canvas& canvas) { canvas.fillRects(bars, kBlack); });
    // The first bar ends at y 12, so 11 is its last row and 12 is white. The point (7, 5) lies in
    // the gap between two bars and would be dark if their common bounds were filled.
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 3, 11)));
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 11, 24)));
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 20, 0)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 3, 12)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 7, 5)));
}

TEST(UipCanvas, StrokeUsesThePathsLineWidth) {
    Path line;
    line.moveTo({0, 20});
    line.lineTo({40, 20});
    // Centred on y 20, the line covers 17 to 23. A line one unit wide would leave the probe at 22
    // white.
    line.setLineWidth(6);
    const QImage image = uitest::paint(40, 40, [&](uip::Canvas& canvas) { canvas.stroke(line, kBlack); });
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 20, 22)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 20, 24)));
}

// A zigzag of 2 to 5 points, as a hairline and as a line two device pixels wide (drawn segment by
// segment in two passes, the even segments and the odd ones): every segment is there, none beyond.
TEST(UipCanvas, StrokePolylineDrawsEverySegment) {
    struct Case {
        double scale, width;
    };
    for (const Case c : {Case{1, 1}, Case{1, 2}, Case{2, 1}}) {
        for (size_t count = 2; count <= 5; ++count) {
            std::vector<QPointF> points;
            for (size_t i = 0; i < count; ++i)
                points.emplace_back(5 + 10.0 * static_cast<double>(i), i % 2 ? 30 : 10);
            const QImage image = uitest::paint(
                60, 40, [&](uip::Canvas& canvas) { canvas.strokePolyline(points, c.width, kBlack); },
                c.scale);
            // All four places are probed however few points there are, so a segment drawn past the
            // last point fails the test too.
            for (size_t segment = 0; segment < 4; ++segment) {
                // Midway up the segment, where its centre line crosses y = 20.
                const int x = static_cast<int>((10 + 10.0 * static_cast<double>(segment)) * c.scale);
                const QColor probe = uitest::pixelYUp(image, x, static_cast<int>(20 * c.scale));
                // Tests for not white instead of dark, since an antialiased hairline may cover
                // just part of the probed pixel.
                EXPECT_EQ(segment + 1 < count, !uitest::isWhite(probe))
                    << "scale " << c.scale << ", width " << c.width << ", " << count << " points, segment "
                    << segment << ", lightness " << probe.lightness();
            }
        }
    }
}

// Two device pixels wide, the segments' ends overlap: no lighter seam where segments of a straight
// run meet between pixels, and a sharp peak keeps its tip.
TEST(UipCanvas, StrokePolylineIsContinuousAcrossJoints) {
    std::vector<QPointF> straight;
    for (int i = 0; i < 8; ++i)
        straight.emplace_back(0.7 + 2.3 * i, 10.5); // ends at fractions of a device pixel
    const std::vector<QPointF> peak{{2, 2}, {6, 18}, {10, 2}};
    const QImage image = uitest::paint(
        20, 20,
        [&](uip::Canvas& canvas) {
            canvas.strokePolyline(straight, 1, kBlack);
            canvas.strokePolyline(peak, 1, kBlack);
        },
        2);
    uitest::saveSnapshot(image, "UipCanvas.StrokePolylineJoints");
    // At scale 2 the straight run goes from about 1.4 to 33.6, so the probes keep clear of its
    // ends. Its centre lies at 21 and it is two pixels wide, which fills the rows 20 and 21
    // exactly; that is why pure black can be demanded.
    for (int x = 3; x < 32; ++x) {
        for (const int y : {20, 21})
            EXPECT_EQ(uitest::pixelYUp(image, x, y), QColor(Qt::black)) << x << ", " << y;
    }
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 12, 35))); // just below the tip at (12, 36)
}

TEST(UipCanvas, DrawUprightGivesYDownLocalCoordinates) {
    const QImage image = uitest::paint(40, 40, [](uip::Canvas& canvas) {
        canvas.drawUpright({10, 10, 20, 20}, [](QPainter& painter, const QRectF& local) {
            EXPECT_EQ(local, QRectF(0, 0, 20, 20));
            // The local top strip is y 25 to 30 on the canvas, so 28 is dark, while 12, near the
            // rectangle's bottom, stays white.
            painter.fillRect(QRectF(0, 0, 20, 5), Qt::black); // the local top strip
        });
    });
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 15, 28)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 15, 12)));
}

TEST(UipCanvas, LeavesThePaintersStateAsItFoundIt) {
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QTransform before = painter.transform();
    {
        // The inner scope destroys the canvas before the comparison, since its end is what has to
        // bring the painter's transform back.
        uip::Canvas canvas(painter, 10);
        canvas.translate(3, 3);
    }
    EXPECT_EQ(painter.transform(), before);
}
