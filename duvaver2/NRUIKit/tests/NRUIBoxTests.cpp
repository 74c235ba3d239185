/*
 * Drives a box view with a title and a corner button through its pointer handlers and setters,
 * then reads back its state, paths, colours and drawn pixels. A helper builds a 200 by 100 box
 * with a title and a near-white icon, and each test varies style, icon, menu or state from there.
 * Fades run on the test clock, which advance() steps, so a test can stop just before an end.
 * Points are in y-up bounds: the header lies near y 100 and a footer near y 0. Actions arrive
 * through the event queue, which is run before they are counted.
 */
#include "duvaver2/NRUIKit/Views/NRUIBox/NRUIBox.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "platform/ui/Responder.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using uip::Color;

namespace {

using NRUIBoxTest = ButtonTest;

// Hands the pointer handlers to the tests.
class TestBox : public NRUIBox {
public:
    using NRUIBox::mouseDown;
    using NRUIBox::mouseEntered;
    using NRUIBox::mouseExited;
    using NRUIBox::mouseMoved;
    using NRUIBox::mouseUp;

protected:
    using NRUIBox::NRUIBox;
    // uip::View::create builds the object from inside View, so View is let in to the members that
    // are not public.
    friend class uip::View;
};

// Receives the button's action and counts it. The name registered here has to equal the one passed
// to setAction, or the count stays at 0.
class Target : public QObject, public uip::Responder {
public:
    int actions = 0;
    Target() {
        respondTo("showOptions:", [this](QObject*) { ++actions; });
    }
};

// A circle 12 points wide in the middle of a 14-point image, so its centre pixel is solid. The
// light grey of 0.9 lets the drawing test tell an untinted icon from a tinted one.
uip::Image dot() {
    return uip::Image::render(QSizeF(14, 14), 1, [](uip::Canvas& canvas) {
        canvas.fill(uip::Path::oval(QRectF(1, 1, 12, 12)), Color::white(0.9f));
    });
}

// The box has no parent, so the returned pointer owns it. Title and icon are both set because the
// header line, the title rectangle and the button rectangle depend on them; a test that needs a
// bare header clears them itself.
std::unique_ptr<TestBox> makeBox(uint64_t style = 0, QRectF frame = {0, 0, 200, 100}) {
    std::unique_ptr<TestBox> box(uip::View::create<TestBox>(frame));
    box->setBoxStyle(style);
    box->setTitle(QStringLiteral("Effects"));
    box->setActionIcon(dot());
    return box;
}

// Only the location is filled in, in the box's y-up bounds, since the handlers are called directly
// and no real mouse event is translated.
uip::Event at(QPointF point) {
    uip::Event event;
    event.location = point;
    return event;
}

} // namespace

// Walks the button through enter, press, release and leave. The duration depends on the change and
// not just on the new state: Hover takes 0.25 s when entered from Normal but 0.5 s when reached
// from Active.
TEST_F(NRUIBoxTest, ButtonStateChangesFadeOverTheirDurationsOnTheTestClock) {
    const auto box = makeBox();
    struct Step {
        uint64_t state;
        double seconds;
        const char* name;
    };
    for (const Step& step : {Step{NRUIBox::Hover, 0.25, "enter"}, Step{NRUIBox::Active, 0.15, "press"},
                             Step{NRUIBox::Hover, 0.5, "release"}, Step{NRUIBox::Normal, 0.5, "leave"}}) {
        SCOPED_TRACE(step.name);
        const Color from = box->buttonColor();
        box->setState(step.state);
        EXPECT_DOUBLE_EQ(box->animationDuration(), step.seconds);
        // The new state is set but no time has passed, so the fade has to begin at the colour
        // shown before; otherwise the button would jump.
        EXPECT_EQ(box->buttonColor(), from);
        // Stops 0.01 s short of the end, then goes 0.01 s past it. For the press that is 0.14 s
        // and then 0.16 s of 0.15 s, which pins the duration from both sides.
        advance(step.seconds - 0.01);
        EXPECT_LT(box->animationValue(), 1);
        advance(0.02);
        EXPECT_EQ(box->animationValue(), 1);
        EXPECT_EQ(box->buttonColor(), box->buttonColorForState(step.state));
    }
}

