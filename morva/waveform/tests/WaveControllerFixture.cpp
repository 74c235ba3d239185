/*
 * Sets up and takes down what the controller tests share. A scripted transport goes to the
 * document, two observers count the generation notices, and bindController joins a project, a view
 * and a controller. Teardown waits for running generations while controller and view still exist,
 * then drops the controller before the view and leaves the project to the base class.
 * expectedPyramid renders through the document directly, as a reference for the controller's own
 * result.
 */
#include "morva/waveform/tests/WaveControllerFixture.h"

#include "platform/dispatch/Dispatch.h"

namespace wavetest {

void WaveControllerTest::SetUp() {
    ProjectTest::SetUp();
    auto transport = std::make_unique<morva::test::ScriptedTransport>();
    // The move below hands ownership to the document, so the pointer is taken first; tests set the
    // transport state through it.
    m_transport = transport.get();
    m_document->setTransport(std::move(transport));
    m_startObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        ZBWaveViewController::kDidStartGeneratingNotification, nullptr,
        [this](const foundation::Notification&) { ++m_starts; });
    m_endObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        ZBWaveViewController::kDidEndGeneratingNotification, nullptr,
        [this](const foundation::Notification&) { ++m_ends; });
}

void WaveControllerTest::TearDown() {
    // A test may have reset the controller already or never bound one, and finishGenerations
    // dereferences it.
    if (m_controller) finishGenerations();
    m_controller.reset();
    m_view.reset();
    ProjectTest::TearDown();
}

void WaveControllerTest::bindController(RevisionID revision, double viewWidth) {
    bind(revision);
    m_view.reset(uip::View::create<TestWaveView>(QRectF(0, 0, viewWidth, 300)));
    m_controller = ZBWaveViewController::create(m_project);
    m_controller->setWaveView(m_view.get());
    m_controller->configureWithNewDocument();
}

void WaveControllerTest::finishGenerations() {
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(
        [&] { return !m_controller->isGeneratingAny() && !m_view->hasPendingRefresh(); }));
    morva::test::pumpMainQueue();
}

ZBPeakPyramid WaveControllerTest::expectedPyramid(RevisionID revision, Int64 width) const {
    ZBPeakPyramid pyramid;
    const vesk::Range whole(0, m_document->lengthInFrames(revision));
    // The controller reads the rate of the revision it shows, the active one.
    const double rate = m_project->workingFormat().sampleRate;
    // Taking the level counts from the controller's own function keeps the reference on the same
    // levels.
    for (const Int64 count : ZBWaveViewController::levelCountsForDocument(whole.m_length, rate, width)) {
        ZBPeakLevel level;
        EXPECT_TRUE(m_document->renderWaveFormEx(revision, whole, count,
                                                 vesk::WaveDocument::WaveFormModePeaks, level));
        pyramid.push_back(std::move(level));
    }
    return pyramid;
}

} // namespace wavetest
