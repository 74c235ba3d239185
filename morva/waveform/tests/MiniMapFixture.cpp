/*
 * Drives the strip and both controllers one step at a time. Input helpers send Qt events into the
 * view, HeldQueue keeps render blocks until a test runs them, and showDocument joins the pieces:
 * it binds a document, finishes the first render and ticks. A held render shows its result after
 * its block has run and the main queue has been pumped, and animations move by the test clock.
 */
#include "morva/waveform/tests/MiniMapFixture.h"

#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "morva/waveform/tests/SyntheticWave.h"
#include "platform/ui/Animator.h"

#include <QApplication>
#include <QWheelEvent>

namespace wavetest {

ZBMiniMapView::Envelope envelope(int channels, int columns, double seconds) {
    ZBMiniMapView::Envelope data(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < columns; ++i) {
            // Reads the middle of each column: 4 columns over 2 seconds are sampled at 0.25, 0.75,
            // 1.25 and 1.75.
            const double at = (i + 0.5) / columns * seconds;
            data[static_cast<size_t>(c)].push_back(static_cast<float>(envelopeAt(at, c)));
        }
    }
    return data;
}

namespace {
QPointF at(const ZBMiniMapView& view, double x) {
    return {x, view.bounds().height() / 2};
}
} // namespace

void press(ZBMiniMapView& view, double x) {
    mouse::press(view, at(view, x));
}

void drag(ZBMiniMapView& view, double x) {
    mouse::drag(view, at(view, x));
}

void release(ZBMiniMapView& view, double x) {
    mouse::release(view, at(view, x));
}

void wheel(ZBMiniMapView& view, double dx, double dy, Qt::ScrollPhase phase) {
    // The bounds are y-up and Qt's widget coordinates are not, so the point is converted before
    // the event is built.
    const QPointF local = view.mapFromBounds(at(view, view.bounds().width() / 2));
    // Trackpad deltas in points, as the view's events carry them.
    QWheelEvent event(local, view.mapToGlobal(local), QPoint(static_cast<int>(dx), static_cast<int>(dy)),
                      QPoint(), Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(&view, &event);
}

// The queue must not be empty. The block leaves the queue before it runs, so it may add new ones.
void HeldQueue::runFirst() {
    auto block = std::move(m_blocks.front());
    m_blocks.pop_front();
    block();
}

void HeldQueue::runLast() {
    auto block = std::move(m_blocks.back());
    m_blocks.pop_back();
    block();
}

// Blocks queued by a running block are run too.
void HeldQueue::runAll() {
    while (!m_blocks.empty())
        runFirst();
}

void MiniMapControllerTest::SetUp() {
    WaveControllerTest::SetUp();
    uip::Animator::shared().useTestClock(true);
}

void MiniMapControllerTest::TearDown() {
    // A held render holds its controller.
    finishRenders();
    // The controller goes before the view it was given as a plain pointer.
    m_miniMap.reset();
    m_miniMapView.reset();
    uip::Animator::shared().useTestClock(false);
    WaveControllerTest::TearDown();
}

void MiniMapControllerTest::bindBoth(RevisionID revision, bool realQueue, QWidget* parent,
                                     const QRectF& stripFrame, const QRectF& waveFrame) {
    bind(revision);
    m_miniMapView.reset(uip::View::create<TestMiniMapView>(stripFrame, parent));
    m_miniMap = ZBMiniMapController::create(m_project, m_defaults);
    m_miniMap->setMiniMapView(m_miniMapView.get());
    // Has to come before the configuring below, so that the first render is held as well.
    if (!realQueue) m_miniMap->setRenderQueue(m_renders);
    m_view.reset(uip::View::create<TestWaveView>(waveFrame, parent));
    m_controller = ZBWaveViewController::create(m_project);
    m_controller->setWaveView(m_view.get());
    m_controller->configureWithNewDocument();
    m_miniMap->configureWithNewDocument();
}

MiniMapControllerTest::RevisionID MiniMapControllerTest::showDocument() {
    const auto audio = revisionWithAudio(m_initial, kLength);
    bindBoth(audio);
    finishRenders();
    // The render leaves the box over the whole document; the tick moves it to the visible range.
    tickBoth();
    return audio;
}

void MiniMapControllerTest::finishRenders() {
    m_renders->runAll();
    morva::test::pumpMainQueue();
}

void MiniMapControllerTest::tickBoth() {
    m_controller->tick();
    m_miniMap->tick();
}

void MiniMapControllerTest::settle() {
    uip::Animator::shared().advance(1000);
}

bool MiniMapControllerTest::cursorSlides() const {
    return m_miniMapView->cursorLayerPresentationFrame() != m_miniMapView->cursorLayerFrame();
}

} // namespace wavetest
