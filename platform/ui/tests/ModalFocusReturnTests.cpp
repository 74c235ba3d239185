// On the run's virtual X server, which has no window manager to hand the keyboard back.
#include "platform/ui/ModalFocusReturn.h"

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
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.accept();
    });
    dialog.exec();
}

} // namespace

TEST(ModalDialogFocus, TheWindowADialogWasOpenedOverHasTheKeyboardAgainOnceItCloses) {
    uip::returnFocusAfterModalDialogs();
    QWidget window;
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Parentless, as the file dialogs are; then one that names the window.
    QDialog parentless;
    runAndCloseOnceActive(parentless);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));

    QMessageBox sheet(QMessageBox::Warning, "Title", "Text", QMessageBox::Ok, &window);
    sheet.setWindowModality(Qt::WindowModal);
    runAndCloseOnceActive(sheet);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
}
