#include "AnimationTestSupport.h"
#include "platform/ui/RefreshTimer.h"

#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using uip::RefreshTimer;

namespace {

// A refresh that shows a value read at its beats: what it showed and when, and the beats it ran.
struct Display {
    int source = 0;
    std::optional<int> shown;
    std::vector<std::pair<double, int>> changes; // (time, value) of every change shown
    int beats = 0;
    bool busy = false;

    // Beats again while busy or when this beat had work.
    bool beat() {
        ++beats;
        if (shown != source) {
            shown = source;
            changes.emplace_back(uip::Animator::shared().nowMilliseconds(), source);
        }
        return busy;
    }
};

} // namespace

TEST(RefreshTimer, ChangesShowAtTheSameTimesAsWithATimerThatNeverStops) {
    auto& animator = testAnimator();
    Display resting, always;
    RefreshTimer restingTimer(17ms, [&] { return resting.beat(); });
    RefreshTimer alwaysTimer(17ms, [&] {
        always.beat();
        return true;
    });
    restingTimer.wake();
    alwaysTimer.wake();

    // Changes at odd moments, one during a busy stretch, with long rests between.
    const struct {
        double at;
        int value;
        bool busyFrom;
    } script[] = {{5, 1, false},    {400, 2, false},  {401, 3, false},  {1000, 4, true},
                  {1100, 5, false}, {2222, 6, false}, {2244, 7, false}, {5001, 8, false}};
    for (const auto& step : script) {
        animator.advance(step.at - animator.nowMilliseconds());
        for (Display* display : {&resting, &always}) {
            display->source = step.value;
            display->busy = step.busyFrom;
        }
        // The event that ends the rest.
        restingTimer.wake();
    }
    animator.advance(500);

    EXPECT_EQ(resting.changes, always.changes);
    ASSERT_EQ(resting.changes.size(), std::size(script) - 1); // 3 shows at the beat 2 would have
    for (const auto& [at, value] : resting.changes)
        EXPECT_EQ(static_cast<int64_t>(at) % 17, 0) << value;
    // At rest it does not beat: a few beats per change, against one every 17 ms.
    EXPECT_GT(always.beats, 300);
    EXPECT_LT(resting.beats, 30);
    EXPECT_FALSE(restingTimer.isActive());
    EXPECT_TRUE(alwaysTimer.isActive());
}

TEST(RefreshTimer, BeatsWhileBusyAndRestsAtTheFirstBeatThatFindsRest) {
    auto& animator = testAnimator();
    Display display;
    RefreshTimer timer(10ms, [&] { return display.beat(); });
    EXPECT_FALSE(timer.isActive()); // made at rest
    display.busy = true;
    timer.wake();
    animator.advance(95);
    EXPECT_EQ(display.beats, 9);
    EXPECT_TRUE(timer.isActive());
    display.busy = false;
    animator.advance(10);
    EXPECT_EQ(display.beats, 10);
    EXPECT_FALSE(timer.isActive());
    animator.advance(1000);
    EXPECT_EQ(display.beats, 10);
    // Woken at 1105 ms, it beats at the grid's next point.
    timer.wake();
    animator.advance(4);
    EXPECT_EQ(display.beats, 10);
    animator.advance(1);
    EXPECT_EQ(display.beats, 11);
    EXPECT_FALSE(timer.isActive());
}

TEST(RefreshTimer, AWakeDuringItsOwnBeatKeepsItBeating) {
    auto& animator = testAnimator();
    int beats = 0;
    RefreshTimer* self = nullptr;
    RefreshTimer timer(10ms, [&] {
        if (++beats == 1) self->wake();
        return false;
    });
    self = &timer;
    timer.wake();
    animator.advance(100);
    EXPECT_EQ(beats, 2);
    EXPECT_FALSE(timer.isActive());
}

TEST(RefreshTimer, AFollowerBeatsWhileAnAnimationRunsAndTheStartOfOneWakesIt) {
    auto& animator = testAnimator();
    int beats = 0, plainBeats = 0;
    RefreshTimer follower(10ms, [&] {
        ++beats;
        return false;
    });
    follower.setFollowsAnimations(true);
    RefreshTimer plain(10ms, [&] {
        ++plainBeats;
        return false;
    });
    QObject owner;
    animator.animate(&owner, "alpha", 0, 1, 0.1, [](double) {});
    EXPECT_TRUE(follower.isActive());
    EXPECT_FALSE(plain.isActive());
    animator.advance(95);
    EXPECT_EQ(beats, 9);
    EXPECT_TRUE(follower.isActive());
    // The animation ends at 100 ms; the animator lets it go at its next step (125 ms here), and the
    // first beat after that finds rest.
    animator.advance(30);
    EXPECT_FALSE(animator.hasAnimations());
    EXPECT_TRUE(follower.isActive());
    animator.advance(10);
    EXPECT_EQ(beats, 13);
    EXPECT_FALSE(follower.isActive());
    EXPECT_EQ(plainBeats, 0);
    // An animation of no duration applies at once and wakes nothing.
    animator.animate(&owner, "alpha", 0, 1, 0, [](double) {});
    EXPECT_FALSE(follower.isActive());
}
