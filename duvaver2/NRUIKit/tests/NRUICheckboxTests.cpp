/*
 * Exercises a checkbox through its public calls and real Qt mouse events, and measures the result
 * in pixels of a rendered image, in the colours it reports and in what its mark layer presents.
 * The tests of movement keep one order: change the box, display it, advance the time, then
 * measure. Because fades and growth run on that advanced time, a reading taken too early sees a
 * half-finished state. Boxes are created on their own, and a recorder set as target collects the
 * actions they send.
 */
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using uip::Color;

namespace {

class NRUICheckboxTest : public ButtonTest {
protected:
    static std::unique_ptr<NRUICheckbox> makeBox(const QRectF& frame = {0, 0, 100, 20}) {
        return std::unique_ptr<NRUICheckbox>(uip::View::create<NRUICheckbox>(frame));
    }
};

// The pixel at (x, y) of the box's bounds in a display of it, which includes its overflow margins.
QColor boxPixel(const QImage& image, int x, int y) {
    // Bounds point (0, 0) lies 8 pixels in from the left and bottom of the image, so (7, 10) is
    // read at (15, 18), counted upwards.
    return uitest::pixelYUp(image, x + 8, y + 8);
}

// Pixels of the box that are strongly coloured: the mark (the face is a dull grey-blue).
int markPixels(const QImage& image, const QRectF& box) {
    int count = 0;
    // Both loops stop short of the far edge: the bezel (0, 3, 14, 14) gives x 0 to 13 and y 3 to
    // 16, which is 196 pixels.
    for (int y = int(box.y()); y < int(box.bottom()); ++y)
        for (int x = int(box.x()); x < int(box.right()); ++x)
            count += boxPixel(image, x, y).hsvSaturation() > 128;
    return count;
}

// The check mark image's colour at its most opaque pixel.
QColor markColour(const NRUICheckbox& box) {
    const QImage& image = box.checkerImage().qImage();
    // Starting from alpha 0 with a strict comparison, the first of equally opaque pixels wins, and
    // a fully transparent image gives transparent black.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
    return best;
}

} // namespace

TEST_F(NRUICheckboxTest, NewBoxIsAnEmptyFourteenPointBoxWithItsTitleAndTheThemeColours) {
    auto box = makeBox();
    EXPECT_EQ(box->title(), "Checkbox");
    EXPECT_EQ(box->state(), NRUICheckbox::Normal);
    EXPECT_FALSE(box->isOn());
    // The box is centred in the 20-point height: (20 - 14) / 2 = 3.
    EXPECT_EQ(box->bezelRect(), QRectF(0, 3, 14, 14));
    EXPECT_EQ(box->checkerImage().size(), QSizeF(32, 32));
    const Color text = NRUIColor::uiControlFontNormalColorWithLevel(0);
    EXPECT_EQ(box->colorForKey(kNRUITextColorNormal), text);
    EXPECT_EQ(box->colorForKey(kNRUIBackgroundColorActive), NRUIColor::uiControlActiveColorWithLevel(0));
    expectNear(box->colorForKey(kNRUITextColorDisabled),
               Color::hsb(text.hueComponent() - 0.05f, text.saturationComponent() - 0.25f,
                          text.brightnessComponent() - 0.05f));
    // The disabled face is an even blend of the normal control colour at levels 0 and 2.
    expectNear(box->colorForKey(kNRUIBackgroundColorDisabled),
               NRUIColor::uiControlNormalColorWithLevel(0).blended(
                   0.5f, NRUIColor::uiControlNormalColorWithLevel(2)));

    const QImage image = uitest::display(*box);
    uitest::saveSnapshot(image, "checkbox-new");
    EXPECT_EQ(markPixels(image, box->bezelRect()), 0);
    // The face in the box, the title from 7 points right of it.
    const QColor face = boxPixel(image, 7, 10);
    EXPECT_NEAR(face.red(), NRUIColor::uiControlNormalColorWithLevel(0).toQColor().red(), 2);
    int titleInk = 0;
    // Counts non-white pixels right of the box, in the rows the box occupies. The low limit of 20
    // proves that text is there without tying the test to the shapes of a font.
    for (int x = 14; x < 100; ++x)
        for (int y = 3; y < 17; ++y)
            titleInk += !uitest::isWhite(boxPixel(image, x, y));
    EXPECT_GT(titleInk, 20);
    // Column 20 is the last one before the title's start at 14 + 7 = 21, so it has to stay blank
    // over the full height.
    for (int y = 0; y < 20; ++y)
        EXPECT_TRUE(uitest::isWhite(boxPixel(image, 14 + 6, y))) << y;
}

