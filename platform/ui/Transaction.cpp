/*
 * Keeps a stack of open transactions whose settings apply to changes made meanwhile, and runs each
 * one's completion when its animations have ended. begin() pushes a copy of the current settings,
 * and commit() pops it. trackAnimation() counts a new animation in every open transaction and
 * returns the callback that counts it off again. The counts live in shared groups, so they outlast
 * the stack entries.
 */
#include "platform/ui/Transaction.h"

#include <memory>
#include <vector>

namespace uip {

namespace {

// Counts the animations still running for one transaction; its completion runs when the count
// reaches zero after the commit.
struct CompletionGroup {
    int pending = 0;
    bool committed = false;
    std::function<void()> completion;

    // Called at commit and at each animation's end, whichever comes last. The block is moved out
    // and cleared before it runs, so it runs once even if it leads back here.
    void runIfDone() {
        if (!committed || pending > 0 || !completion) return;
        auto block = std::move(completion);
        completion = nullptr;
        block();
    }
};

struct OpenTransaction {
    double duration = Transaction::kDefaultDuration;
    bool disableActions = false;
    TimingFunction timing = TimingFunction::Linear;
    std::shared_ptr<CompletionGroup> group = std::make_shared<CompletionGroup>();
};

std::vector<OpenTransaction>& stack() {
    static std::vector<OpenTransaction> transactions;
    return transactions;
}

const OpenTransaction& current() {
    // Supplies the default settings while no transaction is open.
    static const OpenTransaction implicitTransaction;
    return stack().empty() ? implicitTransaction : stack().back();
}

} // namespace

void Transaction::begin() {
    // A nested transaction starts from its parent's settings, with a completion of its own.
    OpenTransaction nested = current();
    // The copy shares its parent's group; without a new one, both would count and complete
    // together.
    nested.group = std::make_shared<CompletionGroup>();
    stack().push_back(std::move(nested));
}

void Transaction::commit() {
    if (stack().empty()) return;
    auto group = stack().back().group;
    // Popped before the completion can run, so a block run from here sees the enclosing
    // transaction's settings.
    stack().pop_back();
    group->committed = true;
    group->runIfDone();
}

void Transaction::setAnimationDuration(double seconds) {
    if (!stack().empty()) stack().back().duration = seconds;
}

double Transaction::animationDuration() {
    return current().duration;
}

void Transaction::setDisableActions(bool disable) {
    if (!stack().empty()) stack().back().disableActions = disable;
}

bool Transaction::disableActions() {
    return current().disableActions;
}

void Transaction::setAnimationTimingFunction(TimingFunction timing) {
    if (!stack().empty()) stack().back().timing = timing;
}

TimingFunction Transaction::animationTimingFunction() {
    return current().timing;
}

void Transaction::setCompletionBlock(std::function<void()> completion) {
    if (!stack().empty()) stack().back().group->completion = std::move(completion);
}

Animator::Completion Transaction::trackAnimation() {
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    for (auto& open : stack()) {
        // An animation started two levels deep raises both counts to 1, so the outer completion
        // waits for it too, even after the inner commit.
        ++open.group->pending;
        groups.push_back(open.group);
    }
    return [groups = std::move(groups)](bool) {
        for (const auto& group : groups) {
            --group->pending;
            group->runIfDone();
        }
    };
}

} // namespace uip
