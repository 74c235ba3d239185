/*
 * Tests the window from its bare layout arithmetic up to real events and drawn pixels. The
 * parameterised tests feed plain numbers to layout and decision functions; others build windows,
 * change a property and read the frames, colours or images that follow. Frames of the title bar
 * parts count y from the bottom of the window, whereas geometry(), sheet positions and mouse
 * points count from the top, so the same place has two numbers. Tests that need a main window go
 * through activate first. The colour style and the user defaults are shared by the process and are
 * put back after a change.
 */
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIPanel.h"
#include "duvaver2/NRUIKit/Windows/NRUITitlebarView.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowLayout.h"
#include "duvaver2/NRUIKit/Windows/QVTitlebarContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr uint64_t kDocumentStyle =
    NRUIWindow::Titled | NRUIWindow::Closable | NRUIWindow::Miniaturizable | NRUIWindow::Resizable;

// contentHeight leaves out the title bar: 278 gives a window 300 points tall, with a bar of 22.
std::unique_ptr<NRUIWindow> makeWindow(const QString& title = "Untitled", int width = 400,
                                       int contentHeight = 278) {
    auto window = std::make_unique<NRUIWindow>(QRect(40, 40, width, contentHeight), kDocumentStyle);
    window->setTitle(title);
    return window;
}

void activate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
}

// Title rectangle ----------------------------------------------------------------------------------

struct TitleCase {
    const char* name;
    QRectF bounds;
    QSizeF text;
    double xOffset, yOffset;
    QRectF expected;
};

class TitleRect : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleRect, IsCentredAndKeepsClearOfTheSides) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(NRUITitlebarView::titleRectForBounds(c.bounds, c.text, c.xOffset, c.yOffset), c.expected);
}

// Centred: x is (500 - 100) / 2 = 200 and y is (22 - 15) / 2 = 3.5; the offsets are added to
// these. WideTitleStartsAt70: (500 - 400) / 2 = 50 is too far left, so x becomes 70 and the width
// 500 - 2 * 70 = 360. In a window of 120 that width would be -20 and is held at 0.
INSTANTIATE_TEST_SUITE_P(
    NRUIWindow, TitleRect,
    ::testing::Values(TitleCase{"Centred", {0, 0, 500, 22}, {100, 15}, 0, 0, {200, 3.5, 500, 22}},
                      TitleCase{"WithOffsets", {0, 0, 500, 22}, {100, 15}, 10, -2, {210, 1.5, 500, 22}},
                      // Starting left of 70 points: at 70, and 70 points short of the right edge.
                      TitleCase{"WideTitleStartsAt70", {0, 0, 500, 22}, {400, 15}, 0, 0, {70, 3.5, 360, 22}},
                      // Narrower than 140 points: no room, never a negative width.
                      TitleCase{
                          "NarrowWindowHasNoTitleWidth", {0, 0, 120, 22}, {10, 15}, 0, 0, {70, 3.5, 0, 22}}),
    [](const auto& info) { return std::string(info.param.name); });

// Traffic lights -----------------------------------------------------------------------------------

struct LightsCase {
    const char* name;
    QRectF container;
    // The cases fill these in the order centred, column, left margin, top margin, separation.
    NRUITrafficLightOptions options;
    QPointF close, minimize, zoom;
};

class TrafficLights : public ::testing::TestWithParam<LightsCase> {};

TEST_P(TrafficLights, StandWhereTheOptionsSay) {
    const LightsCase& c = GetParam();
    const QSizeF size(14, 16);
    // All three frames go in at the origin, so the result depends on the container, the sizes and
    // the options alone.
    const NRUITrafficLightFrames frames = NRUILayoutTrafficLights(
        c.container, {QRectF({0, 0}, size), QRectF({0, 0}, size), QRectF({0, 0}, size)}, c.options);
    EXPECT_EQ(frames.close, QRectF(c.close, size));
    EXPECT_EQ(frames.minimize, QRectF(c.minimize, size));
    EXPECT_EQ(frames.zoom, QRectF(c.zoom, size));
}