// A box switched on in code, before any click, shows its mark.
TEST_F(NRUICheckboxTest, FreshBoxSwitchedOnShowsTheMark) {
    auto box = makeBox();
    // Set before the first display, so the mark has to appear without a press having prepared it.
    box->setOn(true);
    const QImage image = uitest::display(*box);
    uitest::saveSnapshot(image, "checkbox-on");
    // An assertion that ends the test, because the lines below dereference the layer.
    ASSERT_TRUE(box->checkerLayer());
    // The 32-point mark image is fitted to the 14-point box.
    EXPECT_EQ(box->checkerLayer()->bounds().size(), QSizeF(14, 14));
    EXPECT_EQ(box->checkerLayer()->opacity(), 1);
    EXPECT_GT(markPixels(image, box->bezelRect()), 10);

    box->setOn(false);
    // This display comes between the change and the advance so that the mark's disappearance has
    // begun before time moves on; the pixels are counted after it has had 0.3 to finish.
    uitest::display(*box);
    advance(0.3);
    EXPECT_EQ(markPixels(uitest::display(*box), box->bezelRect()), 0);
}

TEST_F(NRUICheckboxTest, ClickFadesTheFillAndGrowsTheMarkThenSettlesItOnRelease) {
    Recorder recorder{"toggled:"};
    auto box = makeBox();
    box->setTarget(&recorder);
    box->setAction("toggled:");
    const Color normal = box->colorForKey(kNRUIBackgroundColorNormal);
    const Color active = box->colorForKey(kNRUIBackgroundColorActive);

    // Press and release are sent separately, not through click(), so that time can pass while the
    // button is held. Event positions are in widget coordinates, hence the mapping from bounds.
    const QPointF press = box->mapFromBounds({7, 10});
    QMouseEvent down(QEvent::MouseButtonPress, press, box->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box.get(), &down);
    EXPECT_EQ(box->state(), NRUICheckbox::Active);
    uitest::display(*box);
    advance(0.125);
    // Halfway between the two colours at 0.125: an even fade therefore takes 0.25, and the further
    // 0.2 below carries it past its end.
    expectNear(box->fillColorWithAnimationValue(box->animationValue()), normal.blended(0.5f, active));
    advance(0.2);
    uitest::display(*box);
    EXPECT_EQ(box->checkerLayer()->presentation().bounds.size(), QSizeF(28, 28)); // twice the fitted mark
    uitest::saveSnapshot(uitest::display(*box), "checkbox-pressed");

    const QPointF release = box->mapFromBounds({8, 10});
    // Qt reports the buttons still held after the event, so a release of the left button carries
    // NoButton where the press carried LeftButton.
    QMouseEvent up(QEvent::MouseButtonRelease, release, box->mapToGlobal(release), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box.get(), &up);
    // Runs whatever is still queued before the recorder is read, so an action delivered through
    // the event loop is counted too.
    QApplication::processEvents();
    EXPECT_TRUE(box->isOn());
    // The release point is still inside the box, so it rests in Hover and not in Normal.
    EXPECT_EQ(box->state(), NRUICheckbox::Hover);
    EXPECT_EQ(recorder.received, std::vector<std::string>{"toggled:"});
    EXPECT_FALSE(box->doesAnimateIn());
    uitest::display(*box);
    advance(0.1);
    // At 0.1 after the release the mark is still shrinking from 28 to 14; at 0.21 it has to have
    // arrived.
    const double halfway = box->checkerLayer()->presentation().bounds.width();
    EXPECT_GT(halfway, 14);
    EXPECT_LT(halfway, 28);
    advance(0.11);
    EXPECT_EQ(box->checkerLayer()->presentation().bounds.size(), QSizeF(14, 14));
    advance(0.2);
    // The fill is back at the normal colour although the state is Hover.
    expectNear(box->fillColorWithAnimationValue(box->animationValue()), normal);
    uitest::saveSnapshot(uitest::display(*box), "checkbox-checked-hover");
}

