/*
 * Drives the popup button and its toolbar variant through real menus and real clicks, and checks
 * selection, title slide, icon, divider and colours. A test gives the button a menu whose items
 * log what the button reported when they fired; the click helper then opens that menu, records how
 * it looked and chooses or dismisses. Tests compare those records with the button's state
 * afterwards. The other tests set state directly, advance test time past the animations and sample
 * the drawn image.
 */
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Shared by both button classes through T. Each test gets a fresh 160 by 22 button, and the
// records of the last opened menu stay in the members for the test to read after the click
// returns.
template <class T> class PopupTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        button.reset(uip::View::create<T>(QRectF(0, 0, 160, 22)));
        // The pointer rests away from the button unless a test moves it.
        QCursor::setPos(700, 500);
    }

    // A menu of presets whose items record the button's selection and title when they fire.
    std::shared_ptr<QMenu> presets(int count) {
        auto menu = std::make_shared<QMenu>();
        for (int i = 0; i < count; ++i) {
            QAction* item = menu->addAction(QStringLiteral("Preset %1").arg(i));
            // The selection and title are read when the item fires, not when the menu is built, so
            // an entry such as {3, 3, "Preset 3"} proves that the button had already moved to item
            // 3 by then.
            QObject::connect(item, &QAction::triggered, [this, i] {
                fired.push_back({i, int(button->selectedItemIndex()), button->title()});
            });
        }
        return menu;
    }

    // Clicks the button and, once its menu is open, notes the marked items and chooses the item
    // at index (or dismisses the menu when it is negative). A right click opens the context menu.
    void chooseWithClick(int index, Qt::MouseButton mouseButton = Qt::LeftButton) {
        // Queued before the click because an open menu runs its own event loop inside it: the
        // click does not return until the menu closes, and this callback is what closes it.
        QTimer::singleShot(0, [this, index] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failed assertion leaves only this callback, not the test that called the helper;
            // the lines below would otherwise dereference a null menu.
            ASSERT_TRUE(menu);
            // The records are cleared on each opening, so after two calls in a row they describe
            // the second menu only. The list of fired items is not cleared and keeps growing.
            markedWhileOpen.clear();
            checkableWhileOpen.clear();
            for (QAction* item : menu->actions()) {
                if (item->isChecked()) markedWhileOpen.push_back(int(menu->actions().indexOf(item)));
                if (item->isCheckable()) checkableWhileOpen.push_back(int(menu->actions().indexOf(item)));
            }
            // The picture, rows and position have to be taken before the key press below, which
            // closes the menu.
            openPicture = menu->grab().toImage();
            openMenuRows.clear();
            for (QAction* item : menu->actions())
                openMenuRows.push_back(menu->actionGeometry(item));
            openedAt = menu->pos();
            if (index >= 0) {
                // Return triggers the active item, so the wanted one is made active first. The
                // index must be below the number of items.
                menu->setActiveAction(menu->actions()[index]);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        if (mouseButton == Qt::LeftButton) {
            click(*button, {80, 11}, {80, 11});
            return;
        }
        // The point is given in the button's y-up bounds, while Qt events need widget and screen
        // coordinates. Only a press is sent, which is enough to open the context menu.
        const QPointF at = button->mapFromBounds({80, 11});
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), mouseButton, mouseButton,
                          Qt::NoModifier);
        QApplication::sendEvent(button.get(), &press);
    }

    struct Fired {
        int item, selectedIndex;
        QString title;
        // Lets whole lists of fired items be compared in one expectation, covering number, order
        // and content.
        bool operator==(const Fired&) const = default;
    };
    std::unique_ptr<T> button;
    std::vector<Fired> fired;
    std::vector<int> markedWhileOpen, checkableWhileOpen;
    QImage openPicture;
    std::vector<QRect> openMenuRows;
    QPoint openedAt;
};