// RowCentred: y is 260 + 20 - 8 = 272, and x grows by 14 + 6 = 20 for each button. RowTopMargin
// hangs from the top: 300 - 3 - 16 = 281. RowCentredOddHalfRounds gives 278 + 10.5 - 8 = 280.5,
// rounded up to 281. A column is 3 * 16 + 2 * 6 = 60 points tall, so in a container of 80 it
// starts 10 above the bottom: zoom at 230, minimize at 252, close at 274.
INSTANTIATE_TEST_SUITE_P(
    NRUIWindow, TrafficLights,
    ::testing::Values(
        // A 40-point bar at the top of a 300-point window: the container starts at y 260.
        LightsCase{"RowCentred", {0, 260, 400, 40}, {true, false, 8, 3, 6}, {8, 272}, {28, 272}, {48, 272}},
        LightsCase{
            "RowTopMargin", {0, 260, 400, 40}, {false, false, 8, 3, 6}, {8, 281}, {28, 281}, {48, 281}},
        LightsCase{"RowCentredOddHalfRounds",
                   {0, 278, 400, 21},
                   {true, false, 8, 3, 6},
                   {8, 281},
                   {28, 281},
                   {48, 281}},
        // Separation 8 in a column: 6 points apart, close on top, zoom at the bottom.
        LightsCase{"ColumnCentred", {0, 220, 400, 80}, {true, true, 8, 3, 8}, {8, 274}, {8, 252}, {8, 230}},
        LightsCase{
            "ColumnTopMargin", {0, 220, 400, 80}, {false, true, 12, 3, 8}, {12, 281}, {12, 259}, {12, 237}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NRUIWindowLayout, FullScreenButtonKeepsItsRightMargin) {
    const QRectF container(0, 260, 400, 40);
    // x is 400 - 10 - 14 = 376. From the top, y is 300 - 3 - 15 = 282; centred it is 260 + 20 -
    // 7.5 = 272.5, which becomes 272, unlike the traffic lights, where a half goes up.
    EXPECT_EQ(NRUIFullScreenButtonFrame(container, {0, 0, 14, 15}, 10, 3, false), QRectF(376, 282, 14, 15));
    // Centred rounds down.
    EXPECT_EQ(NRUIFullScreenButtonFrame(container, {0, 0, 14, 15}, 10, 3, true), QRectF(376, 272, 14, 15));
}

TEST(NRUIWindowLayout, BelowTheMinimumThePartsKeepItsSizeAndHangFromTheTopLeft) {
    const QSizeF minimum(400, 250);
    // Each axis is held to its minimum separately, so a narrow window keeps its own height.
    EXPECT_EQ(NRUIWindowLayoutSize({500, 300}, minimum), QSizeF(500, 300));
    EXPECT_EQ(NRUIWindowLayoutSize({300, 300}, minimum), QSizeF(400, 300));
    EXPECT_EQ(NRUIWindowLayoutSize({300, 200}, minimum), QSizeF(400, 250));
    // Content takes the layout height less the 22-point bar and hangs below the bar from the top
    // of the real window. For 300 by 200 with a layout of 400 by 250, the height is 228 and y is
    // 200 - 22 - 228 = -50.
    EXPECT_EQ(NRUIContentViewFrame({500, 300}, {500, 300}, 22), QRectF(0, 0, 500, 278));
    // 50 points of content lie below the window's bottom edge, 100 beyond its right edge.
    EXPECT_EQ(NRUIContentViewFrame({300, 200}, {400, 250}, 22), QRectF(0, -50, 400, 228));
}

// The window ----------------------------------------------------------------------------------------

TEST(NRUIWindow, StartsWithTheCustomTitleBarAndButtons) {
    auto window = makeWindow();
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(window->titleBarHeight(), 22);
    EXPECT_TRUE(window->centerTrafficLightButtons());
    EXPECT_TRUE(window->hideTitleBarInFullScreen());
    EXPECT_EQ(window->titleFont()->pointSize(), NRUIDefaultFontSize() + 1);
    EXPECT_EQ(window->title(), "Untitled");
    ASSERT_TRUE(window->closeButton() && window->minimizeButton() && window->zoomButton());
    EXPECT_EQ(window->fullScreenButton(), nullptr);
    EXPECT_EQ(window->titleBarContainer()->frame(), QRectF(0, 278, 400, 22));
    // Centred in 22 points: round(278 + 11 - 8).
    EXPECT_EQ(window->closeButton()->frame(), QRectF(8, 281, 14, 16));
    EXPECT_EQ(window->minimizeButton()->frame(), QRectF(28, 281, 14, 16));
    EXPECT_EQ(window->zoomButton()->frame(), QRectF(48, 281, 14, 16));
    EXPECT_EQ(window->contentView()->geometry(), QRect(0, 22, 400, 278));
}

TEST(NRUIWindow, ButtonsAreEnabledByTheStyle) {
    NRUIWindow window(QRect(0, 0, 300, 200), NRUIWindow::Titled | NRUIWindow::Closable);
    EXPECT_TRUE(window.closeButton()->isEnabled());
    EXPECT_FALSE(window.minimizeButton()->isEnabled());
    EXPECT_FALSE(window.zoomButton()->isEnabled());
    EXPECT_FALSE(window.resizeMargins().isActive());
    // The unsaved close button of a window without a close box stays disabled.
    NRUIWindow unclosable(QRect(0, 0, 300, 200), NRUIWindow::Titled | NRUIWindow::Resizable);
    EXPECT_FALSE(unclosable.closeButton()->isEnabled());
    // Editing swaps the images of the close button; the swap must not enable it.
    unclosable.setDocumentEdited(true);
    EXPECT_FALSE(unclosable.closeButton()->isEnabled());
}

TEST(NRUIWindow, TitleBarHeightLaysOutButtonsAndContent) {
    auto window = makeWindow();
    const QRectF close = window->closeButton()->frame();
    window->setTitleBarHeight(22);
    EXPECT_EQ(window->closeButton()->frame(), close);

    // The window stays 300 tall, so a taller bar takes its room from the content: 300 - 40 = 260.
    // The buttons are centred again, at 260 + 20 - 8 = 272.
    window->setTitleBarHeight(40);
    EXPECT_EQ(window->titleBarContainer()->frame(), QRectF(0, 260, 400, 40));
    EXPECT_EQ(window->closeButton()->frame(), QRectF(8, 272, 14, 16));
    EXPECT_EQ(window->contentView()->geometry(), QRect(0, 40, 400, 260));
    // The title bar view fills its container.
    EXPECT_EQ(window->titleBarView()->geometry(), QRect(0, 0, 400, 40));

    window->show();
    window->resize(500, 350);
    EXPECT_EQ(window->titleBarContainer()->frame(), QRectF(0, 310, 500, 40));
    EXPECT_EQ(window->contentView()->geometry(), QRect(0, 40, 500, 310));
}

TEST(NRUIWindow, MarginAndSeparationChangesMoveTheLights) {
    auto window = makeWindow();
    window->setTrafficLightButtonsLeftMargin(12);
    window->setTrafficLightSeparation(8);
    EXPECT_EQ(window->minimizeButton()->frame().x(), 12 + 14 + 8);
    window->setCenterTrafficLightButtons(false);
    window->setVerticalTrafficLightButtons(true);
    // A column needs 60 points, more than the 22 of the default bar. From the top margin close is
    // at 300 - 3 - 16 = 281, and zoom two steps of 16 + 6 lower, at 237.
    window->setTitleBarHeight(80);
    EXPECT_EQ(window->closeButton()->frame(), QRectF(12, 281, 14, 16));
    EXPECT_EQ(window->zoomButton()->frame(), QRectF(12, 237, 14, 16));
}

TEST(NRUIWindow, FullScreenButtonMeasuresItsMarginOnce) {
    auto window = makeWindow();
    NRUIWindowButton* button = NRUIWindow::makeButtonWithName("zoom");
    window->setFullScreenButton(button);
    window->_layoutTrafficLightsAndContent();
    // Installed at the origin, the first layout measures 400 - 14 as its margin.
    EXPECT_EQ(window->fullScreenButtonRightMargin(), 386);
    // A margin set by hand replaces the measured one and moves the button at once: 400 - 8 - 14 =
    // 378. In a 22-point bar the top margin and centring both lead to y 281.
    window->setFullScreenButtonRightMargin(8);
    EXPECT_EQ(button->frame(), QRectF(378, 300 - 16 - 3, 14, 16));
    EXPECT_EQ(button->action(), "toggleFullScreen:");
}

TEST(NRUIWindow, DocumentEditedSwapsTheCloseImages) {
    auto window = makeWindow();
    const QImage unsaved = uip::Image::named("traffic-close-unsaved").qImage();
    const QImage plain = uip::Image::named("traffic-close").qImage();
    // Were both images missing, they would be equal null images and the checks below would prove
    // nothing.
    ASSERT_NE(unsaved, plain);

    window->setDocumentEdited(true);
    EXPECT_TRUE(window->isDocumentEdited());
    EXPECT_EQ(window->closeButton()->activeImage().qImage(), unsaved);
    EXPECT_EQ(window->closeButton()->rolloverImage().qImage(),
              uip::Image::named("traffic-close-unsaved-hover").qImage());
    EXPECT_EQ(window->closeButton()->action(), "performClose:");
    EXPECT_EQ(window->closeButton()->frame(), QRectF(8, 281, 14, 16));

    window->setDocumentEdited(false);
    EXPECT_EQ(window->closeButton()->activeImage().qImage(), plain);
}

TEST(NRUIWindow, FullScreenCollapsesTheTitleBarOfThatWindowOnly) {
    auto first = makeWindow();
    auto second = makeWindow();
    first->show();
    second->show();
    second->showFullScreen();
    // Full screen brings the height to 0, so the content gets the whole window; the first window
    // has its own state and keeps its 22 points.
    EXPECT_EQ(second->titleBarHeight(), 0);
    EXPECT_TRUE(second->titleBarView()->isHidden());
    EXPECT_EQ(second->contentView()->height(), second->height());
    EXPECT_TRUE(second->closeButton()->isHidden());
    EXPECT_FALSE(second->resizeMargins().isActive());
    EXPECT_EQ(first->titleBarHeight(), 22);
    EXPECT_FALSE(first->closeButton()->isHidden());

    second->showNormal();
    // The height from before full screen comes back, although titleBarHeight() was 0 meanwhile.
    EXPECT_EQ(second->titleBarHeight(), 22);
    EXPECT_FALSE(second->titleBarView()->isHidden());
    EXPECT_FALSE(second->closeButton()->isHidden());
    EXPECT_TRUE(second->resizeMargins().isActive());
}

TEST(NRUIWindow, PanelsNeverBecomeMain) {
    auto document = makeWindow("Document");
    activate(*document);
    ASSERT_TRUE(document->isActiveWindow());
    EXPECT_EQ(NRUIWindow::mainWindow(), document.get());

    NRUIPanel panel(QRect(500, 40, 200, 100), NRUIWindow::Titled | NRUIWindow::Closable);
    activate(panel);
    ASSERT_TRUE(panel.isActiveWindow());
    // The panel takes the activation, and the document loses its key state, but main stays with
    // the document.
    EXPECT_EQ(NRUIWindow::mainWindow(), document.get());
    EXPECT_FALSE(document->isKeyWindow());

    auto other = makeWindow("Other");
    activate(*other);
    EXPECT_EQ(NRUIWindow::mainWindow(), other.get());
    EXPECT_FALSE(document->isDrawnAsMain());
}

TEST(NRUIWindow, KeysTypedIntoAPanelReachNoShortcutOfTheWindowBehindItButItsCommands) {
    // Qt lets a tool window's parent keep its shortcuts: Space or Backspace typed into a panel
    // would play or delete in the document window behind it.
    auto document = makeWindow("Document");
    std::map<std::string, int> fired;
    // An entry is made in fired only when an action triggers, so a key that did nothing leaves no
    // trace in the map.
    const auto addShortcut = [&](QWidget& window, const char* name, const QKeySequence& key) {
        auto* action = new QAction(&window);
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, [&fired, name] { ++fired[name]; });
        window.addAction(action);
    };
    addShortcut(*document, "play", Qt::Key_Space);
    addShortcut(*document, "delete", Qt::Key_Backspace);
    addShortcut(*document, "select to end", Qt::SHIFT | Qt::Key_End);
    addShortcut(*document, "undo", Qt::CTRL | Qt::Key_Z);
    activate(*document);
    // Has the document as its parent, which is what would let the document's shortcuts act on keys
    // typed here. It lives on the stack and is declared later, so it is gone before the document
    // deletes its children.
    NRUIPanel panel(QRect(500, 40, 200, 100), NRUIWindow::Titled | NRUIWindow::Closable, document.get());
    addShortcut(panel, "the panel's OK", Qt::Key_Return);
    auto* button = new QPushButton(QStringLiteral("A control"), &panel);
    activate(panel);
    button->setFocus();
    ASSERT_TRUE(panel.isActiveWindow());

    // Only the first pair is spelled out and gives the list its type. Space, Backspace and
    // Shift+End belong to the document and must stay silent; Ctrl+Z is a command and passes
    // through; Return is the panel's own.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Space, Qt::NoModifier},
                                         {Qt::Key_Backspace, Qt::NoModifier},
                                         {Qt::Key_End, Qt::ShiftModifier},
                                         {Qt::Key_Z, Qt::ControlModifier},
                                         {Qt::Key_Return, Qt::NoModifier}})
        QTest::keyClick(&panel, key, modifiers);
    EXPECT_EQ(fired, (std::map<std::string, int>{{"undo", 1}, {"the panel's OK", 1}}))
        << "only the menus' commands and the panel's own keys act";

    // The same keys in the document window itself still act there.
    activate(*document);
    QTest::keyClick(document.get(), Qt::Key_Space);
    EXPECT_EQ(fired["play"], 1);
}