TEST_F(NRUICheckboxTest, ReleaseOutsideKeepsTheBoxAndSendsNothing) {
    Recorder recorder{"toggled:"};
    auto box = makeBox();
    box->setTarget(&recorder);
    box->setAction("toggled:");
    box->setOn(true);
    // Pressed inside but released at x = 150, beyond the 100-point width. The box starts on, so a
    // wrong toggle would show as off.
    click(*box, {7, 10}, {150, 10});
    QApplication::processEvents();
    EXPECT_TRUE(box->isOn());
    EXPECT_EQ(box->state(), NRUICheckbox::Normal);
    EXPECT_TRUE(recorder.received.empty());
}

TEST_F(NRUICheckboxTest, DisabledBoxIgnoresClicksAndDimsItsMarkAndTitle) {
    Recorder recorder{"toggled:"};
    auto box = makeBox();
    box->setTarget(&recorder);
    box->setAction("toggled:");
    box->setOn(true);
    // Red is set here so that the end of the test can tell whether enabling brings it back.
    box->setCheckMarkColor(Color::rgb(1, 0, 0));
    EXPECT_EQ(markColour(*box).red(), 255);

    box->setEnabled(false);
    click(*box, {7, 10}, {8, 10});
    QApplication::processEvents();
    EXPECT_TRUE(box->isOn());
    EXPECT_EQ(box->state(), NRUICheckbox::Disabled);
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_TRUE(box->checkboxFilters().empty());
    EXPECT_EQ(box->textcolor(), box->colorForKey(kNRUITextColorDisabled));
    // The disabled mark takes the icon colour one level down and keeps 0.75 of its saturation and
    // brightness: 0.8 would become 0.6. The hue stays.
    const Color icon = NRUIColor::uiControlIconColorWithLevel(-1);
    const QColor dimmed = Color::hsb(icon.hueComponent(), icon.saturationComponent() * 0.75f,
                                     icon.brightnessComponent() * 0.75f)
                              .toQColor();
    EXPECT_NEAR(markColour(*box).green(), dimmed.green(), 2);
    advance(0.5);
    uitest::saveSnapshot(uitest::display(*box), "checkbox-disabled-on");

    // Enabling returns to the theme's icon colour, not to the red set before.
    box->setEnabled(true);
    EXPECT_EQ(box->state(), NRUICheckbox::Normal);
    EXPECT_NEAR(markColour(*box).green(), NRUIColor::uiControlIconColorWithLevel(0).toQColor().green(), 2);
    EXPECT_EQ(box->textcolor(), box->colorForKey(kNRUITextColorNormal));
    EXPECT_EQ(box->checkboxFilters().size(), 1u); // the bloom of an on box
}

// The light style's grey title has no saturation to take 0.25 from, and a shift darker would make
// the disabled title stand out more than the normal one: it fades to half its opacity instead.
TEST_F(NRUICheckboxTest, LightStyleDisabledTitleIsTheNormalOneAtHalfItsOpacity) {
    // The style is global and the box takes its colours while being created. It is switched back
    // at once, before any check, so a failure cannot leave the light style on for later tests.
    NRUIColor::switchUIStyle(1);
    auto box = makeBox();
    NRUIColor::switchUIStyle(0);
    const Color normal = box->colorForKey(kNRUITextColorNormal);
    const Color disabled = box->colorForKey(kNRUITextColorDisabled);
    // With the normal alpha put back the two colours must match, so opacity is their sole
    // difference; the next line checks the half, as 0.8 to 0.4.
    EXPECT_EQ(disabled.withAlphaComponent(normal.alphaComponent()), normal);
    EXPECT_FLOAT_EQ(disabled.alphaComponent(), normal.alphaComponent() / 2);
}

TEST_F(NRUICheckboxTest, LongTitleStopsFourPointsBeforeTheRightEdge) {
    auto box = makeBox({0, 0, 80, 20});
    box->setTitle("A title far too long for this little box");
    const QImage image = uitest::display(*box);
    uitest::saveSnapshot(image, "checkbox-long-title");
    // 80 - 4 = 76, so columns 76 to 79 must be blank in each of the 20 rows.
    for (int x = 76; x < 80; ++x)
        for (int y = 0; y < 20; ++y)
            EXPECT_TRUE(uitest::isWhite(boxPixel(image, x, y))) << x << "," << y;
}
