#include "morva/shell/Alerts.h"
#include "morva/shell/NRErrorReportController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <utility>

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

// --- Alerts -----------------------------------------------------------------------------------------

namespace {

// Answers the message box the next modal run shows, after `look` has seen it.
void answerNextMessageBox(const std::function<void(QMessageBox&)>& look) {
    QTimer::singleShot(0, [look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box is up";
        look(*box);
        box->accept();
    });
}

// Collects what the alerts show instead of showing them, for as long as it lives.
struct ShownAlerts {
    ShownAlerts() {
        alerts::setRunner([this](const alerts::Alert& alert) {
            shown.push_back(alert);
            if (whileUp) std::exchange(whileUp, nullptr)();
        });
    }
    ~ShownAlerts() { alerts::setRunner(nullptr); }
    std::vector<alerts::Alert> shown;
    // Runs once, while the next alert is up (as the main queue does inside its modal run).
    std::function<void()> whileUp;
};

} // namespace

// A stored value or a file name holding markup or megabytes reaches the box as a short plain text:
// nothing is drawn as HTML, no link opens, and laying the box out costs what a sentence does.
TEST(Alerts, ShowPlainTextAndOnlyAnExcerptOfHugeValues) {
    const std::string rich =
        "<h1>BIG</h1><img src=\"file:///etc/hostname\"><a href=\"file:///etc/passwd\">x</a>";
    const std::string huge = rich + std::string(2 << 20, 'y');
    bool looked = false;
    answerNextMessageBox([&](QMessageBox& box) {
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        for (QLabel* label : box.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        EXPECT_TRUE(box.text().startsWith(QString::fromStdString(rich.substr(0, 60))));
        EXPECT_LE(box.text().size(), 240);
        EXPECT_LE(box.informativeText().size(), 1600);
        EXPECT_TRUE(box.informativeText().startsWith("<h1>BIG</h1>"));
        box.adjustSize();
        uitest::saveSnapshot(box.grab().toImage(), "alert-with-markup-and-a-huge-value");
        looked = true;
    });
    alerts::present(huge, huge);
    EXPECT_TRUE(looked);
}

// One alert at a time: those asked for while it is up wait and then come as one list, each once;
// a batch gathers its alerts the same way, and one alone stays as it was.
TEST(Alerts, ThoseThatWaitComeAsOneAlertThatListsThem) {
    ShownAlerts seen;
    seen.whileUp = [] {
        for (int i = 0; i < 12; ++i)
            alerts::present("File Import Error",
                            "The file \u201C" + std::to_string(i % 10) + ".wav\u201D cannot be read.");
    };
    alerts::present("First", "up");
    ASSERT_EQ(seen.shown.size(), 2u);
    EXPECT_EQ(seen.shown[0], (alerts::Alert{"First", "up"}));
    EXPECT_EQ(seen.shown[1].message, "Morva has 10 messages for you.");
    const std::string& list = seen.shown[1].informativeText;
    EXPECT_EQ(list.rfind("\u2022 File Import Error: The file \u201C0.wav\u201D cannot be read.", 0), 0u)
        << list;
    EXPECT_NE(list.find("\u201C7.wav\u201D"), std::string::npos) << list;
    EXPECT_EQ(list.find("\u201C8.wav\u201D"), std::string::npos) << "more than fit were listed: " << list;
    EXPECT_NE(list.find("and 2 more."), std::string::npos) << list;

    seen.shown.clear();
    {
        const alerts::Batch batch;
        alerts::present("A", "one");
        alerts::present("A", "one");
        EXPECT_TRUE(seen.shown.empty()) << "shown inside the batch";
    }
    EXPECT_EQ(seen.shown, std::vector<alerts::Alert>{(alerts::Alert{"A", "one"})});
}

// Whose fault an error is decides how it is shown: in words with what to do, or in the report
// window with its code, location and call stack.
TEST(Alerts, ErrorsCausedOutsideTheProgramAreToldInWordsAndFaultsGoToTheReportWindow) {
    std::vector<alerts::Alert> told;
    vesk::utils::os::setAlertPresenter([&](const std::string& message, const std::string& text) {
        told.push_back({message, text});
    });
    pxo::Error full = errorWithStack({"0 main"});
    full.because(pxo::Cause::Storage, "The disk is full.", "Free some space.");
    alerts::presentError(full);
    alerts::presentError(full, "Morva cannot open \u201Chour.wav\u201D.");
    EXPECT_EQ(told, (std::vector<alerts::Alert>{{"The disk is full.", "Free some space."},
                                                {"Morva cannot open \u201Chour.wav\u201D.",
                                                 "The disk is full.\n\nFree some space."}}));
    vesk::utils::os::setAlertPresenter(
        [](const std::string& message, const std::string&) { shownAlerts().push_back(message); });
    bool reported = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<NRErrorReportController*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "the program's fault went elsewhere";
        reported = true;
        dialog->accept();
    });
    alerts::presentError(errorWithStack({"0 main"}), "Morva cannot open \u201Cx\u201D.");
    EXPECT_TRUE(reported);
}