TEST(NRUIWindow, ButtonsActOnTheirWindow) {
    auto window = makeWindow();
    window->show();
    // The middle of the close button, counted from the top: x is 8 + 7 and y is 300 - 281 - 8 =
    // 11. The click goes to the native window, so Qt itself finds the button under it.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(15, 11));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

TEST(NRUIWindow, TitleBarControlsAreEnabledOnlyWhileDrawnAsMain) {
    auto window = makeWindow("With a control");
    NRUIButton* control = uip::View::create<NRUIButton>(QRectF(300, 2, 60, 18), window->titleBarView());
    auto other = makeWindow("Other");
    activate(*window);
    EXPECT_TRUE(window->isDrawnAsMain());
    EXPECT_TRUE(control->isEnabled());
    activate(*other);
    EXPECT_FALSE(window->isDrawnAsMain());
    EXPECT_FALSE(control->isEnabled());
}

TEST(NRUIWindow, BrightnessReDerivesTheWindowColours) {
    auto window = makeWindow();
    window->setBrightness(2);
    EXPECT_EQ(window->brightness(), 2);
    EXPECT_EQ(*window->titleTextColor(), NRUIColor::uiWindowActiveTitleFontColorWithLevel(2));
    EXPECT_EQ(*window->inactiveTitleTextColor(), NRUIColor::uiWindowInactiveTitleFontColorWithLevel(2));
    EXPECT_EQ(window->backgroundColor(), NRUIColor::uiBackgroundColorWithLevel(2));
    // Three 32-point slices of the title bar image.
    for (const uip::Image& part : window->titleBarImageThreepart())
        EXPECT_EQ(part.size(), QSizeF(32, 22));
}

TEST(NRUIWindow, TitleBarPartsAreTheSlicesOfTheWholeBar) {
    // 97 barely holds three slices of 32, and scales such as 1.25 give fractional pixel widths: 97
    // * 1.25 = 121.25.
    for (const double scale : {1.0, 1.5, 2.0, 1.25})
        for (const double width : {97.0, 720.0, 981.0, 1333.0})
            for (const bool separator : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " width " << width);
                // The reference is cut from a bar drawn whole; the parts below are made directly
                // and have to match it pixel for pixel.
                const NRUIThreePartImage slices =
                    NRUICutThreePartImage(NRUICreateTitlebarImage(width, 22, 0, separator, scale));
                const NRUIThreePartImage parts =
                    NRUICreateTitlebarImageThreePart(width, 22, 0, separator, scale);
                for (size_t i = 0; i < parts.size(); ++i)
                    EXPECT_EQ(parts[i].qImage(), slices[i].qImage()) << "part " << i;
            }
}

