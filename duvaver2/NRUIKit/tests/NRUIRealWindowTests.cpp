// A real window on a virtual X server (ctest runs these on the private display with the X11 platform):
// shown, mapped, moved through the title bar strip and resized through an edge margin. Without a
// window manager no one takes the system move or resize, and the window follows the pointer itself.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/QVTitlebarContainer.h"
#include "platform/ui/Autoresizing.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetFrame.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace {

using uitest::waitFor;

class NRUIRealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        window = std::make_unique<NRUIWindow>(QRect(100, 100, 400, 278),
                                              NRUIWindow::Titled | NRUIWindow::Closable |
                                                  NRUIWindow::Miniaturizable | NRUIWindow::Resizable);
        window->setTitle("A real window");
        window->setMinSize({200, 120});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), uitest::kStateWaitMs));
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

class PlainView : public uip::View {
protected:
    using uip::View::View;
    friend class uip::View;
};

// A child at {40, 40, 40, 40} in a 120 x 120 superview: its margins and lengths are all 40, so on
// each axis the flexible parts share a change evenly.
struct MaskedChild {
    QWidget* widget;
    unsigned mask;
};

double grownPart(bool flexible, int flexibleParts, double change) {
    return 40 + (flexible ? change / flexibleParts : 0);
}

QRectF expectedFrame(unsigned mask, double change) {
    const auto axis = [&](unsigned leading, unsigned length, unsigned trailing) {
        const int parts = int(bool(mask & leading)) + int(bool(mask & length)) + int(bool(mask & trailing));
        return std::pair(grownPart(mask & leading, parts, change), grownPart(mask & length, parts, change));
    };
    const auto [x, width] = axis(uip::ViewMinXMargin, uip::ViewWidthSizable, uip::ViewMaxXMargin);
    const auto [y, height] = axis(uip::ViewMinYMargin, uip::ViewHeightSizable, uip::ViewMaxYMargin);
    return {x, y, width, height};
}

// Two 120 x 120 superviews in the content view, growing with the window: a toolkit view and a plain
// widget, each holding a view and a plain widget for every combination of the six flags.
std::vector<MaskedChild> fillWithEveryMask(QWidget& content) {
    std::vector<MaskedChild> children;
    QWidget* superviews[] = {uip::View::create<PlainView>(&content), new QWidget(&content)};
    for (int i = 0; i < 2; ++i) {
        uip::setWidgetFrame(*superviews[i], {i * 130.0, 0, 120, 120});
        uip::setWidgetAutoresizingMask(*superviews[i], uip::ViewWidthSizable | uip::ViewHeightSizable);
        superviews[i]->show();
        for (unsigned mask = 0; mask < 64; ++mask) {
            for (QWidget* child : {static_cast<QWidget*>(uip::View::create<PlainView>(superviews[i])),
                                   new QWidget(superviews[i])}) {
                uip::setWidgetFrame(*child, {40, 40, 40, 40});
                uip::setWidgetAutoresizingMask(*child, mask);
                child->show();
                children.push_back({child, mask});
            }
        }
    }
    return children;
}

void expectEveryFrameAfter(const std::vector<MaskedChild>& children, const QSize& change) {
    for (const MaskedChild& child : children) {
        const QRectF x = expectedFrame(child.mask, change.width());
        const QRectF y = expectedFrame(child.mask, change.height());
        EXPECT_EQ(uip::widgetFrame(*child.widget), QRectF(x.x(), y.y(), x.width(), y.height())) << child.mask;
    }
}

void expectEveryFrame(const std::vector<MaskedChild>& children, double change) {
    for (const MaskedChild& child : children) {
        const QRectF expected = expectedFrame(child.mask, change);
        EXPECT_EQ(uip::widgetFrame(*child.widget), expected)
            << "mask " << child.mask << (dynamic_cast<uip::View*>(child.widget) ? " view" : " plain widget");
        // On screen too: y up from the superview's bottom edge.
        const int superviewHeight = child.widget->parentWidget()->height();
        EXPECT_EQ(child.widget->geometry().bottom() + 1, superviewHeight - int(expected.y())) << child.mask;
    }
}

TEST_F(NRUIRealWindow, ChildrenFollowEveryMaskAsTheWindowGrowsAndShrinks) {
    const std::vector<MaskedChild> children = fillWithEveryMask(*window->contentView());
    const QSize original = window->size();
    for (const int change : {60, 0, -30, 0}) {
        SCOPED_TRACE(change);
        const QSize wanted = original + QSize(change, change);
        window->resize(wanted);
        ASSERT_TRUE(waitFor([&] { return window->size() == wanted; })) << window->width();
        expectEveryFrame(children, change);
        // The title bar view follows its container.
        EXPECT_EQ(uip::widgetFrame(*window->titleBarView()), QRectF(0, 0, wanted.width(), 22));
    }
}

// Without a window manager no one answers the maximise request: the window zooms itself, and its
// children follow as they do any resize.
TEST_F(NRUIRealWindow, ZoomWithoutAWindowManagerFillsTheScreenAndChildrenFollow) {
    const std::vector<MaskedChild> children = fillWithEveryMask(*window->contentView());
    const QRect normal = window->geometry();
    const QRect screen = window->screen()->availableGeometry();
    window->zoomButton()->performClick();
    ASSERT_TRUE(waitFor([&] { return window->geometry() == screen; })) << window->width();
    EXPECT_FALSE(window->resizeMargins().isActive());
    expectEveryFrameAfter(children, screen.size() - normal.size());

    window->zoomButton()->performClick();
    ASSERT_TRUE(waitFor([&] { return window->geometry() == normal; }));
    expectEveryFrame(children, 0);
}

TEST_F(NRUIRealWindow, CornersShowTheDesktopBeneath) {
    // A dark desktop behind the window.
    QWidget desktop(nullptr, Qt::FramelessWindowHint);
    desktop.setStyleSheet("background: #102040");
    desktop.setGeometry(window->geometry().adjusted(-20, -20, 20, 20));
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop, uitest::kStateWaitMs));
    window->raise();
    const QColor desktopColor(0x10, 0x20, 0x40);
    const QRect area = window->geometry().adjusted(-10, -10, 10, 10);
    QImage shown;
    // Until the window has painted itself over the desktop.
    EXPECT_TRUE(waitFor([&] {
        shown = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        return shown.pixelColor(area.width() / 2, area.height() / 2) != desktopColor;
    }));
    uitest::saveSnapshot(shown, "window-corners-dark-desktop");
    const int right = area.width() - 11, bottom = area.height() - 11;
    for (const QPoint corner : {QPoint(10, 10), QPoint(right, 10), QPoint(10, bottom), QPoint(right, bottom)})
        EXPECT_EQ(shown.pixelColor(corner), desktopColor) << corner.x() << "," << corner.y();
    // A few pixels in, the window itself.
    EXPECT_NE(shown.pixelColor(14, 14), desktopColor);
    EXPECT_NE(shown.pixelColor(14, bottom - 4), desktopColor);
}

// Qt quits on the last window closed only while its event loop runs.
TEST_F(NRUIRealWindow, CloseButtonClosesTheLastWindowAndQuits) {
    bool lastWindowClosed = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, window.get(),
                     [&] { lastWindowClosed = true; });
    QWidget* close = window->closeButton();
    QTimer::singleShot(0, close,
                       [close] { QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center()); });
    QTimer::singleShot(2000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(lastWindowClosed);
}

} // namespace
