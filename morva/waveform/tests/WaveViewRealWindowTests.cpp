// The waveform view as a real window on a virtual X server (ctest runs these on the run's Xvfb with
// the X11 platform), driven by its real controller on a real document: a drag selects and the
// project's selections come back, a marker drag is one history step, the wheel zooms around the
// pointer, secondary clicks reach the view at their release, and a marker dropped while the first
// peaks are made leaves the view its lanes.
#include "morva/waveform/tests/RecordingWaveDelegate.h"
#include "morva/waveform/tests/WaveControllerFixture.h"
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/document/WaveDocumentRevision.h"

#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

namespace wavetest {
namespace {

constexpr vesk::Int64 kLength = 441000; // 10 s; shown whole, 441 frames per point

using uitest::waitFor;

class WaveViewRealWindow : public WaveControllerTest {
protected:
    void SetUp() override {
        WaveControllerTest::SetUp();
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        bindController(revisionWithAudio(m_initial, kLength, false, {{1, 44100, 44100, "Intro"}}), 1028);
        finishGenerations();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get(), uitest::kStateWaitMs));
        m_view->activateWindow();
    }

    // A point of the view (y up) in its window, as the window system gives it.
    QPoint at(double x, double y) const { return m_view->mapFromBounds({x, y}).toPoint(); }

    void drag(QPointF from, QPointF to) {
        QWindow* handle = m_view->windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, at(from.x(), from.y()));
        QTest::mouseMove(handle, at((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(handle, at(to.x(), to.y()));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at(to.x(), to.y()));
    }
};

TEST_F(WaveViewRealWindow, ADragSelectsAndTheProjectsSelectionsComeBack) {
    drag({100, 200}, {300, 200});
    const std::vector<vesk::Selection> expected{{vesk::Range(44100, 88200)}};
    ASSERT_TRUE(waitFor([&] { return m_project->allSelections() == expected; }));
    EXPECT_EQ(m_view->selections(), expected);
    uitest::saveSnapshot(m_view->grab().toImage(), "WaveViewRealWindow.dragged");
}

TEST_F(WaveViewRealWindow, AMarkerDragIsOneChangeMarkersStep) {
    const auto before = m_project->activeRevisionID();
    drag({102, 275}, {202, 275});
    ASSERT_TRUE(waitFor([&] { return m_project->activeRevisionID() != before; }));
    const auto after = m_project->activeRevisionID();
    EXPECT_EQ(m_document->undoLabel(after), "Change Marker(s)");
    EXPECT_EQ(m_document->documentRevisionByID(after).previousRevisionUID, before);
    ASSERT_EQ(m_document->markers(after).size(), 1u);
    EXPECT_EQ(m_document->markers(after).front().location, 44100 + 100 * 441);
    EXPECT_EQ(m_document->markers(after).front().length, 44100);
}

TEST_F(WaveViewRealWindow, AWheelZoomsAroundThePointer) {
    const QPointF pointer(700, 200);
    const vesk::Int64 anchor = m_view->pointToSampleOffset(pointer);
    const QPointF local = m_view->mapFromBounds(pointer);
    QWheelEvent notch(local, m_view->mapToGlobal(local), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_view.get(), &notch);
    ASSERT_TRUE(waitFor([&] { return m_project->visibleRange() == m_view->representedRange(); }));
    EXPECT_LT(m_view->representedRange().length(), kLength);
    EXPECT_EQ(m_view->pointToSampleOffset(pointer), anchor);
}

TEST_F(WaveViewRealWindow, WheelAndTrackpadScrollsReachTheViewWithTheirSigns) {
    // Sent to the window, as the window system's scrolls are, with Qt's signs: positive y is the
    // wheel turned away from the user, positive x a scroll to the left. A trackpad gives pixels.
    struct Case {
        const char* what;
        QPoint pixels, angle;
        int length, begin; // -1 less, 0 the same, +1 more than before
    };
    const vesk::Range middle(kLength / 4, kLength / 2);
    for (const Case& c : {Case{"wheel turned towards the user: zooms in", {}, {0, -120}, -1, +1},
                          Case{"wheel turned away: zooms out", {}, {0, 120}, +1, -1},
                          Case{"trackpad moved down: zooms in", {0, -40}, {0, -40}, -1, +1},
                          Case{"wheel tilted left: earlier frames", {}, {120, 0}, 0, -1},
                          Case{"trackpad moved right: later frames", {-40, 0}, {-40, 0}, 0, +1}}) {
        m_controller->changeDisplayRange(middle);
        ASSERT_TRUE(waitFor([&] { return m_view->representedRange() == middle; })) << c.what;
        const QPointF local = m_view->mapFromBounds({500, 200});
        QWheelEvent scroll(local, m_view->mapToGlobal(local), c.pixels, c.angle, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view->windowHandle(), &scroll);
        ASSERT_TRUE(waitFor([&] {
            return m_view->representedRange() != middle &&
                   m_project->visibleRange() == m_view->representedRange();
        })) << c.what;
        const vesk::Range shown = m_view->representedRange();
        const auto sign = [](vesk::Int64 after, vesk::Int64 before) {
            return (after > before) - (after < before);
        };
        EXPECT_EQ(sign(shown.length(), middle.length()), c.length) << c.what;
        EXPECT_EQ(sign(shown.begin(), middle.begin()), c.begin) << c.what;
    }
}

TEST_F(WaveViewRealWindow, SecondaryClicksReachTheViewAtTheirRelease) {
    // The view leaves the secondary press to its window; the release still comes to it.
    const auto recording = std::make_shared<RecordingWaveDelegate>(2, 44100.0);
    m_view->setDelegate(recording);
    QWindow* handle = m_view->windowHandle();
    QTest::mouseClick(handle, Qt::RightButton, {}, at(500, 200));
    QTest::mouseClick(handle, Qt::LeftButton, Qt::MetaModifier, at(500, 200));
    EXPECT_EQ(recording->log, (std::vector<std::string>{"menu?", "menu?"}));
}

class WaveViewFirstPeaks : public WaveControllerTest {
protected:
    void SetUp() override {
        WaveControllerTest::SetUp();
        MORVA_REQUIRE_PRIVATE_X_SERVER();
    }
};

// Pixels of a bright colour: the wave of a sounding channel, not grey text or grid lines.
int waveInkIn(const QImage& image, const QRectF& area) {
    int count = 0;
    for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x)
        for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
            const QColor colour = colorAt(image, x, y);
            count += colour.hsvSaturation() > 60 && colour.value() > 100;
        }
    return count;
}