TEST(NRUIWindow, DoubleClickInTheTitleBarMinimisesOnlyWhenTheUserAskedForIt) {
    auto& defaults = foundation::UserDefaults::standard();
    // The test works through registered defaults, so it steps aside where the key already has a
    // value.
    if (defaults.objectForKey("AppleMiniaturizeOnDoubleClick"))
        GTEST_SKIP() << "the user's settings hold the key";
    auto window = makeWindow();
    window->show();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(200, 11));
    EXPECT_FALSE(window->isMinimized());

    defaults.registerDefaults({{"AppleMiniaturizeOnDoubleClick", true}});
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(200, 11));
    EXPECT_TRUE(window->isMinimized());
    defaults.registerDefaults({{"AppleMiniaturizeOnDoubleClick", false}});
}

// A title bar view that draws only noise over black.
class NoisyTitlebarView : public NRUITitlebarView {
protected:
    friend class uip::View;
    void drawContent(uip::Canvas& canvas) override {
        canvas.fillRect(bounds(), uip::Color::rgb(0, 0, 0));
        drawNoiseWithOpacity(canvas, 1.0);
    }
};

TEST(NRUIWindow, NoiseIsDrawnOnlyWhenTheWindowAsksForIt) {
    auto window = makeWindow();
    auto* view = uip::View::create<NoisyTitlebarView>();
    window->setTitleBarView(view);
    window->show();
    // Counts the different red values among 64 pixels of one row: the black ground alone gives 1,
    // noise gives many.
    const auto distinctGreys = [&] {
        const QImage image = window->titleBarView()->grab().toImage();
        QSet<int> greys;
        for (int x = 0; x < 64; ++x)
            greys.insert(image.pixelColor(x, 5).red());
        return greys.size();
    };
    // drawNoiseWithOpacity itself heeds the window's setting: the view calls it on each drawing,
    // yet nothing appears before the flag is set.
    EXPECT_EQ(distinctGreys(), 1);
    window->setDrawsTitleBarNoise(true);
    view->setNeedsDisplay();
    EXPECT_GT(distinctGreys(), 16);
}

