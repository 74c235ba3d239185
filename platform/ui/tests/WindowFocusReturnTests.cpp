// On the run's virtual X server, which has no window manager to hand the keyboard back.
#include "platform/ui/WindowFocusReturn.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs the dialog modally and closes it once it has the keyboard.
void runAndCloseOnceActive(QDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog, uitest::kStateWaitMs));
        dialog.accept();
    });
    dialog.exec();
}

bool hasTheKeyboard(QWidget& window) {
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, uitest::kStateWaitMs);
}

// Shows the window, gives it the keyboard as a click would, and closes it.
void showActivateAndClose(QWidget& other) {
    other.resize(200, 120);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(hasTheKeyboard(other));
    other.close();
}

} // namespace

TEST(WindowFocus, TheWindowADialogOrPanelWasOpenedOverHasTheKeyboardAgainOnceItCloses) {
    MORVA_REQUIRE_PRIVATE_X_SERVER();
    uip::returnFocusWhenWindowsClose();
    QWidget window;
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(hasTheKeyboard(window));

    // Parentless, as the file dialogs are; then one that names the window.
    QDialog parentless;
    runAndCloseOnceActive(parentless);
    EXPECT_TRUE(hasTheKeyboard(window));

    QMessageBox sheet(QMessageBox::Warning, "Title", "Text", QMessageBox::Ok, &window);
    sheet.setWindowModality(Qt::WindowModal);
    runAndCloseOnceActive(sheet);
    EXPECT_TRUE(hasTheKeyboard(window));

    // A tool panel of the window, and a parentless window such as the welcome window.
    QWidget panel(&window, Qt::Tool);
    showActivateAndClose(panel);
    EXPECT_TRUE(hasTheKeyboard(window));
    QWidget welcome;
    showActivateAndClose(welcome);
    EXPECT_TRUE(hasTheKeyboard(window));

    // A window closing while another one has the keyboard gives nothing back.
    QWidget second;
    second.resize(200, 120);
    second.show();
    QWidget third(&window, Qt::Tool);
    third.show();
    second.activateWindow();
    ASSERT_TRUE(hasTheKeyboard(second));
    third.close();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &second);
}
