#include "morva/waveform/tests/WaveCommandFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QGuiApplication>
#include <QTest>

namespace wavetest {

void WaveCommandTest::TearDown() {
    unbind();
    WaveControllerTest::TearDown();
}

void WaveCommandTest::unbind() {
    if (!m_controller) return;
    finishGenerations();
    // The view belongs to the test, not to the window.
    if (m_view) m_view->setParent(nullptr);
    m_window.reset();
    m_controller.reset();
    m_view.reset();
    m_project->deinit();
}

void WaveCommandTest::bindDocument(Int64 frames, const std::vector<vesk::Marker>& markers) {
    unbind();
    bindController(revisionWithAudio(m_initial, frames, false, markers));
    finishGenerations();
}

NRUIWindow& WaveCommandTest::placeViewInWindow() {
    m_window =
        std::make_unique<NRUIWindow>(QRect(100, 100, 820, 320), NRUIWindow::Titled | NRUIWindow::Closable);
    m_view->setParent(m_window->contentView());
    m_view->show();
    m_window->setNextResponder(m_controller.get());
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), uitest::kStateWaitMs));
    return *m_window;
}

void WaveCommandTest::holdModifiers(QWidget& window, Qt::KeyboardModifiers modifiers) {
    // A press leaves the modifiers it was made with; its release would let them go one by one.
    QTest::keyPress(window.windowHandle(), Qt::Key_A, modifiers);
    ASSERT_EQ(QGuiApplication::keyboardModifiers(), modifiers);
}

} // namespace wavetest
