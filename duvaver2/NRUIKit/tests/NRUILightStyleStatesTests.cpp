// The light style's control states must look different from the normal state, though its normal
// control colour already sits at full brightness where every lighter level is the same white.
#include "ButtonTestSupport.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class LightStyleStates : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        NRUIColor::switchUIStyle(1);
    }
    void TearDown() override {
        NRUIColor::switchUIStyle(0);
        ButtonTest::TearDown();
    }
};

// Each state after its fade, side by side: normal, hover, pressed, disabled.
template <class Control> QImage statesStrip(Control& control, int stripHeight) {
    const uint64_t states[] = {Control::Normal, Control::Hover, Control::Active, Control::Disabled};
    QImage strip(control.width() * 4, stripHeight, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    for (int i = 0; i < 4; ++i) {
        control.setState(states[i]);
        uip::Animator::shared().advance(1000);
        painter.drawImage(control.width() * i, 0, viewSnapshot(control));
    }
    return strip;
}

QColor bezelColour(const QImage& strip, int column, int width) {
    return strip.pixelColor(column * width + width / 4, strip.height() / 2);
}

TEST_F(LightStyleStates, ButtonAndPopUpStatesDifferFromNormal) {
    std::unique_ptr<NRUIButton> button(uip::View::create<NRUIButton>(QRectF(0, 0, 90, 24)));
    button->setTitle("Button");
    std::unique_ptr<NRUIPopupButton> popUp(uip::View::create<NRUIPopupButton>(QRectF(0, 0, 90, 24)));
    popUp->setTitle("Pop-up");
    for (NRUIButton* control : {button.get(), static_cast<NRUIButton*>(popUp.get())}) {
        const QImage strip = statesStrip(*control, control->height());
        uitest::saveSnapshot(strip, control == button.get() ? "light-button-states" : "light-popup-states");
        const QColor normal = bezelColour(strip, 0, control->width());
        for (int column = 1; column < 4; ++column)
            EXPECT_NE(bezelColour(strip, column, control->width()), normal) << "state column " << column;
        // The disabled title is the normal one at half its opacity.
        const uip::Color title = control->colorForKey(kNRUITextColorNormal);
        const uip::Color disabled = control->colorForKey(kNRUITextColorDisabled);
        EXPECT_NE(disabled, title);
        EXPECT_FLOAT_EQ(disabled.alphaComponent(), title.alphaComponent() / 2);
    }
}

TEST_F(LightStyleStates, CheckboxStatesDifferFromNormal) {
    std::unique_ptr<NRUICheckbox> box(uip::View::create<NRUICheckbox>(QRectF(0, 0, 90, 24)));
    box->setTitle("Check box");
    const QImage strip = statesStrip(*box, box->height());
    uitest::saveSnapshot(strip, "light-checkbox-states");
    const QPoint middle = box->mapFromBounds(box->bezelRect().center()).toPoint();
    const auto boxColour = [&](int column) {
        return strip.pixelColor(column * box->width() + middle.x(), middle.y());
    };
    const QColor normal = boxColour(0);
    EXPECT_NE(boxColour(2), normal) << "pressed";
    EXPECT_NE(boxColour(3), normal) << "disabled";
    // Hover keeps the normal fill, in either style: the box follows no pointer, so hover is only
    // the state a click leaves it in, and a hover fill would stay after every click.
    EXPECT_EQ(boxColour(1), normal) << "hover";
    const uip::Color title = box->colorForKey(kNRUITextColorNormal);
    EXPECT_FLOAT_EQ(box->colorForKey(kNRUITextColorDisabled).alphaComponent(), title.alphaComponent() / 2);
}

// The dark style keeps its own blends.
TEST(DarkStyleStates, KeepTheBlendTowardTheLighterLevel) {
    const uip::Color normal = NRUIColor::uiControlNormalColorWithLevel(0);
    EXPECT_EQ(NRUIColor::stateColorBlend(normal, NRUIColor::uiControlNormalColorWithLevel, 1),
              normal.blended(0.5f, NRUIColor::uiControlNormalColorWithLevel(1)));
}

} // namespace
