// Test main for user-interface tests: one QApplication for fonts, images and widgets, on the
// offscreen platform unless the environment names another.
#include "testsupport/TestRun.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return testsupport::runTests(argc, argv, [&] {
        QApplication application(argc, argv);
        return RUN_ALL_TESTS();
    });
}
