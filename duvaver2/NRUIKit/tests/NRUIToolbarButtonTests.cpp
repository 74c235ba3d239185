/*
 * Checks the colours of toolbar buttons, partly through lookups by key and partly in painted
 * images. A scheme name or a pair of flags sets the keyed colours, the button's state picks among
 * them, and its brightness shifts some of them. State changes fade in, so the tests move the
 * animation on with advance() before they paint and sample.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIToolbarButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportToolbarButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/Animator.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QStringList>
#include <QWidget>

#include <memory>

using uip::Color;

namespace {

using NRUIToolbarButtonTest = ButtonTest;

// The result of colorWithHex() is dereferenced at once, so the text must be a hex colour it can
// read.
Color hex(const char* text) {
    return NRUIColor::colorWithHex(text)->NSColor();
}

// Qt takes a plain function as message handler, which cannot capture anything, so the messages go
// into a global list.
QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_messages << message;
}

// A circle 12 across with a margin of 1 in a 14 by 14 image. Its red, green and blue are equal, so
// a tint from the button would show.
uip::Image dot(double grey) {
    return uip::Image::render(QSizeF(14, 14), 1, [grey](uip::Canvas& canvas) {
        canvas.fill(uip::Path::oval(QRectF(1, 1, 12, 12)), Color::white(static_cast<float>(grey)));
    });
}

} // namespace

TEST_F(NRUIToolbarButtonTest, SchemesByNameInAnyCaseAndUnknownNamesFallBackToDefaultWithALogLine) {
    // The keys and the two colour columns run in the same order, and the loop at the end pairs
    // them by index.
    const char* keys[] = {kNRUIStrokeColorNormal, kNRUIBackgroundColorDisabled, kNRUIBackgroundColorNormal,
                          kNRUIBackgroundColorHover, kNRUIBackgroundColorActive};
    const char* defaults[] = {"dbdbdb", "eaeaea", "f7f7f7", "fcfcfc", "61d4ff"};
    const char* highContrast[] = {"323232", "272727", "414141", "4A4A41", "61d4ff"};
    struct Case {
        const char* name;
        const char* const* column;
        bool logs;
    };
    const Case cases[] = {{"DEFAULT", defaults, false},
                          {"hioctane", highContrast, false},
                          {"HIOCTANE", highContrast, false},
                          {"Neon", defaults, true},
                          {"", defaults, true}};
    std::unique_ptr<NRUITransportToolbarButton> button(
        uip::View::create<NRUITransportToolbarButton>(QRectF(0, 0, 30, 24)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button->configureColorScheme(QStringLiteral("HIOCTANE"));
        // The button starts in HIOCTANE before DEFAULT is tried and in DEFAULT before the other
        // names, so a switch to a known scheme has to change the colours to pass.
        button->configureColorScheme(QStringLiteral("DEFAULT") == c.name ? QStringLiteral("HIOCTANE")
                                                                         : QStringLiteral("DEFAULT"));
        g_messages.clear();
        // The handler is in place only during the switch, with the list cleared just before, so
        // messages from the setup do not count. The earlier handler goes back before the checks
        // run.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        button->switchColorScheme(QString::fromLatin1(c.name));
        qInstallMessageHandler(previous);
        EXPECT_EQ(g_messages,
                  c.logs ? QStringList{"color scheme not found! Fall back to Default!"} : QStringList{});
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(button->colorForKey(keys[i]), hex(c.column[i])) << keys[i];
    }
}

TEST_F(NRUIToolbarButtonTest, EditToolbarHasOneSeparatorBetweenNeighboursAndPressedIsBlueAtEveryBrightness) {
    QWidget bar;
    bar.resize(13 * 30, 4 * 24);
    std::vector<NRUITransportToolbarButton*> buttons;
    for (int state = 0; state < 4; ++state) {
        for (int i = 0; i < 13; ++i) {
            auto* button =
                uip::View::create<NRUITransportToolbarButton>(QRectF(i * 30, (3 - state) * 24, 30, 24), &bar);
            button->setShadow(Color::rgb(0, 0, 0), {}, 0, 0);
            button->setOverflowMargins({});
            // Only the first button draws its own left line. The others rely on the right line of
            // their neighbour, so the lines fall at x 0, 29, 59 and so on up to 389; closing them
            // all would double the separators.
            button->setClosedLeft(i == 0);
            button->setIcon(dot(0.2 + 0.04 * i));
            button->setState(static_cast<uint64_t>(state));
            buttons.push_back(button);
        }
    }
    // Lets the fades into the other states finish before the picture is taken.
    advance(1);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    bar.render(&image);
    uitest::saveSnapshot(image, "edit-toolbar");
    // The normal row (top): a line at x 0 and at every right edge, none at the left of the others.
    const QColor stroke = hex("dbdbdb").toQColor(), fill = hex("f7f7f7").toQColor();
    EXPECT_EQ(image.pixelColor(0, 3), stroke);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(image.pixelColor(i * 30 + 29, 3), stroke) << i;
        EXPECT_EQ(image.pixelColor(i * 30 + 1, 3), fill) << i;
    }
    EXPECT_EQ(image.pixelColor(30, 3), fill);
    const QColor blue = image.pixelColor(32, 24 + 3),
                 expectedBlue = hex("61d4ff").toQColor(); // the pressed row
    EXPECT_NEAR(blue.red(), expectedBlue.red(), 4);
    EXPECT_NEAR(blue.green(), expectedBlue.green(), 4);
    EXPECT_NEAR(blue.blue(), expectedBlue.blue(), 4);

    // Buttons were added row by row, 13 to a state, so this is the third button of the pressed
    // row. Its fill must stay the same whatever the brightness.
    NRUITransportToolbarButton* pressed = buttons[13 + 2];
    for (int level : {-2, 1, 3}) {
        pressed->setBrightness(level);
        EXPECT_EQ(pressed->fillColorForCurrentStateWithAnimationValue(pressed->animationValue()),
                  hex("61d4ff"));
    }
}

// Background colours for each pair of flags.
TEST_F(NRUIToolbarButtonTest, BezelColoursFollowTheTwoFlags) {
    const Color normal0 = NRUIColor::uiControlNormalColorWithLevel(0);
    // In the first case rest and hover are the same colour and differ only in opacity, so the
    // bezel fades in without changing hue.
    const Color invisible = NRUIColor::uiControlNormalColorWithLevel(-1).withAlphaComponent(0);
    struct Case {
        bool blue, always;
        Color normal, hover, active;
        int64_t brightness;
    };
    const Case cases[] = {
        {true, false, invisible, NRUIColor::uiControlNormalColorWithLevel(-1),
         NRUIColor::uiControlActiveColorWithLevel(0), 0},
        {true, true, normal0, normal0.blended(0.5f, NRUIColor::uiControlNormalColorWithLevel(1)),
         NRUIColor::uiControlActiveColorWithLevel(0), 2},
        {false, false, invisible,
         NRUIColor::uiToolbarControlNormalColorWithLevel(0).withAlphaComponent(0.75f),
         NRUIColor::uiToolbarControlActiveColorWithLevel(0).withAlphaComponent(0.75f), 0},
        {false, true, normal0, normal0.blended(0.5f, NRUIColor::uiControlNormalColorWithLevel(-1)),
         NRUIColor::uiToolbarControlActiveColorWithLevel(0).withAlphaComponent(0.5f), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blue " << c.blue << " always " << c.always);
        std::unique_ptr<NRUIToolbarButton> button(uip::View::create<NRUIToolbarButton>(QRectF(0, 0, 30, 24)));
        // Disabled before the flags are set, because setAlwaysDrawsBezel(true) raises the
        // brightness to 2 and that must not change the state.
        button->setEnabled(false);
        button->setActiveColorIsBlue(c.blue);
        button->setAlwaysDrawsBezel(c.always);
        EXPECT_EQ(button->state(), NRUIButton::Disabled); // raising the brightness keeps it disabled
        EXPECT_EQ(button->brightness(), c.brightness);
        // Shown shifted by the brightness, except the fixed pressed colour.
        const auto shown = [&](const Color& color) {
            return c.brightness == 0 ? color : NRUIColor::nsColorWithLevel(color, c.brightness);
        };
        EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorNormal), shown(c.normal));
        EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorHover), shown(c.hover));
        EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorActive), c.active);
    }
}

TEST_F(NRUIToolbarButtonTest, NewToolbarButtonShowsOnlyItsIconAtRestAndFadesInOnHover) {
    std::unique_ptr<NRUIToolbarButton> button(uip::View::create<NRUIToolbarButton>(QRectF(0, 0, 30, 24)));
    button->setIcon(dot(0.2));
    QImage image(30, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter's scope ends before the pixels are read, which finishes the painting.
        QPainter painter(&image);
        button->displayInto(painter);
    }
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    // The middle of the icon is a grey of 0.2, about 51 of 255, so it is well under 100 and has no
    // tint. The pixel at (2, 2) is outside the icon and shows that no bezel is drawn.
    EXPECT_EQ(image.pixelColor(15, 12).red(), image.pixelColor(15, 12).green());
    EXPECT_LT(image.pixelColor(15, 12).lightness(), 100);

    button->setState(NRUIButton::Hover);
    advance(1);
    // The button is painted over what the image holds, so the earlier picture has to be wiped
    // first.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        button->displayInto(painter);
    }
    uitest::saveSnapshot(image, "toolbar-button-hover");
    // This equals the hover colour listed above for a blue active colour without a permanent
    // bezel.
    const QColor expected = NRUIColor::uiControlNormalColorWithLevel(-1).toQColor();
    EXPECT_NEAR(image.pixelColor(2, 2).red(), expected.red(), 2);
    EXPECT_NEAR(image.pixelColor(2, 2).blue(), expected.blue(), 2);
}
