// Test main for the welcome window: one offscreen QApplication whose event loop drains the main
// queue, where the network's answers arrive.
#include "platform/ui/MainQueueBinding.h"
#include "testsupport/TestRun.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return testsupport::runTests(argc, argv, [&] {
        QApplication application(argc, argv);
        uip::bindMainQueueToEventLoop();
        return RUN_ALL_TESTS();
    });
}