// Moving by the title bar ------------------------------------------------------------------------------

struct DragCase {
    const char* name;
    bool fullScreen, movableByBackground, inStrip;
    QVTitlebarContainer::DragHandling expected;
};

class DragZone : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragZone, DecidesWhoMovesTheWindow) {
    const DragCase& c = GetParam();
    EXPECT_EQ(QVTitlebarContainer::dragHandlingForPress(c.fullScreen, c.movableByBackground, c.inStrip),
              c.expected);
}

using Handling = QVTitlebarContainer::DragHandling;
// Full screen comes first and rules out moving. Otherwise a press in the strip, or anywhere if the
// background moves the window, starts the move at once, and elsewhere the move waits for a drag.
INSTANTIATE_TEST_SUITE_P(
    NRUIWindow, DragZone,
    ::testing::Values(DragCase{"TopStrip", false, false, true, Handling::MoveOnPress},
                      DragCase{"BelowTheStrip", false, false, false, Handling::MoveOnDrag},
                      DragCase{"MovableByBackground", false, true, false, Handling::MoveOnPress},
                      DragCase{"FullScreenStrip", true, false, true, Handling::None},
                      DragCase{"FullScreenBelow", true, true, false, Handling::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NRUIWindow, PressBelowTheTopStripOfATallTitleBarMovesTheWindowItself) {
    auto window = makeWindow();
    window->setTitleBarHeight(40);
    window->show();
    QVTitlebarContainer* container = window->titleBarContainer();
    QWindow* handle = window->windowHandle();
    // The points below build on this position because the window moves under the pointer: a fixed
    // point on the screen has new window coordinates after each step.
    const QPoint start = window->pos();

    // The pointer's places on the screen, given where the window started.
    const auto at = [&](int x, int y) { return handle->mapFromGlobal(start + QPoint(x, y)); };

    // 30 points below the top edge: outside the strip the platform drags.
    QTest::mousePress(handle, Qt::LeftButton, {}, at(200, 30));
    EXPECT_FALSE(container->mouseDownWasInsideOriginalTitleBarRect());
    // The press alone asks for no move; the first drag does.
    EXPECT_FALSE(container->windowMover().lastRequest());
    QTest::mouseMove(handle, at(210, 35));
    ASSERT_TRUE(container->windowMover().lastRequest());
    // The window follows from the first drag at (210, 35), not from the press: 235 - 210 = 25 and
    // 50 - 35 = 15, the distance expected below.
    QTest::mouseMove(handle, at(235, 50));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at(235, 50));
    // Offscreen no window manager takes the move: the window follows the pointer itself.
    ASSERT_FALSE(container->windowMover().lastRequest()->takenBySystem);
    EXPECT_EQ(window->pos(), start + QPoint(25, 15));

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_TRUE(container->mouseDownWasInsideOriginalTitleBarRect());
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(200, 5));
}

