/*
 * Checks how window buttons choose the image they show and how a shared group ties their hover
 * state together. A button that gets an enter event raises the capture count of its group, the
 * group posts a notification on a change, and the enabled buttons of that group, in other windows
 * too, show their rollover image until the count is back at 0. Groups are looked up by identifier
 * and live on between tests, so the tests use names of their own or reset the default group first.
 * Mouse events are sent straight to the widgets, without moving the pointer.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowButton.h"
#include "duvaver2/NRUIKit/Windows/QVWindowButtonGroup.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>

#include <memory>

namespace {

constexpr uint64_t kDocumentStyle =
    NRUIWindow::Titled | NRUIWindow::Closable | NRUIWindow::Miniaturizable | NRUIWindow::Resizable;

// Counts the rollover notifications of one group.
struct RolloverCounter {
    int posts = 0;
    foundation::NotificationCenter::Observer observer;
    // Only posts whose sender is this group are counted. The callback keeps the address of the
    // counter, so the counter must not be copied or moved while it observes.
    explicit RolloverCounter(const QVWindowButtonGroup& group) {
        observer = foundation::NotificationCenter::defaultCenter().addObserver(
            kQVWindowButtonGroupDidUpdateRolloverStateNotification, &group,
            [this](const foundation::Notification&) { ++posts; });
    }
};

uip::Image solid(const QColor& color) {
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    // QImage equality compares pixels, so a single colour is enough to tell which image a button
    // shows.
    image.fill(color);
    return uip::Image(image);
}

void enter(QWidget& button) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &event);
}

void leave(QWidget& button) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&button, &event);
}

void activate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    // The event queue has to run before a test can rely on which window is active.
    QCoreApplication::processEvents();
}

TEST(QVWindowButtonGroup, RegistryKeepsOneGroupPerIdentifier) {
    // A default-constructed identifier leads to the default group. Addresses are compared, since
    // callers share the group itself and its count.
    QVWindowButtonGroup& defaultGroup = QVWindowButtonGroup::groupWithIdentifier({});
    EXPECT_EQ(defaultGroup.identifier(), kDefaultWindowButtonGroupIdentifier);
    EXPECT_EQ(&QVWindowButtonGroup::groupWithIdentifier(kDefaultWindowButtonGroupIdentifier), &defaultGroup);
    EXPECT_NE(&QVWindowButtonGroup::groupWithIdentifier("other"), &defaultGroup);
    EXPECT_EQ(&QVWindowButtonGroup::groupWithIdentifier("other"),
              &QVWindowButtonGroup::groupWithIdentifier("other"));
}

TEST(QVWindowButtonGroup, CountsCapturesAndAnnouncesOnlyRealChanges) {
    QVWindowButtonGroup& group = QVWindowButtonGroup::groupWithIdentifier("counting");
    RolloverCounter counter(group);

    // A release at 0 stays at 0 and says nothing.
    group.didReleaseMousePointer();
    EXPECT_EQ(group.numberOfCaptures(), 0);
    EXPECT_EQ(counter.posts, 0);

    group.didCaptureMousePointer();
    EXPECT_EQ(group.numberOfCaptures(), 1);
    EXPECT_TRUE(group.shouldDisplayRollOver());
    EXPECT_EQ(counter.posts, 1);

    // Setting the present count again changes nothing, and a negative count is ignored instead of
    // being cut to 0: the count stays 1 and no post is added.
    group.setNumberOfCaptures(1);
    group.setNumberOfCaptures(-3);
    EXPECT_EQ(group.numberOfCaptures(), 1);
    EXPECT_EQ(counter.posts, 1);

    // The count goes 1, 2, 0. Both steps post, which makes three with the first capture; the reset
    // at 0 that follows adds none.
    group.didCaptureMousePointer();
    group.resetMouseCaptures();
    EXPECT_EQ(group.numberOfCaptures(), 0);
    EXPECT_FALSE(group.shouldDisplayRollOver());
    EXPECT_EQ(counter.posts, 3);
    group.resetMouseCaptures();
    EXPECT_EQ(counter.posts, 3);
}

// The shown image ----------------------------------------------------------------------------------

struct ImageCase {
    const char* name;
    bool enabled, rollover, key;
    // A key of the images map in the test; an unknown name makes at() throw.
    const char* expected; // which image shows
};

class WindowButtonImage : public ::testing::TestWithParam<ImageCase> {};

// Disabled wins over everything, then rollover, and only then does it matter whether the window is
// key. DisabledRollover has one capture and still shows inactive; RolloverNotKey shows rollover
// although its window is not key.
TEST_P(WindowButtonImage, FollowsEnabledRolloverAndKey) {
    const ImageCase& c = GetParam();
    const uip::Image active = solid(Qt::red), notKey = solid(Qt::gray), inactive = solid(Qt::white),
                     rollover = solid(Qt::blue);
    NRUIWindow keyWindow(QRect(0, 0, 200, 100), kDocumentStyle);
    NRUIWindow otherWindow(QRect(0, 200, 200, 100), kDocumentStyle);
    // The last one activated is the key window, so the order matters.
    activate(otherWindow);
    activate(keyWindow);
    ASSERT_TRUE(keyWindow.isActiveWindow());

    // A group for each case keeps a capture count from reaching the buttons of another case.
    const QString groupName = QString("table-") + c.name;
    NRUIWindowButton* button = NRUIWindowButton::windowButtonWithSize({14, 16}, groupName);
    button->setActiveImage(active);
    button->setActiveNotKeyWindowImage(notKey);
    button->setInactiveImage(inactive);
    button->setRolloverImage(rollover);
    button->setParent(c.key ? &keyWindow : &otherWindow);
    button->setEnabled(c.enabled);
    QVWindowButtonGroup::groupWithIdentifier(groupName).setNumberOfCaptures(c.rollover ? 1 : 0);
    // Needed for a count of 0: the group is at 0 already, posts nothing and so triggers no update.
    button->updateRollOverImage();

    const std::map<std::string, const uip::Image*> images = {
        {"active", &active}, {"notKey", &notKey}, {"inactive", &inactive}, {"rollover", &rollover}};
    EXPECT_EQ(button->image().qImage(), images.at(c.expected)->qImage());
    // The group outlives the button, so the capture is given back.
    QVWindowButtonGroup::groupWithIdentifier(groupName).resetMouseCaptures();
}

INSTANTIATE_TEST_SUITE_P(NRUIWindowButton, WindowButtonImage,
                         ::testing::Values(ImageCase{"DisabledKey", false, false, true, "inactive"},
                                           ImageCase{"DisabledRollover", false, true, false, "inactive"},
                                           ImageCase{"RolloverKey", true, true, true, "rollover"},
                                           ImageCase{"RolloverNotKey", true, true, false, "rollover"},
                                           ImageCase{"Key", true, false, true, "active"},
                                           ImageCase{"NotKey", true, false, false, "notKey"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NRUIWindowButton, SetEnabledShowsActiveOrDisabledAtOnce) {
    NRUIWindowButton* button = NRUIWindowButton::windowButtonWithSize({14, 16}, "enabling");
    std::unique_ptr<QWidget> owner(button);
    button->setActiveImage(solid(Qt::red));
    button->setInactiveImage(solid(Qt::white));
    button->setEnabled(false);
    EXPECT_EQ(button->image().qImage(), button->inactiveImage().qImage());
    // Without a window the button is not in the key window, but setEnabled does not ask.
    button->setEnabled(true);
    EXPECT_EQ(button->image().qImage(), button->activeImage().qImage());
    // updateImage does look at the window. With none it takes the image for a window that is not
    // key, which was not set here, so a null image shows.
    button->updateImage();
    EXPECT_TRUE(button->image().isNull());
}

// Hover across windows --------------------------------------------------------------------------

TEST(NRUIWindowButton, HoverShowsTheRolloverOfEveryEnabledTrafficLight) {
    QVWindowButtonGroup& group = QVWindowButtonGroup::groupWithIdentifier({});
    NRUIWindow first(QRect(0, 0, 300, 100), kDocumentStyle);
    // No zoom button enabled in the second window.
    NRUIWindow second(QRect(0, 200, 300, 100),
                      NRUIWindow::Titled | NRUIWindow::Closable | NRUIWindow::Miniaturizable);
    activate(second);
    activate(first);
    // Wherever the pointer was left by earlier tests.
    group.resetMouseCaptures();

    // One capture is enough for both windows: the group's notification reaches the buttons of
    // each, not just the one entered.
    enter(*first.closeButton());
    EXPECT_EQ(group.numberOfCaptures(), 1);
    for (NRUIWindow* window : {&first, &second}) {
        EXPECT_EQ(window->closeButton()->image().qImage(), window->closeButton()->rolloverImage().qImage());
        EXPECT_EQ(window->minimizeButton()->image().qImage(),
                  window->minimizeButton()->rolloverImage().qImage());
    }
    EXPECT_EQ(second.zoomButton()->image().qImage(), second.zoomButton()->inactiveImage().qImage());

    leave(*first.closeButton());
    EXPECT_EQ(group.numberOfCaptures(), 0);
    // Back at 0, each button goes by its own window again: first is key, second is not.
    EXPECT_EQ(first.closeButton()->image().qImage(), first.closeButton()->activeImage().qImage());
    EXPECT_EQ(second.closeButton()->image().qImage(),
              second.closeButton()->activeNotKeyWindowImage().qImage());
}

TEST(NRUIWindowButton, GroupsNeverInfluenceEachOther) {
    NRUIWindow window(QRect(0, 0, 300, 100), kDocumentStyle);
    activate(window);
    NRUIWindowButton* mine = NRUIWindowButton::windowButtonWithSize({14, 16}, "mine", &window);
    NRUIWindowButton* theirs = NRUIWindowButton::windowButtonWithSize({14, 16}, "theirs", &window);
    for (NRUIWindowButton* button : {mine, theirs}) {
        button->setActiveImage(solid(Qt::red));
        button->setRolloverImage(solid(Qt::blue));
        button->updateImage();
    }
    enter(*mine);
    EXPECT_EQ(QVWindowButtonGroup::groupWithIdentifier("mine").numberOfCaptures(), 1);
    EXPECT_EQ(mine->image().qImage(), mine->rolloverImage().qImage());
    EXPECT_EQ(theirs->image().qImage(), theirs->activeImage().qImage());
    EXPECT_EQ(QVWindowButtonGroup::groupWithIdentifier("theirs").numberOfCaptures(), 0);
    leave(*mine);
}

TEST(NRUIWindowButton, FullScreenHidesTheButtonsAndDropsTheCaptures) {
    QVWindowButtonGroup& group = QVWindowButtonGroup::groupWithIdentifier({});
    // Away from the pointer, which would enter a button shown under it again.
    NRUIWindow window(QRect(400, 300, 300, 100), kDocumentStyle);
    activate(window);
    group.resetMouseCaptures();
    enter(*window.zoomButton());
    ASSERT_EQ(group.numberOfCaptures(), 1);

    window.showFullScreen();
    // The hidden button must not keep its capture, or the default group would go on showing
    // rollover images in other windows.
    EXPECT_EQ(group.numberOfCaptures(), 0);
    EXPECT_TRUE(window.zoomButton()->isHidden());
    EXPECT_TRUE(window.closeButton()->isHidden());

    window.showNormal();
    EXPECT_EQ(group.numberOfCaptures(), 0);
    EXPECT_FALSE(window.zoomButton()->isHidden());
    EXPECT_EQ(window.zoomButton()->image().qImage(), window.zoomButton()->activeImage().qImage());
}

TEST(NRUIWindowButton, PressShowsThePressedImageAndReleaseOutsideDoesNothing) {
    NRUIWindow window(QRect(0, 0, 300, 100), kDocumentStyle);
    activate(window);
    NRUIWindowButton* close = window.closeButton();
    const QPoint inside = close->mapFromBounds({7, 8}).toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, inside, close->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(close, &press);
    EXPECT_TRUE(close->isHighlighted());
    // x 40 is beyond the width of 14, so the release falls outside the button and cancels the
    // click.
    const QPoint outside = close->mapFromBounds({40, 8}).toPoint();
    QMouseEvent release(QEvent::MouseButtonRelease, outside, close->mapToGlobal(outside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(close, &release);
    // Lets a queued close run, so that the window still being visible proves that none was
    // requested.
    QCoreApplication::processEvents();
    EXPECT_FALSE(close->isHighlighted());
    EXPECT_TRUE(window.isVisible());
}

} // namespace
