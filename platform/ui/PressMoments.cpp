#include "platform/ui/PressMoments.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QObject>

namespace uip {

namespace {

using Clock = std::chrono::steady_clock;

// Main thread only, as are the events it watches: the latest press and when it was taken in.
Clock::time_point g_latest{};
Clock::time_point g_takenIn{};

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
        case QEvent::ShortcutOverride: // a menu's shortcut triggers before the key press arrives
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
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