// Sheets -------------------------------------------------------------------------------------------

struct SheetPlacer : NRUIWindowDelegate {
    std::optional<QRectF> windowWillPositionSheetUsingRect(NRUIWindow&, QWidget&,
                                                           const QRectF& rect) override {
        // Keeps the place across and the size; 150 cannot come from the window's own placement,
        // which uses the bar height.
        return QRectF(rect.x(), 150, rect.width(), rect.height());
    }
};

TEST(NRUIWindow, SheetsHangFromTheBottomOfTheTitleBar) {
    auto window = makeWindow();
    window->setTitleBarHeight(40);
    QDialog sheet;
    sheet.resize(200, 100);
    // Centred across, (400 - 200) / 2 = 100, and directly under the bar of 40.
    EXPECT_EQ(window->sheetOrigin(sheet), QPoint(100, 40));

    // A delegate without an answer leaves the placement to the window.
    auto silent = std::make_shared<NRUIWindowDelegate>();
    window->setDelegate(silent);
    EXPECT_EQ(window->sheetOrigin(sheet), QPoint(100, 40));

    auto placer = std::make_shared<SheetPlacer>();
    window->setDelegate(placer);
    EXPECT_EQ(window->delegate(), placer);
    EXPECT_EQ(window->sheetOrigin(sheet), QPoint(100, 150));
    // The window does not keep its delegate alive: once the last owner lets go, it places the
    // sheet itself again.
    placer.reset();
    EXPECT_EQ(window->sheetOrigin(sheet), QPoint(100, 40));
}