using NRUIPopupButtonTest = PopupTest<NRUIPopupButton>;
using NRUIToolbarPopupButtonTest = PopupTest<NRUIToolbarPopupButton>;

// Pixels of the right-hand 32 points that differ from the bezel: the triangle.
int triangleInk(const QImage& image, const QColor& bezel) {
    int ink = 0;
    for (int x = 160 - 32; x < 160; ++x)
        for (int y = 0; y < 22; ++y) {
            const QColor pixel = uitest::pixelYUp(image, x, y);
            // The comparison adds 1 for each pixel whose lightness, on a scale of 0 to 255, is
            // more than 40 away from the bezel's. Smaller differences, such as faint edge shading,
            // are not counted.
            ink += std::abs(pixel.lightness() - bezel.lightness()) > 40;
        }
    return ink;
}

} // namespace

TEST_F(NRUIPopupButtonTest, NewButtonShowsThePlaceholdersFirstItemAndTheTriangle) {
    // Longer than the 0.25-second title slide, so the button is at rest before it is examined.
    advance(0.3);
    EXPECT_EQ(button->title(), "Item 1");
    EXPECT_EQ(button->menu()->actions().size(), 5);
    EXPECT_EQ(button->selectedItemIndex(), 0);
    EXPECT_TRUE(button->showsDropDownIcon());
    EXPECT_FALSE(button->showsDivider());
    EXPECT_FALSE(button->textIsAnimating() && button->textAnimationValue() < 1);
    EXPECT_EQ(button->colorForKey(kNRUIStrokeColorNormal), NRUIColor::uiStrokeColorWithLevel(0));
    // The setter is called with true on purpose: a popup button must refuse to become a switch.
    button->setIsSwitch(true);
    EXPECT_FALSE(button->isSwitch());

    const QImage image = uitest::display(*button);
    uitest::saveSnapshot(image, "popupbutton-new");
    EXPECT_GT(triangleInk(image, NRUIColor::uiControlNormalColorWithLevel(0).toQColor()), 8);
}

TEST_F(NRUIPopupButtonTest, NewMenuKeepsAValidSelectionOrFallsBackToTheFirstItem) {
    button->setMenu(presets(4));
    button->setSelectedItemIndex(3);
    advance(0.3);
    // Index 3 has no item in a menu of two, so the selection falls back to 0. An empty menu has
    // nothing to fall back to and shows a message as the title.
    button->setMenu(presets(2));
    EXPECT_EQ(button->selectedItemIndex(), 0);
    EXPECT_EQ(button->title(), "Preset 0");
    button->setMenu(std::make_shared<QMenu>());
    EXPECT_EQ(button->title(), "No Items in Menu!");
}

TEST_F(NRUIPopupButtonTest, SelectingSlidesTheOldTitleOutAtTheTopAndTheNewOneInFromBelow) {
    button->setMenu(presets(3));
    advance(0.3);
    uitest::display(*button);
    // Taken at rest, as the reference for where the old title starts its slide and where the new
    // one ends it.
    const QRectF rest = button->titleRectAt(1);
    button->setSelectedItemIndex(2);
    EXPECT_EQ(button->selectedItemIndex(), 2);
    EXPECT_EQ(button->title(), "Preset 2");
    ASSERT_TRUE(button->textIsAnimating());
    EXPECT_EQ(button->textAnimationValue(), 0);
    uitest::display(*button);
    // In y-up coordinates QRectF::top() is the smaller y and so the lower edge on screen. At the
    // start the new title's lower edge is at or under 0; at the end the old title's lower edge has
    // reached 22, the button's height.
    EXPECT_LT(button->titleRectAt(0).top(), 0 + 1e-9);       // starts below the view
    EXPECT_GE(button->oldTitleRectAt(1)->top(), 22 - 1e-9);  // leaves through the top
    EXPECT_EQ(button->oldTitleRectAt(0)->top(), rest.top()); // from where it stood
    // Two steps of 0.125 seconds make up the whole slide; the snapshot between them catches both
    // titles half-way.
    advance(0.125);
    uitest::saveSnapshot(uitest::display(*button), "popupbutton-sliding");
    advance(0.125);
    uitest::display(*button);
    EXPECT_FALSE(button->textIsAnimating());
    EXPECT_EQ(button->titleRectAt(1), rest);

    // The same title again does not slide.
    button->setSelectedItemIndex(2);
    EXPECT_FALSE(button->textIsAnimating());
}

