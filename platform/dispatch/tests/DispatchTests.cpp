/*
 * Exercises the queues, once and PendingBlocks from the thread that runs the tests, which counts
 * as main because static initialisation ran on it. Blocks sent to the main queue therefore run
 * only while a test pumps or drains it, whereas serial, global and delayed work proceeds on other
 * threads and reports back through atomics, a sync or a join. The main queue, worker pool and
 * timer are shared by the whole process, so a main block left behind by one test would run in the
 * next one that drains.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/PendingBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(Dispatch, TestThreadIsMain) {
    EXPECT_TRUE(dispatch::isMainThread());
}

// The worker's sync queues a block and then waits on a future, so it finishes only if this thread
// keeps pumping. workerDone is set after sync returns, so ranOnMain is final by the time the pump
// ends.
TEST(Dispatch, WorkerSyncToMainCompletesWhileMainPumps) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerDone{false};
    dispatch::globalQueue(dispatch::Priority::High)->async([&] {
        dispatch::mainQueue()->sync([&] { ranOnMain = dispatch::isMainThread(); });
        workerDone = true;
    });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return workerDone.load(); }));
    EXPECT_TRUE(ranOnMain);
}

// Without the inline path this would wait on a future that only this same thread could fulfil.
TEST(Dispatch, SyncToMainFromMainRunsInline) {
    bool ran = false;
    dispatch::mainQueue()->sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Dispatch, SerialQueueKeepsOrder) {
    auto queue = dispatch::makeSerialQueue("order");
    std::vector<int> seen;
    for (int i = 0; i < 1000; ++i)
        queue->async([&seen, i] { seen.push_back(i); });
    // This empty block queues behind the other thousand, so once it has run they have too, and
    // their writes to the plain vector are visible here.
    queue->sync([] {});
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(Dispatch, SerialQueueRunsPendingBlocksBeforeItGoes) {
    std::atomic<int> count{0};
    {
        // The scope's end drops the only owner. The destructor joins the thread, which leaves its
        // loop only once the deque is empty, so the count is final before it is checked.
        auto queue = dispatch::makeSerialQueue("drain");
        for (int i = 0; i < 100; ++i)
            queue->async([&] { ++count; });
    }
    EXPECT_EQ(count, 100);
}

TEST(Dispatch, DelayedBlockRunsAfterItsDelay) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> ran{false};
    std::chrono::steady_clock::time_point ranAt;
    dispatch::mainQueue()->after(50ms, [&] {
        ranAt = std::chrono::steady_clock::now();
        ran = true;
    });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return ran.load(); }));
    EXPECT_GE(ranAt - start, 50ms);
}

TEST(Dispatch, DelayedBlocksKeepTheirDueOrder) {
    auto queue = dispatch::makeSerialQueue("delays");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> done{0};
    // Each is due a time after one start, so a pause between the calls cannot reorder them.
    const auto start = std::chrono::steady_clock::now();
    for (int delay : {40, 10, 25}) {
        // after() adds the current time back, so the due time comes out at about start + delay: if
        // 3 ms have passed when the 10 is scheduled, about 7 ms is passed in.
        queue->after(start + std::chrono::milliseconds(delay) - std::chrono::steady_clock::now(), [&, delay] {
            std::lock_guard lock(mutex);
            order.push_back(delay);
            ++done;
        });
    }
    while (done < 3)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(order, (std::vector<int>{10, 25, 40}));
}

TEST(Dispatch, GlobalBlocksThatWaitOnEachOtherStillRun) {
    // Each block waits for the next one to start; a fixed pool too small would hang here.
    // The counters are shared with the blocks, which outlive a failed test.
    constexpr int kBlocks = 16;
    auto started = std::make_shared<std::atomic<int>>(0);
    auto finished = std::make_shared<std::atomic<int>>(0);
    // The pool adds a worker whenever queued blocks outnumber idle workers, and sixteen is well
    // under its cap of 64.
    for (int i = 0; i < kBlocks; ++i) {
        dispatch::globalQueue()->async([started, finished] {
            ++*started;
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (*started < kBlocks && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
            ++*finished;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (*finished < kBlocks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(started->load(), kBlocks) << "every block ran while the others waited";
    EXPECT_EQ(finished->load(), kBlocks);
}

TEST(Dispatch, ExecutorIsWokenForMainBlocks) {
    struct Counter : dispatch::MainExecutor {
        std::atomic<int> wakes{0};
        void wake() override { ++wakes; }
    };
    auto executor = std::make_shared<Counter>();
    dispatch::setMainExecutor(executor);
    // async calls wake() on the calling thread before it returns, so the count can be read at
    // once. Counter never drains, which leaves the block for the drain below.
    dispatch::mainQueue()->async([] {});
    dispatch::setMainExecutor(nullptr);
    EXPECT_EQ(executor->wakes, 1);
    EXPECT_EQ(dispatch::drainMainQueue(), 1u);
}

namespace {

// Runs a function when the last copy of the block that holds it goes away, the way a block's
// captured owner releases an object whose destructor talks to dispatch again.
struct OnRelease {
    // Must be set before the object goes, since calling an empty function would throw out of the
    // destructor. Held through a shared_ptr, because each copy would run it again.
    std::function<void()> run;
    ~OnRelease() { run(); }
};

// Sleeps at least two seconds in all before giving up. It doesn't pump the main queue, so the flag
// has to be set from elsewhere.
bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag; ++i)
        std::this_thread::sleep_for(1ms);
    return flag;
}

} // namespace

TEST(Dispatch, BlockReleasingTheLastOwnerOfItsSerialQueueDoesNotHang) {
    std::atomic<bool> released{false};
    auto queue = dispatch::makeSerialQueue("self-owned");
    auto owner = std::make_shared<OnRelease>();
    // The queued block owns the OnRelease, which owns the queue. If the block is the last to let
    // go, the queue's destructor runs on the queue's own thread and must detach rather than join
    // itself.
    owner->run = [&released, queue]() mutable {
        queue.reset(); // the queue goes away on its own thread
        released = true;
    };
    queue->async([owner] {});
    owner.reset();
    queue.reset();
    EXPECT_TRUE(waitFor(released));
}

TEST(Dispatch, ReleasedGlobalBlockMaySubmitAnother) {
    std::atomic<bool> second{false};
    auto owner = std::make_shared<OnRelease>();
    // When the worker drops the last copy, this submits from inside that release and takes the
    // pool's mutex, so the worker must not be holding it.
    owner->run = [&second] { dispatch::globalQueue()->async([&second] { second = true; }); };
    dispatch::globalQueue()->async([owner] {});
    owner.reset();
    EXPECT_TRUE(waitFor(second));
}

TEST(Dispatch, DroppedDelayedBlockMayScheduleAnother) {
    std::atomic<bool> second{false};
    auto queue = dispatch::makeSerialQueue("gone");
    auto owner = std::make_shared<OnRelease>();
    auto other = dispatch::makeSerialQueue("other");
    // The timer keeps only a weak pointer, so the test's own copy of other is what keeps that
    // queue alive through the 1 ms delay.
    owner->run = [&second, other] { other->after(1ms, [&second] { second = true; }); };
    queue->after(5ms, [owner] {});
    owner.reset();
    queue.reset(); // the delayed block is dropped when it falls due
    EXPECT_TRUE(waitFor(second));
}

TEST(Dispatch, MainBlockThatPumpsAgainRunsTheOlderBlocksFirst) {
    std::vector<std::string> order;
    dispatch::mainQueue()->async([&] {
        order.push_back("alert");
        dispatch::mainQueue()->async([&] { order.push_back("posted during alert"); });
        // The outer drain counted three blocks and has taken one. This inner drain finds first,
        // second and the new one, and runs all three in that order; the outer one then meets an
        // empty queue and stops.
        dispatch::drainMainQueue(); // what a modal alert's own event loop does
    });
    dispatch::mainQueue()->async([&] { order.push_back("first"); });
    dispatch::mainQueue()->async([&] { order.push_back("second"); });
    dispatch::drainMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"alert", "first", "second", "posted during alert"}));
}

TEST(Dispatch, OnceRunsItsBlockOnceAcrossThreads) {
    dispatch::OnceFlag flag;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { dispatch::once(flag, [&] { ++runs; }); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(runs, 1);
}

// A wait for counted blocks ends only once each has run and let go of what it held.
TEST(PendingBlocks, AWaitEndsOnceEveryCountedBlockHasRunAndLetGo) {
    // Declared before the queue, so the queue's thread has been joined before the counter is
    // destroyed.
    dispatch::PendingBlocks pending;
    EXPECT_TRUE(pending.waitUntilNone(std::chrono::milliseconds(0)));
    auto queue = dispatch::makeSerialQueue("pending blocks");
    std::promise<void> release;
    // Shared because a Block must be copyable, which a plain future is not.
    std::shared_future<void> released = release.get_future().share();
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watched = held;
    // Parks the serial queue's thread, so neither block can finish and the 20 ms wait below has to
    // time out.
    pending.async(*queue, [released] { released.wait(); });
    pending.async(*queue, [held = std::move(held)] {});
    EXPECT_FALSE(pending.waitUntilNone(std::chrono::milliseconds(20)));
    release.set_value();
    EXPECT_TRUE(pending.waitUntilNone());
    // Each block is cleared before its count drops, and the second block was the int's only owner.
    EXPECT_TRUE(watched.expired()) << "a block's captures outlived the wait";
}
