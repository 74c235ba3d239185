// Test main for the framework: one offscreen QApplication whose event loop drains the main queue,
// and the common run's private configuration folder, so the standard user defaults start empty.
#include "platform/ui/MainQueueBinding.h"
#include "testsupport/TestRun.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return testsupport::runTests(argc, argv, [&] {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Morva"));
        QApplication::setApplicationVersion(QStringLiteral("3.0.0"));
        uip::bindMainQueueToEventLoop();
        return RUN_ALL_TESTS();
    });
}