TEST_F(NRUIPopupButtonTest, IndexOutsideTheMenuIsRefused) {
    button->setMenu(presets(3));
    button->setSelectedItemIndex(1);
    // 3 is the first index past the end of a menu of three, 100 is far outside, and -1 checks that
    // a negative index doesn't clear the selection.
    for (int64_t index : {3, 100, -1}) {
        button->setSelectedItemIndex(index);
        EXPECT_EQ(button->selectedItemIndex(), 1);
        EXPECT_EQ(button->title(), "Preset 1");
    }
}

// Through the real button and menu: the item's action already sees the new selection.
TEST_F(NRUIPopupButtonTest, ChoosingAnItemSelectsItBeforeItsActionRuns) {
    button->show();
    button->setMenu(presets(4));
    button->setSelectedItemIndex(1);
    chooseWithClick(3);
    // The marks were recorded while the menu was open, so they show the selection from before the
    // choice.
    EXPECT_EQ(markedWhileOpen, std::vector<int>{1});
    EXPECT_EQ(fired, (std::vector<Fired>{{3, 3, "Preset 3"}}));
    EXPECT_EQ(button->selectedItemIndex(), 3);
    EXPECT_TRUE(button->menu()->actions()[3]->isChecked());
    EXPECT_EQ(button->state(), NRUIButton::Normal); // the pointer is elsewhere

    // Dismissed with the pointer over the button: the choice stays, the button hovers.
    QCursor::setPos(button->mapToGlobal(QPoint(80, 11)));
    chooseWithClick(-1);
    EXPECT_EQ(markedWhileOpen, std::vector<int>{3});
    // Still one entry: dismissing the menu fires no item.
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(button->selectedItemIndex(), 3);
    EXPECT_EQ(button->title(), "Preset 3");
    EXPECT_EQ(button->state(), NRUIButton::Hover);
}

TEST_F(NRUIPopupButtonTest, OnlyTheSelectedItemDrawsACheckMark) {
    // The first item was the selection once: it must not keep an empty check box afterwards.
    button->show();
    button->setMenu(presets(4));
    button->setSelectedItemIndex(0);
    chooseWithClick(2);
    // The second opening is the one examined. It replaces the records of the first, in which item
    // 0 was still the selection.
    chooseWithClick(-1);
    EXPECT_EQ(checkableWhileOpen, std::vector<int>{2});
    ASSERT_EQ(openMenuRows.size(), 4u);
    uitest::saveSnapshot(openPicture, "popup-menu-after-a-choice");
    // In the picture, the first row's left margin (where a check box would be) is drawn exactly as
    // the second row's, which never held the selection; the menu's frame around both aside.
    const QRect first = openMenuRows[0], second = openMenuRows[1];
    int differing = 0;
    // Two pixels are skipped at the top, bottom and left to stay clear of the menu's frame; the 22
    // columns compared cover the margin in front of the text.
    for (int y = 2; y < first.height() - 2; ++y)
        for (int x = first.left() + 2; x < first.left() + 24; ++x)
            differing +=
                openPicture.pixelColor(x, first.top() + y) != openPicture.pixelColor(x, second.top() + y);
    EXPECT_EQ(differing, 0) << "the first row draws something in its check-mark margin";
}