TEST(NRUIWindow, BeginSheetOpensAWindowModalDialogUnderTheTitleBar) {
    auto window = makeWindow();
    window->show();
    auto* sheet = new QDialog;
    sheet->setFixedSize(200, 100);
    window->beginSheet(*sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // beginSheet makes the window the parent, which then owns the sheet, so the test does not
    // delete it.
    EXPECT_EQ(sheet->parentWidget(), window.get());
    EXPECT_EQ(sheet->pos(), window->mapToGlobal(QPoint(100, 22)));
    sheet->accept();
}

// Drawing ------------------------------------------------------------------------------------------

QImage grabbed(QWidget& window) {
    // grab() also draws a window that was not shown. ARGB32 keeps the alpha, which the corner
    // check needs.
    return window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(NRUIWindow, TitleBarDrawsTheImageTitleAndRoundedTopCorners) {
    auto window = makeWindow("A Title");
    activate(*window);
    const QImage image = grabbed(*window);
    // The top corner pixel lies outside the window's rounded shape: the desktop shows through.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    const auto expectNear = [](const QColor& actual, const QColor& expected) {
        EXPECT_NEAR(actual.red(), expected.red(), 2);
        EXPECT_NEAR(actual.green(), expected.green(), 2);
        EXPECT_NEAR(actual.blue(), expected.blue(), 2);
    };
    // The 1-point frame at the left edge, half way down the bar.
    expectNear(image.pixelColor(0, 11), NRUIColor::uiStrokeColorWithLevel(-2).toQColor());
    // Something of the title is drawn in the middle of the bar.
    bool titleDrawn = false;
    // x 120 lies between the buttons and the title, so it gives the bar's colour. A difference
    // above 40 in lightness counts as text, while small variations of the bar do not.
    const QColor body = image.pixelColor(120, 11);
    for (int x = 150; x < 250 && !titleDrawn; ++x)
        for (int y = 4; y < 18 && !titleDrawn; ++y)
            titleDrawn = qAbs(image.pixelColor(x, y).lightness() - body.lightness()) > 40;
    EXPECT_TRUE(titleDrawn);
}

TEST(NRUIWindow, DrawingBlockReplacesTheTitleBarDrawing) {
    auto window = makeWindow();
    // Starts as true so that false below proves that the block was called; the window was not
    // activated and is not drawn as main.
    bool mainFlag = true;
    QRectF given;
    window->setTitleBarDrawingBlock(
        [&](uip::Canvas& canvas, bool drawnAsMain, const QRectF& bounds, const uip::Path& clip) {
            mainFlag = drawnAsMain;
            given = bounds;
            canvas.fill(clip, uip::Color::rgb(1, 0, 0));
        });
    const QImage image = grabbed(*window);
    EXPECT_FALSE(mainFlag);
    EXPECT_EQ(given, QRectF(0, 0, 400, 22));
    EXPECT_EQ(image.pixelColor(200, 11), QColor(255, 0, 0));
}

// Snapshots of both colour schemes: active, inactive and edited.
TEST(NRUIWindow, SnapshotsOfBothSchemes) {
    for (const int64_t style : {0, 1}) {
        // The style holds for the whole process, so it is switched before the windows that are to
        // show it are made.
        NRUIColor::switchUIStyle(style);
        const QString scheme = style == 0 ? "dark" : "light";
        auto inactive = makeWindow("Inactive window.mrv", 420, 120);
        auto edited = makeWindow("Edited window.mrv", 420, 120);
        edited->setDocumentEdited(true);
        auto active = makeWindow("Active window.mrv", 420, 120);
        active->setShowsBaselineSeparator(true);
        active->setBaselineSeparatorColor(NRUIColor::uiStrokeColorWithLevel(-2));
        // Each window is main only until the next one is activated, so edited is drawn while it is
        // main, and inactive is drawn last, after losing that state.
        activate(*inactive);
        activate(*edited);
        uitest::saveSnapshot(grabbed(*edited), "window-edited-" + scheme);
        activate(*active);
        EXPECT_TRUE(active->isDrawnAsMain());
        EXPECT_FALSE(inactive->isDrawnAsMain());
        uitest::saveSnapshot(grabbed(*active), "window-active-" + scheme);
        uitest::saveSnapshot(grabbed(*inactive), "window-inactive-" + scheme);
        // The two title colours differ, so the snapshots show which window is main.
        EXPECT_NE(active->titleTextColor()->toQColor(), active->inactiveTitleTextColor()->toQColor());
    }
    NRUIColor::switchUIStyle(0);
}

} // namespace
