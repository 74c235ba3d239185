/*
 * Drives a small View subclass through real Qt events and offscreen painting, then checks what
 * reached its overrides and which pixels came out. Probe records the calls it gets, Window puts
 * one in a shown, active window for the event tests, and snapshot renders a view that needs no
 * window for the drawing tests. Frames are given y-up while Qt's rectangles are y-down, so
 * expected numbers are often the parent's height minus a y-up edge. Actions, paints and cache
 * building happen later than the call that causes them, so tests run the event loop or the main
 * queue before they check.
 */
#include "AnimationTestSupport.h"
#include "UiTestSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Offscreen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QTest>

#include <memory>
#include <vector>

using uip::Color;
using uip::Event;
using uip::View;

namespace {

// A control that records its events and draws a black square at its origin.
class Probe : public View {
public:
    std::vector<Event> downs, gestures;
    int entered = 0, exited = 0, scrolls = 0, draws = 0, setups = 0, frameChanges = 0;
    bool enabled = true;
    double brightness = 0; // set in setup, as a subclass's first brightness call would

    bool isControlEnabled() const override { return enabled; }

protected:
    // The constructor is protected, so tests go through View::create, which can run setup on the
    // finished object; a virtual call from View's own constructor would not reach the override
    // below.
    explicit Probe(QWidget* parent = nullptr) : View(parent) {}
    friend class View;

