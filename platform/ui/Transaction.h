// Groups changes to layer properties. Transactions nest; a property changed inside one animates
// over the innermost transaction's duration unless actions are disabled. Outside any transaction
// a change still animates, over the default 0.25 s. Main thread only.
#pragma once

#include "platform/ui/Animator.h"

#include <functional>

namespace uip {

class Transaction {
public:
    static constexpr double kDefaultDuration = 0.25;

    static void begin();
    // Closes the innermost transaction; its completion runs once every animation started in it
    // (and in the transactions nested in it) has ended, or at once when there was none.
    static void commit();

    // The setters change the innermost open transaction; outside any they do nothing.
    static void setAnimationDuration(double seconds);
    static double animationDuration();
    static void setDisableActions(bool disable);
    static bool disableActions();
    static void setAnimationTimingFunction(TimingFunction timing);
    static TimingFunction animationTimingFunction();
    // The block may run after the objects it names have gone: capture them weakly.
    static void setCompletionBlock(std::function<void()> completion);

    // For whoever starts an animation within the current transactions: the completion to hand to
    // the animator, which tells every open transaction that this animation has ended.
    static Animator::Completion trackAnimation();
};

// Opens a transaction for the lifetime of the object.
class ScopedTransaction {
public:
    ScopedTransaction() { Transaction::begin(); }
    ~ScopedTransaction() { Transaction::commit(); }
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;
};

} // namespace uip
