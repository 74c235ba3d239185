#include "platform/ui/PressMoments.h"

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