    void setup() override {
        ++setups;
        // The initializer writes 0 after View's constructor returns, so 2 survives only if setup
        // runs later than that.
        brightness = 2;
    }
    void drawContent(uip::Canvas& canvas) override {
        ++draws;
        // In y-up coordinates this covers 0 to 10 from the bottom left corner, which the pixel
        // checks below rely on.
        canvas.fillRect({0, 0, 10, 10}, Color::rgb(0, 0, 0));
    }
    void frameDidChange() override { ++frameChanges; }
    void mouseDown(const Event& event) override {
        downs.push_back(event);
        // This only queues the action: the click test still finds a count of 0 after the mouse
        // event has returned.
        sendAction();
    }
    void mouseEntered(const Event&) override { ++entered; }
    void mouseExited(const Event&) override { ++exited; }
    void scrollWheel(const Event&) override { ++scrolls; }
    // The three gesture overrides share one vector, so a test sees the order of the calls as well
    // as their content.
    void beginGestureWithEvent(const Event& event) override { gestures.push_back(event); }
    void magnifyWithEvent(const Event& event) override { gestures.push_back(event); }
    void endGestureWithEvent(const Event& event) override { gestures.push_back(event); }
};

class Target : public QObject, public uip::Responder {
public:
    int actions = 0;
    Target() {
        // The text is the only link to the control, so a test has to pass the same "press:" to
        // setAction.
        respondTo("press:", [this](QObject*) { ++actions; });
    }
};

// A shown, active window holding one probe at (20, 10, 60, 30) in a 100 x 50 window.
struct Window {
    QWidget window;
    // The window is declared first so that it exists when this initializer takes it as the parent;
    // as its child, the probe is deleted with it.
    Probe* probe = View::create<Probe>(&window);
    Window() {
        window.resize(100, 50);
        probe->setFrame({20, 10, 60, 30});
        window.show();
        activate();
    }
    // Activation by the window system may come late, so Qt's own record of the active window is
    // set too. The hover test calls this again after another window took over.
    void activate() {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
};

// Renders the view into a white image, so pixels it leaves alone read as white. The image has the
// scaled size and carries the scale as its pixel ratio, so painting stays in points: a 40 x 20
// view at scale 2 gives 80 x 40 pixels. The size is the widget's and includes overflow margins.
QImage snapshot(View& view, double scale) {
    QImage image(int(view.width() * scale), int(view.height() * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.displayInto(painter);
    return image;
}

} // namespace

TEST(View, CreateRunsTheSubclassSetupOnce) {
    // With no parent to delete the probe, the unique_ptr owns it.
    std::unique_ptr<Probe> probe(View::create<Probe>());
    EXPECT_EQ(probe->setups, 1);
    EXPECT_EQ(probe->brightness, 2);
}

TEST(View, FrameIsYUpAndStaysPutWhenTheParentGrows) {
    Window w;
    EXPECT_EQ(w.probe->geometry(), QRect(20, 10, 60, 30)); // 50 - (10 + 30) from the top
    EXPECT_EQ(w.probe->frameChanges, 1);
    w.window.resize(100, 80);
    // The top edge is now 80 - (10 + 30) = 40, while the y-up frame has not changed.
    EXPECT_EQ(w.probe->geometry(), QRect(20, 40, 60, 30));
    EXPECT_EQ(w.probe->frame(), QRectF(20, 10, 60, 30));

    w.probe->setOverflowMargins({4, 4, 4, 4});
    // The widget grows by 4 on each side, so x is 20 - 4, y is 40 - 4 and the size gains 8 each
    // way; the bounds leave the margins out.
    EXPECT_EQ(w.probe->geometry(), QRect(16, 36, 68, 38));
    EXPECT_EQ(w.probe->bounds(), QRectF(0, 0, 60, 30));
}

// Containers that hold views and plain widgets place both by y-up frames.
TEST(View, PlainWidgetFrameIsYUpLikeAViews) {
    Window w;
    QWidget plain(&w.window);
    uip::setWidgetFrame(plain, {20, 10, 60, 30});
    EXPECT_EQ(plain.geometry(), w.probe->geometry());
    EXPECT_EQ(uip::widgetFrame(plain), QRectF(20, 10, 60, 30));
    // The same helpers take a View, so a container need not tell the two kinds apart.
    uip::setWidgetFrame(*w.probe, {5, 0, 10, 10});
    EXPECT_EQ(uip::widgetFrame(*w.probe), QRectF(5, 0, 10, 10));
}

TEST(View, ClickAtTheBottomLeftArrivesNearTheOriginAndFiresTheActionAfterTheEvent) {
    Window w;
    Target target;
    w.probe->setTarget(&target);
    w.probe->setAction("press:");
    // Row 29 is the lowest of the 30 rows, so its y-up location is 0 or 1 depending on which edge
    // of the pixel counts; the tolerance of 1.5 allows both.
    QTest::mouseClick(w.probe, Qt::LeftButton, Qt::NoModifier, QPoint(0, 29));
    ASSERT_EQ(w.probe->downs.size(), 1u);
    EXPECT_NEAR(w.probe->downs[0].location.x(), 0, 1);
    EXPECT_NEAR(w.probe->downs[0].location.y(), 0, 1.5);
    EXPECT_EQ(w.probe->downs[0].clickCount, 1);
    EXPECT_EQ(target.actions, 0);
    QApplication::processEvents();
    EXPECT_EQ(target.actions, 1);
}

TEST(View, PinchArrivesAsBeginMagnifyAndEndInYUpCoordinates) {
    Window w;
    const auto send = [&](Qt::NativeGestureType type, double value) {
        const QPointF at(5, 25); // y down in the 30-point-high probe
        // The point is 30 - 25 = 5 in y-up terms. The 2 is the finger count, and one point serves
        // as both local and scene position.
        QNativeGestureEvent gesture(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                    w.probe->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(w.probe, &gesture);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.25);
    send(Qt::RotateNativeGesture, 30); // not a pinch: left to the widget
    send(Qt::EndNativeGesture, 0);
    // Four events were sent and the rotation must be missing; the assertion also guards the
    // indexing below.
    ASSERT_EQ(w.probe->gestures.size(), 3u);
    EXPECT_EQ(w.probe->gestures[0].type, uip::EventType::BeginGesture);
    EXPECT_EQ(w.probe->gestures[1].type, uip::EventType::Magnify);
    EXPECT_EQ(w.probe->gestures[1].magnification, 0.25);
    EXPECT_EQ(w.probe->gestures[1].location, QPointF(5, 5));
    EXPECT_EQ(w.probe->gestures[2].type, uip::EventType::EndGesture);
}

TEST(View, DisabledControlGetsNoClickScrollOrKeyEquivalentButStillHovers) {
    Window w;
    Target target;
    w.probe->setTarget(&target);
    w.probe->setAction("press:");
    w.probe->setKeyEquivalent(QKeySequence(Qt::Key_Return));
    w.probe->initTrackingArea();

    // Pressing the key while enabled proves that the shortcut works, so a count that stays at 1
    // later can only come from the disabled state.
    QTest::keyClick(&w.window, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(target.actions, 1);

    w.probe->enabled = false;
    QTest::keyClick(&w.window, Qt::Key_Return);
    QTest::mouseClick(w.probe, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QWheelEvent wheel(QPointF(5, 5), w.probe->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.probe, &wheel);
    // The event is built by hand so that the real pointer's place does not matter. The second
    // point is the window position: the probe's corner (20, 10) plus (5, 5).
    QEnterEvent enter(QPointF(5, 5), QPointF(25, 15), w.probe->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w.probe, &enter);
    // An action queued by mistake would be delivered here, before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(target.actions, 1);
    EXPECT_TRUE(w.probe->downs.empty());
    EXPECT_EQ(w.probe->scrolls, 0);
    EXPECT_EQ(w.probe->entered, 1);
}

TEST(View, HoverIsIgnoredWhileTheWindowIsInactive) {
    Window w;
    w.probe->initTrackingArea();
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    // Without this check the zero counts below could pass or fail for the wrong reason.
    ASSERT_FALSE(w.window.isActiveWindow());

    QEnterEvent enter(QPointF(5, 5), QPointF(25, 15), w.probe->mapToGlobal(QPointF(5, 5)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.probe, &enter);
    QApplication::sendEvent(w.probe, &leave);
    EXPECT_EQ(w.probe->entered, 0);
    EXPECT_EQ(w.probe->exited, 0);

    // The very same events are sent again, so the window's activity is the only thing that
    // differs.
    w.activate();
    QApplication::sendEvent(w.probe, &enter);
    QApplication::sendEvent(w.probe, &leave);
    EXPECT_EQ(w.probe->entered, 1);
    EXPECT_EQ(w.probe->exited, 1);
}

TEST(View, ContentIsRedrawnOnlyWhenMarkedAndAtEachScale) {
    testAnimator();
    std::unique_ptr<Probe> probe(View::create<Probe>());
    probe->setFrame({0, 0, 40, 20});
    // Snapshots until one draws nothing: the content goes into its cache at the first unchanged
    // frame, or once a large cache's memory is made off the main thread (drawn directly meanwhile).
    const auto settle = [&] {
        int before = -1;
        EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] {
            before = probe->draws;
            snapshot(*probe, 1);
            return probe->draws == before;
        }));
    };
    const QImage first = snapshot(*probe, 1); // drawn straight into the image
    EXPECT_EQ(probe->draws, 1);
    settle();
    // How many draws settling takes is not fixed, so later counts are relative to this one.
    const int cached = probe->draws;
    snapshot(*probe, 1);
    EXPECT_EQ(probe->draws, cached);
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(first, 2, 2)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(first, 2, 15)));
    probe->setNeedsDisplay();
    snapshot(*probe, 1);
    EXPECT_EQ(probe->draws, cached + 1);
    settle();
    const int before = probe->draws;
    const QImage sharp = snapshot(*probe, 2); // a new scale draws afresh, at device resolution
    snapshot(*probe, 2);
    // Two snapshots cost one draw, since the second has the same scale.
    EXPECT_EQ(probe->draws, before + 1);
    // At scale 2 the 10-point square ends after 20 pixels, so 19 is its last dark pixel and 20 the
    // first white one. A stretched copy of the scale 1 picture could blur that edge.
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(sharp, 19, 19)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(sharp, 20, 20)));
    uitest::saveSnapshot(sharp, "View.ContentAtScale2");
}

