// The overview strip, the waveform and the side panel in a real window on a virtual X server
// (ctest runs these on the run's Xvfb with the X11 platform), on a real document of a swelling tone:
// dragging the box through the X server moves the waveform's visible range at every step.
#include "morva/waveform/ZBWaveEditorSidebarView.h"
#include "morva/waveform/tests/MiniMapFixture.h"
#include "morva/waveform/tests/SyntheticWave.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace wavetest {
namespace {

using vesk::Int64;
using vesk::Range;

constexpr Int64 kTwoMinutes = 44100 * 120;

using uitest::waitFor;

class MiniMapRealWindow : public MiniMapControllerTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        MiniMapControllerTest::SetUp();
    }

    // Two minutes of the made-up swelling tone, in stereo.
    RevisionID revisionWithTone() {
        auto session = m_document->beginEditingSession(m_initial, "Tone", true, "test");
        EXPECT_TRUE(session);
        const RevisionID revision = session.value();
        vesk::SampleChunk tone(2);
        for (int c = 0; c < 2; ++c) {
            tone[c].reserve(kTwoMinutes);
            for (Int64 frame = 0; frame < kTwoMinutes; ++frame)
                tone[c].push_back(sampleAt(frame, c, 44100));
        }
        EXPECT_TRUE(m_document->writeSamples(revision, 0, tone));
        EXPECT_TRUE(m_document->finishEditingSession(revision, ""));
        morva::test::pumpMainQueue();
        return revision;
    }

    // A press on the strip and a move or release there, through the window's handle as the X
    // server delivers them; x in the strip's points.
    QPoint onStrip(double x) const {
        return m_miniMapView->mapTo(window.get(), m_miniMapView->mapFromBounds(QPointF(x, 20)).toPoint());
    }

    // What the X server shows once the window has painted what changed.
    QImage shown() const {
        QCoreApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage();
    }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

TEST_F(MiniMapRealWindow, DraggingTheBoxMovesTheWaveformAtEveryStep) {
    // Strip above the waveform, the side panel at the right, in y-up frames of the window.
    window->resize(900, 348);
    bindBoth(revisionWithTone(), true, window.get(), QRectF(0, 300, 700, 48), QRectF(0, 0, 700, 300));
    auto* panel = uip::View::create<ZBWaveEditorSidebarView>(QRectF(700, 0, 200, 348), window.get());
    m_miniMap->setSidebarView(panel);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), uitest::kStateWaitMs));
    ASSERT_TRUE(waitFor([&] { return m_miniMapView->documentLength() == kTwoMinutes; }));
    ASSERT_TRUE(waitFor([&] { return !m_controller->isGeneratingAny() && !m_view->hasPendingRefresh(); }));

    // Twelve seconds in view: the box covers 70 points from 140 on, its middle at 175.
    m_controller->changeDisplayRange(Range(44100 * 24, 44100 * 12));
    ASSERT_TRUE(waitFor([&] { return m_miniMapView->displayRange() == Range(44100 * 24, 44100 * 12); }));
    tickBoth();
    uitest::saveSnapshot(shown(), "MiniMap.realWindow.before");

    QWindow* handle = window->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, onStrip(175));
    const double framesPerPoint = static_cast<double>(kTwoMinutes) / 700;
    for (const double x : {200.0, 260.0, 330.0, 420.0}) {
        QTest::mouseMove(handle, onStrip(x));
        const auto begin = static_cast<Int64>(std::trunc(x * framesPerPoint)) - 44100 * 6;
        ASSERT_TRUE(waitFor([&] { return m_view->representedRange().begin() == begin; })) << x;
        EXPECT_EQ(m_view->representedRange().length(), 44100 * 12);
        tickBoth();
        EXPECT_EQ(m_miniMapView->displayRange().begin(), begin);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, onStrip(420));
    ASSERT_TRUE(waitFor([&] { return !m_view->hasPendingRefresh(); }));
    tickBoth();
    uitest::saveSnapshot(shown(), "MiniMap.realWindow.after");
}

// At one frame per point the view of a long document is far narrower than a point of the strip:
// the box keeps a width that shows, centred on the view, and moves with it.
TEST_F(MiniMapRealWindow, AtOneFramePerPointTheBoxShowsAndMovesWithTheView) {
    window->resize(700, 348);
    bindBoth(revisionWithTone(), true, window.get(), QRectF(0, 300, 700, 48), QRectF(0, 0, 700, 300));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), uitest::kStateWaitMs));
    ASSERT_TRUE(waitFor([&] { return m_miniMapView->documentLength() == kTwoMinutes; }));
    ASSERT_TRUE(waitFor([&] { return !m_controller->isGeneratingAny() && !m_view->hasPendingRefresh(); }));

    const double framesPerPoint = static_cast<double>(kTwoMinutes) / 700;
    for (const Int64 cursor : {Int64(44100 * 30), Int64(44100 * 90)}) {
        m_project->moveCursorToPosition(cursor);
        m_controller->setDisplayRangeTo1to1();
        ASSERT_TRUE(waitFor([&] {
            const Range visible = m_miniMapView->displayRange();
            return visible.length() < framesPerPoint && visible.begin() <= cursor &&
                   cursor < visible.begin() + visible.length();
        })) << cursor;
        tickBoth();
        const Range visible = m_miniMapView->displayRange();
        const QRectF box = m_miniMapView->boxLayerFrame();
        EXPECT_EQ(box.width(), ZBMiniMapView::kLeastBoxWidth);
        EXPECT_NEAR(box.center().x(),
                    static_cast<double>(visible.begin() + visible.length() / 2) / framesPerPoint, 1.0);
        uitest::saveSnapshot(shown(), QStringLiteral("MiniMap.realWindow.oneFramePerPoint.%1").arg(cursor));
    }
}

} // namespace
} // namespace wavetest
