/*
 * Steps running animations against one clock, real or for tests. animate() stores an entry with
 * its start time, tick() works out each value from the time elapsed since then, and entries leave
 * through finish(), which tells the completion whether they ran to their end. The real timer runs
 * only while there are entries; under the test clock advance() moves time instead, firing due
 * refresh timers on the way.
 */
#include "platform/ui/Animator.h"

#include "platform/ui/RefreshTimer.h"

#include <algorithm>
#include <cmath>

namespace uip {

namespace {

double eased(TimingFunction timing, double t) {
    switch (timing) {
    case TimingFunction::Linear:
        return t;
    case TimingFunction::EaseInEaseOut:
        return t * t * (3.0 - 2.0 * t);
    }
    return t;
}

} // namespace

// The identity is only compared, and it is the address of the QObject itself, so cancel() must be
// given that same address. A null object counts as dead from the start.
Animator::Owner::Owner(const QObject* object)
    : m_identity(object), m_alive([pointer = QPointer<const QObject>(object)] { return !pointer.isNull(); }) {
}

Animator& Animator::shared() {
    // Never destroyed: its timer must not outlive the application object at exit.
    static Animator* animator = new Animator;
    return *animator;
}

Animator::Animator() {
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms. Values follow elapsed time, so the tick rate does not change
    // how long an animation lasts.
    m_timer.setInterval(1000 / 60);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

double Animator::nowMilliseconds() const {
    return m_testClock ? m_testNowMs : m_clock.nsecsElapsed() / 1e6;
}

void Animator::useTestClock(bool testClock) {
    m_testClock = testClock;
    m_testNowMs = 0;
    updateTimer();
    RefreshTimer::clockChanged(testClock);
}

void Animator::advance(double milliseconds) {
    const double until = m_testNowMs + milliseconds;
    // A beat may wake, make or end refresh timers: the next one is looked up afresh each time.
    while (m_testClock) {
        RefreshTimer* next = RefreshTimer::nextDueBy(until);
        if (!next) break;
        // An overdue timer fires without moving time back: at 100 with one due at 90, the clock
        // stays at 100.
        m_testNowMs = std::max(m_testNowMs, next->dueMilliseconds());
        next->fire();
    }
    m_testNowMs = until;
    tick();
}

void Animator::animate(Owner owner, std::string key, double from, double to, double duration, Apply apply,
                       Completion completion, TimingFunction timing) {
    for (size_t i = 0; i < m_animations.size(); ++i) {
        if (m_animations[i].owner.identity() == owner.identity() && m_animations[i].key == key) {
            finish(i, false, false);
            break;
        }
    }
    if (duration <= 0) {
        apply(to);
        if (completion) completion(true);
        return;
    }
    m_animations.push_back(Animation{m_nextId++, std::move(owner), std::move(key), from, to,
                                     nowMilliseconds(), duration * 1000.0, timing, std::move(apply),
                                     std::move(completion)});
    m_animations.back().apply(from);
    updateTimer();
    RefreshTimer::animationStarted();
}

void Animator::cancel(const void* owner, const std::string& key) {
    for (size_t i = 0; i < m_animations.size(); ++i) {
        if (m_animations[i].owner.identity() == owner && m_animations[i].key == key) {
            finish(i, false, false);
            break;
        }
    }
    updateTimer();
}

bool Animator::isAnimating(const void* owner, const std::string& key) const {
    return std::any_of(m_animations.begin(), m_animations.end(), [&](const Animation& animation) {
        return animation.owner.identity() == owner && animation.key == key;
    });
}

void Animator::finish(size_t index, bool finished, bool applyEnd) {
    // Taken out of the list before any callback runs, since a callback may add or remove entries
    // and so shift the index.
    Animation animation = std::move(m_animations[index]);
    m_animations.erase(m_animations.begin() + index);
    if (applyEnd) animation.apply(animation.to);
    if (animation.completion) animation.completion(finished);
}

void Animator::tick() {
    const double now = nowMilliseconds();
    // Steps may start, replace or cancel animations, so each is looked up again by id.
    m_tickIds.clear();
    for (const auto& animation : m_animations)
        m_tickIds.push_back(animation.id);
    for (uint64_t id : m_tickIds) {
        auto it = std::find_if(m_animations.begin(), m_animations.end(),
                               [id](const Animation& animation) { return animation.id == id; });
        if (it == m_animations.end()) continue;
        const size_t index = size_t(it - m_animations.begin());
        // A dead owner gets no further step, but the completion still runs with false, so it must
        // not rely on the owner.
        if (!it->owner.alive()) {
            finish(index, false, false);
            continue;
        }
        // Started at 1000 for 250 ms and now at 1100, t is 0.4, so a linear run from 10 to 20
        // stands at 14. A clock set back to 0 can make t negative; the value then holds at its
        // start.
        const double t = (now - it->startMs) / it->durationMs;
        if (t >= 1.0) {
            finish(index, true, true);
            continue;
        }
        it->apply(it->from + (it->to - it->from) * eased(it->timing, std::max(t, 0.0)));
    }
    updateTimer();
}

void Animator::updateTimer() {
    const bool wanted = !m_testClock && !m_animations.empty();
    // Starting an active QTimer restarts its interval, so repeated calls would put off the next
    // tick.
    if (wanted && !m_timer.isActive()) m_timer.start();
    if (!wanted && m_timer.isActive()) m_timer.stop();
}

} // namespace uip