TEST(View, ShadowAndAlphaApplyToTheComposite) {
    testAnimator();
    std::unique_ptr<Probe> probe(View::create<Probe>());
    // The bottom margin makes the widget 28 high and gives the shadow room; dropped by 4, it would
    // otherwise be cut off at the lower edge.
    probe->setOverflowMargins({0, 0, 0, 8});
    probe->setFrame({0, 8, 40, 20});
    probe->setShadow(Color::rgb(0, 0, 0), {0, -4}, 1);
    probe->setAlphaValue(0.5);
    const QImage image = snapshot(*probe, 1);
    uitest::saveSnapshot(image, "View.ShadowAndAlpha");
    // The square spans 8..18 px up the widget, its shadow 4..14: both at half alpha over white.
    EXPECT_NEAR(uitest::pixelYUp(image, 2, 16).red(), 128, 8);
    // Square and shadow overlap here and each is halved by itself: 255 becomes 128 under the
    // shadow, then 64 under the square. Fading one flattened picture would give 128.
    EXPECT_NEAR(uitest::pixelYUp(image, 2, 10).red(), 64, 8);
    // Only the shadow is here, and its blur calls for a wider tolerance.
    EXPECT_NEAR(uitest::pixelYUp(image, 5, 6).red(), 128, 16);
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 30, 20)));
}

