// The floor of the start-up benchmark: a Qt program that shows one empty window of Morva's size.
#include "platform/ui/FirstPaintReport.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    uip::reportFirstPaintToEnvironmentFd();
    QWidget window;
    window.resize(980, 618);
    window.show();
    return QApplication::exec();
}
