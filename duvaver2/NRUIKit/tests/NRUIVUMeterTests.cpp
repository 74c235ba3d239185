/*
 * Checks a level meter in three respects: where its decibel labels go, how a volume becomes the
 * width of the fill, and when the label band is repainted. The geometry tests read positions and
 * frames from the meter directly, while the drawing tests render it and look at pixels. Volume is
 * linear from 0 to 1 and is shown on a scale from -36 to 0 dB, which can be mirrored by inverting
 * the meter. A subclass that counts label drawing reveals how often the band's cache is refilled.
 */
#include "duvaver2/NRUIKit/Views/NRUIVUMeter/NRUIVUMeter.h"

#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace {

// Counts how often the label band is drawn.
class CountingMeter : public NRUIVUMeter {
public:
    int labelDraws = 0;

protected:
    using NRUIVUMeter::NRUIVUMeter;
    friend class uip::View;
    // Forwarding to the base keeps the band's content real, so the count is taken under normal
    // drawing.
    void drawLabels(uip::Canvas& canvas) override {
        ++labelDraws;
        NRUIVUMeter::drawLabels(canvas);
    }
};

// The meter has no parent, so the unique_ptr is its sole owner.
std::unique_ptr<NRUIVUMeter> makeMeter(double width = 200, double height = 20) {
    return std::unique_ptr<NRUIVUMeter>(uip::View::create<NRUIVUMeter>(QRectF(0, 0, width, height)));
}

} // namespace

TEST(NRUIVUMeter, LabelsReadTheScaleWithoutUnits) {
    const auto meter = makeMeter();
    const std::vector<QString> expected{"-inf", "-24", "-18", "-12", "-9", "-6", "-3", "-0"};
    EXPECT_EQ(meter->labels(), expected);
}

TEST(NRUIVUMeter, LabelsSitOnTheirPointsAndStayInsideTheBounds) {
    // A 200-point width makes the scale easy to follow: -24 dB is 12 dB above the lower end, so
    // its point is 200 * 12 / 36, about 66.7, and -18 dB lands on 100.
    const auto meter = makeMeter(200);
    const auto& sizes = meter->labelSizes();
    // Points of -36 ... -0 dB on a 200-point scale; the end labels are pushed inside.
    const double points[] = {0,  200.0 * 12 / 36, 100, 200.0 * 24 / 36, 150, 200.0 * 30 / 36, 200.0 * 33 / 36,
                             200};
    EXPECT_DOUBLE_EQ(meter->labelPositionForLabelNumber(0).x(), 0);
    // The positions are left edges, so half the label's width is added to get its centre. The
    // first and last labels are left out because centring them on 0 and 200 would put half of each
    // outside the bounds.
    for (size_t i = 1; i + 1 < std::size(points); ++i) {
        SCOPED_TRACE(i);
        const QPointF position = meter->labelPositionForLabelNumber(i);
        EXPECT_NEAR(position.x() + sizes[i].width() / 2, points[i], 1e-4);
        EXPECT_EQ(position.y(), 0);
    }
    EXPECT_DOUBLE_EQ(meter->labelPositionForLabelNumber(7).x() + sizes[7].width(), 200);

    // Inverting mirrors each point p to 200 - p, so -24 dB moves from about 66.7 to 133.3 and the
    // two end labels swap sides.
    meter->setInverted(true);
    EXPECT_DOUBLE_EQ(meter->labelPositionForLabelNumber(0).x() + sizes[0].width(), 200);
    EXPECT_DOUBLE_EQ(meter->labelPositionForLabelNumber(7).x(), 0);
    for (size_t i = 1; i + 1 < std::size(points); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(meter->labelPositionForLabelNumber(i).x() + sizes[i].width() / 2, 200 - points[i], 1e-4);
    }
}

TEST(NRUIVUMeter, VolumeIsClampedAndSetsTheFillAtOnce) {
    // The fill area is inset by one point at each side, so 202 points leave a round 200 for the
    // scale.
    const auto meter = makeMeter(202);
    const QRectF area = meter->fillRect();
    ASSERT_EQ(area, QRectF(1, 17, 200, 2));
    // Half volume is 20 * log10(0.5), or -6.0206 dB, which is 29.9794 of the 36 dB and gives a
    // width of about 166.55. Values outside 0 to 1 must give the same result as the nearest limit.
    const struct {
        double volume, clamped, width;
    } cases[] = {
        {-1, 0, 0}, {0, 0, 0}, {0.5, 0.5, (36 - 6.0206) / 36 * 200}, {1, 1, 200}, {3, 1, 200},
    };
    for (bool inverted : {false, true}) {
        meter->setInverted(inverted);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "volume " << c.volume << " inverted " << inverted);
            meter->setVolume(c.volume);
            EXPECT_EQ(meter->volume(), c.clamped);
            const QRectF fill = meter->fillLayerFrame();
            EXPECT_NEAR(fill.width(), c.width, 1e-3);
            EXPECT_EQ(fill.y(), area.y());
            EXPECT_EQ(fill.height(), area.height());
            // The fill is anchored at the left edge normally and at the right edge when inverted,
            // so the fixed side is the one compared.
            EXPECT_NEAR(inverted ? fill.right() : fill.left(), inverted ? area.right() : area.left(), 1e-3);
            // No implicit animation: what is on screen is the new frame already.
            EXPECT_EQ(meter->fillLayerFrame(), meter->layer().sublayers().back()->presentationFrame());
        }
    }
}

