// The go-to sheet on a real window of a virtual X server (ctest runs these on the run's private
// display with the X11 platform): it hangs under the window's title bar and ends with each code.
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "morva/panels/ZBCustomLocationPanelController.h"

#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace panels::test;

namespace {

class PanelRealWindow : public DefaultsTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run through ctest)";
        m_window.setTitle("Editor");
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Begins a go-to sheet on the window and waits until it is on screen.
    std::unique_ptr<ZBCustomLocationPanelController> beginGoTo() {
        auto panel = std::make_unique<ZBCustomLocationPanelController>(*m_defaults);
        panel->setSampleRate(44100);
        panel->beginSheetForWindow(m_window, [this](int code) { m_code = code; });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_code.has_value(); }));
    EXPECT_EQ(*m_code, kPanelResponseOK);
    EXPECT_FALSE(ok->window()->isVisible());

    m_code.reset();
    auto cancel = beginGoTo();
    QTest::keyClick(cancel->window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_code.has_value(); }));
    EXPECT_EQ(*m_code, kPanelResponseCancel);
}

} // namespace
