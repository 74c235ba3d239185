/*
 * Builds a timer that is already running and ticks until its owner destroys it.
 */
#include "morva/shell/DisplayRefreshTimer.h"

#include <chrono>
#include <cmath>

std::unique_ptr<QTimer> makeDisplayRefreshTimer(std::function<void()> tick) {
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    // 1000 / 24 is about 41.67, rounded to 42.
    timer->setInterval(std::chrono::milliseconds(std::lround(kDisplayRefreshInterval * 1000)));
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(tick));
    timer->start();
    return timer;
}
