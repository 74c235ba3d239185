/*
 * Checks how a button with an icon sizes, filters and places that icon as its state changes, and
 * how the extended button paints it when disabled. Each test builds a button in code, sets icon,
 * title or state, and then reads either computed values (size factor, filter list, layer geometry)
 * or pixels of a snapshot. Animated values are read only after advance() has moved the clock of
 * the shared test fixture past the change. Solid red images serve as icons, so an expected pixel
 * can be worked out by hand.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButtonEx.h"

#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/Animator.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>

namespace {

using NRUIIconButtonTest = ButtonTest;

uip::Image solidImage(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return uip::Image(image);
}

using Filters = std::vector<NRUIIconFilter>;
// Gives only the kind, so the other members keep their defaults. Expected lists are compared as a
// whole with the button's, which makes those defaults part of the check.
const NRUIIconFilter kGrey{NRUIIconFilter::Kind::Desaturation};
NRUIIconFilter bloom(double radius) {
    return {NRUIIconFilter::Kind::Bloom, radius, 0.5};
}

} // namespace

// The icon's size and the looks for every state, with and without resizing and a switch that is on.
TEST_F(NRUIIconButtonTest, IconSizeAndFiltersFollowTheState) {
    struct Case {
        uint64_t state;
        bool resizes, switchOn;
        double factor;
        Filters filters;
    };
    // The float 0.35f is widened to double because EXPECT_DOUBLE_EQ allows only 4 units in the
    // last place. A plain 1.35 differs from the widened value by about 6e-9 and would fail.
    const double hover = 1 + static_cast<double>(0.35f);
    // Being on adds 0.25 to the factor when the icon resizes, and a bloom of radius 5 times the
    // factor: active and on gives 1.75 + 0.25 = 2, so radius 10. Without resizing the factor stays
    // 1, so the bloom stays at 5. The order within a list counts: bloom comes before grey.
    const Case cases[] = {
        {NRUIButton::Normal, true, false, 1, {}},
        {NRUIButton::Hover, true, false, hover, {}},
        {NRUIButton::Active, true, false, 1.75, {bloom(5 * 1.75)}},
        {NRUIButton::Disabled, true, false, 1, {kGrey}},
        {NRUIButton::Normal, true, true, 1.25, {bloom(5 * 1.25)}},
        {NRUIButton::Hover, true, true, hover + 0.25, {bloom(5 * (hover + 0.25))}},
        {NRUIButton::Active, true, true, 2, {bloom(10)}},
        {NRUIButton::Disabled, true, true, 1.25, {bloom(5 * 1.25), kGrey}},
        {NRUIButton::Hover, false, false, 1, {}},
        {NRUIButton::Active, false, true, 1, {bloom(5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << c.state << " resizes " << c.resizes << " on " << c.switchOn);
        // A fresh button for each row keeps the state and switch value of one case from reaching
        // the next.
        std::unique_ptr<NRUIIconButton> button(uip::View::create<NRUIIconButton>(QRectF(0, 0, 60, 40)));
        button->setIcon(solidImage(32, 16, Qt::red));
        button->setIconSize({16, 16});
        button->setResizesIcon(c.resizes);
        // Set in the rows with the switch off as well, so these show that merely being a switch
        // changes neither size nor filters.
        button->setIsSwitch(true);
        button->setOn(c.switchOn);
        // Starts from some other state, so that the next call is a real change even for Normal,
        // which is reached from Hover.
        button->setState(c.state == NRUIButton::Normal ? NRUIButton::Hover : NRUIButton::Normal);
        button->setState(c.state);
        EXPECT_DOUBLE_EQ(button->iconSizeModifier(), c.factor);
        // The 32 x 16 image fitted into 16 x 16 keeps its proportions and becomes 16 x 8. The
        // factor scales both sides, so an active button that is off shows 28 x 14.
        EXPECT_NEAR(button->displayedIconSize().width(), 16 * c.factor, 1e-9);
        EXPECT_NEAR(button->displayedIconSize().height(), 8 * c.factor, 1e-9);
        EXPECT_EQ(button->iconFiltersForCurrentState(), c.filters);
    }
}

TEST_F(NRUIIconButtonTest, IconLayerGrowsWhenHoveredAndTheTitleStartsAfterTheIcon) {
    std::unique_ptr<NRUIIconButton> button(uip::View::create<NRUIIconButton>(QRectF(0, 0, 60, 40)));
    EXPECT_EQ(button->title(), " ");
    viewSnapshot(*button);
    EXPECT_EQ(button->iconLayer(), nullptr); // no icon, no layer

    button->setIcon(solidImage(20, 20, Qt::red));
    viewSnapshot(*button);
    ASSERT_NE(button->iconLayer(), nullptr);
    EXPECT_EQ(button->iconLayer()->bounds().size(), QSizeF(20, 20));
    // The title is still the single space, and the icon sits at the middle of the 60 x 40 button.
    EXPECT_EQ(button->iconLayer()->position(), QPointF(30, 20));

    button->setState(NRUIButton::Hover);
    viewSnapshot(*button);
    advance(1);
    // The presentation holds the animated value, here 20 x 1.35 = 27 once the clock has moved on.
    EXPECT_NEAR(button->iconLayer()->presentation().bounds.width(), 20 * (1 + static_cast<double>(0.35f)),
                1e-6);
    uitest::saveSnapshot(viewSnapshot(*button), "icon-button-hover");

    // With a title the icon sits left, inset by the corner radius; the title starts after it.
    button->setState(NRUIButton::Normal);
    advance(1);
    button->setTitle("Title");
    button->setCenterText(false);
    button->setTextColor(uip::Color::rgb(0, 0, 0));
    button->setDrawsBezel(false);
    button->setShadow(uip::Color::rgb(0, 0, 0), {}, 0, 0); // ink of the title alone
    viewSnapshot(*button);
    advance(1);
    const QImage image = viewSnapshot(*button);
    uitest::saveSnapshot(image, "icon-button-title");
    // Corner radius 4 plus half the icon's width of 20, because a layer's position is its centre.
    EXPECT_EQ(button->iconLayer()->position(), QPointF(4 + 10, 20));
    // Scans columns from the left for the first dark pixel. The red icon does not count, as its
    // red channel is 255. If no ink is found the value stays -1 and the lower bound below fails.
    int firstInk = -1;
    for (int x = 0; x < image.width() && firstInk < 0; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() < 128 && pixel.green() < 128) {
                firstInk = x;
                break;
            }
        }
    }
    // Inset 4, icon 20 and inset 4 again put the title at 28. Two more pixels are allowed for the
    // space before the first letter's ink.
    EXPECT_GE(firstInk, 2 * 4 + 20);
    EXPECT_LE(firstInk, 2 * 4 + 20 + 2);
}

TEST_F(NRUIIconButtonTest, DisabledExtendedButtonShowsItsIconGreyAtHalfOpacityAndLeavesTheImageAlone) {
    std::unique_ptr<NRUIIconButtonEx> button(uip::View::create<NRUIIconButtonEx>(QRectF(0, 0, 40, 40)));
    const uip::Image icon = solidImage(32, 32, Qt::red);
    button->setIcon(icon);
    button->setIconSize({16, 16});
    button->setShadow(uip::Color::rgb(0, 0, 0), {}, 0, 0); // pixels of the icon alone

    QImage image = viewSnapshot(*button);
    QColor centre = image.pixelColor(20, 20);
    EXPECT_EQ(centre, QColor(Qt::red));
    // At 16 wide the centred icon covers x from 12 to 28. At its own 32 it would cover 4 to 36 and
    // turn this pixel red.
    EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::white)); // drawn 16 wide, not 32
    EXPECT_EQ(icon.size(), QSizeF(32, 32));

    button->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    image = viewSnapshot(*button);
    uitest::saveSnapshot(image, "icon-button-ex-disabled");
    centre = image.pixelColor(20, 20);
    // Equal channels mean the red has lost its hue. The expected level is 127.5 from the white
    // behind plus 27.1 from the grey, about 154.6.
    EXPECT_EQ(centre.red(), centre.green());
    EXPECT_EQ(centre.green(), centre.blue());
    // Half of the red's luma over white.
    EXPECT_NEAR(centre.red(), 255 * 0.5 + 255 * 0.2126 * 0.5, 3);
    // The half opacity is not part of the filter list, which holds the grey alone.
    EXPECT_EQ(button->iconFiltersForCurrentState(), Filters{kGrey});

    // Setting the icon again keeps it disabled.
    button->setIcon(icon);
    EXPECT_EQ(button->state(), NRUIButton::Disabled);
}

TEST_F(NRUIIconButtonTest, SettingAnIconOrTheBrightnessKeepsADisabledButtonDisabled) {
    std::unique_ptr<NRUIIconButton> button(uip::View::create<NRUIIconButton>(QRectF(0, 0, 40, 40)));
    button->setEnabled(false);
    button->setIcon(solidImage(8, 8, Qt::red));
    button->setBrightness(1);
    EXPECT_EQ(button->state(), NRUIButton::Disabled);
    // A name that finds no image clears the icon set before, and even this path must leave the
    // state alone.
    button->setIcon(QStringLiteral("no such image"));
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_EQ(button->state(), NRUIButton::Disabled);
}
