// A real window on a virtual X server (ctest runs these under xvfb-run with the X11 platform):
// shown, mapped, moved through the title bar strip and resized through an edge margin. Without a
// window manager no one takes the system move or resize, and the window follows the pointer itself.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/QVTitlebarContainer.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {

// Lets the X server answer: true once `done` holds, false after two seconds.
bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(2000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class NRUIRealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run through ctest)";
        window = std::make_unique<NRUIWindow>(QRect(100, 100, 400, 278),
                                              NRUIWindow::Titled | NRUIWindow::Closable |
                                                  NRUIWindow::Miniaturizable | NRUIWindow::Resizable);
        window->setTitle("A real window");
        window->setMinSize({200, 120});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Presses at `from` and drags to `to`, both given on the screen, through the window's handle as
    // the X server would deliver them.
    void drag(const QPoint& from, const QPoint& to) {
        QWindow* handle = window->windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(from));
        const QPoint middle = (from + to) / 2;
        QTest::mouseMove(handle, handle->mapFromGlobal(middle));
        QTest::mouseMove(handle, handle->mapFromGlobal(to));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(to));
    }

    std::unique_ptr<NRUIWindow> window;
};

TEST_F(NRUIRealWindow, IsShownMappedAndFrameless) {
    EXPECT_TRUE(window->windowHandle()->isExposed());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowHandle()->title(), "A real window");
    EXPECT_EQ(window->size(), QSize(400, 300));
    // What the X server shows of it.
    QCoreApplication::processEvents();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    uitest::saveSnapshot(shown, "window-real-x11");
    EXPECT_EQ(shown.size(), QSize(400, 300));
}

TEST_F(NRUIRealWindow, TitleBarStripMovesTheWindow) {
    const QPoint start = window->pos();
    drag(window->mapToGlobal(QPoint(200, 10)), window->mapToGlobal(QPoint(260, 50)));

    const auto request = window->titleBarContainer()->windowMover().lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, uip::WindowMover::Kind::Move);
    EXPECT_TRUE(window->titleBarContainer()->mouseDownWasInsideOriginalTitleBarRect());
    // Where a window manager takes the move it answers the pointer itself; here none runs.
    if (!request->takenBySystem) {
        EXPECT_EQ(window->pos(), start + QPoint(60, 40));
        // The X server places the window there too.
        EXPECT_TRUE(waitFor([&] { return window->windowHandle()->position() == start + QPoint(60, 40); }));
    }
}

TEST_F(NRUIRealWindow, EdgeMarginResizesTheWindow) {
    QWidget* grip = window->resizeMargins().grip(Qt::RightEdge | Qt::BottomEdge);
    ASSERT_TRUE(grip && grip->isVisible());
    const QPoint corner = grip->mapToGlobal(grip->rect().center());
    drag(corner, corner + QPoint(50, 40));

    // Without a window manager the window follows the pointer itself.
    ASSERT_TRUE(waitFor([&] { return window->size() == QSize(450, 340); }))
        << window->width() << "x" << window->height();
    EXPECT_EQ(window->titleBarContainer()->frame(), QRectF(0, 318, 450, 22));
    EXPECT_EQ(window->contentView()->geometry(), QRect(0, 22, 450, 318));
    EXPECT_EQ(window->zoomButton()->frame().y(), 321);
    // The grips follow the new edges.
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(449, 339));

    // Never below the minimum size.
    const QPoint left = window->resizeMargins().grip(Qt::LeftEdge)->mapToGlobal(QPoint(1, 100));
    drag(left, left + QPoint(400, 0));
    EXPECT_TRUE(waitFor([&] { return window->width() == 200; })) << window->width();
}

} // namespace