// A marker dropped while the first peaks were still being made left the view without the
// document's format for good: one band, no time stamps, no level scale, no cursor.
TEST_F(WaveViewFirstPeaks, AMarkerDroppedMeanwhileLeavesTwoLanesWithTimeStampsAndScale) {
    bindController(revisionWithAudio(m_initial, kLength), 1028);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get(), uitest::kStateWaitMs));
    ASSERT_TRUE(m_controller->isGeneratingAny());
    m_project->moveCursorToPosition(kLength / 2);
    m_project->dropMarker();
    finishGenerations();
    ASSERT_TRUE(waitFor([&] { return !m_view->hasPendingRefresh(); }));
    const QImage image = m_view->grab().toImage();
    uitest::saveSnapshot(image, "WaveViewRealWindow.markerDuringFirstPeaks");

    ASSERT_EQ(m_view->channelCount(), 2);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(testing::Message() << "channel " << channel);
        const QRectF lane = m_view->channelRect(channel), stamps = m_view->timestampRectForChannel(channel);
        // The staircase draws a line across the whole width of each lane.
        EXPECT_GT(waveInkIn(image, lane), lane.width()) << "its wave";
        const QColor band = colorAt(image, stamps.left() + 1, stamps.center().y());
        EXPECT_GT(uitest::inkCount(image, stamps, band), 20) << "its time stamps";
    }
    const QRectF scale = m_view->scalaRect();
    EXPECT_GT(uitest::inkCount(image, scale, colorAt(image, scale.right() - 1, scale.top() + 1)), 50)
        << "the level scale";
    const int cursor = static_cast<int>(m_view->cursorRect().center().x());
    const QRectF wave = m_view->waveFormRect();
    int onLine = 0;
    for (int y = static_cast<int>(wave.top()); y < static_cast<int>(wave.bottom()); ++y)
        onLine += !sameColor(colorAt(image, cursor, y), colorAt(image, cursor - 3, y));
    EXPECT_GT(onLine, wave.height() / 2) << "the cursor";
}

} // namespace
} // namespace wavetest
