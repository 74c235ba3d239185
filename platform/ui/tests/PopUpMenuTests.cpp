/*
 * Opens real menus over a view and checks where they appear, which items are enabled, and when a
 * chosen item's action runs. The calls that open a menu return only once it has closed, so each
 * test first queues a zero-length timer, which fires inside the menu's own event loop and presses
 * the keys. Whatever can be seen only while the menu is open is copied to local variables there
 * and compared after the call returns. A timer callback that left its menu open would leave the
 * test waiting.
 */
#include "platform/ui/PopUpMenu.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// A pop-up button in miniature: it selects the chosen item's index before the item's action runs.
class PopUpControl : public uip::View {
public:
    int selectedIndex = 0;
    using View::View;
};

// Answers paste: and swap:, and turns them on or off in menus.
struct Commands : QObject, uip::Responder {
    bool canPaste = false, canSwap = true;
    Commands() {
        respondTo("paste:", [](QObject*) {});
        respondTo("swap:", [](QObject*) {});
    }
    bool validateMenuItem(uip::MenuItemState& item) override {
        // Anything other than paste: gets the answer for swap:.
        return item.action == "paste:" ? canPaste : canSwap;
    }
};

} // namespace

// The menu bar's rule reaches a pop-up menu and its submenu as each opens: the menus used to run
// with their signals held back, so an item nothing could answer stayed on.
TEST(PopUpMenu, ItsMenusValidateTheirItemsAsTheyOpen) {
    std::unique_ptr<PopUpControl> control(uip::View::create<PopUpControl>());
    control->setFrame({0, 0, 200, 100});
    control->show();
    Commands commands;
    QMenu menu;
    QAction* paste = menu.addAction("Paste");
    uip::setMenuItemAction(paste, "paste:", &commands);
    QMenu* effects = menu.addMenu("Effects");
    QAction* swap = effects->addAction("Swap");
    uip::setMenuItemAction(swap, "swap:", &commands);
    uip::validateMenuOnShow(&menu);
    // The submenu is registered separately from the menu that holds it.
    uip::validateMenuOnShow(effects);
    // Changed after registration, so swap can be found off only if validation happens as the
    // submenu opens.
    commands.canSwap = false;
    // Left empty until the timer callback runs, so a callback that never ran fails the checks
    // below instead of passing as false.
    std::optional<bool> pasteOn, swapOn;
    QTimer::singleShot(0, &menu, [&] {
        pasteOn = paste->isEnabled();
        menu.setActiveAction(effects->menuAction());
        // Right opens the submenu of the active item, which is what validates swap, so swap is
        // read only after this.
        QTest::keyClick(&menu, Qt::Key_Right);
        swapOn = swap->isEnabled();
        // The first Escape closes the submenu, the second the menu itself, which lets
        // popUpContextMenu return with nothing chosen.
        QTest::keyClick(effects, Qt::Key_Escape);
        QTest::keyClick(&menu, Qt::Key_Escape);
    });
    uip::Event click;
    click.type = uip::EventType::RightMouseDown;
    click.location = {30, 20};
    EXPECT_EQ(uip::popUpContextMenu(menu, click, *control), nullptr);
    EXPECT_EQ(pasteOn, std::optional<bool>(false));
    EXPECT_EQ(swapOn, std::optional<bool>(false));
}

