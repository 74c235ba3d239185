#include "platform/ui/PressMoments.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An event's stamp is the low 32 bits of the monotonic clock's milliseconds: a stamp within the
// last ten seconds, across the counter's wrap too, gives the press's own moment; one that cannot
// be on that clock (ahead of now, or older) gives the moment the event was taken in.
TEST(PressMoments, AStampOnTheSteadyClockGivesThePressesOwnMoment) {
    struct Case {
        const char* what;
        int64_t takenInMs;
        int64_t stampMs;
        std::chrono::milliseconds expectedAge;
    };
    constexpr int64_t kWrap = int64_t(1) << 32;
    for (const Case& c : {
             Case{"taken in late", 5'000'000, 5'000'000 - 450, 450ms},
             Case{"taken in at once", 5'000'000, 5'000'000, 0ms},
             Case{"across the wrap", 3 * kWrap + 5, 3 * kWrap - 10, 15ms},
             Case{"ahead of now", 5'000'000, 5'000'000 + 30, 0ms},
             Case{"older than the bound", 5'000'000, 5'000'000 - 10'001, 0ms},
             Case{"another clock", 5'000'000, 123, 0ms},
         }) {
        SCOPED_TRACE(c.what);
        const Clock::time_point takenIn{std::chrono::milliseconds(c.takenInMs) + 300us};
        const auto stamp = uint64_t(uint32_t(c.stampMs));
        EXPECT_EQ(uip::pressMoment(stamp, takenIn), takenIn - c.expectedAge);
    }
}

// A held key on X comes as a release and a press stamped alike, which the toolkit does not always
// flag: such a press is a repeat, as is one the toolkit flags; a press of its own (even a quick
// one), another key's press, and a click are not.
TEST(PressMoments, AKeysReleaseAndPressStampedAlikeAreItsRepeat) {
    uip::watchPresses();
    QObject target;
    const auto send = [&target](QEvent::Type type, int key, uint64_t stamp, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        event.setTimestamp(stamp);
        QCoreApplication::sendEvent(&target, &event);
    };
    send(QEvent::KeyPress, Qt::Key_Space, 1000);
    EXPECT_FALSE(uip::latestPressIsARepeat()) << "the first press";
    send(QEvent::KeyRelease, Qt::Key_Space, 1200);
    send(QEvent::ShortcutOverride, Qt::Key_Space, 1200);
    EXPECT_TRUE(uip::latestPressIsARepeat()) << "the server's repeat";
    send(QEvent::KeyPress, Qt::Key_Space, 1200);
    EXPECT_TRUE(uip::latestPressIsARepeat()) << "the same press after its override";
    send(QEvent::KeyRelease, Qt::Key_Space, 1233, true);
    send(QEvent::KeyPress, Qt::Key_Space, 1233, true);
    EXPECT_TRUE(uip::latestPressIsARepeat()) << "a repeat the toolkit flags";
    send(QEvent::KeyRelease, Qt::Key_Space, 1300);
    send(QEvent::KeyPress, Qt::Key_Space, 1301);
    EXPECT_FALSE(uip::latestPressIsARepeat()) << "a quick press of its own";
    send(QEvent::KeyRelease, Qt::Key_Space, 1400);
    send(QEvent::KeyPress, Qt::Key_Right, 1400);
    EXPECT_FALSE(uip::latestPressIsARepeat()) << "another key";
    send(QEvent::KeyRelease, Qt::Key_Right, 1500);
    send(QEvent::KeyPress, Qt::Key_Right, 1500);
    ASSERT_TRUE(uip::latestPressIsARepeat());
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &click);
    EXPECT_FALSE(uip::latestPressIsARepeat()) << "a click after it";
}
