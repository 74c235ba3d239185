// The floating panel every panel shows in: it opens as the active window with its first editable
// field focused and selected, centred over its window below the window's menu bar, a cascade step
// aside from a panel already there, and no larger than the screen, a taller form scrolling in it.
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/PanelController.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/tests/PanelTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace panels::test;

namespace {

// A form of a slider (made first, so first in the focus chain), a read-only field and an editable
// one, at the size given.
class FormPanel : public PanelController {
public:
    explicit FormPanel(QSize size, QString title = QStringLiteral("Form"))
        : PanelController(std::move(title), size) {}

    NRUITextField* readOnly = nullptr;
    NRUITextField* editable = nullptr;

protected:
    void loadContent(QWidget& content) override {
        auto* slider = new QSlider(Qt::Horizontal, &content);
        slider->setGeometry(10, 10, 100, 20);
        readOnly = addFormTextField(content, QRectF(10, 40, 100, 24));
        readOnly->setReadOnly(true);
        readOnly->setText(QStringLiteral("a path"));
        editable = addFormTextField(content, QRectF(10, 70, 100, 24));
        editable->setText(QStringLiteral("12.5"));
    }
};

// A window with a menu bar along its top, standing for an editor window.
class WindowWithMenuBar : public QWidget {
public:
    WindowWithMenuBar() {
        m_bar.addMenu(QStringLiteral("File"));
        m_bar.setGeometry(0, 0, 500, 24);
        setGeometry(60, 40, 500, 400);
    }
    int menuBarBottom() const { return m_bar.mapToGlobal(QPoint(0, m_bar.height())).y(); }

private:
    QMenuBar m_bar{this};
};

} // namespace

TEST(FloatingPanel, OpensActiveWithItsFirstEditableFieldSelectedAndKeepsTheUsersFocusWhenRaised) {
    FormPanel panel(QSize(300, 120));
    panel.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.window(), uitest::kStateWaitMs));
    EXPECT_EQ(QApplication::focusWidget(), panel.editable) << "the slider and the read-only field are passed";
    EXPECT_EQ(panel.editable->selectedText(), "12.5");
    QTest::keyClicks(QApplication::focusWidget(), "3");
    EXPECT_EQ(panel.editable->text(), "3");

    // Shown again while open: raised as the user left it, the focus where the user put it.
    panel.readOnly->setFocus();
    panel.showWindow();
    EXPECT_EQ(QApplication::focusWidget(), panel.readOnly);
    panel.close();
}

TEST(FloatingPanel, OpensOverItsWindowBelowTheMenuBarAndASecondStepsAside) {
    WindowWithMenuBar window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, uitest::kStateWaitMs));
    // Taller than the window below its menu bar: centred, it would cover the bar.
    FormPanel first(QSize(300, 340), QStringLiteral("First")),
        second(QSize(300, 340), QStringLiteral("Second"));
    first.showWindow(&window);
    const QRect one = first.window()->frameGeometry();
    EXPECT_EQ(one.center().x(), window.frameGeometry().center().x());
    EXPECT_GE(one.top(), window.menuBarBottom()) << "the window's menu bar stays in view";

    second.showWindow(&window);
    EXPECT_EQ(second.window()->pos() - first.window()->pos(), QPoint(24, 24)) << "not on top of the first";
    first.close();
    second.close();
}

TEST(FloatingPanel, AFormTallerThanTheScreenScrollsInAPanelThatFitsIt) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    FormPanel panel(QSize(300, available.height() + 400));
    panel.showWindow();
    QWidget& window = *panel.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, uitest::kStateWaitMs));
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    auto* scroller = qobject_cast<QScrollArea*>(static_cast<NRUIWindow&>(window).contentView());
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->widget(), &panel.contentView());
    EXPECT_EQ(panel.contentView().height(), available.height() + 400) << "the form keeps its size";
    ASSERT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_GE(scroller->verticalScrollBar()->maximum(), 400);
    // The bar takes a column of its own beside the form, which keeps its width.
    EXPECT_GE(scroller->viewport()->width(), 300);
    saveWindowSnapshot(window, "floating-panel-taller-than-the-screen");
    // The picture shows the bar beside the form: its column is not the form's plain background.
    const QImage picture = window.grab().toImage();
    const QScrollBar& bar = *scroller->verticalScrollBar();
    const QRect column(bar.mapTo(&window, QPoint(0, 0)), bar.size());
    const QColor background = picture.pixelColor(column.left() - 20, column.center().y());
    int drawn = 0;
    for (int y = column.top(); y <= column.bottom(); ++y)
        for (int x = column.left(); x <= column.right(); ++x) {
            const QColor ink = picture.pixelColor(x, y);
            drawn += std::abs(ink.lightness() - background.lightness()) > 20 ? 1 : 0;
        }
    EXPECT_GT(drawn, column.height()) << "no scroll bar drawn beside the form";

    // A form that grows once shown (a plug-in's own interface arriving) keeps the panel on the screen.
    panel.setContentSize(QSize(300, 200));
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
    panel.setContentSize(QSize(320, available.height() * 2));
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    panel.close();
}
