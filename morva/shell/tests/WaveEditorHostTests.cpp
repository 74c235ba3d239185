/*
 * Tests the waveform area inside real editor windows: its refresh timer, locking, colour schemes,
 * menu commands and preview markers. WaveEditorHost opens windows and ticks them by hand until the
 * waveform is drawn. WaveEditorRest builds on it and moves the animator's test clock itself, so it
 * can count timer beats exactly and show when the timers rest and what wakes them. The refresh
 * rate lives in the process-wide user defaults, so the fixtures set it before opening windows and
 * remove it afterwards.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBMarkerController.h"
#include "morva/shell/ZBToolbarController.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "morva/waveform/ZBMiniMapController.h"
#include "morva/waveform/ZBMiniMapView.h"
#include "morva/waveform/ZBWaveEditorSidebarView.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Filter.h"
#include "platform/ui/Responder.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/support/SelectionManager.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace shelltest;
using namespace std::chrono_literals;

namespace {

// Editor windows on stereo tones, with the waveform drawn.
class WaveEditorHost : public ::testing::Test {
protected:
    void TearDown() override {
        // The standard defaults outlive the test, so a rate left here would change the timers of
        // later tests.
        foundation::UserDefaults::standard().removeObjectForKey(MorvaDefaultsKeys::kWaveViewRefreshInterval);
        for (auto& controller : controllers) {
            controller->window()->close();
            QCoreApplication::processEvents();
        }
        controllers.clear();
    }
    // Opens a window and returns once its waveform has no refresh pending and the overview knows
    // the document's length. The reference stays valid when more windows are opened: the vector
    // may move its shared pointers, but not the controllers they own. They live until TearDown
    // clears the vector.
    ZBWaveEditorWindowController& open(int64_t frames = 3 * 44100) {
        controllers.push_back(ZBWaveEditorWindowController::create(documentWithTone(frames), {}));
        controllers.back()->showWindow();
        ZBWaveEditorViewController& host = *controllers.back()->waveEditorViewController();
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(processEventsUntil([&] {
            // Ticks by hand on each poll, so the drawing does not depend on the timer's rate,
            // which can be as slow as one beat a second.
            host.tick();
            return !host.waveViewController()->waveView()->hasPendingRefresh() &&
                   host.miniMapController()->miniMapView()->documentLength() == frames;
        }));
        return *controllers.back();
    }
    static ZBWaveEditorViewController& host(ZBWaveEditorWindowController& window) {
        return *window.waveEditorViewController();
    }
    // The share of the waveform area's pixels whose colour channels differ noticeably.
    static double colouredShare(ZBWaveEditorWindowController& window) {
        const QImage image = renderedWidget(*host(window).view(), 1).convertToFormat(QImage::Format_RGB32);
        int64_t coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The spread between the strongest and weakest channel measures colour: a grey
                // like (247, 247, 247) has 0, while (200, 190, 185) has 15 and counts. The margin
                // of 12 leaves out greys with a slight tint.
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 12)
                    ++coloured;
            }
        return double(coloured) / double(image.width() * image.height());
    }

    std::vector<std::shared_ptr<ZBWaveEditorWindowController>> controllers;
};

} // namespace

TEST(WaveEditorRefreshRate, EachRateGivesItsIntervalAndRatesBelowOneCountAsOne) {
    const struct {
        float rate;
        std::chrono::milliseconds interval;
    } cases[] = {{60, 17ms},
                 {45, 22ms},
                 {30, 33ms},
                 {25, 40ms},
                 {15, 67ms},
                 {10, 100ms},
                 {1, 1000ms},
                 {0.5f, 1000ms},
                 {0, 1000ms},
                 {-30, 1000ms},
                 {std::numeric_limits<float>::quiet_NaN(), 1000ms}};
    for (const auto& c : cases)
        EXPECT_EQ(ZBWaveEditorViewController::updateIntervalForRate(c.rate), c.interval) << c.rate;
}

TEST_F(WaveEditorHost, ARefreshRateChangeRemakesTheTimerOfEveryOpenWindow) {
    auto& defaults = foundation::UserDefaults::standard();
    // Set before the windows open, so their first timers are already made at this rate.
    defaults.setFloatForKey(60, MorvaDefaultsKeys::kWaveViewRefreshInterval);
    ZBWaveEditorWindowController& first = open();
    ZBWaveEditorWindowController& second = open();
    EXPECT_EQ(host(first).updateTimer()->interval(), 17ms);

    const struct {
        float rate;
        std::chrono::milliseconds interval;
    } changes[] = {{15, 67ms}, {0, 1000ms}, {45, 22ms}};
    for (const auto& change : changes) {
        defaults.setFloatForKey(change.rate, MorvaDefaultsKeys::kWaveViewRefreshInterval);
        // The change reaches the windows through their observation of the defaults, so the loop
        // waits until both have the new interval. The 0 case checks the lower limit on this path
        // too.
        ASSERT_TRUE(processEventsUntil([&] {
            return host(first).updateTimer()->interval() == change.interval &&
                   host(second).updateTimer()->interval() == change.interval;
        })) << change.rate;
    }

    // Closing stops the timer and the observation.
    host(second).destroyEverything();
    EXPECT_EQ(host(second).updateTimer(), nullptr);
    defaults.setFloatForKey(10, MorvaDefaultsKeys::kWaveViewRefreshInterval);
    // The first window's new interval proves that the change was delivered; only then does the
    // second window's missing timer show that it no longer listens.
    ASSERT_TRUE(processEventsUntil([&] { return host(first).updateTimer()->interval() == 100ms; }));
    EXPECT_EQ(host(second).updateTimer(), nullptr);
}

TEST_F(WaveEditorHost, LockingGreysTheWaveformAreaAndUnlockingBringsTheColoursBack) {
    ZBWaveEditorWindowController& window = open();
    const double colouredBefore = colouredShare(window);
    // Without enough colour to begin with, the check for a grey picture below would pass on a
    // blank area.
    ASSERT_GT(colouredBefore, 0.05);

    window.lockUserInterface();
    // The greying is a graphics effect on the host's view, so it covers the child widgets too, and
    // unlocking has to take it off again.
    EXPECT_NE(dynamic_cast<uip::DesaturationEffect*>(host(window).view()->graphicsEffect()), nullptr);
    EXPECT_TRUE(host(window).waveViewController()->waveView()->isLocked());
    EXPECT_LT(colouredShare(window), 0.001);
    uitest::saveSnapshot(renderedWidget(*window.window(), 1), "WaveEditorHost.locked");

    window.unlockUserInterface();
    EXPECT_EQ(host(window).view()->graphicsEffect(), nullptr);
    EXPECT_FALSE(host(window).waveViewController()->waveView()->isLocked());
    // The share must return to within a tenth of a percentage point, so a partly greyed area would
    // fail.
    EXPECT_NEAR(colouredShare(window), colouredBefore, 0.001);
}

TEST_F(WaveEditorHost, TheWholeWindowInBothSchemes) {
    ZBWaveEditorWindowController& window = open();
    // The side panel the overview controller passes the scheme on to is the one the window shows.
    ZBWaveEditorSidebarView* side = host(window).miniMapController()->sidebarView();
    ASSERT_NE(side, nullptr);
    // Sharing a parent with the overview's view shows that this panel sits in the window's layout
    // and is not a spare one.
    EXPECT_EQ(side->parentWidget(), host(window).miniMapController()->miniMapView()->parentWidget());
    for (const auto& [scheme, background] :
         {std::pair{"DEFAULT", QColor(0xf7, 0xf7, 0xf7)}, std::pair{"HIOCTANE", QColor(0x37, 0x37, 0x37)}}) {
        window.switchColorScheme(scheme);
        // The tick and the event delivery let the new scheme reach the panel before its picture is
        // taken.
        host(window).tick();
        QCoreApplication::processEvents();
        const QImage panel = uitest::display(*side);
        const QColor middle = panel.pixelColor(panel.width() / 2, panel.height() / 2);
        // Sums the differences of the three channels: (245, 245, 245) against (247, 247, 247)
        // gives 6 and just passes, which allows for rounding but not for the other scheme's
        // background.
        EXPECT_LE(std::abs(middle.red() - background.red()) + std::abs(middle.green() - background.green()) +
                      std::abs(middle.blue() - background.blue()),
                  6)
            << scheme << ": " << middle.name().toStdString();
        uitest::saveSnapshot(renderedWidget(*window.window(), 1),
                             QStringLiteral("WaveEditorHost.window.%1").arg(scheme));
    }
}

TEST_F(WaveEditorHost, TheWaveformsMenuCommandsReachItThroughTheWindowsChain) {
    ZBWaveEditorWindowController& window = open();
    // A command without a target goes by way of the key window, so the window must be active
    // before an item is triggered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window(), uitest::kStateWaitMs));
    ASSERT_TRUE(window.project()->allSelections().empty());
    // Finds an item by the exact titles of its menu and itself, looking one level deep. Gives null
    // when there is none, so callers check before they trigger it.
    const auto menuItem = [&](const QString& menuTitle, const QString& title) -> QAction* {
        for (QAction* menu : window.containerView()->menuBar()->actions())
            if (menu->text() == menuTitle && menu->menu())
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == title) return item;
        return nullptr;
    };

    // The Edit menu's item, with the desktop's usual key, sends it without a target: to the key
    // window's first responder, through the chain.
    QAction* selectAll = menuItem("Edit", "Select All");
    ASSERT_NE(selectAll, nullptr);
    EXPECT_EQ(selectAll->shortcut(), QKeySequence(QKeySequence::SelectAll));
    selectAll->trigger();
    // Read straight after trigger(), with no events delivered between: the command has to act
    // within the call.
    const auto selections = window.project()->allSelections();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections.front().range.m_begin, 0);
    EXPECT_EQ(selections.front().range.m_length, 3 * 44100);

    QAction* zoomIn = menuItem("View", "Zoom In");
    ASSERT_NE(zoomIn, nullptr);
    zoomIn->trigger();
    // Fewer frames in view than the document's 132300 means the zoom took effect.
    EXPECT_LT(window.project()->visibleRange().m_length, 3 * 44100);
}

TEST_F(WaveEditorHost, DetectedRangesShowAsNumberedPreviewMarkersUntilCleared) {
    ZBWaveEditorWindowController& window = open();
    const auto shownNames = [&] {
        std::vector<std::string> names;
        for (const auto& marker : host(window).waveViewController()->waveView()->markers())
            names.push_back(marker.caption);
        return names;
    };
    // As the silence detector reports them through the window.
    window.markerControllerDidDetectSilentRanges(*window.markerController(),
                                                 {vesk::Range(1000, 500), vesk::Range(44100, 2000)});
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Detected Marker #1", "Detected Marker #2"}));
    // A second report replaces the first instead of adding to it, and the numbering starts again
    // at 1.
    window.markerControllerDidDetectSilentRanges(*window.markerController(), {vesk::Range(300, 10)});
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Detected Marker #1"}));
    // Nothing of the preview entered the document.
    EXPECT_TRUE(window.waveDocument()->markers(window.project()->activeRevisionID()).empty());

    // An empty report has to clear the preview; the lines after it clear markers that were added
    // directly on the host.
    window.markerControllerDidDetectSilentRanges(*window.markerController(), {});
    EXPECT_TRUE(shownNames().empty());
    host(window).addFakeMarkersForRanges({vesk::Range(5, 5)});
    host(window).clearFakeMarkers();
    EXPECT_TRUE(shownNames().empty());
}

namespace {

// The window's refresh timers on the animator's test clock, where they beat only as it advances.
class WaveEditorRest : public WaveEditorHost {
protected:
    // Ticks every 17 ms, as at 60 a second.
    void SetUp() override {
        foundation::UserDefaults::standard().setFloatForKey(60, MorvaDefaultsKeys::kWaveViewRefreshInterval);
    }
    void TearDown() override {
        // One scripted answer for each open window, made before the base class closes them, so a
        // question about unsaved changes from recording or cropping does not hold up the close.
        // The count has to be taken here, since the base class empties the list.
        ScriptedSheets dontSave(std::deque<int>(controllers.size(), AlertThirdButtonReturn));
        WaveEditorHost::TearDown();
        // The test clock is switched off last, after the windows that use it are gone.
        uip::Animator::shared().useTestClock(false);
    }
    static const uip::RefreshTimer& hostTimer(ZBWaveEditorWindowController& window) {
        return *host(window).updateTimer();
    }
    static const uip::RefreshTimer& labelTimer(ZBWaveEditorWindowController& window) {
        return *window.toolbarController()->labelUpdateTimer();
    }
    // Delivers what the main queue holds and lets the clock run on until both timers rest.
    static void settle(ZBWaveEditorWindowController& window) {
        // Each poll delivers events and then moves the clock by one 17 ms step. Both are needed:
        // events can wake a timer, and a timer can find out that it has nothing left to do only by
        // beating.
        ASSERT_TRUE(processEventsUntil([&] {
            uip::Animator::shared().advance(17);
            return !hostTimer(window).isActive() && !labelTimer(window).isActive();
        }));
    }
    static ZBWaveView& waveView(ZBWaveEditorWindowController& window) {
        return *host(window).waveViewController()->waveView();
    }
    // Sends a mouse event at x, halfway up the view, both in the view's bounds coordinates. As Qt
    // has it, a move names no button of its own, and `held` is the state after the event: left for
    // a press, none for a release. sendEvent delivers at once, so the caller can check the view on
    // the next line.
    static void mouse(ZBWaveView& view, QEvent::Type type, double x, Qt::MouseButtons held) {
        const QPointF local = view.mapFromBounds({x, view.bounds().height() / 2});
        QMouseEvent event(type, local, view.mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
        QApplication::sendEvent(&view, &event);
    }

    // As a member of the derived class it is destroyed before the base's window list, which is
    // harmless because TearDown has emptied that list by then.
    morva::test::VirtualCard card;
};

} // namespace

TEST_F(WaveEditorRest, AtRestNothingBeatsAndAChangeShowsAtTheNextPointOfTheGrid) {
    ZBWaveEditorWindowController& window = open();
    auto& animator = testAnimator();
    settle(window);
    const uint64_t hostBeats = hostTimer(window).beats(), labelBeats = labelTimer(window).beats();
    // Ten seconds would bring about 588 beats from a running 17 ms timer; a resting one must add
    // none.
    animator.advance(10000);
    EXPECT_EQ(hostTimer(window).beats(), hostBeats);
    EXPECT_EQ(labelTimer(window).beats(), labelBeats);

    // The project's notice of the move wakes the timer; the tick a never-stopped timer would have
    // made at the grid's next point shows the cursor there.
    window.project()->moveCursorToPosition(44100);
    // The clock stands still during this wait, so the timer wakes without beating and the count
    // taken above still holds.
    ASSERT_TRUE(processEventsUntil([&] { return hostTimer(window).isActive(); }));
    const double now = animator.nowMilliseconds();
    // The first multiple of 17 strictly after now: 100 gives 102, and 102 itself gives 119.
    const double nextPoint = (std::floor(now / 17) + 1) * 17;
    // Stops one millisecond short of the grid point, where the old cursor must still show; the
    // single millisecond after it brings the beat.
    animator.advance(nextPoint - now - 1);
    EXPECT_NE(waveView(window).cursorPosition(), 44100);
    animator.advance(1);
    EXPECT_EQ(waveView(window).cursorPosition(), 44100);
    // Exactly one beat since the rest: waking added none of its own, and no missed ones were made
    // up.
    EXPECT_EQ(hostTimer(window).beats(), hostBeats + 1);
    settle(window);
}

TEST_F(WaveEditorRest, WhatCanChangeTheWindowKeepsItsTimersBeatingAndItsStartWakesThem) {
    // Serves the animation case as the key to start and cancel by, so it is declared before the
    // table whose lambdas capture it.
    QObject animated;
    const struct {
        const char* name;
        int64_t frames;
        // The label's timer wakes too (it beats on only while the label changes).
        bool label;
        // `begin` starts an activity and waits until it is under way; `end` stops it, after which
        // the timers must come to rest.
        std::function<void(ZBWaveEditorWindowController&)> begin, end;
    } cases[] = {
        {"playback", 3 * 44100, false,
         [](auto& window) {
             window.project()->play();
             ASSERT_TRUE(processEventsUntil(
                 [&] { return window.project()->transportState() == vesk::TransportState::Playing; }));
         },
         [](auto& window) { window.project()->stop(); }},
        {"recording", 3 * 44100, true,
         [](auto& window) {
             window.project()->record();
             ASSERT_TRUE(processEventsUntil([&] { return window.project()->isRecording(); }));
         },
         [](auto& window) { window.project()->stop(); }},
        // The window is locked from a long command's begin to its end.
        {"long command", 3 * 44100, false, [](auto& window) { window.lockUserInterface(); },
         [](auto& window) { window.unlockUserInterface(); }},
        // The generation hands its peaks over on the main queue, so it runs until events are delivered.
        {"peak generation", 6 * 44100, false,
         [](auto& window) {
             // Keeps 242550 of the 264600 frames, so the crop makes a revision with a new length
             // whose peaks have to be generated.
             window.project()->selectRange(vesk::Range(0, 5 * 44100 + 22050));
             window.project()->crop();
             // The reload starts the generation, and the check follows with no events delivered
             // between, so it cannot have ended yet.
             host(window).waveViewController()->reloadWaveViewWithCurrentRevision();
             ASSERT_TRUE(host(window).waveViewController()->isGeneratingAny());
         },
         [](auto&) {}},
        // The first move proposes a selection, which the label shows.
        {"drag", 3 * 44100, true,
         [](auto& window) {
             // The button stays down until `end`, so the drag is still being tracked while the
             // beats are counted.
             mouse(waveView(window), QEvent::MouseButtonPress, 100, Qt::LeftButton);
             mouse(waveView(window), QEvent::MouseMove, 200, Qt::LeftButton);
             ASSERT_TRUE(waveView(window).isTrackingMouse());
         },
         [](auto& window) { mouse(waveView(window), QEvent::MouseButtonRelease, 200, Qt::NoButton); }},
        {"animation", 3 * 44100, false,
         [&](auto&) { uip::Animator::shared().animate(&animated, "alpha", 0, 1, 1.0, [](double) {}); },
         [&](auto&) { uip::Animator::shared().cancel(&animated, "alpha"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZBWaveEditorWindowController& window = open(c.frames);
        auto& animator = testAnimator();
        settle(window);

        c.begin(window);
        // The label's timer is checked just in the cases that promise to wake it; for the others
        // its state is left open.
        ASSERT_TRUE(processEventsUntil(
            [&] { return hostTimer(window).isActive() && (!c.label || labelTimer(window).isActive()); }));
        // Without anything delivered meanwhile, it beats at every point of the grid.
        const uint64_t beats = hostTimer(window).beats();
        // 170 ms is ten steps of 17, so it crosses exactly ten grid points wherever the clock
        // stands when it starts.
        animator.advance(170);
        EXPECT_EQ(hostTimer(window).beats(), beats + 10);
        EXPECT_TRUE(hostTimer(window).isActive());

        c.end(window);
        // Returns only when both timers rest, which shows that the activity's end lets them stop.
        settle(window);
        // Gives the next case a clean start: windows closed, test clock off, the rate set again.
        // After the last case the framework's own TearDown finds an empty window list, which it
        // handles.
        TearDown();
        SetUp();
    }
}
