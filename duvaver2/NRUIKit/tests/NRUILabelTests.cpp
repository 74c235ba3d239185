/*
 * Exercises the plain, link, info and tag labels: how the attributed title follows title, font,
 * colour and enabled state, how a title change animates, how a link turns pointer events into
 * actions, and what reaches the screen. Most tests make a label without a parent and read its
 * attributed string, or render it and count pixels. The last one places the four kinds in one
 * window and checks that each paints only inside its own frame.
 */
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUIInfoLabel.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILinkLabel.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUITagLabel.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Responder.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <memory>

namespace {

// The label has no parent, so the returned pointer is its sole owner.
template <class T> std::unique_ptr<T> make(QRectF frame = {0, 0, 120, 20}) {
    return std::unique_ptr<T>(uip::View::create<T>(frame));
}

class Target : public QObject, public uip::Responder {
public:
    int actions = 0;
    Target() {
        // Registers the handler under the action name that the link is given, so the counter rises
        // once per delivered action.
        respondTo("follow:", [this](QObject*) { ++actions; });
    }
};

// Hands the pointer handlers to the tests.
class TestLink : public NRUILinkLabel {
public:
    using NRUILinkLabel::mouseDown;
    using NRUILinkLabel::mouseEntered;
    using NRUILinkLabel::mouseUp;

protected:
    using NRUILinkLabel::NRUILinkLabel;
    // Instances are built through uip::View::create, so View needs access to what is not public
    // here.
    friend class uip::View;
};

// Only the location is filled in, and the other event fields keep their defaults.
uip::Event at(double x, double y) {
    uip::Event event;
    event.location = {x, y};
    return event;
}

} // namespace

TEST(NRUILabel, NewLabelReadsJustALabelInTheDefaultFontAndColours) {
    const auto label = make<NRUILabel>();
    ASSERT_TRUE(label->attributedTitleString());
    EXPECT_EQ(label->attributedTitleString()->string(), "just a label");
    EXPECT_EQ(label->attributedTitleString()->font().pointSize(), 11);
    EXPECT_EQ(label->attributedTitleString()->alignment(), Qt::AlignLeft);
    EXPECT_EQ(label->attributedTitleString()->color(), label->colorForKey(kNRUITextColorNormal));
    // The colour is part of the attributed string, so the string has to be fetched again after the
    // change to see the disabled colour.
    label->setEnabled(false);
    EXPECT_EQ(label->attributedTitleString()->color(), label->colorForKey(kNRUITextColorDisabled));
}

TEST(NRUILabel, FontIsKeptAtTheLabelsSize) {
    const struct {
        double labelSize, fontSize, resultSize;
        bool resizeAfter;
    } cases[] = {
        {11, 20, 11, false}, // a font handed in at another size is resized
        {11, 9, 14, true},   // setFontSize resizes the font already set
        {0, 20, 20, false},  // size 0 keeps the font as it is
    };
    // In the second row a font of size 9 is first brought to the label's 11, and setFontSize(14)
    // then changes that stored font to 14. In the third row the label size of 0 sets no size, so
    // 20 survives.
    for (const auto& c : cases) {
        const auto label = make<NRUILabel>();
        label->setFontSize(c.labelSize);
        label->setFont(NRUIDefaultFontWithSize(static_cast<float>(c.fontSize)));
        if (c.resizeAfter) label->setFontSize(14);
        EXPECT_EQ(label->font()->pointSize(), c.resultSize);
    }
}

TEST(NRUILabel, EmptyTitleIsRebuiltAndDrawsNothing) {
    const auto label = make<NRUILabel>();
    label->setTitle(QString(""));
    // The second call passes the title already set. The label must still have an attributed string
    // afterwards, and it must be the empty one.
    label->setTitle(QString(""));
    EXPECT_EQ(label->attributedTitleString()->string(), "");
    const QImage image = uitest::display(*label);
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 5, 10)));
    label->setTitle(QStringLiteral("back"));
    EXPECT_EQ(label->attributedTitleString()->string(), "back");
}

TEST(NRUILabel, MissingTitleShowsAsEmptyForEveryKindOfLabel) {
    // The ASSERT macros return from this lambda only, so a failure with one kind of label does not
    // stop the others from being checked.
    const auto painted = [](NRUILabel& label) {
        // A null QString, unlike the empty but non-null one of the test before. It must read back
        // as an empty title and also remove the default text.
        label.setTitle(QString());
        EXPECT_EQ(label.title(), "");
        ASSERT_TRUE(label.attributedTitleString());
        EXPECT_EQ(label.attributedTitleString()->string(), "");
        const QImage image = uitest::display(label);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                ASSERT_TRUE(uitest::isWhite(uitest::pixelYUp(image, x, y))) << x << "," << y;
    };
    painted(*make<NRUILabel>());
    painted(*make<NRUILinkLabel>());
    const auto info = make<NRUIInfoLabel>();
    info->setShowsInfoIcon(false); // the icon is no text
    painted(*info);
    const auto tag = make<NRUITagLabel>();
    // The tag is checked by its string alone, because its badge is painted even without text and
    // the all-white test could not hold.
    tag->setTitle(QString());
    EXPECT_EQ(tag->attributedTitleString()->string(), "") << "the badge stays, its old text goes";
}

