#include "platform/ui/PressMoments.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QKeyEvent>
#include <QObject>

namespace uip {

namespace {

using Clock = std::chrono::steady_clock;

// Main thread only, as are the events it watches: the latest press and when it was taken in.
Clock::time_point g_latest{};
Clock::time_point g_takenIn{};

// The latest key release, and the latest key press seen (a shortcut's override and the key press
// that may follow it are one press) and whether it repeats.
struct KeyState {
    int releasedKey = 0;
    uint64_t releasedStamp = 0;
    int pressedKey = 0;
    uint64_t pressedStamp = 0;
    bool latestIsRepeat = false;
};
KeyState g_keys;

void keyPressed(const QKeyEvent& event) {
    const int key = event.key();
    const uint64_t stamp = event.timestamp();
    if (key == g_keys.pressedKey && stamp == g_keys.pressedStamp) return;
    g_keys.pressedKey = key;
    g_keys.pressedStamp = stamp;
    const bool withItsRelease = stamp != 0 && key == g_keys.releasedKey && stamp == g_keys.releasedStamp;
    g_keys.latestIsRepeat = event.isAutoRepeat() || withItsRelease;
}

void keyReleased(const QKeyEvent& event) {
    g_keys.releasedKey = event.key();
    g_keys.releasedStamp = event.timestamp();
}

// A command runs while the press that triggers it is handled; one asked for later than this after
// the latest press (kept until the devices answer, or by a timer) was not triggered by it.
constexpr auto kPressHandling = std::chrono::seconds(1);

class PressWatcher final : public QObject {
public:
    PressWatcher() : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyRelease:
            keyReleased(*static_cast<QKeyEvent*>(event));
            break;
        case QEvent::ShortcutOverride: // a menu's shortcut triggers before the key press arrives
        case QEvent::KeyPress:
            keyPressed(*static_cast<QKeyEvent*>(event));
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
                g_keys.latestIsRepeat = false;
            g_takenIn = Clock::now();
            g_latest = pressMoment(static_cast<QInputEvent*>(event)->timestamp(), g_takenIn);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void watchPresses() {
    static PressWatcher* watcher = new PressWatcher;
    (void)watcher;
}

bool latestPressIsARepeat() {
    return g_keys.latestIsRepeat;
}

Clock::time_point latestPressMoment() {
    const auto now = Clock::now();
    return g_takenIn == Clock::time_point{} || now - g_takenIn > kPressHandling ? now : g_latest;
}

Clock::time_point pressMoment(uint64_t stamp, Clock::time_point takenIn) {
    // The stamp is the low 32 bits of the clock's milliseconds; its age is their difference.
    const auto nowMs =
        uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(takenIn.time_since_epoch()).count());
    const auto age = std::chrono::milliseconds(int32_t(nowMs - uint32_t(stamp)));
    if (age < std::chrono::milliseconds(0) || age > kLatestStampAge) return takenIn;
    return takenIn - age;
}

} // namespace uip
