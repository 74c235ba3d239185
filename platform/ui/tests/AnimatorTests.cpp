/*
 * Tests Animator and Transaction, mostly on the test clock, which the tests move by hand with
 * advance(). Durations are in seconds but advance() takes milliseconds. All tests share the one
 * Animator, so the test that needs the real clock puts the test clock back at its end.
 */
#include "AnimationTestSupport.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <vector>

using uip::Animator;
using uip::Transaction;

TEST(Animator, StepsLinearlyAndLandsExactlyOnTheEndValue) {
    auto& animator = testAnimator();
    QObject owner;
    std::vector<double> values;
    int completions = 0;
    // An unfinished ending would add 100, so the single count also shows how the animation ended.
    animator.animate(
        &owner, "animationValue", 0.0, 1.0, 0.25, [&](double v) { values.push_back(v); },
        [&](bool finished) { completions += finished ? 1 : 100; });
    // Of 250 ms, 125 are half and 225 are 0.9; 255 is past the end. The last advance must add no
    // further value.
    animator.advance(125);
    animator.advance(100);
    animator.advance(30); // past the end: lands on 1 exactly
    animator.advance(100);
    EXPECT_EQ(values, (std::vector<double>{0.0, 0.5, 0.9, 1.0}));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(animator.hasAnimations());
}

TEST(Animator, ANewAnimationOfTheSameKeyReplacesTheRunningOne) {
    auto& animator = testAnimator();
    QObject owner;
    double value = 0;
    std::vector<bool> endings;
    animator.animate(
        &owner, "hue", 0, 1, 1.0, [&](double v) { value = v; }, [&](bool f) { endings.push_back(f); });
    // Half of the first second leaves value at 0.5. The replacement runs from there to 0 in 500
    // ms, so 250 ms later it is at 0.25. The replaced animation ends first, with false.
    animator.advance(500);
    animator.animate(
        &owner, "hue", value, 0, 0.5, [&](double v) { value = v; }, [&](bool f) { endings.push_back(f); });
    animator.advance(250);
    EXPECT_DOUBLE_EQ(value, 0.25);
    animator.advance(250);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(endings, (std::vector<bool>{false, true}));
}

TEST(Animator, DropsAnimationsOfOwnersThatHaveGone) {
    auto& animator = testAnimator();
    // Starts as true, so that false proves the completion ran.
    bool finishedFlag = true;
    {
        // An owner can also be held by a shared_ptr. Both owners die at the closing brace with
        // nothing cancelled, and the next advance has to notice.
        auto layerLike = std::make_shared<int>(0);
        auto owner = std::make_unique<QObject>();
        animator.animate(
            owner.get(), "volume", 0, 1, 1.0, [](double) {}, [&](bool f) { finishedFlag = f; });
        animator.animate(layerLike, "frame", 0, 1, 1.0, [](double) {});
    }
    animator.advance(10);
    EXPECT_FALSE(finishedFlag);
    EXPECT_FALSE(animator.hasAnimations());
}

TEST(Animator, RealClockTimerRunsOnlyWhileAnimationsExist) {
    auto& animator = Animator::shared();
    animator.useTestClock(false);
    QObject owner;
    EXPECT_FALSE(animator.isTicking());
    animator.animate(&owner, "floatValue", 0, 1, 10.0, [](double) {});
    EXPECT_TRUE(animator.isTicking());
    animator.cancel(&owner, "floatValue");
    EXPECT_FALSE(animator.isTicking());
    animator.useTestClock(true);
}

TEST(Transaction, CompletionRunsOnceAfterItsAnimationsAndNestedOnes) {
    auto& animator = testAnimator();
    QObject owner;
    int outerDone = 0, innerDone = 0;
    Transaction::begin();
    Transaction::setAnimationDuration(0.5);
    Transaction::setCompletionBlock([&] { ++outerDone; });
    // The tracking callback is passed as the animation's completion; this is how the transaction
    // learns that the animation has ended.
    animator.animate(
        &owner, "a", 0, 1, Transaction::animationDuration(), [](double) {}, Transaction::trackAnimation());
    {
        // Commits when the scope closes, while the outer transaction is still open.
        uip::ScopedTransaction inner;
        EXPECT_EQ(Transaction::animationDuration(), 0.5); // inherited
        Transaction::setAnimationDuration(1.0);
        Transaction::setCompletionBlock([&] { ++innerDone; });
        animator.animate(
            &owner, "b", 0, 1, Transaction::animationDuration(), [](double) {},
            Transaction::trackAnimation());
    }
    Transaction::commit();
    EXPECT_EQ(Transaction::animationDuration(), Transaction::kDefaultDuration);

    // At 600 ms the outer animation of 500 ms is over, but the nested one takes 1000 ms and holds
    // back both completions until the second advance.
    animator.advance(600);
    EXPECT_EQ(outerDone, 0); // the nested animation still runs
    animator.advance(600);
    EXPECT_EQ(innerDone, 1);
    EXPECT_EQ(outerDone, 1);
    animator.advance(600);
    EXPECT_EQ(outerDone, 1);
}

TEST(Transaction, WithoutAnimationsCompletionRunsAtCommit) {
    int done = 0;
    Transaction::begin();
    Transaction::setDisableActions(true);
    EXPECT_TRUE(Transaction::disableActions());
    Transaction::setCompletionBlock([&] { ++done; });
    Transaction::commit();
    EXPECT_EQ(done, 1);
    // The setting ends with its transaction.
    EXPECT_FALSE(Transaction::disableActions());
}
