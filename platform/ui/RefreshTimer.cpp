/*
 * Schedules repeating beats on a fixed grid of the animator's clock, using a single-shot Qt timer
 * that is armed anew after each beat. wake() makes a resting timer active and scheduleAfter()
 * picks its next grid point; fire() runs the callback, then schedules again or rests. On the test
 * clock the Qt timer stays stopped, and nextDueBy() finds the beat that comes first.
 */
#include "platform/ui/RefreshTimer.h"

#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace uip {

namespace {

// Every refresh timer alive, for the animator's clock; main thread only.
std::vector<RefreshTimer*>& allTimers() {
    static std::vector<RefreshTimer*> timers;
    return timers;
}

bool testClock = false;

} // namespace

// The interval is at least 1 ms, since scheduleAfter() divides by it.
RefreshTimer::RefreshTimer(std::chrono::milliseconds interval, std::function<bool()> beat)
    : m_interval(std::max(interval, std::chrono::milliseconds(1))), m_beat(std::move(beat)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
    m_gridStartMs = Animator::shared().nowMilliseconds();
    allTimers().push_back(this);
}

RefreshTimer::~RefreshTimer() {
    std::erase(allTimers(), this);
}

void RefreshTimer::wake() {
    // A wake from inside the callback is only noted; fire() reads the flag afterwards, so the
    // callback's false answer cannot cancel it.
    if (m_beating) {
        m_wokenWhileBeating = true;
        return;
    }
    if (m_active) return;
    m_active = true;
    scheduleAfter(Animator::shared().nowMilliseconds());
}

void RefreshTimer::scheduleAfter(double after) {
    const double interval = static_cast<double>(m_interval.count());
    // The point found lies strictly after `after`: with a start of 100, an interval of 40 and
    // `after` 180, two intervals have passed and the beat is due at 220, not at 180 again.
    const double beatsBefore = std::floor((after - m_gridStartMs) / interval);
    m_dueMs = m_gridStartMs + (beatsBefore + 1) * interval;
    Animator& animator = Animator::shared();
    if (testClock) {
        m_timer.stop();
        return;
    }
    // Qt's timers count whole milliseconds: rounded up, a beat never comes before its point.
    const double wait = std::ceil(m_dueMs - animator.nowMilliseconds());
    m_timer.start(std::chrono::milliseconds(static_cast<int64_t>(std::max(wait, 0.0))));
}

void RefreshTimer::fire() {
    if (!m_active) return;
    // Rescheduling counts from this point at the earliest, so a beat that comes slightly early is
    // not given the same point twice.
    const double due = m_dueMs;
    m_beating = true;
    m_wokenWhileBeating = false;
    ++m_beats;
    bool again = m_beat();
    m_beating = false;
    Animator& animator = Animator::shared();
    again = again || m_wokenWhileBeating || (m_followsAnimations && animator.hasAnimations());
    if (!again) {
        m_active = false;
        m_timer.stop();
        return;
    }
    // A beat that ran late skips the points it missed, as a repeating timer does.
    scheduleAfter(std::max(due, animator.nowMilliseconds()));
}

void RefreshTimer::clockChanged(bool test) {
    testClock = test;
    for (RefreshTimer* timer : allTimers())
        timer->restartGrid();
}

RefreshTimer* RefreshTimer::nextDueBy(double until) {
    RefreshTimer* next = nullptr;
    // On equal due times the strict comparison keeps the timer created first.
    for (RefreshTimer* timer : allTimers())
        if (timer->m_active && timer->m_dueMs <= until && (!next || timer->m_dueMs < next->m_dueMs))
            next = timer;
    return next;
}

void RefreshTimer::animationStarted() {
    // A wake may make or end timers: walk by index.
    auto& timers = allTimers();
    for (size_t i = 0; i < timers.size(); ++i)
        if (timers[i]->m_followsAnimations) timers[i]->wake();
}

void RefreshTimer::restartGrid() {
    m_gridStartMs = Animator::shared().nowMilliseconds();
    // The old due time belongs to the former grid; the new one is a full interval from now.
    if (m_active) scheduleAfter(m_gridStartMs);
}

} // namespace uip
