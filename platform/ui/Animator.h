// The one clock of every user-interface animation. A real timer ticks at 60 Hz only while
// animations run; tests switch to a test clock and step it with advance(), so no test sleeps.
// Owned by the application (shared()); main thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uip {

enum class TimingFunction { Linear, EaseInEaseOut };

class Animator : public QObject {
public:
    using Apply = std::function<void(double value)>;
    // finished is false when the animation was replaced, cancelled or lost its owner.
    using Completion = std::function<void(bool finished)>;

    // Whose value is animated: its identity, and whether it is still alive. Built from a QObject
    // or from a shared object; the animator never keeps the owner alive.
    class Owner {
    public:
        Owner(const QObject* object);
        template <class T>
        Owner(const std::shared_ptr<T>& object)
            : m_identity(object.get()),
              m_alive([weak = std::weak_ptr<T>(object)] { return !weak.expired(); }) {}
        const void* identity() const { return m_identity; }
        bool alive() const { return m_alive(); }

    private:
        const void* m_identity;
        std::function<bool()> m_alive;
    };

    static Animator& shared();

    // Animates the value called key of owner from `from` to `to` over duration seconds: apply gets
    // every step and lastly `to` exactly, then completion runs once. A running animation of the
    // same owner and key is replaced. A duration of 0 or less applies `to` at once.
    void animate(Owner owner, std::string key, double from, double to, double duration, Apply apply,
                 Completion completion = {}, TimingFunction timing = TimingFunction::Linear);
    // Stops the animation where it is.
    void cancel(const void* owner, const std::string& key);
    bool isAnimating(const void* owner, const std::string& key) const;
    bool hasAnimations() const { return !m_animations.empty(); }
    // True while the tick timer runs (real clock only).
    bool isTicking() const { return m_timer.isActive(); }

    // Switches to (or back from) the test clock, which moves only through advance().
    void useTestClock(bool testClock);
    void advance(double milliseconds);
    double nowMilliseconds() const;

private:
    Animator();

    struct Animation {
        uint64_t id;
        Owner owner;
        std::string key;
        double from, to, startMs, durationMs;
        TimingFunction timing;
        Apply apply;
        Completion completion;
    };

    void tick();
    void finish(size_t index, bool finished, bool applyEnd);
    void updateTimer();

    std::vector<Animation> m_animations;
    std::vector<uint64_t> m_tickIds; // reused by every tick
    uint64_t m_nextId = 1;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_testClock = false;
    double m_testNowMs = 0;
};

} // namespace uip
