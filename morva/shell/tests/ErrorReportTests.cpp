#include "morva/shell/NRErrorReportController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

pxo::Error errorWithStack(std::vector<std::string> stack) {
    pxo::Error error;
    error.code = 42;
    error.context = "-[AppDelegate openFileAtPathAndSpawnNewEditorWindow:]";
    error.description = "The bundle's history is damaged.";
    error.callstack = std::move(stack);
    return error;
}

} // namespace

TEST(ErrorReport, ShowsCodeLocationAndDescriptionAndEveryStackLine) {
    NRErrorReportController controller(errorWithStack({"0 morva main", "1 libc start"}));
    EXPECT_EQ(controller.messageField()->toPlainText(),
              "Code: 42\nLocation: -[AppDelegate openFileAtPathAndSpawnNewEditorWindow:]\n"
              "The bundle's history is damaged.");
    EXPECT_EQ(controller.callstackField()->toPlainText(), "0 morva main\n1 libc start\n");
    EXPECT_TRUE(controller.isModal());
}

TEST(ErrorReport, EmptyStackLeavesTheStackFieldEmpty) {
    NRErrorReportController controller(errorWithStack({}));
    EXPECT_TRUE(controller.callstackField()->toPlainText().isEmpty());
    EXPECT_EQ(controller.messageField()->toPlainText().count('\n'), 2);
}

TEST(ErrorReport, LongStackLinesScrollSidewaysInsteadOfWrapping) {
    NRErrorReportController controller(errorWithStack({std::string(600, 'x'), "short"}));
    controller.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.callstackField()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_GT(controller.callstackField()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(controller.callstackField()->document()->lineCount(), 3);
    uitest::saveSnapshot(controller.grab().toImage(), "error-window");
}

// Nothing is ever sent, so both buttons only close the window, and the caller goes on.
TEST(ErrorReport, BothButtonsCloseAndLetTheCallerContinue) {
    for (int button = 0; button < 2; ++button) {
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<NRErrorReportController*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            const auto buttons = dialog->findChild<QDialogButtonBox*>()->buttons();
            ASSERT_EQ(buttons.size(), 2);
            for (QAbstractButton* b : buttons)
                EXPECT_FALSE(b->text().contains("Send", Qt::CaseInsensitive));
            buttons[button]->click();
            clicked = true;
        });
        NRErrorReportController::displayDialogWithError(errorWithStack({"0 main"}));
        EXPECT_TRUE(clicked);
    }
}