TEST(NRUILabel, TitleChangeSlidesTheNewTextInFromBelow) {
    auto& animator = testAnimator();
    const auto label = make<NRUILabel>(QRectF(0, 0, 120, 20));
    label->animateToNewTitle(QStringLiteral("just a label"));
    // A value of 1 means that no change is in progress, which is also where a finished slide ends.
    EXPECT_EQ(label->animationValue(), 1) << "the same title does not animate";

    label->animateToNewTitle(QStringLiteral("Recording"));
    EXPECT_EQ(label->animationValue(), 0);
    // The attributed string is the new one from the start of the slide, not only at its end.
    EXPECT_EQ(label->attributedTitleString()->string(), "Recording");
    // Half of the 250 that the whole slide takes, so the value stands at 0.5.
    animator.advance(125);
    EXPECT_DOUBLE_EQ(label->animationValue(), 0.5);
    // With a height of 20 the new text is still 0.5 x 20 = 10 below its place, and the old one has
    // moved 0.625 x 20 = 12.5 up. Negative y lies below because y grows upwards.
    const auto [incoming, outgoing] = label->changingTitleRects(label->animationValue());
    EXPECT_DOUBLE_EQ(incoming.y(), -10);  // half a height below
    EXPECT_DOUBLE_EQ(outgoing.y(), 12.5); // 0.625 heights above
    uitest::saveSnapshot(uitest::display(*label), "label-changing");
    animator.advance(125);
    EXPECT_EQ(label->animationValue(), 1);
}

TEST(NRUILabel, ShadowOnlyWhileAsked) {
    const auto label = make<NRUILabel>();
    // White text leaves the shadow as the only possible source of dark pixels.
    label->setFontColor(uip::Color::rgb(1, 1, 1));
    label->setShadowColor(uip::Color::rgb(0, 0, 0));
    label->setHasShadow(true);
    QImage image = uitest::display(*label);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += uitest::isDark(image.pixelColor(x, y));
    EXPECT_GT(dark, 0);
    // The shadow colour stays set, so this shows that the flag alone decides whether a shadow is
    // drawn.
    label->setHasShadow(false);
    image = uitest::display(*label);
    dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += uitest::isDark(image.pixelColor(x, y));
    EXPECT_EQ(dark, 0);
}

