// Panels on a real window of a virtual X server (ctest runs these on the run's private display
// with the X11 platform): the go-to sheet hangs under the window's title bar and ends with each
// code; the info window floats above its editor window, centred over it, and Escape cancels it.
#include "PanelTestSupport.h"
#include "RecordingInfoDelegate.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "morva/panels/ZBCustomLocationPanelController.h"
#include "morva/panels/ZBDocumentInfoWindowController.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <optional>

using namespace panels::test;

namespace {

class PanelRealWindow : public DefaultsTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        m_window.setTitle("Editor");
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, uitest::kStateWaitMs));
    }

    // Begins a go-to sheet on the window and waits until it is on screen.
    std::unique_ptr<ZBCustomLocationPanelController> beginGoTo() {
        auto panel = std::make_unique<ZBCustomLocationPanelController>(*m_defaults);
        panel->setSampleRate(44100);
        panel->beginSheetForWindow(m_window, [this](int code) { m_code = code; });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->window(), uitest::kStateWaitMs));
        EXPECT_TRUE(panel->isSheet());
        return panel;
    }

    NRUIWindow m_window{QRect(100, 100, 600, 320), NRUIWindow::Titled | NRUIWindow::Closable};
    std::optional<int> m_code;
};

TEST_F(PanelRealWindow, TheGoToSheetEndsWithEachCode) {
    auto ok = beginGoTo();
    EXPECT_EQ(ok->window()->parentWidget(), &m_window);
    mouse::click(*ok->okButton(), {45, 13});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_code.has_value(); }, uitest::kStateWaitMs));
    EXPECT_EQ(*m_code, kPanelResponseOK);
    EXPECT_FALSE(ok->window()->isVisible());

    m_code.reset();
    auto cancel = beginGoTo();
    QTest::keyClick(cancel->window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_code.has_value(); }, uitest::kStateWaitMs));
    EXPECT_EQ(*m_code, kPanelResponseCancel);
}

class PanelRealWindowDocument : public PanelDocumentTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_X_SERVER();
        PanelDocumentTest::SetUp();
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, uitest::kStateWaitMs));
    }

    NRUIWindow m_window{QRect(100, 100, 600, 320), NRUIWindow::Titled | NRUIWindow::Closable};
};

TEST_F(PanelRealWindowDocument, TheInfoWindowFloatsCentredAboveItsEditorAndEscapeCancelsIt) {
    auto delegate = std::make_shared<RecordingInfoDelegate>();
    auto info = std::make_shared<ZBDocumentInfoWindowController>(m_project);
    info->setDelegate(delegate);
    info->showWindow(&m_window);
    QWidget* window = info->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, uitest::kStateWaitMs));
    EXPECT_EQ(window->parentWidget(), &m_window) << "it stays above its editor window";
    // Over its editor window, not at one spot of the screen whichever window it belongs to.
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - m_window.frameGeometry().center().x()), 1);
    EXPECT_GE(window->frameGeometry().top(), m_window.frameGeometry().top());

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->calls.size() == 3; }, uitest::kStateWaitMs));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"show", "cancel", "close"}));
    EXPECT_FALSE(window->isVisible());
}

} // namespace
