// A repeating refresh of a window that sleeps at rest. While its owner says something can still
// change it beats every interval on one grid of the animator's clock; a beat that finds rest stops
// it, and wake(), called by the event that ends the rest, starts it again on the same grid. So the
// beats that find work fall at the same times as those of a timer that never stopped, and a window
// at rest is not woken at all. It may also follow the animator: woken when an animation starts and
// kept beating while the animator holds any. On the animator's test clock it beats only inside
// Animator::advance, each beat at its own time of that clock.
// Owned by whoever it refreshes; main thread only.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace uip {

class RefreshTimer {
public:
    // `beat` refreshes and answers whether something can still change, that is, whether to beat
    // again. The grid starts now; the timer rests until the first wake().
    RefreshTimer(std::chrono::milliseconds interval, std::function<bool()> beat);
    ~RefreshTimer();
    RefreshTimer(const RefreshTimer&) = delete;
    RefreshTimer& operator=(const RefreshTimer&) = delete;

    std::chrono::milliseconds interval() const { return m_interval; }
    // Beats from the next point of the grid on; nothing more while it beats already.
    void wake();
    // Whether a beat is due (false at rest).
    bool isActive() const { return m_active; }
    // Woken when an animation starts, and beating while one runs.
    void setFollowsAnimations(bool follows) { m_followsAnimations = follows; }
    bool followsAnimations() const { return m_followsAnimations; }
    // The beats so far (each one that ran its refresh).
    uint64_t beats() const { return m_beats; }

private:
    // The animator's side (Animator.cpp).
    friend class Animator;
    // The clock changed (to or from the test clock): every grid starts again at its present time.
    static void clockChanged(bool testClock);
    // The active timer whose beat comes first, if it comes by `until` on the test clock.
    static RefreshTimer* nextDueBy(double until);
    // Wakes every timer that follows the animations.
    static void animationStarted();

    // The animator's time of the next beat while active.
    double dueMilliseconds() const { return m_dueMs; }
    // Runs the due beat, then beats on or rests.
    void fire();
    // The first point of the grid after `after`, armed on the real clock.
    void scheduleAfter(double after);
    void restartGrid();

    std::chrono::milliseconds m_interval;
    std::function<bool()> m_beat;
    QTimer m_timer;
    double m_gridStartMs = 0;
    double m_dueMs = 0;
    bool m_active = false;
    bool m_followsAnimations = false;
    bool m_beating = false;
    bool m_wokenWhileBeating = false;
    uint64_t m_beats = 0;
};

} // namespace uip