TEST_F(NRUIPopupButtonTest, ContextMenuIsTheButtonsMenu) {
    button->show();
    button->setMenu(presets(3));
    chooseWithClick(2, Qt::RightButton);
    EXPECT_EQ(markedWhileOpen, std::vector<int>{0});
    EXPECT_EQ(fired, (std::vector<Fired>{{2, 2, "Preset 2"}}));
    // The menu opens at the pointer. In a button 22 points high, y = 11 is the same height whether
    // counted from the top or the bottom.
    EXPECT_EQ(openedAt, button->mapToGlobal(QPoint(80, 11)));
}

// The chosen item's action may give the button another menu while the old one is still showing.
TEST_F(NRUIPopupButtonTest, ItemActionMayReplaceTheButtonsMenu) {
    button->show();
    button->setMenu(presets(3));
    // Connected after the recording handler from presets, so the swap happens while the old menu
    // is still handling its own choice; the button must cope with being given a new menu at that
    // moment.
    QObject::connect(button->menu()->actions()[1], &QAction::triggered,
                     [this] { button->setMenu(presets(2)); });
    chooseWithClick(1);
    EXPECT_EQ(button->menu()->actions().size(), 2);
    // Index 1 also exists in the new menu of two items, so the choice is kept and not reset to 0.
    EXPECT_EQ(button->selectedItemIndex(), 1);
    EXPECT_EQ(button->title(), "Preset 1");
}

// The pull-down shows the button's own menu, so the recorded index names the item chosen.
TEST_F(NRUIToolbarPopupButtonTest, PullDownIndexNamesTheChosenItem) {
    button->show();
    button->setMenu(presets(4));
    chooseWithClick(2);
    EXPECT_EQ(fired, (std::vector<Fired>{{2, 2, "Preset 2"}}));
    EXPECT_EQ(button->selectedItemIndex(), 2);
    EXPECT_EQ(button->menu()->actions().size(), 4);
    EXPECT_EQ(openedAt, button->mapToGlobal(QPoint(0, 22))); // hangs below the button
}

TEST_F(NRUIToolbarPopupButtonTest, ToolbarVariantIsACapsuleWithoutShadowOrDivider) {
    // A radius of 11 is half the height of 22, which makes both ends full half circles. The point
    // (0.5, 0.5) is about 14.8 from the end's centre at (11, 11) and so lies outside the shape.
    EXPECT_EQ(button->bezierPathForKey(kNRUIBezelPath).elements().size(),
              uip::Path::roundedRect(QRectF(0, 0, 160, 22), 11, 11).elements().size());
    EXPECT_FALSE(button->bezierPathForKey(kNRUIBezelPath).contains({0.5, 0.5}));
    EXPECT_TRUE(button->bezierPathForKey(kNRUIBezelPath).contains({11, 11}));
    EXPECT_FALSE(button->showsDivider());
    EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorNormal), NRUIColor::uiBackgroundColorWithLevel(-2));
    EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorHover), NRUIColor::uiBackgroundColorWithLevel(-1));
    EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorActive), NRUIColor::uiControlActiveColorWithLevel(0));
    advance(0.3);
    const QImage image = uitest::display(*button);
    uitest::saveSnapshot(image, "toolbarpopupbutton-new");
    // The corner pixel lies outside the capsule and would be tinted if a shadow were drawn; the
    // pixel at the middle of the bottom edge belongs to the bezel.
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 0, 0)));
    EXPECT_FALSE(uitest::isWhite(uitest::pixelYUp(image, 80, 0)));
}