TEST(NRUIVUMeter, AnimatedVolumeSlidesOverFourTenthsOfASecond) {
    auto& animator = testAnimator();
    const auto meter = makeMeter();
    // The value itself moves, not just the picture: after 200 ms it must lie strictly between the
    // ends, and after 400 ms it must be exactly 1. The test animator is advanced by hand, so no
    // real time passes.
    meter->animateVolume(1);
    animator.advance(200);
    EXPECT_GT(meter->volume(), 0);
    EXPECT_LT(meter->volume(), 1);
    animator.advance(200);
    EXPECT_EQ(meter->volume(), 1);
}

TEST(NRUIVUMeter, LabelBandIsDrawnOnlyWhenTheLayoutChanges) {
    std::unique_ptr<CountingMeter> meter(uip::View::create<CountingMeter>(QRectF(0, 0, 200, 20)));
    uitest::display(*meter);
    EXPECT_EQ(meter->labelDraws, 1);
    // If each volume change repainted the labels, these 24 frames would bring the count to 25.
    for (int i = 0; i < 24; ++i) {
        meter->setVolume(i / 24.0);
        uitest::display(*meter);
    }
    EXPECT_EQ(meter->labelDraws, 2); // the band's cache filled once, at the first unchanged frame
    // Inverting and resizing both move the labels, so each must discard the cached band and cost
    // one more draw.
    meter->setInverted(true);
    uitest::display(*meter);
    EXPECT_EQ(meter->labelDraws, 3);
    meter->setFrame(QRectF(0, 0, 300, 20));
    uitest::display(*meter);
    EXPECT_EQ(meter->labelDraws, 4);
}

TEST(NRUIVUMeter, DrawsTrackFillAndLabelBand) {
    const auto meter = makeMeter(200, 20);
    meter->setVolume(0.5);
    // At scale 2 each point covers two pixels, hence the doubled coordinates below. Row 35 lies
    // inside the bar, which starts at point 17. Half volume fills about 83% of the bar, so point
    // 20 is in the fill and point 190 in the track.
    const QImage image = uitest::display(*meter, 2);
    uitest::saveSnapshot(image, "vumeter-half");
    // Fill (blue) at the left of the bar, track (grey) at its right, the band's grey below.
    const QColor fill = uitest::pixelYUp(image, 2 * 20, 2 * 17 + 1);
    EXPECT_GT(fill.blue(), 200);
    EXPECT_LT(fill.red(), 40);
    const QColor track = uitest::pixelYUp(image, 2 * 190, 2 * 17 + 1);
    EXPECT_EQ(track.red(), 0x64);
    const QColor band = uitest::pixelYUp(image, 2 * 195, 2 * 6);
    EXPECT_GT(band.red(), 0xb0);
    EXPECT_LT(band.red(), 0xd0);
}

namespace {

// The runs of columns of a painted meter's label band (at scale 2) that hold ink, the blanks inside
// a label (up to two points between its glyphs) bridged over.
int inkRuns(const QImage& image, double scale, double bandHeight) {
    // Starting at 5 lets ink in the very first column open a run. Four blank columns are bridged
    // and a fifth splits: ink at 13 and 18 is one run, ink at 13 and 19 is two. Those four columns
    // equal two points only at scale 2.
    int runs = 0, blank = 5;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        // Only the band's rows are scanned, 24 of them for a height of 12 at scale 2. The bar
        // above must stay out, because its track has a red of 0x64 and would count as ink.
        for (int y = 0; y < static_cast<int>(bandHeight * scale); ++y)
            ink = ink || uitest::pixelYUp(image, x, y).red() < 0xb0;
        if (ink && blank > 4) ++runs;
        blank = ink ? 0 : blank + 1;
    }
    return runs;
}

} // namespace

TEST(NRUIVUMeter, ACrowdedScaleLeavesOutLabelsButKeepsItsEndsAndZero) {
    for (const double width : {48.0, 70.0, 90.0, 110.0, 140.0, 180.0, 240.0, 400.0}) {
        for (const bool inverted : {false, true}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " inverted " << inverted);
            const auto meter = makeMeter(width, 20);
            meter->setInverted(inverted);
            const std::vector<bool> shown = meter->shownLabels();
            ASSERT_EQ(shown.size(), 8u);
            EXPECT_TRUE(shown.front()) << "-inf";
            EXPECT_TRUE(shown.back()) << "-0";
            std::vector<QRectF> drawn;
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i])
                    drawn.emplace_back(meter->labelPositionForLabelNumber(i), meter->labelSizes()[i]);
            // Every pair is compared, so the result does not depend on the drawing order or on
            // inversion. Widening one rectangle by a point at each side demands a gap of at least
            // one point.
            for (size_t a = 0; a < drawn.size(); ++a)
                for (size_t b = a + 1; b < drawn.size(); ++b)
                    EXPECT_FALSE(drawn[a].adjusted(-1, 0, 1, 0).intersects(drawn[b])) << a << " and " << b;
            // Narrower meters may drop inner labels, and the test does not fix which ones.
            if (width >= 400) {
                EXPECT_EQ(drawn.size(), 8u) << "room for every label";
            }
            // Painted, each label shown stands apart from its neighbours.
            const QImage image = uitest::display(*meter, 2);
            // This asks more than the rectangles do: the ink of two labels must be over four
            // columns apart to count as two runs, and a label with a wide gap inside it would
            // count twice.
            EXPECT_EQ(inkRuns(image, 2, 12), static_cast<int>(drawn.size()));
            // The file name carries only the width, so saving the inverted meter too would reuse
            // the same name.
            if (!inverted) {
                uitest::saveSnapshot(image, QStringLiteral("vumeter-labels-%1").arg(static_cast<int>(width)));
            }
        }
    }
}
