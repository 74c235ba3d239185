#pragma once
// The one QApplication of a benchmark program that draws views, made on first use; offscreen
// unless QT_QPA_PLATFORM names another platform.

#include <QApplication>

namespace bench {

inline QApplication& offscreenApplication() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "morva_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace bench