TEST_F(NRUIPopupButtonTest, IconGrowsOnHoverAndPressOverItsDurations) {
    button->setIcon(uip::Image::named("checkmark"));
    button->setShowsIcon(true);
    ASSERT_TRUE(button->iconLayer());
    EXPECT_EQ(button->iconLayer()->frame(), QRectF(7, 3, 16, 16));
    // The four frames share the centre (15, 11), so the icon grows and shrinks in place: 7 + 8, 4
    // + 11 and 0 + 15 all give 15. Shrinking back takes longer than growing.
    const struct {
        uint64_t state;
        QRectF frame;
        double duration;
    } steps[] = {{NRUIButton::Hover, {4, 0, 22, 22}, 0.25},
                 {NRUIButton::Active, {0, -4, 30, 30}, 0.25},
                 {NRUIButton::Hover, {4, 0, 22, 22}, 1.5 * static_cast<double>(0.4f)},
                 {NRUIButton::Normal, {7, 3, 16, 16}, 1.5 * static_cast<double>(0.4f)}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.state);
        button->setState(step.state);
        EXPECT_EQ(button->iconLayer()->frame(), step.frame);
        advance(step.duration - 0.01);
        // The layer's frame takes its target at once, while the presentation frame follows the
        // animation. It must still differ 0.01 seconds before the end and match exactly at the
        // end.
        EXPECT_NE(button->iconLayer()->presentationFrame(), step.frame);
        advance(0.01);
        EXPECT_EQ(button->iconLayer()->presentationFrame(), step.frame);
    }
    button->setShowsIcon(false);
    // Hiding the icon detaches its layer from the tree but keeps the layer itself, which is why it
    // can still be asked here.
    EXPECT_FALSE(button->iconLayer()->superlayer());
}

TEST_F(NRUIPopupButtonTest, DividerIsAOnePointStrokeLineThirtyTwoPointsFromTheRight) {
    button->setShowsDivider(true);
    button->setShowsIcon(true);
    button->setIcon(uip::Image::named("checkmark"));
    advance(0.3);
    const QImage image = uitest::display(*button);
    uitest::saveSnapshot(image, "popupbutton-icon-divider");
    const QColor stroke = NRUIColor::uiStrokeColorWithLevel(0).toQColor();
    // The line stands at x = 160 - 32 = 128. Rows 2 to 19 avoid the bezel's own edges, and the
    // check of column 127 below shows that the line is no wider to the left.
    for (int y = 2; y < 20; ++y)
        EXPECT_NEAR(uitest::pixelYUp(image, 128, y).red(), stroke.red(), 2) << y;
    EXPECT_NE(uitest::pixelYUp(image, 127, 11).red(), stroke.red());
}

TEST_F(NRUIPopupButtonTest, EveryStateShowsItsBezelAndTitleColoursAroundTheCentredTitleAndTheTriangle) {
    const struct {
        uint64_t state;
        const char *fill, *text;
    } states[] = {{NRUIButton::Hover, kNRUIBackgroundColorHover, kNRUITextColorHover},
                  {NRUIButton::Active, kNRUIBackgroundColorActive, kNRUITextColorActive},
                  {NRUIButton::Disabled, kNRUIBackgroundColorDisabled, kNRUITextColorDisabled}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        button->setState(s.state);
        advance(0.5);
        const QImage image = uitest::display(*button);
        uitest::saveSnapshot(image, QStringLiteral("popupbutton-state-%1").arg(s.state));
        const uip::Color fill = button->colorForKey(s.fill);
        // The sample at (12, 11) lies between the left edge and the centred title, so it shows the
        // bare bezel.
        EXPECT_TRUE(near(uitest::pixelYUp(image, 12, 11), fill))
            << uitest::pixelYUp(image, 12, 11).name().toStdString();
        // The dimmest state's title stands only a little above its bezel.
        const QRectF title = uitest::inkBounds(image, QRectF(2, 2, 160 - 32 - 2, 18), fill.toQColor(), 10);
        ASSERT_FALSE(title.isNull());
        EXPECT_NEAR(title.center().x(), 80, 2) << "centred on the button";
        EXPECT_GT(uitest::colourCount(image, title, button->colorForKey(s.text).toQColor(), 10), 4);
        EXPECT_GT(uitest::inkCount(image, QRectF(160 - 30, 3, 26, 16), fill.toQColor(), 10), 8)
            << "the triangle";
    }
}