// The region of every paint the widget gets.
class PaintRegions : public QObject {
public:
    QRegion painted;
    // Regions add up until a test clears them. Returning false lets the event go on, so the widget
    // still paints.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST(View, AMovedLayerRepaintsWhereItWasAndWhereItWentUnlessTheViewFiltersItsWhole) {
    testAnimator();
    // Everything is in place before the window shows, so its first paint leaves nothing pending.
    QWidget window;
    window.resize(100, 50);
    Probe* probe = View::create<Probe>(&window);
    probe->setFrame({20, 10, 60, 30});
    auto line = std::make_shared<uip::Layer>();
    line->setFrame({10, 0, 2, 30});
    line->setBackgroundColor(Color::rgb(1, 0, 0));
    probe->layer().addSublayer(line);
    PaintRegions regions;
    probe->installEventFilter(&regions);
    window.show();
    const auto moveTo = [&](double x) {
        // A paint from the show or from a new filter may still be due. Waiting for it before
        // clearing leaves only the move's own paint in the region.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !regions.painted.isEmpty(); }, uitest::kStateWaitMs));
        regions.painted = QRegion();
        uip::ScopedTransaction transaction;
        // The line has to jump: an animated move would also paint the strip between the two
        // places, which must stay untouched.
        uip::Transaction::setDisableActions(true);
        // The position is the layer's middle, so y 15 is half its height and x 41 puts the 2-wide
        // line on 40 to 42.
        line->setPosition({x, 15});
    };
    const auto waitForPaint = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !regions.painted.isEmpty(); }, uitest::kStateWaitMs));
    };

    moveTo(41); // from x 10..12 to 40..42
    waitForPaint();
    EXPECT_TRUE(regions.painted.contains(QRect(10, 0, 2, 30)));
    EXPECT_TRUE(regions.painted.contains(QRect(40, 0, 2, 30)));
    // The gaps of 2 or 3 pixels beside the line's two places let a repaint be slightly larger than
    // the line itself.
    EXPECT_FALSE(regions.painted.intersects(QRect(14, 0, 24, 30)));
    EXPECT_FALSE(regions.painted.intersects(QRect(45, 0, 15, 30)));

    // The filter's own repaint comes first.
    regions.painted = QRegion();
    // This filter changes nothing, but its presence is enough: a filter's result may depend on the
    // whole picture, so the full widget is repainted.
    probe->setContentFilters({[](QImage&) {}});
    moveTo(21);
    waitForPaint();
    EXPECT_EQ(regions.painted, QRegion(probe->rect()));
}

TEST(BorrowedOffscreen, EachBorrowerGetsAClearImageOfItsOwnWhileItHoldsIt) {
    // A pixel value of 0 means that alpha is zero as well, so opaque black does not count as
    // clear.
    const auto allClear = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != 0) return false;
        return true;
    };
    {
        uip::BorrowedOffscreen first({20, 10}, 2);
        EXPECT_EQ(first.image().size(), QSize(40, 20));
        EXPECT_EQ(first.image().devicePixelRatio(), 2);
        // The red would show up later if used memory were handed out without clearing.
        first.image().fill(Qt::red);
        uip::BorrowedOffscreen nested({20, 10}, 2);
        EXPECT_TRUE(allClear(nested.image()));
        // Asking for constBits matters: bits would detach an image that shares its data and so
        // could hide a shared buffer.
        EXPECT_NE(nested.image().constBits(), first.image().constBits());
    }
    uip::BorrowedOffscreen next({7, 3}, 1); // the first one's memory again, cleared
    EXPECT_EQ(next.image().size(), QSize(7, 3));
    EXPECT_TRUE(allClear(next.image()));
}
