/*
 * Paints transport and segmented buttons into images and compares single pixels and colour lookups
 * with expected greys and blues. Buttons examined by pixel come from one helper that strips the
 * shadow and overflow margins, so image coordinates equal button coordinates. Each test sets flags
 * or a state, lets the fixture's clock advance where a state change is involved, and then takes
 * the snapshot. Rows are counted from the bottom, so a gradient's first stop is expected near row
 * 0 and its second near the top row. The last test lays whole bars out on one sheet for viewing by
 * eye.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentedButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/Animator.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <memory>

using uip::Color;

namespace {

using NRUITransportButtonTest = ButtonTest;

// Without a parent the caller owns the button through the unique_ptr. A 40 by 24 frame then gives
// a snapshot whose last column is 39 and last row 23, which the fixed coordinates in the tests
// rely on.
template <class T> std::unique_ptr<T> makeUnshadowed(const QRectF& frame) {
    std::unique_ptr<T> button(uip::View::create<T>(frame));
    // Pixels of the bezel alone, the image no larger than the bounds.
    button->setShadow(Color::rgb(0, 0, 0), {}, 0, 0);
    button->setOverflowMargins({});
    return button;
}

Color hex(const char* text) {
    return NRUIColor::colorWithHex(text)->NSColor();
}

// Nothing (or next to nothing) drawn: lighter than the lightest gradient stop.
bool isBlank(const QColor& pixel) {
    // The lightest stop used here is f3, or 243, so 250 leaves a margin for rounding on both
    // sides.
    return pixel.red() >= 250 && pixel.green() >= 250 && pixel.blue() >= 250;
}

// Light grey of the normal gradient, between its bottom and top stops.
bool isGradient(const QColor& pixel) {
    // The stops c8 and f2 are 200 and 242, inside the range. The outline aaa7a7 has a lightness of
    // about 168 and falls below it, and the equal red and blue test turns away the blue stops.
    return pixel.lightness() >= 190 && pixel.lightness() <= 245 && pixel.red() == pixel.blue();
}

} // namespace

// Pixels at the corners, edges and just inside the corners for every combination of closed ends
// and strokes: closed ends are square and filled, open ends rounded, nothing left unfilled.
TEST_F(NRUITransportButtonTest, ClosedEndsAreSquareAndFilledForEveryCombination) {
    const Color stroke = hex("aaa7a7");
    // The three low bits are the three flags: 5 is binary 101, which closes the left end, leaves
    // the right open and turns strokes on.
    for (int combination = 0; combination < 8; ++combination) {
        const bool left = combination & 1, right = combination & 2, strokes = combination & 4;
        SCOPED_TRACE(testing::Message()
                     << "closedLeft " << left << " closedRight " << right << " strokes " << strokes);
        auto button = makeUnshadowed<NRUITransportButton>(QRectF(0, 0, 40, 24));
        button->setClosedLeft(left);
        button->setClosedRight(right);
        button->setStrokes(strokes);
        const QImage image = viewSnapshot(*button);
        const int w = image.width(), h = image.height();
        using uitest::pixelYUp;
        // Both end columns go through the same checks, each paired with the flag that decides what
        // is expected there.
        for (auto [x, closed] : {std::pair{0, left}, std::pair{w - 1, right}}) {
            EXPECT_EQ(isBlank(pixelYUp(image, x, 0)), !closed) << x;
            EXPECT_EQ(isBlank(pixelYUp(image, x, h - 1)), !closed) << x;
            // The edge's middle: the outline where strokes show at an open end, else the gradient.
            const QColor middle = pixelYUp(image, x, h / 2);
            // The conditional picks the expectation: only an open end with strokes shows the
            // outline at mid-height, while the other three combinations show the gradient.
            EXPECT_TRUE(strokes && !closed ? near(middle, stroke, 6) : isGradient(middle)) << x;
        }
        // Just inside a closed corner: gradient, no gap.
        if (left) {
            EXPECT_TRUE(isGradient(pixelYUp(image, strokes ? 0 : 1, h - 2)));
        }
        if (right) {
            EXPECT_TRUE(isGradient(pixelYUp(image, w - 2, h - 2)));
        }
        // The bottom outline is expected in all eight combinations, while the top row matches the
        // stroke colour exactly when strokes are on. Comparing the second result with the flag
        // also catches a top line drawn when it should be absent.
        EXPECT_TRUE(near(pixelYUp(image, w / 2, 0), stroke, 6));
        EXPECT_EQ(near(pixelYUp(image, w / 2, h - 1), stroke, 6), strokes);
    }
}

TEST_F(NRUITransportButtonTest, StopColoursFollowTheStateAndAnOnSwitchIsBlueThroughout) {
    struct Case {
        uint64_t state;
        const char *bottom, *top;
    };
    // The hex values are the bottom and top stops for a switch that is off. When it is on, the
    // Active pair is expected whatever the state.
    const Case cases[] = {{NRUIButton::Normal, "c8c8c8", "f2f2f2"},
                          {NRUIButton::Active, "29bef6", "0e8dd5"},
                          {NRUIButton::Hover, "cccccc", "f3f3f3"},
                          {NRUIButton::Disabled, "c0c0c0", "e8e8e8"}};
    for (bool switchOn : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "state " << c.state << " on " << switchOn);
            auto button = makeUnshadowed<NRUITransportButton>(QRectF(0, 0, 40, 24));
            button->setIsSwitch(true);
            button->setOn(switchOn);
            // Starting from a different state makes each case a real change: Hover is reached from
            // Normal, the others from Hover. Setting a state the button already had would not test
            // the move to the new colours.
            button->setState(c.state == NRUIButton::Hover ? NRUIButton::Normal : NRUIButton::Hover);
            advance(1);
            button->setState(c.state);
            advance(1);
            // With the switch on, the table's colours are ignored and only its state is still
            // used.
            const Color bottom = hex(switchOn ? "29bef6" : c.bottom), top = hex(switchOn ? "0e8dd5" : c.top);
            EXPECT_TRUE(near(button->fillColor01().toQColor(), bottom, 1));
            EXPECT_TRUE(near(button->fillColor02().toQColor(), top, 1));
            const bool blue = switchOn || c.state == NRUIButton::Active;
            EXPECT_EQ(button->dividerColor(), hex(blue ? "4195f4" : "bdbdbd"));

            button->setDrawsDivider(true);
            const QImage image = viewSnapshot(*button);
            EXPECT_TRUE(near(uitest::pixelYUp(image, 39, 10), button->dividerColor(), 2));
            // Rows 1 and 22 lie slightly inside the ramp, hence the wider tolerance than for the
            // stops themselves. From c8 to f2 is 42 levels, about 1.75 per row over 24 rows, so a
            // pixel one and a half rows in is off by roughly 3.
            EXPECT_TRUE(near(uitest::pixelYUp(image, 20, 1), bottom, 4));
            EXPECT_TRUE(near(uitest::pixelYUp(image, 20, 22), top, 4));
        }
    }
}

TEST_F(NRUITransportButtonTest, FlatLookUsesTheBackgroundKeysAndEveryFlagRedraws) {
    auto button = makeUnshadowed<NRUITransportButton>(QRectF(0, 0, 40, 24));
    EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorActive), NRUIColor::uiControlActiveColorWithLevel(1));
    QImage before = viewSnapshot(*button);
    button->setIsFlat(true);
    QImage after = viewSnapshot(*button);
    EXPECT_NE(before, after);
    EXPECT_TRUE(near(uitest::pixelYUp(after, 20, 12), button->colorForKey(kNRUIBackgroundColorNormal), 2));

    // The list holds member pointers, so the four setters must share one signature. Flags stay on
    // from one pass to the next; only the flag under test is switched off and on between the two
    // images, so any difference comes from it.
    for (auto set : {&NRUITransportButton::setStrokes, &NRUITransportButton::setDrawsDivider,
                     &NRUITransportButton::setClosedLeft, &NRUITransportButton::setClosedRight}) {
        // The button is still flat from the comparison above, and these flags are checked on the
        // gradient look.
        button->setIsFlat(false);
        (button.get()->*set)(false);
        before = viewSnapshot(*button);
        (button.get()->*set)(true);
        EXPECT_NE(before, viewSnapshot(*button));
    }
}

TEST_F(NRUITransportButtonTest, SegmentedDividersOnlyAtClosedEnds) {
    auto button = makeUnshadowed<NRUISegmentedButton>(QRectF(0, 0, 40, 24));
    // A single space puts no glyph ink over the sampled pixels.
    button->setTitle(" ");
    button->setDrawsDivider(true);
    const QImage open = viewSnapshot(*button);
    EXPECT_TRUE(isBlank(uitest::pixelYUp(open, 0, 0))); // rounded, and no divider
    EXPECT_TRUE(near(uitest::pixelYUp(open, 0, 12), button->colorForKey(kNRUIBackgroundColorNormal), 2));

    button->setClosedLeft(true);
    button->setClosedRight(true);
    const QImage closed = viewSnapshot(*button);
    uitest::saveSnapshot(closed, "segmented-closed");
    const Color separator = button->colorForKey(kNRUISeperatorColor);
    // The expected colour is the translucent separator laid over the background: the background
    // mixed with the opaque separator by the separator's alpha. An alpha of 0.25 would mean one
    // quarter separator and three quarters background.
    const Color divider = button->colorForKey(kNRUIBackgroundColorNormal)
                              .blended(separator.alphaComponent(), separator.withAlphaComponent(1));
    // Sampling rows 0 and 23 as well as the middle shows that the divider runs the full height
    // into square corners.
    for (int x : {0, 39}) {
        for (int y : {0, 12, 23})
            EXPECT_TRUE(near(uitest::pixelYUp(closed, x, y), divider, 3)) << x << "," << y;
    }
}

// Nine transport buttons in a row, in each state, for a person to look at.
TEST_F(NRUITransportButtonTest, TransportBarSnapshotInEveryState) {

    // One row of 30 pixels per state and 36 columns per button give a sheet of 324 by 120.
    QImage sheet(9 * 36, 4 * 30, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (uint64_t state = 0; state < 4; ++state) {
        QWidget bar;
        bar.resize(9 * 36, 30);
        for (int i = 0; i < 9; ++i) {
            // The bar is the parent and deletes its buttons when it goes out of scope at the end
            // of each pass, so no unique_ptr may hold them.
            auto* button = uip::View::create<NRUITransportButton>(QRectF(i * 36, 3, 36, 24), &bar);
            // The circles step from grey 0.15 to 0.55, which makes the nine positions
            // distinguishable. The index is captured by value, so the drawing code does not depend
            // on the loop variable.
            button->setIcon(uip::Image::render(QSizeF(14, 14), 1, [i](uip::Canvas& canvas) {
                canvas.fill(uip::Path::oval(QRectF(1, 1, 12, 12)), Color::white(0.15f + 0.05f * i));
            }));
            // Only the outer ends of the row stay open. Every button but the last draws a divider,
            // so each joint gets one.
            button->setClosedLeft(i > 0);
            button->setClosedRight(i < 8);
            button->setDrawsDivider(i < 8);
            button->setState(state);
        }
        advance(1);
        // Restoring drops the row's offset. Without it the translations would add up to 0, 30, 90
        // and 180 instead of 0, 30, 60 and 90.
        painter.save();
        painter.translate(0, static_cast<int>(state) * 30);
        bar.render(&painter);
        painter.restore();
    }
    // Painting has to end before the sheet is saved and read.
    painter.end();
    uitest::saveSnapshot(sheet, "transport-bar");
    // Column 162 is the centre of the fifth button, which spans 144 to 180, in the first row. This
    // only guards against an empty sheet.
    EXPECT_FALSE(uitest::isWhite(sheet.pixelColor(9 * 18, 15)));
}