TEST(NRUILinkLabel, SendsOneActionPerReleaseInsideAndNoneOutsideOrDisabled) {
    Target target;
    const auto link = make<TestLink>();
    link->setTarget(&target);
    link->setAction("follow:");
    EXPECT_EQ(link->attributedTitleString()->color(), link->colorForKey(kNRUITextColorNormal));
    link->mouseEntered(at(10, 10));
    EXPECT_EQ(link->state(), NRUILinkLabel::kStateHover);
    EXPECT_EQ(link->attributedTitleString()->color(), link->colorForKey(kNRUITextColorHover));
    link->mouseDown(at(10, 10));
    EXPECT_EQ(link->attributedTitleString()->color(), link->colorForKey(kNRUITextColorActive));
    link->mouseUp(at(10, 10));
    // Runs pending events before counting, so that an action delivered through the event loop has
    // arrived and a second, unwanted one would be seen too.
    QApplication::processEvents();
    EXPECT_EQ(target.actions, 1);
    EXPECT_EQ(link->state(), NRUILinkLabel::kStateHover);

    link->mouseDown(at(10, 10));
    // The link is 120 wide, so x = 500 is a release outside. It sends nothing and drops the hover,
    // whereas the release inside kept it.
    link->mouseUp(at(500, 10));
    QApplication::processEvents();
    EXPECT_EQ(target.actions, 1);
    EXPECT_EQ(link->state(), NRUILinkLabel::kStateNormal);

    // From here the whole enter, press and release sequence must change neither the count nor the
    // state.
    link->setEnabled(false);
    link->mouseEntered(at(10, 10));
    link->mouseDown(at(10, 10));
    link->mouseUp(at(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(target.actions, 1);
    EXPECT_EQ(link->state(), NRUILinkLabel::kStateDisabled);
    EXPECT_EQ(link->attributedTitleString()->color(), link->colorForKey(kNRUITextColorDisabled));
}

TEST(NRUIInfoLabel, IconSitsBesideTheTextInEveryAlignment) {
    const auto info = make<NRUIInfoLabel>(QRectF(0, 0, 200, 20));
    // The text starts after the icon and a gap of 7, so the icon's width can be had from the
    // offset without asking the icon.
    const double iconWidth = info->titleOffset().x() - 7;
    ASSERT_GT(iconWidth, 0);
    EXPECT_EQ(info->iconOrigin().x(), 0);
    info->setShowsInfoIcon(false);
    EXPECT_EQ(info->titleOffset().x(), 0);
    info->setShowsInfoIcon(true);
    const double textWidth = NRUIAttributedStringBounds(*info->attributedTitleString()).width();
    for (unsigned alignment : {NRUILabel::Center, NRUILabel::Right}) {
        info->setAlignment(alignment);
        const double x = info->iconOrigin().x();
        EXPECT_GT(x, 0) << "inside the view";
        // Right-aligned text starts at 200 - textWidth, and the icon has to end before that, with
        // 1 point allowed for rounding.
        EXPECT_LT(x + iconWidth, 200 - textWidth + 1);
    }
}

TEST(NRUILabels, EachLabelDrawsItsTextInItsColoursInsideItsFrame) {
    QWidget window;
    window.resize(240, 110);
    // The frames do not overlap. The ink counts of the four are added up below, and shared pixels
    // would be counted twice.
    const QRectF plainFrame(10, 80, 220, 20), tagFrame(10, 55, 100, 20), linkFrame(10, 30, 220, 20),
        infoFrame(10, 5, 220, 20);
    // The labels belong to the window as their parent, which is why plain pointers are enough
    // here.
    auto* plain = uip::View::create<NRUILabel>(plainFrame, &window);
    auto* tag = uip::View::create<NRUITagLabel>(tagFrame, &window);
    tag->setTitle(QStringLiteral("Tag"));
    auto* link = uip::View::create<NRUILinkLabel>(linkFrame, &window);
    link->setTitle(QStringLiteral("A link"));
    auto* info = uip::View::create<NRUIInfoLabel>(infoFrame, &window);
    info->setTitle(QStringLiteral("Some information"));
    // Two pixels per point give a 480 x 220 image. Calls to pixelYUp therefore use doubled
    // coordinates, while the ink helpers are given frames in points.
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    window.render(&image);
    uitest::saveSnapshot(image, "labels");

    // Taken from a corner outside the four frames, so the window's background colour need not be
    // known.
    const QColor backdrop = uitest::pixelYUp(image, 0, 0);
    int inFrames = 0;
    for (const QRectF& frame : {plainFrame, tagFrame, linkFrame, infoFrame})
        inFrames += uitest::inkCount(image, frame, backdrop);
    // If the ink of the whole window equals the sum over the frames, none lies between or beside
    // them.
    EXPECT_EQ(uitest::inkCount(image, QRectF(0, 0, 240, 110), backdrop), inFrames)
        << "ink outside the labels";

    // Each text in its own colour, which the other labels' colours are not.
    const auto textColour = [](NRUILabel* label) {
        return label->attributedTitleString()->color().toQColor();
    };
    EXPECT_GT(uitest::inkOfColour(image, plainFrame, backdrop, textColour(plain)), 20);
    EXPECT_GT(uitest::inkOfColour(image, linkFrame, backdrop, textColour(link)), 20);
    // Shows that the two text colours can be told apart, without which the counts above would say
    // little.
    EXPECT_EQ(uitest::inkOfColour(image, linkFrame, backdrop, textColour(plain)), 0);

    // The tag: a dark badge over its whole frame, its light text centred on it.
    const QColor badge = uitest::pixelYUp(image, 2 * 12, 2 * 65);
    EXPECT_LT(badge.lightness(), 100);
    // The tag covers x from 10 to 110. The samples at 12 and 108 lie 2 points inside its ends and
    // the one at 112 lies 2 points beyond, all at half its height.
    EXPECT_EQ(uitest::pixelYUp(image, 2 * 108, 2 * 65), badge) << "the badge spans the frame";
    EXPECT_EQ(uitest::pixelYUp(image, 2 * 112, 2 * 65), backdrop) << "and ends with it";
    // The frame is drawn in a little so that the badge's edge is not taken for text. What differs
    // from the badge colour inside is the title.
    const QRectF tagText = uitest::inkBounds(image, tagFrame.adjusted(4, 2, -4, -2), badge);
    ASSERT_FALSE(tagText.isNull());
    EXPECT_NEAR(tagText.center().x(), tagFrame.center().x(), 2);
    EXPECT_GT(uitest::inkOfColour(image, tagText, badge, textColour(tag)), 10);

    // The info label: the dark icon at the left edge, the text beyond it in the label's blue.
    const double textLeft = infoFrame.left() + info->titleOffset().x();
    const QRectF iconArea(infoFrame.left(), infoFrame.top(), textLeft - infoFrame.left(), infoFrame.height());
    int darkInIcon = 0;
    // Covers the info label's frame from its left edge to where the text starts, in pixels: y from
    // 5 to 25 points becomes 10 to 50.
    for (int x = 2 * 10; x < 2 * textLeft; ++x)
        for (int y = 2 * 5; y < 2 * 25; ++y)
            darkInIcon += uitest::isDark(uitest::pixelYUp(image, x, y));
    EXPECT_GT(darkInIcon, 40) << "the icon";
    EXPECT_EQ(uitest::inkOfColour(image, iconArea, backdrop, textColour(info)), 0) << "text over the icon";
    const QRectF infoText =
        uitest::inkBounds(image, infoFrame.adjusted(textLeft - infoFrame.left(), 0, 0, 0), backdrop);
    ASSERT_FALSE(infoText.isNull());
    EXPECT_GE(infoText.left(), textLeft);
    EXPECT_GT(uitest::inkOfColour(image, infoText, backdrop, textColour(info)), 20);
}