TEST(PopUpMenu, ItemActionSeesTheControlsNewSelection) {
    std::unique_ptr<PopUpControl> control(uip::View::create<PopUpControl>());
    control->setFrame({0, 0, 120, 22});
    control->show();
    QMenu menu;
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        QAction* item = menu.addAction(QString("Preset %1").arg(i));
        // The selection callback passed to popUpMenu reads the index back from here.
        item->setData(i);
        QObject::connect(item, &QAction::triggered, [&] { seen.push_back(control->selectedIndex); });
    }
    bool firedWhileOpen = false;
    QTimer::singleShot(0, &menu, [&] {
        firedWhileOpen = !seen.empty();
        menu.setActiveAction(menu.actions()[2]);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    QAction* chosen = uip::popUpMenu(menu, *control, 200, false,
                                     [&](QAction* item) { control->selectedIndex = item->data().toInt(); });
    ASSERT_EQ(chosen, menu.actions()[2]);
    EXPECT_FALSE(firedWhileOpen);
    // The selection starts at 0 and the third item is chosen, so 2 shows that the callback ran
    // before triggered was sent. The opposite order would record 0.
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_LE(menu.width(), 200);
}

// A 300-point view with a limit of 200 hangs the menu from the 200 points centred on it; the
// menu's own width limits are back once it has closed.
TEST(PopUpMenu, WidthLimitCentresTheMenuOnAWiderView) {
    std::unique_ptr<PopUpControl> control(uip::View::create<PopUpControl>());
    control->setFrame({0, 0, 300, 22});
    control->show();
    QMenu menu;
    menu.addAction("Short");
    QPoint shownAt;
    int shownWidth = 0;
    QTimer::singleShot(0, &menu, [&] {
        // Position and width are read before Escape, because the width limits are undone on
        // closing.
        shownAt = menu.pos();
        shownWidth = menu.width();
        QTest::keyClick(&menu, Qt::Key_Escape);
    });
    uip::popUpMenu(menu, *control, 200, true);
    // Centring leaves (300 - 200) / 2 = 50 points on each side. The y of 22 is the view's height,
    // so in Qt's downward coordinates the menu starts at its bottom edge.
    EXPECT_EQ(shownAt, control->mapToGlobal(QPoint(50, 22)));
    EXPECT_EQ(shownWidth, 200);
    // 0 and QWIDGETSIZE_MAX are the limits Qt gives a widget that has had none set.
    EXPECT_EQ(menu.minimumWidth(), 0);
    EXPECT_EQ(menu.maximumWidth(), QWIDGETSIZE_MAX);
}

TEST(PopUpMenu, DismissedMenuSendsNothing) {
    std::unique_ptr<PopUpControl> control(uip::View::create<PopUpControl>());
    control->show();
    QMenu menu;
    int fired = 0;
    QObject::connect(menu.addAction("Only"), &QAction::triggered, [&] { ++fired; });
    QTimer::singleShot(0, &menu, [&] { QTest::keyClick(&menu, Qt::Key_Escape); });
    EXPECT_EQ(uip::popUpMenu(menu, *control, 0, true), nullptr);
    EXPECT_EQ(fired, 0);
    // An action left with its signals blocked would stay silent the next time the menu is used.
    EXPECT_FALSE(menu.actions()[0]->signalsBlocked());
}

TEST(PopUpMenu, ContextMenuOpensAtTheClickAndFiresAfterClosing) {
    std::unique_ptr<PopUpControl> control(uip::View::create<PopUpControl>());
    control->setFrame({0, 0, 200, 100});
    control->show();
    QMenu menu;
    QAction* item = menu.addAction("Delete Marker");
    bool open = false, firedWhileOpen = false;
    // Copies open at the moment the action fires, so the result depends on when that is relative
    // to the key press below.
    QObject::connect(item, &QAction::triggered, [&] { firedWhileOpen = open; });
    QPoint shownAt;
    QTimer::singleShot(0, &menu, [&] {
        open = true;
        shownAt = menu.pos();
        menu.setActiveAction(item);
        QTest::keyClick(&menu, Qt::Key_Return);
        // Updated only after the key press has been handled. An action fired during the press
        // would still see true; one fired after the menu has closed sees false.
        open = menu.isVisible();
    });
    uip::Event click;
    click.type = uip::EventType::RightMouseDown;
    click.location = {30, 20}; // y up: 80 from the top
    EXPECT_EQ(uip::popUpContextMenu(menu, click, *control), item);
    EXPECT_FALSE(firedWhileOpen);
    EXPECT_EQ(shownAt, control->mapToGlobal(QPoint(30, 80)));
}