// The release point alone decides whether the action fires: a press at (20, 20) released on the
// button fires once, while a press on the button released at (20, 20) does not. The end state
// follows the release point too, except that Disabled stays.
TEST_F(NRUIBoxTest, ButtonFiresWhenReleasedOverItWhereverThePressWas) {
    const auto box = makeBox();
    Target target;
    box->setTarget(&target);
    box->setAction("showOptions:");
    const QPointF button = box->buttonRect().center(), elsewhere(20, 20);
    ASSERT_TRUE(box->buttonRect().contains(button));
    struct Case {
        QPointF press, release;
        uint64_t startState;
        int fired;
        uint64_t endState;
        const char* name;
    };
    const Case cases[] = {
        {elsewhere, button, NRUIBox::Normal, 1, NRUIBox::Hover, "press outside, release inside"},
        {button, elsewhere, NRUIBox::Normal, 0, NRUIBox::Normal, "press inside, release outside"},
        {button, button, NRUIBox::Normal, 1, NRUIBox::Hover, "click"},
        {button, button, NRUIBox::Disabled, 0, NRUIBox::Disabled, "disabled"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setState(c.startState);
        target.actions = 0;
        box->mouseDown(at(c.press));
        box->mouseUp(at(c.release));
        // The action is posted, not sent during mouseUp, so the queue has to run before the count
        // is read.
        QApplication::processEvents();
        EXPECT_EQ(target.actions, c.fired);
        EXPECT_EQ(box->state(), c.endState);
    }
    // A disabled button ignores the pointer altogether.
    box->mouseEntered(at(button));
    // The box is still Disabled here from the last row of the table, so that row has to stay last.
    box->mouseMoved(at(button));
    EXPECT_EQ(box->state(), NRUIBox::Disabled);
    box->setState(NRUIBox::Normal);
    box->mouseEntered(at(button));
    EXPECT_EQ(box->state(), NRUIBox::Hover);
    box->mouseMoved(at(elsewhere));
    EXPECT_EQ(box->state(), NRUIBox::Normal);
}

// With the icon the button covers x 161 to 193 and y 74.5 to 98.5, so (190, 90) would hit it. Once
// the icon is cleared, the same point must leave the state at Normal.
TEST_F(NRUIBoxTest, WithoutAnActionIconThereIsNoButtonToHoverOrFire) {
    const auto box = makeBox();
    box->setActionIcon(uip::Image());
    EXPECT_EQ(box->buttonRect(), QRectF());
    EXPECT_EQ(box->iconLayer(), nullptr);
    box->mouseEntered(at({190, 90}));
    box->mouseDown(at({190, 90}));
    EXPECT_EQ(box->state(), NRUIBox::Normal);
}

// The icon is 16 points wide at rest, 23.2 on hover and 32 when pressed. With resizing off the
// width stays 16, so each "in between" comparison is false, which is what comparing it with the
// flag expects.
TEST_F(NRUIBoxTest, IconGrowsOnHoverAndPressUnlessResizingIsOff) {
    for (bool resize : {true, false}) {
        SCOPED_TRACE(resize);
        const auto box = makeBox();
        box->setResizeIcon(resize);
        const auto side = [&] { return box->iconLayer()->presentationFrame().width(); };
        EXPECT_EQ(side(), 16);
        box->setState(NRUIBox::Hover);
        // 0.2 s lies inside the 0.25 s hover fade, and the further 0.06 s passes its end. The
        // press below does the same with 0.1 s and 0.16 s of 0.15 s.
        advance(0.2);
        EXPECT_EQ(side() > 16 && side() < 23.2, resize);
        advance(0.06);
        EXPECT_DOUBLE_EQ(side(), resize ? 23.2 : 16);
        box->setState(NRUIBox::Active);
        advance(0.1);
        EXPECT_EQ(side() < 32 && side() > 23.2, resize);
        advance(0.06);
        EXPECT_DOUBLE_EQ(side(), resize ? 32 : 16);
        // Growth has to be about the centre, or the icon would drift off its button as it swells.
        EXPECT_EQ(box->iconLayer()->presentationFrame().center(), box->buttonRect().center());
    }
}

TEST_F(NRUIBoxTest, MenuKeepsItsSelectedItemTickedAndResetsAnIndexOutOfRange) {
    const auto box = makeBox();
    auto* menu = new QMenu;
    for (const char* name : {"One", "Two", "Three"})
        menu->addAction(name);
    // The index is set before there is a menu to check it against. Attaching three items makes 5
    // out of range, so it falls back to 0, and that fallback ticks nothing.
    box->setSelectedItemIndex(5);
    box->setMenu(menu);
    // The box becomes the menu's parent, so the menu is destroyed with the box and the test must
    // not delete it.
    EXPECT_EQ(menu->parent(), box.get());
    EXPECT_EQ(box->selectedItemIndex(), 0);
    for (QAction* item : menu->actions())
        EXPECT_FALSE(item->isChecked());

    // Choosing item 2 selects it.
    box->show();
    QPoint shownAt;
    // The timer is queued before the click because the click does not return until the menu has
    // closed. It fires while the menu is open, notes its position and picks the third item by
    // keyboard.
    QTimer::singleShot(0, menu, [&] {
        shownAt = menu->pos();
        menu->setActiveAction(menu->actions()[2]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    box->mouseDown(at(box->buttonRect().center()));
    box->mouseUp(at(box->buttonRect().center()));
    EXPECT_EQ(box->selectedItemIndex(), 2);
    EXPECT_GE(menu->minimumWidth(), 180);
    // The menu opens centred on the button: 90 is half of the minimum width of 180, so its left
    // edge is at 177 - 90 = 87 in the box. Bounds are y-up, hence the conversion before mapping to
    // the screen.
    EXPECT_EQ(
        shownAt.x(),
        box->mapToGlobal(box->mapFromBounds(box->buttonRect().center() - QPointF(90, 0)).toPoint()).x());

    // Closing without a choice keeps it; the next opening ticks only item 2.
    QTimer::singleShot(0, menu, [&] { QTest::keyClick(menu, Qt::Key_Escape); });
    box->mouseDown(at(box->buttonRect().center()));
    box->mouseUp(at(box->buttonRect().center()));
    EXPECT_EQ(box->selectedItemIndex(), 2);
    // Plants a stray tick on the first item, so that menuWillOpen has something to clear and not
    // just item 2 to set.
    menu->actions()[0]->setCheckable(true);
    menu->actions()[0]->setChecked(true);
    box->menuWillOpen();
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    EXPECT_TRUE(menu->actions()[2]->isChecked());

    // In contrast to the index that was out of range, 1 is valid for two items, so attaching the
    // menu keeps it and ticks the item at once, without an opening.
    auto* other = new QMenu(box.get());
    other->addAction("A");
    other->addAction("B");
    box->setSelectedItemIndex(1);
    box->setMenu(other);
    EXPECT_TRUE(other->actions()[1]->isChecked());
}

// The fill path is the frame line itself, 3 points wide, with gaps where title and button sit.
// Points on the line are therefore inside the path, and the middle of the box belongs to the
// background path only.
TEST_F(NRUIBoxTest, DefaultStyleFrameLineOpensBehindTheTitleAndTheButton) {
    const auto box = makeBox(0);
    const uip::Path ring = box->bezierPathForKey(kNRUIFillPath);
    const QRectF title = box->titleRect(), button = box->buttonRect();
    ASSERT_FALSE(title.isNull());
    const double lineY = 88 - 1.5; // the top line runs 85 to 88, through the header's middle
    EXPECT_TRUE(ring.contains({5, lineY}));
    EXPECT_FALSE(ring.contains({title.center().x(), lineY}));
    EXPECT_TRUE(ring.contains({(title.right() + button.left()) / 2, lineY}));
    EXPECT_FALSE(ring.contains({button.center().x(), lineY}));
    EXPECT_TRUE(ring.contains({1.5, 40}));
    EXPECT_FALSE(ring.contains({100, 40}));
    EXPECT_TRUE(box->bezierPathForKey(kNRUIBackgroundPath).contains({100, 40}));
    // The button is 32 by 24 at (161, 74.5). Its middle is at 74.5 + 12 = 86.5, the same height as
    // the middle of the top line.
    EXPECT_EQ(button, QRectF(200 - 32 - 7, 100 - 24 - 1.5, 32, 24));

    // Without title and icon the line is closed.
    box->setTitle(QStringLiteral(" "));
    box->setActionIcon(uip::Image());
    const uip::Path closed = box->bezierPathForKey(kNRUIFillPath);
    EXPECT_TRUE(closed.contains({title.center().x(), lineY}));
    EXPECT_TRUE(closed.contains({button.center().x(), lineY}));
}

// Each row names a style and radius and what follows from them. Styles 1 and 2 round the header's
// top corners, style 3 only the footer's lower ones, and a radius of 0 squares them.
TEST_F(NRUIBoxTest, SidebarStylesDrawStripsWithCornersAndButtonsPerStyle) {
    struct Case {
        uint64_t style;
        double radius;
        bool headerTopCornerRounded, footer, footerBottomCornerRounded, buttonTopRightRounded;
    };
    const Case cases[] = {{1, 4, true, false, false, true},
                          {1, 0, false, false, false, false},
                          {2, 4, true, true, true, true},
                          {3, 4, false, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " radius " << c.radius);
        const auto box = makeBox(c.style);
        box->setCornerRadius(c.radius);
        const uip::Path strips = box->bezierPathForKey(kNRUIFillPath);
        // A point 0.3 from both edges tells a round corner from a square one: with radius 4 it is
        // about 5.2 from the arc's centre and so outside, while a square corner contains it.
        EXPECT_EQ(!strips.contains({0.3, 99.7}), c.headerTopCornerRounded);
        EXPECT_TRUE(strips.contains({0.3, 76.3})); // lower header corners are square
        EXPECT_EQ(strips.contains({100, 10}), c.footer);
        // The corner is empty in two cases: the footer has a rounded corner there, or there is no
        // footer at all.
        EXPECT_EQ(!strips.contains({0.3, 0.3}), c.footerBottomCornerRounded || !c.footer);
        const QRectF body = box->bezierPathForKey(kNRUIBackgroundPath).bounds();
        // The header takes the top 24 points, down to y 76. A footer takes the lowest 24, which
        // leaves a body of 100 - 48 = 52 points; without one the body reaches y 0.
        EXPECT_EQ(body, c.footer ? QRectF(0, 24, 200, 52) : QRectF(0, 0, 200, 76));
        EXPECT_EQ(box->bezierPathForKey(kNRUIInnerShadowPath).bounds(), QRectF(0, 75, 200, 1));
        const uip::Path button = box->bezierPathForKey(kNRUIButtonPath);
        EXPECT_EQ(box->buttonRect(), QRectF(168, 76, 32, 24));
        EXPECT_EQ(!button.contains({199.7, 99.7}), c.buttonTopRightRounded);
        EXPECT_TRUE(button.contains({168.3, 99.7}));
        EXPECT_TRUE(button.contains({199.7, 76.3}));
        EXPECT_EQ(box->titleColor(), box->colorForKey(kNRUITextColorNormal));
    }
}

TEST_F(NRUIBoxTest, SidebarStyleKeepsColoursTheOwnerSet) {
    const auto box = makeBox(0);
    const Color orange = Color::rgb(1, 0.5f, 0);
    // The colour is set before the style changes, because the change must replace only colours the
    // owner left alone. The hover colour is derived from the orange, while the untouched
    // background takes the style's own.
    box->setForeGroundColor(orange);
    box->setBoxStyle(2);
    EXPECT_EQ(box->colorForKey(kNRUIFillColorNormal), orange);
    EXPECT_EQ(box->colorForKey(kNRUIButtonHoverColor), NRUIColor::nsColorWithLevel(orange, 1));
    EXPECT_EQ(box->colorForKey(kNRUIBackgroundColorNormal), NRUIColor::uiBackgroundColorWithLevel(-1));
}

TEST_F(NRUIBoxTest, NewFontShowsOnlyOnceTheTitleAttributesAreRebuilt) {
    const auto box = makeBox();
    EXPECT_EQ(box->titleAttributes().font.pointSize(), 11);
    // Two levels above the fill would hardly show on the dark background: a readable level instead.
    EXPECT_NE(box->titleAttributes().color,
              NRUIColor::nsColorWithLevel(NRUIColor::uiBackgroundColorWithLevel(2), 2));
    // setFont alone leaves the built title attributes at 11 points. setFontSize rebuilds them with
    // the new font: its size of 14 replaces the 20, and the bold face remains.
    box->setFont(uip::Font::boldSystemFont(20));
    EXPECT_EQ(box->titleAttributes().font.pointSize(), 11);
    box->setFontSize(14);
    EXPECT_EQ(box->titleAttributes().font.pointSize(), 14);
    EXPECT_TRUE(box->titleAttributes().font.qFont().bold());
}

TEST_F(NRUIBoxTest, EveryStyleDrawsItsStripsTitleAndIconInsideItsFrameInBothStyles) {
    containertest::inEachStyle([](const QString& style) {
        SCOPED_TRACE(style.toStdString());
        QWidget strip;
        strip.resize(4 * 170, 110);
        std::vector<NRUIBox*> boxes;
        for (uint64_t boxStyle = 0; boxStyle < 4; ++boxStyle) {
            // Each box is inset by 5 in a 170-wide column, so neighbours are 10 points apart and
            // anything drawn past a frame lands on bare backdrop.
            auto* box = uip::View::create<NRUIBox>(QRectF(boxStyle * 170 + 5, 5, 160, 100), &strip);
            box->setBoxStyle(boxStyle);
            box->setTitle(QStringLiteral("Style %1").arg(boxStyle));
            box->setActionIcon(dot());
            box->setTintIcon(boxStyle % 2 == 1);
            boxes.push_back(box);
        }
        advance(1);
        const QColor backdrop = NRUIColor::uiBackgroundColorWithLevel(0).toQColor();
        const QImage image = containertest::render(strip, backdrop);
        uitest::saveSnapshot(image, "boxes-" + style);

        int inFrames = 0;
        for (NRUIBox* box : boxes)
            inFrames += uitest::inkCount(image, box->frame(), backdrop, 4);
        // The count over the whole strip equals the sum over the frames only when no pixel outside
        // them differs from the backdrop.
        EXPECT_EQ(uitest::inkCount(image, QRectF(0, 0, 4 * 170, 110), backdrop, 4), inFrames)
            << "ink outside the boxes";

        for (uint64_t boxStyle = 0; boxStyle < 4; ++boxStyle) {
            SCOPED_TRACE(boxStyle);
            NRUIBox* box = boxes[boxStyle];
            const QPointF origin = box->frame().topLeft();
            // The frames leave 5 points above and 5 below in the 110-high image, so origin.y()
            // serves as the offset from the bottom as well as from the top.
            const auto at = [&](double x, double y) {
                return uitest::pixelYUp(image, static_cast<int>(origin.x() + x),
                                        static_cast<int>(origin.y() + y));
            };
            const uip::Color fill = box->colorForKey(kNRUIFillColorNormal);
            // Style 0's body is a veil over what lies behind the box.
            const uip::Color veil = box->colorForKey(kNRUIBackgroundColorNormal);
            // Works out what the eye sees: the veil's opaque colour mixed into the backdrop by the
            // veil's alpha.
            const uip::Color body =
                uip::Color::fromQColor(backdrop).blended(veil.alphaComponent(), veil.withAlphaComponent(1));
            if (boxStyle == 0) {
                EXPECT_TRUE(containertest::near(at(1, 40), fill, 6)) << "the frame line";
                EXPECT_TRUE(containertest::near(at(80, 40), body, 6)) << "inside the line";
            } else {
                EXPECT_TRUE(containertest::near(at(3, 88), fill, 6)) << "the header";
                EXPECT_TRUE(containertest::near(at(80, 50), body, 6)) << "the body";
                EXPECT_TRUE(containertest::near(at(80, 10), boxStyle == 1 ? body : fill, 6))
                    << "a footer only in styles 2 and 3";
            }
            const QRectF title = box->titleRect().translated(origin);
            EXPECT_GT(uitest::colourCount(image, title, box->titleColor().toQColor(), 24), 8) << "the title";
            const QRectF icon = box->buttonRect().translated(origin);
            const QColor iconCentre = uitest::pixelYUp(image, static_cast<int>(icon.center().x()),
                                                       static_cast<int>(icon.center().y()));
            // Odd styles were given a tinted icon above, so the centre shows the control font
            // colour. Elsewhere the dot keeps its own grey, about 230 of 255, which clears the
            // limit of 200.
            if (boxStyle % 2 == 1)
                EXPECT_TRUE(
                    containertest::near(iconCentre, NRUIColor::uiControlFontNormalColorWithLevel(0), 12))
                    << "a tinted icon: " << iconCentre.name().toStdString();
            else
                EXPECT_GT(iconCentre.lightness(), 200) << "the icon as it is";
        }
    });
}

namespace {

// Relative luminance as WCAG defines it: each channel is made linear before weighting. The weights
// add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c) {
    const auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

// The default style's title is drawn a few levels from its fill colour; it must still be read.
TEST_F(NRUIBoxTest, DefaultStyleTitleReachesThreeToOneOnItsBackdrop) {
    containertest::inEachStyle([](const QString& style) {
        SCOPED_TRACE(style.toStdString());
        std::unique_ptr<NRUIBox> box(uip::View::create<NRUIBox>(QRectF(0, 0, 160, 100)));
        box->setTitle(QStringLiteral("Readable Title"));
        advance(1);
        const QImage image = uitest::display(*box);
        const QRect title = box->titleRect().toRect();
        // The backdrop where no glyph reaches; the title's most distinct pixel.
        const QColor backdrop = uitest::pixelYUp(image, title.x(), title.y());
        // 1 is the ratio of a colour to itself, the lowest there is. The best pixel counts,
        // because smoothed glyph edges blend into the backdrop and would pull an average down.
        double best = 1;
        for (int x = title.left(); x <= title.right(); ++x) {
            for (int y = title.top(); y <= title.bottom(); ++y) {
                const double a = luminance(uitest::pixelYUp(image, x, y)), b = luminance(backdrop);
                // The lighter value is always divided by the darker, so the same test serves light
                // text on dark and dark text on light.
                best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
            }
        }
        EXPECT_GE(best, 3.0);
    });
}
