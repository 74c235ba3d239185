#include "morva/project/PlayheadEstimate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = PlayheadEstimate::Clock;

// 1000 frames a second, so frames read as milliseconds.
constexpr double kRate = 1000;

TEST(PlayheadEstimate, MovesOnBetweenReportsForAtMostTheCarry) {
    PlayheadEstimate playhead;
    const auto t0 = Clock::time_point() + 10s;
    EXPECT_FALSE(playhead.at(t0)) << "nothing before the first report";
    playhead.report(5000, t0, kRate);
    struct Case {
        Clock::duration after;
        vesk::Int64 frame;
    };
    for (const Case& c :
         std::vector<Case>{{0ms, 5000}, {40ms, 5040}, {125ms, 5125}, {250ms, 5250}, {2s, 5250}})
        EXPECT_EQ(playhead.at(t0 + c.after), c.frame) << "after " << (c.after / 1ms) << " ms";
}

TEST(PlayheadEstimate, NeverGoesBackUnlessThePlayerJumpedBack) {
    PlayheadEstimate playhead;
    const auto t0 = Clock::time_point() + 10s;
    playhead.report(1000, t0, kRate);
    // The estimate ran 30 ms ahead of the next report: it holds until time catches up.
    playhead.report(1100, t0 + 130ms, kRate);
    EXPECT_EQ(playhead.at(t0 + 130ms), 1130);
    EXPECT_EQ(playhead.at(t0 + 150ms), 1130);
    EXPECT_EQ(playhead.at(t0 + 200ms), 1170);
    // A loop back to the start follows the player at once.
    playhead.report(0, t0 + 300ms, kRate);
    EXPECT_EQ(playhead.at(t0 + 310ms), 10);
    // A new run forgets the old one.
    playhead.reset();
    EXPECT_FALSE(playhead.at(t0 + 400ms));
}

} // namespace
