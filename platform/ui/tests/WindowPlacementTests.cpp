/*
 * Checks where windows and dialogs are placed, first as plain arithmetic on a fixed screen
 * rectangle and then with a real dialog over a real window. The arithmetic tests go from centring
 * to cascading, to keeping a menu bar in view and to avoiding taken spots. Coordinates are Qt's,
 * with y growing downwards.
 */
#include "platform/ui/WindowPlacement.h"

#include "platform/ui/DialogPlacement.h"

#include <QDialog>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QRect kScreen(0, 30, 1280, 770); // below a 30-pixel panel

// Over the first window, x is 200 + (980 - 400) / 2 = 490 and y is 130 + (618 - 200) / 2 = 339.
// Near the right edge centring gives x 1100, which is pulled back to 1280 - 400 = 880. A window
// larger than the screen keeps its top left corner on it.
TEST(WindowPlacement, CentredOverAWindowOrTheScreenAndKeptOnIt) {
    const struct {
        const char* name;
        QRect over;
        QSize size;
        QPoint topLeft;
    } cases[] = {
        {"over a window", {200, 130, 980, 618}, {400, 200}, {490, 339}},
        {"on the screen", kScreen, {400, 200}, {440, 315}},
        {"over a window near the right edge", {1000, 130, 600, 300}, {400, 200}, {880, 180}},
        {"over a window above the top", {100, -200, 600, 300}, {400, 400}, {200, 30}},
        {"larger than the screen", kScreen, {1400, 900}, {0, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uip::centredTopLeft(c.over, c.size, kScreen), c.topLeft) << c.name;
}

TEST(WindowPlacement, EachCascadeStepGoesDownAndRightUntilTheScreenEndsThenStartsAgain) {
    const QSize size(980, 618);
    QPoint at = uip::centredTopLeft(kScreen, size, kScreen);
    EXPECT_EQ(at, QPoint(150, 106));
    std::vector<QPoint> steps;
    // Each step starts from the one before, 24 further right and down. The lowest top that fits is
    // 30 + 770 - 618 = 182, so after 178 the next one, 202, is too low and the cascade restarts in
    // the screen's corner.
    for (int i = 0; i < 8; ++i)
        steps.push_back(at = uip::cascadedTopLeft(at, size, kScreen));
    EXPECT_EQ(steps,
              (std::vector<QPoint>{
                  {174, 130}, {198, 154}, {222, 178}, {0, 30}, {24, 54}, {48, 78}, {72, 102}, {96, 126}}));
    for (const QPoint& step : steps)
        EXPECT_TRUE(kScreen.contains(QRect(step, size))) << step.x() << "," << step.y();
}

TEST(WindowPlacement, APanelOverAWindowLeavesItsMenuBarInView) {
    const QRect editor(200, 130, 980, 618);
    // This is y 210. The 560-high panel would be centred at 159 and moves down to it; the 700-high
    // one would then end below the screen at 800, so it goes back up to 100.
    const int belowMenuBar = editor.top() + 80;
    const struct {
        const char* name;
        QSize size;
        QPoint topLeft;
    } cases[] = {
        {"short: centred as it is", {400, 200}, {490, 339}},
        {"tall: its top below the menu bar", {560, 560}, {410, 210}},
        {"taller than the room below the bar: kept on the screen", {560, 700}, {410, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uip::centredTopLeftBelow(editor, belowMenuBar, c.size, kScreen), c.topLeft) << c.name;
}

TEST(WindowPlacement, AWindowOpeningWhereAnotherIsStepsAsideAlongTheCascade) {
    const QSize size(400, 300);
    const QPoint wanted(440, 265);
    // A window 3 points away on both axes counts as being in the same spot, one 20 points away
    // does not. Each taken spot costs a step of 24, and the new spot is checked again.
    const struct {
        const char* name;
        std::vector<QPoint> taken;
        QPoint topLeft;
    } cases[] = {
        {"a free spot", {}, wanted},
        {"others elsewhere", {{100, 100}, {460, 265}}, wanted},
        {"one there", {wanted}, {464, 289}},
        {"one there within a few points", {{443, 262}}, {464, 289}},
        {"two down the cascade", {wanted, {464, 289}}, {488, 313}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uip::unoccupiedTopLeft(wanted, size, kScreen, c.taken), c.topLeft) << c.name;
}

} // namespace

// A dialog over a window shows centred over it and below its menu bar, where a window manager's
// title bar of its own would otherwise cover that menu bar.
TEST(DialogPlacement, ADialogShowsCentredOverItsWindowAndBelowItsMenuBar) {
    QWidget window;
    window.setGeometry(100, 50, 600, 300);
    auto* bar = new QMenuBar(&window);
    bar->addMenu(QStringLiteral("File"));
    bar->setGeometry(0, 0, 600, 24);
    window.show();
    ASSERT_EQ(uip::contentTop(window), bar->mapToGlobal(QPoint(0, 24)).y());

    QDialog dialog;
    dialog.resize(300, 400); // taller than the window: centred, its top would be above the bar
    uip::placeOverWindow(dialog, window);
    dialog.show();
    // The frame includes a title bar where there is one, so that has to stay below the menu bar
    // too.
    EXPECT_EQ(dialog.frameGeometry().top(), uip::contentTop(window));
    EXPECT_EQ(dialog.frameGeometry().center().x(), window.frameGeometry().center().x());
    // Showing a visible dialog again does nothing, so it is hidden first to make the next show a
    // real one.
    dialog.hide();
    window.move(150, 50); // it follows its window each time it shows
    dialog.show();
    EXPECT_EQ(dialog.frameGeometry().center().x(), window.frameGeometry().center().x());
}
