/*
 * Counts each call in a process-wide counter, then sounds Qt's beep.
 */
#include "platform/ui/Beep.h"

#include <QApplication>

namespace uip {

namespace {

int64_t g_beeps = 0;

} // namespace

void beep() {
    ++g_beeps;
    QApplication::beep();
}

int64_t beepCount() {
    return g_beeps;
}

} // namespace uip
